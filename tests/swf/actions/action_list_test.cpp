// Action lists: reading with branch resolution, bounds, raw records, writing, copying and XML.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "platform/Files.h"
#include "platform/Text.h"
#include "swf/actions/ActionTable.h"
#include "swf/actions/ActionTags.h"
#include "swf/core/XmlHelpers.h"
#include "test_support.h"

using namespace quire;
using test::Bytes;

namespace {

// Reads a list from Data (MaxLength: all of it by default).
bool Read(const Bytes& Data, TSWFActionList& L, int64_t MaxLength = -1) {
  TMemoryStream M;
  M.SetPointer(Data.data(), static_cast<int64_t>(Data.size()));
  TBitsEngine BE(M);
  return ReadActionList(BE, L, MaxLength < 0 ? static_cast<int64_t>(Data.size()) : MaxLength);
}

Bytes Write(TSWFActionList& L) {
  return test::Written([&](TBitsEngine& BE) { WriteActionList(BE, L); });
}

// The list in short: element names, markers as [label].
std::string Shape(const TSWFActionList& L) {
  std::string S;
  for (const auto& A : L) {
    if (!S.empty()) S += ' ';
    if (A->ActionCode == actOffsetMarker) S += "[" + static_cast<const TSWFOffsetMarker&>(*A).Label + "]";
    else S += ActionElementName(*A);
  }
  return S;
}

std::string LabelOf(TSWFAction& A, size_t T = 0) {
  TSWFOffsetMarker* M = A.AsBranch()->Marker(T);
  return M ? M->Label : "<none>";
}

// The XML text of a list and a list read back from that text.
std::string ToXML(TSWFActionList& L, TXMLReadWriteSettings& S) {
  TXMLDocument Doc;
  TXMLNode N = Doc.AddRoot("DoAction");
  WriteActionListToXML(N, L, S);
  return Doc.SaveToString(true);
}
std::string ToXML(TSWFActionList& L) {
  TXMLReadWriteSettings S;
  S.ExternalKinds.clear();
  return ToXML(L, S);
}
void FromXML(const std::string& Text, TSWFActionList& L, TXMLReadWriteSettings& S) {
  TXMLDocument Doc;
  Doc.LoadFromString(Text);
  ReadActionListFromXML(Doc.DocumentElement(), L, S);
}
void FromXML(const std::string& Text, TSWFActionList& L) {
  TXMLReadWriteSettings S;
  S.ExternalKinds.clear();
  FromXML(Text, L, S);
}

const Bytes Stop{0x07}, Play{0x06};
Bytes Jump(int16_t Off) { return {0x99, 2, 0, static_cast<uint8_t>(Off), static_cast<uint8_t>(Off >> 8)}; }
Bytes If(int16_t Off) { return {0x9D, 2, 0, static_cast<uint8_t>(Off), static_cast<uint8_t>(Off >> 8)}; }
Bytes PushInt(uint8_t V) { return {0x96, 5, 0, 7, V, 0, 0, 0}; } // 8 bytes
Bytes Cat(std::initializer_list<Bytes> Parts) {
  Bytes R;
  for (const Bytes& P : Parts) R.insert(R.end(), P.begin(), P.end());
  return R;
}

// ---- reading and branch resolution ----

TEST(ActionListRead, EmptyListAndEndCode) {
  TSWFActionList L;
  EXPECT_TRUE(Read({0x00}, L));
  EXPECT_TRUE(L.empty());
  EXPECT_FALSE(Read({}, L)); // no end code at all
  EXPECT_TRUE(L.empty());
  // A list without end code keeps what it has.
  EXPECT_FALSE(Read({0x07, 0x06}, L));
  EXPECT_EQ(Shape(L), "Stop Play");
}

TEST(ActionListRead, BranchResolution) {
  struct Case {
    const char* Name;
    Bytes Data;
    std::string Shape;
  } Cases[] = {
      // Jump over a 5-byte Push: the marker stands after the Push, before Stop.
      {"forward", Cat({Jump(5), {0x96, 2, 0, 0, 0}, Stop, {0}}), "Jump Push [label 1] Stop"},
      {"offset 0 places nothing", Cat({Jump(0), Stop, {0}}), "Jump Stop"},
      {"backward to itself", Cat({Stop, Jump(-5), Play, {0}}), "Stop [label 1] Jump Play"},
      {"backward over one", Cat({Stop, Jump(-6), {0}}), "[label 1] Stop Jump"},
      {"to the end of the list", Cat({Jump(1), Stop, {0}}), "Jump Stop [label 1]"},
      {"two branches to one place", Cat({If(6), Jump(1), Stop, Play, {0}}), "If Jump Stop [label 1] [label 2] Play"},
      {"forward and backward to one place", Cat({Stop, Jump(1), Stop, Play, Jump(-6), {0}}),
       "Stop Jump Stop [label 1] [label 2] Play Jump"},
      // Into the middle of the Push, past the list, before its start: unresolved, no marker.
      {"into a record", Cat({Jump(2), PushInt(1), {0}}), "Jump Push"},
      {"beyond the list", Cat({Jump(9), Stop, {0}}), "Jump Stop"},
      {"before the first item", Cat({Stop, Jump(-7), {0}}), "Stop Jump"},
  };
  for (auto& C : Cases) {
    TSWFActionList L;
    ASSERT_TRUE(Read(C.Data, L)) << C.Name;
    EXPECT_EQ(Shape(L), C.Shape) << C.Name;
    Bytes Back = Write(L);
    Back.push_back(0);
    EXPECT_EQ(Back, C.Data) << C.Name; // markers write nothing; offsets stay as read
  }
}

// Targets at every distance over a long run of records of 1 and 8 bytes, forward and backward: a
// branch lands at each record start, inside a record, or just outside the list.
TEST(ActionListRead, TargetsAtEveryDistance) {
  constexpr int Count = 70;
  Bytes Run;
  std::vector<int> Starts; // offset of each record of the run from the run's start
  for (int K = 0; K < Count; ++K) {
    Starts.push_back(static_cast<int>(Run.size()));
    Bytes R = K % 3 == 1 ? PushInt(1) : Stop;
    Run.insert(Run.end(), R.begin(), R.end());
  }
  const int RunSize = static_cast<int>(Run.size());
  // The run's names with a marker before record At (At == Count: after the last).
  auto RunShape = [&](int At) {
    std::string S;
    for (int K = 0; K <= Count; ++K) {
      if (K == At) S += " [label 1]";
      if (K < Count) S += K % 3 == 1 ? " Push" : " Stop";
    }
    return S;
  };
  for (int Off = 1; Off <= RunSize + 1; ++Off) { // forward: Jump, then the run
    TSWFActionList L;
    ASSERT_TRUE(Read(Cat({Jump(static_cast<int16_t>(Off)), Run, {0}}), L));
    auto It = std::find(Starts.begin(), Starts.end(), Off);
    const int At = Off == RunSize ? Count : It == Starts.end() ? -1 : static_cast<int>(It - Starts.begin());
    EXPECT_EQ(Shape(L), "Jump" + RunShape(At)) << Off;
    if (At < 0) {
      EXPECT_EQ(LabelOf(*L[0]), "Error Size offset: " + std::to_string(Off)) << Off;
    }
  }
  for (int Back = 0; Back <= RunSize + 1; ++Back) { // backward: the run, then Jump to Back bytes before it
    TSWFActionList L;
    const int Off = -(5 + Back);
    ASSERT_TRUE(Read(Cat({Run, Jump(static_cast<int16_t>(Off)), {0}}), L));
    const int Target = RunSize - Back;
    auto It = std::find(Starts.begin(), Starts.end(), Target);
    const int At = Back == 0 ? Count : It == Starts.end() ? -1 : static_cast<int>(It - Starts.begin());
    EXPECT_EQ(Shape(L), (RunShape(At) + " Jump").substr(1)) << Back;
    if (At < 0) {
      EXPECT_EQ(LabelOf(*L.back()), "Error Size offset: " + std::to_string(Off)) << Back;
    }
  }
}

TEST(ActionListRead, MarkerStateAfterResolution) {
  TSWFActionList L;
  ASSERT_TRUE(Read(Cat({Stop, Jump(-5), Jump(2), PushInt(1), Jump(0), {0}}), L));
  ASSERT_EQ(Shape(L), "Stop [label 1] Jump Jump Push Jump");
  auto& Back = static_cast<TSWFOffsetMarker&>(*L[1]);
  EXPECT_TRUE(Back.Placed);
  EXPECT_TRUE(Back.JumpBack);
  EXPECT_FALSE(Back.ComputeOffset);
  EXPECT_EQ(L[2]->AsBranch()->Marker(), &Back);
  EXPECT_TRUE(L[2]->AsBranch()->StaticOffset);
  // Unresolved: the label reports the offset; the marker stays with its branch.
  EXPECT_EQ(LabelOf(*L[3]), "Error Size offset: 2");
  EXPECT_FALSE(L[3]->AsBranch()->Marker()->Placed);
  EXPECT_TRUE(L[3]->AsBranch()->OwnsMarker(0));
  EXPECT_EQ(LabelOf(*L[5]), ""); // offset 0
}

TEST(ActionListRead, TryLabelsShareTheirNumber) {
  // Jump first, then Try with catch (1 byte) and finally (1 byte) blocks after a 1-byte try block.
  Bytes Try{0x8F, 8, 0, 0x03, 1, 0, 1, 0, 1, 0, 0};
  TSWFActionList L;
  ASSERT_TRUE(Read(Cat({Jump(0x0B), Try, Stop, Play, Stop, {0}}), L));
  EXPECT_EQ(Shape(L), "Jump Try [label 1] Stop [Try 2] Play [Catch 2] Stop [Finally 2]");
  auto& T = static_cast<TSWFActionTry&>(*L[1]);
  EXPECT_EQ(LabelOf(T, 0), "Try 2");
  EXPECT_EQ(LabelOf(T, 1), "Catch 2");
  EXPECT_EQ(LabelOf(T, 2), "Finally 2");
  EXPECT_EQ(LabelOf(*L[0]), "label 1");
  // An empty catch block: its marker stands with the try marker; without the flag it gets none.
  Bytes Try2{0x8F, 8, 0, 0x01, 1, 0, 0, 0, 0, 0, 0};
  TSWFActionList L2;
  ASSERT_TRUE(Read(Cat({Try2, Stop, {0}}), L2));
  EXPECT_EQ(Shape(L2), "Try Stop [Try 1] [Catch 1]");
  EXPECT_EQ(L2[0]->AsBranch()->Marker(2), nullptr);
}

TEST(ActionListRead, RawRecords) {
  struct Case {
    const char* Name;
    Bytes Data;
    std::string Shape;
    bool Ended;
  } Cases[] = {
      {"unknown code below 0x80", {0x01, 0x07, 0}, "ByteCode Stop", true},
      {"unknown code with a body", {0x89, 2, 0, 0xAA, 0xBB, 0x07, 0}, "ByteCode Stop", true},
      {"pseudo-codes met in a stream", {0xFE, 1, 0, 0xAA, 0xFF, 0, 0, 0x07, 0}, "ByteCode ByteCode Stop", true},
      {"length past the end", {0x07, 0x96, 9, 0, 0, 'a', 0}, "Stop ByteCode", false},
      {"header cut", {0x07, 0x96, 9}, "Stop ByteCode", false},
      // Values that run past the Length, or do not fill it, or a type outside the table.
      {"push values past its length", {0x96, 2, 0, 7, 1, 0x07, 0}, "ByteCode Stop", true},
      {"push type above 9", {0x96, 1, 0, 12, 0}, "ByteCode", true},
      // Known actions whose bodies would not write back the same.
      {"reserved bits set", {0x9A, 1, 0, 0x3C, 0}, "ByteCode", true},
      {"call with a body", {0x9E, 1, 0, 5, 0}, "ByteCode", true},
      {"jump with extra bytes", {0x99, 3, 0, 0, 0, 9, 0}, "ByteCode", true},
      {"constant pool count too small", {0x88, 5, 0, 1, 0, 'a', 0, 'b', 0}, "ByteCode", true},
      {"constant pool count too large", {0x88, 4, 0, 3, 0, 'a', 0, 0}, "ByteCode", true},
      {"goto frame 2 reserved bits", {0x9F, 1, 0, 0x05, 0}, "ByteCode", true},
      {"define function 2 reserved bits", {0x8E, 9, 0, 'f', 0, 0, 0, 0, 0, 0x02, 0, 0, 0}, "ByteCode", true},
      {"try reserved bits", {0x8F, 8, 0, 0x08, 0, 0, 0, 0, 0, 0, 0, 0}, "ByteCode", true},
      {"string without its terminator", {0x8C, 2, 0, 'a', 'b', 0}, "ByteCode", true},
      {"goto frame cut short", {0x81, 1, 0, 5, 0}, "ByteCode", true},
      {"push of a signalling NaN single", {0x96, 5, 0, 1, 0x01, 0x00, 0x80, 0x7F, 0}, "ByteCode", true},
      {"push of a string read as null", {0x96, 15, 0, 0, 'F', 'l', 'a', 's', 'h', 'V', 'a', 'r', '_', 'n', 'u', 'l', 'l', 0, 0},
       "ByteCode", true},
      // Stored strings that only look like the renamed ones stay typed.
      {"push of the string null", {0x96, 6, 0, 0, 'n', 'u', 'l', 'l', 0, 0}, "Push", true},
  };
  for (auto& C : Cases) {
    TSWFActionList L;
    EXPECT_EQ(Read(C.Data, L), C.Ended) << C.Name;
    EXPECT_EQ(Shape(L), C.Shape) << C.Name;
    Bytes Back = Write(L);
    if (C.Ended) Back.push_back(0);
    EXPECT_EQ(Back, C.Data) << C.Name;
  }
}

// Whatever a record holds, a list read from binary writes back byte for byte: records the classes
// take as exact without writing them must really be. Damaged copies of well-formed records of every
// operand class (bytes and Length changed at random) go through the reader.
TEST(ActionListRead, DamagedRecordsWriteBackTheSame) {
  const Bytes Records[] = {
      {0x81, 2, 0, 7, 0},                                                  // GotoFrame
      {0x83, 6, 0, 'u', 'r', 'l', 0, 't', 0},                              // GetUrl
      {0x8A, 3, 0, 1, 0, 2},                                               // WaitForFrame
      {0x8B, 3, 0, 'm', 'c', 0},                                           // SetTarget
      {0x8C, 2, 0, 'a', 0},                                                // GoToLabel
      {0x87, 1, 0, 3},                                                     // StoreRegister
      {0x8D, 1, 0, 4},                                                     // WaitForFrame2
      {0x9A, 1, 0, 0x81},                                                  // GetURL2
      {0x9F, 3, 0, 0x03, 5, 0},                                            // GotoFrame2
      {0x99, 2, 0, 0, 0},                                                  // Jump
      {0x9D, 2, 0, 0, 0},                                                  // If
      {0x94, 2, 0, 0, 0},                                                  // With
      {0x9B, 10, 0, 'f', 0, 2, 0, 'a', 0, 'b', 0, 0, 0},                   // DefineFunction
      {0x8E, 12, 0, 'f', 0, 1, 0, 3, 0x2A, 0x01, 1, 'x', 0, 0, 0},         // DefineFunction2
      {0x8F, 9, 0, 0x03, 0, 0, 0, 0, 0, 0, 'e', 0},                        // Try, catch name
      {0x8F, 8, 0, 0x04, 0, 0, 0, 0, 0, 0, 2},                             // Try, catch register
      {0x88, 7, 0, 2, 0, 'a', 0, 'b', 'c', 0},                             // ConstantPool
      {0x96, 23, 0, 0, 's', 0, 1, 0, 0, 0x80, 0x3F, 2, 3, 4, 1, 5, 0,      // Push: every type
       6, 0, 0, 0xF0, 0x3F, 0, 0, 0, 0},
      {0x96, 14, 0, 7, 1, 2, 3, 4, 8, 9, 9, 1, 2, 0, 'n', 'u', 0},
  };
  uint32_t Seed = 12345;
  auto Next = [&Seed] { return Seed = Seed * 1103515245u + 12345u, Seed >> 16; };
  int Typed = 0;
  for (const Bytes& R : Records) {
    for (int Round = 0; Round < 300; ++Round) {
      Bytes D = R;
      int Changes = 1 + static_cast<int>(Next() % 3);
      for (int C = 0; C < Changes; ++C) {
        size_t At = 3 + Next() % (D.size() - 2); // a body byte, or one past the end
        switch (Next() % 4) {
        case 0: if (At < D.size()) D[At] ^= static_cast<uint8_t>(1u << (Next() % 8)); break;
        case 1: if (At < D.size()) D[At] = static_cast<uint8_t>(Next()); break;
        case 2: D.insert(D.begin() + static_cast<std::ptrdiff_t>(std::min(At, D.size())), static_cast<uint8_t>(Next())); break;
        default: if (At < D.size() && D.size() > 3) D.erase(D.begin() + static_cast<std::ptrdiff_t>(At)); break;
        }
      }
      if (Next() % 4 == 0) D[1] = static_cast<uint8_t>(D[1] + (Next() % 3) - 1); // a Length off by one
      Bytes Data = Cat({D, Stop, {0}});
      TMemoryStream M;
      M.SetPointer(Data.data(), static_cast<int64_t>(Data.size()));
      TBitsEngine BE(M);
      TSWFActionList L;
      bool Ended = ReadActionList(BE, L, static_cast<int64_t>(Data.size()));
      Bytes Back = Write(L);
      if (Ended) Back.push_back(0);
      // The list ends at the first end code, which a damaged record may bring forward.
      ASSERT_EQ(Back, Bytes(Data.begin(), Data.begin() + M.Position())) << "record " << std::hex << int(R[0]) << ", round " << std::dec << Round;
      if (!L.empty() && L[0]->ActionCode == R[0]) ++Typed;
    }
  }
  EXPECT_GT(Typed, 500); // many damaged records still read as their class
}

TEST(ActionListRead, GetUrlConvertsItsUrlOutsideUTF8) {
  // The URL is written as UTF-8: under CP1252 a stored byte 0xE9 would come back as two bytes, so
  // the record stays raw; under UTF-8 it is taken as it is.
  Bytes Data{0x83, 4, 0, 'a', 0xE9, 0, 0, 0};
  TSWFActionList L;
  ASSERT_TRUE(Read(Data, L));
  EXPECT_EQ(Shape(L), "GetURL");
  SetSystemCodePage("CP1252");
  TSWFActionList L2;
  Read(Data, L2);
  SetSystemCodePage("");
  EXPECT_EQ(Shape(L2), "ByteCode");
  Bytes Back = Write(L2);
  Back.push_back(0);
  EXPECT_EQ(Back, Data);
}

TEST(ActionListRead, RawRecordsCountTheirRealSize) {
  // Jump over an unknown 5-byte record lands on Play.
  TSWFActionList L;
  ASSERT_TRUE(Read(Cat({Jump(5), {0x89, 2, 0, 1, 2}, Play, {0}}), L));
  EXPECT_EQ(Shape(L), "Jump ByteCode [label 1] Play");
  EXPECT_EQ(ActionSize(*L[1]), 5u);
}

TEST(ActionListRead, StaysWithinMaxLength) {
  Bytes Data = Cat({Stop, PushInt(1), Play, {0}});
  TMemoryStream M;
  M.SetPointer(Data.data(), static_cast<int64_t>(Data.size()));
  TBitsEngine BE(M);
  TSWFActionList L;
  // Five bytes: Stop, then the Push cut after its header and one body byte.
  EXPECT_FALSE(ReadActionList(BE, L, 5));
  EXPECT_EQ(M.Position(), 5);
  EXPECT_EQ(Shape(L), "Stop ByteCode");
  EXPECT_EQ(Write(L), Bytes(Data.begin(), Data.begin() + 5));
  // A negative or zero length reads nothing.
  TSWFActionList L2;
  M.SetPosition(0);
  EXPECT_FALSE(ReadActionList(BE, L2, -3));
  EXPECT_TRUE(L2.empty());
  EXPECT_EQ(M.Position(), 0);
}

TEST(ActionListRead, FindActionListEnd) {
  Bytes Data = Cat({{0xAA}, Stop, {0x96, 2, 0, 0, 0}, {0}, Play});
  TMemoryStream M;
  M.SetPointer(Data.data(), static_cast<int64_t>(Data.size()));
  TBitsEngine BE(M);
  M.SetPosition(1);
  EXPECT_EQ(FindActionListEnd(BE), 8); // the Push body's zero byte is skipped
  EXPECT_EQ(M.Position(), 1);
  // No end code: the start position.
  Bytes NoEnd = Cat({Stop, {0x96, 9, 0, 0}});
  M.SetPointer(NoEnd.data(), static_cast<int64_t>(NoEnd.size()));
  EXPECT_EQ(FindActionListEnd(BE), 0);
  EXPECT_EQ(M.Position(), 0);
}

// ---- writing from markers ----

TEST(ActionListWrite, MarkersComputeOffsets) {
  // Built in code: a forward If and a backward Jump around a Push.
  TSWFActionList L;
  auto Back = std::make_unique<TSWFActionJump>();
  auto Fwd = std::make_unique<TSWFActionIf>();
  TSWFOffsetMarker* Top = Back->GetMarker();
  TSWFOffsetMarker* End = Fwd->GetMarker();
  End->JumpBack = false;
  TSWFActionJump* J = Back.get();
  L.push_back(J->ReleaseMarker());
  L.push_back(std::move(Fwd));
  L.push_back(std::make_unique<TSWFActionPush>());
  L.push_back(std::move(Back));
  L.push_back(L[1]->AsBranch()->ReleaseMarker());
  Bytes Expect = Cat({If(8), {0x96, 0, 0}, Jump(-13)});
  EXPECT_EQ(Write(L), Expect);
  EXPECT_TRUE(Top->Placed);
  EXPECT_EQ(Write(L), Expect); // a second write gives the same bytes
  // A static offset wins over the marker.
  J->SetOffset(-1);
  EXPECT_EQ(Write(L), Cat({If(8), {0x96, 0, 0}, Jump(-1)}));
}

TEST(ActionListWrite, DistanceOutOfRangeIsAnError) {
  std::string Big(40000, 'x');
  TSWFActionList L;
  FromXML("<L><Jump Label='a'/><Push><Variable Type='str'>" + Big + "</Variable></Push><Offset Label='a'/></L>", L);
  EXPECT_THROW(Write(L), EFormatError);
  // A body that does not fit the 16-bit length.
  auto P = std::make_unique<TSWFActionConstantPool>();
  P->ConstantPool.assign(2, Big);
  TSWFActionList L2;
  L2.push_back(std::move(P));
  EXPECT_THROW(Write(L2), EFormatError);
}

// ---- XML ----

TEST(ActionListXML, ForwardAndBackwardLabels) {
  TSWFActionList L;
  FromXML("<L><Offset Label='top'/><If Label='END'/><Push/><Jump Label='top'/><Offset Label='end'/><Stop/></L>", L);
  EXPECT_EQ(Shape(L), "[top] If Push Jump [END] Stop"); // the If's own marker took the element's place
  EXPECT_EQ(L[1]->AsBranch()->Marker(), L[4].get()); // labels match ignoring case
  EXPECT_FALSE(L[1]->AsBranch()->StaticOffset);
  // If: 2 zero bytes first, patched with the distance to the marker from the end of the If.
  EXPECT_EQ(Write(L), Cat({If(8), {0x96, 0, 0}, Jump(-13), Stop}));
}

TEST(ActionListXML, UnresolvedLabels) {
  TSWFActionList L;
  // No such label, an empty label, a second branch naming a taken label, an unknown element.
  FromXML("<L><Jump Label='nowhere'/><If Label=''/><Jump Label='a'/><If Label='a'/><Bogus/><With Label='zz'/>"
          "<Offset Label='a'/><Stop/></L>",
          L);
  EXPECT_EQ(Shape(L), "Jump If Jump If With [a] Stop");
  for (int I : {0, 1, 3}) {
    EXPECT_TRUE(L[I]->AsBranch()->StaticOffset) << I;
    EXPECT_EQ(L[I]->AsBranch()->TargetNumber(0), 0) << I;
  }
  EXPECT_EQ(L[2]->AsBranch()->Marker(), L[5].get());
  EXPECT_FALSE(L[4]->AsBranch()->Marker()->Placed);
  EXPECT_EQ(Write(L), Cat({Jump(0), If(0), Jump(10), If(0), {0x94, 2, 0, 0, 0}, Stop}));
}

// A list with a function holding a loop, a With block and a try/catch/finally, as a compiler writes it.
Bytes Program() {
  Bytes Body = Cat({{0x96, 2, 0, 4, 1}, {0x12}, If(-11), {0x3E}});      // 12 bytes, looping to its start
  Bytes Func = Cat({{0x9B, 8, 0, 'f', 0, 1, 0, 'x', 0}, {12, 0}, Body}); // DefineFunction f(x), CodeSize 12
  Bytes With = Cat({{0x94, 2, 0, 1, 0}, Stop});
  Bytes Try = Cat({{0x8F, 9, 0, 0x03, 6, 0, 1, 0, 1, 0, 'e', 0}, Jump(1), Play, Stop, Play});
  return Cat({Func, With, Try, Jump(-static_cast<int16_t>(Func.size() + With.size() + Try.size() + 5)), {0}});
}

TEST(ActionListXML, RoundTripWritesTheOriginalBytes) {
  Bytes Orig = Program();
  TSWFActionList L;
  ASSERT_TRUE(Read(Orig, L));
  EXPECT_EQ(Shape(L), "[label 6] DefineFunction [label 2] Push Not If Return [label 1] With Stop [label 3] Try Jump Play "
                      "[Try 4] [label 5] Stop [Catch 4] Play [Finally 4] Jump");
  Bytes Body(Orig.begin(), Orig.end() - 1);
  std::string Text = ToXML(L);
  TSWFActionList X;
  FromXML(Text, X);
  EXPECT_EQ(Shape(X), Shape(L));
  for (auto& A : X)
    if (TSWFBranch* B = A->AsBranch()) {
      EXPECT_FALSE(B->StaticOffset) << ActionElementName(*A);
    }
  EXPECT_EQ(Write(X), Body);
  EXPECT_EQ(ToXML(X), Text);
}

TEST(ActionListXML, UnresolvedBinaryBranchesKeepTheirNumbers) {
  // Into a record, past the list, a Try whose catch block runs past the list, a Try with a
  // catch size but no catch flag: none of it has a marker, all of it must come back.
  Bytes Orig = Cat({Jump(2), PushInt(1), {0x94, 2, 0, 40, 0}, {0x8F, 8, 0, 0x01, 1, 0, 30, 0, 0, 0, 0}, Stop,
                    {0x8F, 8, 0, 0x00, 1, 0, 4, 0, 0, 0, 0}, Play});
  TSWFActionList L;
  ASSERT_FALSE(Read(Orig, L));
  std::string Text = ToXML(L);
  EXPECT_NE(Text.find("Error Size offset: 2"), std::string::npos);
  EXPECT_NE(Text.find("BranchOffset=\"2\""), std::string::npos);
  TSWFActionList X;
  FromXML(Text, X);
  EXPECT_EQ(Write(X), Orig);
}

// Body sizes known without writing are the sizes a write gives; sizes only a write can tell are -1.
TEST(ActionListXML, BodySizeIsTheWrittenSize) {
  TSWFActionList L;
  FromXML("<L><GotoFrame Frame='3'/><GetUrl URL='u&#233;' Target='t'/><WaitForFrame Frame='1' SkipCount='2'/>"
          "<SetTarget TargetName='abc'/><GoToLabel Label='x'/><StoreRegister RegisterNumber='1'/>"
          "<WaitForFrame2 SkipCount='1'/><GetURL2 Method='POST' LoadTargetFlag='true' LoadVariablesFlag='false'/>"
          "<GotoFrame2 PlayFlag='true'/><GotoFrame2 PlayFlag='false' SceneBias='7'/>"
          "<ConstantPool><Variable>a</Variable><Variable/><Variable>bcd</Variable></ConstantPool>"
          "<Push><Variable Type='str'>s</Variable><Variable Type='float'>1.5</Variable><Variable Type='null'/>"
          "<Variable Type='undef'/><Variable Type='reg'>2</Variable><Variable Type='bool'>true</Variable>"
          "<Variable Type='double'>2.5</Variable><Variable Type='int'>-4</Variable><Variable Type='const8'>9</Variable>"
          "<Variable Type='const16'>300</Variable><Variable>17</Variable></Push><Call/><Add/>"
          "<DefineFunction Name='f' CodeSize='5'><Variable>x</Variable><Variable>yy</Variable></DefineFunction>"
          "<DefineFunction2 Name='g' RegisterCount='3' CodeSize='1'><Variable Register='1'>p</Variable></DefineFunction2>"
          "<Try Catch='e' TrySize='1' CatchLabel='c'/><Try Catch='2' TrySize='1' FinallyLabel='f' CatchSize='0' FinallySize='0'/>"
          "<Jump BranchOffset='-3'/><If BranchOffset='4'/><With Size='2'/></L>",
          L);
  ASSERT_EQ(L.size(), 21u); // every element taken
  auto Stale = std::make_unique<TSWFActionPush>(); // a value the type names otherwise: converted on writing
  Stale->AddValue(int64_t(5));
  TSWFActionPush::SetValueType(Stale->Values[0], pvString);
  L.push_back(std::move(Stale));
  auto Raw = std::make_unique<TSWFActionByteCode>();
  Raw->Data = {1, 2, 3};
  L.push_back(std::move(Raw));
  int Known = 0;
  for (auto& A : L) {
    if (A->ActionCode < 0x80) continue; // the code alone
    const int64_t Size = A->BodySize();
    if (A->ActionCode == 0x83 && !SystemCodePageIsUTF8()) continue;
    ASSERT_GE(Size, 0) << ActionElementName(*A);
    Bytes Record = test::Written([&](TBitsEngine& BE) { A->WriteToStream(BE); });
    const size_t Header = A->ActionCode == actByteCode ? 0 : 3;
    EXPECT_EQ(Record.size(), static_cast<size_t>(Size) + Header) << ActionElementName(*A);
    ++Known;
  }
  EXPECT_EQ(Known, static_cast<int>(L.size()) - 1 - (SystemCodePageIsUTF8() ? 0 : 1)); // all but Add

  // Only a write tells: a number stored from a text, and branches whose markers compute the offset.
  auto Text = std::make_unique<TSWFActionPush>();
  Text->AddValue(std::string("12"));
  TSWFActionPush::SetValueType(Text->Values[0], pvInteger);
  EXPECT_EQ(Text->BodySize(), -1);
  TSWFActionList B;
  FromXML("<L><Offset Label='a'/><Jump Label='a'/><With Label='a'/><DefineFunction Name='f' Label='b'/>"
          "<DefineFunction2 Name='g' RegisterCount='0' Label='b'/><Try TryLabel='t'/><Offset Label='t'/><Offset Label='b'/></L>",
          B);
  for (auto& A : B)
    if (A->AsBranch()) EXPECT_EQ(A->BodySize(), -1) << ActionElementName(*A);
}

// A list read from bytes and then edited: a branch whose target the edit moved carries its number;
// one whose target stayed in place does not.
TEST(ActionListXML, EditedListKeepsMovedNumbers) {
  Bytes Orig = Cat({If(8), PushInt(1), Jump(-13), Stop});
  for (bool Edit : {false, true}) {
    TSWFActionList L;
    ASSERT_FALSE(Read(Orig, L));
    ASSERT_EQ(Shape(L), "If [label 2] Push [label 1] Jump Stop");
    if (Edit) static_cast<TSWFActionPush&>(*L[2]).Values[0].Value = std::string("longer");
    if (Edit) static_cast<TSWFActionPush&>(*L[2]).Values[0].ValueType = pvString;
    std::string Text = ToXML(L);
    EXPECT_EQ(Text.find("BranchOffset=\"8\"") != std::string::npos, Edit) << Text;
    EXPECT_EQ(Text.find("BranchOffset=\"-13\"") != std::string::npos, Edit) << Text;
    // The record lengths are those of the edited list.
    EXPECT_EQ(L[2]->ActionLength, Edit ? 8 : 5);
    TSWFActionList X;
    FromXML(Text, X);
    Bytes Back = Write(X);
    if (!Edit) EXPECT_EQ(Back, Orig);
    else EXPECT_EQ(Back, Cat({If(8), {0x96, 8, 0, 0, 'l', 'o', 'n', 'g', 'e', 'r', 0}, Jump(-13), Stop}));
  }
}

TEST(ActionListXML, DataFiles) {
  Bytes Orig = Program();
  Bytes Body(Orig.begin(), Orig.end() - 1);
  std::string Dir = GetTempDirectory() + "quire_actions_" + std::to_string(::getpid()) + "/";
  ForceDirectories(Dir);
  for (uint8_t Type : {0, 1}) {
    TSWFActionList L;
    ASSERT_TRUE(Read(Orig, L));
    TXMLReadWriteSettings S;
    S.ExternalKinds = {dkActions};
    S.ActionsFileType = Type;
    S.BaseDir = Dir;
    S.DataDir = Dir + "data/";
    TXMLDocument Doc;
    TXMLNode N = Doc.AddRoot("DoAction");
    WriteActionListToXML(N, L, S);
    EXPECT_EQ(N.ChildElements().size(), 0u);
    EXPECT_EQ(N.GetString("FileType"), Type ? "bytecode" : "AC");
    std::string File = N.GetString("File");
    EXPECT_EQ(File, "data/actions0.dat");
    ASSERT_TRUE(FileExists(Dir + File));
    Bytes Stored = ReadFileBytes(Dir + File);
    if (Type == 1) EXPECT_EQ(Stored, Body);
    else EXPECT_EQ(std::string(Stored.begin(), Stored.begin() + 40), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n");
    TSWFActionList X;
    FromXML(Doc.SaveToString(), X, S);
    EXPECT_EQ(Write(X), Body) << int(Type);
    EXPECT_EQ(X.size(), Type ? 1u : L.size());
    // A missing file falls back to the element's own children (none here).
    DeleteFile(Dir + File);
    TSWFActionList Y;
    FromXML(Doc.SaveToString(), Y, S);
    EXPECT_TRUE(Y.empty());
  }
  // An empty list writes no file.
  TSWFActionList E;
  TXMLReadWriteSettings S;
  S.ExternalKinds = {dkActions};
  S.DataDir = Dir;
  TXMLDocument Doc;
  TXMLNode N = Doc.AddRoot("DoAction");
  WriteActionListToXML(N, E, S);
  EXPECT_FALSE(N.HasAttribute("File"));
  std::filesystem::remove_all(Dir);
}

// ---- copying ----

TEST(ActionListCopy, CopiesAreIndependentAndLinked) {
  Bytes Orig = Program();
  Bytes Body(Orig.begin(), Orig.end() - 1);
  TSWFActionList Copy;
  std::string SourceXML;
  {
    TSWFActionList L;
    ASSERT_TRUE(Read(Orig, L));
    SourceXML = ToXML(L);
    CopyActionList(L, Copy);
  } // the source is gone
  EXPECT_EQ(Write(Copy), Body);
  EXPECT_EQ(ToXML(Copy), SourceXML); // same labels, same links
  for (auto& A : Copy)
    if (TSWFBranch* B = A->AsBranch())
      for (size_t T = 0; T < B->TargetCount(); ++T)
        if (B->HasTarget(T)) {
          EXPECT_FALSE(B->OwnsMarker(T)) << ActionElementName(*A);
        }

  // A list from XML (markers computed) with an unresolved With copies too.
  TSWFActionList X, XC;
  FromXML("<L><If Label='a'/><With Label='none'/><Stop/><Offset Label='a'/></L>", X);
  CopyActionList(X, XC);
  EXPECT_EQ(Write(XC), Write(X));
  EXPECT_TRUE(XC[1]->AsBranch()->OwnsMarker(0));
  EXPECT_EQ(LabelOf(*XC[1]), "none");
}

} // namespace

namespace {

// Random bytes, mostly valid-looking records: whatever the reader makes of them, the list writes
// back exactly the bytes it consumed, and so does the list read back from its XML.
TEST(ActionListRead, ArbitraryBytesComeBackUnchanged) {
  static const uint8_t Codes[] = {0x07, 0x96, 0x99, 0x9D, 0x94, 0x9B, 0x8E, 0x8F, 0x88, 0x9A, 0x9F, 0x83, 0x8D, 0x9E, 0x89, 0x01, 0xFE, 0xFF};
  uint32_t Seed = 12345;
  auto Next = [&] { return Seed = Seed * 1103515245u + 12345u, (Seed >> 16) & 0x7FFF; };
  int WithBranches = 0;
  for (int Round = 0; Round < 3000; ++Round) {
    Bytes Data;
    size_t Records = 1 + Next() % 8;
    for (size_t R = 0; R < Records; ++R) {
      uint8_t Code = Codes[Next() % std::size(Codes)];
      Data.push_back(Code);
      if (Code < 0x80) continue;
      if ((Code == 0x99 || Code == 0x9D || Code == 0x94) && Next() % 4 != 0) { // branches that often land
        auto Off = static_cast<int16_t>(static_cast<int>(Next() % 41) - (Code == 0x94 ? 0 : 20));
        Data.insert(Data.end(), {2, 0, static_cast<uint8_t>(Off), static_cast<uint8_t>(Off >> 8)});
        continue;
      }
      if (Code == 0x8F && Next() % 2) { // Try: flags, three small sizes, register
        Data.insert(Data.end(), {8, 0, static_cast<uint8_t>(4 | Next() % 4)});
        for (int I = 0; I < 3; ++I) Data.insert(Data.end(), {static_cast<uint8_t>(Next() % 6), 0});
        Data.push_back(1);
        continue;
      }
      size_t Len = Next() % 12;
      Data.push_back(static_cast<uint8_t>(Next() % 4 == 0 ? Next() % 256 : Len));
      Data.push_back(Next() % 16 == 0 ? 1 : 0);
      for (size_t I = 0; I < Len; ++I) Data.push_back(static_cast<uint8_t>(Next() % 3 == 0 ? Next() % 256 : Next() % 8));
    }
    if (Next() % 2) Data.push_back(0);
    TSWFActionList L;
    TMemoryStream M;
    M.SetPointer(Data.data(), static_cast<int64_t>(Data.size()));
    TBitsEngine BE(M);
    bool Ended = ReadActionList(BE, L, static_cast<int64_t>(Data.size()));
    Bytes Consumed(Data.begin(), Data.begin() + M.Position() - (Ended ? 1 : 0));
    ASSERT_EQ(Write(L), Consumed) << test::Hex(Data);
    for (auto& A : L) WithBranches += A->ActionCode == actOffsetMarker;
    TSWFActionList X;
    std::string Text = ToXML(L);
    ASSERT_NO_THROW(FromXML(Text, X)) << Text;
    ASSERT_EQ(Write(X), Consumed) << test::Hex(Data) << "\n" << Text;
  }
  EXPECT_GT(WithBranches, 100); // the inputs did exercise branch resolution
}

} // namespace
