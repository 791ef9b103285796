/*
 * Tests for the display-list tags (PlaceObject, PlaceObject2, PlaceObject3, RemoveObject,
 * RemoveObject2, ShowFrame) and for the clip-event flag helpers they use. Each test builds a tag
 * in memory, from a spaced hex body or from XML, and compares what it writes with exact bytes,
 * field values or XML text. ReadBody and FromXML set the SWF version before reading, because the
 * width of event fields and which events count depend on it. ExpectKept passes a stored body to
 * CheckTagBinary and CheckTagXML, with action parsing off and then on, and requires every round
 * trip to be Identical. The corpus test runs the same checks over every matching tag of every
 * movie found.
 */
#include <gtest/gtest.h>

#include <array>
#include <iostream>
#include <map>
#include <set>

#include "swf/core/XmlHelpers.h"
#include "swf/reader/TagCheck.h"
#include "swf/tags/DisplayList.h"
#include "test_support.h"

using namespace quire;
using quire::test::Bytes;
using quire::test::Hex;

namespace {

// "0A FF ..." as bytes.
Bytes H(const std::string& Text) {
  Bytes B;
  // Spaces are dropped before decoding, so "0A FF" and "0AFF" give the same two bytes;
  // HexTextToBin sees only the digits.
  std::string Digits;
  for (char C : Text)
    if (C != ' ') Digits += C;
  return HexTextToBin(Digits);
}

// The body a tag writes (header skipped).
Bytes Body(TSWFObject& T) {
  TMemoryStream M;
  TBitsEngine BE(M);
  T.WriteTagBody(BE);
  // Called after the body so that a partly filled last byte of bit-packed fields, such as a
  // matrix, is written out before the bytes are taken.
  BE.FlushLastByte(true);
  return M.TakeBytes();
}

// The version is set before reading because it decides the event-field width (2 bytes in SWF 5, 4
// from 6). BodySize is set first so the reader knows where the body ends and can keep bytes past
// its fields.
std::unique_ptr<TSWFObject> ReadBody(uint16_t Code, const Bytes& B, uint8_t Version = 0) {
  std::unique_ptr<TSWFObject> T = CreateSWFObject(Code);
  T->SetSWFVersion(Version);
  TMemoryStream M;
  M.SetPointer(B.data(), static_cast<int64_t>(B.size()));
  TBitsEngine BE(M);
  T->BodySize = static_cast<uint32_t>(B.size());
  T->ReadFromStream(BE);
  return T;
}

// Same version rule as ReadBody; 0 means unknown and, as MinVersions shows, leaves the object's
// own default version in place.
std::unique_ptr<TSWFObject> FromXML(uint16_t Code, const std::string& Text, uint8_t Version = 0) {
  TXMLDocument Doc;
  Doc.LoadFromString(Text);
  TXMLReadWriteSettings S;
  std::unique_ptr<TSWFObject> R = CreateSWFObject(Code);
  R->SetSWFVersion(Version);
  R->ReadFromXML(Doc.DocumentElement(), S);
  return R;
}

// Only writes the XML; unlike ReadBody and FromXML it reads nothing back, so a test can search the
// text for attributes.
std::string XMLText(TSWFObject& T) {
  TXMLDocument Doc;
  TXMLNode N = Doc.AddRoot(TagElementName(T).c_str());
  TXMLReadWriteSettings S;
  T.WriteToXML(N, S);
  return N.XML();
}

// A reference dynamic_cast throws std::bad_cast when the factory made another class, so a wrong
// code fails the test instead of reading a wrong object.
template <class T> T& As(std::unique_ptr<TSWFObject>& P) { return dynamic_cast<T&>(*P); }

// Both round trips of a stored body give back exactly its bytes.
void ExpectKept(uint16_t Code, const Bytes& B, uint8_t Version, const std::string& What) {
  TTagCheckOptions Opt;
  Opt.Version = Version;
  // Four checks per body: binary and XML round trips, each with actions kept as raw bytes and
  // parsed. Equivalent is not enough here, only Identical.
  for (bool Parse : {false, true}) {
    Opt.ParseActions = Parse;
    TTagCheckResult R = CheckTagBinary(Code, B.data(), static_cast<uint32_t>(B.size()), false, Opt);
    EXPECT_EQ(R.Result, TTagCheck::Identical) << What << ": binary " << TagCheckName(R.Result) << " " << R.Message;
    R = CheckTagXML(Code, B.data(), static_cast<uint32_t>(B.size()), false, Opt);
    EXPECT_EQ(R.Result, TTagCheck::Identical) << What << ": XML " << TagCheckName(R.Result) << " " << R.Message;
  }
}

// ---- Event fields ----

TEST(DisplayList, EventFieldLayoutByVersion) {
  struct Case {
    uint32_t Flags;
    const char* V5; // 2-byte field
    const char* V6; // 4-byte field
  } Cases[] = {
      {ceKeyUp, "80 00", "80 00 00 00"},         {ceKeyDown, "40 00", "40 00 00 00"},
      {ceMouseUp, "20 00", "20 00 00 00"},       {ceMouseDown, "10 00", "10 00 00 00"},
      {ceMouseMove, "08 00", "08 00 00 00"},     {ceUnload, "04 00", "04 00 00 00"},
      {ceEnterFrame, "02 00", "02 00 00 00"},    {ceLoad, "01 00", "01 00 00 00"},
      {ceDragOver, "00 80", "00 80 00 00"},      {ceRollOut, "00 40", "00 40 00 00"},
      {ceRollOver, "00 20", "00 20 00 00"},      {ceReleaseOutside, "00 10", "00 10 00 00"},
      {ceRelease, "00 08", "00 08 00 00"},       {cePress, "00 04", "00 04 00 00"},
      {ceInitialize, "00 02", "00 02 00 00"},    {ceData, "00 01", "00 01 00 00"},
      {ceConstruct, "00 00", "00 00 04 00"},     {ceKeyPress, "00 00", "00 00 02 00"},
      {ceDragOut, "00 00", "00 00 01 00"},       {ceLoad | ceEnterFrame, "03 00", "03 00 00 00"},
      {0xFFF80000, "00 00", "00 00 F8 FF"}, // the reserved bits, kept
  };
  // Each case is written with WriteClipEventFlags and the expected bytes are read back with
  // ReadClipEventFlags. For example ceLoad | ceEnterFrame gives "03 00" at version 5 and "03 00 00
  // 00" at version 6.
  for (const Case& C : Cases) {
    for (uint8_t V : {5, 6}) {
      Bytes Want = H(V == 5 ? C.V5 : C.V6);
      Bytes Got = quire::test::Written([&](TBitsEngine& BE) { WriteClipEventFlags(BE, C.Flags, V); });
      EXPECT_EQ(Hex(Got), Hex(Want)) << std::hex << C.Flags << " version " << int(V);
      TMemoryStream M;
      M.SetPointer(Want.data(), static_cast<int64_t>(Want.size()));
      TBitsEngine BE(M);
      uint32_t Back = ReadClipEventFlags(BE, V);
      // A 2-byte field cannot carry the events of SWF 6 and the reserved bits.
      EXPECT_EQ(Back, V == 5 ? C.Flags & 0xFFFF : C.Flags) << std::hex << C.Flags;
      // The stream position proves the reader takes exactly the field width, 2 or 4 bytes,
      // whatever the flags hold.
      EXPECT_EQ(M.Position(), V == 5 ? 2 : 4);
    }
  }
}

TEST(DisplayList, EventNames) {
  // Names are trimmed and matched ignoring case; an unknown name such as "Bogus" is dropped, not
  // an error.
  EXPECT_EQ(ClipEventsFromText(" load , EnterFrame,Bogus"), uint32_t(ceLoad | ceEnterFrame));
  EXPECT_EQ(ClipEventsFromText("KEYPRESS,dragout"), uint32_t(ceKeyPress | ceDragOut));
  EXPECT_EQ(ClipEventsFromText(""), 0u);
  // Names come out in the field's byte order, highest bit first within a byte, not in the order
  // they were set: EnterFrame (0x02) before Load (0x01), then Press from the second byte.
  EXPECT_EQ(ClipEventsToText(ceLoad | ceEnterFrame | cePress, 6), "EnterFrame, Load, Press");
  // The events of SWF 6 are named only from version 6 on.
  EXPECT_EQ(ClipEventsToText(ceLoad | ceKeyPress | ceConstruct, 5), "Load");
  EXPECT_EQ(ClipEventsToText(ceLoad | ceKeyPress | ceConstruct, 6), "Load, Construct, KeyPress");
}

// ---- PlaceObject ----

TEST(DisplayList, PlaceObjectColorTransformFollowsTheBody) {
  // Body: character 1, depth 2, then one zero byte that is a matrix with no scale, rotation or
  // translation. Five bytes leave nothing for a colour transform.
  auto T = ReadBody(4, H("01 00 02 00 00"));
  auto& P = As<TSWFPlaceObject>(T);
  EXPECT_EQ(P.CharacterID, 1);
  EXPECT_EQ(P.Depth, 2);
  EXPECT_FALSE(P.HasAnyColorTransform());
  EXPECT_EQ(Hex(Body(P)), "01 00 02 00 00");

  // One byte more is a colour transform: here one with no terms.
  T = ReadBody(4, H("01 00 02 00 00 00"));
  EXPECT_TRUE(As<TSWFPlaceObject>(T).HasColorTransform);
  EXPECT_EQ(Hex(Body(*T)), "01 00 02 00 00 00");

  // Terms set in memory are written without alpha, and read back.
  TSWFPlaceObject Q;
  // Depth stays at its default; only the character, two colour terms and a translation are set.
  Q.CharacterID = 3;
  Q.ColorTransform->SetMultR(128);
  Q.ColorTransform->SetAddB(-10);
  Q.Matrix->TranslateX = 20;
  Bytes B = Body(Q);
  auto Back = ReadBody(4, B);
  auto& R = As<TSWFPlaceObject>(Back);
  EXPECT_EQ(R.ColorTransform->MultR(), 128);
  EXPECT_EQ(R.ColorTransform->AddB(), -10);
  EXPECT_FALSE(R.ColorTransform->HasAlpha);
  EXPECT_EQ(R.Matrix->TranslateX, 20);
  // Version 1, where PlaceObject's colour transform has no alpha term.
  ExpectKept(4, B, 1, "PlaceObject with a colour transform");
}

// ---- PlaceObject2 clip actions ----

TEST(DisplayList, ClipActionsByVersion) {
  // One Load and EnterFrame record with no actions, on depth 1 and character 2; only the version
  // differs between the calls below.
  auto Make = [](uint8_t Version) {
    auto P = std::make_unique<TSWFPlaceObject2>();
    P->SWFVersion = Version;
    P->Depth = 1;
    P->SetCharacterID(2);
    P->ClipActions().AddRecord(ceLoad | ceEnterFrame, 0);
    return P;
  };
  // 2-byte event fields and end mark; a record without actions is a lone end code.
  auto P5 = Make(5);
  // Byte by byte: flags 0x82 (clip actions and character), depth, character, reserved word,
  // all-events field 03 00, record field 03 00, record size 1, end code 00, end mark 00 00.
  EXPECT_EQ(Hex(Body(*P5)), "82 01 00 02 00 00 00 03 00 03 00 01 00 00 00 00 00 00");
  EXPECT_EQ(P5->MinVersion(), 5);
  // 4-byte fields and end mark.
  auto P6 = Make(6);
  EXPECT_EQ(Hex(Body(*P6)), "82 01 00 02 00 00 00 03 00 00 00 03 00 00 00 01 00 00 00 00 00 00 00 00");
  // A version below 5 is raised when the clip actions are written.
  auto P3 = Make(3);
  EXPECT_EQ(Hex(Body(*P3)), Hex(Body(*P5)));
  // Writing changes the object: the raised version stays in SWFVersion after Body returns.
  EXPECT_EQ(P3->SWFVersion, 5);
  // Read back, the fields give the same events.
  auto Back = ReadBody(26, Body(*P6), 6);
  auto& R = As<TSWFPlaceObject2>(Back);
  ASSERT_EQ(R.ClipActions().Count(), 1u);
  EXPECT_EQ(R.ClipActions().GetRecord(0).EventFlags, uint32_t(ceLoad | ceEnterFrame));
  EXPECT_EQ(R.ClipActions().EventFlags, uint32_t(ceLoad | ceEnterFrame));
}

TEST(DisplayList, KeyPressRecordCarriesItsKeyCode) {
  TSWFPlaceObject2 P;
  P.SWFVersion = 6;
  P.Depth = 1;
  // A non-zero key code sets ceKeyPress on the record by itself, and the object-wide flags follow.
  TSWFClipActionRecord& Rec = P.ClipActions().AddRecord(0, 65);
  EXPECT_EQ(Rec.EventFlags, uint32_t(ceKeyPress));
  EXPECT_EQ(P.ClipActions().EventFlags, uint32_t(ceKeyPress));
  // Event field, size 2 (the key code counts), key code 65, lone end code.
  EXPECT_EQ(Hex(Body(P)), "80 01 00 00 00 00 00 02 00 00 00 02 00 02 00 00 00 41 00 00 00 00 00");
  // Clearing the key code also clears the KeyPress flag, leaving no events.
  Rec.SetKeyCode(0);
  EXPECT_EQ(Rec.EventFlags, 0u);

  // In a version-5 movie a KeyPress record needs version 6.
  TSWFPlaceObject2 Q;
  Q.SWFVersion = 5;
  Q.ClipActions().AddRecord(ceLoad, 0);
  EXPECT_EQ(Q.MinVersion(), 5);
  // Key code 13 makes a KeyPress record, which raises MinVersion from 5 to 6; writing then raises
  // SWFVersion as well.
  Q.ClipActions().AddRecord(0, 13);
  EXPECT_EQ(Q.MinVersion(), 6);
  Body(Q);
  EXPECT_EQ(Q.SWFVersion, 6);
}

TEST(DisplayList, ClipActionsParsedOrRaw) {
  // One Load record: Jump +1 over a Trace, then the end code.
  Bytes B = H("82 01 00 02 00 00 00 01 00 00 00 01 00 00 00 07 00 00 00 99 02 00 01 00 26 00 00 00 00 00");
  // Without action parsing the record's actions stay one TSWFActionByteCode holding the bytes
  // before the end code, and Terminated records that the end code was present.
  auto Raw = ReadBody(26, B, 6);
  TSWFClipActionRecord& R = As<TSWFPlaceObject2>(Raw).ClipActions().GetRecord(0);
  ASSERT_EQ(R.Actions.size(), 1u);
  auto* Code = dynamic_cast<TSWFActionByteCode*>(R.Actions[0].get());
  ASSERT_NE(Code, nullptr);
  EXPECT_EQ(Hex(Code->Data), "99 02 00 01 00 26");
  EXPECT_TRUE(R.Terminated);

  auto T = CreateSWFObject(26);
  T->SetSWFVersion(6);
  // ReadBody gives no way to turn parsing on, so the read is set up by hand; SetParseActions must
  // come before ReadFromStream.
  T->SetParseActions(true);
  TMemoryStream M;
  M.SetPointer(B.data(), static_cast<int64_t>(B.size()));
  TBitsEngine BE(M);
  T->BodySize = static_cast<uint32_t>(B.size());
  T->ReadFromStream(BE);
  TSWFClipActionRecord& P = As<TSWFPlaceObject2>(T).ClipActions().GetRecord(0);
  std::vector<int> Codes;
  for (auto& A : P.Actions) Codes.push_back(A->ActionCode);
  EXPECT_EQ(Codes, (std::vector<int>{0x99, 0x26, 0xFF})); // the jump's target marker stands last
  // The parsed jump and trace write back the same bytes, also from a clone, so the jump's offset
  // of +1 survives.
  EXPECT_EQ(Hex(Body(*T)), Hex(B));
  EXPECT_EQ(Hex(Body(*T->Clone())), Hex(B));
  std::string X = XMLText(*T);
  EXPECT_NE(X.find("<Actions Event=\"Load\"><Jump"), std::string::npos) << X;
  EXPECT_NE(X.find("<Trace"), std::string::npos) << X;
  ExpectKept(26, B, 6, "a record with a branch");
}

TEST(DisplayList, MinVersions) {
  TSWFPlaceObject2 P2;
  // MinVersion rises with the features used and never falls below SWFVersion: calling
  // ClipActions() creates the list and lifts it to 5, and setting SWFVersion to 7 lifts it to 7.
  EXPECT_EQ(P2.MinVersion(), 3);
  P2.ClipActions();
  EXPECT_EQ(P2.MinVersion(), 5);
  P2.SWFVersion = 7;
  EXPECT_EQ(P2.MinVersion(), 7);
  TSWFPlaceObject3 P3;
  EXPECT_EQ(P3.SWFVersion, 8);
  EXPECT_EQ(P3.MinVersion(), 8);
  P3.HasVisible = true;
  // HasVisible alone lifts PlaceObject3 from 8 to 11.
  EXPECT_EQ(P3.MinVersion(), 11);
  EXPECT_EQ(TSWFPlaceObject().MinVersion(), 1);
  EXPECT_EQ(TSWFRemoveObject().MinVersion(), 1);
  EXPECT_EQ(TSWFRemoveObject2().MinVersion(), 3);
  EXPECT_EQ(TSWFShowFrame().MinVersion(), 1);
  // SetSWFVersion(0) (unknown) keeps the version.
  P3.SetSWFVersion(0);
  EXPECT_EQ(P3.SWFVersion, 8);
}

// ---- PlaceObject3 ----

TEST(DisplayList, PlaceObject3AllParts) {
  // Name, matrix, character; background, visible, image, class name, cache, blend mode and
  // filters; one blur filter.
  Bytes B = H("26 7F 05 00 43 00 07 00 00 6E 00 01 01 00 00 01 00 00 00 01 00 08 03 01 00 11 22 33 44");
  // Read at version 15; ExpectKept below checks this body round-trips Identical at the same
  // version.
  auto T = ReadBody(70, B, 15);
  auto& P = As<TSWFPlaceObject3>(T);
  EXPECT_EQ(P.Depth, 5);
  EXPECT_EQ(P.ClassName, "C");
  EXPECT_TRUE(P.HasClassName);
  EXPECT_TRUE(P.HasImage);
  EXPECT_EQ(P.CharacterID, 7);
  EXPECT_EQ(P.Name(), "n");
  ASSERT_NE(P.FiltersIfAny(), nullptr);
  ASSERT_EQ(P.FiltersIfAny()->Count(), 1u);
  EXPECT_EQ(P.FiltersIfAny()->GetFilter(0).FilterID(), fkBlur);
  EXPECT_EQ(P.BlendMode, 3);
  EXPECT_TRUE(P.CacheAsBitmap);
  EXPECT_EQ(P.BitmapCache, 1);
  EXPECT_EQ(P.Visible, 0);
  EXPECT_EQ(P.BackgroundColor, SWFRGBA(0x11, 0x22, 0x33, 0x44));
  EXPECT_TRUE(P.TrailingData.empty());
  ExpectKept(70, B, 15, "PlaceObject3 with every part");

  // A copy is deep: changing it leaves the source as it was.
  auto C = P.Clone();
  EXPECT_EQ(Hex(Body(*C)), Hex(B));
  As<TSWFPlaceObject3>(C).Filters().Clear();
  EXPECT_EQ(Hex(Body(P)), Hex(B));

  // The image flag alone carries no class name.
  ExpectKept(70, H("06 10 01 00 01 00 00"), 15, "PlaceObject3 of an image");
}

TEST(DisplayList, PlaceObject3EmptyFilterListIsNotWritten) {
  TSWFPlaceObject3 P;
  P.Depth = 1;
  // Filters() creates the list and sets HasFilterList, but an empty list is not written: the body
  // is two zero flag bytes and depth 1.
  P.Filters();
  EXPECT_TRUE(P.HasFilterList);
  EXPECT_EQ(Hex(Body(P)), "00 00 01 00");
  P.Filters().AddFilter(fkBlur);
  // With one filter the second flag byte carries the filter-list bit.
  EXPECT_EQ(Body(P)[1], 0x01);
}

// ---- Stored forms kept ----

TEST(DisplayList, StoredFormsAreKept) {
  struct Case {
    uint16_t Code;
    uint8_t Version;
    const char* Body;
    const char* What;
  } Cases[] = {
      {5, 1, "01 00 02 00", "RemoveObject"},
      {28, 3, "01 00 AA", "RemoveObject2 with a byte after its depth"},
      {26, 6, "02 01 00 05 00 FF EE", "bytes after the known fields"},
      {26, 6, "20 01 00 00", "an empty name"},
      {4, 1, "01 00 02 00 00 00 AB", "PlaceObject: a byte after the colour transform"},
      {26, 15, "82 01 00 02 00 00 00 01 00 00 00 01 00 00 00 01 00 00 00 00 00 00", "an end mark cut short"},
      {26, 8, "82 01 00 02 00 00 00 00 00 02 00 00 00 02 00 00 00 00 00 00 00 00 00", "KeyPress without a key code"},
      {26, 8, "82 01 00 02 00 00 00 00 00 02 00 00 00 02 00 01 00 00 00 00 00 00 00 00", "KeyPress with key code 0"},
      {26, 6, "82 01 00 02 00 00 00 00 00 00 00 02 00 00 00 01 00 00 00 00 00 00 00 00", "AllEventFlags not the union"},
      {26, 6, "82 01 00 02 00 00 00 01 00 00 00 01 00 00 00 01 00 00 00 07 00 00 00 00", "actions without end code"},
      {26, 6, "82 01 00 02 00 00 00 01 00 00 00 01 00 00 00 03 00 00 00 07 00 AB 00 00 00 00", "bytes after the end code"},
      {26, 6, "82 01 00 02 00 00 00 01 00 F8 01 01 00 F8 01 01 00 00 00 00 00 00 00 00", "reserved event bits"},
      {26, 5, "82 01 00 02 00 00 00 03 00 03 00 02 00 00 00 07 00 00 00", "a version-5 record"},
      {70, 8, "06 04 01 00 01 00 00 02", "a bitmap-cache value other than 1"},
  };
  // Each case must round-trip Identical in both modes, raw or parsed actions.
  for (const Case& C : Cases) ExpectKept(C.Code, H(C.Body), C.Version, C.What);

  // The cut-short end mark and the missing key code are what they look like.
  auto T = ReadBody(26, H(Cases[5].Body), 15);
  auto& P = As<TSWFPlaceObject2>(T);
  EXPECT_FALSE(P.ClipActions().Terminated);
  EXPECT_EQ(Hex(P.TrailingData), "00 00");
  T = ReadBody(26, H(Cases[6].Body), 8);
  TSWFClipActionRecord& R = As<TSWFPlaceObject2>(T).ClipActions().GetRecord(0);
  EXPECT_TRUE(R.NoKeyCode);
  EXPECT_FALSE(R.Terminated);
}

TEST(DisplayList, MalformedBodiesRaiseFormatErrors) {
  struct Case {
    uint16_t Code;
    uint8_t Version;
    const char* Body;
    const char* Message;
  } Cases[] = {
      {26, 6, "02 01", "the depth needs 2 bytes"},
      {26, 6, "04 01 00", "the matrix runs past the end of the body"},
      {26, 6, "04 01 00 FF", "the matrix runs past the end of the body"},
      {26, 6, "08 01 00 FF", "the colour transform runs past the end of the body"},
      {26, 6, "20 01 00 41 42", "no terminating zero"},
      {26, 6, "80 01 00 00", "the clip actions' header needs 6 bytes"},
      {26, 6, "80 01 00 00 00 01 00 00 00 01 00 00 00 64 00 00 00 00", "claims 100 bytes"},
      {26, 6, "80 01 00 00 00 01 00 00 00 01 00 00 00 01", "the size of clip action record 1 needs 4 bytes"},
      {70, 8, "00", "the second flag byte needs 1 bytes"},
      {70, 8, "00 01 01 00 01 09", "unknown filter id 9"},
      {70, 8, "00 02 01 00", "the blend mode needs 1 bytes"},
      {5, 1, "01 00 02", "needs 4 bytes"},
      {28, 3, "01", "the depth needs 2 bytes"},
      {4, 1, "01 00", "needs 4 bytes"},
  };
  // Each error message must hold both the expected text and "(code N)" with the tag's code.
  for (const Case& C : Cases) {
    try {
      ReadBody(C.Code, H(C.Body), C.Version);
      ADD_FAILURE() << C.Body << ": no error";
    } catch (const EFormatError& E) {
      EXPECT_NE(std::string(E.what()).find(C.Message), std::string::npos) << C.Body << ": " << E.what();
      EXPECT_NE(std::string(E.what()).find("(code " + std::to_string(C.Code) + ")"), std::string::npos) << E.what();
    }
  }
}

// ---- XML ----

TEST(DisplayList, PlaceObject2XML) {
  // Read at version 6. ScaleX is kept as 16.16 fixed point, so 2 becomes 2 << 16.
  // RemoveDepth='true' sets Move. KeyCode='65' adds KeyPress to the Press event, and the Event
  // list is parsed like ClipEventsFromText, dropping "Nonsense".
  auto T = FromXML(26,
                   "<PlaceObject2 ID='3' Name='clip' Depth='4' Ratio='9' ClipDepth='6' RemoveDepth='true'>"
                   "<Matrix X='40' ScaleX='2' ScaleY='0.5'/><ColorTransform MultR='128' AddA='-5'/>"
                   "<EventActions><Actions Event=' load , EnterFrame,Nonsense'/><Actions KeyCode='65' Event='Press'/>"
                   "</EventActions></PlaceObject2>",
                   6);
  auto& P = As<TSWFPlaceObject2>(T);
  EXPECT_TRUE(P.HasCharacter && P.HasName && P.HasRatio && P.HasClipDepth && P.Move && P.HasMatrix && P.HasColorTransform);
  EXPECT_EQ(P.CharacterID, 3);
  EXPECT_EQ(P.Name(), "clip");
  EXPECT_EQ(P.Ratio(), 9);
  EXPECT_EQ(P.ClipDepth(), 6);
  EXPECT_EQ(P.Matrix().TranslateX, 40);
  EXPECT_EQ(P.Matrix().ScaleX, 2 << 16);
  EXPECT_EQ(P.ColorTransform().MultR(), 128);
  EXPECT_EQ(P.ColorTransform().AddA(), -5);
  ASSERT_EQ(P.ClipActions().Count(), 2u);
  EXPECT_EQ(P.ClipActions().GetRecord(0).EventFlags, uint32_t(ceLoad | ceEnterFrame));
  EXPECT_EQ(P.ClipActions().GetRecord(1).EventFlags, uint32_t(ceKeyPress | cePress));
  EXPECT_EQ(P.ClipActions().GetRecord(1).KeyCode(), 65);
  EXPECT_EQ(P.ClipActions().EventFlags, uint32_t(ceLoad | ceEnterFrame | ceKeyPress | cePress));
  // Written and read back, the tag writes the same bytes.
  Bytes B = Body(P);
  ExpectKept(26, B, 6, "PlaceObject2 from XML");
  std::string X = XMLText(P);
  EXPECT_NE(X.find("Event=\"EnterFrame, Load\""), std::string::npos) << X;
  EXPECT_NE(X.find("KeyCode=\"65\""), std::string::npos) << X;
  // AllEventFlags is derived from the records and is not written as an attribute.
  EXPECT_EQ(X.find("AllEventFlags"), std::string::npos) << X;

  // Optional parts absent; an element without records clears HasClipActions.
  T = FromXML(26, "<PlaceObject2 Depth='1'><EventActions/></PlaceObject2>");
  auto& Q = As<TSWFPlaceObject2>(T);
  EXPECT_FALSE(Q.HasCharacter || Q.HasName || Q.HasMatrix || Q.HasColorTransform || Q.HasClipActions || Q.Move);
  EXPECT_EQ(Hex(Body(Q)), "00 01 00");
  EXPECT_THROW(FromXML(26, "<PlaceObject2 ID='1'/>"), EConvertError);            // Depth is required
  EXPECT_THROW(FromXML(26, "<PlaceObject2 Depth='70000'/>"), EConvertError);     // out of range
  EXPECT_THROW(FromXML(70, "<PlaceObject3 Depth='1'><Filters><Sharpen/></Filters></PlaceObject3>"), EConvertError);
}

TEST(DisplayList, ClipActionsXMLHandler) {
  // The handler reads each record element in place of the default reading; the record it
  // fills is the last one of the list.
  TSWFPlaceObject2 P;
  std::vector<std::string> Seen;
  // Called once for each record element after its record is added, so Records.back() is the record
  // of the node passed in; the default reading of that node's actions is skipped.
  P.OnReadXML = [&](TSWFPlaceObject2& Sender, const TXMLNode& Node) {
    Seen.push_back(Node.NodeName());
    if (Node.NodeName() != "EventActions") Sender.ClipActions().Records.back()->Actions.push_back(CreateActionByCode(0x07));
  };
  TXMLDocument Doc;
  Doc.LoadFromString("<PlaceObject2 Depth='1'><EventActions><A Event='Load'/><B Event='Unload'/></EventActions></PlaceObject2>");
  TXMLReadWriteSettings S;
  P.ReadFromXML(Doc.DocumentElement(), S);
  EXPECT_EQ(Seen, (std::vector<std::string>{"A", "B"}));
  ASSERT_EQ(P.ClipActions().Count(), 2u);
  ASSERT_EQ(P.ClipActions().GetRecord(1).Actions.size(), 1u);
  EXPECT_EQ(P.ClipActions().GetRecord(1).Actions[0]->ActionCode, 0x07);
  // With a "File" attribute the whole element goes to the handler.
  Seen.clear();
  // The same P is read again; with File set only the EventActions element reaches the handler, and
  // its child A is never seen.
  Doc.LoadFromString("<PlaceObject2 Depth='1'><EventActions File='x.xml'><A/></EventActions></PlaceObject2>");
  P.ReadFromXML(Doc.DocumentElement(), S);
  EXPECT_EQ(Seen, (std::vector<std::string>{"EventActions"}));
}

// ---- Corpus ----

TEST(DisplayList, CorpusRoundTrips) {
  std::string Dir = quire::test::CorpusDir();
  // Without a corpus directory the test is skipped, not failed.
  if (Dir.empty()) GTEST_SKIP() << "corpus not found";
  const std::set<uint16_t> Codes{4, 5, 26, 28, 70};
  // Per tag name and action mode: counts of each result, binary then XML.
  std::map<std::string, std::array<int, 8>> Counts;
  int Movies = 0;
  for (const std::string& File : quire::test::FindMovies(Dir)) {
    std::vector<quire::test::RawTag> Tags;
    if (!quire::test::ReadRawTags(File, Tags)) continue;
    ++Movies;
    for (const quire::test::RawTag& T : Tags) {
      if (!Codes.count(T.Code)) continue;
      // Each tag is checked twice, with actions kept raw and parsed, and counted under separate
      // names.
      for (bool Parse : {false, true}) {
        TTagCheckOptions Opt;
        Opt.Version = T.Version;
        Opt.ParseActions = Parse;
        uint32_t Size = static_cast<uint32_t>(T.Body.size());
        TTagCheckResult B = CheckTagBinary(T.Code, T.Body.data(), Size, T.LongHeader, Opt);
        TTagCheckResult X = CheckTagXML(T.Code, T.Body.data(), Size, T.LongHeader, Opt);
        auto& C = Counts[GetTagName(T.Code) + (Parse ? " (parsed actions)" : "")];
        // Counts are indexed by the TTagCheck value: 0 to 3 for the binary result, 4 to 7 for the
        // XML one, matching the four names printed in the report.
        ++C[static_cast<int>(B.Result)];
        ++C[4 + static_cast<int>(X.Result)];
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
  // The corpus must hold both PlaceObject2 and PlaceObject3 tags, so a corpus missing either fails
  // rather than passing with fewer checks.
  EXPECT_TRUE(Counts.count("PlaceObject2") && Counts.count("PlaceObject3"));
}

} // namespace
