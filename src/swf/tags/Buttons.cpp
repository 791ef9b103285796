/*
 * Converts the button tags (plain and second-form button definitions, their colour transforms and
 * their sounds) between binary tag bodies and XML elements, and deep-copies them through Assign.
 * Every binary read goes through TButtonBodyReader, which keeps each field inside the tag's body
 * and reports the tag, the field and the byte offset on failure. Bit-packed records and nested
 * structures are parsed from copies, and the stream is then moved forward by what they used. Both
 * button forms share the record-list code in TSWFBasedButton, and their action lists go through
 * ReadActionBlock and WriteActionBlock. Padding, trailing bytes, reserved bits and missing end
 * codes are stored in fields and written back, in binary and in XML.
 */
#include "swf/tags/Buttons.h"

#include <algorithm>
#include <cctype>

#include "swf/core/XmlHelpers.h"

namespace quire {

// ---- Reading a body within its bounds ----

// Reads the fields of one button body: every field must lie inside the body (BodySize bytes
// from where reading starts, and within the stream); a field that does not fit raises
// EFormatError naming the tag, the field and the byte offset.
class TButtonBodyReader {
public:
  // Size is the body size capped by what the stream still holds and never negative. For example, a
  // BodySize of 100 with only 60 bytes left gives 60. Start is the stream position at
  // construction, so every offset below is measured from the start of the body.
  TButtonBodyReader(const TSWFObject& ATag, TBitsEngine& ABE)
      : BE(ABE), Tag(ATag), Start(ABE.Stream->Position()),
        Size(std::max<int64_t>(0, std::min<int64_t>(ATag.BodySize, ABE.BytesLeft()))) {}
  TBitsEngine& BE;

  int64_t Offset() const { return BE.Stream->Position() - Start; }
  // Clamped at 0, so a caller that has moved past the body sees no bytes left instead of a
  // negative count.
  int64_t Left() const { return std::max<int64_t>(0, Size - Offset()); }
  int64_t BodySize() const { return Size; }
  // Positions are relative to the body start. Callers use this to rewind to a field before
  // re-reading it, or to jump past bytes that were parsed from a copy.
  void SetOffset(int64_t O) { BE.Stream->SetPosition(Start + O); }

  // The message gives the current offset. Callers set the offset first so that the reported byte
  // is where the problem lies.
  [[noreturn]] void Fail(const std::string& What) const {
    throw EFormatError(GetTagName(Tag.TagID) + " tag (code " + std::to_string(Tag.TagID) + "): " + What + " (at byte " +
                       std::to_string(Offset()) + " of its " + std::to_string(Size) + "-byte body)");
  }
  // Checks before reading, so a short body raises EFormatError instead of reading bytes from the
  // next tag.
  void Need(int64_t Count, const std::string& What) const {
    if (Left() < Count) Fail(What + " needs " + std::to_string(Count) + " bytes, the body ends after " + std::to_string(Left()));
  }
  uint8_t Byte(const std::string& What) {
    Need(1, What);
    return BE.ReadByte();
  }
  uint16_t Word(const std::string& What) {
    Need(2, What);
    return BE.ReadWord();
  }
  // A bit-packed record (matrix, colour transform) read by Read, which must end inside the body:
  // reading it from a zero-padded copy tells how far it reaches.
  template <class F> void Record(const std::string& What, F&& Read) {
    // The zeroed buffer lets Read run past the real bytes without leaving memory. Any overrun
    // shows up as Used exceeding N.
    uint8_t Buf[64] = {}; // a MATRIX takes at most 26 bytes, a CXFORMWITHALPHA 16
    // Only up to 32 real bytes are copied, which is more than either record can take.
    int64_t N = std::min<int64_t>(Left(), 32);
    // Remembered so the stream can be rewound: ReadBytes moved it by N bytes, but only Used of
    // them belong to the record.
    int64_t At = BE.Stream->Position();
    if (N > 0) BE.ReadBytes(Buf, static_cast<size_t>(N));
    TMemoryStream M;
    M.SetPointer(Buf, sizeof Buf);
    TBitsEngine E(M);
    Read(E);
    int64_t Used = M.Position();
    BE.Stream->SetPosition(At);
    // Example: with 10 bytes left, a matrix that needs 12 leaves M at 12, so Used (12) exceeds N
    // (10) and the read fails. The stream stays at the record's start.
    if (Used > N) Fail(What + " runs past the end of the body");
    BE.Stream->SetPosition(At + Used);
  }
  TSWFMatrixRec Matrix(const std::string& What) {
    TSWFMatrixRec M;
    Record(What, [&](TBitsEngine& E) { M = E.ReadMatrix(); });
    return M;
  }
  TSWFColorTransformRec ColorTransform(bool WithAlpha, const std::string& What) {
    TSWFColorTransformRec C;
    Record(What, [&](TBitsEngine& E) { E.ReadColorTransform(C, WithAlpha); });
    return C;
  }
  // The next Count bytes (no more than are left).
  std::vector<uint8_t> Bytes(int64_t Count) {
    // The count is clamped to 0..Left(), so asking for more than remains, or for a negative count,
    // never reads outside the body.
    std::vector<uint8_t> B(static_cast<size_t>(std::max<int64_t>(0, std::min(Count, Left()))));
    if (!B.empty()) BE.ReadBytes(B.data(), B.size());
    return B;
  }
  // Reads everything up to the end of the body and leaves the reader at its end.
  std::vector<uint8_t> Rest() { return Bytes(Left()); }

private:
  const TSWFObject& Tag;
  int64_t Start;
  int64_t Size;
};

namespace {

// An integer attribute that must fit 0..Max; raises EConvertError naming it otherwise.
uint32_t ReadUnsigned(const TXMLNode& Node, const char* Name, uint32_t Max) {
  // The value is read as 64-bit, so negative values and values above Max are both caught before
  // narrowing.
  int64_t V = Node.GetInt(Name);
  if (V < 0 || V > static_cast<int64_t>(Max))
    throw EConvertError(std::string("Attribute \"") + Name + "\": " + std::to_string(V) + " is out of range 0.." +
                        std::to_string(Max));
  return static_cast<uint32_t>(V);
}

void WriteBytes(TBitsEngine& BE, const std::vector<uint8_t>& B) {
  if (!B.empty()) BE.WriteBytes(B.data(), B.size());
}

void HexToXML(TXMLNode& Node, const char* Name, const std::vector<uint8_t>& B) {
  // Empty data writes no attribute. HexFromXML then reads a missing attribute back as empty data,
  // so the round trip holds.
  if (!B.empty()) Node.SetString(Name, BinToHexText(B));
}
std::vector<uint8_t> HexFromXML(const TXMLNode& Node, const char* Name) { return HexTextToBin(Node.GetString(Name, "")); }

std::string Upper(std::string S) {
  // The char is cast to unsigned char first, because std::toupper is undefined for negative char
  // values.
  for (char& C : S) C = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
  return S;
}

// The upper-cased items of a comma-separated list, spaces removed.
std::vector<std::string> NameItems(const std::string& Text) {
  // Only spaces are removed, not tabs or other whitespace.
  std::string T;
  for (char C : Text)
    if (C != ' ') T += C;
  T = Upper(T);
  std::vector<std::string> R;
  size_t P = 0;
  // Uses <= so that the text after the last comma, or the whole of an empty text, still gives an
  // item. For example, "" gives [""] and "up,,down" gives ["UP", "", "DOWN"]. Empty items match no
  // name and are ignored by the callers.
  while (P <= T.size()) {
    size_t Q = T.find(',', P);
    if (Q == std::string::npos) Q = T.size();
    R.push_back(T.substr(P, Q - P));
    P = Q + 1;
  }
  return R;
}

struct TStateName {
  uint8_t Flag;
  const char* Name;
};
// The order of this table sets the order in which ButtonStatesToText lists state names.
const TStateName StateNames[] = {{bsUp, "Up"}, {bsDown, "Down"}, {bsOver, "Over"}, {bsHitTest, "HitTest"}};

// The transitions in element order, with their place in the two condition bytes.
struct TConditionBit {
  uint16_t Flag;
  const char* Name;
  uint8_t Byte; // 0 the first condition byte, 1 the second
  uint8_t Bit;  // 7 the most significant
};
// The element order sets the order of names in text. The bit positions are stored separately
// because they do not follow that order: OutDownToOverDown sits at bit 5 and OverDownToOutDown at
// bit 4. The second byte uses only bit 0 here; ButtonConditionBytes puts the key code in its upper
// seven bits.
const TConditionBit ConditionBits[] = {
    {bcaIdleToOverUp, "IdleToOverUp", 0, 0},         {bcaOverUpToIdle, "OverUpToIdle", 0, 1},
    {bcaOverUpToOverDown, "OverUpToOverDown", 0, 2}, {bcaOverDownToOverUp, "OverDownToOverUp", 0, 3},
    {bcaOutDownToOverDown, "OutDownToOverDown", 0, 5}, {bcaOverDownToOutDown, "OverDownToOutDown", 0, 4},
    {bcaOutDownToIdle, "OutDownToIdle", 0, 6},       {bcaIdleToOverDown, "IdleToOverDown", 0, 7},
    {bcaOverDownToIdle, "OverDownToIdle", 1, 0},
};

// The actions of one list held in W (its end code and what follows it included): parsed into
// action objects when Parse, else kept as one raw block of the bytes before the end code.
// Terminated tells whether an end code was found; Trailing gets the bytes after it.
void ReadActionBlock(const std::vector<uint8_t>& W, bool Parse, TSWFActionList& List, bool& Terminated,
                     std::vector<uint8_t>& Trailing) {
  // Both outputs are cleared first, so a reused list or a reused trailing buffer never keeps old
  // entries.
  List.clear();
  Trailing.clear();
  TMemoryStream View;
  // The stream is a view over W, so the parse cannot read past this block even if its actions
  // claim more bytes.
  View.SetPointer(W.data(), static_cast<int64_t>(W.size()));
  TBitsEngine E(View);
  const int64_t Size = static_cast<int64_t>(W.size());
  if (Parse) {
    Terminated = ReadActionList(E, List, Size);
  } else {
    // Example: W holds 5 action bytes, the end code, then 2 more bytes (8 bytes in all). End is 6,
    // Count is 5, the 5 bytes become one raw action, and the 2 bytes after the end code go to
    // Trailing.
    int64_t End = FindActionListEnd(E); // just after the end code; 0 when there is none
    Terminated = End > 0;
    // Without an end code, every byte in W becomes part of the raw block and Trailing stays empty.
    int64_t Count = Terminated ? End - 1 : Size;
    if (Count > 0) {
      auto Raw = std::make_unique<TSWFActionByteCode>();
      Raw->Data.assign(W.begin(), W.begin() + Count);
      Raw->ActionLength = static_cast<uint16_t>(Count);
      List.push_back(std::move(Raw));
    }
    // Moved explicitly so that the trailing computation below starts after the end code, whatever
    // position FindActionListEnd left behind.
    View.SetPosition(Terminated ? End : Size);
  }
  int64_t At = View.Position();
  if (At < Size) Trailing.assign(W.begin() + At, W.end());
}

// Writes in the same order that ReadActionBlock splits a block: the actions, a 0 end byte only
// when one was read, then any bytes that followed it.
void WriteActionBlock(TBitsEngine& BE, TSWFActionList& List, bool Terminated, const std::vector<uint8_t>& Trailing) {
  WriteActionList(BE, List);
  // Pads any partly written byte, so the end code and the trailing bytes start on a byte boundary.
  BE.FlushLastByte(true);
  if (Terminated) BE.WriteByte(0);
  WriteBytes(BE, Trailing);
}

// Stores Value as UI16 at Pos of M; EFormatError naming What when it does not fit 16 bits.
void PatchWord(TMemoryStream& M, int64_t Pos, int64_t Value, const std::string& What) {
  if (Value < 0 || Value > 0xFFFF)
    throw EFormatError("DefineButton2 tag (code 34): " + What + " would be " + std::to_string(Value) +
                       ", more than its 16-bit field holds");
  // Stores the value low byte first. For example, 0x0123 is stored as 0x23 then 0x01. Pos must
  // already lie inside M's written bytes.
  uint8_t* P = M.MutableMemory() + Pos;
  P[0] = static_cast<uint8_t>(Value);
  P[1] = static_cast<uint8_t>(Value >> 8);
}

} // namespace

// ---- States and transitions ----

std::string ButtonStatesToText(uint8_t States) {
  std::string S;
  for (const TStateName& N : StateNames) {
    if (!(States & N.Flag)) continue;
    if (!S.empty()) S += ", ";
    S += N.Name;
  }
  return S;
}

// Matching ignores case and spaces, and unknown names are dropped without error. For example, "up,
// hitTest" gives bsUp | bsHitTest.
uint8_t ButtonStatesFromText(const std::string& Text) {
  uint8_t F = 0;
  for (const std::string& Item : NameItems(Text))
    for (const TStateName& N : StateNames)
      if (Item == Upper(N.Name)) F |= N.Flag;
  return F;
}

std::string ButtonConditionsToText(uint16_t Conditions) {
  std::string S;
  for (const TConditionBit& C : ConditionBits) {
    if (!(Conditions & C.Flag)) continue;
    if (!S.empty()) S += ", ";
    S += C.Name;
  }
  return S;
}

// Works like ButtonStatesFromText, but over the transition names. An empty text gives 0.
uint16_t ButtonConditionsFromText(const std::string& Text) {
  uint16_t F = 0;
  for (const std::string& Item : NameItems(Text))
    for (const TConditionBit& C : ConditionBits)
      if (Item == Upper(C.Name)) F |= C.Flag;
  return F;
}

// Example: IdleToOverUp plus OverDownToIdle with KeyCode 13 give Out[0] = 0x01 and Out[1] = (13 <<
// 1) | 1 = 0x1B. A KeyCode above 0x7F loses its top bit in the shift, so the writer rejects such
// codes before calling this.
void ButtonConditionBytes(uint16_t Conditions, uint8_t KeyCode, uint8_t Out[2]) {
  Out[0] = 0;
  Out[1] = static_cast<uint8_t>(KeyCode << 1);
  for (const TConditionBit& C : ConditionBits)
    if (Conditions & C.Flag) Out[C.Byte] = static_cast<uint8_t>(Out[C.Byte] | (1u << C.Bit));
}

uint16_t ButtonConditionsOfBytes(const uint8_t In[2], uint8_t& KeyCode) {
  uint16_t F = 0;
  for (const TConditionBit& C : ConditionBits)
    if ((In[C.Byte] >> C.Bit) & 1) F |= C.Flag;
  // The key code is bits 1 to 7 of the second byte. Bit 0 is already read above as OverDownToIdle.
  KeyCode = In[1] >> 1;
  return F;
}

// ---- TSWFButtonRecord ----

TSWFColorTransform& TSWFButtonRecord::GetColorTransform() {
  // The transform is created with alpha, because only the second-form record stores one, and that
  // record always has alpha.
  if (!FColorTransform) {
    FColorTransform = std::make_unique<TSWFColorTransform>();
    FColorTransform->HasAlpha = true;
  }
  // Calling the getter also marks the record as carrying a transform, so simply touching it
  // changes what WriteToXML and ExtendedParts report.
  HasColorTransform = true;
  return *FColorTransform;
}

TSWFMatrix& TSWFButtonRecord::GetMatrix() {
  if (!FMatrix) FMatrix = std::make_unique<TSWFMatrix>();
  return *FMatrix;
}

TSWFFilterList& TSWFButtonRecord::GetFilters() {
  // Like GetColorTransform, this also sets the presence flag. GetMatrix has no such flag because
  // every record has a matrix.
  if (!FFilters) FFilters = std::make_unique<TSWFFilterList>();
  HasFilterList = true;
  return *FFilters;
}

void TSWFButtonRecord::Assign(const TSWFButtonRecord& Source) {
  // Returning early on self-assignment matters here: the resets below would otherwise destroy the
  // source before it is copied.
  if (&Source == this) return;
  HasBlendMode = Source.HasBlendMode;
  HasFilterList = Source.HasFilterList;
  ButtonState = Source.ButtonState;
  CharacterID = Source.CharacterID;
  Depth = Source.Depth;
  BlendMode = Source.BlendMode;
  ReservedFlags = Source.ReservedFlags;
  EmptyColorTransformBits = Source.EmptyColorTransformBits;
  // Each owned part is cleared and then deep-copied only when the source has one, so the copy
  // never shares objects with the source.
  FColorTransform.reset();
  if (Source.FColorTransform) {
    FColorTransform = std::make_unique<TSWFColorTransform>();
    FColorTransform->Assign(*Source.FColorTransform);
  }
  HasColorTransform = Source.HasColorTransform;
  FMatrix.reset();
  if (Source.FMatrix) FMatrix = std::make_unique<TSWFMatrix>(*Source.FMatrix);
  FFilters.reset();
  if (Source.FFilters) {
    FFilters = std::make_unique<TSWFFilterList>();
    FFilters->Assign(*Source.FFilters);
  }
}

std::string TSWFButtonRecord::ExtendedParts() const {
  std::vector<std::string> Parts;
  // Lists only what a plain DefineButton record cannot hold. Blend modes 0 and 1 are not counted,
  // and neither are empty transforms or empty filter lists.
  if (HasColorTransform && FColorTransform && (FColorTransform->HasAdd || FColorTransform->HasMult))
    Parts.push_back("a colour transform");
  if (HasFilterList && FFilters && FFilters->Count() > 0) Parts.push_back("filters");
  if (HasBlendMode && BlendMode > 1) Parts.push_back("blend mode " + std::to_string(BlendMode));
  std::string S;
  // Joins with commas and a final "and". For example, all three parts give "a colour transform,
  // filters and blend mode 3".
  for (size_t I = 0; I < Parts.size(); ++I) S += (I == 0 ? "" : I + 1 == Parts.size() ? " and " : ", ") + Parts[I];
  return S;
}

void TSWFButtonRecord::WriteRecord(TBitsEngine& BE, bool Button2) const {
  uint8_t F = ButtonState & bsAllStates;
  // In the second form, the reserved flags keep only the top two bits, because 0x20 and 0x10 mark
  // a blend mode and a filter list. The plain form keeps all four top bits as reserved.
  if (Button2) F = static_cast<uint8_t>(F | (ReservedFlags & 0xC0) | (HasBlendMode ? 0x20 : 0) | (HasFilterList ? 0x10 : 0));
  else F = static_cast<uint8_t>(F | (ReservedFlags & 0xF0));
  // A zero flag byte would read back as the end of the record list, and every later record would
  // be lost.
  if (F == 0)
    throw EFormatError("a record shown in no state cannot be written: its flag byte would be 0, which ends the record list");
  BE.WriteByte(F);
  BE.WriteWord(CharacterID);
  BE.WriteWord(Depth);
  // A record without a matrix object is written with a default matrix, because the field is always
  // present.
  BE.WriteMatrix(FMatrix ? FMatrix->GetRec() : TSWFMatrixRec());
  if (!Button2) return;
  if (HasColorTransform) {
    TSWFColorTransformRec C = FColorTransform ? FColorTransform->GetRec() : TSWFColorTransformRec();
    // Alpha is forced on, because a second-form record always stores its transform with alpha
    // terms.
    C.HasAlpha = true;
    // A transform with no terms is written as one byte carrying the stored low six bits, the same
    // byte ReadRecords kept.
    if (!C.HasAdd && !C.HasMult) BE.WriteByte(EmptyColorTransformBits & 0x3F);
    else BE.WriteColorTransform(C);
  }
  if (HasFilterList) {
    if (FFilters) FFilters->WriteToStream(BE);
    else BE.WriteByte(0);
  }
  if (HasBlendMode) BE.WriteByte(BlendMode);
}

void TSWFButtonRecord::ReadFromXML(const TXMLNode& Node) {
  // All owned parts and their flags are reset first, so nothing from earlier content survives a
  // missing child element.
  FColorTransform.reset();
  FMatrix.reset();
  FFilters.reset();
  HasColorTransform = HasFilterList = false;
  CharacterID = static_cast<uint16_t>(Node.HasAttribute("ID") ? ReadUnsigned(Node, "ID", 0xFFFF) : 0);
  Depth = static_cast<uint16_t>(ReadUnsigned(Node, "Depth", 0xFFFF));
  ButtonState = ButtonStatesFromText(Node.GetString("State", ""));
  HasBlendMode = Node.HasAttribute("BlendMode");
  BlendMode = static_cast<uint8_t>(HasBlendMode ? ReadUnsigned(Node, "BlendMode", 0xFF) : 0);
  // The mask keeps only the four top bits, the widest reserved part of either record form.
  // WriteRecord narrows it further for the second form.
  ReservedFlags = static_cast<uint8_t>(Node.HasAttribute("ReservedFlags") ? ReadUnsigned(Node, "ReservedFlags", 0xFF) & 0xF0 : 0);
  EmptyColorTransformBits =
      static_cast<uint8_t>(Node.HasAttribute("EmptyColorTransformBits") ? ReadUnsigned(Node, "EmptyColorTransformBits", 0x3F) : 0);
  // A matrix is always set, so a record read from XML always owns one.
  GetMatrix().SetRec(ReadMatrixElement(Node, "Matrix"));
  if (!Node.FindChild("ColorTransform").IsNull()) {
    TSWFColorTransformRec C = ReadColorTransformElement(Node);
    C.HasAlpha = true;
    GetColorTransform().SetRec(C);
  }
  TXMLNode F = Node.FindChild("Filters");
  if (!F.IsNull()) GetFilters().ReadFromXML(F);
}

void TSWFButtonRecord::WriteToXML(TXMLNode& Node) const {
  Node.SetInt("ID", CharacterID);
  Node.SetInt("Depth", Depth);
  Node.SetString("State", ButtonStatesToText(ButtonState));
  if (HasBlendMode) Node.SetInt("BlendMode", BlendMode);
  if (ReservedFlags) Node.SetInt("ReservedFlags", ReservedFlags);
  // An empty transform is written as its raw low bits (EmptyColorTransformBits) instead of as an
  // element, and only when those bits are nonzero.
  const bool WritesColorTransform = HasColorTransform && FColorTransform && (FColorTransform->HasAdd || FColorTransform->HasMult);
  if (!WritesColorTransform && (EmptyColorTransformBits & 0x3F))
    Node.SetInt("EmptyColorTransformBits", EmptyColorTransformBits & 0x3F);
  WriteMatrixElement(Node, FMatrix ? FMatrix->GetRec() : TSWFMatrixRec(), "Matrix");
  if (WritesColorTransform) WriteColorTransformElement(Node, FColorTransform->GetRec());
  // An empty stored list is kept too: its flag and count byte are part of the record.
  if (HasFilterList) {
    TXMLNode F = Node.AddChild("Filters");
    if (FFilters) FFilters->WriteToXML(F);
  }
}

// ---- TSWFBasedButton ----

TSWFButtonRecord& TSWFBasedButton::Record(size_t Index) const {
  // An out-of-range index raises EListError instead of indexing past the vector.
  if (Index >= Records.size())
    throw EListError("Button record " + std::to_string(Index) + " is outside the list of " + std::to_string(Records.size()));
  return *Records[Index];
}

TSWFButtonRecord& TSWFBasedButton::AddRecord() {
  Records.push_back(std::make_unique<TSWFButtonRecord>());
  return *Records.back();
}

void TSWFBasedButton::Assign(const TBasedSWFObject& Source) {
  TSWFObject::Assign(Source);
  // The base fields are always copied. The button fields are copied only when Source is a button,
  // and a self-copy is skipped.
  auto* S = dynamic_cast<const TSWFBasedButton*>(&Source);
  if (!S || S == this) return;
  ButtonID = S->ButtonID;
  ParseActions = S->ParseActions;
  TrailingData = S->TrailingData;
  Records.clear();
  // Each record is deep-copied into a new entry, in the source's order.
  for (const auto& R : S->Records) AddRecord().Assign(*R);
}

// The records run until a zero flag byte. A body that ends before that byte fails instead of being
// treated as ending the list.
void TSWFBasedButton::ReadRecords(TButtonBodyReader& R, bool Button2) {
  Records.clear();
  for (;;) {
    if (R.Left() < 1) R.Fail("the button records have no end byte before the end of the body");
    uint8_t F = R.BE.ReadByte();
    if (F == 0) break;
    const std::string Which = "button record " + std::to_string(Records.size() + 1);
    auto Rec = std::make_unique<TSWFButtonRecord>();
    Rec->ButtonState = F & bsAllStates;
    // The reserved bits are split the same way as in WriteRecord, so a read followed by a write
    // gives back the same flag byte.
    Rec->ReservedFlags = F & (Button2 ? 0xC0 : 0xF0);
    R.Need(4, Which + ": the character id and depth");
    Rec->CharacterID = R.BE.ReadWord();
    Rec->Depth = R.BE.ReadWord();
    Rec->GetMatrix().SetRec(R.Matrix(Which + ": the matrix"));
    if (Button2) {
      // The offset is remembered so that a transform with no terms can be re-read as the single
      // byte it occupies.
      const int64_t At = R.Offset();
      TSWFColorTransformRec C = R.ColorTransform(true, Which + ": the colour transform");
      // In the second form every record carries a transform. This call also sets
      // HasColorTransform.
      Rec->GetColorTransform().SetRec(C);
      if (!C.HasAdd && !C.HasMult) { // one byte: keep its unused bits
        R.SetOffset(At);
        Rec->EmptyColorTransformBits = R.BE.ReadByte() & 0x3F;
      }
      // Bit 0x10 marks a filter list, matching what WriteRecord sets from HasFilterList.
      if (F & 0x10) {
        // The filter list reads within the rest of the body.
        int64_t At = R.Offset();
        // The filter list is parsed from a copy of the rest of the body, so the parse cannot read
        // past the body. The reader is then moved by however much it used.
        std::vector<uint8_t> Rest = R.Rest();
        TMemoryStream View;
        View.SetPointer(Rest.data(), static_cast<int64_t>(Rest.size()));
        TBitsEngine E(View);
        try {
          Rec->GetFilters().ReadFromStream(E);
        } catch (const EFormatError& X) {
          // The failure is reported at the byte where the filter read stopped, not at the start of
          // the list.
          R.SetOffset(At + View.Position());
          R.Fail(Which + ": " + X.what());
        }
        R.SetOffset(At + View.Position());
      }
      Rec->HasBlendMode = F & 0x20;
      if (Rec->HasBlendMode) Rec->BlendMode = R.Byte(Which + ": the blend mode");
    }
    Records.push_back(std::move(Rec));
  }
}

void TSWFBasedButton::WriteRecords(TBitsEngine& BE, bool Button2) {
  for (size_t I = 0; I < Records.size(); ++I) {
    TSWFButtonRecord& Rec = *Records[I];
    const std::string Where = GetTagName(TagID) + " tag (code " + std::to_string(TagID) + "): button record " + std::to_string(I + 1);
    // Second-form records always write a transform field, because ReadRecords always expects one.
    if (Button2) Rec.HasColorTransform = true;
    else if (std::string Parts = Rec.ExtendedParts(); !Parts.empty())
      throw EFormatError(Where + " has " + Parts + ", which a DefineButton cannot store (a DefineButton2 can)");
    try {
      Rec.WriteRecord(BE, Button2);
    } catch (const EFormatError& X) {
      // The inner message is prefixed with the tag and the 1-based record number.
      throw EFormatError(Where + ": " + X.what());
    }
  }
  // The zero byte ends the list. A record never writes 0 as its flag byte, so the end is not
  // ambiguous.
  BE.WriteByte(0);
}

void TSWFBasedButton::ReadRecordsXML(const TXMLNode& Node) {
  Records.clear();
  // Only ButtonRecord children count, in document order. Other elements are skipped.
  for (const TXMLNode& C : Node.Elements())
    if (C.NodeName() == "ButtonRecord") AddRecord().ReadFromXML(C);
}

void TSWFBasedButton::WriteRecordsXML(TXMLNode& Node) const {
  for (const auto& R : Records) {
    TXMLNode C = Node.AddChild("ButtonRecord");
    R->WriteToXML(C);
  }
}

// ---- TSWFDefineButton ----

uint8_t TSWFDefineButton::MinVersion() const { return ActionListMinVersion(Actions); }

// The base Assign runs first. The action list is copied only when the source is also a plain
// DefineButton.
void TSWFDefineButton::Assign(const TBasedSWFObject& Source) {
  TSWFBasedButton::Assign(Source);
  auto* S = dynamic_cast<const TSWFDefineButton*>(&Source);
  if (!S || S == this) return;
  Terminated = S->Terminated;
  Actions.clear();
  CopyActionList(S->Actions, Actions);
}

void TSWFDefineButton::ReadFromStream(TBitsEngine& BE) {
  TButtonBodyReader R(*this, BE);
  Actions.clear();
  TrailingData.clear();
  // Reset here, then overwritten by ReadActionBlock according to whether an end code was found.
  Terminated = true;
  ButtonID = R.Word("the button id");
  ReadRecords(R, false);
  // Everything after the records is one action block. Any bytes after its end code become
  // TrailingData.
  ReadActionBlock(R.Rest(), ParseActions, Actions, Terminated, TrailingData);
}

// Writes the fields in the order ReadFromStream reads them.
void TSWFDefineButton::WriteTagBody(TBitsEngine& BE) {
  BE.WriteWord(ButtonID);
  WriteRecords(BE, false);
  WriteActionBlock(BE, Actions, Terminated, TrailingData);
}

void TSWFDefineButton::ReadFromXML(const TXMLNode& Node, TXMLReadWriteSettings& Settings) {
  Actions.clear();
  ButtonID = static_cast<uint16_t>(Node.HasAttribute("ID") ? ReadUnsigned(Node, "ID", 0xFFFF) : 0);
  ReadRecordsXML(Node);
  // Each EventActions child goes to OnReadXML when a handler is set. Otherwise its actions are
  // read into Actions.
  for (const TXMLNode& C : Node.Elements()) {
    if (C.NodeName() != "EventActions") continue;
    if (OnReadXML) OnReadXML(*this, C);
    else ReadActionListFromXML(C, Actions, Settings);
  }
  // The attribute is written only for unterminated lists, so a missing attribute means the list
  // has an end code.
  Terminated = !Node.GetBool("Unterminated", false);
  TrailingData = HexFromXML(Node, "TrailingData");
}

void TSWFDefineButton::WriteToXML(TXMLNode& Node, TXMLReadWriteSettings& Settings) {
  Node.SetInt("ID", ButtonID);
  if (!Terminated) Node.SetBool("Unterminated", true);
  HexToXML(Node, "TrailingData", TrailingData);
  WriteRecordsXML(Node);
  if (!Actions.empty()) {
    TXMLNode EA = Node.AddChild("EventActions");
    WriteActionListToXML(EA, Actions, Settings);
  }
}

// ---- TSWFButtonCondAction, TSWFDefineButton2 ----

void TSWFButtonCondAction::Assign(const TSWFButtonCondAction& Source) {
  if (&Source == this) return;
  Conditions = Source.Conditions;
  KeyCode = Source.KeyCode;
  Terminated = Source.Terminated;
  TrailingData = Source.TrailingData;
  Actions.clear();
  CopyActionList(Source.Actions, Actions);
}

TSWFButtonCondAction& TSWFDefineButton2::CondAction(size_t Index) const {
  if (Index >= Actions.size())
    throw EListError("Button condition " + std::to_string(Index) + " is outside the list of " + std::to_string(Actions.size()));
  return *Actions[Index];
}

TSWFButtonCondAction& TSWFDefineButton2::AddCondAction(uint16_t Conditions, uint8_t KeyCode) {
  Actions.push_back(std::make_unique<TSWFButtonCondAction>());
  Actions.back()->Conditions = Conditions;
  Actions.back()->KeyCode = KeyCode;
  return *Actions.back();
}

// Starts at 3, becomes 8 if any record has a filter list or a blend mode, then takes the highest
// version any condition's actions need. For example, filters with actions needing 6 give 8; no
// filters with actions needing 5 give 5.
uint8_t TSWFDefineButton2::MinVersion() const {
  uint8_t V = 3;
  for (const auto& R : Records)
    if (R->HasFilterList || R->HasBlendMode) V = 8;
  for (const auto& C : Actions) V = std::max(V, ActionListMinVersion(C->Actions));
  return V;
}

void TSWFDefineButton2::Assign(const TBasedSWFObject& Source) {
  TSWFBasedButton::Assign(Source);
  auto* S = dynamic_cast<const TSWFDefineButton2*>(&Source);
  if (!S || S == this) return;
  TrackAsMenu = S->TrackAsMenu;
  ReservedFlags = S->ReservedFlags;
  PaddingData = S->PaddingData;
  // Both layout flags are copied, so the copy writes its ActionOffset and last CondActionSize the
  // same way the source does.
  OffsetWithoutConditions = S->OffsetWithoutConditions;
  SizedLastCondition = S->SizedLastCondition;
  Actions.clear();
  for (const auto& C : S->Actions) {
    Actions.push_back(std::make_unique<TSWFButtonCondAction>());
    Actions.back()->Assign(*C);
  }
}

void TSWFDefineButton2::ReadFromStream(TBitsEngine& BE) {
  TButtonBodyReader R(*this, BE);
  Actions.clear();
  TrailingData.clear();
  PaddingData.clear();
  OffsetWithoutConditions = SizedLastCondition = false;
  // Five bytes: a 2-byte id, a flag byte and the 2-byte ActionOffset.
  R.Need(5, "the button id, flags and ActionOffset");
  ButtonID = BE.ReadWord();
  uint8_t F = BE.ReadByte();
  TrackAsMenu = F & 1;
  // Bit 0 is the TrackAsMenu flag. The other seven bits are kept as reserved and written back
  // unchanged.
  ReservedFlags = F & 0xFE;
  // Recorded before reading the field, because ActionOffset is counted from the start of its own
  // two bytes.
  const int64_t OffsetField = R.Offset();
  const uint16_t ActionOffset = BE.ReadWord();
  ReadRecords(R, true);
  if (ActionOffset == 0) {
    // No conditions; whatever follows the records stays as it is.
    TrailingData = R.Rest();
    return;
  }
  // ActionOffset counts from its own field to the first condition.
  const int64_t First = OffsetField + ActionOffset;
  if (First < R.Offset())
    R.Fail("ActionOffset " + std::to_string(ActionOffset) + " points to byte " + std::to_string(First) +
           ", inside the button records");
  if (First > R.BodySize())
    R.Fail("ActionOffset " + std::to_string(ActionOffset) + " points to byte " + std::to_string(First) +
           ", past the end of the body");
  PaddingData = R.Bytes(First - R.Offset());
  // An offset that points exactly at the end of the body is flagged, so the writer still emits a
  // nonzero ActionOffset with no conditions after it.
  if (R.Left() == 0) {
    OffsetWithoutConditions = true;
    return;
  }
  for (;;) {
    const std::string Which = "condition " + std::to_string(Actions.size() + 1);
    // After a condition that gave its size, the end of the body (or bytes too few for another
    // condition) ends the list.
    if (!Actions.empty() && R.Left() < 4) {
      SizedLastCondition = true;
      TrailingData = R.Rest();
      break;
    }
    R.Need(4, Which);
    const uint16_t Size = BE.ReadWord();
    uint8_t B[2];
    B[0] = BE.ReadByte();
    B[1] = BE.ReadByte();
    // A nonzero size counts the condition's own four bytes. For example, a size of 10 leaves 6
    // bytes of actions.
    if (Size != 0 && Size < 4)
      R.Fail(Which + ": CondActionSize " + std::to_string(Size) + " is smaller than the condition's own 4 bytes");
    // Left() has already dropped the four header bytes, so they are added back to compare against
    // the size counted from the condition's start.
    if (Size > R.Left() + 4)
      R.Fail(Which + " claims " + std::to_string(Size) + " bytes, the body ends after " + std::to_string(R.Left() + 4));
    auto C = std::make_unique<TSWFButtonCondAction>();
    C->Conditions = ButtonConditionsOfBytes(B, C->KeyCode);
    // The condition's actions are read within its own bytes; the last one (size 0) takes the
    // rest of the body.
    ReadActionBlock(R.Bytes(Size == 0 ? R.Left() : Size - 4), ParseActions, C->Actions, C->Terminated, C->TrailingData);
    Actions.push_back(std::move(C));
    if (Size == 0) break;
  }
}

// The body is built in memory first, so ActionOffset and each CondActionSize can be patched once
// the lengths that follow them are known.
void TSWFDefineButton2::WriteTagBody(TBitsEngine& BE) {
  TMemoryStream M;
  TBitsEngine E(M);
  E.WriteWord(ButtonID);
  E.WriteByte(static_cast<uint8_t>((ReservedFlags & 0xFE) | (TrackAsMenu ? 1 : 0)));
  const int64_t OffsetField = M.Position();
  // A placeholder. It stays 0 when there are no conditions and OffsetWithoutConditions is false,
  // which is what ReadFromStream takes to mean no conditions.
  E.WriteWord(0);
  WriteRecords(E, true);
  if (!Actions.empty() || OffsetWithoutConditions) {
    WriteBytes(E, PaddingData);
    // The offset is counted from the field's own start to the first condition, after the padding,
    // the inverse of the computation in ReadFromStream.
    PatchWord(M, OffsetField, M.Position() - OffsetField, "ActionOffset");
    for (size_t I = 0; I < Actions.size(); ++I) {
      TSWFButtonCondAction& C = *Actions[I];
      const std::string Which = "condition " + std::to_string(I + 1);
      // The check happens before anything is written, because ButtonConditionBytes has only seven
      // bits for the key code.
      if (C.KeyCode > 0x7F)
        throw EFormatError("DefineButton2 tag (code 34): " + Which + ": key code " + std::to_string(C.KeyCode) +
                           " does not fit its 7 bits");
      const int64_t SizeField = M.Position();
      E.WriteWord(0);
      uint8_t B[2];
      ButtonConditionBytes(C.Conditions, C.KeyCode, B);
      E.WriteByte(B[0]);
      E.WriteByte(B[1]);
      WriteActionBlock(E, C.Actions, C.Terminated, C.TrailingData);
      // The last condition's size stays 0, so it runs to the end of the body, unless the source
      // gave it a size (SizedLastCondition).
      if (I + 1 < Actions.size() || SizedLastCondition)
        PatchWord(M, SizeField, M.Position() - SizeField, "the CondActionSize of " + Which);
    }
  }
  // Any bytes after the last condition, or after the records when there are no conditions, are
  // written last, as ReadFromStream read them.
  WriteBytes(E, TrailingData);
  E.FlushLastByte(true);
  if (M.Size() > 0) BE.WriteBytes(M.Memory(), static_cast<size_t>(M.Size()));
}

void TSWFDefineButton2::ReadFromXML(const TXMLNode& Node, TXMLReadWriteSettings& Settings) {
  Actions.clear();
  ButtonID = static_cast<uint16_t>(Node.HasAttribute("ID") ? ReadUnsigned(Node, "ID", 0xFFFF) : 0);
  TrackAsMenu = Node.GetBool("TrackAsMenu", false);
  // Bit 0 is masked off, because TrackAsMenu is carried by its own attribute.
  ReservedFlags = static_cast<uint8_t>(Node.HasAttribute("ReservedFlags") ? ReadUnsigned(Node, "ReservedFlags", 0xFF) & 0xFE : 0);
  PaddingData = HexFromXML(Node, "Padding");
  OffsetWithoutConditions = Node.GetBool("OffsetWithoutConditions", false);
  SizedLastCondition = Node.GetBool("SizedLastCondition", false);
  TrailingData = HexFromXML(Node, "TrailingData");
  ReadRecordsXML(Node);
  for (const TXMLNode& EA : Node.Elements()) {
    if (EA.NodeName() != "EventActions") continue;
    // An EventActions element with CodeType or File goes whole to the handler. No conditions are
    // created for it here.
    if ((EA.HasAttribute("CodeType") || EA.HasAttribute("File")) && OnReadXML) {
      OnReadXML(*this, EA);
      continue;
    }
    for (const TXMLNode& C : EA.Elements()) {
      if (C.NodeName() != "Actions") continue;
      // The condition is in the list before its actions are read, so a handler finds it last.
      TSWFButtonCondAction& A = AddCondAction(ButtonConditionsFromText(C.GetString("Event", "")));
      // A missing KeyCode leaves the 0 set by AddCondAction. Values above 0x7F are rejected,
      // because the field has only seven bits.
      if (C.HasAttribute("KeyCode")) A.KeyCode = static_cast<uint8_t>(ReadUnsigned(C, "KeyCode", 0x7F));
      A.Terminated = !C.GetBool("Unterminated", false);
      A.TrailingData = HexFromXML(C, "TrailingBytes");
      if (OnReadXML) OnReadXML(*this, C);
      else ReadActionListFromXML(C, A.Actions, Settings);
    }
  }
}

void TSWFDefineButton2::WriteToXML(TXMLNode& Node, TXMLReadWriteSettings& Settings) {
  Node.SetInt("ID", ButtonID);
  // TrackAsMenu is always written, even when false, unlike the optional attributes below.
  Node.SetBool("TrackAsMenu", TrackAsMenu);
  if (ReservedFlags) Node.SetInt("ReservedFlags", ReservedFlags);
  HexToXML(Node, "Padding", PaddingData);
  if (OffsetWithoutConditions) Node.SetBool("OffsetWithoutConditions", true);
  if (SizedLastCondition) Node.SetBool("SizedLastCondition", true);
  HexToXML(Node, "TrailingData", TrailingData);
  WriteRecordsXML(Node);
  if (Actions.empty()) return;
  TXMLNode EA = Node.AddChild("EventActions");
  for (auto& C : Actions) {
    TXMLNode A = EA.AddChild("Actions");
    A.SetString("Event", ButtonConditionsToText(C->Conditions));
    // A zero key code is left out. ReadFromXML restores it as 0 when the attribute is missing.
    if (C->KeyCode != 0) A.SetInt("KeyCode", C->KeyCode);
    if (!C->Terminated) A.SetBool("Unterminated", true);
    HexToXML(A, "TrailingBytes", C->TrailingData);
    // Each condition gets its own Actions element, even with no actions, so its conditions and
    // flags survive the round trip.
    if (!C->Actions.empty()) WriteActionListToXML(A, C->Actions, Settings);
  }
}

// ---- TSWFDefineButtonCxform ----

TSWFDefineButtonCxform::TSWFDefineButtonCxform() : TSWFObject(23), ColorTransform(std::make_unique<TSWFColorTransform>()) {}

void TSWFDefineButtonCxform::Assign(const TBasedSWFObject& Source) {
  TSWFObject::Assign(Source);
  auto* S = dynamic_cast<const TSWFDefineButtonCxform*>(&Source);
  if (!S || S == this) return;
  ButtonID = S->ButtonID;
  // The source transform is copied into this object's own transform, which the constructor always
  // creates.
  ColorTransform->Assign(*S->ColorTransform);
  TrailingData = S->TrailingData;
}

void TSWFDefineButtonCxform::ReadFromStream(TBitsEngine& BE) {
  TButtonBodyReader R(*this, BE);
  ButtonID = R.Word("the button id");
  // A body that ends right after the id is rejected here, so the colour-transform read never
  // starts on an empty body.
  if (R.Left() == 0) R.Fail("the colour transform is missing");
  *ColorTransform = TSWFColorTransform();
  // The object is reset first, so nothing from an earlier read is left beside the new values. The
  // transform is read without alpha.
  ColorTransform->SetRec(R.ColorTransform(false, "the colour transform"));
  // Any bytes after the transform are kept and written back by WriteTagBody.
  TrailingData = R.Rest();
}

void TSWFDefineButtonCxform::WriteTagBody(TBitsEngine& BE) {
  BE.WriteWord(ButtonID);
  // The tag's transform has no alpha terms, whatever the object holds.
  TSWFColorTransformRec C = ColorTransform->GetRec();
  C.HasAlpha = false;
  BE.WriteColorTransform(C);
  WriteBytes(BE, TrailingData);
}

void TSWFDefineButtonCxform::ReadFromXML(const TXMLNode& Node, TXMLReadWriteSettings&) {
  ButtonID = static_cast<uint16_t>(ReadUnsigned(Node, "ID", 0xFFFF));
  TSWFColorTransformRec C = ReadColorTransformElement(Node);
  // Alpha is dropped to match what WriteTagBody writes, whatever the XML element holds.
  C.HasAlpha = false;
  *ColorTransform = TSWFColorTransform();
  ColorTransform->SetRec(C);
  TrailingData = HexFromXML(Node, "TrailingData");
}

void TSWFDefineButtonCxform::WriteToXML(TXMLNode& Node, TXMLReadWriteSettings&) {
  Node.SetInt("ID", ButtonID);
  HexToXML(Node, "TrailingData", TrailingData);
  TSWFColorTransformRec C = ColorTransform->GetRec();
  C.HasAlpha = false;
  WriteColorTransformElement(Node, C);
}

// ---- TSWFDefineButtonSound ----

namespace {
// Slot order is the order of the sound fields in the tag body, and the names double as the XML
// element names.
const char* const SoundSlotNames[ButtonSoundSlotCount] = {"OverUpToIdle", "IdleToOverUp", "OverUpToOverDown", "OverDownToOverUp"};
// Pointers to the presence flags, in the same order as SoundSlotNames, so one slot index reaches
// both.
bool TSWFDefineButtonSound::*const SoundSlotFlags[ButtonSoundSlotCount] = {
    &TSWFDefineButtonSound::HasOverUpToIdle, &TSWFDefineButtonSound::HasIdleToOverUp,
    &TSWFDefineButtonSound::HasOverUpToOverDown, &TSWFDefineButtonSound::HasOverDownToOverUp};

void CheckSlot(int Slot) {
  // Each slot accessor calls this first, so a bad index raises EListError instead of indexing the
  // arrays out of range.
  if (Slot < 0 || Slot >= ButtonSoundSlotCount) throw EListError("Button sound slot " + std::to_string(Slot) + " does not exist");
}
} // namespace

const char* ButtonSoundSlotName(int Slot) {
  CheckSlot(Slot);
  return SoundSlotNames[Slot];
}

TSWFStartSound& TSWFDefineButtonSound::Sound(int Slot) {
  CheckSlot(Slot);
  // The sound is created on first use, and the call marks the slot present.
  if (!FSounds[Slot]) FSounds[Slot] = std::make_unique<TSWFStartSound>();
  this->*SoundSlotFlags[Slot] = true;
  return *FSounds[Slot];
}

bool TSWFDefineButtonSound::HasSound(int Slot) const {
  CheckSlot(Slot);
  return this->*SoundSlotFlags[Slot];
}

void TSWFDefineButtonSound::SetHasSound(int Slot, bool Value) {
  CheckSlot(Slot);
  // Only the flag changes. An existing sound object is kept, and SoundIfAny hides it while the
  // flag is off.
  this->*SoundSlotFlags[Slot] = Value;
}

const TSWFStartSound* TSWFDefineButtonSound::SoundIfAny(int Slot) const {
  // Returns null when the flag is off. It can also return null with the flag on, if
  // SetHasSound(true) ran before any Sound call.
  return HasSound(Slot) ? FSounds[Slot].get() : nullptr;
}

bool TSWFDefineButtonSound::WritesSound(int Slot) const {
  const TSWFStartSound* S = SoundIfAny(Slot);
  // A sound with id 0 is not written, because a 0 id in the tag body means the slot is empty.
  return S && S->SoundId > 0;
}

void TSWFDefineButtonSound::Assign(const TBasedSWFObject& Source) {
  TSWFObject::Assign(Source);
  auto* S = dynamic_cast<const TSWFDefineButtonSound*>(&Source);
  if (!S || S == this) return;
  ButtonID = S->ButtonID;
  TrailingData = S->TrailingData;
  for (int I = 0; I < ButtonSoundSlotCount; ++I) {
    ReservedFlags[I] = S->ReservedFlags[I];
    FSounds[I].reset();
    SetHasSound(I, false);
    // Only slots whose source sound has a nonzero id are recreated here. Every other slot ends
    // empty.
    if (const TSWFStartSound* Src = S->SoundIfAny(I); Src && Src->SoundId != 0) Sound(I).Assign(*Src);
  }
}

void TSWFDefineButtonSound::ReadFromStream(TBitsEngine& BE) {
  TButtonBodyReader R(*this, BE);
  ButtonID = R.Word("the button id");
  for (int I = 0; I < ButtonSoundSlotCount; ++I) {
    const std::string Which = std::string("the ") + SoundSlotNames[I] + " sound";
    FSounds[I].reset();
    SetHasSound(I, false);
    ReservedFlags[I] = 0;
    // The id word decides whether the slot has a sound. A 0 id takes just those two bytes.
    if (R.Word(Which + " id") == 0) continue;
    // A sound: its id and sound info, read from the rest of the body.
    const int64_t At = R.Offset() - 2;
    R.SetOffset(At);
    std::vector<uint8_t> Rest = R.Rest();
    TMemoryStream View;
    View.SetPointer(Rest.data(), static_cast<int64_t>(Rest.size()));
    TBitsEngine E(View);
    TSWFStartSound& S = Sound(I);
    // The sound is bounded by the rest of this tag's body, so its read cannot run into later
    // slots' bytes beyond what remains.
    S.BodySize = static_cast<uint32_t>(Rest.size());
    try {
      S.ReadFromStream(E);
    } catch (const EFormatError& X) {
      R.SetOffset(At);
      // The failure is reported at the start of the slot's id.
      R.Fail(Which + ": " + X.what());
    }
    ReservedFlags[I] = Rest[2] & 0xC0; // the sound info's flag byte, present once the read succeeded
    // Moves past only the bytes the sound consumed, so the next slot starts right after it.
    R.SetOffset(At + View.Position());
  }
  TrailingData = R.Rest();
}

void TSWFDefineButtonSound::WriteTagBody(TBitsEngine& BE) {
  BE.WriteWord(ButtonID);
  for (int I = 0; I < ButtonSoundSlotCount; ++I) {
    // An empty slot is written as a 0 id, which ReadFromStream takes as no sound.
    if (!WritesSound(I)) {
      BE.WriteWord(0);
      continue;
    }
    TMemoryStream M;
    TBitsEngine E(M);
    // The sound is written to memory first, so the reserved bits can be merged into its flag byte
    // (byte 2, right after the 2-byte id) before copying it out.
    FSounds[I]->WriteTagBody(E);
    E.FlushLastByte(true);
    M.MutableMemory()[2] = static_cast<uint8_t>(M.Memory()[2] | (ReservedFlags[I] & 0xC0));
    BE.WriteBytes(M.Memory(), static_cast<size_t>(M.Size()));
  }
  WriteBytes(BE, TrailingData);
}

void TSWFDefineButtonSound::ReadFromXML(const TXMLNode& Node, TXMLReadWriteSettings& Settings) {
  ButtonID = static_cast<uint16_t>(ReadUnsigned(Node, "ID", 0xFFFF));
  for (int I = 0; I < ButtonSoundSlotCount; ++I) {
    FSounds[I].reset();
    SetHasSound(I, false);
    ReservedFlags[I] = 0;
    TXMLNode C = Node.FindChild(SoundSlotNames[I]);
    // A missing element leaves the slot empty with no reserved bits.
    if (C.IsNull()) continue;
    Sound(I).ReadFromXML(C, Settings);
    // Only the top two bits are kept, the bits WriteTagBody merges into the sound's flag byte.
    if (C.HasAttribute("ReservedFlags")) ReservedFlags[I] = static_cast<uint8_t>(ReadUnsigned(C, "ReservedFlags", 0xFF) & 0xC0);
  }
  TrailingData = HexFromXML(Node, "TrailingData");
}

void TSWFDefineButtonSound::WriteToXML(TXMLNode& Node, TXMLReadWriteSettings& Settings) {
  Node.SetInt("ID", ButtonID);
  HexToXML(Node, "TrailingData", TrailingData);
  for (int I = 0; I < ButtonSoundSlotCount; ++I) {
    // Slots that would be written as a 0 id get no element, so ReadFromXML reads them back as
    // empty.
    if (!WritesSound(I)) continue;
    TXMLNode C = Node.AddChild(SoundSlotNames[I]);
    FSounds[I]->WriteToXML(C, Settings);
    if (ReservedFlags[I] & 0xC0) C.SetInt("ReservedFlags", ReservedFlags[I] & 0xC0);
  }
}

} // namespace quire
