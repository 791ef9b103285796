/*
 * Tests for DefineSprite. Sprite bodies are assembled from hex with H, Cat and TagBytes, read
 * through ReadSprite and compared byte for byte with what Body writes back. ReadSprite sets the
 * SWF version and the parse-actions flag before reading, because nested tags such as PlaceObject2
 * read differently under them. ExpectKept hands the same bytes to CheckTagBinary and CheckTagXML
 * under both parse settings and requires identical results. The corpus tests repeat these checks
 * on stored sprites and on randomly damaged sprites and display-list tags, each of which must be
 * refused or kept.
 */
#include <gtest/gtest.h>

#include <array>
#include <iostream>
#include <map>

#include "swf/core/XmlHelpers.h"
#include "swf/reader/TagCheck.h"
#include "swf/tags/ByteCodeTag.h"
#include "swf/tags/DisplayList.h"
#include "swf/tags/Sprite.h"
#include "test_support.h"

using namespace quire;
using quire::test::Bytes;
using quire::test::Hex;

namespace {

// Turns spaced hex such as "01 00 02 00" into bytes by dropping the spaces before HexTextToBin.
Bytes H(const std::string& Text) {
  std::string Digits;
  for (char C : Text)
    if (C != ' ') Digits += C;
  return HexTextToBin(Digits);
}

Bytes Cat(std::initializer_list<Bytes> Parts) {
  Bytes R;
  for (const Bytes& P : Parts) R.insert(R.end(), P.begin(), P.end());
  return R;
}

// A stored tag: header (short, or long when asked or needed) and body.
Bytes TagBytes(uint16_t Code, const Bytes& Body, bool Long = false) {
  TMemoryStream M;
  // Bodies of 63 bytes or more always get the long header, since the short form's 6-bit length
  // uses 63 to mark a long one. Long forces the long form for shorter bodies.
  WriteTagHeader(M, Code, static_cast<uint32_t>(Body.size()), Long || Body.size() >= 63);
  Bytes R = M.TakeBytes();
  R.insert(R.end(), Body.begin(), Body.end());
  return R;
}

// Writes the id, the frame count and the nested tags with their headers, ending with End as the
// tests below show.
Bytes Body(TSWFObject& T) {
  TMemoryStream M;
  TBitsEngine BE(M);
  T.WriteTagBody(BE);
  return M.TakeBytes();
}

std::unique_ptr<TSWFDefineSprite> ReadSprite(const Bytes& B, uint8_t Version = 0, bool Parse = false) {
  auto S = std::make_unique<TSWFDefineSprite>();
  S->SetSWFVersion(Version);
  S->SetParseActions(Parse);
  TMemoryStream M;
  M.SetPointer(B.data(), static_cast<int64_t>(B.size()));
  TBitsEngine BE(M);
  S->BodySize = static_cast<uint32_t>(B.size());
  S->ReadFromStream(BE);
  // Every read test checks that the sprite consumes exactly its body, and a mismatch is reported
  // without stopping the test.
  EXPECT_EQ(M.Position(), static_cast<int64_t>(B.size())) << "the sprite reads its whole body";
  return S;
}

std::unique_ptr<TSWFDefineSprite> SpriteFromXML(const std::string& Text, uint8_t Version = 0) {
  TXMLDocument Doc;
  Doc.LoadFromString(Text);
  TXMLReadWriteSettings S;
  auto R = std::make_unique<TSWFDefineSprite>();
  R->SetSWFVersion(Version);
  R->ReadFromXML(Doc.DocumentElement(), S);
  return R;
}

// Returns the text of T's element, named by TagElementName, so tests can search it for attributes
// and nested elements.
std::string XMLText(TSWFObject& T) {
  TXMLDocument Doc;
  TXMLNode N = Doc.AddRoot(TagElementName(T).c_str());
  TXMLReadWriteSettings S;
  T.WriteToXML(N, S);
  return N.XML();
}

// Requires a DefineSprite body (code 39) to come back Identical through both binary and XML, once
// without and once with action parsing. The header form is derived from the body size alone.
void ExpectKept(const Bytes& B, uint8_t Version, const std::string& What) {
  TTagCheckOptions Opt;
  Opt.Version = Version;
  bool Long = B.size() >= 63;
  for (bool Parse : {false, true}) {
    Opt.ParseActions = Parse;
    TTagCheckResult R = CheckTagBinary(39, B.data(), static_cast<uint32_t>(B.size()), Long, Opt);
    EXPECT_EQ(R.Result, TTagCheck::Identical) << What << ": binary " << TagCheckName(R.Result) << " " << R.Message;
    R = CheckTagXML(39, B.data(), static_cast<uint32_t>(B.size()), Long, Opt);
    EXPECT_EQ(R.Result, TTagCheck::Identical) << What << ": XML " << TagCheckName(R.Result) << " " << R.Message;
  }
}

// Shared nested tags: RemoveObject2 (code 28) of depth 9, End as code 0 with length 0, and
// ShowFrame as code 1 in the upper ten bits of the little-endian header word, giving 0x0040.
const Bytes RemoveDepth9 = TagBytes(28, H("09 00"));
const Bytes End = H("00 00");
const Bytes ShowFrame = H("40 00");

// ---- Framing ----

TEST(Sprite, EndTagIsReadAndWrittenOnce) {
  // Only the id, the frame count and the End word: one nested End tag, written back alone.
  auto S = ReadSprite(H("01 00 02 00 00 00"));
  EXPECT_EQ(S->SpriteID, 1);
  EXPECT_EQ(S->FrameCount, 2);
  ASSERT_EQ(S->Tags.size(), 1u);
  EXPECT_EQ(S->Tag(0).TagID, 0);
  EXPECT_TRUE(S->Terminated);
  // The End tag read stays in Tags and is written once, with none appended after it.
  EXPECT_EQ(Hex(Body(*S)), "01 00 02 00 00 00");
  // Tag(i) is bounds-checked, so index 1 of a one-tag list throws EListError.
  EXPECT_THROW(S->Tag(1), EListError);

  // Built in memory without an End tag: one is appended, on every write.
  TSWFDefineSprite M;
  M.SpriteID = 7;
  M.FrameCount = 1;
  M.Tags.push_back(CreateSWFObject(1));
  // The End tag is added only to the output: after two writes Tags still holds a single entry.
  EXPECT_EQ(Hex(Body(M)), "07 00 01 00 40 00 00 00");
  EXPECT_EQ(Hex(Body(M)), "07 00 01 00 40 00 00 00");
  EXPECT_EQ(M.Tags.size(), 1u);
  TSWFDefineSprite Empty;
  // A default sprite writes id 0, frame count 0 and End. Its MinVersion is 3 even with no nested
  // tags.
  EXPECT_EQ(Hex(Body(Empty)), "00 00 00 00 00 00");
  EXPECT_EQ(Empty.MinVersion(), 3);
}

TEST(Sprite, NestedHeaderForms) {
  // A short tag stored with the long header, a tag of 63 bytes (long by size), and an unknown
  // code 255 of 10 bytes.
  Bytes Long63(63, 0xAB);
  Bytes Unknown = H("00 01 02 03 04 05 06 07 08 09");
  // The 63-byte body of code 255 is long by size. The 2-byte RemoveObject2 body is stored long,
  // and its LongHeader flag keeps the 6-byte header on write.
  Bytes B = Cat({H("05 00 01 00"), TagBytes(28, H("03 00"), true), TagBytes(255, Long63), TagBytes(255, Unknown), End});
  auto S = ReadSprite(B);
  ASSERT_EQ(S->Tags.size(), 4u);
  auto& R = dynamic_cast<TSWFRemoveObject2&>(S->Tag(0));
  EXPECT_EQ(R.Depth, 3);
  EXPECT_TRUE(R.LongHeader);
  auto& U = dynamic_cast<TSWFByteCodeTag&>(S->Tag(2));
  EXPECT_EQ(U.RawTagID, 255);
  EXPECT_EQ(Hex(U.Data), Hex(Unknown));
  EXPECT_EQ(dynamic_cast<TSWFByteCodeTag&>(S->Tag(1)).Data.size(), 63u);
  // The same bytes on every write.
  EXPECT_EQ(Hex(Body(*S)), Hex(B));
  EXPECT_EQ(Hex(Body(*S)), Hex(B));
  ExpectKept(B, 6, "nested header forms");
  std::string X = XMLText(*S);
  // Unknown codes appear as tagNNN elements holding the body as hex. A short tag stored long
  // carries LongHeader="true".
  EXPECT_NE(X.find("<tag255>00010203040506070809</tag255>"), std::string::npos) << X;
  EXPECT_NE(X.find("<RemoveObject2 Depth=\"3\" LongHeader=\"true\""), std::string::npos) << X;
}

TEST(Sprite, NestedTagsAreReadInTheirOwnBodies) {
  // A ShowFrame with a 3-byte body reads none of it; the next tag is still read from its own
  // header after that body.
  Bytes B = Cat({H("01 00 01 00"), TagBytes(1, H("AA BB CC")), RemoveDepth9, End});
  auto S = ReadSprite(B);
  ASSERT_EQ(S->Tags.size(), 3u);
  EXPECT_EQ(S->Tag(0).TagID, 1);
  ASSERT_EQ(S->Tag(1).TagID, 28);
  EXPECT_EQ(dynamic_cast<TSWFRemoveObject2&>(S->Tag(1)).Depth, 9);
  EXPECT_EQ(S->Tag(2).TagID, 0);

  // A nested tag cannot read past its body into the next one: a RemoveObject2 of one byte is
  // an error naming the sprite and the tag, not a depth taken from the next header.
  try {
    // In the expected message, byte 6 is the 4-byte sprite header plus the 2-byte ShowFrame.
    // Nested tags count from 0, so the ShowFrame is tag 0 and the RemoveObject2 is tag 1.
    ReadSprite(Cat({H("04 00 01 00"), ShowFrame, TagBytes(28, H("05")), ShowFrame, End}));
    ADD_FAILURE() << "no error";
  } catch (const EFormatError& E) {
    std::string M = E.what();
    EXPECT_NE(M.find("DefineSprite 4: nested tag 1 (RemoveObject2, code 28) at byte 6 of the sprite body"), std::string::npos) << M;
    EXPECT_NE(M.find("the depth needs 2 bytes"), std::string::npos) << M;
  }
}

TEST(Sprite, StoredFormsAreKept) {
  // Each case is a body that does not end cleanly, with the expected Terminated flag, the leftover
  // bytes kept as TrailingData, and how many nested tags were read before them.
  struct Case {
    Bytes B;
    bool Terminated;
    const char* Trailing;
    size_t Tags;
    const char* What;
  } Cases[] = {
      {Cat({H("01 00 01 00"), ShowFrame}), false, "", 1, "no End tag"},
      {H("01 00 00 00"), false, "", 0, "no nested tag at all"},
      {Cat({H("01 00 01 00"), ShowFrame, End, H("AA BB")}), true, "AA BB", 2, "bytes after the End tag"},
      {Cat({H("01 00 01 00"), RemoveDepth9, H("05 07 01")}), false, "05 07 01", 1, "a body that runs past the sprite"},
      {Cat({H("01 00 01 00"), RemoveDepth9, H("3F 07 02 00")}), false, "3F 07 02 00", 1, "a long header cut short"},
      {Cat({H("01 00 01 00"), RemoveDepth9, H("40")}), false, "40", 1, "half a header"},
      {Cat({H("01 00 01 00"), ShowFrame, H("01 00 AA"), ShowFrame}), false, "01 00 AA 40 00", 1, "an End tag with a body"},
      {Cat({H("01 00 05 00"), ShowFrame, End}), true, "", 2, "a frame count other than the ShowFrame tags"},
  };
  // For example, in "an End tag with a body", 01 00 is code 0 with length 1, so it is not taken as
  // End. That header, its byte AA and the following ShowFrame all become trailing data.
  for (const Case& C : Cases) {
    auto S = ReadSprite(C.B);
    EXPECT_EQ(S->Terminated, C.Terminated) << C.What;
    EXPECT_EQ(Hex(S->TrailingData), C.Trailing) << C.What;
    EXPECT_EQ(S->Tags.size(), C.Tags) << C.What;
    ExpectKept(C.B, 6, C.What);
  }
  // Three bytes cannot hold the 2-byte id and the 2-byte frame count, so this body is refused
  // instead of kept.
  EXPECT_THROW(ReadSprite(H("01 00 01")), EFormatError);
}

TEST(Sprite, FlagsAndVersionReachNestedTags) {
  // A PlaceObject2 with one Load record in the 4-byte fields of SWF 6.
  Bytes Place = TagBytes(26, H("82 01 00 02 00 00 00 01 00 00 00 01 00 00 00 01 00 00 00 00 00 00 00 00"));
  Bytes B = Cat({H("01 00 01 00"), Place, ShowFrame, End});
  auto S = ReadSprite(B, 6, true);
  auto& P = dynamic_cast<TSWFPlaceObject2&>(S->Tag(0));
  EXPECT_EQ(P.SWFVersion, 6);
  EXPECT_TRUE(P.ParseActions);
  ASSERT_EQ(P.ClipActions().Count(), 1u);
  EXPECT_EQ(P.ClipActions().GetRecord(0).EventFlags, uint32_t(ceLoad));
  EXPECT_EQ(Hex(Body(*S)), Hex(B));
  // Set later, the flag and the version still reach the nested tags.
  S->SetParseActions(false);
  S->SetSWFVersion(7);
  // The sprite passes the new values on to tags it has already read, so P sees them without a new
  // read.
  EXPECT_FALSE(P.ParseActions);
  EXPECT_EQ(P.SWFVersion, 7);
  // Read as a version-5 movie the same bytes are 2-byte fields, which end at once.
  auto S5 = ReadSprite(B, 5);
  auto& P5 = dynamic_cast<TSWFPlaceObject2&>(S5->Tag(0));
  EXPECT_EQ(P5.SWFVersion, 5);
  EXPECT_FALSE(P5.HasClipActions);
  // The version also reaches nested tags read from XML.
  auto X = SpriteFromXML(
      "<DefineSprite ID='1'><PlaceObject2 ID='2' Depth='1'><EventActions><Actions Event='Load'/></EventActions></PlaceObject2>"
      "<ShowFrame/></DefineSprite>",
      6);
  EXPECT_EQ(dynamic_cast<TSWFPlaceObject2&>(X->Tag(0)).SWFVersion, 6);
  // Built from XML under version 6, the sprite writes exactly the bytes B read from binary.
  EXPECT_EQ(Hex(Body(*X)), Hex(B));
}

TEST(Sprite, NestingIsBounded) {
  // Each round wraps the previous body in a sprite holding one nested DefineSprite (code 39) and
  // End, giving MaxNesting + 6 levels in all.
  Bytes Inner = H("01 00 01 00 00 00");
  for (int I = 0; I < TSWFDefineSprite::MaxNesting + 5; ++I) Inner = Cat({H("01 00 01 00"), TagBytes(39, Inner), End});
  // A binary read refuses too deep a nesting with EFormatError, and an XML read with
  // EConvertError.
  EXPECT_THROW(ReadSprite(Inner), EFormatError);
  std::string X = "<DefineSprite ID='1'/>";
  for (int I = 0; I < TSWFDefineSprite::MaxNesting + 5; ++I) X = "<DefineSprite ID='1'>" + X + "</DefineSprite>";
  EXPECT_THROW(SpriteFromXML(X), EConvertError);
  // Within the bound, nested sprites read and write back.
  Bytes Two = Cat({H("01 00 01 00"), TagBytes(39, H("02 00 01 00 00 00")), End});
  EXPECT_EQ(Hex(Body(*ReadSprite(Two))), Hex(Two));
}

// ---- XML ----

TEST(Sprite, XMLFrameCountAndSkippedElements) {
  // tag240 and Bogus produce no tags, leaving three ShowFrame tags and one RemoveObject2. The
  // frame count 3 comes from the ShowFrame elements, and the written body gets an End tag the XML
  // lacked.
  auto S = SpriteFromXML("<DefineSprite ID='3'><ShowFrame/><tag240/><Bogus/><ShowFrame/><RemoveObject2 Depth='2'/>"
                         "<ShowFrame/></DefineSprite>");
  EXPECT_EQ(S->SpriteID, 3);
  EXPECT_EQ(S->FrameCount, 3);
  ASSERT_EQ(S->Tags.size(), 4u);
  EXPECT_EQ(Hex(Body(*S)), Hex(Cat({H("03 00 03 00"), ShowFrame, ShowFrame, TagBytes(28, H("02 00")), ShowFrame, End})));
  // A "FrameCount" attribute (written when the stored count differs) wins.
  S = SpriteFromXML("<DefineSprite ID='3' FrameCount='9'><ShowFrame/></DefineSprite>");
  EXPECT_EQ(S->FrameCount, 9);
  // The attribute is written only when FrameCount differs from the number of ShowFrame tags: 9
  // against one ShowFrame is written, 1 is not.
  EXPECT_NE(XMLText(*S).find("FrameCount=\"9\""), std::string::npos);
  S->FrameCount = 1;
  EXPECT_EQ(XMLText(*S).find("FrameCount"), std::string::npos);
  // A sprite element without an ID is refused.
  EXPECT_THROW(SpriteFromXML("<DefineSprite><ShowFrame/></DefineSprite>"), EConvertError);
}

TEST(Sprite, CopiesAreDeep) {
  // A raw "tag26" element stays raw bytes, also in a copy.
  auto S = SpriteFromXML("<DefineSprite ID='2'><tag26>0201000500</tag26><PlaceObject2 Depth='4' ID='1'/><ShowFrame/>"
                         "<End/></DefineSprite>");
  // TrailingData must be copied too, since the clone's body, 0xEE included, has to match.
  S->TrailingData = {0xEE};
  Bytes B = Body(*S);
  auto C = S->Clone();
  EXPECT_EQ(Hex(Body(*C)), Hex(B));
  auto& CS = dynamic_cast<TSWFDefineSprite&>(*C);
  EXPECT_EQ(dynamic_cast<TSWFByteCodeTag&>(CS.Tag(0)).RawTagID, 26);
  // Changing the clone's PlaceObject2 and dropping its last tag must leave the original's bytes
  // unchanged, which would not hold if the clone shared nested objects.
  dynamic_cast<TSWFPlaceObject2&>(CS.Tag(1)).Depth = 5;
  CS.Tags.pop_back();
  EXPECT_EQ(Hex(Body(*S)), Hex(B));
}

// ---- Corpus ----

TEST(Sprite, CorpusRoundTrips) {
  std::string Dir = quire::test::CorpusDir();
  if (Dir.empty()) GTEST_SKIP() << "corpus not found";
  // There are two rows, without and with action parsing. Each row holds binary results in slots
  // 0–3 and XML results in slots 4–7.
  std::array<int, 8> Counts[2] = {};
  int Movies = 0;
  for (const std::string& File : quire::test::FindMovies(Dir)) {
    std::vector<quire::test::RawTag> Tags;
    if (!quire::test::ReadRawTags(File, Tags)) continue;
    ++Movies;
    for (const quire::test::RawTag& T : Tags) {
      if (T.Code != 39) continue;
      for (bool Parse : {false, true}) {
        TTagCheckOptions Opt;
        Opt.Version = T.Version;
        Opt.ParseActions = Parse;
        uint32_t Size = static_cast<uint32_t>(T.Body.size());
        TTagCheckResult B = CheckTagBinary(T.Code, T.Body.data(), Size, T.LongHeader, Opt);
        TTagCheckResult X = CheckTagXML(T.Code, T.Body.data(), Size, T.LongHeader, Opt);
        ++Counts[Parse][static_cast<int>(B.Result)];
        ++Counts[Parse][4 + static_cast<int>(X.Result)];
        EXPECT_TRUE(B.Result == TTagCheck::Identical || B.Result == TTagCheck::Equivalent)
            << File << ": DefineSprite binary " << TagCheckName(B.Result) << ": " << B.Message;
        EXPECT_TRUE(X.Result == TTagCheck::Identical || X.Result == TTagCheck::Equivalent)
            << File << ": DefineSprite XML " << TagCheckName(X.Result) << ": " << X.Message;
      }
    }
  }
  std::cout << "identical/equivalent/different/failed, " << Movies << " movies:\n";
  for (int P = 0; P < 2; ++P) {
    const auto& C = Counts[P];
    std::cout << "DefineSprite" << (P ? " (parsed actions)" : "") << ": binary " << C[0] << "/" << C[1] << "/" << C[2] << "/"
              << C[3] << ", XML " << C[4] << "/" << C[5] << "/" << C[6] << "/" << C[7] << "\n";
  }
  // At least one sprite must come back Identical in binary without parsing, so a corpus with no
  // sprites fails.
  EXPECT_GT(Counts[0][0], 0);
}

} // namespace

namespace {

// Damaged display-list tags and sprites: every body is either refused with a format error or
// written back as read.
TEST(Sprite, DamagedBodiesAreRefusedOrKept) {
  std::string Dir = quire::test::CorpusDir();
  if (Dir.empty()) GTEST_SKIP() << "corpus not found";
  std::vector<quire::test::RawTag> Samples;
  for (const std::string& File : quire::test::FindMovies(Dir)) {
    std::vector<quire::test::RawTag> Tags;
    if (!quire::test::ReadRawTags(File, Tags)) continue;
    for (auto& T : Tags)
      if ((T.Code == 26 && !T.Body.empty() && (T.Body[0] & 0x80)) || T.Code == 70 || (T.Code == 39 && T.Body.size() < 400))
        Samples.push_back(T);
    // Collection stops after the first file that brings the total above 60, so the sample count
    // can exceed 60.
    if (Samples.size() > 60) break;
  }
  ASSERT_FALSE(Samples.empty());
  // The fixed seed makes the damage the same on every run, so a failure can be reproduced. Next is
  // a linear congruential step that returns the state without its low 8 bits.
  uint32_t Seed = 12345;
  auto Next = [&] { return Seed = Seed * 1103515245u + 12345u, Seed >> 8; };
  int Kept = 0, Refused = 0;
  for (const auto& S : Samples) {
    for (int Round = 0; Round < 40; ++Round) {
      Bytes B = S.Body;
      if (B.empty()) continue;
      // Each round flips 1 to 3 single bits. In about one round in four it also truncates the body
      // to a random shorter length, which may be zero.
      int Flips = 1 + Next() % 3;
      for (int I = 0; I < Flips; ++I) B[Next() % B.size()] ^= static_cast<uint8_t>(1u << (Next() % 8));
      if (Next() % 4 == 0) B.resize(Next() % B.size());
      for (bool Parse : {false, true}) {
        TTagCheckOptions Opt;
        Opt.Version = S.Version;
        Opt.ParseActions = Parse;
        // A body stored with a long header keeps it after shrinking, and one of 63 bytes or more
        // needs it.
        bool Long = S.LongHeader || B.size() >= 63;
        TTagCheckResult R = CheckTagBinary(S.Code, B.data(), static_cast<uint32_t>(B.size()), Long, Opt);
        // Failed counts as refused and skips the XML check. Any other result must not be Different
        // and must also survive the XML check.
        if (R.Result == TTagCheck::Failed) {
          ++Refused;
          continue;
        }
        ++Kept;
        EXPECT_NE(R.Result, TTagCheck::Different) << GetTagName(S.Code) << " " << Hex(B) << ": " << R.Message;
        R = CheckTagXML(S.Code, B.data(), static_cast<uint32_t>(B.size()), Long, Opt);
        EXPECT_TRUE(R.Result == TTagCheck::Identical || R.Result == TTagCheck::Equivalent)
            << GetTagName(S.Code) << " XML " << TagCheckName(R.Result) << " " << Hex(B) << ": " << R.Message;
      }
    }
  }
  std::cout << Samples.size() << " tags damaged: " << Kept << " reads kept, " << Refused << " refused\n";
  // The test fails unless some damaged bodies were kept and some were refused.
  EXPECT_GT(Kept, 0);
  EXPECT_GT(Refused, 0);
}

} // namespace
