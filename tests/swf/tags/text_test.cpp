#include <gtest/gtest.h>

#include <cstring>

#include "platform/Text.h"
#include "swf/core/XmlHelpers.h"
#include "swf/tags/TextTags.h"
#include "test_support.h"

using namespace quire;
using quire::test::Bytes;
using quire::test::Hex;
using quire::test::Written;

namespace {

std::unique_ptr<TSWFObject> ReadBody(uint16_t Code, const Bytes& Body, uint8_t Version = 0) {
  std::unique_ptr<TSWFObject> T = CreateSWFObject(Code);
  T->SetSWFVersion(Version);
  TMemoryStream M;
  M.SetPointer(Body.data(), static_cast<int64_t>(Body.size()));
  TBitsEngine BE(M);
  T->BodySize = static_cast<uint32_t>(Body.size());
  T->ReadFromStream(BE);
  EXPECT_EQ(M.Position(), static_cast<int64_t>(Body.size()));
  return T;
}

Bytes BodyOf(TSWFObject& T) {
  return Written([&](TBitsEngine& BE) { T.WriteTagBody(BE); }, true);
}

template <class T> T& As(const std::unique_ptr<TSWFObject>& P) { return dynamic_cast<T&>(*P); }

std::unique_ptr<TSWFObject> ThroughXML(TSWFObject& T, std::string* Text = nullptr, uint8_t Version = 0) {
  TXMLReadWriteSettings S;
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

std::unique_ptr<TSWFObject> FromXML(uint16_t Code, const std::string& Text, uint8_t Version = 0) {
  TXMLDocument Doc;
  Doc.LoadFromString(Text);
  TXMLReadWriteSettings S;
  std::unique_ptr<TSWFObject> R = CreateSWFObject(Code);
  R->SetSWFVersion(Version);
  R->ReadFromXML(Doc.DocumentElement(), S);
  return R;
}

Bytes Cat(std::initializer_list<Bytes> Parts) {
  Bytes R;
  for (const Bytes& P : Parts) R.insert(R.end(), P.begin(), P.end());
  return R;
}

class TextStrings : public ::testing::Test {
protected:
  void TearDown() override { SetSystemCodePage(""); }
};

// ---- DefineText, DefineText2 ----

// Id 1, empty bounds and matrix, glyph width 2, advance width 8.
const Bytes TextHead{1, 0, 0x00, 0x00, 2, 8};
// Two entries (1, 100) and (2, -3) with those widths.
const Bytes TwoEntries{2, 0x59, 0x2F, 0xD0};

TEST(DefineText, RecordFlagsAndFields) {
  // Font 5, colour, x offset 0xFFEC (-20), height 480; then a record with a y offset only.
  Bytes Body = Cat({TextHead, {0x8D, 5, 0, 1, 2, 3, 0xEC, 0xFF, 0xE0, 0x01}, TwoEntries, {0x82, 0x0A, 0x00, 0}, {0}});
  auto R = ReadBody(11, Body);
  auto& T = As<TSWFDefineText>(R);
  ASSERT_EQ(T.TextRecords.size(), 2u);
  TSWFTextRecord& A = *T.TextRecords[0];
  EXPECT_TRUE(A.HasFont && A.HasColor && A.HasXOffset && !A.HasYOffset);
  EXPECT_EQ(A.FontId(), 5);
  EXPECT_EQ(A.TextHeight(), 480);
  EXPECT_EQ(A.XOffset(), 65516);
  EXPECT_EQ(A.FindTextColor()->GetRGBA(), (TSWFRGBARec{1, 2, 3, 255}));
  EXPECT_EQ(A.GlyphEntries, (std::vector<TSWFGlyphEntry>{{100, 1}, {-3, 2}}));
  TSWFTextRecord& B = *T.TextRecords[1];
  EXPECT_TRUE(!B.HasFont && !B.HasColor && !B.HasXOffset && B.HasYOffset);
  EXPECT_EQ(B.YOffset(), 10);
  EXPECT_EQ(BodyOf(T), Body);

  std::string Text;
  auto X = ThroughXML(T, &Text);
  EXPECT_NE(Text.find("<TextRecord FontID=\"5\" Color=\"#010203\" X=\"65516\" Height=\"480\"><Glyph Index=\"1\" Advance=\"100\"/>"),
            std::string::npos)
      << Text;
  EXPECT_EQ(BodyOf(*X), Body);
  EXPECT_EQ(BodyOf(*T.Clone()), Body);

  // DefineText2: RGBA colours.
  Bytes Body2 = Cat({TextHead, {0x84, 1, 2, 3, 0x80}, TwoEntries, {0}});
  auto R2 = ReadBody(33, Body2);
  EXPECT_EQ(As<TSWFDefineText2>(R2).TextRecords[0]->FindTextColor()->GetRGBA(), (TSWFRGBARec{1, 2, 3, 0x80}));
  EXPECT_EQ(BodyOf(*R2), Body2);
  auto X2 = ThroughXML(*R2, &Text);
  EXPECT_NE(Text.find("Color=\"#80010203\""), std::string::npos) << Text;
  EXPECT_EQ(BodyOf(*X2), Body2);
  EXPECT_EQ(TSWFDefineText2().MinVersion(), 3);
}

// The XML reader computes the widths from the entries (or takes larger stored ones).
TEST(DefineText, WidthsFromXML) {
  struct Case {
    std::string Glyphs, Attrs;
    uint8_t GlyphBits, AdvanceBits;
  } Cases[] = {
      {"<Glyph Index=\"0\" Advance=\"-3\"/><Glyph Index=\"5\" Advance=\"200\"/>", "", 3, 9},
      {"<Glyph Index=\"0\" Advance=\"0\"/>", "", 0, 0},
      {"", "", 0, 0},
      {"<Glyph Index=\"1\" Advance=\"-4\"/>", "", 1, 4},
      {"<Glyph Index=\"1\" Advance=\"1\"/>", " GlyphBits=\"7\" AdvanceBits=\"12\"", 7, 12},
      {"<Glyph Index=\"300\" Advance=\"1\"/>", " GlyphBits=\"2\"", 9, 2},
  };
  for (const Case& C : Cases) {
    auto T = FromXML(11, "<DefineText ID=\"1\" XMax=\"0\" YMax=\"0\"" + C.Attrs + "><Matrix/><TextRecord>" + C.Glyphs +
                             "</TextRecord><Other/></DefineText>");
    auto& D = As<TSWFDefineText>(T);
    EXPECT_EQ(D.GlyphBits, C.GlyphBits) << C.Glyphs << C.Attrs;
    EXPECT_EQ(D.AdvanceBits, C.AdvanceBits) << C.Glyphs << C.Attrs;
    EXPECT_EQ(D.TextRecords.size(), 1u);
  }
  EXPECT_THROW(FromXML(11, "<DefineText ID=\"1\" XMax=\"0\" YMax=\"0\"><TextRecord><Glyph Index=\"1\"/></TextRecord></DefineText>"),
               EConvertError);
  EXPECT_THROW(FromXML(11, "<DefineText ID=\"1\" XMax=\"0\" YMax=\"0\"><TextRecord X=\"70000\"/></DefineText>"), EConvertError);
}

// Entries that do not fit the stored widths widen them; more than 255 entries go on in a record
// that changes nothing else, since the count is one byte.
TEST(DefineText, WritingKeepsEveryEntry) {
  TSWFDefineText T;
  T.GlyphBits = 1, T.AdvanceBits = 2;
  TSWFTextRecord& R = T.AddTextRecord();
  R.SetFontId(1);
  R.SetTextHeight(200);
  for (int I = 0; I < 300; ++I) R.GlyphEntries.push_back({I % 7, static_cast<uint16_t>(I % 5)});
  Bytes B = BodyOf(T);
  EXPECT_EQ(T.GlyphBits, 3);
  EXPECT_EQ(T.AdvanceBits, 4);
  // 255 entries of 7 bits after the record head, then a record of its own for the other 45.
  const size_t Second = 6 + 1 + 4 + 1 + (255 * 7 + 7) / 8;
  EXPECT_EQ(B[6 + 1 + 4], 255);
  EXPECT_EQ(B[Second], 0x80);
  EXPECT_EQ(B[Second + 1], 45);
  auto Back = ReadBody(11, B);
  auto& D = As<TSWFDefineText>(Back);
  ASSERT_EQ(D.TextRecords.size(), 2u);
  EXPECT_EQ(D.TextRecords[0]->GlyphEntries.size() + D.TextRecords[1]->GlyphEntries.size(), 300u);
  EXPECT_EQ(D.TextRecords[1]->GlyphEntries[44], (TSWFGlyphEntry{299 % 7, 299 % 5}));
}

TEST(DefineText, MalformedAndShortBodies) {
  EXPECT_THROW(ReadBody(11, Cat({TextHead, {0x88, 5, 0}})), EFormatError);          // record cut off
  EXPECT_THROW(ReadBody(11, Cat({TextHead, {0x80, 3, 0x59}})), EFormatError);       // entries cut off
  EXPECT_THROW(ReadBody(11, {1, 0, 0, 0, 40, 8, 0}), EFormatError);                 // glyph width 40
  // Without the closing zero the records end with the body; writing adds it. Bytes after it are kept.
  EXPECT_EQ(BodyOf(*ReadBody(11, Cat({TextHead, {0x80}, TwoEntries}))), Cat({TextHead, {0x80}, TwoEntries, {0}}));
  Bytes Trailing = Cat({TextHead, {0}, {7, 7}});
  auto T = ReadBody(11, Trailing);
  EXPECT_EQ(BodyOf(*T), Trailing);
  EXPECT_EQ(BodyOf(*ThroughXML(*T)), Trailing);
}

// ---- DefineEditText ----

// Every field, in the order of the format.
const Bytes FullEdit = Cat({{2, 0, 0x00},                      // id, empty bounds
                            {0xFF, 0x7F},                      // every flag but the font class
                            {7, 0, 240, 0},                    // font id, height
                            {1, 2, 3, 4},                      // colour
                            {10, 0},                           // maximum length
                            {2, 1, 0, 2, 0, 3, 0, 4, 0},       // layout
                            {'v', 0},                          // variable
                            {'h', 'i', 0}});                   // initial text

TEST(DefineEditText, FieldOrder) {
  auto R = ReadBody(37, FullEdit);
  auto& E = As<TSWFDefineEditText>(R);
  EXPECT_TRUE(E.HasText && E.WordWrap && E.Multiline && E.Password && E.ReadOnly && E.HasTextColor && E.HasMaxLength && E.HasFont);
  EXPECT_TRUE(!E.HasFontClass && E.AutoSize && E.HasLayout && E.NoSelect && E.Border && E.WasStatic && E.HTML && E.UseOutlines);
  EXPECT_EQ(E.FontId, 7);
  EXPECT_EQ(E.FontHeight, 240);
  EXPECT_EQ(E.FindTextColor()->GetRGBA(), (TSWFRGBARec{1, 2, 3, 4}));
  EXPECT_EQ(E.MaxLength, 10);
  EXPECT_EQ(E.Align, alCenter);
  EXPECT_EQ(E.LeftMargin, 1);
  EXPECT_EQ(E.Leading, 4);
  EXPECT_EQ(E.VariableName, "v");
  EXPECT_EQ(E.InitialText, "hi");
  EXPECT_EQ(BodyOf(E), FullEdit);
  std::string Text;
  auto X = ThroughXML(E, &Text);
  EXPECT_EQ(Text, "<DefineEditText ID=\"2\" XMax=\"0\" YMax=\"0\" AutoSize=\"true\" WordWrap=\"true\" Multiline=\"true\" Password=\"true\" "
                  "ReadOnly=\"true\" NoSelect=\"true\" Border=\"true\" HTML=\"true\" UseOutlines=\"true\" FontID=\"7\" Height=\"240\" "
                  "Color=\"#04010203\" MaxLength=\"10\" Variable=\"v\" WasStatic=\"true\"><Layout Align=\"Center\" LeftMargin=\"1\" "
                  "RightMargin=\"2\" Indent=\"3\" Leading=\"4\"/><Value><![CDATA[hi]]></Value></DefineEditText>");
  EXPECT_EQ(BodyOf(*X), FullEdit);
  EXPECT_EQ(BodyOf(*E.Clone()), FullEdit);
  EXPECT_EQ(E.MinVersion(), 6);

  // The bare minimum: flags and an empty variable name.
  Bytes Bare{3, 0, 0x00, 0x00, 0x00, 0};
  auto B = ReadBody(37, Bare);
  EXPECT_EQ(BodyOf(*B), Bare);
  EXPECT_EQ(BodyOf(*ThroughXML(*B)), Bare);
  EXPECT_EQ(B->MinVersion(), 4);

  // The font-class bit: a class name between the font id and the height, kept whole.
  Bytes Class{3, 0, 0x00, 0x01, 0x80, 9, 0, 'm', 'y', '.', 'F', 0, 200, 0, 0};
  auto C = ReadBody(37, Class);
  auto& CE = As<TSWFDefineEditText>(C);
  EXPECT_TRUE(CE.HasFont && CE.HasFontClass);
  EXPECT_EQ(CE.FontClass, "my.F");
  EXPECT_EQ(CE.FontHeight, 200);
  EXPECT_EQ(BodyOf(CE), Class);
  EXPECT_EQ(BodyOf(*ThroughXML(CE)), Class);
  EXPECT_EQ(CE.MinVersion(), 9);
  Bytes ClassOnly{3, 0, 0x00, 0x00, 0x80, 'F', 0, 200, 0, 0};
  EXPECT_EQ(BodyOf(*ThroughXML(*ReadBody(37, ClassOnly))), ClassOnly);

  EXPECT_THROW(ReadBody(37, Bytes(FullEdit.begin(), FullEdit.begin() + 12)), EFormatError);
}

// Version 6 on: every string is UTF-8 in the movie, the HTML text too; before it the system code
// page's bytes go out as they are.
TEST_F(TextStrings, EditTextConversions) {
  SetSystemCodePage("CP1252");
  for (bool HTML : {false, true}) {
    TSWFDefineEditText E;
    E.HTML = HTML;
    E.HasText = true;
    E.VariableName = "\xE9";
    E.InitialText = "<b>\xE9</b>";
    E.SWFVersion = 8;
    Bytes V8 = BodyOf(E);
    EXPECT_EQ(Bytes(V8.end() - 13, V8.end()), (Bytes{0xC3, 0xA9, 0, '<', 'b', '>', 0xC3, 0xA9, '<', '/', 'b', '>', 0})) << HTML;
    auto R8 = ReadBody(37, V8, 8);
    EXPECT_EQ(As<TSWFDefineEditText>(R8).InitialText, E.InitialText);
    EXPECT_EQ(As<TSWFDefineEditText>(R8).VariableName, "\xE9");
    EXPECT_EQ(BodyOf(*R8), V8);
    E.SWFVersion = 5;
    Bytes V5 = BodyOf(E);
    EXPECT_EQ(Bytes(V5.end() - 11, V5.end()), (Bytes{0xE9, 0, '<', 'b', '>', 0xE9, '<', '/', 'b', '>', 0})) << HTML;
    EXPECT_EQ(As<TSWFDefineEditText>(ReadBody(37, V5, 5)).InitialText, E.InitialText);
    // In XML the text is UTF-8.
    std::string Text;
    auto X = ThroughXML(E, &Text, 5);
    EXPECT_NE(Text.find("<![CDATA[<b>\xC3\xA9</b>]]>"), std::string::npos) << Text;
    EXPECT_EQ(BodyOf(*X), V5);
  }
  // WideInitialText replaces InitialText: UTF-8 from version 6 on, the code page before.
  TSWFDefineEditText W;
  W.HasText = true;
  W.InitialText = "x";
  W.WideInitialText = u"\u00E9";
  W.SWFVersion = 6;
  Bytes W6 = BodyOf(W);
  EXPECT_EQ(Bytes(W6.end() - 3, W6.end()), (Bytes{0xC3, 0xA9, 0}));
  W.SWFVersion = 5;
  Bytes W5 = BodyOf(W);
  EXPECT_EQ(Bytes(W5.end() - 2, W5.end()), (Bytes{0xE9, 0}));
}

TEST(DefineEditText, ValueElement) {
  // Texts that XML would alter come back whole: line breaks of every kind, the CDATA end marker.
  struct Case {
    std::string Text, Marker;
  } Cases[] = {
      {"plain", "<![CDATA[plain]]>"},
      {"one\rtwo\r", "LineBreaks=\"CR\""},
      {"a\r\nb\nc\rd", "Text=\"a&#13;&#10;b&#10;c&#13;d\""},
      {"x]]>y", "<![CDATA[x]]]]><![CDATA[>y]]>"},
      {"", "HasText=\"true\""},
      {" \t spaced \n", "<![CDATA[ \t spaced \n]]>"},
  };
  for (const Case& C : Cases) {
    TSWFDefineEditText E;
    E.HasText = true;
    E.InitialText = C.Text;
    Bytes B = BodyOf(E);
    std::string Text;
    auto X = ThroughXML(E, &Text);
    EXPECT_NE(Text.find(C.Marker), std::string::npos) << Text;
    EXPECT_EQ(As<TSWFDefineEditText>(X).InitialText, C.Text) << Text;
    EXPECT_EQ(BodyOf(*X), B) << Text;
  }
  // Reading: an empty CDATA section or no Value leaves HasText false; plain text is taken too.
  const std::string Head = "<DefineEditText ID=\"1\" XMax=\"0\" YMax=\"0\" AutoSize=\"false\" UseOutlines=\"false\"";
  EXPECT_FALSE(As<TSWFDefineEditText>(FromXML(37, Head + "><Value><![CDATA[]]></Value></DefineEditText>")).HasText);
  EXPECT_FALSE(As<TSWFDefineEditText>(FromXML(37, Head + "/>")).HasText);
  auto P = FromXML(37, Head + "><Value>text</Value></DefineEditText>");
  EXPECT_TRUE(As<TSWFDefineEditText>(P).HasText);
  EXPECT_EQ(As<TSWFDefineEditText>(P).InitialText, "text");
  // MaxLength without layout writes the length and no layout.
  auto M = FromXML(37, Head + " MaxLength=\"12\"/>");
  EXPECT_EQ(BodyOf(*M), (Bytes{1, 0, 0x00, 0x02, 0x00, 12, 0, 0}));
  EXPECT_THROW(FromXML(37, "<DefineEditText ID=\"1\" XMax=\"0\" YMax=\"0\" UseOutlines=\"false\"/>"), EConvertError);
}

TEST(DefineEditText, LayoutAlign) {
  const std::string Head = "<DefineEditText ID=\"1\" XMax=\"0\" YMax=\"0\" AutoSize=\"false\" UseOutlines=\"false\"><Layout Align=\"";
  const std::string Tail = "\" LeftMargin=\"0\" RightMargin=\"0\" Indent=\"0\" Leading=\"0\"/></DefineEditText>";
  struct Case {
    const char* Name;
    uint8_t Value;
  } Cases[] = {{"left", 0}, {"RIGHT", 1}, {"Center", 2}, {"justify", 3}, {"7", 7}, {"255", 255}};
  for (const Case& C : Cases) {
    auto E = FromXML(37, Head + C.Name + Tail);
    EXPECT_EQ(As<TSWFDefineEditText>(E).Align, C.Value) << C.Name;
    // Values without a name are written as numbers and come back.
    EXPECT_EQ(As<TSWFDefineEditText>(ThroughXML(*E)).Align, C.Value) << C.Name;
  }
  for (const char* Bad : {"Middle", "256", ""}) EXPECT_THROW(FromXML(37, Head + Bad + Tail), EConvertError) << Bad;
}

// ---- CSMTextSettings ----

TEST(CSMTextSettings, Layout) {
  TSWFCSMTextSettings C;
  C.TextID = 4;
  C.UseFlashType = 1;
  C.GridFit = 2;
  C.Thickness = -0.5f;
  C.Sharpness = 3.25f;
  Bytes B = BodyOf(C);
  Bytes Thick(4), Sharp(4);
  std::memcpy(Thick.data(), &C.Thickness, 4);
  std::memcpy(Sharp.data(), &C.Sharpness, 4);
  EXPECT_EQ(B, Cat({{4, 0, 0x50}, Thick, Sharp, {0}}));
  EXPECT_EQ(TSWFCSMTextSettings().MinVersion(), 8);

  // Reserved bits and the reserved byte are kept, in binary and XML.
  Bytes Odd = Cat({{4, 0, 0x4F}, Thick, Sharp, {9}});
  auto R = ReadBody(74, Odd);
  auto& S = As<TSWFCSMTextSettings>(R);
  EXPECT_EQ(S.UseFlashType, 1);
  EXPECT_EQ(S.GridFit, 1);
  EXPECT_EQ(S.ReservedBits, 7);
  EXPECT_EQ(S.Reserved, 9);
  EXPECT_EQ(S.Thickness, -0.5f);
  EXPECT_EQ(BodyOf(S), Odd);
  std::string Text;
  auto X = ThroughXML(S, &Text);
  EXPECT_EQ(Text, "<CSMTextSettings ID=\"4\" UseFlashType=\"1\" GridFit=\"1\" Thickness=\"-0.5\" Sharpness=\"3.25\" ReservedBits=\"7\" "
                  "Reserved=\"9\"/>");
  EXPECT_EQ(BodyOf(*X), Odd);
  C.Thickness = 1e-7f;
  EXPECT_EQ(BodyOf(*ThroughXML(C)), BodyOf(C));

  EXPECT_THROW(ReadBody(74, {4, 0, 0x50, 0, 0}), EFormatError);
  EXPECT_THROW(FromXML(74, "<CSMTextSettings ID=\"4\" UseFlashType=\"1\" GridFit=\"1\" Thickness=\"0\"/>"), EConvertError);
}

} // namespace
