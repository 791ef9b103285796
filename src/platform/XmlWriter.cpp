/*
 * Writes XML straight into one growing text buffer, in document order, with no tree in between. A
 * stack of open elements (FStack) keeps each element's id and where its name sits in the text, so
 * end tags are copied from their own start tags. A start tag stays open until a child, text or end
 * arrives; until then its attributes are listed in FAttrs so a repeated name can be rewritten in
 * place, and then '>' closes it. Ids only rise, which lets Find tell an ended element from an open
 * one. Detached sends one element's content into a sub-writer while this writer is locked, and
 * SetMark/RollbackToMark snapshot the whole state.
 */
#include "platform/XmlWriter.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "platform/Text.h"

namespace quire {

namespace {

// Characters written as references: in attribute values every control character, '&', '<' and
// '"'; in text the control characters but tab, CR and LF, and '&', '<', '>'.
enum : uint8_t { SpecialText = 1, SpecialAttr = 2 };
// One bit per context for each byte value, tested with the context as a mask. Tab (9) gets only
// SpecialAttr, so text keeps it as is and an attribute value gets "&#09;".
constexpr std::array<uint8_t, 256> Special = [] {
  std::array<uint8_t, 256> T{};
  for (int C = 0; C < 32; ++C) T[C] = SpecialAttr | (C == '\t' || C == '\r' || C == '\n' ? 0 : SpecialText);
  T['&'] = T['<'] = SpecialText | SpecialAttr;
  T['>'] = SpecialText;
  T['"'] = SpecialAttr;
  return T;
}();

// Whether the 8 bytes X may hold a character to escape in Context (every control character
// counts; the byte loop sorts out tab, CR and LF in text).
inline bool MaySpecial(uint64_t X, uint8_t Context) {
  // Every character to escape lies below 32 or is '&', '<', '"' or '>'. So an 8-byte block without
  // such a byte can be copied whole, and a block flagged wrongly only sends it through the byte
  // loop.
  constexpr uint64_t Ones = 0x0101010101010101ull, Highs = 0x8080808080808080ull;
  auto HasByte = [X](uint8_t C) {
    // A byte equal to C turns to zero in Y; subtracting one from each byte then borrows into its
    // high bit, and ~Y drops bytes whose high bit was set already.
    const uint64_t Y = X ^ (Ones * C);
    return (Y - Ones) & ~Y & Highs;
  };
  // The same borrow test with 0x20 flags bytes below 32; ~X keeps bytes of 128 and up from
  // counting.
  const uint64_t Below32 = (X - Ones * 0x20) & ~X & Highs;
  return (Below32 | HasByte('&') | HasByte('<') | HasByte(Context == SpecialAttr ? '"' : '>')) != 0;
}

// Writes S[0, N) escaped for the given context into Out (room for 6 bytes per input byte).
char* Escape(char* Out, const char* S, size_t N, uint8_t Context) {
  const char* End = S + N;
  while (true) {
    // Plain text in blocks, then byte by byte up to the next character to escape.
    for (uint64_t X; End - S >= 8; S += 8, Out += 8) {
      std::memcpy(&X, S, 8);
      if (MaySpecial(X, Context)) break;
      std::memcpy(Out, &X, 8);
    }
    while (S < End && !(Special[static_cast<uint8_t>(*S)] & Context)) *Out++ = *S++;
    if (S == End) return Out;
    const uint8_t C = static_cast<uint8_t>(*S++);
    // The table only lets '>' through in text and '"' in attributes. The longest reference,
    // "&quot;", is why callers reserve 6 bytes per input byte (5 in text).
    switch (C) {
    case '&': std::memcpy(Out, "&amp;", 5), Out += 5; break;
    case '<': std::memcpy(Out, "&lt;", 4), Out += 4; break;
    case '>': std::memcpy(Out, "&gt;", 4), Out += 4; break;
    case '"': std::memcpy(Out, "&quot;", 6), Out += 6; break;
    default:
      // Control characters are all below 32, so two decimal digits always do: 27 gives "&#27;" and
      // 1 gives "&#01;".
      Out[0] = '&', Out[1] = '#', Out[2] = static_cast<char>('0' + C / 10), Out[3] = static_cast<char>('0' + C % 10), Out[4] = ';';
      Out += 5;
    }
  }
}

using xmlout::CopyShort;
using xmlout::PutInt;

} // namespace

namespace {
// The buffer a finished writer leaves for the thread's next one.
struct TSpareBuffer {
  std::unique_ptr<char[]> Data;
  size_t Cap = 0;
};
// One buffer per thread; a writer takes it when it is created and a finished writer may leave its
// own.
thread_local TSpareBuffer Spare;
constexpr size_t MaxSpare = size_t(64) << 20;
} // namespace

TXMLWriter::TXMLWriter(bool Indent, bool Declaration) : FFlags(DueIndent), FIndent(Indent) {
  // Setting Spare.Cap to 0 lets any later destructor leave its buffer, since every buffer's FCap
  // is above 0.
  if (Spare.Data) {
    FData = std::move(Spare.Data);
    FCap = Spare.Cap;
    Spare.Cap = 0; // taken: any buffer may come back
  } else {
    FCap = size_t(1) << 16;
    FData.reset(new char[FCap]);
  }
  // The document's entry sits at the bottom and is never popped. Its StartOpen is false, so its
  // content starts without a '>'.
  FStack.push_back({DocumentId, 0, 0, false, false, false});
  // 21 bytes is the declaration; 22 adds the line break used when indenting.
  if (Declaration) Put(Indent ? "<?xml version=\"1.0\"?>\n" : "<?xml version=\"1.0\"?>", Indent ? 22 : 21);
}

TXMLWriter::~TXMLWriter() {
  // Only a buffer larger than the one kept and at most MaxSpare replaces it; any other is freed
  // with the writer.
  if (FData && FCap <= MaxSpare && FCap > Spare.Cap) {
    Spare.Data = std::move(FData);
    Spare.Cap = FCap;
  }
}

void TXMLWriter::Grow(size_t N) {
  // Doubles until the request fits, e.g. FCap 65536, FLen 65000, N 1000 gives 131072.
  size_t Cap = FCap * 2;
  while (Cap < FLen + N) Cap *= 2;
  std::unique_ptr<char[]> Data(new char[Cap]); // no zero fill: only written bytes are read
  std::memcpy(Data.get(), FData.get(), FLen);
  FData = std::move(Data);
  FCap = Cap;
}

void TXMLWriter::Put(const char* S, size_t N) {
  std::memcpy(Room(N), S, N);
  FLen += N;
}

void TXMLWriter::OrderError(const char* What) const {
  throw EXMLOrderError(std::string("XML written out of order: ") + What);
}

size_t TXMLWriter::Find(uint32_t Id) const {
  // While a detached text is being written, elements of this writer cannot be reached.
  if (FLocked) OrderError("the element is being written to a detached text");
  // Searches from the innermost element. Ids rise toward the top, so meeting a smaller id means Id
  // is no longer open.
  for (size_t I = FStack.size(); I-- > 0;)
    if (FStack[I].Id == Id) return I;
    else if (FStack[I].Id < Id) break; // open elements have rising ids
  OrderError("the element has ended");
}

std::string_view TXMLWriter::NodeName(uint32_t Id) const {
  const TEntry& E = FStack[Find(Id)];
  // The document node has no name.
  if (E.Id == DocumentId) return {};
  return std::string_view(FData.get() + E.NameOff, E.NameLen);
}

void TXMLWriter::LineAndIndent(size_t Depth) {
  if (!FIndent) return;
  // Reserves room for the line break and indentation; FLen then counts only what the flags let
  // through.
  char* P = Room(1 + 2 * Depth);
  if (FFlags & DueLine) *P++ = '\n';
  if (FFlags & DueIndent) std::memset(P, ' ', 2 * Depth), P += 2 * Depth;
  FLen = static_cast<size_t>(P - FData.get());
}

void TXMLWriter::CloseStartTag(TEntry& E) {
  // Deferred is cleared first; StartOpen is still true during the SetAttribute call, because
  // Attribute would raise an order error on a closed tag.
  if (E.Deferred) {
    E.Deferred = false;
    for (size_t I = FLast.size(); I-- > 0;)
      if (FLast[I].Id == E.Id) {
        TLast L = std::move(FLast[I]);
        FLast.erase(FLast.begin() + static_cast<std::ptrdiff_t>(I));
        // SetAttribute (not New) rewrites an existing attribute of that name instead of adding a
        // second one.
        SetAttribute(E.Id, L.Name, L.Value, true);
        break;
      }
  }
  E.StartOpen = false;
  Put('>');
  // With the tag closed its attributes can no longer change, so their records go.
  FAttrs.clear();
}

void TXMLWriter::EndTop() {
  TEntry& E = FStack.back();
  // An element still taking attributes had no content, so it becomes an empty-element tag.
  if (E.StartOpen) {
    if (E.Deferred) {
      CloseStartTag(E); // writes the waiting attribute; the '>' it adds becomes the empty tag's end
      // Removes the '>' just written, so "/>" follows the last attribute.
      --FLen;
    }
    FAttrs.clear();
    if (FIndent) Put(" />", 3);
    else Put("/>", 2);
  } else {
    // The element's own depth: index 0 of the stack is the document. After text FFlags is 0, so
    // "<a>x</a>" stays on one line.
    LineAndIndent(FStack.size() - 2);
    char* P = Room(E.NameLen + 3);
    P[0] = '<', P[1] = '/';
    // The name is copied from the element's start tag, at NameOff in the text.
    CopyShort(P + 2, FData.get() + E.NameOff, E.NameLen);
    P[E.NameLen + 2] = '>';
    FLen += E.NameLen + 3;
  }
  // Whatever follows an end tag starts on a new, indented line.
  FFlags = DueLine | DueIndent;
  FStack.pop_back();
}

void TXMLWriter::EndInside(uint32_t Id) {
  const size_t K = Find(Id);
  while (FStack.size() > K + 1) EndTop();
}

// Returns element Id as the innermost one with a closed start tag, ending any elements opened
// inside it.
[[gnu::always_inline]] inline TXMLWriter::TEntry& TXMLWriter::ContentOf(uint32_t Id) {
  if (FStack.back().Id != Id || FLocked) {
    // Usually the element's last child is open still: ended here.
    if (FStack.size() >= 2 && FStack[FStack.size() - 2].Id == Id && !FLocked) EndTop();
    else EndInside(Id);
  }
  TEntry& E = FStack.back();
  if (E.StartOpen) {
    if (E.Deferred) CloseStartTag(E);
    else {
      E.StartOpen = false;
      Put('>');
      FAttrs.clear();
    }
  }
  return E;
}

[[gnu::always_inline]] inline size_t TXMLWriter::StartElement(std::string_view Name) {
  const size_t Depth = FStack.size() - 1;
  // Room for the line break, indentation, '<' and the name.
  char* P = Room(2 * Depth + 2 + Name.size());
  if (FIndent) {
    if (FFlags & DueLine) *P++ = '\n';
    if (FFlags & DueIndent) std::memset(P, ' ', 2 * Depth), P += 2 * Depth;
  }
  *P++ = '<';
  const size_t NameOff = static_cast<size_t>(P - FData.get());
  CopyShort(P, Name.data(), Name.size());
  FLen = NameOff + Name.size();
  // The offset stays valid when Grow moves the buffer, unlike a pointer.
  return NameOff;
}

uint32_t TXMLWriter::AddChild(uint32_t Parent, std::string_view Name) {
  ContentOf(Parent);
  const size_t NameOff = StartElement(Name);
  // Each new id is larger than every open one, which Find relies on.
  const uint32_t Id = FNextId++;
  FStack.push_back({Id, static_cast<uint32_t>(Name.size()), NameOff, true, false, false});
  FFlags = DueLine | DueIndent;
  return Id;
}

TXMLWriter::TEntry& TXMLWriter::OpenTag(uint32_t Id, std::string_view Name) {
  TEntry& E = FStack.back();
  // Find raises first when the element has ended, so the message names that case.
  if (E.Id != Id || !E.StartOpen || FLocked) {
    Find(Id); // names the reason when the element has ended
    OrderError(("attribute \"" + std::string(Name) + "\" set after the element's content").c_str());
  }
  return E;
}

void TXMLWriter::WriteAttrValue(std::string_view V, bool Escape) {
  if (!Escape) return Put(V.data(), V.size());
  // Escaping makes each byte at most 6 bytes.
  char* P = Room(V.size() * 6);
  FLen = static_cast<size_t>(quire::Escape(P, V.data(), V.size(), SpecialAttr) - FData.get());
}

// Whether the N bytes at A and B are the same, without a library call for the short lengths of names.
static inline bool SameShort(const char* A, const char* B, size_t N) {
  if (N > 16) return std::memcmp(A, B, N) == 0;
  if (N >= 8) {
    uint64_t A0, A1, B0, B1;
    std::memcpy(&A0, A, 8), std::memcpy(&A1, A + N - 8, 8);
    std::memcpy(&B0, B, 8), std::memcpy(&B1, B + N - 8, 8);
    return ((A0 ^ B0) | (A1 ^ B1)) == 0;
  }
  if (N >= 4) {
    uint32_t A0, A1, B0, B1;
    std::memcpy(&A0, A, 4), std::memcpy(&A1, A + N - 4, 4);
    std::memcpy(&B0, B, 4), std::memcpy(&B1, B + N - 4, 4);
    return ((A0 ^ B0) | (A1 ^ B1)) == 0;
  }
  for (size_t I = 0; I < N; ++I)
    if (A[I] != B[I]) return false;
  return true;
}

std::ptrdiff_t TXMLWriter::FindAttr(std::string_view Name) const {
  for (size_t I = 0; I < FAttrs.size(); ++I) {
    const TAttr& A = FAttrs[I];
    if (A.NameLen == Name.size() && SameShort(FData.get() + A.NameOff, Name.data(), Name.size())) return static_cast<std::ptrdiff_t>(I);
  }
  return -1;
}

[[gnu::always_inline]] inline void TXMLWriter::BeginAttr(std::string_view Name, size_t Extra) {
  const size_t N = Name.size();
  char* P = Room(N + 3 + Extra);
  P[0] = ' ';
  CopyShort(P + 1, Name.data(), N);
  P[N + 1] = '=', P[N + 2] = '"';
  TAttr& A = FAttrs.emplace_back(); // filled in place: no record copied through the stack
  // NameOff is taken before FLen moves: the name starts after the space; the value starts after
  // '="'.
  A.NameOff = FLen + 1;
  A.NameLen = static_cast<uint32_t>(N);
  FLen += N + 3;
  A.ValueOff = FLen;
}

void TXMLWriter::EndAttr() {
  FAttrs.back().ValueEnd = FLen;
  Put('"');
}

// An attribute set again: the new value takes the old one's place.
void TXMLWriter::ReplaceValue(size_t I, std::string_view Value, bool Escape) {
  TAttr& A = FAttrs[I];
  const size_t End = FLen;
  WriteAttrValue(Value, Escape);
  std::string NewValue(FData.get() + End, FLen - End);
  std::string Tail(FData.get() + A.ValueEnd, End - A.ValueEnd);
  const std::ptrdiff_t Delta = static_cast<std::ptrdiff_t>(NewValue.size()) - static_cast<std::ptrdiff_t>(A.ValueEnd - A.ValueOff);
  FLen = A.ValueOff;
  Put(NewValue.data(), NewValue.size());
  Put(Tail.data(), Tail.size());
  A.ValueEnd = A.ValueOff + NewValue.size();
  for (size_t J = I + 1; J < FAttrs.size(); ++J) {
    FAttrs[J].NameOff += Delta;
    FAttrs[J].ValueOff += Delta;
    FAttrs[J].ValueEnd += Delta;
  }
}

void TXMLWriter::Attribute(uint32_t Id, std::string_view Name, std::string_view Value, bool Escape, bool New) {
  // When TakesAttributes fails, OpenTag always raises, with the reason.
  if (!TakesAttributes(Id)) OpenTag(Id, Name);
  // In a detached writer FStack[1] is the copied root element, whose attributes also go to the
  // element in the parent writer.
  if (FMirror && Id == FStack[1].Id) Mirror(Name, Value, Escape, New);
  // New skips the search for a duplicate name.
  if (!New)
    if (const std::ptrdiff_t Dup = FindAttr(Name); Dup >= 0) return ReplaceValue(static_cast<size_t>(Dup), Value, Escape);
  // The one extra byte is the closing quote.
  BeginAttr(Name, (Escape ? Value.size() * 6 : Value.size()) + 1);
  char* P = FData.get() + FLen;
  if (Escape) P = quire::Escape(P, Value.data(), Value.size(), SpecialAttr);
  else std::memcpy(P, Value.data(), Value.size()), P += Value.size();
  FAttrs.back().ValueEnd = static_cast<size_t>(P - FData.get());
  *P++ = '"';
  FLen = static_cast<size_t>(P - FData.get());
}

void TXMLWriter::Mirror(std::string_view Name, std::string_view Value, bool Escape, bool New) {
  // The parent writer is locked while Detached runs; it is unlocked only for this call and locked
  // again even if the call throws.
  FMirror->FLocked = false;
  try {
    FMirror->Attribute(FMirrorId, Name, Value, Escape, New);
  } catch (...) {
    FMirror->FLocked = true;
    throw;
  }
  FMirror->FLocked = true;
}

void TXMLWriter::SetInt(uint32_t Id, std::string_view Name, int64_t V, bool New) {
  if (!TakesAttributes(Id)) OpenTag(Id, Name);
  // Mirroring or replacing needs the number as text, so it goes the string way.
  if (FMirror || (!New && FindAttr(Name) >= 0)) {
    char Buf[24];
    auto R = std::to_chars(Buf, Buf + sizeof Buf, V);
    return Attribute(Id, Name, std::string_view(Buf, static_cast<size_t>(R.ptr - Buf)), false, New);
  }
  // Room for the longest int64 in decimal and the closing quote.
  BeginAttr(Name, 22);
  char* P = PutInt(FData.get() + FLen, V); // the number straight into the text
  FAttrs.back().ValueEnd = static_cast<size_t>(P - FData.get());
  *P++ = '"';
  FLen = static_cast<size_t>(P - FData.get());
}

void TXMLWriter::SetAttributeLast(uint32_t Id, const char* Name, const std::string& Value) {
  TEntry& E = OpenTag(Id, Name);
  // The value is kept in FLast and written by CloseStartTag, after every attribute set before the
  // tag closes.
  E.Deferred = true;
  FLast.push_back({Id, Name, Value});
}

void TXMLWriter::WriteText(const char* S, size_t N) {
  // In text an escaped byte takes at most 5 bytes, since '"' stays as is.
  char* P = Room(N * 5);
  FLen = static_cast<size_t>(Escape(P, S, N, SpecialText) - FData.get());
  // Clears the line break and indentation, so the end tag follows the text directly.
  FFlags = 0;
}

void TXMLWriter::SetText(uint32_t Id, std::string_view S) {
  TEntry& E = ContentOf(Id);
  if (E.HasText) OrderError("text set twice");
  E.HasText = true;
  WriteText(S.data(), S.size());
}

void TXMLWriter::SetHexText(uint32_t Id, const uint8_t* Data, size_t Size) {
  TEntry& E = ContentOf(Id);
  if (E.HasText) OrderError("text set twice");
  E.HasText = true;
  // Two hex digits per byte.
  BytesToHex(Data, Size, Room(Size * 2));
  FLen += Size * 2;
  FFlags = 0;
}

// One CDATA node's value as sections: "]]>" cannot stand inside one, so it is split after "]]".
void TXMLWriter::WriteCDATA(const char* S) {
  do {
    Put("<![CDATA[", 9);
    const char* Start = S;
    while (*S && !(S[0] == ']' && S[1] == ']' && S[2] == '>')) ++S;
    if (*S) S += 2;
    Put(Start, static_cast<size_t>(S - Start));
    Put("]]>", 3);
  } while (*S);
  FFlags = 0;
}

void TXMLWriter::AddCDATA(uint32_t Id, const std::string& Text) {
  TEntry& E = ContentOf(Id);
  // Unlike SetText there is no check here, so an element may get several CDATA values.
  E.HasText = true;
  // The pieces the DOM side makes (one node each), stored as C strings.
  size_t Start = 0;
  while (true) {
    // Splits after each "]]" so every piece is one that WriteCDATA writes as a single section.
    size_t P = Text.find("]]>", Start);
    if (P == std::string::npos) {
      WriteCDATA(Text.c_str() + Start);
      break;
    }
    WriteCDATA(Text.substr(Start, P + 2 - Start).c_str());
    Start = P + 2;
  }
}

void TXMLWriter::PutText(const char* S) { WriteText(S, std::strlen(S)); }

void TXMLWriter::AddTextChild(uint32_t Parent, std::string_view Name, std::string_view Attr, std::string_view Value, std::string_view Text,
                              bool PlainValue, bool PlainText) {
  ContentOf(Parent);
  // The element is written the long way when it would be a detached writer's root, so its
  // attributes reach the mirrored element.
  if (FMirror && FStack.size() == 1) { // it would be the root, whose attributes are mirrored
    const uint32_t Id = AddChild(Parent, Name);
    if (!Attr.empty()) SetAttribute(Id, Attr, Value, true);
    if (Text.data()) SetText(Id, Text);
    return;
  }
  const size_t NameOff = StartElement(Name);
  const size_t N = Name.size();
  // Room for the rest at once: attribute, text (escaped at most 6 and 5 times longer) and end.
  char* P = Room(Attr.size() + Value.size() * 6 + Text.size() * 5 + N + 8);
  if (!Attr.empty()) {
    *P++ = ' ';
    CopyShort(P, Attr.data(), Attr.size());
    P += Attr.size();
    *P++ = '=', *P++ = '"';
    if (PlainValue) CopyShort(P, Value.data(), Value.size()), P += Value.size();
    else P = Escape(P, Value.data(), Value.size(), SpecialAttr);
    *P++ = '"';
  }
  // A null data pointer means no text and gives an empty-element tag; an empty but non-null text
  // gives "<a></a>".
  if (!Text.data()) {
    if (FIndent) *P++ = ' ';
    *P++ = '/', *P++ = '>';
  } else {
    *P++ = '>';
    if (PlainText) CopyShort(P, Text.data(), Text.size()), P += Text.size();
    else P = Escape(P, Text.data(), Text.size(), SpecialText);
    *P++ = '<', *P++ = '/';
    // NameOff is used again because Room may have moved the buffer since StartElement.
    CopyShort(P, FData.get() + NameOff, N);
    P += N;
    *P++ = '>';
  }
  FLen = static_cast<size_t>(P - FData.get());
  // The element never goes on the stack, but ids stay as AddChild would have given them.
  ++FNextId; // as if the element had been opened
  FFlags = DueLine | DueIndent;
}

bool TXMLWriter::BeginWholeSlow(uint32_t Parent) {
  ContentOf(Parent);
  // False only for a detached writer's root, whose attributes must be mirrored.
  return !(FMirror && FStack.size() == 1); // else it would be the root, whose attributes are mirrored
}

void TXMLWriter::AddIntElement(uint32_t Parent, std::string_view Name, std::initializer_list<TIntAttr> Attrs) {
  ContentOf(Parent);
  if (FMirror && FStack.size() == 1) { // it would be the root, whose attributes are mirrored
    const uint32_t Id = AddChild(Parent, Name);
    for (const TIntAttr& A : Attrs) SetInt(Id, A.Name, A.Value, true);
    return;
  }
  StartElement(Name);
  size_t Need = 3;
  // Per attribute: the name, a space, '=', two quotes and up to 20 digits; the 3 is " />".
  for (const TIntAttr& A : Attrs) Need += A.Name.size() + 24;
  char* P = Room(Need);
  for (const TIntAttr& A : Attrs) {
    *P++ = ' ';
    CopyShort(P, A.Name.data(), A.Name.size());
    P += A.Name.size();
    *P++ = '=', *P++ = '"';
    P = PutInt(P, A.Value);
    *P++ = '"';
  }
  if (FIndent) *P++ = ' ';
  *P++ = '/', *P++ = '>';
  FLen = static_cast<size_t>(P - FData.get());
  ++FNextId; // as if the element had been opened
  FFlags = DueLine | DueIndent;
}

void TXMLWriter::CopyElement(uint32_t Parent, pugi::xml_node E) {
  const uint32_t Id = AddChild(Parent, E.name());
  // A DOM element has each attribute name once, so the duplicate search is skipped.
  for (pugi::xml_attribute A = E.first_attribute(); A; A = A.next_attribute()) AddAttribute(Id, A.name(), A.value(), true);
  for (pugi::xml_node C = E.first_child(); C; C = C.next_sibling()) {
    switch (C.type()) {
    case pugi::node_element: CopyElement(Id, C); break;
    case pugi::node_pcdata:
      // ContentOf closes the start tag before the first text or CDATA; the text is escaped by
      // WriteText.
      ContentOf(Id).HasText = true;
      PutText(C.value());
      break;
    case pugi::node_cdata:
      ContentOf(Id).HasText = true;
      WriteCDATA(C.value());
      break;
    // Comments, processing instructions and other node types raise an order error.
    default: OrderError("only elements, text and CDATA can be copied");
    }
  }
}

std::string TXMLWriter::Detached(uint32_t Id, const std::function<void(TXMLNode&)>& Add) {
  // Raises unless Id is the innermost element with its start tag open.
  TEntry& E = OpenTag(Id, "(detached content)");
  // The sub-writer starts with this element's start tag as written so far.
  TXMLWriter Sub(false, false);
  // The start tag begins at '<', one byte before the name, so in the sub-writer the name sits at
  // offset 1.
  const size_t TagStart = E.NameOff - 1;
  Sub.Put(FData.get() + TagStart, FLen - TagStart);
  Sub.FStack.push_back({Sub.FNextId++, E.NameLen, 1, true, false, false});
  for (TAttr A : FAttrs) {
    // Attribute offsets move to their places in the sub-writer's text, so later sets can still
    // replace them there.
    A.NameOff -= TagStart, A.ValueOff -= TagStart, A.ValueEnd -= TagStart;
    Sub.FAttrs.push_back(A);
  }
  Sub.FFlags = DueLine | DueIndent;
  Sub.FMirror = this;
  Sub.FMirrorId = Id;
  TXMLNode Root(&Sub, Sub.FStack.back().Id);
  // Until Add returns, any call on this writer's elements raises, except mirrored root attributes.
  FLocked = true;
  try {
    Add(Root);
  } catch (...) {
    FLocked = false;
    throw;
  }
  FLocked = false;
  // Finish ends the copied root and every element Add left open.
  return Sub.Finish();
}

void TXMLWriter::SetMark() {
  FMarkLen = FLen;
  // The stack and attributes are copied in full; FLast is only ever appended to, so its size is
  // enough.
  FMarkStack = FStack;
  FMarkAttrs = FAttrs;
  FMarkLast = FLast.size();
  FMarkFlags = FFlags;
}

void TXMLWriter::RollbackToMark() {
  // Text past the mark is dropped by FLen alone. FNextId is not restored, so later ids stay larger
  // than every one on the restored stack.
  FLen = FMarkLen;
  FStack = FMarkStack;
  FAttrs = FMarkAttrs;
  FLast.resize(FMarkLast);
  FFlags = FMarkFlags;
  FLocked = false;
}

std::string TXMLWriter::Finish() {
  while (FStack.size() > 1) EndTop();
  // A final line break when indenting and one is due.
  if (FIndent && (FFlags & DueLine)) Put('\n');
  std::string R(FData.get(), FLen);
  FLen = 0;
  return R;
}

void TXMLWriter::FinishToFile(const std::string& FileName) {
  while (FStack.size() > 1) EndTop();
  if (FIndent && (FFlags & DueLine)) Put('\n');
  std::FILE* F = std::fopen(FileName.c_str(), "wb");
  if (!F) throw EFCreateError("Cannot create file \"" + FileName + "\"");
  // A short write or a failing close raises the same error; FLen is reset either way.
  const bool Ok = std::fwrite(FData.get(), 1, FLen, F) == FLen;
  FLen = 0;
  if (std::fclose(F) != 0 || !Ok) throw EFCreateError("Cannot create file \"" + FileName + "\"");
}

} // namespace quire
