#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <map>

#include <unistd.h>

#include "platform/Files.h"
#include "platform/Text.h"
#include "swf/core/XmlHelpers.h"
#include "swf/reader/TagCheck.h"
#include "swf/tags/Fonts.h"
#include "test_support.h"

using namespace quire;
using quire::test::Bytes;
using quire::test::Hex;
using quire::test::Written;

namespace {

using quire::test::As;
using quire::test::BodyOf;
using quire::test::ReadBody;

// Through its XML text into a fresh object of the same class (Text gets the element's XML).
std::unique_ptr<TSWFObject> ThroughXML(TSWFObject& T, TXMLReadWriteSettings& S, std::string* Text = nullptr, uint8_t Version = 0) {
  TXMLDocument Doc;
  TXMLNode N = Doc.AddRoot(TagElementName(T).c_str());
  T.WriteToXML(N, S);
  if (Text) *Text = N.XML();
  TXMLDocument Doc2;
  Doc2.LoadFromString(Doc.SaveToString());
  std::unique_ptr<TSWFObject> R = CreateSWFObject(T.TagID);
  R->SetSWFVersion(Version);
  R->ReadFromXML(Doc2.DocumentElement(), S);
  return R;
}
std::unique_ptr<TSWFObject> ThroughXML(TSWFObject& T, std::string* Text = nullptr, uint8_t Version = 0) {
  TXMLReadWriteSettings S;
  S.ExternalKinds.clear();
  return ThroughXML(T, S, Text, Version);
}

std::unique_ptr<TSWFObject> FromXML(uint16_t Code, const std::string& Text, uint8_t Version = 0) {
  TXMLDocument Doc;
  Doc.LoadFromString(Text);
  TXMLReadWriteSettings S;
  std::unique_ptr<TSWFObject> R = CreateSWFObject(Code);
  R->SetSWFVersion(Version);
  R->ReadFromXML(Doc.DocumentElement(), S);
  return R;
}

// A glyph of H horizontal edges (5, 0) and C curves (5, 5, 5, 5): 12 and 22 bits each, plus the
// end record.
TSWFGlyphOutline Glyph(int H, int C = 0) {
  TSWFGlyphOutline G;
  for (int I = 0; I < H; ++I) {
    auto L = std::make_unique<TSWFStraightEdgeRecord>();
    L->X = 5;
    G.push_back(std::move(L));
  }
  for (int I = 0; I < C; ++I) {
    auto Q = std::make_unique<TSWFCurvedEdgeRecord>();
    Q->ControlX = Q->ControlY = Q->AnchorX = Q->AnchorY = 5;
    G.push_back(std::move(Q));
  }
  G.push_back(std::make_unique<TSWFEndShapeRecord>());
  return G;
}

// A glyph that starts with a move-to, selecting fill style 1 when Fill1 is not 0.
TSWFGlyphOutline MovedGlyph(uint16_t Fill1) {
  TSWFGlyphOutline G;
  auto M = std::make_unique<TSWFStyleChangeRecord>();
  M->X = 10, M->Y = 20, M->StateMoveTo = true;
  if (Fill1) M->SetFill1(Fill1);
  G.push_back(std::move(M));
  auto L = std::make_unique<TSWFStraightEdgeRecord>();
  L->X = 5;
  G.push_back(std::move(L));
  G.push_back(std::make_unique<TSWFEndShapeRecord>());
  return G;
}

Bytes Cat(std::initializer_list<Bytes> Parts) {
  Bytes R;
  for (const Bytes& P : Parts) R.insert(R.end(), P.begin(), P.end());
  return R;
}

// A DefineFont2/3 of N empty glyphs with codes 'a'..; Layout adds zero advances and bounds.
std::unique_ptr<TSWFDefineFont2> Font2(uint16_t Code, size_t N, bool Layout = false) {
  std::unique_ptr<TSWFDefineFont2> F(static_cast<TSWFDefineFont2*>(CreateSWFObject(Code).release()));
  F->FontId = 3;
  F->FontName = "F";
  for (size_t I = 0; I < N; ++I) {
    F->GlyphShapeTable.push_back(Glyph(1));
    F->CodeTable.push_back(static_cast<uint16_t>('a' + I));
    if (Layout) {
      F->FontAdvanceTable.push_back(static_cast<int16_t>(100 + I));
      F->FontBoundsTable.push_back({0, 100, -200, 0});
    }
  }
  F->FontFlagsHasLayout = Layout;
  return F;
}

// The code pages of the tests that set one are undone afterwards.
class FontNames : public ::testing::Test {
protected:
  void TearDown() override { SetSystemCodePage(""); }
};

// ---- DefineFont ----

TEST(DefineFont, OffsetTableFollowsTheGlyphs) {
  TSWFDefineFont F;
  F.FontId = 7;
  F.GlyphShapeTable.push_back(Glyph(5));    // 1 + 9 bytes
  F.GlyphShapeTable.push_back(Glyph(3, 2)); // 1 + 11 bytes
  F.GlyphShapeTable.push_back(Glyph(4));    // 1 + 7 bytes
  Bytes B = BodyOf(F);
  ASSERT_EQ(B.size(), 2u + 6 + 30);
  EXPECT_EQ(Bytes(B.begin(), B.begin() + 8), (Bytes{7, 0, 6, 0, 16, 0, 28, 0}));
  EXPECT_EQ(B[8], 0x10);
  EXPECT_EQ(B[18], 0x10);
  EXPECT_EQ(B[30], 0x10);

  auto R = ReadBody(10, B);
  auto& D = As<TSWFDefineFont>(R);
  EXPECT_EQ(D.FontId, 7);
  ASSERT_EQ(D.GlyphShapeTable.size(), 3u);
  EXPECT_EQ(D.GlyphShapeTable[1].size(), 6u);
  EXPECT_EQ(GlyphCount, 3);
  EXPECT_EQ(BodyOf(D), B);
  EXPECT_EQ(BodyOf(*ThroughXML(D)), B);
  EXPECT_EQ(BodyOf(*D.Clone()), B);
}

// Glyphs are read at their offsets: a table that lists the glyph data in another order keeps each
// glyph with its index (written back in order). The first offset gives the glyph count.
TEST(DefineFont, GlyphsAreReadAtTheirOffsets) {
  const Bytes A{0x10, 0xC8, 0x50, 0x00}; // one edge (5, 0), end
  const Bytes Empty{0x10, 0x00};
  // Glyph 2 (A) is stored before glyph 1.
  Bytes B = Cat({{1, 0}, {6, 0, 12, 0, 8, 0}, Empty, A, Empty});
  auto R = ReadBody(10, B);
  auto& D = As<TSWFDefineFont>(R);
  ASSERT_EQ(D.GlyphShapeTable.size(), 3u);
  EXPECT_EQ(D.GlyphShapeTable[1].size(), 1u);
  EXPECT_EQ(D.GlyphShapeTable[2].size(), 2u); // the edge and the end
  EXPECT_EQ(BodyOf(D), Cat({{1, 0}, {6, 0, 8, 0, 10, 0}, Empty, Empty, A}));
}

// A font without glyphs writes the single offset 0 and reads back from that or from its id alone.
TEST(DefineFont, WithoutGlyphs) {
  TSWFDefineFont F;
  F.FontId = 9;
  EXPECT_EQ(BodyOf(F), (Bytes{9, 0, 0, 0}));
  for (const Bytes& B : {Bytes{9, 0, 0, 0}, Bytes{9, 0}}) {
    auto R = ReadBody(10, B);
    EXPECT_TRUE(As<TSWFDefineFont>(R).GlyphShapeTable.empty());
    EXPECT_EQ(GlyphCount, 0);
    EXPECT_EQ(GlyphCountFontId, 9);
    EXPECT_EQ(BodyOf(*R), (Bytes{9, 0, 0, 0}));
  }
}

TEST(DefineFont, MalformedBodies) {
  struct Case {
    Bytes Body;
    const char* Message;
  } Cases[] = {
      {{1, 0, 8, 0, 4, 0}, "offset table of 4 glyphs needs 8 bytes"},
      {{1, 0, 4, 0, 40, 0, 0x10, 0}, "glyph 1 has the offset 40"},
      {{1, 0, 4, 0, 2, 0, 0x10, 0}, "glyph 1 has the offset 2"},
      {{1}, "the font id needs 2 bytes"},
  };
  for (const Case& C : Cases) {
    try {
      ReadBody(10, C.Body);
      ADD_FAILURE() << Hex(C.Body) << " was read";
    } catch (const EFormatError& E) {
      EXPECT_NE(std::string(E.what()).find(C.Message), std::string::npos) << E.what();
      EXPECT_NE(std::string(E.what()).find("DefineFont"), std::string::npos) << E.what();
    }
  }
}

// DefineFont has only 16-bit offsets: glyph data beyond their reach is refused, not wrapped.
TEST(DefineFont, GlyphDataBeyond16BitOffsets) {
  TSWFDefineFont F;
  F.GlyphShapeTable.push_back(Glyph(44000)); // 66000 bytes
  F.GlyphShapeTable.push_back(Glyph(1));
  EXPECT_THROW(BodyOf(F), EFormatError);
}

// ---- DefineFontInfo, DefineFontInfo2 ----

Bytes InfoBody(uint16_t Id, const std::string& Name, uint8_t Flags, const Bytes& Codes) {
  Bytes B{static_cast<uint8_t>(Id), static_cast<uint8_t>(Id >> 8), static_cast<uint8_t>(Name.size())};
  B.insert(B.end(), Name.begin(), Name.end());
  B.push_back(Flags);
  B.insert(B.end(), Codes.begin(), Codes.end());
  return B;
}

void ReadFiveGlyphFont(uint16_t Id) {
  TSWFDefineFont F;
  F.FontId = Id;
  for (int I = 0; I < 5; ++I) F.GlyphShapeTable.push_back(Glyph(1));
  ReadBody(10, BodyOf(F));
  ASSERT_EQ(GlyphCount, 5);
}

// The code table runs to the end of the body; the glyph count of the font read before it only
// checks that the body holds a code per glyph.
TEST(DefineFontInfo, CodeTableAndGlyphCount) {
  ReadFiveGlyphFont(4);
  Bytes Five = InfoBody(4, "Arial", 0x08, {'a', 'b', 'c', 'd', 'e'});
  auto R = ReadBody(13, Five);
  EXPECT_EQ(As<TSWFDefineFontInfo>(R).CodeTable, (std::vector<uint16_t>{'a', 'b', 'c', 'd', 'e'}));
  EXPECT_EQ(BodyOf(*R), Five);

  // Fewer codes than the font's glyphs: a clear error, never codes from beyond the body.
  try {
    ReadBody(13, InfoBody(4, "Arial", 0, {'a', 'b', 'c'}));
    ADD_FAILURE() << "a short code table was read";
  } catch (const EFormatError& E) {
    EXPECT_NE(std::string(E.what()).find("3 character codes, but DefineFont 4 has 5 glyphs"), std::string::npos) << E.what();
  }
  // More codes than glyphs are kept; the info of another font is not checked against this count.
  auto More = ReadBody(13, InfoBody(4, "A", 0, {'a', 'b', 'c', 'd', 'e', 'f', 'g'}));
  EXPECT_EQ(As<TSWFDefineFontInfo>(More).CodeTable.size(), 7u);
  auto Other = ReadBody(13, InfoBody(5, "A", 0, {'a', 'b'}));
  EXPECT_EQ(As<TSWFDefineFontInfo>(Other).CodeTable.size(), 2u);
}

TEST(DefineFontInfo, FlagsAndCodeWidths) {
  // Flags: reserved bits 7-6 kept, small text, ShiftJIS, ANSI, italic, bold, wide codes; a last odd
  // byte of a 16-bit table is kept too.
  Bytes Wide = InfoBody(2, "Ab", 0xFF, {0x41, 0x00, 0x00, 0x01, 0x7E});
  auto R = ReadBody(13, Wide);
  auto& I = As<TSWFDefineFontInfo>(R);
  EXPECT_TRUE(I.FontFlagsSmallText && I.FontFlagsShiftJIS && I.FontFlagsANSI && I.FontFlagsItalic && I.FontFlagsBold && I.FontFlagsWideCodes);
  EXPECT_EQ(I.ReservedFlags, 0xC0);
  EXPECT_EQ(I.CodeTable, (std::vector<uint16_t>{0x41, 0x100}));
  EXPECT_EQ(I.TrailingData, (Bytes{0x7E}));
  EXPECT_EQ(BodyOf(I), Wide);
  EXPECT_EQ(BodyOf(*ThroughXML(I)), Wide);

  // 8-bit codes; a code above 255 switches the wide flag on rather than losing its high byte.
  TSWFDefineFontInfo N;
  N.FontId = 1;
  N.FontName = "A";
  N.CodeTable = {'x', 'y'};
  EXPECT_EQ(BodyOf(N), InfoBody(1, "A", 0x00, {'x', 'y'}));
  N.CodeTable.push_back(0x263A);
  EXPECT_EQ(BodyOf(N), InfoBody(1, "A", 0x01, {'x', 0, 'y', 0, 0x3A, 0x26}));
  EXPECT_TRUE(N.FontFlagsWideCodes);

  // DefineFontInfo2: a language code after the flags, 16-bit codes whatever the flag says.
  Bytes Info2 = InfoBody(1, "A", 0x04, {3, 'x', 0});
  auto R2 = ReadBody(62, Info2);
  auto& I2 = As<TSWFDefineFontInfo2>(R2);
  EXPECT_EQ(I2.LanguageCode, 3);
  EXPECT_FALSE(I2.FontFlagsWideCodes);
  EXPECT_EQ(I2.CodeTable, (std::vector<uint16_t>{'x'}));
  EXPECT_EQ(BodyOf(I2), Info2);
  EXPECT_EQ(BodyOf(*ThroughXML(I2)), Info2);
  EXPECT_EQ(TSWFDefineFontInfo2().MinVersion(), 6);
}

TEST(DefineFontInfo, XMLForm) {
  std::string Text;
  TSWFDefineFontInfo2 I;
  I.FontId = 3;
  I.FontName = "Verdana";
  I.LanguageCode = 1;
  I.CodeTable = {'-', '_'};
  auto R = ThroughXML(I, &Text);
  EXPECT_EQ(Text, "<DefineFontInfo2 ID=\"3\" Name=\"Verdana\" SmallText=\"false\" ShiftJIS=\"false\" ANSI=\"false\" Italic=\"false\" "
                  "Bold=\"false\" WideCodes=\"true\" LanguageCode=\"1\"><Glyph Num=\"0\" Code=\"45\"/><Glyph Num=\"1\" Code=\"95\"/>"
                  "</DefineFontInfo2>");
  EXPECT_EQ(BodyOf(*R), BodyOf(I));
  // Defaults of DefineFontInfo: ANSI true, the others false; WideCodes is required.
  auto D = FromXML(13, "<DefineFontInfo ID=\"1\" Name=\"A\" WideCodes=\"false\"><Glyph Code=\"65\"/><Glyph/></DefineFontInfo>");
  EXPECT_EQ(BodyOf(*D), InfoBody(1, "A", 0x08, {'A'}));
  EXPECT_THROW(FromXML(13, "<DefineFontInfo ID=\"1\" Name=\"A\"/>"), EConvertError);
  EXPECT_THROW(FromXML(13, "<DefineFontInfo ID=\"70000\" Name=\"A\" WideCodes=\"true\"/>"), EConvertError);
}

// Names: UTF-8 in movies of version 6 on, the system code page in the model, UTF-8 in XML.
TEST_F(FontNames, CodePageConversions) {
  SetSystemCodePage("CP1252");
  TSWFDefineFontInfo I;
  I.FontName = "\xE9"; // e acute
  I.SWFVersion = 6;
  Bytes V6 = BodyOf(I);
  EXPECT_EQ(Bytes(V6.begin() + 2, V6.begin() + 5), (Bytes{2, 0xC3, 0xA9}));
  I.SWFVersion = 5;
  Bytes V5 = BodyOf(I);
  EXPECT_EQ(Bytes(V5.begin() + 2, V5.begin() + 4), (Bytes{1, 0xE9}));
  EXPECT_EQ(As<TSWFDefineFontInfo>(ReadBody(13, V6, 6)).FontName, "\xE9");
  EXPECT_EQ(As<TSWFDefineFontInfo>(ReadBody(13, V5, 5)).FontName, "\xE9");
  std::string Text;
  auto X = ThroughXML(I, &Text);
  EXPECT_NE(Text.find("Name=\"\xC3\xA9\""), std::string::npos) << Text;
  EXPECT_EQ(As<TSWFDefineFontInfo>(X).FontName, "\xE9");

  // A double-byte code page: the length is that of the UTF-8 form.
  SetSystemCodePage("GBK");
  auto F = Font2(48, 0);
  F->FontName = "\xD6\xD0\xCE\xC4"; // two Han characters
  F->SWFVersion = 8;
  Bytes B = BodyOf(*F);
  EXPECT_EQ(Bytes(B.begin() + 4, B.begin() + 11), (Bytes{6, 0xE4, 0xB8, 0xAD, 0xE6, 0x96, 0x87}));
  EXPECT_EQ(As<TSWFDefineFont2>(ReadBody(48, B, 8)).FontName, F->FontName);
  // DefineFontInfo2 names are UTF-8 whatever the version.
  TSWFDefineFontInfo2 I2;
  I2.FontName = F->FontName;
  EXPECT_EQ(BodyOf(I2)[2], 6);

  // Characters the code page cannot hold come back as the bytes they were read from.
  SetSystemCodePage("CP1252");
  Bytes Han = InfoBody(1, "\xE4\xB8\xAD", 0, {});
  auto R = ReadBody(13, Han, 8);
  EXPECT_EQ(BodyOf(*R), Han);
  auto RX = ThroughXML(*R, &Text, 8);
  EXPECT_NE(Text.find("Name=\"\xE4\xB8\xAD\""), std::string::npos) << Text;
  EXPECT_EQ(BodyOf(*RX), Han);
}

// With the default code page every byte survives, valid UTF-8 or not, and the bytes of the name
// field after its terminating zero are kept.
TEST_F(FontNames, DefaultCodePageKeepsBytes) {
  SetSystemCodePage("UTF-8");
  for (uint8_t Version : {5, 8}) {
    Bytes B = InfoBody(1, std::string("A\xE9\xFF\0x", 5), 0, {'a'});
    auto R = ReadBody(13, B, Version);
    auto& I = As<TSWFDefineFontInfo>(R);
    EXPECT_EQ(I.FontName, "A\xE9\xFF");
    EXPECT_EQ(I.FontNameTail, std::string("\0x", 2));
    EXPECT_EQ(BodyOf(I), B);
    std::string Text;
    auto X = ThroughXML(I, &Text, Version);
    EXPECT_NE(Text.find("NameTail=\"0078\""), std::string::npos) << Text;
    EXPECT_EQ(BodyOf(*X), B);
  }
}

// ---- DefineFont2, DefineFont3 ----

TEST(DefineFont2, OffsetWidthFollowsGlyphCountAndData) {
  for (size_t N : {128, 129}) {
    auto F = Font2(48, N);
    Bytes B = BodyOf(*F);
    const bool Wide = N > 128;
    EXPECT_EQ(F->FontFlagsWideOffsets, Wide);
    EXPECT_EQ((B[2] >> 3) & 1, Wide ? 1 : 0);
    // The offset table follows id, flags, language, name (2 bytes) and count.
    const size_t T = 8, W = Wide ? 4 : 2;
    const uint32_t First = W == 4 ? B[T] | B[T + 1] << 8 | B[T + 2] << 16 | B[T + 3] << 24 : B[T] | B[T + 1] << 8;
    EXPECT_EQ(First, (N + 1) * W);
    auto R = ReadBody(48, B);
    EXPECT_EQ(As<TSWFDefineFont2>(R).CodeTable.size(), N);
    EXPECT_EQ(BodyOf(*R), B);
  }
  // At most 128 codes, but glyph data beyond the reach of 16-bit offsets: 32-bit offsets.
  auto Big = Font2(48, 2);
  Big->GlyphShapeTable[1] = Glyph(44000);
  Bytes B = BodyOf(*Big);
  EXPECT_TRUE(Big->FontFlagsWideOffsets);
  EXPECT_EQ(BodyOf(*ReadBody(48, B)), B);
  // A font read with 32-bit offsets keeps them.
  auto Small = Font2(48, 1);
  Small->FontFlagsWideOffsets = true;
  Bytes S = BodyOf(*Small);
  EXPECT_EQ(S.size(), BodyOf(*Font2(48, 1)).size() + 4);
  EXPECT_EQ(BodyOf(*ReadBody(48, S)), S);
}

TEST(DefineFont2, FlagsCodesLayoutAndKerning) {
  auto F = Font2(48, 2, true);
  F->FontAscent = 900, F->FontDescent = 200, F->FontLeading = 10;
  F->FontFlagsBold = F->FontFlagsShiftJIS = true;
  F->LanguageCode = 2;
  F->FontAdvanceTable[1] = -5;
  F->FontKerningTable.push_back({-20, 'a', 'b'});
  Bytes B = BodyOf(*F);
  EXPECT_EQ(B[2], 0x80 | 0x40 | 0x01);
  EXPECT_EQ(B[3], 2);
  // The tail: ascent, descent, leading, advances, two bounds, kerning count and one 8-bit record.
  Bytes Bounds = Written([](TBitsEngine& BE) { BE.WriteRect(TSWFRectRec{0, 100, -200, 0}); });
  Bytes Tail = Cat({{0x84, 3, 200, 0, 10, 0, 100, 0, 0xFB, 0xFF}, Bounds, Bounds, {1, 0, 'a', 'b', 0xEC, 0xFF}});
  EXPECT_EQ(Bytes(B.end() - static_cast<long>(Tail.size()), B.end()), Tail);
  auto R = ReadBody(48, B);
  auto& D = As<TSWFDefineFont2>(R);
  EXPECT_EQ(D.FontAdvanceTable, (std::vector<int16_t>{100, -5}));
  EXPECT_EQ(D.KerningCount, 1);
  EXPECT_EQ(D.FontKerningTable, F->FontKerningTable);
  EXPECT_EQ(BodyOf(D), B);
  std::string Text;
  auto X = ThroughXML(D, &Text);
  EXPECT_NE(Text.find("Advance=\"65531\""), std::string::npos) << Text;
  EXPECT_NE(Text.find("<Kerning KerningCode1=\"97\" KerningCode2=\"98\" KerningAdjustment=\"-20\"/>"), std::string::npos) << Text;
  EXPECT_EQ(BodyOf(*X), B);

  // Codes above 255 (in the table or in kerning) switch the wide-codes flag on: 16-bit codes.
  F->FontKerningTable[0].Code2 = 0x400;
  Bytes W = BodyOf(*F);
  EXPECT_TRUE(F->FontFlagsWideCodes);
  EXPECT_EQ(Bytes(W.end() - 8, W.end()), (Bytes{1, 0, 'a', 0, 0x00, 0x04, 0xEC, 0xFF}));
  EXPECT_EQ(BodyOf(*ReadBody(48, W)), W);
}

// Kerning records in other forms than the writer's read as the lookups by name read them: attributes
// in another order or with others among them, padded or signed numbers, adjustments written unsigned.
TEST(DefineFont2, KerningAttributeForms) {
  struct TCase {
    const char* Element;
    TSWFKerningRecord Record; // adjustment, code 1, code 2
  } Cases[] = {
      {"<Kerning KerningCode1='97' KerningCode2='98' KerningAdjustment='-20'/>", {-20, 97, 98}},
      {"<Kerning KerningAdjustment='65535' KerningCode2='2' KerningCode1='1'/>", {-1, 1, 2}},
      {"<Kerning X='0' KerningCode1='65535' KerningCode2=' 3' KerningAdjustment='-32768'/>", {-32768, 65535, 3}},
      {"<Kerning KerningCode1='+4' KerningCode2='0000000000005' KerningAdjustment='32767'/>", {32767, 4, 5}},
  };
  for (const TCase& C : Cases) {
    auto F = FromXML(48, std::string("<DefineFont2 Name='A' LanguageCode='0'>") + C.Element + "</DefineFont2>");
    auto& D = As<TSWFDefineFont2>(F);
    ASSERT_EQ(D.FontKerningTable.size(), 1u) << C.Element;
    EXPECT_EQ(D.FontKerningTable[0], C.Record) << C.Element;
  }
  for (const char* Bad : {"<Kerning KerningCode1='65536' KerningCode2='1' KerningAdjustment='0'/>",
                          "<Kerning KerningCode1='-1' KerningCode2='1' KerningAdjustment='0'/>",
                          "<Kerning KerningCode1='1' KerningCode2='1' KerningAdjustment='-32769'/>",
                          "<Kerning KerningCode1='1' KerningCode2='1' KerningAdjustment='65536'/>",
                          "<Kerning KerningCode1='1' KerningCode2='1'/>", "<Kerning KerningCode1='1' KerningCode2='x' KerningAdjustment='0'/>"})
    EXPECT_THROW(FromXML(48, std::string("<DefineFont2 Name='A' LanguageCode='0'>") + Bad + "</DefineFont2>"), EConvertError) << Bad;
}

// Glyph elements in other forms than the writer's read as the lookups by name read them: attributes
// in another order or with others among them, absent or padded values, prefixed names; and the errors.
TEST(DefineFont2, GlyphAttributeForms) {
  struct TCase {
    const char* Glyphs;
    std::vector<uint16_t> Codes;
    std::vector<uint8_t> IndexBits;
    std::vector<int16_t> Advances;
    std::vector<TSWFRectRec> Bounds;
  } Cases[] = {
      {"<Glyph Num='0' Code='97'/><Glyph Code='300' IndexBits='34'/>", {97, 300}, {0x10, 34}, {}, {}},
      {"<Glyph Code='1' Advance='65535' YMin='-2' XMax='3' YMax='4'/><Glyph YMax='8' XMax='7' XMin='-5' Advance='-6' Code='2'/>",
       {1, 2}, {0x10, 0x10}, {-1, -6}, {{0, 3, -2, 4}, {-5, 7, 0, 8}}},
      {"<Glyph Code=' 5' Advance='+1' XMax='0000000000001' YMax='1' Other='x'/>", {5}, {0x10}, {1}, {{0, 1, 0, 1}}},
      {"<ns:Glyph Code='6' Advance='2' ns:XMax='3' ns:YMax='4' XMax='9' YMax='9'/>", {6}, {0x10}, {2}, {{0, 3, 0, 4}}},
  };
  for (const TCase& C : Cases) {
    auto F = FromXML(48, std::string("<DefineFont2 Name='A' LanguageCode='0'>") + C.Glyphs + "</DefineFont2>");
    auto& D = As<TSWFDefineFont2>(F);
    EXPECT_EQ(D.CodeTable, C.Codes) << C.Glyphs;
    EXPECT_EQ(D.GlyphIndexBits, C.IndexBits) << C.Glyphs;
    EXPECT_EQ(D.FontAdvanceTable, C.Advances) << C.Glyphs;
    EXPECT_EQ(D.FontBoundsTable, C.Bounds) << C.Glyphs;
    EXPECT_EQ(D.FontFlagsHasLayout, !C.Advances.empty()) << C.Glyphs;
    EXPECT_EQ(D.GlyphShapeTable.size(), C.Codes.size()) << C.Glyphs;
  }
  for (const char* Bad : {"<Glyph Num='0'/>", "<Glyph Code='65536'/>", "<Glyph Code='1' IndexBits='256'/>",
                          "<Glyph Code='1' Advance='65536' XMax='1' YMax='1'/>", "<Glyph Code='1' Advance='1' XMax='1'/>",
                          "<Glyph Code='1' Advance='1' XMax='1' YMax='1'/><Glyph Code='2'/>",
                          "<Glyph Code='1'/><Glyph Code='2' Advance='1' XMax='1' YMax='1'/>", "<Glyph Code='1' Advance='x' XMax='1' YMax='1'/>"})
    EXPECT_THROW(FromXML(48, std::string("<DefineFont2 Name='A' LanguageCode='0'>") + Bad + "</DefineFont2>"), EConvertError) << Bad;
}

// A font without codes keeps its flags and layout (ascent, descent, leading, kerning) and its
// form of the code-table offset, which authoring tools leave out.
TEST(DefineFont2, WithoutGlyphs) {
  auto F = Font2(75, 0, true);
  F->FontAscent = 1;
  F->FontFlagsANSI = false;
  F->FontKerningTable.push_back({5, 1, 2});
  Bytes B = BodyOf(*F);
  EXPECT_EQ(B, (Bytes{3, 0, 0x84, 0, 1, 'F', 0, 0, 2, 0, 1, 0, 0, 0, 0, 0, 1, 0, 1, 0, 2, 0, 5, 0}));
  EXPECT_EQ(BodyOf(*ReadBody(75, B)), B);
  EXPECT_EQ(BodyOf(*ThroughXML(*F)), B);

  Bytes NoOffset{3, 0, 0x04, 0, 1, 'F', 0, 0};
  auto R = ReadBody(75, NoOffset);
  EXPECT_TRUE(As<TSWFDefineFont2>(R).NoCodeTableOffset);
  EXPECT_EQ(BodyOf(*R), NoOffset);
  EXPECT_EQ(BodyOf(*ThroughXML(*R)), NoOffset);
  Bytes WithOffset{3, 0, 0x04, 0, 1, 'F', 0, 0, 2, 0};
  EXPECT_EQ(BodyOf(*ReadBody(75, WithOffset)), WithOffset);
}

TEST(DefineFont2, OutlineAndTableCountsMustMatchTheCodes) {
  auto F = Font2(48, 2);
  F->GlyphShapeTable.pop_back();
  EXPECT_THROW(BodyOf(*F), EFormatError);
  auto L = Font2(48, 2, true);
  L->FontBoundsTable.pop_back();
  EXPECT_THROW(BodyOf(*L), EFormatError);
}

// The first record of a glyph selects fill 1 as fill style 1 (with the line-style flag, whose
// index takes no bits); a glyph that already selects it is written as it is.
TEST(DefineFont2, FirstRecordSelectsFill1) {
  auto F = Font2(48, 2);
  F->GlyphShapeTable[0] = MovedGlyph(0);
  F->GlyphShapeTable[1] = MovedGlyph(1);
  Bytes Selected = Written([](TBitsEngine& BE) {
    BE.WriteByte(0x10);
    BE.WriteBits(0u, 1), BE.WriteBits(0u, 1), BE.WriteBits(1u, 1), BE.WriteBits(1u, 1), BE.WriteBits(0u, 1), BE.WriteBits(1u, 1);
    BE.WriteBits(6u, 5), BE.WriteBits(10u, 6), BE.WriteBits(20u, 6); // move-to
    BE.WriteBits(1u, 1);                                           // fill style 1
    BE.WriteBits(0xC85u, 12), BE.WriteBits(0u, 6); // edge (5, 0), end
  }, true);
  Bytes Unchanged = Selected;
  Unchanged[1] &= ~0x20; // no line-style flag
  Bytes B = BodyOf(*F);
  // The 16-bit offsets of the two glyphs start at byte 8.
  const long G0 = 8 + B[8], G1 = 8 + B[10];
  EXPECT_EQ(Bytes(B.begin() + G0, B.begin() + G1), Selected);
  EXPECT_EQ(Bytes(B.begin() + G1, B.begin() + G1 + static_cast<long>(Unchanged.size())), Unchanged);
  auto* S = static_cast<TSWFStyleChangeRecord*>(F->GlyphShapeTable[0][0].get());
  EXPECT_TRUE(S->StateFillStyle1 && S->StateLineStyle && !S->StateFillStyle0);
  EXPECT_EQ(S->Fill1Id, 1);
  EXPECT_FALSE(static_cast<TSWFStyleChangeRecord*>(F->GlyphShapeTable[1][0].get())->StateLineStyle);
}

// Index widths as stored (Flash writes 0x20, or 0x00 for empty glyphs) are kept where the glyph's
// indices fit them; inverted bounds and the 1-bit form of zero bounds too.
TEST(DefineFont2, StoredEncodingsAreKept) {
  Bytes Body = Cat({{1, 0, 0x80, 0, 0, 2, 0, 6, 0, 8, 0, 10, 0},
                    {0x00, 0x00},                  // glyph 0: widths 0x00, end
                    {0x20, 0x00},                  // glyph 1: widths 0x20, end
                    {'a', 'b'},                    // codes
                    {1, 0, 2, 0, 3, 0, 9, 0, 9, 0}, // ascent, descent, leading, advances
                    {0x08, 0x00},                  // zero bounds with 1-bit fields
                    {0x12, 0x00},                  // Xmin 1, Xmax 0: inverted (2-bit fields)
                    {0, 0}});                      // no kerning
  auto R = ReadBody(48, Body);
  auto& F = As<TSWFDefineFont2>(R);
  EXPECT_EQ(F.GlyphIndexBits, (std::vector<uint8_t>{0x00, 0x20}));
  EXPECT_EQ(F.ZeroBoundsWidth, 1);
  EXPECT_EQ(F.FontBoundsTable[1], (TSWFRectRec{1, 0, 0, 0}));
  EXPECT_EQ(BodyOf(F), Body);
  std::string Text;
  auto X = ThroughXML(F, &Text);
  EXPECT_NE(Text.find("IndexBits=\"32\""), std::string::npos) << Text;
  EXPECT_EQ(BodyOf(*X), Body);
  // Widths too narrow for the glyph's indices grow.
  F.GlyphShapeTable[0] = MovedGlyph(3);
  Bytes W = BodyOf(F);
  EXPECT_EQ(W[13], 0x20);
}

TEST(DefineFont2, WideCodesInXML) {
  const char* Glyphs = "<Glyph Code=\"65\"><Line X=\"5\" Y=\"0\"/></Glyph>";
  struct Case {
    uint16_t Code;
    std::string Attrs, Glyph;
    bool Wide;
  } Cases[] = {
      {48, "", Glyphs, false},
      {75, "", Glyphs, true},
      {48, "", "<Glyph Code=\"300\"/>", true},
      {48, " WideCodes=\"true\"", Glyphs, true},
      {75, " WideCodes=\"false\"", Glyphs, false},
  };
  for (const Case& C : Cases) {
    std::string Name = C.Code == 48 ? "DefineFont2" : "DefineFont3";
    auto F = FromXML(C.Code, "<" + Name + " ID=\"1\" Name=\"A\" LanguageCode=\"0\"" + C.Attrs + ">" + C.Glyph + "</" + Name + ">");
    EXPECT_EQ(As<TSWFDefineFont2>(F).FontFlagsWideCodes, C.Wide) << Name << C.Attrs << C.Glyph;
    EXPECT_EQ((BodyOf(*F)[2] >> 2) & 1, C.Wide ? 1 : 0);
  }
  // A glyph that carries an Advance after glyphs that did not.
  EXPECT_THROW(FromXML(48, "<DefineFont2 Name=\"A\" LanguageCode=\"0\"><Glyph Code=\"1\"/><Glyph Code=\"2\" Advance=\"3\" XMax=\"1\" YMax=\"1\"/></DefineFont2>"),
               EConvertError);
}

TEST(DefineFont2, MalformedBodies) {
  struct Case {
    Bytes Body;
    const char* Message;
  } Cases[] = {
      {{1, 0, 0, 0, 0, 2, 0, 6, 0}, "offset table of 2 glyphs needs 6 bytes"},
      {{1, 0, 0, 0, 0, 1, 0, 4, 0, 9, 0, 0x10, 0, 'a'}, "the code table at offset 9"},
      {{1, 0, 0, 0, 0, 1, 0, 1, 0, 6, 0, 0x10, 0, 'a'}, "glyph 0 has the offset 1"},
      {{1, 0, 0x80, 0, 0, 1, 0, 4, 0, 6, 0, 0x10, 0, 'a', 1, 0, 2, 0}, "the layout"},
      {{1, 0, 0x80, 0, 0, 0, 0, 2, 0, 1, 0, 1, 0, 1, 0, 5, 0}, "the kerning table of 5 records"},
      {{1, 0, 0, 0, 9, 'A'}, "the font name needs 9 bytes"},
  };
  for (const Case& C : Cases) {
    try {
      ReadBody(48, C.Body);
      ADD_FAILURE() << Hex(C.Body) << " was read";
    } catch (const EFormatError& E) {
      EXPECT_NE(std::string(E.what()).find(C.Message), std::string::npos) << E.what();
    }
  }
}

// Glyph data in files beside the XML: the "Glyph" children ("AC") or the tag body ("bytecode").
TEST(FontFiles, GlyphDataInFiles) {
  std::string Dir = GetTempDirectory() + "quire_fonts_" + std::to_string(::getpid()) + "/";
  ForceDirectories(Dir);
  auto F2 = Font2(75, 3, true);
  F2->FontKerningTable.push_back({-1, 'a', 'c'});
  TSWFDefineFont F1;
  F1.GlyphShapeTable.push_back(Glyph(2, 1));
  for (uint8_t Type : {0, 1}) {
    for (TSWFObject* T : std::initializer_list<TSWFObject*>{F2.get(), &F1}) {
      TXMLReadWriteSettings S;
      S.ExternalKinds = {dkFont};
      S.FontFileType = Type;
      S.BaseDir = Dir;
      S.DataDir = Dir + "data";
      std::string Text;
      auto X = ThroughXML(*T, S, &Text);
      EXPECT_NE(Text.find(Type ? "FileType=\"bytecode\"" : "FileType=\"AC\""), std::string::npos) << Text;
      EXPECT_NE(Text.find("File=\"data/font0.dat\""), std::string::npos) << Text;
      EXPECT_EQ(Text.find("<Glyph"), std::string::npos) << Text;
      std::vector<uint8_t> File = ReadFileBytes(Dir + "data/font0.dat");
      std::string Head(File.begin(), File.begin() + static_cast<long>(std::min<size_t>(File.size(), 60)));
      if (Type == 0) EXPECT_EQ(Head.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<", 0), 0u) << Head;
      else EXPECT_EQ(File, BodyOf(*T));
      EXPECT_EQ(BodyOf(*X), BodyOf(*T));
    }
  }
  std::filesystem::remove_all(Dir);
}

// ---- DefineFontAlignZones ----

TEST(DefineFontAlignZones, ZoneRecords) {
  // Hint 1 with reserved bits; two records; masks: X is bit 0, Y bit 1; reserved mask bits kept.
  Bytes Body{5, 0, 0x41, 2, 1, 0, 2, 0, 3, 0, 4, 0, 0x03, 1, 9, 0, 8, 0, 0x81};
  auto R = ReadBody(73, Body);
  auto& Z = As<TSWFDefineFontAlignZones>(R);
  EXPECT_EQ(Z.CSMTableHint, 1);
  EXPECT_EQ(Z.Reserved, 1);
  ASSERT_EQ(Z.ZoneTable.Records.size(), 2u);
  EXPECT_TRUE(Z.ZoneTable.Records[0].ZoneMaskX && Z.ZoneTable.Records[0].ZoneMaskY);
  EXPECT_EQ(Z.ZoneTable.Records[0].ZoneData[1], (TSWFZoneData{3, 4}));
  EXPECT_TRUE(Z.ZoneTable.Records[1].ZoneMaskX && !Z.ZoneTable.Records[1].ZoneMaskY);
  EXPECT_EQ(Z.ZoneTable.Records[1].Reserved, 0x80);
  EXPECT_EQ(BodyOf(Z), Body);
  std::string Text;
  auto X = ThroughXML(Z, &Text);
  EXPECT_NE(Text.find("<ZoneRecord MaskX=\"true\" MaskY=\"true\" Align1=\"1\" Range1=\"2\" Align2=\"3\" Range2=\"4\"/>"), std::string::npos)
      << Text;
  EXPECT_EQ(BodyOf(*X), Body);

  // Masks X only: the byte 0x01. An empty record writes its count 0, and reads back.
  TSWFDefineFontAlignZones E;
  E.ZoneTable.AddZoneRecord().ZoneMaskX = true;
  E.ZoneTable.Records[0].NumZoneData = 2; // the stored count does not decide what is written
  EXPECT_EQ(BodyOf(E), (Bytes{0, 0, 0, 0, 0x01}));
  EXPECT_EQ(E.ZoneTable.Records[0].NumZoneData, 0);
  EXPECT_EQ(BodyOf(*ReadBody(73, BodyOf(E))), BodyOf(E));

  EXPECT_THROW(ReadBody(73, {5, 0, 0, 2, 1, 0, 2, 0}), EFormatError);
}

// Zone records in other forms than the writer's read as the lookups by name read them: attributes in
// another order or with others among them, a gap in the numbering (which ends the entries), padded
// or unusual values, more pairs than one digit numbers; and their errors.
TEST(DefineFontAlignZones, ZoneRecordAttributeForms) {
  using TData = std::vector<TSWFZoneData>;
  struct TCase {
    const char* Attributes;
    bool MaskX, MaskY;
    uint8_t Reserved;
    TData Data;
  } Cases[] = {
      {"MaskX='true' MaskY='false' Align1='1' Range1='2' Align2='3' Range2='4'", true, false, 0, {{1, 2}, {3, 4}}},
      {"MaskX='false' MaskY='true' Reserved='255'", false, true, 0xFC, {}},
      {"MaskY='true' MaskX='true' Range1='2' Align1='1'", true, true, 0, {{1, 2}}},
      {"MaskX='TRUE' MaskY='0' Align1=' 7' Range1='65535'", true, false, 0, {{7, 65535}}},
      {"MaskX='true' MaskY='true' Align1='1' Range1='2' Align3='5' Range3='6'", true, true, 0, {{1, 2}}},
      {"MaskX='true' MaskY='true' Align1='1' Range1='2' Other='x'", true, true, 0, {{1, 2}}},
      {"MaskX='true' MaskY='true' Align1='1' Range1='1' Align2='2' Range2='2' Align3='3' Range3='3' Align4='4' Range4='4' "
       "Align5='5' Range5='5' Align6='6' Range6='6' Align7='7' Range7='7' Align8='8' Range8='8' Align9='9' Range9='9' "
       "Align10='10' Range10='10'",
       true, true, 0, {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}, {9, 9}, {10, 10}}},
  };
  for (const TCase& C : Cases) {
    auto R = FromXML(73, std::string("<DefineFontAlignZones ID='1' CSMTableHint='0'><ZoneRecord ") + C.Attributes + "/></DefineFontAlignZones>");
    auto& Z = As<TSWFDefineFontAlignZones>(R);
    ASSERT_EQ(Z.ZoneTable.Records.size(), 1u) << C.Attributes;
    const TSWFZoneRecord& Rec = Z.ZoneTable.Records[0];
    EXPECT_EQ(Rec.ZoneMaskX, C.MaskX) << C.Attributes;
    EXPECT_EQ(Rec.ZoneMaskY, C.MaskY) << C.Attributes;
    EXPECT_EQ(Rec.Reserved, C.Reserved) << C.Attributes;
    EXPECT_EQ(Rec.ZoneData, C.Data) << C.Attributes;
    EXPECT_EQ(Rec.NumZoneData, C.Data.size()) << C.Attributes;
  }
  for (const char* Bad : {"MaskY='true'", "MaskX='true' MaskY='maybe'", "MaskX='true' MaskY='true' Reserved='256'",
                          "MaskX='true' MaskY='true' Align1='1'", "MaskX='true' MaskY='true' Align1='65536' Range1='0'",
                          "MaskX='true' MaskY='true' Align1='1' Range1='-1'"})
    EXPECT_THROW(FromXML(73, std::string("<DefineFontAlignZones ID='1' CSMTableHint='0'><ZoneRecord ") + Bad + "/></DefineFontAlignZones>"),
                 EConvertError)
        << Bad;
}

// ---- corpus ----

// Every font and text tag of the corpus, sprites included, round-trips through its binary and its
// XML form: identical or equivalent, never different or failed. Prints the counts per tag name.
TEST(FontAndTextCorpus, RoundTrips) {
  std::string Dir = test::CorpusDir();
  if (Dir.empty()) GTEST_SKIP() << "corpus folder absent";
  const uint16_t Codes[] = {10, 13, 62, 48, 75, 73, 11, 33, 37, 74};
  std::map<std::string, std::map<std::string, int>> Counts;
  for (const std::string& File : test::FindMovies(Dir)) {
    std::vector<test::RawTag> Tags;
    if (!test::ReadRawTags(File, Tags)) continue;
    for (const test::RawTag& T : Tags) {
      if (std::find(std::begin(Codes), std::end(Codes), T.Code) == std::end(Codes)) continue;
      TTagCheckOptions Opt;
      Opt.Version = T.Version;
      const uint32_t Size = static_cast<uint32_t>(T.Body.size());
      TTagCheckResult B = CheckTagBinary(T.Code, T.Body.data(), Size, T.LongHeader, Opt);
      TTagCheckResult X = CheckTagXML(T.Code, T.Body.data(), Size, T.LongHeader, Opt);
      std::string Name = GetTagName(T.Code);
      ++Counts[Name][std::string("binary ") + TagCheckName(B.Result)];
      ++Counts[Name][std::string("xml ") + TagCheckName(X.Result)];
      EXPECT_TRUE(B.Result == TTagCheck::Identical || B.Result == TTagCheck::Equivalent)
          << File << ": " << Name << " binary " << TagCheckName(B.Result) << ": " << B.Message;
      EXPECT_TRUE(X.Result == TTagCheck::Identical || X.Result == TTagCheck::Equivalent)
          << File << ": " << Name << " XML " << TagCheckName(X.Result) << ": " << X.Message;
    }
  }
  for (uint16_t C : Codes) EXPECT_TRUE(Counts.count(GetTagName(C))) << GetTagName(C) << " not found in the corpus";
  for (auto& [Name, C] : Counts) {
    std::string Line = Name + ":";
    for (auto& [What, N] : C) Line += " " + What + " " + std::to_string(N) + ",";
    std::cout << Line << "\n";
  }
}

} // namespace
