#include "swf/actions/Action.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <unordered_map>

#include "platform/Files.h"
#include "platform/Text.h"
#include "platform/XmlWriter.h"
#include "swf/actions/ActionTable.h"
#include "swf/core/ThreadScratch.h"
#include "swf/core/XmlHelpers.h"

namespace quire {

// ---- TSWFAction ----

void TSWFAction::Assign(const TBasedSWFObject& Source) {
  if (auto* S = dynamic_cast<const TSWFAction*>(&Source)) ActionLength = S->ActionLength;
}

void TSWFAction::ReadFromStream(TBitsEngine& BE) {
  int64_t N = std::min<int64_t>(ActionLength, BE.BytesLeft());
  if (N > 0) BE.Stream->Seek(N, TSeekOrigin::soCurrent);
}

namespace {
// Record bodies are written into a buffer reused from record to record (a body that wrote another
// record would get a buffer of its own).
struct TBodyBuffer {
  TMemoryStream Stream;
  void Reset() { Stream.SetSize(0); }
  void Trim() {}
};
} // namespace

void TSWFAction::WriteToStream(TBitsEngine& BE) {
  if (ActionCode == actByteCode || ActionCode == actOffsetMarker) {
    WriteActionBody(BE);
    return;
  }
  if (ActionCode < 0x80) {
    BE.WriteByte(ActionCode);
    return;
  }
  TMemoryStream* Out = BE.Stream->AsMemoryStream();
  TSWFBranch* Branch = AsBranch();
  if (Out && BE.BitCount == 0 && Out->Position() == Out->Size() && !Out->ReadOnly()) {
    // Straight into the target stream: the code and room for the Length, the body after it, then
    // the Length.
    const int64_t At = Out->Position() + 1;
    if (Branch) Branch->BodyOrigin = 0;
    if (uint8_t* D = Out->AppendRoom(3)) {
      D[0] = ActionCode, D[1] = 0, D[2] = 0;
      Out->CommitWrite(3);
    } else {
      BE.WriteByte(ActionCode);
      BE.WriteWord(0);
    }
    WriteActionBody(BE);
    BE.FlushLastByte(true);
    const int64_t Size = Out->Position() - At - 2;
    if (Size > 0xFFFF)
      throw EFormatError("Action " + GetActionName(ActionCode, false) + ": a body of " + std::to_string(Size) +
                         " bytes does not fit the 16-bit record length");
    ActionLength = static_cast<uint16_t>(Size);
    uint8_t* P = Out->MutableMemory() + At;
    P[0] = static_cast<uint8_t>(ActionLength);
    P[1] = static_cast<uint8_t>(ActionLength >> 8);
    return;
  }
  BE.WriteByte(ActionCode);
  if (Branch) Branch->BodyOrigin = Branch->StartPosition + 3;
  TScratchUse<TBodyBuffer> Use;
  TMemoryStream& Body = Use->Stream;
  TBitsEngine E(Body);
  WriteActionBody(E);
  E.FlushLastByte(true);
  if (Body.Size() > 0xFFFF)
    throw EFormatError("Action " + GetActionName(ActionCode, false) + ": a body of " + std::to_string(Body.Size()) +
                       " bytes does not fit the 16-bit record length");
  ActionLength = static_cast<uint16_t>(Body.Size());
  BE.WriteWord(ActionLength);
  if (ActionLength > 0) BE.WriteBytes(Body.Memory(), ActionLength);
}

// ---- TSWFActionByteCode ----

void TSWFActionByteCode::Assign(const TBasedSWFObject& Source) {
  TSWFAction::Assign(Source);
  if (auto* S = dynamic_cast<const TSWFActionByteCode*>(&Source)) Data = S->Data;
}

void TSWFActionByteCode::WriteActionBody(TBitsEngine& BE) {
  if (!Data.empty()) BE.WriteBytes(Data.data(), Data.size());
  ActionLength = static_cast<uint16_t>(Data.size());
}

void TSWFActionByteCode::ReadFromXML(const TXMLNode& Node) {
  Data.clear();
  std::string Scratch;
  if (Node.IsTextElement()) Data = HexTextToBin(Node.TextView(Scratch));
}

void TSWFActionByteCode::WriteToXML(TXMLNode& Node) {
  if (!Data.empty()) Node.SetHexText(Data.data(), Data.size());
}

// ---- markers ----

void TSWFOffsetMarker::Assign(const TBasedSWFObject& Source) {
  TSWFAction::Assign(Source);
  if (auto* S = dynamic_cast<const TSWFOffsetMarker*>(&Source)) {
    Placed = S->Placed;
    JumpBack = S->JumpBack;
    Label = S->Label;
    OffsetSize = S->OffsetSize;
    ComputeOffset = S->ComputeOffset;
  }
}

void TSWFOffsetMarker::WriteValue(TBitsEngine& BE, int64_t Value) const {
  int64_t Min = FSigned ? (OffsetSize == 4 ? INT32_MIN : INT16_MIN) : 0;
  int64_t Max = FSigned ? (OffsetSize == 4 ? INT32_MAX : INT16_MAX) : (OffsetSize == 4 ? UINT32_MAX : UINT16_MAX);
  if (Value < Min || Value > Max)
    throw EFormatError("Branch to \"" + Label + "\": a distance of " + std::to_string(Value) + " bytes does not fit its " +
                       std::to_string(OffsetSize * 8) + "-bit " + (FSigned ? "signed" : "unsigned") + " field");
  if (OffsetSize == 4) BE.WriteDWord(static_cast<uint32_t>(Value));
  else BE.WriteWord(static_cast<uint16_t>(Value));
}

void TSWFOffsetMarker::WriteOffset(TBitsEngine& BE, bool Signed) {
  FSigned = Signed;
  if (!ComputeOffset || !JumpBack) {
    // Placeholder: patched when the marker is written (forward), or left 0.
    if (ComputeOffset) {
      StorePos = OffsetFieldPos;
      FPending = true;
    }
    for (int I = 0; I < (OffsetSize == 4 ? 4 : 2); ++I) BE.WriteByte(0);
    return;
  }
  // Backward: the marker was written before its branch; one that was never written has no position.
  WriteValue(BE, Placed ? -(OffsetFieldPos + OffsetSize - StorePos) : 0);
}

void TSWFOffsetMarker::WriteActionBody(TBitsEngine& BE) {
  Placed = true;
  if (!ComputeOffset) return;
  int64_t P = BE.Stream->Position();
  if (JumpBack) StorePos = P;
  else if (FPending) Patch(BE, P);
}

void TSWFOffsetMarker::Patch(TBitsEngine& BE, int64_t P) {
  FPending = false;
  int Width = OffsetSize == 4 ? 4 : 2;
  if (StorePos < 0 || StorePos + Width > P) return; // not a placeholder of this stream
  BE.Stream->Seek(StorePos, TSeekOrigin::soBeginning);
  WriteValue(BE, P - StorePos - Width);
  BE.Stream->Seek(P, TSeekOrigin::soBeginning);
}

void TSWFOffsetMarker::ReadFromXML(const TXMLNode& Node) { Label = Node.GetString("Label", ""); }

void TSWFOffsetMarker::WriteToXML(TXMLNode& Node) { Node.SetString("Label", Label); }

int64_t TSWFTryOffsetMarker::TPatch::BlockStart(int Block) const {
  if (Block == 0) return RecordEnd;
  if (Block == 2 && !Present[1]) return BlockEnd(0);
  return BlockEnd(Block - 1);
}

int64_t TSWFTryOffsetMarker::TPatch::BlockEnd(int Block) const {
  if (Written[Block]) return Pos[Block];
  int64_t Start = BlockStart(Block);
  return Present[Block] && !Patched[Block] ? Start + Stored[Block] : Start;
}

void TSWFTryOffsetMarker::Expect(std::shared_ptr<TPatch> G, int ABlock, int64_t FieldPos) {
  Group = std::move(G);
  Block = ABlock;
  StorePos = FieldPos;
  FPending = true;
}

void TSWFTryOffsetMarker::Patch(TBitsEngine& BE, int64_t P) {
  FPending = false;
  std::shared_ptr<TPatch> G = std::move(Group);
  if (!G) return;
  G->Written[Block] = true;
  G->Pos[Block] = P;
  bool Final = true;
  for (int B = 0; B < 3; ++B)
    if (G->Patched[B] && !G->Written[B]) Final = false;
  for (int B = 0; B < 3; ++B) {
    if (!G->Patched[B] || G->FieldPos[B] < 0 || G->FieldPos[B] + 2 > P) continue;
    int64_t Size = G->BlockEnd(B) - G->BlockStart(B);
    if (Size < 0 || Size > 0xFFFF) {
      if (Final)
        throw EFormatError("Try: the " + std::string(B == 0 ? "try" : B == 1 ? "catch" : "finally") +
                           " block would be " + std::to_string(Size) + " bytes long (its end marker is out of order or too far)");
      Size = 0;
    }
    BE.Stream->Seek(G->FieldPos[B], TSeekOrigin::soBeginning);
    BE.WriteWord(static_cast<uint16_t>(Size));
  }
  BE.Stream->Seek(P, TSeekOrigin::soBeginning);
}

// ---- branches ----

TSWFOffsetMarker* TSWFBranch::GetMarker(size_t I) {
  if (I >= FCount) return nullptr;
  if (!FRefs[I].Get()) {
    if (FTryMarkers) FRefs[I].Create(std::make_unique<TSWFTryOffsetMarker>());
    else FRefs[I].Create(std::make_unique<TSWFOffsetMarker>());
  }
  return FRefs[I].Get();
}

std::unique_ptr<TSWFOffsetMarker> TSWFBranch::ReleaseMarker(size_t I) {
  if (I >= FCount) return nullptr;
  return FRefs[I].Release();
}

void TSWFBranch::WriteTargetField(TBitsEngine& BE, size_t I, bool Signed) {
  TSWFOffsetMarker* M = Marker(I);
  if (!StaticOffset && M && M->ComputeOffset) {
    M->OffsetFieldPos = BodyOrigin + BE.Stream->Position();
    M->WriteOffset(BE, Signed);
    return;
  }
  BE.WriteWord(static_cast<uint16_t>(TargetNumber(I)));
}

void TSWFBranch::WriteNumbersToXML(TXMLNode& Node) const {
  for (size_t I = 0; I < FCount; ++I) Node.SetInt(NumberAttribute(I), TargetNumber(I));
}

bool TSWFBranch::ReadNumbersFromXML(const TXMLNode& Node) {
  bool Any = false;
  for (size_t I = 0; I < FCount; ++I) Any = Any || Node.HasAttribute(NumberAttribute(I));
  if (!Any) return false;
  for (size_t I = 0; I < FCount; ++I) {
    int64_t V = Node.GetInt(NumberAttribute(I), int64_t(0));
    int64_t Min = SignedNumbers() ? INT16_MIN : 0, Max = SignedNumbers() ? INT16_MAX : UINT16_MAX;
    if (V < Min || V > Max)
      throw EConvertError(std::string("Attribute \"") + NumberAttribute(I) + "\": " + std::to_string(V) + " is outside " +
                          std::to_string(Min) + ".." + std::to_string(Max));
    SetTargetNumber(I, V);
  }
  StaticOffset = true;
  return true;
}

// ---- factory helpers ----

uint32_t ActionSize(const TSWFAction& A) {
  if (A.ActionCode == actOffsetMarker) return 0;
  if (A.ActionCode == actByteCode) return static_cast<const TSWFActionByteCode&>(A).DataSize();
  return A.ActionCode < 0x80 ? 1 : A.ActionLength + 3u;
}

std::string ActionElementName(const TSWFAction& A) {
  return A.ActionCode == actOffsetMarker ? "Offset" : GetActionName(A.ActionCode, false);
}

// ---- reading a list ----

namespace {

std::unique_ptr<TSWFAction> RawAction(std::vector<uint8_t> Bytes) {
  auto R = std::make_unique<TSWFActionByteCode>();
  R->ActionLength = static_cast<uint16_t>(Bytes.size());
  R->Data = std::move(Bytes);
  return R;
}

// A whole record kept raw: the code, the Length field (when there is room for it) and the Have body
// bytes present.
std::unique_ptr<TSWFAction> RawRecord(uint8_t Code, bool HasLength, uint16_t Length, const uint8_t* Body, size_t Have) {
  std::vector<uint8_t> Rec;
  Rec.reserve(3 + Have);
  Rec.push_back(Code);
  if (HasLength) {
    Rec.push_back(static_cast<uint8_t>(Length));
    Rec.push_back(static_cast<uint8_t>(Length >> 8));
  }
  Rec.insert(Rec.end(), Body, Body + Have);
  return RawAction(std::move(Rec));
}

// The codes of the actions with branch targets (Jump, If, With, DefineFunction, DefineFunction2, Try).
inline bool IsBranchCode(uint8_t C) { return C == 0x99 || C == 0x9D || C == 0x94 || C == 0x9B || C == 0x8E || C == 0x8F; }

// Reads action bodies from the records' own bytes, through one view and engine for a whole list.
struct TRecordReader {
  TMemoryStream View;
  TBitsEngine E{View};
  TMemoryStream Scratch;

  // Reads A's body; true when it writes back exactly those bytes. A body read exactly (all of it,
  // nothing past it) by a class that knows its read is exact is taken as it is; any other is
  // written and compared.
  bool Read(TSWFAction& A, const uint8_t* Body, uint16_t Length) {
    View.SetPointer(Body, Length);
    E.BitBuffer = 0;
    E.BitCount = 0;
    A.ActionLength = Length;
    try {
      A.ReadFromStream(E);
    } catch (const EFormatError&) {
      return false;
    }
    A.ActionLength = Length;
    if (!View.ShortRead() && E.BitCount == 0 && View.Position() == Length && A.ReadIsExact(Body, Length)) return true;
    Scratch.SetSize(0);
    TBitsEngine W(Scratch);
    try {
      A.WriteActionBody(W);
    } catch (const EQuireError&) {
      return false;
    }
    W.FlushLastByte(true);
    A.ActionLength = Length;
    return Scratch.Size() == Length && (Length == 0 || std::memcmp(Scratch.Memory(), Body, Length) == 0);
  }
};

// Turns the branch numbers of the items from First on (freshly read, no markers among them) into
// markers inserted at their targets. Start holds the items' byte offsets (one more entry than
// there are items, ending with the total); Branches the indexes (from First) of the branches.
void ResolveBranches(TSWFActionList& List, size_t First, const std::vector<int64_t>& Start, const std::vector<size_t>& Branches) {
  size_t N = List.size() - First;

  struct TInsert {
    size_t Gap;
    bool Back;
    uint32_t Order; // resolution order, which decides among markers at one position
    std::unique_ptr<TSWFOffsetMarker> M;
  };
  std::vector<TInsert> Inserts;
  Inserts.reserve(Branches.size() + 2);
  int L = 0;
  // "Prefix N" without temporaries (labels are made by the ten thousand).
  auto SetLabel = [](std::string& S, std::string_view Prefix, int Number) {
    char B[40];
    std::memcpy(B, Prefix.data(), Prefix.size());
    char* E = std::to_chars(B + Prefix.size(), B + sizeof B, Number).ptr;
    S.assign(B, static_cast<size_t>(E - B));
  };

  auto Resolve = [&](TSWFBranch& B, size_t T, size_t J, int64_t Offset) {
    TSWFOffsetMarker* M = B.GetMarker(T);
    M->ComputeOffset = false;
    if (Offset == 0) return;
    int64_t Target = Start[J + 1] + Offset;
    // The first offset >= Target, searched outward from the branch's end (targets are mostly near):
    // steps of doubling length bound the range that is then halved.
    size_t Lo, Hi;
    if (Offset > 0) {
      Lo = J + 1; // Start[Lo] < Target
      size_t Step = 1;
      while (Lo + Step < Start.size() && Start[Lo + Step] < Target) Lo += Step, Step *= 2;
      Hi = std::min(Lo + Step, Start.size()); // Start[Hi] >= Target, or the end
    } else {
      Hi = J + 1; // Start[Hi] >= Target
      size_t Step = 1;
      while (Hi >= Step && Start[Hi - Step] >= Target) Hi -= Step, Step *= 2;
      Lo = Hi >= Step ? Hi - Step : 0;
    }
    auto It = std::lower_bound(Start.begin() + static_cast<std::ptrdiff_t>(Lo), Start.begin() + static_cast<std::ptrdiff_t>(Hi), Target);
    if (Target < 0 || It == Start.end() || *It != Target) {
      M->Label = "Error Size offset: " + std::to_string(Offset);
      M->Placed = false;
      return;
    }
    if (M->Label.empty()) SetLabel(M->Label, "label ", ++L);
    M->Placed = true;
    Inserts.push_back({static_cast<size_t>(It - Start.begin()), Offset < 0, static_cast<uint32_t>(Inserts.size()), B.ReleaseMarker(T)});
  };

  for (size_t J : Branches) {
    TSWFAction& A = *List[First + J];
    TSWFBranch* B = A.AsBranch();
    if (A.ActionCode == 0x8F) {
      ++L;
      static const std::string_view Names[3] = {"Try ", "Catch ", "Finally "};
      for (size_t T = 0; T < 3; ++T) {
        if (!B->HasTarget(T)) continue;
        TSWFOffsetMarker* M = B->GetMarker(T);
        M->JumpBack = false;
        SetLabel(M->Label, Names[T], L);
        Resolve(*B, T, J, B->TargetOffset(T));
      }
    } else {
      TSWFOffsetMarker* M = B->GetMarker(0);
      int64_t Offset = B->TargetOffset(0);
      M->JumpBack = (A.ActionCode == 0x99 || A.ActionCode == 0x9D) && Offset < 0;
      Resolve(*B, 0, J, Offset);
    }
  }
  if (Inserts.empty()) return;

  // Markers at one position: forward targets first, then backward ones, each in resolution order.
  std::sort(Inserts.begin(), Inserts.end(), [](const TInsert& X, const TInsert& Y) {
    if (X.Gap != Y.Gap) return X.Gap < Y.Gap;
    if (X.Back != Y.Back) return !X.Back;
    return X.Order < Y.Order;
  });
  // In place, from the end: item G follows the markers of gap G; the items between two gaps move
  // down as one block; once every marker is placed the items before stay where they are.
  size_t W = List.size() + Inserts.size(), End = N;
  List.resize(W);
  const auto Items = List.begin() + static_cast<std::ptrdiff_t>(First);
  for (size_t K = Inserts.size(); K-- > 0;) {
    const size_t G = Inserts[K].Gap;
    std::move_backward(Items + static_cast<std::ptrdiff_t>(G), Items + static_cast<std::ptrdiff_t>(End), List.begin() + static_cast<std::ptrdiff_t>(W));
    W -= End - G;
    End = G;
    List[--W] = std::move(Inserts[K].M);
  }
}

} // namespace

namespace {
// The working lists of ReadActionList, kept per thread from one action list to the next so that
// reading a list allocates only its actions and, once, the list's own array.
struct TListScratch {
  TSWFActionList Items;          // the actions read, then the markers placed among them
  std::vector<int64_t> Offsets;  // the items' offsets (one more entry: the end)
  std::vector<size_t> Branches;  // the indexes of the branches among the items
  TRecordReader Reader;
  void Reset() {
    Items.clear();
    Offsets.clear();
    Branches.clear();
  }
  void Trim() {
    Items.clear();
    TrimRoom(Items);
    TrimRoom(Offsets);
    TrimRoom(Branches);
  }
};
} // namespace

bool ReadActionList(TBitsEngine& BE, TSWFActionList& List, int64_t MaxLength) {
  BE.FlushLastByte(false);
  const int64_t Start = BE.Stream->Position();
  const int64_t Limit = Start + std::clamp<int64_t>(MaxLength, 0, std::max<int64_t>(BE.BytesLeft(), 0));
  const size_t First = List.size();
  bool Ended = false;
  // Record bodies are taken in place from a memory stream, else copied out of the stream.
  TMemoryStream* Mem = BE.Stream->AsMemoryStream();
  if (Mem) {
    // In place: the records taken straight from the memory, the stream moved past them at the end.
    // The actions and markers are gathered in the working list, then moved to List at once (its
    // array made once, at its final size).
    TScratchUse<TListScratch> Use;
    TSWFActionList& Items = Use->Items;
    std::vector<int64_t>& Offsets = Use->Offsets;
    std::vector<size_t>& Branches = Use->Branches;
    TRecordReader& Reader = Use->Reader;
    const uint8_t* P = Mem->Memory();
    Offsets.push_back(0);
    auto Add = [&](std::unique_ptr<TSWFAction> A, int64_t Pos) {
      Items.push_back(std::move(A));
      Offsets.push_back(Pos - Start);
    };
    int64_t Pos = Start;
    while (Pos < Limit) {
      const uint8_t Code = P[Pos++];
      if (Code == 0) {
        Ended = true;
        break;
      }
      if (Code < 0x80) {
        std::unique_ptr<TSWFAction> A = CreateActionByCode(Code);
        Add(A ? std::move(A) : RawRecord(Code, false, 0, nullptr, 0), Pos);
        continue;
      }
      const int64_t Avail = Limit - Pos;
      if (Avail < 2) { // header cut short by the end of the list: the code and what there is
        const uint8_t* Rest = P + Pos;
        Pos += Avail;
        Add(RawRecord(Code, false, 0, Rest, static_cast<size_t>(Avail)), Pos);
        break;
      }
      const uint16_t Length = static_cast<uint16_t>(P[Pos] | (P[Pos + 1] << 8));
      Pos += 2;
      const size_t Have = static_cast<size_t>(std::min<int64_t>(Length, Avail - 2));
      const uint8_t* Body = P + Pos;
      Pos += static_cast<int64_t>(Have);
      if (Have < Length) { // body runs past the end of the list: keep what there is
        Add(RawRecord(Code, true, Length, Body, Have), Pos);
        break;
      }
      if (Code == 0x96) { // Push, two records in five: its values taken straight from the bytes
        auto A = std::make_unique<TSWFActionPush>();
        if (A->ReadInPlace(Body, Length) || Reader.Read(*A, Body, Length)) Add(std::move(A), Pos);
        else Add(RawRecord(Code, true, Length, Body, Length), Pos);
        continue;
      }
      // The factory knows every code of the action table; the two pseudo-codes are never records.
      std::unique_ptr<TSWFAction> A = Code == actByteCode || Code == actOffsetMarker ? nullptr : CreateActionByCode(Code);
      if (A && !Reader.Read(*A, Body, Length)) A.reset();
      if (A && IsBranchCode(Code) && A->AsBranch()) Branches.push_back(Items.size());
      Add(A ? std::move(A) : RawRecord(Code, true, Length, Body, Length), Pos);
    }
    Mem->Seek(Pos, TSeekOrigin::soBeginning);
    if (!Branches.empty()) ResolveBranches(Items, 0, Offsets, Branches);
    List.reserve(First + Items.size());
    List.insert(List.end(), std::make_move_iterator(Items.begin()), std::make_move_iterator(Items.end()));
    return Ended;
  }
  TRecordReader Reader;
  std::vector<uint8_t> Copy;
  // The items' offsets from Start and the branches among them, for the branch resolution.
  std::vector<int64_t> Offsets{0};
  std::vector<size_t> Branches;
  auto Add = [&](std::unique_ptr<TSWFAction> A, int64_t Pos) {
    List.push_back(std::move(A));
    Offsets.push_back(Pos - Start);
  };
  int64_t Pos = Start;
  while (Pos < Limit) {
    uint8_t Code = BE.ReadByte();
    ++Pos;
    if (Code == 0) {
      Ended = true;
      break;
    }
    // The factory knows every code of the action table; the two pseudo-codes are never records.
    bool Pseudo = Code == actByteCode || Code == actOffsetMarker;
    if (Code < 0x80) {
      std::unique_ptr<TSWFAction> A = CreateActionByCode(Code);
      Add(A ? std::move(A) : RawRecord(Code, false, 0, nullptr, 0), Pos);
      continue;
    }
    int64_t Avail = Limit - Pos;
    if (Avail < 2) { // header cut short by the end of the list
      std::vector<uint8_t> Rec(1 + static_cast<size_t>(std::max<int64_t>(Avail, 0)), Code);
      if (Avail > 0) BE.ReadBytes(Rec.data() + 1, static_cast<size_t>(Avail));
      Pos += std::max<int64_t>(Avail, 0);
      Add(RawAction(std::move(Rec)), Pos);
      break;
    }
    uint16_t Length = BE.ReadWord();
    Pos += 2;
    Avail -= 2;
    size_t Have = static_cast<size_t>(std::min<int64_t>(Length, Avail));
    const uint8_t* Body;
    if (Mem) {
      Body = Mem->Memory() + Pos;
      Mem->Seek(static_cast<int64_t>(Have), TSeekOrigin::soCurrent);
    } else {
      Copy.resize(Have);
      if (Have > 0) BE.ReadBytes(Copy.data(), Have);
      Body = Copy.data();
    }
    Pos += static_cast<int64_t>(Have);
    if (Have < Length) { // body runs past the end of the list: keep what there is
      Add(RawRecord(Code, true, Length, Body, Have), Pos);
      break;
    }
    std::unique_ptr<TSWFAction> A = Pseudo ? nullptr : CreateActionByCode(Code);
    if (A && !Reader.Read(*A, Body, Length)) A.reset();
    if (A && A->AsBranch()) Branches.push_back(List.size() - First);
    Add(A ? std::move(A) : RawRecord(Code, true, Length, Body, Length), Pos);
  }
  if (!Branches.empty()) ResolveBranches(List, First, Offsets, Branches);
  return Ended;
}

int64_t FindActionListEnd(TBitsEngine& BE) {
  const int64_t Start = BE.Stream->Position();
  const int64_t End = Start + std::max<int64_t>(BE.BytesLeft(), 0);
  int64_t P = Start, Result = Start;
  while (P < End) {
    uint8_t Code = BE.ReadByte();
    ++P;
    if (Code == 0) {
      Result = P;
      break;
    }
    if (Code < 0x80) continue;
    if (End - P < 2) break;
    P += 2 + BE.ReadWord();
    if (P >= End) break;
    BE.Stream->Seek(P, TSeekOrigin::soBeginning);
  }
  BE.Stream->Seek(Start, TSeekOrigin::soBeginning);
  return Result;
}

// ---- copying and writing ----

void CopyActionList(const TSWFActionList& Source, TSWFActionList& Dest) {
  const size_t Base = Dest.size();
  std::unordered_map<const TSWFAction*, size_t> Index;
  for (size_t I = 0; I < Source.size(); ++I) {
    const TSWFAction& S = *Source[I];
    std::unique_ptr<TSWFAction> C;
    if (S.ActionCode == actOffsetMarker && dynamic_cast<const TSWFTryOffsetMarker*>(&S))
      C = std::make_unique<TSWFTryOffsetMarker>();
    else C = CreateActionByCode(S.ActionCode);
    if (!C) throw EListError("CopyActionList: no action class for code " + std::to_string(S.ActionCode));
    C->Assign(S);
    Dest.push_back(std::move(C));
    Index.emplace(&S, I);
  }
  for (size_t I = 0; I < Source.size(); ++I) {
    const TSWFBranch* SB = Source[I]->AsBranch();
    if (!SB) continue;
    TSWFBranch* DB = Dest[Base + I]->AsBranch();
    for (size_t T = 0; T < SB->TargetCount(); ++T) {
      const TSWFOffsetMarker* SM = SB->Marker(T);
      if (!SM) continue;
      auto It = Index.find(SM);
      if (It != Index.end()) {
        DB->LinkMarker(T, static_cast<TSWFOffsetMarker*>(Dest[Base + It->second].get()));
      } else { // the source's marker stands in no list: the copy gets its own, also unplaced
        TSWFOffsetMarker* DM = DB->GetMarker(T);
        DM->Assign(*SM);
        DM->Placed = false;
      }
    }
  }
}

void WriteActionList(TBitsEngine& BE, TSWFActionList& List) {
  for (auto& A : List) {
    // An action without operands (every code below 0x80) is its code byte alone.
    if (A->ActionCode < 0x80) BE.WriteByte(A->ActionCode);
    else if (A->ActionCode == 0x96) static_cast<TSWFActionPush&>(*A).TSWFActionPush::WriteToStream(BE); // the most common
    else A->WriteToStream(BE);
  }
}

uint8_t ActionListMinVersion(const TSWFActionList& List) {
  uint8_t V = 3;
  for (const auto& A : List) V = std::max(V, A->MinVersion());
  return V;
}

// ---- XML ----

namespace {

// The markers with a label, as the XML reader resolves them: a label (case-insensitive) names the
// first marker that carries it, and serves one branch. The entries are ordered on the label's hash,
// then on the list index.
class TLabelTable {
public:
  struct TEntry {
    size_t Hash;
    size_t At;  // index of the marker in the list
    bool Taken; // a branch took the label
  };
  // From the markers at the indexes Markers (in list order).
  void Build(const TSWFActionList& List, const std::vector<size_t>& Markers) {
    FEntries.clear();
    for (size_t I : Markers)
      if (const std::string& L = LabelAt(List, I); !L.empty()) FEntries.push_back({TNoCaseHash{}(L), I, false});
    std::sort(FEntries.begin(), FEntries.end(), [](const TEntry& A, const TEntry& B) { return A.Hash < B.Hash || (A.Hash == B.Hash && A.At < B.At); });
  }
  // The entry of the first marker with Label; null when none has it.
  TEntry* Find(const TSWFActionList& List, const std::string& Label) {
    const size_t H = TNoCaseHash{}(Label);
    auto It = std::lower_bound(FEntries.begin(), FEntries.end(), H, [](const TEntry& E, size_t V) { return E.Hash < V; });
    while (It != FEntries.end() && It->Hash == H && !SameText(LabelAt(List, It->At), Label)) ++It;
    return It != FEntries.end() && It->Hash == H ? &*It : nullptr;
  }

private:
  static const std::string& LabelAt(const TSWFActionList& List, size_t I) { return static_cast<const TSWFOffsetMarker&>(*List[I]).Label; }
  std::vector<TEntry> FEntries;
};

// The items' offsets from the start of the list as a write gives them (one more entry: the
// total), from the sizes the actions know without writing. False, changing nothing, when only a
// write tells (see BodySize; markers that record positions) or the write would fail; else the
// actions are left as that write leaves them: markers placed, record lengths and branch start
// positions set. Branches: the indexes of the branches.
bool ListPositions(TSWFActionList& List, const std::vector<size_t>& Branches, std::vector<int64_t>& Pos) {
  int64_t P = 0;
  for (size_t I = 0; I < List.size(); ++I) {
    const TSWFAction& A = *List[I];
    Pos[I] = P;
    if (A.ActionCode < 0x80) {
      P += 1;
      continue;
    }
    if (A.ActionCode == actOffsetMarker) {
      if (static_cast<const TSWFOffsetMarker&>(A).ComputeOffset) return false;
      continue;
    }
    // Push, the most common, without the virtual call.
    const int64_t Body = A.ActionCode == 0x96 ? static_cast<const TSWFActionPush&>(A).TSWFActionPush::BodySize() : A.BodySize();
    if (Body < 0) return false;
    if (A.ActionCode == actByteCode) {
      P += Body;
      continue;
    }
    if (Body > 0xFFFF) return false;
    P += 3 + Body;
  }
  Pos[List.size()] = P;
  for (size_t I = 0; I < List.size(); ++I) {
    TSWFAction& A = *List[I];
    if (A.ActionCode < 0x80) continue;
    if (A.ActionCode == actOffsetMarker) static_cast<TSWFOffsetMarker&>(A).Placed = true;
    else A.ActionLength = static_cast<uint16_t>(Pos[I + 1] - Pos[I] - (A.ActionCode == actByteCode ? 0 : 3));
  }
  for (size_t I : Branches) List[I]->AsBranch()->StartPosition = Pos[I];
  return true;
}

// The working lists of BranchesNeedingNumbers, kept per thread for the next action list (the
// function never runs inside itself).
struct TBranchScratch {
  std::vector<size_t> Branches; // every branch's index, in list order
  std::vector<size_t> Markers;  // every marker's index, in list order
  std::vector<int64_t> Pos;
  TLabelTable Labels;
};
thread_local TBranchScratch BranchScratch;

// For each item: whether it is a branch with a static number that its labels would not give back
// when the XML is read (target inside a record or outside the list, a copy or an edited list).
// Those branches also carry their numbers as attributes. Simulates the label resolution of the
// reader over the positions a write gives the items. Empty when no item needs its numbers.
std::vector<bool> BranchesNeedingNumbers(TSWFActionList& List) {
  std::vector<bool> Need;
  TBranchScratch& S = BranchScratch;
  std::vector<size_t>& Branches = S.Branches;
  std::vector<size_t>& Markers = S.Markers;
  Branches.clear();
  Markers.clear();
  bool AnyStatic = false;
  for (size_t I = 0; I < List.size(); ++I) {
    TSWFAction& A = *List[I];
    if (A.ActionCode == actOffsetMarker) Markers.push_back(I);
    if (A.ActionCode < 0x80 || A.ActionCode == actOffsetMarker || A.ActionCode == 0x96) continue; // Push: no branch
    if (const TSWFBranch* B = A.AsBranch()) {
      Branches.push_back(I);
      AnyStatic = AnyStatic || B->StaticOffset;
    }
  }
  if (!AnyStatic) return Need;

  std::vector<int64_t>& Pos = S.Pos;
  Pos.assign(List.size() + 1, 0);
  if (!ListPositions(List, Branches, Pos)) {
    // A trial write tells (and fails where the list cannot be written).
    try {
      TMemoryStream M;
      TBitsEngine E(M);
      for (size_t I = 0; I < List.size(); ++I) {
        Pos[I] = M.Position();
        List[I]->WriteToStream(E);
      }
      Pos[List.size()] = M.Position();
    } catch (const EQuireError&) {
      Need.assign(List.size(), false);
      for (size_t I = 0; I < List.size(); ++I)
        if (const TSWFBranch* B = List[I]->AsBranch()) Need[I] = B->StaticOffset;
      return Need;
    }
  }

  // The first marker with each (non-empty, case-insensitive) label, as the reader finds them.
  S.Labels.Build(List, Markers);
  for (size_t I : Branches) {
    TSWFBranch* B = List[I]->AsBranch();
    size_t Found[3] = {0, 0, 0};
    TLabelTable::TEntry* Entry[3] = {nullptr, nullptr, nullptr};
    bool Has[3] = {false, false, false};
    for (size_t T = 0; T < B->TargetCount(); ++T) {
      const TSWFOffsetMarker* M = B->Marker(T);
      if (!B->HasTarget(T) || !M || M->Label.empty()) continue;
      TLabelTable::TEntry* E = S.Labels.Find(List, M->Label);
      if (E && !E->Taken) Has[T] = true, Found[T] = E->At, Entry[T] = E;
    }
    if (B->StaticOffset) {
      bool Same = true;
      if (List[I]->ActionCode == 0x8F) {
        TSWFTryOffsetMarker::TPatch P;
        P.RecordEnd = Pos[I + 1];
        for (int T = 0; T < 3; ++T) {
          P.Present[T] = P.Patched[T] = B->HasTarget(T);
          P.Written[T] = Has[T];
          if (Has[T]) P.Pos[T] = Pos[Found[T]];
        }
        for (int T = 0; T < 3; ++T) {
          int64_t Derived = P.Present[T] ? P.BlockEnd(T) - P.BlockStart(T) : 0;
          Same = Same && Derived == B->TargetNumber(T);
        }
      } else {
        int64_t Derived = Has[0] ? Pos[Found[0]] - Pos[I + 1] : 0;
        Same = Derived == B->TargetNumber(0);
      }
      if (!Same) {
        if (Need.empty()) Need.assign(List.size(), false);
        Need[I] = true;
        continue; // read back from its numbers: takes no label
      }
    }
    for (size_t T = 0; T < B->TargetCount(); ++T)
      if (Has[T]) Entry[T]->Taken = true;
  }
  return Need;
}

thread_local TLabelTable LabelScratch; // kept per thread for the next action list

// Replaces the "Offset" elements that branches name with the branches' own markers. Markers and
// Branches: the indexes of the markers and of the branches read, in list order.
void ResolveLabels(TSWFActionList& List, const std::vector<size_t>& Markers, const std::vector<size_t>& Branches) {
  // A marker taken is replaced by the branch's own marker, whose label is the same but for case:
  // the search still stops at it.
  TLabelTable& Labels = LabelScratch;
  Labels.Build(List, Markers);
  for (size_t I : Branches) {
    TSWFBranch* B = List[I]->AsBranch();
    if (B->StaticOffset) continue; // static: numbers read from attributes
    bool IsJump = List[I]->ActionCode == 0x99 || List[I]->ActionCode == 0x9D;
    for (size_t T = 0; T < B->TargetCount(); ++T) {
      if (!B->HasTarget(T)) continue;
      TSWFOffsetMarker* M = B->Marker(T);
      bool Done = false;
      if (M && !M->Label.empty() && B->OwnsMarker(T)) {
        M->JumpBack = false;
        TLabelTable::TEntry* E = Labels.Find(List, M->Label);
        if (E && !E->Taken) {
          const size_t At = E->At;
          E->Taken = true;
          M->JumpBack = At < I;
          M->Placed = true;
          List[At] = B->ReleaseMarker(T); // frees the element's own marker
          Done = true;
        }
      } else if (M) {
        M->JumpBack = false;
      }
      if (!Done && IsJump) B->SetTargetNumber(T, 0);
    }
  }
}

} // namespace

namespace {
// A cheap hash of a name (N bytes, N > 0) for the table of exact spellings.
inline size_t QuickNameHash(const char* S, size_t N) {
  return N * 131 + static_cast<unsigned char>(S[0]) * 31 + static_cast<unsigned char>(S[N - 1]) * 7 + static_cast<unsigned char>(S[N / 2]);
}

using TCodeMap = std::unordered_map<std::string_view, int, TNoCaseHash, TNoCaseEqual>;
// The names are the table's own (static) texts; the first row of a name wins.
const TCodeMap& CodesByName() {
  static const TCodeMap Codes = [] {
    TCodeMap M;
    for (size_t I = 0; I < ActionNameCount; ++I) M.emplace(ActionNames[I].Name, ActionNames[I].Code);
    M.emplace("offset", actOffsetMarker);
    return M;
  }();
  return Codes;
}

// The names as the writer spells them, looked up exactly first (open addressing on a cheap hash),
// each with the code the case-insensitive lookup gives it.
struct TExactSlot {
  std::string_view Name;
  int Code = -1;
};
constexpr size_t ExactSlots = 512;
const std::array<TExactSlot, ExactSlots> ExactCodes = [] {
  std::array<TExactSlot, ExactSlots> T{};
  auto Add = [&T](std::string_view N, int Code) {
    size_t I = QuickNameHash(N.data(), N.size());
    while (!T[I % ExactSlots].Name.empty() && T[I % ExactSlots].Name != N) ++I;
    T[I % ExactSlots] = {N, Code};
  };
  for (size_t I = 0; I < ActionNameCount; ++I) Add(ActionNames[I].Name, CodesByName().find(ActionNames[I].Name)->second);
  Add("Offset", actOffsetMarker);
  return T;
}();

// The code of a name (N bytes, N > 0) spelled as the writer spells it; -2 when it is not such a name.
// The names are short: compared here byte by byte rather than by a call.
inline int ExactActionCode(const char* Name, size_t N) {
  for (size_t I = QuickNameHash(Name, N);; ++I) {
    const TExactSlot& S = ExactCodes[I % ExactSlots];
    if (S.Name.empty()) return -2;
    if (S.Name.size() != N) continue;
    size_t K = 0;
    while (K < N && S.Name[K] == Name[K]) ++K;
    if (K == N) return S.Code;
  }
}
} // namespace

int ActionCodeOfElement(std::string_view Name) {
  if (Name.empty()) return -1;
  if (const int Code = ExactActionCode(Name.data(), Name.size()); Code != -2) return Code;
  auto It = CodesByName().find(Name);
  return It == CodesByName().end() ? -1 : It->second;
}

TXMLNode WriteActionToXML(TSWFAction& Action, TXMLNode& Parent) {
  const std::string_view Name = Action.ActionCode == actOffsetMarker ? std::string_view("Offset") : ActionNameView(Action.ActionCode);
  TXMLNode N = !Name.empty() ? Parent.AddChild(Name) : Parent.AddChild(ActionElementName(Action).c_str());
  Action.WriteToXML(N);
  return N;
}

void WriteActionListToXML(TXMLNode& Node, TSWFActionList& List, TXMLReadWriteSettings& Settings) {
  const bool External = Settings.IsExternal(dkActions);
  const bool Binary = Settings.ActionsFileType == 1;
  auto AddActions = [&List](TXMLNode& Parent) {
    std::vector<bool> Need = BranchesNeedingNumbers(List);
    TXMLWriter* W = Parent.Writer();
    for (size_t I = 0; I < List.size(); ++I) {
      TSWFAction& A = *List[I];
      // An element that stays empty goes into a stream whole: every action without operands (the
      // codes below 0x80, which are their code byte alone) and any other without XML content.
      if (W && (A.ActionCode < 0x80 || ((Need.empty() || !Need[I]) && !A.HasXMLContent())))
        if (const std::string_view Name = ActionNameView(A.ActionCode); !Name.empty()) {
          W->AddEmptyChild(Parent.WriterId(), Name);
          continue;
        }
      const bool NeedsNumbers = !Need.empty() && Need[I];
      TXMLNode N = WriteActionToXML(A, Parent);
      if (NeedsNumbers) List[I]->AsBranch()->WriteNumbersToXML(N);
    }
  };
  if (!External) return AddActions(Node);
  if (List.empty()) return;
  // An XML data file holds the element with its actions; the element itself keeps only the file name.
  std::string Text;
  if (!Binary) Text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n" + Node.DetachedXML(AddActions);
  std::string Name = Settings.GetNextFileName(dkActions);
  std::string Dir = Settings.GetDataDir(dkActions);
  if (!Dir.empty()) ForceDirectories(Dir);
  std::string Path = Dir + Name;
  DeleteFile(Path);
  if (Binary) {
    TMemoryStream M;
    TBitsEngine E(M);
    WriteActionList(E, List);
    WriteFileBytes(Path, M.Memory(), static_cast<size_t>(M.Size()));
  } else {
    WriteFileBytes(Path, reinterpret_cast<const uint8_t*>(Text.data()), Text.size());
  }
  Node.SetString("File", Settings.GetRelativeDataDir(dkActions) + Name);
  Node.SetString("FileType", Binary ? "bytecode" : "AC");
}

void ReadActionListFromXML(const TXMLNode& Node, TSWFActionList& List, TXMLReadWriteSettings& Settings) {
  TXMLNode Src = Node;
  std::unique_ptr<TXMLDocument> Doc; // an actions file, when the list lives in one
  if (Node.HasAttribute("File")) {
    std::string Path = Settings.ExpandPath(dkActions, Node.GetString("File"));
    if (!Path.empty() && FileExists(Path)) {
      if (SameText(Node.GetString("FileType", ""), "bytecode")) {
        std::vector<uint8_t> Bytes = ReadFileBytes(Path);
        if (!Bytes.empty()) {
          List.push_back(RawAction(std::move(Bytes)));
          return;
        }
      } else {
        Doc = std::make_unique<TXMLDocument>();
        Doc->LoadFromFile(Path);
        Src = Doc->DocumentElement();
      }
    }
  }
  // The markers and branches read, for the labels to be resolved (nothing to do without branches);
  // kept per thread for the next list (no action reads a list of its own: never runs inside itself).
  thread_local std::vector<size_t> Markers, Branches;
  Markers.clear();
  Branches.clear();
  for (const TXMLNode& C : Src.Elements()) {
    const char* Name = C.Raw().name();
    size_t N = 0;
    while (Name[N]) ++N;
    int Code = N ? ExactActionCode(Name, N) : -1;
    if (Code == -2) Code = ActionCodeOfElement(std::string_view(Name, N));
    if (Code < 0) continue;
    std::unique_ptr<TSWFAction> A = CreateActionByCode(Code);
    if (!A) continue;
    A->ReadFromXML(C);
    if (A->ActionCode == actOffsetMarker) Markers.push_back(List.size());
    else if (IsBranchCode(A->ActionCode) && A->AsBranch()) Branches.push_back(List.size());
    List.push_back(std::move(A));
  }
  if (!Branches.empty()) ResolveLabels(List, Markers, Branches);
}

} // namespace quire
