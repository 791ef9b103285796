/*
 * Tests for the button tags DefineButton (7), DefineButton2 (34), DefineButtonSound (17) and
 * DefineButtonCxform (23). Bodies are built from spaced hex with H and read by ReadBody with
 * action parsing on or off. Body writes them back without a header, and XMLText and FromXML carry
 * them through XML. ExpectKept runs the binary and XML tag checks in both action modes and
 * requires byte-identical results. The cases cover state and condition bit layouts, ActionOffset
 * and CondActionSize handling, record flags, kept extra bytes, refused forms, deep copies, the XML
 * read handler and, when a corpus is found, a sweep over its movies.
 */
#include <gtest/gtest.h>

#include <array>
#include <iostream>
#include <map>
#include <set>

#include "swf/core/XmlHelpers.h"
#include "swf/reader/TagCheck.h"
#include "swf/tags/Buttons.h"
#include "test_support.h"

using namespace quire;
using quire::test::Bytes;
using quire::test::Hex;

namespace {

// "0A FF ..." as bytes.
Bytes H(const std::string& Text) {
  // Spaces only group the digits; HexTextToBin gets the bare hex.
  std::string Digits;
  for (char C : Text)
    if (C != ' ') Digits += C;
  return HexTextToBin(Digits);
}

// The body a tag writes (header skipped).
Bytes Body(TSWFObject& T) {
  TMemoryStream M;
  TBitsEngine BE(M);
  // FlushLastByte(true) is called so any pending bits are in the returned bytes.
  T.WriteTagBody(BE);
  BE.FlushLastByte(true);
  return M.TakeBytes();
}

std::unique_ptr<TSWFObject> ReadBody(uint16_t Code, const Bytes& B, bool Parse = false) {
  std::unique_ptr<TSWFObject> T = CreateSWFObject(Code);
  // Parse is set before reading: without it the actions stay as one raw actByteCode action, as the
  // tests below expect.
  T->SetParseActions(Parse);
  TMemoryStream M;
  M.SetPointer(B.data(), static_cast<int64_t>(B.size()));
  TBitsEngine BE(M);
  T->BodySize = static_cast<uint32_t>(B.size());
  T->ReadFromStream(BE);
  return T;
}

std::unique_ptr<TSWFObject> FromXML(uint16_t Code, const std::string& Text) {
  TXMLDocument Doc;
  Doc.LoadFromString(Text);
  TXMLReadWriteSettings S;
  std::unique_ptr<TSWFObject> R = CreateSWFObject(Code);
  R->ReadFromXML(Doc.DocumentElement(), S);
  return R;
}

std::string XMLText(TSWFObject& T) {
  TXMLDocument Doc;
  // The root element takes the name TagElementName gives the tag, which is what FromXML reads
  // back.
  TXMLNode N = Doc.AddRoot(TagElementName(T).c_str());
  TXMLReadWriteSettings S;
  T.WriteToXML(N, S);
  return N.XML();
}

// The tag read back from its own XML.
std::unique_ptr<TSWFObject> ThroughXML(TSWFObject& T) { return FromXML(T.TagID, XMLText(T)); }

// A reference dynamic_cast throws std::bad_cast when the object is not a T, which fails the test.
template <class T> T& As(std::unique_ptr<TSWFObject>& P) { return dynamic_cast<T&>(*P); }

// Both round trips of a stored body give back exactly its bytes, with and without parsing.
void ExpectKept(uint16_t Code, const Bytes& B, const std::string& What) {
  TTagCheckOptions Opt;
  // Version 8 matches the MinVersion that the filter records below report.
  Opt.Version = 8;
  for (bool Parse : {false, true}) {
    Opt.ParseActions = Parse;
    TTagCheckResult R = CheckTagBinary(Code, B.data(), static_cast<uint32_t>(B.size()), false, Opt);
    EXPECT_EQ(R.Result, TTagCheck::Identical) << What << ": binary " << TagCheckName(R.Result) << " " << R.Message;
    R = CheckTagXML(Code, B.data(), static_cast<uint32_t>(B.size()), false, Opt);
    EXPECT_EQ(R.Result, TTagCheck::Identical) << What << ": XML " << TagCheckName(R.Result) << " " << R.Message;
  }
}

std::unique_ptr<TSWFAction> Action(int Code) { return CreateActionByCode(Code); }

// A record of Up and Over for character 1 at depth 2 with an identity matrix.
TSWFButtonRecord& AddPlainRecord(TSWFBasedButton& B) {
  TSWFButtonRecord& R = B.AddRecord();
  R.ButtonState = bsUp | bsOver;
  R.CharacterID = 1;
  R.Depth = 2;
  return R;
}

// ---- States and transitions ----

TEST(Buttons, StateNamesAndFlagBits) {
  // Text lists states in the order Up, Down, Over, HitTest. Parsing ignores case and spaces and
  // drops unknown and empty items; the empty set gives "".
  EXPECT_EQ(ButtonStatesToText(bsUp | bsHitTest), "Up, HitTest");
  EXPECT_EQ(ButtonStatesFromText(" up ,  hittest"), bsUp | bsHitTest);
  EXPECT_EQ(ButtonStatesToText(bsAllStates), "Up, Down, Over, HitTest");
  EXPECT_EQ(ButtonStatesFromText("Over,Bogus,"), bsOver);
  EXPECT_EQ(ButtonStatesToText(0), "");
  // The state bits of the record's flag byte: HitTest 3, Down 2, Over 1, Up 0.
  struct Case {
    uint8_t State;
    uint8_t Flag;
  } Cases[] = {{bsUp, 0x01}, {bsOver, 0x02}, {bsDown, 0x04}, {bsHitTest, 0x08}};
  for (const Case& C : Cases) {
    TSWFButtonRecord R;
    R.ButtonState = C.State;
    // Only the first byte, the record's flag byte, is checked.
    Bytes B = quire::test::Written([&](TBitsEngine& BE) { R.WriteRecord(BE, false); });
    EXPECT_EQ(B[0], C.Flag) << ButtonStatesToText(C.State);
  }
}

TEST(Buttons, ConditionBitsAndNames) {
  struct Case {
    uint16_t Condition;
    uint8_t First, Second;
  } Cases[] = {
      {bcaIdleToOverUp, 0x01, 0},      {bcaOverUpToIdle, 0x02, 0},      {bcaOverUpToOverDown, 0x04, 0},
      {bcaOverDownToOverUp, 0x08, 0},  {bcaOutDownToOverDown, 0x20, 0}, {bcaOverDownToOutDown, 0x10, 0},
      {bcaOutDownToIdle, 0x40, 0},     {bcaIdleToOverDown, 0x80, 0},    {bcaOverDownToIdle, 0x00, 0x01},
  };
  // Each condition sets one bit: eight in byte 0, with OutDownToOverDown at 0x20 and
  // OverDownToOutDown at 0x10, and OverDownToIdle at bit 0 of byte 1. Reading zero key bits sets
  // Key to 0.
  for (const Case& C : Cases) {
    uint8_t B[2];
    ButtonConditionBytes(C.Condition, 0, B);
    EXPECT_EQ(B[0], C.First) << ButtonConditionsToText(C.Condition);
    EXPECT_EQ(B[1], C.Second) << ButtonConditionsToText(C.Condition);
    uint8_t Key = 99;
    EXPECT_EQ(ButtonConditionsOfBytes(B, Key), C.Condition);
    EXPECT_EQ(Key, 0);
  }
  // The key code takes bits 7..1 of the second byte.
  uint8_t B[2];
  // Key 0x7F shifted left one gives 0xFE, and the OverDownToIdle bit 0x01 makes 0xFF.
  ButtonConditionBytes(bcaOverDownToIdle, 0x7F, B);
  EXPECT_EQ(B[1], 0xFF);
  uint8_t Key = 0;
  EXPECT_EQ(ButtonConditionsOfBytes(B, Key), bcaOverDownToIdle);
  EXPECT_EQ(Key, 0x7F);

  EXPECT_EQ(ButtonConditionsToText(bcaAllConditions),
            "IdleToOverUp, OverUpToIdle, OverUpToOverDown, OverDownToOverUp, OutDownToOverDown, OverDownToOutDown, "
            "OutDownToIdle, IdleToOverDown, OverDownToIdle");
  // Parsing ignores case and spaces and drops unknown names.
  EXPECT_EQ(ButtonConditionsFromText(" overdowntoidle , IDLETOOVERUP,Bogus"), bcaOverDownToIdle | bcaIdleToOverUp);
}

// ---- DefineButton2 layout ----

TEST(Buttons, DefineButton2WithoutConditionsHasActionOffsetZero) {
  TSWFDefineButton2 B;
  B.ButtonID = 5;
  AddPlainRecord(B);
  // Flags 0, ActionOffset 0, the record (with an empty CXFORMWITHALPHA), the end byte, nothing more.
  EXPECT_EQ(Hex(Body(B)), Hex(H("05 00 00 00 00  03 01 00 02 00 00 00  00")));
  // After writing, the record reports a colour transform although none was set.
  EXPECT_TRUE(B.Record(0).HasColorTransform);
}

TEST(Buttons, DefineButton2ConditionSizesAndActionOffset) {
  TSWFDefineButton2 B;
  B.ButtonID = 5;
  B.TrackAsMenu = true;
  AddPlainRecord(B);
  // The first condition's size 06 covers its size field, the condition bytes 08 00, the Stop
  // action 07 and the end code 00.
  B.AddCondAction(bcaOverDownToOverUp).Actions.push_back(Action(0x07));          // Stop
  B.AddCondAction(bcaOverUpToOverDown, 13).Actions.push_back(Action(0x06));      // Play on key 13
  // ActionOffset = 2 + 7 record bytes + 1 = 10; the first condition's size counts its own 6
  // bytes; the last one's size is 0.
  const Bytes Want = H("05 00 01 0A 00  03 01 00 02 00 00 00  00  06 00 08 00 07 00  00 00 04 1A 06 00");
  // The second condition is 04 for OverUpToOverDown and 1A = 13 << 1 for the key, then Play 06 and
  // the end code.
  EXPECT_EQ(Hex(Body(B)), Hex(Want));

  for (bool Parse : {false, true}) {
    auto T = ReadBody(34, Want, Parse);
    auto& R = As<TSWFDefineButton2>(T);
    EXPECT_TRUE(R.TrackAsMenu);
    ASSERT_EQ(R.Actions.size(), 2u);
    EXPECT_EQ(R.CondAction(0).Conditions, bcaOverDownToOverUp);
    EXPECT_EQ(R.CondAction(1).Conditions, bcaOverUpToOverDown);
    EXPECT_EQ(R.CondAction(1).KeyCode, 13);
    ASSERT_EQ(R.CondAction(0).Actions.size(), 1u);
    // Unparsed, the actions stay one raw action with code actByteCode; both modes write the same
    // body back.
    EXPECT_EQ(R.CondAction(0).Actions[0]->ActionCode, Parse ? 0x07 : actByteCode);
    EXPECT_EQ(Hex(Body(R)), Hex(Want));
  }
  ExpectKept(34, Want, "two conditions");

  B.CondAction(0).KeyCode = 200;
  // 200 does not fit in the 7 key bits, so writing throws.
  EXPECT_THROW(Body(B), EFormatError);
}

// Stored forms that the model keeps, and ActionOffset / CondActionSize values that cannot be
// taken as what they claim.
TEST(Buttons, DefineButton2OffsetsAndSizes) {
  // Each kept body has bytes the model holds, for example in PaddingData or TrailingData, so they
  // are written back unchanged.
  struct Kept {
    const char* What;
    const char* Body;
  } KeptCases[] = {
      {"ActionOffset pointing at the end, no condition", "01 00 00 03 00 00"},
      {"bytes between the records and the first condition", "01 00 00 05 00 00 EE EE  00 00 08 00 00"},
      {"last condition with its size", "01 00 00 03 00 00  05 00 08 00 00"},
      {"sized last condition and a byte after it", "01 00 00 03 00 00  05 00 08 00 00  AA"},
      {"bytes after the last condition's end code", "01 00 00 03 00 00  00 00 08 00 07 00 AA"},
      {"ActionOffset 0 with bytes after the records", "01 00 00 00 00 00  00 00 08 00 00"},
      {"bytes after a condition's end code within its size", "01 00 00 03 00 00  07 00 08 00 00 BB CC  00 00 04 00 00"},
      {"a condition without end code", "01 00 00 03 00 00  05 00 08 00 07  00 00 04 00 00"},
      {"a condition of only its 4 bytes", "01 00 00 03 00 00  04 00 08 00  00 00 04 00 00"},
      {"reserved flag bits", "01 00 FE 00 00 00"},
  };
  for (const Kept& C : KeptCases) ExpectKept(34, H(C.Body), C.What);

  auto T = ReadBody(34, H("01 00 00 05 00 00 EE EE  00 00 08 00 00"));
  // ActionOffset 5 points 2 bytes past the record list's end; those bytes are kept as padding.
  EXPECT_EQ(Hex(As<TSWFDefineButton2>(T).PaddingData), "EE EE");
  T = ReadBody(34, H("01 00 00 03 00 00  07 00 08 00 00 BB CC  00 00 04 00 00"), true);
  // CondActionSize 7 reaches 2 bytes past the end code. They go to TrailingData, and the next
  // condition starts after them.
  EXPECT_EQ(Hex(As<TSWFDefineButton2>(T).CondAction(0).TrailingData), "BB CC");
  EXPECT_EQ(As<TSWFDefineButton2>(T).CondAction(1).Conditions, bcaOverUpToOverDown);

  struct Bad {
    const char* What;
    const char* Body;
    const char* Message;
  } BadCases[] = {
      {"ActionOffset past the body", "01 00 00 09 00 00", "past the end of the body"},
      {"ActionOffset into the records", "01 00 00 01 00  01 02 00 03 00 00 00  00", "inside the button records"},
      {"CondActionSize past the body", "01 00 00 03 00 00  20 00 08 00 00", "claims 32 bytes"},
      {"CondActionSize below 4", "01 00 00 03 00 00  02 00 08 00 00", "smaller than"},
      {"a first condition cut short", "01 00 00 03 00 00  00 00", "condition 1 needs 4 bytes"},
  };
  // Every refused body must raise EFormatError naming the tag and code. For example, ActionOffset
  // 9, counted from byte 3, points past the 6-byte body, and size 0x20 is reported as 32.
  for (const Bad& C : BadCases) {
    try {
      ReadBody(34, H(C.Body));
      ADD_FAILURE() << C.What << ": no error";
    } catch (const EFormatError& E) {
      EXPECT_NE(std::string(E.what()).find(C.Message), std::string::npos) << C.What << ": " << E.what();
      EXPECT_NE(std::string(E.what()).find("DefineButton2 tag (code 34)"), std::string::npos) << E.what();
    }
  }
}

// ---- Records ----

// DefineButton carries no filters or blend mode: bits 7..4 of its records' flag byte are kept as
// they are and announce nothing. DefineButton2 reads filters (bit 4) and a blend mode (bit 5) and
// keeps bits 7..6.
TEST(Buttons, RecordFlagsByTag) {
  // Flag F5 gives states Up|Down (0x05) with F0 kept as ReservedFlags, then character 2, depth 3,
  // the matrix byte, the list end and the action end code.
  const Bytes V1 = H("01 00  F5 02 00 03 00 00  00  00");
  auto T = ReadBody(7, V1);
  TSWFButtonRecord& R1 = As<TSWFDefineButton>(T).Record(0);
  EXPECT_EQ(R1.ButtonState, bsUp | bsDown);
  EXPECT_EQ(R1.ReservedFlags, 0xF0);
  EXPECT_FALSE(R1.HasFilterList || R1.HasBlendMode || R1.HasColorTransform);
  ExpectKept(7, V1, "DefineButton record with bits 7..4 set");

  // Flag F1 is Up plus filters (0x10) and blend mode (0x20), with C0 reserved. After the matrix
  // and colour transform bytes come filter count 0 and blend mode 5.
  const Bytes V2 = H("01 00 00 00 00  F1 02 00 03 00 00 00 00 05  00");
  T = ReadBody(34, V2);
  TSWFButtonRecord& R2 = As<TSWFDefineButton2>(T).Record(0);
  EXPECT_EQ(R2.ButtonState, bsUp);
  EXPECT_EQ(R2.ReservedFlags, 0xC0);
  EXPECT_TRUE(R2.HasFilterList);
  EXPECT_EQ(R2.GetFilters().Count(), 0u);
  EXPECT_TRUE(R2.HasBlendMode);
  EXPECT_EQ(R2.BlendMode, 5);
  ExpectKept(34, V2, "DefineButton2 record with an empty filter list and a blend mode");

  // A colour transform without terms as authoring tools store it: a count of 1 in its byte.
  const Bytes Tool = H("01 00 00 00 00  01 02 00 03 00 00 04  00");
  T = ReadBody(34, Tool);
  EXPECT_EQ(As<TSWFDefineButton2>(T).Record(0).EmptyColorTransformBits, 0x04);
  ExpectKept(34, Tool, "empty colour transform with a count");
  As<TSWFDefineButton2>(T).Record(0).GetColorTransform().SetAddR(3); // with terms the bits go
  EXPECT_EQ(Hex(Body(*T)), Hex(H("01 00 00 00 00  01 02 00 03 00 00 8D 80 00  00")));

  // A filter and a colour transform with alpha terms.
  TSWFDefineButton2 B;
  TSWFButtonRecord& R = AddPlainRecord(B);
  R.GetColorTransform().SetMultR(128);
  R.GetColorTransform().SetAddA(-20);
  dynamic_cast<TSWFBlurFilter&>(R.GetFilters().AddFilter(fkBlur)).BlurX = 4;
  Bytes Written = Body(B);
  EXPECT_EQ(Written[5], 0x13); // filters, Over, Up
  ExpectKept(34, Written, "record with a filter and a colour transform");
  // MinVersion 8 comes from the record with a filter.
  EXPECT_EQ(B.MinVersion(), 8);
}

TEST(Buttons, RecordListEndByte) {
  // Only the byte 0 ends the list: a flag byte with only reserved bits is a record.
  for (uint16_t Code : {7, 34}) {
    // The flag 0x40 holds only a reserved bit but is not 0, so it is read as a record.
    Bytes B = Code == 7 ? H("01 00  40 02 00 03 00 00  00  00") : H("01 00 00 00 00  40 02 00 03 00 00 00  00");
    auto T = ReadBody(Code, B);
    auto& Btn = dynamic_cast<TSWFBasedButton&>(*T);
    ASSERT_EQ(Btn.Records.size(), 1u) << Code;
    EXPECT_EQ(Btn.Record(0).ButtonState, 0);
    EXPECT_EQ(Btn.Record(0).ReservedFlags, 0x40);
    ExpectKept(Code, B, "record of reserved bits only");
    // A record that would write the byte 0 would end the list: it is refused.
    Btn.Record(0).ReservedFlags = 0;
    EXPECT_THROW(Body(Btn), EFormatError) << Code;
  }
  // A list without its end byte.
  EXPECT_THROW(ReadBody(7, H("01 00  01 02 00 03 00 00")), EFormatError);
  EXPECT_THROW(ReadBody(34, H("01 00 00 00 00  01 02 00 03 00 00 00")), EFormatError);
}

// ---- DefineButton ----

TEST(Buttons, DefineButtonActions) {
  // Actions kept raw up to the end code; bytes after it stay behind it.
  const Bytes B = H("01 00  01 02 00 03 00 00  00  07 06 00 AA BB");
  // Unparsed, 07 06 stay one raw action, and AA BB after the end code go to TrailingData.
  auto T = ReadBody(7, B);
  auto& Raw = As<TSWFDefineButton>(T);
  ASSERT_EQ(Raw.Actions.size(), 1u);
  EXPECT_EQ(Hex(dynamic_cast<TSWFActionByteCode&>(*Raw.Actions[0]).Data), "07 06");
  EXPECT_EQ(Hex(Raw.TrailingData), "AA BB");
  EXPECT_EQ(Raw.MinVersion(), 4); // the raw action's
  T = ReadBody(7, B, true);
  // Parsed, Stop and Play become two actions and MinVersion drops to 3.
  EXPECT_EQ(As<TSWFDefineButton>(T).Actions.size(), 2u);
  EXPECT_EQ(As<TSWFDefineButton>(T).MinVersion(), 3);

  struct Kept {
    const char* What;
    const char* Body;
  } Cases[] = {
      {"actions after the records", "01 00  01 02 00 03 00 00  00  07 06 00 AA BB"},
      {"no actions, end code", "03 00 00 00"},
      {"no actions and no end code", "03 00 00"},
      {"actions without end code", "03 00 00 07 06"},
      {"a record cut short by the end", "03 00 00 96 05 00 00"},
  };
  // These include bodies with no end code at all and an action whose stated length runs past the
  // body.
  for (const Kept& C : Cases) ExpectKept(7, H(C.Body), C.What);
  T = ReadBody(7, H("03 00 00"));
  // Terminated tells whether the action list ended with its end code.
  EXPECT_FALSE(As<TSWFDefineButton>(T).Terminated);
  EXPECT_TRUE(As<TSWFDefineButton>(T).Actions.empty());
}

TEST(Buttons, DefineButtonRefusesWhatItCannotStore) {
  TSWFDefineButton B;
  B.ButtonID = 1;
  TSWFButtonRecord& R = AddPlainRecord(B);
  // Parts that change nothing are left out.
  R.GetColorTransform();
  R.GetFilters();
  R.HasBlendMode = true;
  R.BlendMode = 1;
  // The expected bytes show no trace of the empty colour transform, the empty filter list or blend
  // mode 1.
  EXPECT_EQ(Hex(Body(B)), Hex(H("01 00  03 01 00 02 00 00  00  00")));
  R.BlendMode = 3;
  // MultG 0 makes the transform change colours, and blend mode 3 is not 1; DefineButton cannot
  // store either, so writing throws.
  R.GetColorTransform().SetMultG(0);
  try {
    Body(B);
    ADD_FAILURE() << "no error";
  } catch (const EFormatError& E) {
    EXPECT_NE(std::string(E.what()).find("a colour transform and blend mode 3"), std::string::npos) << E.what();
  }
}

// ---- Sounds and colour transform ----

TEST(Buttons, DefineButtonSoundSlots) {
  TSWFDefineButtonSound S;
  S.ButtonID = 3;
  // Calling a slot accessor marks the slot present, as HasOverUpToOverDown shows.
  S.IdleToOverUp().SoundId = 2;
  S.OverUpToOverDown(); // present, but without a sound id: written as 0
  EXPECT_TRUE(S.HasOverUpToOverDown);
  // Each of the four slots takes a 2-byte sound id, and only a nonzero id is followed by an info
  // byte: IdleToOverUp gives 02 00 00. The present but empty OverUpToOverDown writes 00 00 like an
  // absent slot, and XML leaves it out.
  EXPECT_EQ(Hex(Body(S)), Hex(H("03 00  00 00  02 00 00  00 00  00 00")));
  EXPECT_EQ(XMLText(S).find("OverUpToOverDown"), std::string::npos);

  // Slots in the order OverUpToIdle, IdleToOverUp, OverUpToOverDown, OverDownToOverUp; here the
  // third loops twice without multiple copies.
  const Bytes B = H("03 00  00 00  02 00 00  02 00 14 02 00  00 00");
  auto T = ReadBody(17, B);
  auto& R = As<TSWFDefineButtonSound>(T);
  EXPECT_FALSE(R.HasOverUpToIdle || R.HasOverDownToOverUp);
  ASSERT_TRUE(R.HasIdleToOverUp && R.HasOverUpToOverDown);
  // Info byte 0x14 is SyncNoMultiple 0x10 and HasLoops 0x04, followed by loop count 02 00.
  EXPECT_EQ(R.OverUpToOverDown().LoopCount(), 2);
  EXPECT_TRUE(R.OverUpToOverDown().SyncNoMultiple);
  ExpectKept(17, B, "two sounds");
  // Reserved info bits C0 and a trailing byte after the last slot are kept.
  ExpectKept(17, H("03 00  00 00  02 00 C0  00 00  00 00  FF"), "reserved sound-info bits, trailing byte");

  auto Copy = R.Clone();
  EXPECT_EQ(Hex(Body(*Copy)), Hex(B));
}

TEST(Buttons, DefineButtonCxformHasNoAlpha) {
  TSWFDefineButtonCxform C;
  C.ButtonID = 1;
  C.ColorTransform->SetAddR(1);
  C.ColorTransform->SetAddA(5); // sets HasAlpha: the tag still writes a CXFORM
  TSWFColorTransformRec Plain = C.ColorTransform->GetRec();
  // Want is built with HasAlpha cleared: the tag writes the transform without alpha even though
  // SetAddA set it.
  Plain.HasAlpha = false;
  Bytes Want = quire::test::Written([&](TBitsEngine& BE) {
    BE.WriteWord(1);
    BE.WriteColorTransform(Plain);
  });
  EXPECT_EQ(Hex(Body(C)), Hex(Want));
  auto X = ThroughXML(C);
  EXPECT_EQ(Hex(Body(*X)), Hex(Want));
  // A stored tag with bytes after its transform.
  ExpectKept(23, H("03 00 E9 00 00 00 00 04 00 00 00 E8 00 40"), "bytes after the transform");
}

// Bodies too short for their fixed parts, and parts that run past the body.
TEST(Buttons, TruncatedBodies) {
  struct Case {
    uint16_t Code;
    const char* Body;
  } Cases[] = {
      {7, ""}, {7, "01"}, {7, "01 00"}, {7, "01 00  01 02 00"}, {7, "01 00  01 02 00 03 00 FF"},
      {34, "01 00 00 00"}, {34, "01 00 00 00 00"},
      {34, "01 00 00 00 00  01 02 00 03 00 00 FF"},     // colour transform runs past
      {34, "01 00 00 00 00  11 02 00 03 00 00 00 01"},  // a filter announced, none there
      {34, "01 00 00 00 00  21 02 00 03 00 00 00"},     // blend mode missing
      {23, ""}, {23, "01 00"}, {23, "01 00 FF"},
      {17, ""}, {17, "01 00"}, {17, "01 00 00 00 00 00 00 00"}, {17, "01 00 00 00 05 00"},
      {17, "01 00 00 00 05 00 01 00"},
  };
  // Each body stops short of a fixed part or lets a part run past its end. The message must
  // contain the tag's name.
  for (const Case& C : Cases) {
    try {
      ReadBody(C.Code, H(C.Body));
      ADD_FAILURE() << C.Code << " [" << C.Body << "]: no error";
    } catch (const EFormatError& E) {
      EXPECT_NE(std::string(E.what()).find(GetTagName(C.Code)), std::string::npos) << E.what();
    }
  }
}

// ---- XML and copies ----

TEST(Buttons, DefineButton2ThroughXMLAndCopies) {
  TSWFDefineButton2 B;
  B.ButtonID = 9;
  TSWFButtonRecord& R = AddPlainRecord(B);
  R.ButtonState = bsUp | bsHitTest;
  R.GetMatrix().TranslateX = 200;
  R.GetColorTransform().SetMultB(64);
  R.GetFilters().AddFilter(fkGlow);
  R.HasBlendMode = true;
  R.BlendMode = 3;
  TSWFButtonRecord& R2 = B.AddRecord();
  R2.ButtonState = bsDown;
  R2.CharacterID = 4;
  TSWFButtonCondAction& C = B.AddCondAction(bcaOutDownToOverDown | bcaOverDownToIdle, 65);
  C.Actions.push_back(Action(0x07));
  B.AddCondAction(bcaIdleToOverUp); // no actions
  const Bytes Want = Body(B);

  // XML names the states and conditions as text and gives the key code as a number.
  std::string Text = XMLText(B);
  EXPECT_NE(Text.find("State=\"Up, HitTest\""), std::string::npos) << Text;
  EXPECT_NE(Text.find("Event=\"OutDownToOverDown, OverDownToIdle\""), std::string::npos) << Text;
  EXPECT_NE(Text.find("KeyCode=\"65\""), std::string::npos) << Text;
  EXPECT_NE(Text.find("<Filters><Glow"), std::string::npos) << Text;
  auto X = ThroughXML(B);
  EXPECT_EQ(Hex(Body(*X)), Hex(Want));
  // Clone is deep: clearing B's records and actions afterwards leaves the copy's body unchanged.
  auto Copy = B.Clone();
  B.Records.clear();
  B.Actions.clear();
  EXPECT_EQ(Hex(Body(*Copy)), Hex(Want));
  ExpectKept(34, Want, "built DefineButton2");

  // A condition key outside 7 bits in XML.
  EXPECT_THROW(FromXML(34, "<DefineButton2><EventActions><Actions Event='' KeyCode='128'/></EventActions></DefineButton2>"),
               EConvertError);
}

TEST(Buttons, XMLReadHandler) {
  std::vector<std::string> Seen;
  // Each read uses a fresh button and default settings. The handler records the node name and how
  // many conditions the button holds at that moment.
  auto Read = [&](const std::string& Text) {
    TXMLDocument Doc;
    Doc.LoadFromString(Text);
    TXMLReadWriteSettings S;
    TSWFDefineButton2 B;
    B.OnReadXML = [&](TSWFBasedButton& Sender, const TXMLNode& N) {
      auto& B2 = dynamic_cast<TSWFDefineButton2&>(Sender);
      Seen.push_back(N.NodeName() + ":" + std::to_string(B2.Actions.size()));
    };
    B.ReadFromXML(Doc.DocumentElement(), S);
  };
  // Each condition is in the list when the handler reads its actions.
  Read("<DefineButton2><EventActions><Actions Event='IdleToOverUp'/><Actions Event=''/></EventActions></DefineButton2>");
  // Each call counts the condition being read, so the two calls see 1 and 2.
  EXPECT_EQ(Seen, (std::vector<std::string>{"Actions:1", "Actions:2"}));
  Seen.clear();
  // With a data file, the handler reads the whole element.
  Read("<DefineButton2><EventActions File='x.xml'><Actions/></EventActions></DefineButton2>");
  // With a File attribute the handler gets the whole EventActions element once, before any
  // condition is added.
  EXPECT_EQ(Seen, (std::vector<std::string>{"EventActions:0"}));

  Seen.clear();
  TXMLDocument Doc;
  Doc.LoadFromString("<DefineButton ID='2'><ButtonRecord Depth='1' State='Up'/><EventActions/></DefineButton>");
  TXMLReadWriteSettings S;
  TSWFDefineButton B;
  B.OnReadXML = [&](TSWFBasedButton&, const TXMLNode& N) { Seen.push_back(N.NodeName()); };
  B.ReadFromXML(Doc.DocumentElement(), S);
  // For DefineButton the handler gets the EventActions element, and the records are read as usual.
  EXPECT_EQ(Seen, (std::vector<std::string>{"EventActions"}));
  EXPECT_EQ(B.Records.size(), 1u);
}

// ---- Corpus ----

TEST(Buttons, CorpusRoundTrips) {
  std::string Dir = quire::test::CorpusDir();
  // The sweep is skipped when no corpus directory is found.
  if (Dir.empty()) GTEST_SKIP() << "corpus not found";
  const std::set<uint16_t> Codes{7, 17, 23, 34};
  // Per tag name and action mode: counts of each result, binary then XML.
  std::map<std::string, std::array<int, 8>> Counts;
  int Movies = 0;
  for (const std::string& File : quire::test::FindMovies(Dir)) {
    std::vector<quire::test::RawTag> Tags;
    if (!quire::test::ReadRawTags(File, Tags)) continue;
    ++Movies;
    for (const quire::test::RawTag& T : Tags) {
      if (!Codes.count(T.Code)) continue;
      for (bool Parse : {false, true}) {
        TTagCheckOptions Opt;
        Opt.Version = T.Version;
        Opt.ParseActions = Parse;
        uint32_t Size = static_cast<uint32_t>(T.Body.size());
        TTagCheckResult B = CheckTagBinary(T.Code, T.Body.data(), Size, T.LongHeader, Opt);
        TTagCheckResult X = CheckTagXML(T.Code, T.Body.data(), Size, T.LongHeader, Opt);
        auto& C = Counts[GetTagName(T.Code) + (Parse ? " (parsed actions)" : "")];
        // Counts are indexed by the result's enum value, binary in 0..3 and XML in 4..7, in the
        // order the printed header names.
        ++C[static_cast<int>(B.Result)];
        ++C[4 + static_cast<int>(X.Result)];
        // The corpus accepts Equivalent too, where ExpectKept asks for Identical.
        EXPECT_TRUE(B.Result == TTagCheck::Identical || B.Result == TTagCheck::Equivalent)
            << File << ": " << GetTagName(T.Code) << " binary " << TagCheckName(B.Result) << ": " << B.Message;
        EXPECT_TRUE(X.Result == TTagCheck::Identical || X.Result == TTagCheck::Equivalent)
            << File << ": " << GetTagName(T.Code) << " XML " << TagCheckName(X.Result) << ": " << X.Message;
      }
    }
  }
  std::string Report = std::to_string(Movies) + " movies\n";
  for (auto& [Name, C] : Counts)
    Report += Name + ": binary " + std::to_string(C[0]) + "/" + std::to_string(C[1]) + "/" + std::to_string(C[2]) + "/" +
              std::to_string(C[3]) + ", XML " + std::to_string(C[4]) + "/" + std::to_string(C[5]) + "/" +
              std::to_string(C[6]) + "/" + std::to_string(C[7]) + "\n";
  std::cout << "identical/equivalent/different/failed per tag:\n" << Report;
  EXPECT_GT(Movies, 0);
  // Each of the four button tags must have been met in at least one movie.
  for (const char* Name : {"DefineButton", "DefineButton2", "DefineButtonCxform", "DefineButtonSound"})
    EXPECT_TRUE(Counts.count(Name)) << Name << " not met in the corpus";
}

} // namespace
