/*
 * Reads and writes the display-list tags PlaceObject, PlaceObject2, PlaceObject3, RemoveObject and
 * RemoveObject2, in binary and in XML. TPlaceBodyReader keeps every binary read inside the tag
 * body and reports overruns with the field name and offset. PlaceObject2's reader and writer walk
 * the fields in file order and call virtual hooks (extra flags, after depth, after clip depth,
 * extra XML attributes and children) that PlaceObject3 fills in. Clip events are mapped between
 * file bytes and the ce flag set through one table, and clip action records are each read inside
 * their own byte block. Bytes after the known fields are kept in TrailingData and written back
 * unchanged.
 */
#include "swf/tags/DisplayList.h"

#include <algorithm>
#include <cctype>

#include "swf/core/XmlHelpers.h"

namespace quire {

// ---- Reading a body within its bounds ----

// Reads the fields of one tag body: every field must lie inside the body (BodySize bytes from
// where reading starts, and within the stream); a field that does not fit raises EFormatError
// naming the tag, the field and the byte offset.
class TPlaceBodyReader {
public:
  // Start is taken at construction, so the reader must be built while the stream stands at the
  // first body byte; every offset is relative to it.
  TPlaceBodyReader(const TSWFObject& ATag, TBitsEngine& ABE) : BE(ABE), Tag(ATag), Start(ABE.Stream->Position()) {}
  TBitsEngine& BE;

  int64_t Offset() const { return BE.Stream->Position() - Start; }
  int64_t Left() const {
    // Left is the smaller of the body remainder and the stream remainder, and never negative.
    // BodySize 10, Offset 4 and 3 bytes left in the stream give 3.
    int64_t L = static_cast<int64_t>(Tag.BodySize) - Offset();
    return std::max<int64_t>(0, std::min(L, BE.BytesLeft()));
  }
  [[noreturn]] void Fail(const std::string& What) const {
    throw EFormatError(GetTagName(Tag.TagID) + " tag (code " + std::to_string(Tag.TagID) + "): " + What + " (at byte " +
                       std::to_string(Offset()) + " of its " + std::to_string(Tag.BodySize) + "-byte body)");
  }
  void Need(int64_t Count, const std::string& What) const {
    // Need checks only the byte count; the caller then reads through BE directly.
    int64_t L = Left();
    if (L < Count)
      Fail(What + " needs " + std::to_string(Count) + " bytes, the body ends after " + std::to_string(L));
  }
  uint8_t Byte(const char* What) {
    Need(1, What);
    return BE.ReadByte();
  }
  uint16_t Word(const char* What) {
    Need(2, What);
    return BE.ReadWord();
  }
  // A zero-terminated string that ends inside the body.
  std::string String(const char* What) {
    int64_t At = BE.Stream->Position();
    // The whole rest of the body is read and searched for the first zero. For the bytes "ab\0xyz"
    // the result is "ab" and the stream is left at At+3, just past the zero.
    std::string S(static_cast<size_t>(Left()), '\0');
    BE.ReadBytes(S.data(), S.size());
    size_t Z = S.find('\0');
    if (Z == std::string::npos) {
      // The position goes back to the start of the string first, so Fail reports the offset where
      // the string began.
      BE.Stream->SetPosition(At);
      Fail(std::string(What) + ": the string has no terminating zero before the end of the body");
    }
    S.resize(Z);
    BE.Stream->SetPosition(At + static_cast<int64_t>(Z) + 1);
    return S;
  }
  // A bit-packed record (matrix, colour transform) read by Read, which must end inside the body:
  // reading it from a zero-padded copy tells how far it reaches.
  template <class F> void Record(const std::string& What, F&& Read) {
    uint8_t Buf[64] = {}; // a MATRIX takes at most 26 bytes, a CXFORMWITHALPHA 16
    // At most 32 real bytes are copied, enough for the largest record. The rest of the zeroed
    // buffer lets Read run past a short body into zeros instead of past the stream.
    int64_t N = std::min<int64_t>(Left(), 32);
    int64_t At = BE.Stream->Position();
    BE.ReadBytes(Buf, static_cast<size_t>(N));
    TMemoryStream M;
    M.SetPointer(Buf, sizeof Buf);
    TBitsEngine E(M);
    Read(E);
    int64_t Used = M.Position();
    BE.Stream->SetPosition(At);
    // Used greater than N means the record needed bytes beyond the body. With 5 bytes left and a
    // 7-byte matrix, Used 7 > N 5 raises the error.
    if (Used > N) Fail(What + " runs past the end of the body");
    // Only the bytes the record consumed are skipped in the real stream; any bytes copied beyond
    // them are read again by the next field.
    BE.Stream->SetPosition(At + Used);
  }
  TSWFMatrixRec Matrix() {
    TSWFMatrixRec M;
    Record("the matrix", [&](TBitsEngine& E) { M = E.ReadMatrix(); });
    return M;
  }
  TSWFColorTransformRec ColorTransform(bool WithAlpha) {
    TSWFColorTransformRec C;
    Record("the colour transform", [&](TBitsEngine& E) { E.ReadColorTransform(C, WithAlpha); });
    return C;
  }
  std::vector<uint8_t> Bytes(int64_t Count) {
    // The count is clamped to 0..Left, so a short body yields fewer bytes rather than an error.
    std::vector<uint8_t> B(static_cast<size_t>(std::max<int64_t>(0, std::min(Count, Left()))));
    if (!B.empty()) BE.ReadBytes(B.data(), B.size());
    return B;
  }
  std::vector<uint8_t> Rest() { return Bytes(Left()); }

private:
  const TSWFObject& Tag;
  int64_t Start;
};

namespace {

// An integer attribute that must fit 0..Max; raises EConvertError naming it otherwise.
uint32_t ReadUnsigned(const TXMLNode& Node, const char* Name, uint32_t Max) {
  // Negative values are rejected as well as large ones, so "-1" for a 16-bit field raises
  // EConvertError instead of wrapping to 65535.
  int64_t V = Node.GetInt(Name);
  if (V < 0 || V > static_cast<int64_t>(Max))
    throw EConvertError(std::string("Attribute \"") + Name + "\": " + std::to_string(V) + " is out of range 0.." +
                        std::to_string(Max));
  return static_cast<uint32_t>(V);
}

void WriteBytes(TBitsEngine& BE, const std::vector<uint8_t>& B) {
  if (!B.empty()) BE.WriteBytes(B.data(), B.size());
}

void TrailingToXML(TXMLNode& Node, const std::vector<uint8_t>& B) {
  // The attribute is written only for a non-empty block; reading takes "" when it is absent.
  if (!B.empty()) Node.SetString("TrailingData", BinToHexText(B));
}
std::vector<uint8_t> TrailingFromXML(const TXMLNode& Node) { return HexTextToBin(Node.GetString("TrailingData", "")); }

// ---- Clip event table ----

struct TClipEventBit {
  uint32_t Flag;
  const char* Name;
  uint8_t Byte; // byte of the event field, 0 first in the file
  uint8_t Bit;  // bit within it, 7 the most significant
};

// Each entry ties a ce flag to its XML name and its byte and bit in the file field. Bytes 0 and 1
// hold eight events each and byte 2 holds three in bits 2..0. EventsFromBytes, EventsToBytes and
// both text conversions all walk this table.
const TClipEventBit ClipEventBits[] = {
    {ceKeyUp, "KeyUp", 0, 7},         {ceKeyDown, "KeyDown", 0, 6},
    {ceMouseUp, "MouseUp", 0, 5},     {ceMouseDown, "MouseDown", 0, 4},
    {ceMouseMove, "MouseMove", 0, 3}, {ceUnload, "Unload", 0, 2},
    {ceEnterFrame, "EnterFrame", 0, 1}, {ceLoad, "Load", 0, 0},
    {ceDragOver, "DragOver", 1, 7},   {ceRollOut, "RollOut", 1, 6},
    {ceRollOver, "RollOver", 1, 5},   {ceReleaseOutside, "ReleaseOutside", 1, 4},
    {ceRelease, "Release", 1, 3},     {cePress, "Press", 1, 2},
    {ceInitialize, "Initialize", 1, 1}, {ceData, "Data", 1, 0},
    {ceConstruct, "Construct", 2, 2}, {ceKeyPress, "KeyPress", 2, 1},
    {ceDragOut, "DragOut", 2, 0},
};

// Reserved bits: byte 2 bits 7..3 as bits 23..19 of the set, byte 3 as bits 31..24.
uint32_t EventsFromBytes(const uint8_t B[4]) {
  uint32_t F = 0;
  // Example: B = {0x81, 0, 0, 0} sets bit 7 and bit 0 of byte 0, giving KeyUp | Load.
  for (const TClipEventBit& E : ClipEventBits)
    if ((B[E.Byte] >> E.Bit) & 1) F |= E.Flag;
  // The five high bits of byte 2 go to bits 19..23: B[2] = 0xF8 adds 0x1F << 19.
  F |= static_cast<uint32_t>(B[2] >> 3) << 19;
  F |= static_cast<uint32_t>(B[3]) << 24;
  return F;
}

void EventsToBytes(uint32_t F, uint8_t B[4]) {
  B[0] = B[1] = B[2] = B[3] = 0;
  for (const TClipEventBit& E : ClipEventBits)
    if (F & E.Flag) B[E.Byte] = static_cast<uint8_t>(B[E.Byte] | (1u << E.Bit));
  // The exact inverse of EventsFromBytes, so the reserved bits read from a file are written back
  // in place.
  B[2] = static_cast<uint8_t>(B[2] | (((F >> 19) & 0x1F) << 3));
  B[3] = static_cast<uint8_t>(F >> 24);
}

std::string Upper(std::string S) {
  for (char& C : S) C = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
  return S;
}

// Reserved event bits in XML: "ReservedEvents" holds them shifted down to bit 0.
void ReservedEventsToXML(TXMLNode& Node, uint32_t Flags) {
  // Written shifted down by 19, so reserved bit 19 appears as 1 and bit 24 as 32.
  if (Flags & ~ceKnownEvents) Node.SetInt("ReservedEvents", Flags >> 19);
}
uint32_t ReservedEventsFromXML(const TXMLNode& Node) {
  // The 13 bits allowed (0x1FFF) are the five of byte 2 plus the eight of byte 3, shifted back up
  // to bit 19.
  return Node.HasAttribute("ReservedEvents") ? ReadUnsigned(Node, "ReservedEvents", 0x1FFF) << 19 : 0;
}

} // namespace

uint32_t ReadClipEventFlags(TBitsEngine& BE, uint8_t SWFVersion) {
  uint8_t B[4] = {0, 0, 0, 0};
  // Only ClipEventFieldSize bytes are read; the others stay zero, so a shorter field leaves the
  // events of the later bytes clear.
  int N = ClipEventFieldSize(SWFVersion);
  for (int I = 0; I < N; ++I) B[I] = BE.ReadByte();
  return EventsFromBytes(B);
}

void WriteClipEventFlags(TBitsEngine& BE, uint32_t Flags, uint8_t SWFVersion) {
  uint8_t B[4];
  EventsToBytes(Flags, B);
  int N = ClipEventFieldSize(SWFVersion);
  // Only the first N encoded bytes are written, so with a shorter field any events in the later
  // bytes are not stored.
  for (int I = 0; I < N; ++I) BE.WriteByte(B[I]);
}

std::string ClipEventsToText(uint32_t Flags, uint8_t SWFVersion) {
  std::string S;
  for (const TClipEventBit& E : ClipEventBits) {
    // For SWFVersion 5 and below, events with a flag value above ceData are left out of the text,
    // though they stay in Flags.
    if (!(Flags & E.Flag) || (E.Flag > ceData && SWFVersion <= 5)) continue;
    if (!S.empty()) S += ", ";
    S += E.Name;
  }
  return S;
}

uint32_t ClipEventsFromText(const std::string& Text) {
  std::string T;
  // Spaces are dropped and the text upper-cased, so "keyUp, load" matches KeyUp and Load. Unknown
  // names add nothing, and empty text gives 0.
  for (char C : Text)
    if (C != ' ') T += C;
  T = Upper(T);
  uint32_t F = 0;
  size_t P = 0;
  // Using <= lets the last item, the one after the final comma, be read. After it P becomes
  // T.size() + 1 and the loop ends.
  while (P <= T.size()) {
    size_t Q = T.find(',', P);
    if (Q == std::string::npos) Q = T.size();
    std::string Item = T.substr(P, Q - P);
    for (const TClipEventBit& E : ClipEventBits)
      if (Item == Upper(E.Name)) F |= E.Flag;
    P = Q + 1;
  }
  return F;
}

// ---- Clip action records ----

void TSWFClipActionRecord::SetKeyCode(uint8_t Value) {
  // KeyPress follows the key code: a non-zero code sets ceKeyPress and 0 clears it, whatever the
  // other flags hold.
  FKeyCode = Value;
  if (Value != 0) EventFlags |= ceKeyPress;
  else EventFlags &= ~static_cast<uint32_t>(ceKeyPress);
}

void TSWFClipActionRecord::Assign(const TSWFClipActionRecord& Source) {
  // Without this guard, clearing Actions would also empty the source list before it is copied.
  if (&Source == this) return;
  EventFlags = Source.EventFlags;
  FKeyCode = Source.FKeyCode;
  NoKeyCode = Source.NoKeyCode;
  Terminated = Source.Terminated;
  TrailingData = Source.TrailingData;
  Actions.clear();
  CopyActionList(Source.Actions, Actions);
}

void TSWFClipActionRecord::ReadActions(TBitsEngine& BE, int64_t Size, bool Parse) {
  Actions.clear();
  TrailingData.clear();
  // Size is clamped to the stream, and an empty block gives no actions and no end mark.
  Size = std::max<int64_t>(0, std::min(Size, BE.BytesLeft()));
  if (Size == 0) {
    Terminated = false;
    return;
  }
  if (Parse) {
    const int64_t Start = BE.Stream->Position();
    // Terminated takes ReadActionList's result. Bytes the list leaves unread inside Start+Size go
    // to TrailingData, so the record writes back to the same length.
    Terminated = ReadActionList(BE, Actions, Size);
    int64_t Rest = Start + Size - BE.Stream->Position();
    if (Rest > 0) {
      TrailingData.resize(static_cast<size_t>(Rest));
      BE.ReadBytes(TrailingData.data(), TrailingData.size());
    }
    return;
  }
  // Unparsed, the whole block becomes one byte-code action, with the final zero byte taken as the
  // end mark. Five bytes ending in 0 give four bytes of Data, ActionLength 4 and Terminated true.
  // A lone 0 gives no action at all.
  auto Raw = std::make_unique<TSWFActionByteCode>();
  Raw->Data.resize(static_cast<size_t>(Size));
  BE.ReadBytes(Raw->Data.data(), Raw->Data.size());
  Terminated = Raw->Data.back() == 0;
  if (Terminated) Raw->Data.pop_back();
  Raw->ActionLength = static_cast<uint16_t>(Raw->Data.size());
  if (!Raw->Data.empty()) Actions.push_back(std::move(Raw));
}

void TSWFClipActionRecord::WriteActions(TBitsEngine& BE) {
  WriteActionList(BE, Actions);
  // The end mark and the trailing bytes follow the actions in the order they were read, so a
  // parsed record writes back byte for byte.
  if (Terminated) BE.WriteByte(0);
  WriteBytes(BE, TrailingData);
}

void TSWFClipActionRecord::ReadActionsXML(const TXMLNode& Node, TXMLReadWriteSettings& Settings) {
  ReadActionListFromXML(Node, Actions, Settings);
}

void TSWFClipActionRecord::WriteActionsXML(TXMLNode& Node, TXMLReadWriteSettings& Settings) {
  // A record without actions writes no action list to XML.
  if (!Actions.empty()) WriteActionListToXML(Node, Actions, Settings);
}

// The new record is owned by Records; the returned reference stays valid while the record stays in
// the list.
TSWFClipActionRecord& TSWFClipActions::AddRecord(uint32_t Flags, uint8_t KeyCode) {
  auto R = std::make_unique<TSWFClipActionRecord>();
  R->EventFlags = Flags;
  R->SetKeyCode(KeyCode);
  EventFlags |= R->EventFlags; // the union, KeyPress of a key code included
  Records.push_back(std::move(R));
  return *Records.back();
}

TSWFClipActionRecord& TSWFClipActions::GetRecord(size_t Index) const {
  // An index past the end raises EListError instead of reading outside the vector.
  if (Index >= Records.size())
    throw EListError("Clip action record " + std::to_string(Index) + " is outside the list of " + std::to_string(Records.size()));
  return *Records[Index];
}

uint32_t TSWFClipActions::RecordEvents() const {
  // The union of the record events. WriteClipActionsXML compares it with EventFlags to decide
  // whether "AllEventFlags" must be stored.
  uint32_t F = 0;
  for (const auto& R : Records) F |= R->EventFlags;
  return F;
}

void TSWFClipActions::Assign(const TSWFClipActions& Source) {
  if (&Source == this) return;
  EventFlags = Source.EventFlags;
  Terminated = Source.Terminated;
  Records.clear();
  for (const auto& R : Source.Records) {
    Records.push_back(std::make_unique<TSWFClipActionRecord>());
    Records.back()->Assign(*R);
  }
}

bool TSWFClipActions::UsesVersion6Events() const {
  // The header flags and every record are checked, so a version-6 event in any place raises
  // MinVersion from 5 to 6.
  if (EventFlags & ceVersion6Events) return true;
  for (const auto& R : Records)
    if (R->EventFlags & ceVersion6Events) return true;
  return false;
}

// ---- TSWFBasedPlaceObject ----

void TSWFBasedPlaceObject::Assign(const TBasedSWFObject& Source) {
  TSWFObject::Assign(Source);
  // Only the fields common to place tags are copied, and only when Source is one.
  if (auto* S = dynamic_cast<const TSWFBasedPlaceObject*>(&Source)) {
    CharacterID = S->CharacterID;
    Depth = S->Depth;
    TrailingData = S->TrailingData;
  }
}

// ---- PlaceObject ----

TSWFPlaceObject::TSWFPlaceObject()
    : TSWFBasedPlaceObject(4), ColorTransform(std::make_unique<TSWFColorTransform>()), Matrix(std::make_unique<TSWFMatrix>()) {}

bool TSWFPlaceObject::HasAnyColorTransform() const {
  // A transform whose HasAdd or HasMult is set is written even when HasColorTransform is false.
  return HasColorTransform || ColorTransform->HasAdd || ColorTransform->HasMult;
}

void TSWFPlaceObject::Assign(const TBasedSWFObject& Source) {
  TSWFBasedPlaceObject::Assign(Source);
  auto* S = dynamic_cast<const TSWFPlaceObject*>(&Source);
  if (!S || S == this) return;
  Matrix->Assign(*S->Matrix);
  HasColorTransform = S->HasColorTransform;
  // A source without any transform resets this one to a default transform, so no old values
  // remain.
  if (S->HasAnyColorTransform()) ColorTransform->Assign(*S->ColorTransform);
  else *ColorTransform = TSWFColorTransform();
}

void TSWFPlaceObject::ReadFromStream(TBitsEngine& BE) {
  TPlaceBodyReader R(*this, BE);
  // PlaceObject has no flags: the character id and depth are fixed, and the matrix always follows.
  R.Need(4, "the character id and depth");
  CharacterID = BE.ReadWord();
  Depth = BE.ReadWord();
  Matrix->SetRec(R.Matrix());
  *ColorTransform = TSWFColorTransform();
  // The colour transform is optional and has no flag: it is read only when bytes remain after the
  // matrix. A matrix that ends exactly at the body end leaves HasColorTransform false.
  HasColorTransform = R.Left() > 0;
  if (HasColorTransform) ColorTransform->SetRec(R.ColorTransform(false));
  TrailingData = R.Rest();
}

void TSWFPlaceObject::WriteTagBody(TBitsEngine& BE) {
  BE.WriteWord(CharacterID);
  BE.WriteWord(Depth);
  BE.WriteMatrix(Matrix->GetRec());
  if (HasAnyColorTransform()) {
    TSWFColorTransformRec C = ColorTransform->GetRec();
    // PlaceObject's transform is always written without alpha, whatever the stored record says.
    C.HasAlpha = false;
    BE.WriteColorTransform(C);
  }
  WriteBytes(BE, TrailingData);
}

void TSWFPlaceObject::ReadFromXML(const TXMLNode& Node, TXMLReadWriteSettings&) {
  CharacterID = static_cast<uint16_t>(ReadUnsigned(Node, "ID", 0xFFFF));
  Depth = static_cast<uint16_t>(ReadUnsigned(Node, "Depth", 0xFFFF));
  Matrix->SetRec(ReadMatrixElement(Node, "Matrix"));
  *ColorTransform = TSWFColorTransform();
  // The presence of a ColorTransform child decides the flag, as the bytes left decide it in the
  // binary reader.
  HasColorTransform = !Node.FindChild("ColorTransform").IsNull();
  if (HasColorTransform) {
    TSWFColorTransformRec C = ReadColorTransformElement(Node);
    C.HasAlpha = false;
    ColorTransform->SetRec(C);
  }
  TrailingData = TrailingFromXML(Node);
}

void TSWFPlaceObject::WriteToXML(TXMLNode& Node, TXMLReadWriteSettings&) {
  Node.SetInt("ID", CharacterID);
  Node.SetInt("Depth", Depth);
  // The attribute is set before the child elements are added.
  TrailingToXML(Node, TrailingData);
  WriteMatrixElement(Node, Matrix->GetRec(), "Matrix");
  if (HasAnyColorTransform()) {
    TSWFColorTransformRec C = ColorTransform->GetRec();
    C.HasAlpha = false;
    WriteColorTransformElement(Node, C);
  }
}

// ---- PlaceObject2 ----

TSWFClipActions& TSWFPlaceObject2::ClipActions() {
  // Calling this accessor creates the list when needed and sets HasClipActions, so even a read
  // through it marks the field present. Matrix() and ColorTransform() behave the same way for
  // their flags.
  if (!FClipActions) FClipActions = std::make_unique<TSWFClipActions>();
  HasClipActions = true;
  return *FClipActions;
}

TSWFColorTransform& TSWFPlaceObject2::ColorTransform() {
  if (!FColorTransform) {
    FColorTransform = std::make_unique<TSWFColorTransform>();
    // A transform created here starts with alpha, as PlaceObject2 stores transforms with alpha.
    FColorTransform->HasAlpha = true;
  }
  HasColorTransform = true;
  return *FColorTransform;
}

TSWFMatrix& TSWFPlaceObject2::Matrix() {
  if (!FMatrix) FMatrix = std::make_unique<TSWFMatrix>();
  HasMatrix = true;
  return *FMatrix;
}

void TSWFPlaceObject2::SetClipDepth(uint16_t Value) {
  FClipDepth = Value;
  HasClipDepth = true;
}

void TSWFPlaceObject2::SetName(const std::string& Value) {
  FName = Value;
  // An empty name does not set HasName, but it does not clear a flag already set either.
  if (!Value.empty()) HasName = true;
}

void TSWFPlaceObject2::SetRatio(uint16_t Value) {
  FRatio = Value;
  HasRatio = true;
}

void TSWFPlaceObject2::SetCharacterID(uint16_t Value) {
  CharacterID = Value;
  HasCharacter = true;
}

void TSWFPlaceObject2::SetSWFVersion(uint8_t Version) {
  // 0 is ignored, so an unknown version keeps the current SWFVersion.
  if (Version != 0) SWFVersion = Version;
}

uint8_t TSWFPlaceObject2::MinVersion() const {
  if (!HasClipActions) return 3;
  // From version 6 on, the tag's own SWFVersion is returned: SWFVersion 7 with clip actions gives
  // 7. Below that, 6 or 5 depending on the events used.
  if (SWFVersion >= 6) return SWFVersion;
  return FClipActions && FClipActions->UsesVersion6Events() ? 6 : 5;
}

// Clip actions are written only when the flag is set and at least one record exists. Otherwise the
// 0x80 flag is left out of the written flag byte.
bool TSWFPlaceObject2::WritesClipActions() const { return HasClipActions && FClipActions && !FClipActions->Records.empty(); }

void TSWFPlaceObject2::Assign(const TBasedSWFObject& Source) {
  TSWFBasedPlaceObject::Assign(Source);
  auto* S = dynamic_cast<const TSWFPlaceObject2*>(&Source);
  if (!S || S == this) return;
  HasCharacter = S->HasCharacter;
  HasMatrix = S->HasMatrix;
  FMatrix.reset();
  // Matrix and transform are rebuilt from the source's objects, and are absent here when absent
  // there.
  if (S->FMatrix) FMatrix = std::make_unique<TSWFMatrix>(*S->FMatrix);
  HasColorTransform = S->HasColorTransform;
  FColorTransform.reset();
  if (S->FColorTransform) FColorTransform = std::make_unique<TSWFColorTransform>(*S->FColorTransform);
  HasRatio = S->HasRatio;
  FRatio = S->FRatio;
  HasName = S->HasName;
  FName = S->FName;
  HasClipDepth = S->HasClipDepth;
  FClipDepth = S->FClipDepth;
  HasClipActions = S->HasClipActions;
  FClipActions.reset();
  if (S->FClipActions) {
    FClipActions = std::make_unique<TSWFClipActions>();
    FClipActions->Assign(*S->FClipActions);
  }
  Move = S->Move;
  ParseActions = S->ParseActions;
  SWFVersion = S->SWFVersion;
}

// Fields are read in file order: flags, extra flags, depth, after-depth fields, character, matrix,
// transform, ratio, name, clip depth, after-clip-depth fields, clip actions, trailing bytes. The
// hooks are empty in PlaceObject2 and filled by PlaceObject3.
void TSWFPlaceObject2::ReadFromStream(TBitsEngine& BE) {
  TPlaceBodyReader R(*this, BE);
  uint8_t F = R.Byte("the flags");
  // Example: F = 0x06 sets HasMatrix and HasCharacter only.
  HasClipActions = F & 0x80;
  HasClipDepth = F & 0x40;
  HasName = F & 0x20;
  HasRatio = F & 0x10;
  HasColorTransform = F & 0x08;
  HasMatrix = F & 0x04;
  HasCharacter = F & 0x02;
  Move = F & 0x01;
  // Optional fields are reset before any hook runs, so a field that is absent in this body never
  // keeps a value from an earlier read.
  FClipActions.reset();
  FColorTransform.reset();
  FMatrix.reset();
  FName.clear();
  FRatio = FClipDepth = 0;
  CharacterID = 0;
  ReadExtraFlags(R);
  Depth = R.Word("the depth");
  ReadAfterDepth(R);
  if (HasCharacter) CharacterID = R.Word("the character id");
  if (HasMatrix) Matrix().SetRec(R.Matrix());
  if (HasColorTransform) ColorTransform().SetRec(R.ColorTransform(true));
  if (HasRatio) FRatio = R.Word("the ratio");
  if (HasName) FName = R.String("the name");
  if (HasClipDepth) FClipDepth = R.Word("the clip depth");
  ReadAfterClipDepth(R);
  if (HasClipActions) ReadClipActions(R);
  TrailingData = R.Rest();
}

void TSWFPlaceObject2::ReadClipActions(TPlaceBodyReader& R) {
  TBitsEngine& BE = R.BE;
  // ClipActions() also sets HasClipActions. The list is assumed terminated until the body runs out
  // before an end mark.
  TSWFClipActions& CA = ClipActions();
  CA.Records.clear();
  CA.Terminated = true;
  const int N = ClipEventFieldSize(SWFVersion);
  // The header is the reserved word plus the field with all the events of the list.
  R.Need(2 + N, "the clip actions' header");
  BE.ReadWord(); // reserved
  CA.EventFlags = ReadClipEventFlags(BE, SWFVersion);
  for (;;) {
    // A list whose end mark is cut short by the end of the body: what is left stays trailing data.
    if (R.Left() < N) {
      CA.Terminated = false;
      break;
    }
    uint32_t Events = ReadClipEventFlags(BE, SWFVersion);
    // An all-zero event field is the end mark of the list.
    if (Events == 0) break;
    std::string Which = "clip action record " + std::to_string(CA.Records.size() + 1);
    R.Need(4, "the size of " + Which);
    uint32_t Size = BE.ReadDWord();
    // A size reaching past the body fails. Size 20 with 12 bytes left gives "claims 20 bytes, the
    // body ends after 12".
    if (Size > R.Left())
      R.Fail(Which + " claims " + std::to_string(Size) + " bytes, the body ends after " + std::to_string(R.Left()));
    auto Rec = std::make_unique<TSWFClipActionRecord>();
    Rec->EventFlags = Events;
    // The record is read inside its own bytes: its actions cannot run into the next record.
    std::vector<uint8_t> Body = R.Bytes(Size);
    TMemoryStream View;
    View.SetPointer(Body.data(), static_cast<int64_t>(Body.size()));
    TBitsEngine E(View);
    int64_t ActionSize = Size;
    // A KeyPress record starts with its key code byte, which is not part of the actions. A
    // zero-size KeyPress record is marked NoKeyCode, so writing adds no key byte.
    if (Events & ceKeyPress) {
      if (Size >= 1) {
        Rec->FKeyCode = E.ReadByte();
        --ActionSize;
      } else {
        Rec->NoKeyCode = true;
      }
    }
    // The actions get the record size minus the key byte, and they read from the record's own
    // view.
    Rec->ReadActions(E, ActionSize, ParseActions);
    CA.Records.push_back(std::move(Rec));
  }
  // With no records the flag is cleared, so MinVersion falls back to 3.
  if (CA.Records.empty()) HasClipActions = false;
}

void TSWFPlaceObject2::WriteTagBody(TBitsEngine& BE) {
  bool ClipActionsOut = WritesClipActions();
  // Each optional field's flag comes from its Has flag, except 0x80, which comes from
  // WritesClipActions. The write order below mirrors ReadFromStream.
  uint8_t F = static_cast<uint8_t>((ClipActionsOut ? 0x80 : 0) | (HasClipDepth ? 0x40 : 0) | (HasName ? 0x20 : 0) |
                                   (HasRatio ? 0x10 : 0) | (HasColorTransform ? 0x08 : 0) | (HasMatrix ? 0x04 : 0) |
                                   (HasCharacter ? 0x02 : 0) | (Move ? 0x01 : 0));
  BE.WriteByte(F);
  WriteExtraFlags(BE);
  BE.WriteWord(Depth);
  WriteAfterDepth(BE);
  if (HasCharacter) BE.WriteWord(CharacterID);
  // A flagged field without its object writes a default record, so the flag and the bytes stay
  // consistent.
  if (HasMatrix) BE.WriteMatrix(FMatrix ? FMatrix->GetRec() : TSWFMatrixRec());
  if (HasColorTransform) {
    TSWFColorTransformRec C = FColorTransform ? FColorTransform->GetRec() : TSWFColorTransformRec();
    // PlaceObject2 transforms are always written with alpha.
    C.HasAlpha = true;
    BE.WriteColorTransform(C);
  }
  if (HasRatio) BE.WriteWord(FRatio);
  if (HasName) BE.WriteString(FName, true, false);
  if (HasClipDepth) BE.WriteWord(FClipDepth);
  WriteAfterClipDepth(BE);
  if (ClipActionsOut) WriteClipActions(BE);
  WriteBytes(BE, TrailingData);
}

void TSWFPlaceObject2::WriteClipActions(TBitsEngine& BE) {
  uint8_t MinV = MinVersion();
  // SWFVersion is raised to MinVersion and stays raised. Version-6 events with SWFVersion 5 make
  // it 6, which changes the width of every event field written.
  if (SWFVersion < MinV) SWFVersion = MinV;
  TSWFClipActions& CA = *FClipActions;
  BE.WriteWord(0);
  WriteClipEventFlags(BE, CA.EventFlags, SWFVersion);
  for (auto& Rec : CA.Records) {
    WriteClipEventFlags(BE, Rec->EventFlags, SWFVersion);
    // Each record is built in its own stream first, so its size is known before the size word is
    // written.
    TMemoryStream Body;
    TBitsEngine E(Body);
    if ((Rec->EventFlags & ceKeyPress) && !Rec->NoKeyCode) E.WriteByte(Rec->FKeyCode);
    Rec->WriteActions(E);
    // Flushing brings any partly filled last byte into the size.
    E.FlushLastByte(true);
    BE.WriteDWord(static_cast<uint32_t>(Body.Size()));
    if (Body.Size() > 0) BE.WriteBytes(Body.Memory(), static_cast<size_t>(Body.Size()));
  }
  // The end mark is written only for a terminated list, mirroring a list read without one.
  if (CA.Terminated) WriteClipEventFlags(BE, 0, SWFVersion);
}

void TSWFPlaceObject2::ReadFromXML(const TXMLNode& Node, TXMLReadWriteSettings& Settings) {
  // Every optional field starts absent, so only attributes and children present in the node set
  // flags.
  HasCharacter = HasClipActions = HasClipDepth = HasColorTransform = HasMatrix = HasName = HasRatio = false;
  FClipActions.reset();
  FColorTransform.reset();
  FMatrix.reset();
  FName.clear();
  FRatio = FClipDepth = 0;
  CharacterID = 0;
  if (Node.HasAttribute("ID")) SetCharacterID(static_cast<uint16_t>(ReadUnsigned(Node, "ID", 0xFFFF)));
  // A present name counts even when empty: a stored tag may carry an empty name.
  if (Node.HasAttribute("Name")) {
    FName = Node.GetString("Name");
    HasName = true;
  }
  Depth = static_cast<uint16_t>(ReadUnsigned(Node, "Depth", 0xFFFF));
  // Matrix() and ColorTransform() set HasMatrix and HasColorTransform as they create the objects.
  if (!Node.FindChild("Matrix").IsNull()) Matrix().SetRec(ReadMatrixElement(Node, "Matrix"));
  if (!Node.FindChild("ColorTransform").IsNull()) {
    TSWFColorTransformRec C = ReadColorTransformElement(Node);
    C.HasAlpha = true;
    ColorTransform().SetRec(C);
  }
  if (Node.HasAttribute("Ratio")) SetRatio(static_cast<uint16_t>(ReadUnsigned(Node, "Ratio", 0xFFFF)));
  if (Node.HasAttribute("ClipDepth")) SetClipDepth(static_cast<uint16_t>(ReadUnsigned(Node, "ClipDepth", 0xFFFF)));
  // Move is stored under the attribute name "RemoveDepth".
  Move = Node.GetBool("RemoveDepth", false);
  TXMLNode EA = Node.FindChild("EventActions");
  if (!EA.IsNull()) ReadClipActionsXML(EA, Settings);
  TrailingData = TrailingFromXML(Node);
}

void TSWFPlaceObject2::ReadClipActionsXML(const TXMLNode& EA, TXMLReadWriteSettings& Settings) {
  TSWFClipActions& CA = ClipActions();
  CA.Records.clear();
  CA.EventFlags = 0;
  CA.Terminated = !EA.GetBool("Unterminated", false);
  // A list stored as code or in a file goes entirely to the OnReadXML handler, and no records are
  // built here.
  if ((EA.HasAttribute("CodeType") || EA.HasAttribute("File")) && OnReadXML) {
    OnReadXML(*this, EA);
    return;
  }
  std::vector<TXMLNode> Items = EA.ChildElements();
  // No record elements clear HasClipActions, which ClipActions() had just set.
  if (Items.empty()) HasClipActions = false;
  for (const TXMLNode& C : Items) {
    // The record is in the list before its actions are read, so a handler finds it last.
    CA.Records.push_back(std::make_unique<TSWFClipActionRecord>());
    TSWFClipActionRecord& Rec = *CA.Records.back();
    if (C.HasAttribute("KeyCode")) {
      Rec.SetKeyCode(static_cast<uint8_t>(ReadUnsigned(C, "KeyCode", 0xFF)));
      // A key code sets the events to KeyPress alone; the named and reserved events are added
      // after the actions are read.
      Rec.EventFlags = ceKeyPress;
    }
    if (OnReadXML) OnReadXML(*this, C);
    else Rec.ReadActionsXML(C, Settings);
    // The record's events come from the "Event" text plus the reserved bits, and are OR-ed into
    // the list union below.
    Rec.EventFlags |= ClipEventsFromText(C.GetString("Event", "")) | ReservedEventsFromXML(C);
    Rec.NoKeyCode = C.GetBool("NoKeyCode", false);
    Rec.Terminated = !C.GetBool("Unterminated", false);
    // TrailingBytes restores record bytes left after the actions, and WriteActions writes them
    // back.
    Rec.TrailingData = HexTextToBin(C.GetString("TrailingBytes", ""));
    CA.EventFlags |= Rec.EventFlags;
  }
  // A stored list whose AllEventFlags is not the union of its records' events.
  if (EA.HasAttribute("AllEventFlags")) CA.EventFlags = ReadUnsigned(EA, "AllEventFlags", 0xFFFFFFFFu);
}

// Every attribute before the first child element: streamed XML takes them in that order.
void TSWFPlaceObject2::WriteToXML(TXMLNode& Node, TXMLReadWriteSettings& Settings) {
  if (HasCharacter) Node.SetInt("ID", CharacterID);
  if (HasName) Node.SetString("Name", FName);
  Node.SetInt("Depth", Depth);
  if (HasRatio) Node.SetInt("Ratio", FRatio);
  if (HasClipDepth) Node.SetInt("ClipDepth", FClipDepth);
  // Written only when set; reading treats a missing attribute as false.
  if (Move) Node.SetBool("RemoveDepth", true);
  TrailingToXML(Node, TrailingData);
  // PlaceObject3 adds its attributes here, before the first child element.
  WriteExtraXMLAttributes(Node);
  if (HasMatrix) WriteMatrixElement(Node, FMatrix ? FMatrix->GetRec() : TSWFMatrixRec(), "Matrix");
  if (HasColorTransform) {
    TSWFColorTransformRec C = FColorTransform ? FColorTransform->GetRec() : TSWFColorTransformRec();
    C.HasAlpha = true;
    WriteColorTransformElement(Node, C);
  }
  if (WritesClipActions()) WriteClipActionsXML(Node, Settings);
  WriteExtraXMLChildren(Node);
}

void TSWFPlaceObject2::WriteClipActionsXML(TXMLNode& Node, TXMLReadWriteSettings& Settings) {
  TSWFClipActions& CA = *FClipActions;
  TXMLNode EA = Node.AddChild("EventActions");
  // AllEventFlags is stored only when it differs from the records' union. A header of 0x03 over
  // records whose union is 0x01 stores 3.
  if (CA.EventFlags != CA.RecordEvents()) EA.SetInt("AllEventFlags", CA.EventFlags);
  if (!CA.Terminated) EA.SetBool("Unterminated", true);
  for (auto& Rec : CA.Records) {
    TXMLNode C = EA.AddChild("Actions");
    // Events not shown in the text for this version, and reserved bits, are kept through the
    // separate attributes instead.
    C.SetString("Event", ClipEventsToText(Rec->EventFlags, SWFVersion));
    ReservedEventsToXML(C, Rec->EventFlags);
    if (Rec->EventFlags & ceKeyPress) {
      if (Rec->NoKeyCode) C.SetBool("NoKeyCode", true);
      else C.SetInt("KeyCode", Rec->FKeyCode);
    }
    if (!Rec->Terminated) C.SetBool("Unterminated", true);
    if (!Rec->TrailingData.empty()) C.SetString("TrailingBytes", BinToHexText(Rec->TrailingData));
    Rec->WriteActionsXML(C, Settings);
  }
}

// ---- PlaceObject3 ----

TSWFFilterList& TSWFPlaceObject3::Filters() {
  // Creates the list when needed and sets HasFilterList, as the PlaceObject2 accessors do for
  // their flags.
  if (!FFilters) FFilters = std::make_unique<TSWFFilterList>();
  HasFilterList = true;
  return *FFilters;
}

uint8_t TSWFPlaceObject3::MinVersion() const {
  // PlaceObject3 needs at least 8, and 11 with a visibility or background colour. A PlaceObject2
  // minimum of 6 becomes 8.
  uint8_t V = std::max<uint8_t>(8, TSWFPlaceObject2::MinVersion());
  if (HasVisible || HasBackgroundColor) V = std::max<uint8_t>(V, 11);
  return V;
}

void TSWFPlaceObject3::Assign(const TBasedSWFObject& Source) {
  TSWFPlaceObject2::Assign(Source);
  auto* S = dynamic_cast<const TSWFPlaceObject3*>(&Source);
  if (!S || S == this) return;
  CacheAsBitmap = S->CacheAsBitmap;
  BitmapCache = S->BitmapCache;
  HasBlendMode = S->HasBlendMode;
  BlendMode = S->BlendMode;
  HasFilterList = S->HasFilterList;
  FFilters.reset();
  if (S->FFilters) {
    FFilters = std::make_unique<TSWFFilterList>();
    FFilters->Assign(*S->FFilters);
  }
  ClassName = S->ClassName;
  HasClassName = S->HasClassName;
  HasImage = S->HasImage;
  HasVisible = S->HasVisible;
  Visible = S->Visible;
  HasBackgroundColor = S->HasBackgroundColor;
  BackgroundColor = S->BackgroundColor;
  ReservedFlag = S->ReservedFlag;
}

void TSWFPlaceObject3::ReadExtraFlags(TPlaceBodyReader& R) {
  uint8_t F = R.Byte("the second flag byte");
  // The flags are taken in file order, 0x80 first. Fields are reset and BitmapCache and Visible
  // set to their default 1, so absent fields read as defaults.
  ReservedFlag = F & 0x80;
  HasBackgroundColor = F & 0x40;
  HasVisible = F & 0x20;
  HasImage = F & 0x10;
  HasClassName = F & 0x08;
  CacheAsBitmap = F & 0x04;
  HasBlendMode = F & 0x02;
  HasFilterList = F & 0x01;
  FFilters.reset();
  ClassName.clear();
  BlendMode = 0;
  BitmapCache = Visible = 1;
  BackgroundColor = TSWFRGBARec();
}

void TSWFPlaceObject3::ReadAfterDepth(TPlaceBodyReader& R) {
  // The class name sits between the depth and the character id.
  if (HasClassName) ClassName = R.String("the class name");
}

void TSWFPlaceObject3::ReadAfterClipDepth(TPlaceBodyReader& R) {
  if (HasFilterList) {
    // The filter list reads within the rest of the body.
    int64_t At = R.BE.Stream->Position();
    std::vector<uint8_t> Rest = R.Rest();
    TMemoryStream View;
    View.SetPointer(Rest.data(), static_cast<int64_t>(Rest.size()));
    TBitsEngine E(View);
    try {
      Filters().ReadFromStream(E);
    } catch (const EFormatError& X) {
      // A filter format error is raised again as this tag's error, with the offset moved to where
      // the filters stopped.
      R.BE.Stream->SetPosition(At + View.Position());
      R.Fail(X.what());
    }
    R.BE.Stream->SetPosition(At + View.Position());
  }
  if (HasBlendMode) BlendMode = R.Byte("the blend mode");
  if (CacheAsBitmap) BitmapCache = R.Byte("the bitmap-cache value");
  if (HasVisible) Visible = R.Byte("the visibility");
  if (HasBackgroundColor) {
    // The background colour is four bytes, RGBA.
    R.Need(4, "the background colour");
    BackgroundColor = R.BE.ReadRGBA();
  }
}

void TSWFPlaceObject3::WriteExtraFlags(TBitsEngine& BE) const {
  // The filter flag is set only for a non-empty list, matching WriteAfterClipDepth, which writes
  // filters only then.
  bool FiltersOut = HasFilterList && FFilters && FFilters->Count() > 0;
  BE.WriteByte(static_cast<uint8_t>((ReservedFlag ? 0x80 : 0) | (HasBackgroundColor ? 0x40 : 0) | (HasVisible ? 0x20 : 0) |
                                    (HasImage ? 0x10 : 0) | (HasClassName ? 0x08 : 0) | (CacheAsBitmap ? 0x04 : 0) |
                                    (HasBlendMode ? 0x02 : 0) | (FiltersOut ? 0x01 : 0)));
}

void TSWFPlaceObject3::WriteAfterDepth(TBitsEngine& BE) const {
  if (HasClassName) BE.WriteString(ClassName, true, false);
}

void TSWFPlaceObject3::WriteAfterClipDepth(TBitsEngine& BE) const {
  if (HasFilterList && FFilters && FFilters->Count() > 0) FFilters->WriteToStream(BE);
  if (HasBlendMode) BE.WriteByte(BlendMode);
  if (CacheAsBitmap) BE.WriteByte(BitmapCache);
  if (HasVisible) BE.WriteByte(Visible);
  if (HasBackgroundColor) BE.WriteRGBA(BackgroundColor);
}

void TSWFPlaceObject3::ReadFromXML(const TXMLNode& Node, TXMLReadWriteSettings& Settings) {
  // The base reader resets the PlaceObject2 fields first; absent PlaceObject3 attributes then give
  // BlendMode 0 and BitmapCache and Visible 1.
  TSWFPlaceObject2::ReadFromXML(Node, Settings);
  HasBlendMode = Node.HasAttribute("BlendMode");
  BlendMode = HasBlendMode ? static_cast<uint8_t>(ReadUnsigned(Node, "BlendMode", 0xFF)) : 0;
  CacheAsBitmap = Node.GetBool("CacheAsBitmap", false);
  BitmapCache = static_cast<uint8_t>(Node.HasAttribute("BitmapCache") ? ReadUnsigned(Node, "BitmapCache", 0xFF) : 1);
  FFilters.reset();
  TXMLNode F = Node.FindChild("Filters");
  HasFilterList = !F.IsNull();
  if (HasFilterList) Filters().ReadFromXML(F);
  HasImage = Node.GetBool("HasImage", false);
  HasClassName = Node.HasAttribute("ClassName");
  ClassName = Node.GetString("ClassName", "");
  HasVisible = Node.HasAttribute("Visible");
  Visible = static_cast<uint8_t>(HasVisible ? ReadUnsigned(Node, "Visible", 0xFF) : 1);
  HasBackgroundColor = Node.HasAttribute("BackgroundColor");
  BackgroundColor = HasBackgroundColor ? ReadRGBAAttribute(Node, "BackgroundColor") : TSWFRGBARec();
  ReservedFlag = Node.GetBool("ReservedFlag", false);
}

void TSWFPlaceObject3::WriteExtraXMLAttributes(TXMLNode& Node) {
  if (HasBlendMode) Node.SetInt("BlendMode", BlendMode);
  if (CacheAsBitmap) {
    Node.SetBool("CacheAsBitmap", true);
    // BitmapCache is stored only when it is not the default 1, and only with CacheAsBitmap, as the
    // binary form writes it only then.
    if (BitmapCache != 1) Node.SetInt("BitmapCache", BitmapCache);
  }
  if (HasClassName) Node.SetString("ClassName", ClassName);
  if (HasImage) Node.SetBool("HasImage", true);
  if (HasVisible) Node.SetInt("Visible", Visible);
  if (HasBackgroundColor) SetRGBAAttribute(Node, "BackgroundColor", BackgroundColor);
  if (ReservedFlag) Node.SetBool("ReservedFlag", true);
}

void TSWFPlaceObject3::WriteExtraXMLChildren(TXMLNode& Node) {
  // The Filters child goes after the matrix, transform and event actions, and only for a non-empty
  // list.
  if (HasFilterList && FFilters && FFilters->Count() > 0) {
    TXMLNode F = Node.AddChild("Filters");
    FFilters->WriteToXML(F);
  }
}

// ---- RemoveObject, RemoveObject2 ----

void TSWFRemoveObject::Assign(const TBasedSWFObject& Source) {
  TSWFObject::Assign(Source);
  if (auto* S = dynamic_cast<const TSWFRemoveObject*>(&Source)) {
    CharacterID = S->CharacterID;
    Depth = S->Depth;
    TrailingData = S->TrailingData;
  }
}

void TSWFRemoveObject::ReadFromStream(TBitsEngine& BE) {
  TPlaceBodyReader R(*this, BE);
  // RemoveObject has four fixed bytes; anything after them is trailing data.
  R.Need(4, "the character id and depth");
  CharacterID = BE.ReadWord();
  Depth = BE.ReadWord();
  TrailingData = R.Rest();
}

void TSWFRemoveObject::WriteTagBody(TBitsEngine& BE) {
  BE.WriteWord(CharacterID);
  BE.WriteWord(Depth);
  WriteBytes(BE, TrailingData);
}

void TSWFRemoveObject::ReadFromXML(const TXMLNode& Node, TXMLReadWriteSettings&) {
  CharacterID = static_cast<uint16_t>(ReadUnsigned(Node, "ID", 0xFFFF));
  Depth = static_cast<uint16_t>(ReadUnsigned(Node, "Depth", 0xFFFF));
  TrailingData = TrailingFromXML(Node);
}

void TSWFRemoveObject::WriteToXML(TXMLNode& Node, TXMLReadWriteSettings&) {
  Node.SetInt("ID", CharacterID);
  Node.SetInt("Depth", Depth);
  TrailingToXML(Node, TrailingData);
}

void TSWFRemoveObject2::Assign(const TBasedSWFObject& Source) {
  TSWFObject::Assign(Source);
  if (auto* S = dynamic_cast<const TSWFRemoveObject2*>(&Source)) {
    Depth = S->Depth;
    TrailingData = S->TrailingData;
  }
}

void TSWFRemoveObject2::ReadFromStream(TBitsEngine& BE) {
  TPlaceBodyReader R(*this, BE);
  // RemoveObject2 carries only the depth, and R.Word fails if the body holds fewer than two bytes.
  Depth = R.Word("the depth");
  TrailingData = R.Rest();
}

void TSWFRemoveObject2::WriteTagBody(TBitsEngine& BE) {
  BE.WriteWord(Depth);
  WriteBytes(BE, TrailingData);
}

void TSWFRemoveObject2::ReadFromXML(const TXMLNode& Node, TXMLReadWriteSettings&) {
  Depth = static_cast<uint16_t>(ReadUnsigned(Node, "Depth", 0xFFFF));
  TrailingData = TrailingFromXML(Node);
}

void TSWFRemoveObject2::WriteToXML(TXMLNode& Node, TXMLReadWriteSettings&) {
  Node.SetInt("Depth", Depth);
  TrailingToXML(Node, TrailingData);
}

} // namespace quire
