// DoAction and DoInitAction: parsed and raw bodies, what real movies carry beyond the list, XML.
#include <gtest/gtest.h>

#include "swf/actions/ActionTable.h"
#include "swf/actions/ActionTags.h"
#include "test_support.h"

using namespace quire;
using test::Bytes;

namespace {

// Builds the tag for Code through the factory and sets whether its actions are parsed before the
// read. It then reads Body from a memory stream. The returned tag is what a movie reader would
// hold for that body.
std::unique_ptr<TSWFObject> ReadTag(uint16_t Code, const Bytes& Body, bool Parse) {
  std::unique_ptr<TSWFObject> T = CreateSWFObject(Code);
  T->SetParseActions(Parse);
  TMemoryStream M;
  M.SetPointer(Body.data(), static_cast<int64_t>(Body.size()));
  TBitsEngine BE(M);
  // The body length is set before ReadFromStream, as a tag header would give it, so the reader
  // knows where this body ends.
  T->BodySize = static_cast<uint32_t>(Body.size());
  T->ReadFromStream(BE);
  return T;
}

// Gives back only the tag body, with no tag header, so it can be compared with the Body a tag was
// read from.
Bytes BodyOf(TSWFObject& T) {
  return test::Written([&](TBitsEngine& BE) { T.WriteTagBody(BE); });
}

// Writes the tag under a root element named for its kind and saves that as text. It parses the
// text again and reads it into a fresh tag of the same TagID. Text, when given, receives the XML
// so that failures can print it.
std::unique_ptr<TSWFObject> ThroughXML(TSWFObject& T, std::string* Text = nullptr) {
  TXMLDocument Doc;
  TXMLNode N = Doc.AddRoot(TagElementName(T).c_str());
  TXMLReadWriteSettings S;
  S.ExternalKinds.clear();
  T.WriteToXML(N, S);
  std::string X = Doc.SaveToString(true);
  if (Text) *Text = X;
  TXMLDocument D2;
  D2.LoadFromString(X);
  std::unique_ptr<TSWFObject> R = CreateSWFObject(T.TagID);
  R->ReadFromXML(D2.DocumentElement(), S);
  return R;
}

// Joins two byte strings; used to put a sprite ID in front of an action body.
Bytes Cat(Bytes A, const Bytes& B) {
  A.insert(A.end(), B.begin(), B.end());
  return A;
}

TSWFDoAction& Do(std::unique_ptr<TSWFObject>& T) { return static_cast<TSWFDoAction&>(*T); }

// Code 12 gives a DoAction that does not parse by default, and code 59 gives a DoInitAction. The
// whole tag with one Stop is 0x02 0x03 0x07 0x00. The short header is 12*64 + 2 = 0x0302,
// little-endian, and the body is Stop plus the end code.
TEST(ActionTags, FactoryAndWholeTag) {
  auto T = CreateSWFObject(12);
  ASSERT_NE(dynamic_cast<TSWFDoAction*>(T.get()), nullptr);
  EXPECT_FALSE(Do(T).ParseActions);
  ASSERT_NE(dynamic_cast<TSWFDoInitAction*>(CreateSWFObject(59).get()), nullptr);
  Do(T).Actions().push_back(CreateActionByCode(0x07));
  EXPECT_EQ(test::Written([&](TBitsEngine& BE) { T->WriteToStream(BE); }), (Bytes{0x02, 0x03, 0x07, 0x00}));
}

TEST(ActionTags, BodiesComeBackAsStored) {
  struct Case {
    const char* Name;
    Bytes Body;
    const char* Shape; // element names of the parsed list
  } Cases[] = {
      {"end code only", {0x00}, ""},
      {"empty body", {}, ""},
      {"no end code", {0x07, 0x06}, "Stop Play"},
      {"trailing bytes after the end code", {0x07, 0x00, 0x00, 0xAB}, "Stop"},
      {"a record cut by the end of the body", {0x07, 0x96, 0x05, 0x00, 0x00}, "Stop ByteCode"},
  };
  // Every body must come back byte for byte, parsed or not, both when written directly and after a
  // trip through XML.
  for (auto& C : Cases) {
    for (bool Parse : {true, false}) {
      auto T = ReadTag(12, C.Body, Parse);
      EXPECT_EQ(BodyOf(*T), C.Body) << C.Name << " parse " << Parse;
      std::string Text;
      EXPECT_EQ(BodyOf(*ThroughXML(*T, &Text)), C.Body) << C.Name << " parse " << Parse << "\n" << Text;
      // An unparsed read keeps the whole body as one ByteCode action, and such a tag reports
      // version 4.
      if (!Parse) {
        ASSERT_EQ(Do(T).Actions().size(), 1u);
        EXPECT_EQ(Do(T).Actions()[0]->ActionCode, actByteCode);
        EXPECT_EQ(T->MinVersion(), 4);
        continue;
      }
      std::string Shape;
      // Joins the element names of the parsed actions with spaces, in list order.
      for (auto& A : Do(T).Actions()) Shape += (Shape.empty() ? "" : " ") + ActionElementName(*A);
      EXPECT_EQ(Shape, C.Shape) << C.Name;
    }
  }
  // Reading stops at the first end code: 0x07 0x00 ends the list, and the remaining 0x00 0xAB are
  // kept as TrailingData. A body with no end code reads as not terminated.
  auto T = ReadTag(12, {0x07, 0x00, 0x00, 0xAB}, true);
  EXPECT_EQ(Do(T).TrailingData, (Bytes{0x00, 0xAB}));
  EXPECT_TRUE(Do(T).Terminated);
  auto U = ReadTag(12, {0x07}, true);
  EXPECT_FALSE(Do(U).Terminated);
}

// A DoAction starts at version 3 and rises with its actions, to 7 for Extends. A DoInitAction
// reports 6 even with Extends in it.
TEST(ActionTags, MinVersion) {
  TSWFDoAction D;
  EXPECT_EQ(D.MinVersion(), 3);
  D.Actions().push_back(CreateActionByCode(0x07));
  EXPECT_EQ(D.MinVersion(), 3);
  D.Actions().push_back(CreateActionByCode(0x69)); // Extends
  EXPECT_EQ(D.MinVersion(), 7);
  TSWFDoInitAction I;
  EXPECT_EQ(I.MinVersion(), 6);
  I.Actions().push_back(CreateActionByCode(0x69));
  EXPECT_EQ(I.MinVersion(), 6);
}

TEST(ActionTags, DoInitAction) {
  // The first two bytes are the sprite ID 0x1234, little-endian. Then come a Jump (0x99) with
  // offset 1 over the one-byte Stop, and the end code. Parsed, this gives Jump, Stop and the
  // jump's marker.
  Bytes Body{0x34, 0x12, 0x99, 2, 0, 1, 0, 0x07, 0x00};
  auto T = ReadTag(59, Body, true);
  auto& I = static_cast<TSWFDoInitAction&>(*T);
  EXPECT_EQ(I.SpriteID, 0x1234);
  ASSERT_EQ(I.Actions().size(), 3u); // Jump, Stop, marker
  std::string Text;
  auto X = ThroughXML(I, &Text);
  // 0x1234 is 4660, the value written to the ID attribute.
  EXPECT_NE(Text.find("ID=\"4660\""), std::string::npos);
  EXPECT_EQ(BodyOf(*X), Body);
  EXPECT_EQ(BodyOf(*ReadTag(59, Body, false)), Body);
  // One byte cannot hold the two-byte sprite ID, so the read throws. Two bytes with no actions are
  // still a valid body that comes back as read.
  EXPECT_THROW(ReadTag(59, {0x01}, true), EFormatError);
  EXPECT_EQ(BodyOf(*ReadTag(59, {0x01, 0x00}, true)), (Bytes{0x01, 0x00}));
}

TEST(ActionTags, AssignIsADeepCopy) {
  // An If (0x9D) with offset 1 over the Stop, then Play, the end code and one trailing byte 0xEE.
  Bytes Body{0x9D, 2, 0, 1, 0, 0x07, 0x06, 0x00, 0xEE};
  TSWFDoInitAction Copy;
  {
    // The source tag is destroyed at the end of this block, so the checks below can only pass if
    // Assign copied the actions rather than sharing them.
    auto T = ReadTag(59, Cat({0x05, 0x00}, Body), true);
    Copy.Assign(*T);
  }
  EXPECT_EQ(Copy.SpriteID, 5);
  EXPECT_EQ(BodyOf(Copy), Cat({0x05, 0x00}, Body));
  // The copy's If refers to the copy's own marker.
  EXPECT_EQ(Copy.Actions()[0]->AsBranch()->Marker(), Copy.Actions()[2].get());
}

// A tag built from an outside list does not own it: the list keeps its action after the tag is
// gone.
TEST(ActionTags, BorrowedListAndXMLHandler) {
  TSWFActionList L;
  L.push_back(CreateActionByCode(0x06));
  {
    TSWFDoAction D(L);
    EXPECT_FALSE(D.OwnsActions());
    EXPECT_EQ(BodyOf(D), (Bytes{0x06, 0x00}));
  }
  EXPECT_EQ(L.size(), 1u); // the tag did not take it

  TSWFDoAction D;
  int Calls = 0;
  // With OnReadXML set, the handler is called once with the tag and its node. The test expects the
  // Stop child then to be left unread.
  D.OnReadXML = [&](TSWFDoAction& Sender, const TXMLNode& Node) {
    ++Calls;
    EXPECT_EQ(&Sender, &D);
    EXPECT_EQ(Node.NodeName(), "DoAction");
  };
  TXMLDocument Doc;
  Doc.LoadFromString("<DoAction><Stop/></DoAction>");
  TXMLReadWriteSettings S;
  D.ReadFromXML(Doc.DocumentElement(), S);
  EXPECT_EQ(Calls, 1);
  EXPECT_TRUE(D.Actions().empty());
}

} // namespace
