/*
 * Implements the number and boolean text conversions, and the DOM side of TXMLNode and
 * TXMLDocument over pugixml. Each TXMLNode method that only works on a DOM node first checks
 * FWriter and raises EXMLOrderError for a streamed element; the writing methods pass the work to
 * the TXMLWriter instead. Attribute reads go through Lookup, which keeps the last attribute found
 * in FLast and tries the one after it first. IntValue, FloatValue and BoolValue then fall back to
 * the general converters. TXMLDocument either lets pugixml copy the input or, for large moved-in
 * text, parses in place over a buffer kept in FText or FBytes.
 */
#include "platform/Xml.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <sstream>

#include "platform/Text.h"
#include "platform/XmlWriter.h"

namespace quire {

namespace {
// Strips only space, tab, CR and LF, from both ends.
std::string_view Trim(std::string_view S) {
  size_t B = 0, E = S.size();
  while (B < E && (S[B] == ' ' || S[B] == '\t' || S[B] == '\r' || S[B] == '\n')) ++B;
  while (E > B && (S[E - 1] == ' ' || S[E - 1] == '\t' || S[E - 1] == '\r' || S[E - 1] == '\n')) --E;
  return S.substr(B, E - B);
}
} // namespace

bool TryStrToInt64(std::string_view Text, int64_t& Out) {
  { // the usual text, a plain decimal of up to 18 digits, at once
    size_t I = !Text.empty() && Text[0] == '-';
    uint64_t U = 0;
    size_t Digits = Text.size() - I;
    if (Digits > 0 && Digits <= 18) {
      for (; I < Text.size() && Text[I] >= '0' && Text[I] <= '9'; ++I) U = U * 10 + static_cast<uint64_t>(Text[I] - '0');
      // Taken only when every character after the sign is a digit. "+5", " 7" or "$1F" go on to
      // the general path below.
      if (I == Text.size()) {
        Out = Text[0] == '-' ? -static_cast<int64_t>(U) : static_cast<int64_t>(U);
        return true;
      }
    }
  }
  std::string_view S = Trim(Text);
  if (S.empty()) return false;
  bool Neg = false;
  size_t I = 0;
  if (S[0] == '-' || S[0] == '+') {
    Neg = S[0] == '-';
    I = 1;
  }
  // Both '$' and "0x" select base 16 and come after any sign, so "-$10" reads as -16.
  int Base = 10;
  if (I < S.size() && S[I] == '$') {
    Base = 16;
    ++I;
  } else if (I + 1 < S.size() && S[I] == '0' && (S[I + 1] == 'x' || S[I + 1] == 'X')) {
    Base = 16;
    I += 2;
  }
  if (I >= S.size()) return false;
  uint64_t V = 0;
  // from_chars reads digits only, so a second sign or trailing text fails, and a value beyond
  // uint64 reports an error.
  auto R = std::from_chars(S.data() + I, S.data() + S.size(), V, Base);
  if (R.ec != std::errc() || R.ptr != S.data() + S.size()) return false;
  // Positive hex above 0xFFFFFFFF is cast to int64 unchanged, without the range check below.
  if (Base == 16 && !Neg) {
    // "$FFFFFFFF" is -1 as a 32-bit integer, as the platform's conversion has it.
    if (V <= 0xFFFFFFFFull) Out = static_cast<int32_t>(static_cast<uint32_t>(V));
    else Out = static_cast<int64_t>(V);
    return true;
  }
  // A negative value may reach INT64_MAX + 1; the unsigned negation 0 - V then converts to
  // INT64_MIN.
  if (V > static_cast<uint64_t>(INT64_MAX) + (Neg ? 1 : 0)) return false;
  Out = Neg ? static_cast<int64_t>(0 - V) : static_cast<int64_t>(V);
  return true;
}

int64_t StrToInt64(std::string_view S) {
  int64_t V = 0;
  if (!TryStrToInt64(S, V)) throw EConvertError("'" + std::string(S) + "' is not a valid integer value");
  return V;
}

double StrToFloat(std::string_view Text) {
  std::string_view S = Trim(Text);
  double V = 0;
  const char* B = S.data();
  // from_chars accepts no leading '+', so it is skipped here.
  if (!S.empty() && S[0] == '+') ++B;
  auto R = std::from_chars(B, S.data() + S.size(), V);
  if (S.empty() || R.ec != std::errc() || R.ptr != S.data() + S.size()) {
    // Also accept a decimal comma, as files written under other locales may have it.
    std::string C(S);
    for (char& Ch : C)
      if (Ch == ',') Ch = '.';
    // Retries only when a comma was replaced, so the recursion stops after one step: "1,5" reads
    // as 1.5. The error names the original text.
    if (C != S) return StrToFloat(C);
    throw EConvertError("'" + std::string(Text) + "' is not a valid floating point value");
  }
  return V;
}

bool StrToBool(std::string_view Text) {
  std::string_view S = Trim(Text);
  // Words match case-insensitively. Other text falls through to integer parsing, where any
  // non-zero value, such as "$10" or "-1", is true.
  if (SameText(S, "true") || S == "1" || SameText(S, "yes")) return true;
  if (SameText(S, "false") || S == "0" || SameText(S, "no")) return false;
  int64_t V;
  if (TryStrToInt64(S, V)) return V != 0;
  throw EConvertError("'" + std::string(Text) + "' is not a valid boolean value");
}

std::string FloatToStr(double V) {
  char Buf[64];
  // to_chars with no format gives the shortest text that reads back to the same value, with '.'
  // whatever the locale.
  auto R = std::to_chars(Buf, Buf + sizeof Buf, V);
  return std::string(Buf, R.ptr);
}

std::string FloatToStr(float V) {
  char Buf[64];
  // The float overload gives the shortest text for the float itself, so 0.1f prints "0.1" and not
  // the longer double expansion.
  auto R = std::to_chars(Buf, Buf + sizeof Buf, V);
  return std::string(Buf, R.ptr);
}

// ---- TXMLNode ----

void TXMLNode::StreamedError(const char* What) {
  throw EXMLOrderError(std::string("XML: ") + What + " is not available on a streamed element");
}

std::string TXMLNode::StreamedName() const { return std::string(FWriter->NodeName(FId)); }

TXMLNodeType TXMLNode::NodeType() const {
  switch (Raw().type()) {
  case pugi::node_null: return TXMLNodeType::ntNone;
  case pugi::node_element: return TXMLNodeType::ntElement;
  case pugi::node_pcdata: return TXMLNodeType::ntText;
  case pugi::node_cdata: return TXMLNodeType::ntCData;
  case pugi::node_comment: return TXMLNodeType::ntComment;
  case pugi::node_document: return TXMLNodeType::ntDocument;
  default: return TXMLNodeType::ntOther;
  }
}

namespace {
bool IsText(pugi::xml_node N) { return N.type() == pugi::node_pcdata || N.type() == pugi::node_cdata; }
} // namespace

std::string TXMLNode::Text() const {
  std::string Scratch;
  std::string_view V = TextView(Scratch);
  // When TextView built the text in Scratch, Scratch is moved out and not copied.
  return V.data() == Scratch.data() ? std::move(Scratch) : std::string(V);
}

std::string_view TXMLNode::TextView(std::string& Scratch) const {
  if (FWriter) StreamedError("Text");
  const pugi::xml_node_type T = FNode.type();
  // A text or CDATA node is its own text.
  if (T == pugi::node_pcdata || T == pugi::node_cdata) return FNode.value();
  pugi::xml_node First = FNode.first_child();
  // The usual single child (an empty handle's type is node_null).
  if (const pugi::xml_node_type F = First.type(); F != pugi::node_null && First.next_sibling().type() == pugi::node_null)
    return F == pugi::node_pcdata || F == pugi::node_cdata ? std::string_view(First.value()) : std::string_view();
  // With no children or several, text and CDATA values are joined in order; elements and comments
  // add nothing.
  Scratch.clear();
  for (pugi::xml_node C = First; C; C = C.next_sibling())
    if (IsText(C)) Scratch += C.value();
  return Scratch;
}

void TXMLNode::DomSetText(const char* S) { FNode.text().set(S); }

void TXMLNode::SetHexText(const uint8_t* Data, size_t Size) {
  // A streamed element passes the bytes to its writer.
  if (FWriter) return FWriter->SetHexText(FId, Data, Size);
  // Two characters per byte, which BytesToHex fills in place.
  std::string S(Size * 2, '\0');
  BytesToHex(Data, Size, S.data());
  FNode.text().set(S.c_str());
}

bool TXMLNode::IsTextElement() const {
  if (FWriter) StreamedError("IsTextElement");
  // Comments are ignored. Any other kind of child makes the result false, and so does having no
  // text child.
  if (FNode.type() != pugi::node_element) return false;
  bool Any = false;
  for (pugi::xml_node C = FNode.first_child(); C; C = C.next_sibling()) {
    if (C.type() == pugi::node_pcdata || C.type() == pugi::node_cdata) Any = true;
    else if (C.type() != pugi::node_comment) return false;
  }
  return Any;
}

std::string TXMLNode::XML() const {
  if (FWriter) StreamedError("XML");
  std::ostringstream Os;
  FNode.print(Os, "", pugi::format_raw);
  return Os.str();
}

// The names of an attribute handle that is empty read as "": a name never matches one, so the
// hint checks need no emptiness test.
bool TXMLNode::Lookup(const char* Name) const {
  // An empty Name would match the "" name of an empty handle, so it skips the hints and goes to
  // the full search.
  if (*Name) [[likely]] {
    if (FLast) {
      pugi::xml_attribute N = FLast->next_attribute();
      const char* Next = N.name();
      // Reading in written order hits here: after x, the lookup of y compares only the next
      // attribute's name.
      if (SameAttrName(Next, Name)) return FLast = N, FLastFirst = false, true;
      // A repeated read of the same attribute also hits without a search.
      if (SameAttrName(FLast->name(), Name)) return true;
      // The first attribute with none after it: the element's only one, and not this name.
      if (FLastFirst && !*Next && N.empty()) return false;
    } else {
      // A fresh handle: the first attribute is the one read first.
      pugi::xml_attribute N = FNode.first_attribute();
      const char* First = N.name();
      if (SameAttrName(First, Name)) {
        FLast = N;
        FLastFirst = true;
        return true;
      }
      if (!*First && N.empty()) return false; // no attributes at all
    }
  }
  // Any other order falls back to pugixml's linear search, and the result becomes the new hint.
  pugi::xml_attribute A = FNode.attribute(Name);
  if (A.empty()) return false;
  FLast = A;
  FLastFirst = false;
  return true;
}

static EConvertError Missing(const char* Name) {
  return EConvertError(std::string("Missing attribute \"") + Name + "\"");
}

std::string TXMLNode::GetString(const char* Name) const {
  if (!Lookup(Name)) throw Missing(Name);
  // Lookup has just set FLast to the attribute found.
  return FLast->value();
}

// The attribute's text, or a missing-attribute error (read in place: no string copy).
static const char* Value(const TXMLNode& N, const char* Name) {
  // Null only when the attribute is missing; an empty value comes back as "".
  const char* V = N.AttributeText(Name);
  if (!V) throw Missing(Name);
  return V;
}

// Attribute text to number: the usual plain decimal of up to 18 digits is read at once.
static int64_t IntValue(const char* Name, const char* V) {
  {
    const bool Neg = *V == '-';
    const char* const Start = V + Neg;
    const char* P = Start;
    uint64_t U = 0; // wraps on a long run of digits, which is then read below
    // The unsigned subtraction turns any non-digit, the terminator included, into 10 or more,
    // which ends the loop.
    for (unsigned D; (D = static_cast<unsigned>(*P) - '0') < 10; ++P) U = U * 10 + D;
    // Accepted only for 1 to 18 digits that end the string. E.g. "-42" returns here, while "+42",
    // "0x10" or 19 digits go to TryStrToInt64.
    if (*P == 0 && P > Start && P - Start <= 18) return Neg ? -static_cast<int64_t>(U) : static_cast<int64_t>(U);
  }
  int64_t R;
  // The error names both the attribute and its text.
  if (!TryStrToInt64(V, R)) throw EConvertError(std::string("Attribute \"") + Name + "\": '" + V + "' is not a valid integer value");
  return R;
}

static double FloatValue(const char* Name, const char* V) {
  try {
    return StrToFloat(V);
  } catch (const EConvertError&) {
    // Rethrown with the attribute's name added.
    throw EConvertError(std::string("Attribute \"") + Name + "\": '" + V + "' is not a valid floating point value");
  }
}

static bool BoolValue(const char* Name, const char* V) {
  // The exact spellings are tried first, with no trimming or case folding.
  if (NameIs(V, "true")) return true; // as written
  if (NameIs(V, "false")) return false;
  try {
    return StrToBool(V);
  } catch (const EConvertError&) {
    throw EConvertError(std::string("Attribute \"") + Name + "\": '" + V + "' is not a valid boolean value");
  }
}

int64_t TXMLNode::GetInt(const char* Name) const { return IntValue(Name, Value(*this, Name)); }
double TXMLNode::GetFloat(const char* Name) const { return FloatValue(Name, Value(*this, Name)); }
bool TXMLNode::GetBool(const char* Name) const { return BoolValue(Name, Value(*this, Name)); }

std::string TXMLNode::GetString(const char* Name, const std::string& Default) const {
  return Lookup(Name) ? std::string(FLast->value()) : Default;
}
// One attribute lookup each.
int64_t TXMLNode::GetInt(const char* Name, int64_t Default) const { return Lookup(Name) ? IntValue(Name, FLast->value()) : Default; }
double TXMLNode::GetFloat(const char* Name, double Default) const { return Lookup(Name) ? FloatValue(Name, FLast->value()) : Default; }
bool TXMLNode::GetBool(const char* Name, bool Default) const { return Lookup(Name) ? BoolValue(Name, FLast->value()) : Default; }

static pugi::xml_attribute Attr(pugi::xml_node N, const char* Name) {
  pugi::xml_attribute A = N.attribute(Name);
  // Reuses an existing attribute of that name or appends one, so setters through Attr never add a
  // second attribute with the same name.
  return A ? A : N.append_attribute(Name);
}

void TXMLNode::DomSetString(const char* Name, const char* V) { Attr(FNode, Name).set_value(V); }
// Numbers are formatted on the stack and stored with their length (no string in between).
void TXMLNode::DomSetInt(const char* Name, int64_t V, bool New) {
  char Buf[24];
  // 24 bytes hold any int64 in decimal: at most 19 digits plus a sign.
  auto R = std::to_chars(Buf, Buf + sizeof Buf, V);
  (New ? FNode.append_attribute(Name) : Attr(FNode, Name)).set_value(Buf, static_cast<size_t>(R.ptr - Buf));
}
void TXMLNode::DomSetNumber(const char* Name, std::string_view V) { Attr(FNode, Name).set_value(V.data(), V.size()); }

size_t TXMLNode::AttributeCount() const {
  if (FWriter) StreamedError("AttributeCount");
  size_t N = 0;
  for (pugi::xml_attribute A = FNode.first_attribute(); A; A = A.next_attribute()) ++N;
  return N;
}

size_t TXMLNode::ChildCount() const {
  if (FWriter) StreamedError("ChildCount");
  size_t N = 0;
  for (pugi::xml_node C = FNode.first_child(); C; C = C.next_sibling()) ++N;
  return N;
}

TXMLNode TXMLNode::Child(size_t Index) const {
  if (FWriter) StreamedError("Child");
  pugi::xml_node C = FNode.first_child();
  // Steps Index siblings forward; an index past the end leaves C empty, which raises EListError
  // below.
  while (C && Index > 0) {
    C = C.next_sibling();
    --Index;
  }
  if (!C) throw EListError("XML child index out of bounds");
  return TXMLNode(C);
}

std::vector<TXMLNode> TXMLNode::ChildNodes() const {
  if (FWriter) StreamedError("ChildNodes");
  std::vector<TXMLNode> R;
  for (pugi::xml_node C = FNode.first_child(); C; C = C.next_sibling()) R.emplace_back(C);
  return R;
}

std::vector<TXMLNode> TXMLNode::ChildElements() const {
  std::vector<TXMLNode> R;
  for (pugi::xml_node C = FNode.first_child(); C; C = C.next_sibling())
    if (C.type() == pugi::node_element) R.emplace_back(C);
  return R;
}

TXMLNode TXMLNode::FirstChildElement() const {
  if (FWriter) StreamedError("FirstChildElement");
  for (pugi::xml_node C = FNode.first_child(); C; C = C.next_sibling())
    if (C.type() == pugi::node_element) return TXMLNode(C);
  // No element child: a null handle, which IsNull reports.
  return TXMLNode();
}

TXMLNode TXMLNode::NextSiblingElement() const {
  if (FWriter) StreamedError("NextSiblingElement");
  for (pugi::xml_node C = FNode.next_sibling(); C; C = C.next_sibling())
    if (C.type() == pugi::node_element) return TXMLNode(C);
  return TXMLNode();
}

TXMLNode TXMLNode::DomAddChild(const char* Name) { return TXMLNode(FNode.append_child(Name)); }

void TXMLNode::AddCDATA(const std::string& Text) {
  if (FWriter) return FWriter->AddCDATA(FId, Text);
  // A CDATA section cannot hold "]]>": split it across two sections.
  size_t Start = 0;
  while (true) {
    // Each "]]>" is cut after its "]]", so one section ends with "]]" and the next begins with
    // ">". E.g. "a]]>b" becomes "a]]" and ">b".
    size_t P = Text.find("]]>", Start);
    if (P == std::string::npos) {
      FNode.append_child(pugi::node_cdata).set_value(Text.substr(Start).c_str());
      break;
    }
    FNode.append_child(pugi::node_cdata).set_value(Text.substr(Start, P + 2 - Start).c_str());
    Start = P + 2;
  }
}

void TXMLNode::ClearChildren() {
  if (FWriter) StreamedError("ClearChildren");
  while (FNode.first_child()) FNode.remove_child(FNode.first_child());
}

std::string TXMLNode::DetachedXML(const std::function<void(TXMLNode&)>& Add) {
  if (FWriter) return FWriter->Detached(FId, Add);
  // On the DOM, the children are added and the element is serialised. Then every child is removed,
  // including any that were there before.
  Add(*this);
  std::string Text = XML();
  ClearChildren();
  return Text;
}

// ---- TXMLDocument ----

static void Check(const pugi::xml_parse_result& R, const std::string& Where) {
  // R is false on any parse failure; the message carries the file name or "document" and pugixml's
  // byte offset.
  if (!R) throw EXMLError("XML error in " + Where + " at byte " + std::to_string(R.offset) + ": " + R.description());
}

// parse_ws_pcdata_single keeps text made only of whitespace when it is an element's only child.
static constexpr unsigned ParseOptions = pugi::parse_default | pugi::parse_ws_pcdata_single;

void TXMLDocument::DropText() {
  // Swapping with empty containers frees their storage as well as their contents.
  std::string().swap(FText);
  std::vector<uint8_t>().swap(FBytes);
}

void TXMLDocument::LoadFromFile(const std::string& FileName) {
  pugi::xml_parse_result R = FDoc.load_file(FileName.c_str(), ParseOptions);
  // Once load_file has replaced the document, nothing points into the old in-place text any more.
  DropText();
  // A missing or unreadable file raises EFOpenError; any other failure raises EXMLError through
  // Check.
  if (R.status == pugi::status_file_not_found || R.status == pugi::status_io_error) throw EFOpenError("Cannot open file \"" + FileName + "\"");
  Check(R, FileName);
}

void TXMLDocument::LoadFromString(const std::string& Text) { LoadFromBuffer(Text.data(), Text.size()); }

void TXMLDocument::LoadFromBuffer(const void* Data, size_t Size) {
  pugi::xml_parse_result R = FDoc.load_buffer(Data, Size, ParseOptions);
  DropText();
  Check(R, "document");
}

// A text parsed in place: the parser's own copy of it is the one thing saved, so short texts (also
// those a string may hold inside itself, which would move with it) are simply copied.
static constexpr size_t InPlaceMin = 256;

// pugixml parses within the buffer, so names and values point into it; the buffer must live as
// long as the document.
void TXMLDocument::ParseInPlace(void* Data, size_t Size) {
  Check(FDoc.load_buffer_inplace(Data, Size, ParseOptions), "document");
}

void TXMLDocument::LoadFromString(std::string&& Text) {
  // Short texts are copied by pugixml, as in the const overload.
  if (Text.size() < InPlaceMin) return LoadFromBuffer(Text.data(), Text.size());
  // Reset comes before DropText because the current document may still point into FText or FBytes.
  FDoc.reset(); // nothing may point into the old text any more
  DropText();
  FText = std::move(Text);
  ParseInPlace(FText.data(), FText.size());
}

void TXMLDocument::LoadFromBuffer(std::vector<uint8_t>&& Data) {
  // Same size threshold and order as the string overload, with the bytes kept in FBytes.
  if (Data.size() < InPlaceMin) return LoadFromBuffer(Data.data(), Data.size());
  FDoc.reset();
  DropText();
  FBytes = std::move(Data);
  ParseInPlace(FBytes.data(), FBytes.size());
}

void TXMLDocument::SaveToFile(const std::string& FileName, bool Indent) const {
  // Indents with two spaces when Indent is set; output is always UTF-8.
  if (!FDoc.save_file(FileName.c_str(), "  ", Indent ? pugi::format_default : pugi::format_raw, pugi::encoding_utf8))
    throw EFCreateError("Cannot create file \"" + FileName + "\"");
}

namespace {
// Collects the document text straight into a string.
struct TStringWriter final : pugi::xml_writer {
  std::string Text;
  void write(const void* Data, size_t Size) override { Text.append(static_cast<const char*>(Data), Size); }
};
} // namespace

std::string TXMLDocument::SaveToString(bool Indent) const {
  TStringWriter W;
  // The writer appends each chunk pugixml produces, and the collected text is moved out.
  FDoc.save(W, "  ", Indent ? pugi::format_default : pugi::format_raw, pugi::encoding_utf8);
  return std::move(W.Text);
}

} // namespace quire
