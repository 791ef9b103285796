/*
 * Tests the SWF filter records in three ways: each filter kind is written to exact bytes, read
 * back from a one-filter list, and carried through XML text, and every path must give back the
 * original bytes. The helpers run a list through a TBitsEngine over a memory stream, or through an
 * XML document that is saved and parsed again, so each test can compare hex strings. Other tests
 * cover constructor defaults, the colour-matrix adjustment maths, and the XML forms of passes,
 * angles, strengths and colours. The rest cover errors from bad XML and truncated binary, and
 * filter lists cut out of corpus tags.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <map>
#include <numbers>

#include "swf/core/XmlHelpers.h"
#include "swf/tags/Filters.h"
#include "test_support.h"

using namespace quire;
using quire::test::Bytes;
using quire::test::Hex;

namespace {

// Writes one filter record with no count byte in front, which is how the expected byte cases are
// laid out.
Bytes WriteFilter(const TSWFFilter& F) {
  return quire::test::Written([&](TBitsEngine& BE) { F.WriteToStream(BE); });
}

// Writes a whole list, which begins with its one-byte filter count.
Bytes WriteList(const TSWFFilterList& L) {
  return quire::test::Written([&](TBitsEngine& BE) { L.WriteToStream(BE); });
}

// Reads a filter list from Data; Consumed gets the bytes it took.
TSWFFilterList ReadList(const Bytes& Data, int64_t* Consumed = nullptr) {
  TMemoryStream M;
  M.SetPointer(Data.data(), static_cast<int64_t>(Data.size()));
  TBitsEngine BE(M);
  TSWFFilterList L;
  L.ReadFromStream(BE);
  // The stream position after ReadFromStream is the number of bytes the list took. Callers compare
  // it with the input size to show that nothing was left over.
  if (Consumed) *Consumed = M.Position();
  return L;
}

// The list through its XML text (a "Filters" element) into a new list.
TSWFFilterList ThroughXML(const TSWFFilterList& L, std::string* Text = nullptr) {
  TXMLDocument Doc;
  TXMLNode N = Doc.AddRoot("Filters");
  L.WriteToXML(N);
  // Text gets only the root element's markup, which the tests search for exact attribute
  // spellings.
  if (Text) *Text = N.XML();
  TXMLDocument Doc2;
  // The document is saved to text and parsed again, so the reading side sees only what the writer
  // put into the XML string.
  Doc2.LoadFromString(Doc.SaveToString());
  TSWFFilterList R;
  R.ReadFromXML(Doc2.DocumentElement());
  return R;
}

TSWFFilterList ListFromXML(const std::string& Text) {
  TXMLDocument Doc;
  Doc.LoadFromString(Text);
  TSWFFilterList R;
  R.ReadFromXML(Doc.DocumentElement());
  return R;
}

// Joins byte pieces in order; the expected records are built from an id byte, fixed-point fields
// and flag bytes.
Bytes Cat(std::initializer_list<Bytes> Parts) {
  Bytes R;
  for (const Bytes& P : Parts) R.insert(R.end(), P.begin(), P.end());
  return R;
}

// 16.16 values are stored little-endian with the fraction word first. For 1.5, the fraction is
// 0x8000 (32768/65536 = 0.5) and the integer word is 1, giving 00 80 01 00.
const Bytes F4{0x00, 0x00, 0x04, 0x00};   // FIXED 4.0
const Bytes F1_5{0x00, 0x80, 0x01, 0x00}; // FIXED 1.5
const Bytes FHalf{0x00, 0x80, 0x00, 0x00}; // FIXED 0.5

// Filter objects -> exact records (id byte first), and the records read back to the same bytes.
TEST(Filters, RecordLayouts) {
  // Each case builds one filter and gives the exact record it must write, id byte first.
  struct Case {
    const char* Name;
    std::function<std::unique_ptr<TSWFFilter>()> Make;
    Bytes Expect;
  } Cases[] = {
      {"blur 4x4, one pass",
       [] {
         auto F = std::make_unique<TSWFBlurFilter>();
         // Passes keeps its default of 1. The blur flag byte holds passes in its top five bits and
         // reserved bits in its low three, so 1 << 3 gives 0x08.
         F->BlurX = F->BlurY = 4.0f;
         return F;
       },
       Cat({{0x01}, F4, F4, {0x08}})},
      {"blur, 31 passes and reserved bits",
       [] {
         auto F = std::make_unique<TSWFBlurFilter>();
         // 31 << 3 is 0xF8, and reserved bits 5 fill the low three bits, giving 0xFD.
         F->Passes = 31;
         F->ReservedBits = 5;
         return F;
       },
       Cat({{0x01}, Bytes(8, 0), {0xFD}})},
      {"glow: colour, sizes, strength 8.8, inner/knockout/composite and 5-bit passes",
       [] {
         auto F = std::make_unique<TSWFGlowFilter>();
         F->Color->SetRGBA({0x11, 0x22, 0x33, 0x80});
         // Strength is 8.8 fixed, little-endian: 2.5 is 0x0280, written as 80 02.
         F->BlurX = 4.0f, F->BlurY = 1.5f, F->Strength = 2.5f;
         F->InnerGlow = F->Knockout = true;
         // The flag byte is InnerGlow 0x80, Knockout 0x40, CompositeSource 0x20 (on by default)
         // and 17 passes as 0x11 in the low five bits: 0xF1.
         F->Passes = 17;
         return F;
       },
       Cat({{0x02, 0x11, 0x22, 0x33, 0x80}, F4, F1_5, {0x80, 0x02, 0xF1}})},
      {"glow without composite source",
       [] {
         auto F = std::make_unique<TSWFGlowFilter>();
         // With CompositeSource off, the flag byte holds only the pass count, 0x01.
         F->CompositeSource = false;
         F->Passes = 1;
         return F;
       },
       Cat({{0x02, 0, 0, 0, 0}, Bytes(8, 0), {0x00, 0x00, 0x01}})},
      {"drop shadow: strength 1.0 is 00 01; opaque black by default",
       [] {
         auto F = std::make_unique<TSWFDropShadowFilter>();
         // After the colour come BlurX, BlurY, Angle and Distance, each 16.16, then the 8.8
         // strength.
         F->BlurX = 4.0f, F->BlurY = 4.0f, F->Angle = 0.5f, F->Distance = 1.5f, F->Strength = 1.0f;
         F->InnerShadow = true;
         // InnerShadow 0x80 plus the default CompositeSource 0x20 plus 3 passes gives 0xA3.
         F->Passes = 3;
         return F;
       },
       Cat({{0x00, 0, 0, 0, 0xFF}, F4, F4, FHalf, F1_5, {0x00, 0x01, 0xA3}})},
      {"bevel: two colours, OnTop bit 4 and 4-bit passes",
       [] {
         auto F = std::make_unique<TSWFBevelFilter>();
         F->ShadowColor->SetRGBA({1, 2, 3, 4});
         F->HighlightColor->SetRGBA({5, 6, 7, 8});
         F->Strength = 0.5f;
         F->Knockout = true, F->CompositeSource = false, F->OnTop = true;
         // Bevel passes take four bits: Knockout 0x40, OnTop 0x10 and 15 passes give 0x5F, with
         // CompositeSource cleared.
         F->Passes = 15;
         return F;
       },
       Cat({{0x03, 1, 2, 3, 4, 5, 6, 7, 8}, Bytes(16, 0), {0x80, 0x00, 0x5F}})},
      {"gradient glow: count, colours, ratios, then the shadow fields",
       [] {
         auto F = std::make_unique<TSWFGradientGlowFilter>();
         // Gradient colours and ratios are indexed from 1. The record writes the count, then all
         // colours, then all ratios, and then the shadow-style fields.
         F->Colors(1).SetRGBA({0xFF, 0, 0, 0xFF});
         F->Colors(2).SetRGBA({0, 0, 0xFF, 0x40});
         F->Ratios(2) = 200;
         F->BlurX = 4.0f;
         F->Strength = 1.0f;
         // Ratio 1 keeps its default of 0; the flag byte 0x22 is the default CompositeSource 0x20
         // plus 2 passes.
         F->Passes = 2;
         return F;
       },
       Cat({{0x04, 2, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0x40, 0, 200}, F4, Bytes(12, 0), {0x00, 0x01, 0x22}})},
      {"gradient bevel: its own id, the same record",
       [] {
         auto F = std::make_unique<TSWFGradientBevelFilter>();
         // One colour gives one zero colour and one zero ratio. The flag byte 0x30 is
         // CompositeSource 0x20 plus OnTop 0x10, with zero passes.
         F->NumColors = 1;
         F->OnTop = true;
         return F;
       },
       Cat({{0x07, 1, 0, 0, 0, 0, 0}, Bytes(16, 0), {0x00, 0x00, 0x30}})},
      {"convolution 2x1: floats, default colour, clamp and preserve-alpha bits",
       [] {
         auto F = std::make_unique<TSWFConvolutionFilter>();
         F->MatrixX = 2, F->MatrixY = 1;
         // Divisor, bias and kernel values are 32-bit little-endian floats: 1.0 is 3F800000 and
         // -2.0 is C0000000.
         F->Divisor = 1.0f, F->Bias = -2.0f;
         F->MatrixValues(0) = 0.5f, F->MatrixValues(1) = 1.0f;
         F->DefaultColor->SetRGBA({9, 8, 7, 6});
         // Clamp is bit 0x02 and PreserveAlpha bit 0x01 of the last byte.
         F->Clamp = true, F->PreserveAlpha = true;
         return F;
       },
       Cat({{0x05, 2, 1}, {0, 0, 0x80, 0x3F}, {0, 0, 0, 0xC0}, {0, 0, 0, 0x3F}, {0, 0, 0x80, 0x3F}, {9, 8, 7, 6}, {0x03}})},
      {"convolution with an empty kernel and reserved bits",
       [] {
         auto F = std::make_unique<TSWFConvolutionFilter>();
         F->MatrixX = 0, F->MatrixY = 7;
         // Zero columns make an empty kernel whatever MatrixY is. ReservedBits is stored as the
         // raw upper bits, so 0xA8 with PreserveAlpha 0x01 gives 0xA9.
         F->ReservedBits = 0xA8;
         F->PreserveAlpha = true;
         return F;
       },
       Cat({{0x05, 0, 7}, Bytes(8, 0), Bytes(4, 0), {0xA9}})},
      {"colour matrix: the identity",
       [] {
         auto F = std::make_unique<TSWFColorMatrixFilter>();
         // The identity has 1.0 at indices 0, 6, 12 and 18 of the row-major 4x5 matrix, the
         // indices below 20 that divide by 6.
         F->ResetMatrix();
         return F;
       },
       [] {
         Bytes B{0x06};
         for (int I = 0; I < 20; ++I) {
           Bytes V = I % 6 == 0 ? Bytes{0, 0, 0x80, 0x3F} : Bytes{0, 0, 0, 0};
           B.insert(B.end(), V.begin(), V.end());
         }
         return B;
       }()},
  };
  for (auto& C : Cases) {
    std::unique_ptr<TSWFFilter> F = C.Make();
    Bytes W = WriteFilter(*F);
    EXPECT_EQ(Hex(W), Hex(C.Expect)) << C.Name;
    // Back through a one-filter list, in binary and in XML.
    Bytes ListBytes = Cat({{1}, W});
    int64_t Used = 0;
    TSWFFilterList L = ReadList(ListBytes, &Used);
    EXPECT_EQ(Used, static_cast<int64_t>(ListBytes.size())) << C.Name;
    ASSERT_EQ(L.Count(), 1u) << C.Name;
    EXPECT_EQ(L.GetFilter(0).FilterID(), F->FilterID()) << C.Name;
    EXPECT_EQ(Hex(WriteList(L)), Hex(ListBytes)) << C.Name;
    // XML must restore every field exactly, since the bytes written again are compared with the
    // binary ones.
    EXPECT_EQ(Hex(WriteList(ThroughXML(L))), Hex(ListBytes)) << C.Name;
  }
}

TEST(Filters, Defaults) {
  TSWFBlurFilter B;
  // Defaults differ by kind: blur starts with one pass, glow with none.
  EXPECT_EQ(B.Passes, 1);
  TSWFGlowFilter G;
  EXPECT_EQ(G.Passes, 0);
  EXPECT_TRUE(G.CompositeSource);
  TSWFDropShadowFilter D;
  EXPECT_EQ(D.Color->A(), 255);
  EXPECT_TRUE(D.CompositeSource);
  TSWFBevelFilter V;
  EXPECT_TRUE(V.CompositeSource);
  TSWFGradientBevelFilter GB;
  EXPECT_EQ(GB.FilterID(), fkGradientBevel);
  EXPECT_EQ(GB.NumColors, 2);
  EXPECT_EQ(GB.Ratios(1), 0);
  EXPECT_EQ(GB.Ratios(2), 255);
  TSWFColorMatrixFilter M;
  // A new colour matrix is all zeros, not the identity.
  for (float X : M.Matrix) EXPECT_EQ(X, 0.0f);
  // Ids 0 to 7 each create a filter reporting that id; 8 gives no filter.
  for (int ID = 0; ID < 8; ++ID) EXPECT_EQ(CreateFilter(static_cast<uint8_t>(ID))->FilterID(), ID);
  EXPECT_EQ(CreateFilter(8), nullptr);
}

TEST(Filters, ReadingFields) {
  // Drop shadow: colour, blur 4/4, angle 0.5, distance 1.5, strength 1.5, knockout + composite, 2 passes.
  TSWFFilterList L = ReadList(Cat({{1, 0x00, 1, 2, 3, 4}, F4, F4, FHalf, F1_5, {0x80, 0x01, 0x62}}));
  // Strength bytes 80 01 are 0x0180 = 1.5. The flag byte 0x62 is Knockout 0x40, CompositeSource
  // 0x20 and 2 passes.
  auto& D = dynamic_cast<TSWFDropShadowFilter&>(L.GetFilter(0));
  EXPECT_EQ(D.Color->GetRGBA(), (TSWFRGBARec{1, 2, 3, 4}));
  EXPECT_EQ(D.BlurX, 4.0f);
  EXPECT_EQ(D.Angle, 0.5f);
  EXPECT_EQ(D.Distance, 1.5f);
  EXPECT_EQ(D.Strength, 1.5f);
  EXPECT_FALSE(D.InnerShadow);
  EXPECT_TRUE(D.Knockout);
  EXPECT_TRUE(D.CompositeSource);
  EXPECT_EQ(D.Passes, 2);
  // Bevel flag byte 0x9A: inner shadow, OnTop, 10 passes.
  L = ReadList(Cat({{1, 0x03}, Bytes(26, 0), {0x9A}}));
  // 0x9A splits into InnerShadow 0x80, OnTop 0x10 and 0x0A passes; the 26 zero bytes cover the two
  // colours and the four fixed fields.
  auto& V = dynamic_cast<TSWFBevelFilter&>(L.GetFilter(0));
  EXPECT_TRUE(V.InnerShadow);
  EXPECT_FALSE(V.Knockout);
  EXPECT_FALSE(V.CompositeSource);
  EXPECT_TRUE(V.OnTop);
  EXPECT_EQ(V.Passes, 10);
  // Blur flag byte 0x1F: 3 passes, reserved bits 7.
  L = ReadList(Cat({{1, 0x01}, Bytes(8, 0), {0x1F}}));
  // 0x1F >> 3 gives 3 passes, and 0x1F & 7 gives reserved bits 7.
  auto& B = dynamic_cast<TSWFBlurFilter&>(L.GetFilter(0));
  EXPECT_EQ(B.Passes, 3);
  EXPECT_EQ(B.ReservedBits, 7);
}

TEST(Filters, AdjustColor) {
  TSWFColorMatrixFilter M;
  // All 20 entries are compared with a tolerance, since the adjustments are computed in floating
  // point.
  auto Expect = [&](const float (&E)[20], const char* What) {
    for (int I = 0; I < 20; ++I) EXPECT_NEAR(M.Matrix[I], E[I], 1e-4) << What << " at " << I;
  };
  // The arguments are brightness, contrast, hue and saturation, as the cases below show; all zero
  // gives the identity.
  M.AdjustColor(0, 0, 0, 0);
  Expect({1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0}, "nothing");
  M.AdjustColor(20, 0, 0, 0);
  // Brightness adds only to the offset column (indices 4, 9 and 14) and leaves alpha alone.
  Expect({1, 0, 0, 0, 20, 0, 1, 0, 0, 20, 0, 0, 1, 0, 20, 0, 0, 0, 1, 0}, "brightness");
  M.AdjustColor(0, 100, 0, 0);
  // The offset follows the scale as 63.5 x (1 - m): m = 11 gives -635, and m = 0.5 gives 31.75 for
  // contrast -50 below.
  Expect({11, 0, 0, 0, -635, 0, 11, 0, 0, -635, 0, 0, 11, 0, -635, 0, 0, 0, 1, 0}, "contrast 100");
  M.AdjustColor(0, 500, 0, 0); // clamped to 100
  Expect({11, 0, 0, 0, -635, 0, 11, 0, 0, -635, 0, 0, 11, 0, -635, 0, 0, 0, 1, 0}, "contrast clamped");
  M.AdjustColor(0, -50, 0, 0); // x = 63.5: m = 0.5, o = 31.75
  Expect({0.5f, 0, 0, 0, 31.75f, 0, 0.5f, 0, 0, 31.75f, 0, 0, 0.5f, 0, 31.75f, 0, 0, 0, 1, 0}, "contrast -50");
  // Contrast then brightness: the brightness offset is scaled by the contrast (A x S order).
  M.AdjustColor(10, 100, 0, 0);
  // -635 + 11 * 10 = -525: the brightness of 10 is multiplied by the contrast scale of 11.
  EXPECT_NEAR(M.Matrix[4], -635 + 11 * 10, 1e-3);
  // Saturation -100: every colour row is the grey weights.
  M.AdjustColor(0, 0, 0, -100);
  // Each row gets the same luminance weights, so all three colour outputs equal the grey of the
  // input.
  Expect({0.3086f, 0.6094f, 0.082f, 0, 0, 0.3086f, 0.6094f, 0.082f, 0, 0, 0.3086f, 0.6094f, 0.082f, 0, 0, 0, 0, 0, 1, 0},
         "saturation -100");
  // Saturation 50 is tripled: x = 2.5.
  M.AdjustColor(0, 0, 0, 50);
  // Diagonal entries are weight x (1 - 2.5) + 2.5, so 0.3086 x -1.5 + 2.5 = 2.0371. Off-diagonal
  // entries are weight x -1.5, here -0.9141.
  EXPECT_NEAR(M.Matrix[0], 0.3086 * (1 - 2.5) + 2.5, 1e-5);
  EXPECT_NEAR(M.Matrix[1], 0.6094 * (1 - 2.5), 1e-5);
  // Hue 180: c = -1, s = 0.
  M.AdjustColor(0, 0, 180, 0);
  // Entry 0 is 0.213 - 0.787 = -0.574, and entry 1 is 0.715 + 0.715 = 1.43.
  EXPECT_NEAR(M.Matrix[0], 0.213 - (1 - 0.213), 1e-5);
  EXPECT_NEAR(M.Matrix[1], 0.715 + 0.715, 1e-5);
  // Hue 90: c = 0, s = 1.
  M.AdjustColor(0, 0, 90, 0);
  Expect({0, 0, 1, 0, 0, 0.356f, 0.855f, -0.211f, 0, 0, -0.574f, 1.43f, 0.144f, 0, 0, 0, 0, 0, 1, 0}, "hue 90");
  // Any hue keeps grey grey: each colour row sums to 1.
  for (int H : {-180, -90, 30, 77, 400}) {
    // Rows that sum to 1 mean an input with equal channels keeps its value at any angle.
    M.AdjustColor(0, 0, H, 0);
    for (int Row = 0; Row < 3; ++Row)
      EXPECT_NEAR(M.Matrix[Row * 5] + M.Matrix[Row * 5 + 1] + M.Matrix[Row * 5 + 2], 1.0, 1e-3) << H;
  }
  // A hue of 400 must give exactly the hue-180 matrix, so it is clamped, not wrapped.
  M.AdjustColor(0, 0, 400, 0);
  float Clamped[20];
  std::copy(std::begin(M.Matrix), std::end(M.Matrix), Clamped);
  M.AdjustColor(0, 0, 180, 0);
  for (int I = 0; I < 20; ++I) EXPECT_EQ(Clamped[I], M.Matrix[I]);
}

TEST(Filters, XMLForms) {
  // Passes: names in any case, numbers for other counts, unknown text 0.
  struct PassCase {
    const char* Value;
    int Passes;
  } Passes[] = {{"HIGH", 3}, {"low", 1}, {"Medium", 2}, {"0", 0}, {"9", 9}, {"Bogus", 0}};
  // Low, Medium and High map to 1, 2 and 3 in any case, digits give the count, and any other text
  // reads as 0.
  for (const PassCase& P : Passes) {
    TSWFFilterList L = ListFromXML(std::string(R"(<Filters><Blur BlurX="1" BlurY="2" Passes=")") + P.Value + R"("/></Filters>)");
    EXPECT_EQ(dynamic_cast<TSWFBlurFilter&>(L.GetFilter(0)).Passes, P.Passes) << P.Value;
  }
  TSWFFilterList Def = ListFromXML(R"(<Filters><Blur BlurX="1" BlurY="2"/></Filters>)");
  // With no Passes attribute, a blur keeps its default of 1.
  EXPECT_EQ(dynamic_cast<TSWFBlurFilter&>(Def.GetFilter(0)).Passes, 1);

  // Passes outside 1..3 are written as numbers.
  TSWFFilterList L;
  auto& B = dynamic_cast<TSWFBlurFilter&>(L.AddFilter(fkBlur));
  B.BlurX = 2.5f;
  B.Passes = 0;
  auto& G = dynamic_cast<TSWFGlowFilter&>(L.AddFilter(fkGlow));
  G.Passes = 3, G.Strength = 1.0f, G.Color->SetRGBA({0xFF, 0, 0, 0x80});
  auto& D = dynamic_cast<TSWFDropShadowFilter&>(L.AddFilter(fkDropShadow));
  D.Passes = 7, D.Angle = static_cast<float>(std::numbers::pi / 4), D.Strength = 0.5f;
  std::string Text;
  ThroughXML(L, &Text);
  // Zero passes is written as a number, and a BlurY of 0 is still written.
  EXPECT_NE(Text.find(R"(<Blur BlurX="2.5" BlurY="0" Passes="0"/>)"), std::string::npos) << Text;
  // Three glow passes become "High", strength 1.0 becomes 100, and the colour is #AARRGGBB with
  // alpha 0x80 first.
  EXPECT_NE(Text.find(R"(<Glow BlurX="0" BlurY="0" Passes="High" Strength="100" InnerGlow="false" CompositeSource="true" Knockout="false" Color="#80FF0000"/>)"),
            std::string::npos)
      << Text;
  TXMLDocument Doc;
  Doc.LoadFromString(Text);
  TXMLNode DN = Doc.DocumentElement().FindChild("DropShadow");
  EXPECT_EQ(DN.GetString("Passes"), "7");
  // Pi/4 radians is written as 45, and strength 0.5 as 50.
  EXPECT_NEAR(DN.GetFloat("Angle"), 45.0, 1e-5); // degrees
  EXPECT_EQ(DN.GetString("Strength"), "50");      // percent

  // Gradient entries: child elements with "Ratio" and the colour as text; any name is read.
  TSWFFilterList GL = ListFromXML(
      R"(<Filters><GradientBevel BlurX="1" BlurY="1" Angle="90" Distance="2" Strength="150" InnerShadow="false" Knockout="true" OnTop="true">
         <Color Ratio="0">#FF0000FF</Color><Entry Ratio="128">#00FF00</Entry><Color Ratio="255">#80000000</Color>
         </GradientBevel></Filters>)");
  // Each child's Ratio is read whatever the element is called. Eight hex digits are AARRGGBB, so
  // #FF0000FF is opaque blue; six digits, as in #00FF00, are RGB with alpha 0xFF.
  auto& GB = dynamic_cast<TSWFGradientBevelFilter&>(GL.GetFilter(0));
  EXPECT_EQ(GB.NumColors, 3);
  EXPECT_EQ(GB.Ratios(2), 128);
  EXPECT_EQ(GB.Colors(1).GetRGBA(), (TSWFRGBARec{0, 0, 0xFF, 0xFF}));
  EXPECT_EQ(GB.Colors(2).GetRGBA(), (TSWFRGBARec{0, 0xFF, 0, 0xFF}));
  EXPECT_EQ(GB.Colors(3).GetRGBA(), (TSWFRGBARec{0, 0, 0, 0x80}));
  // CompositeSource is missing from the element and keeps its default of true; Angle 90 reads as
  // pi/2, and Strength 150 as 1.5.
  EXPECT_TRUE(GB.CompositeSource);
  EXPECT_NEAR(GB.Angle, std::numbers::pi / 2, 1e-6);
  EXPECT_EQ(GB.Strength, 1.5f);

  // Colour matrix: "Hue" alone applies only the hue step.
  TSWFFilterList CM = ListFromXML(R"(<Filters><ColorMatrix Hue="30"/></Filters>)");
  // The reference gets the same single AdjustColor call, so the two matrices must match exactly.
  TSWFColorMatrixFilter Ref;
  Ref.AdjustColor(0, 0, 30, 0);
  auto& M = dynamic_cast<TSWFColorMatrixFilter&>(CM.GetFilter(0));
  for (int I = 0; I < 20; ++I) EXPECT_EQ(M.Matrix[I], Ref.Matrix[I]);
  // Otherwise the 20 values are read, and written back under the same names.
  std::string MX = R"(<ColorMatrix R0="1" R1="0" R2="0" R3="0" R4="0" G0="0" G1="1" G2="0" G3="0" G4="0" B0="0" B1="0" B2="1" B3="0" B4="0" A0="0" A1="0" A2="0" A3="0.5" A4="10"/>)";
  ThroughXML(ListFromXML("<Filters>" + MX + "</Filters>"), &Text);
  // The twenty values come back out under R0..A4, in the same order and form, so the text matches
  // exactly.
  EXPECT_EQ(Text, "<Filters>" + MX + "</Filters>");

  // The convolution's default colour travels in XML.
  TSWFFilterList CV;
  auto& C = dynamic_cast<TSWFConvolutionFilter&>(CV.AddFilter(fkConvolution));
  C.MatrixX = C.MatrixY = 1;
  C.MatrixValues(0) = 3.0f;
  C.DefaultColor->SetRGBA({1, 2, 3, 4});
  ThroughXML(CV, &Text);
  // DefaultColor is written as #AARRGGBB, so RGBA 1, 2, 3, 4 becomes #04010203; kernel values are
  // named from M0.
  EXPECT_EQ(Text, R"(<Filters><Convolution Bias="0" Clamp="false" Divisor="0" PreserveAlpha="false" MatrixX="1" MatrixY="1" M0="3" DefaultColor="#04010203"/></Filters>)");
}

// Values that no 16.16 or 8.8 field can hold, or passes beyond their bits, are refused.
TEST(Filters, XMLErrors) {
  // A Bevel Passes of 16 overflows its four bits. Strength 30000 means 300, too large for an 8.8
  // field. A 2x1 kernel given only M0 lacks a value, a lone R0 is a partial matrix, and Ratio 300
  // is beyond a byte.
  const char* Cases[] = {
      R"(<Filters><Sharpen/></Filters>)",                                   // not a filter kind
      R"(<Filters><Blur BlurY="1"/></Filters>)",                            // BlurX required
      R"(<Filters><Blur BlurX="40000" BlurY="1"/></Filters>)",              // beyond 16.16
      R"(<Filters><Blur BlurX="nan" BlurY="1"/></Filters>)",
      R"(<Filters><Blur BlurX="1" BlurY="1" Passes="32"/></Filters>)",      // 5 bits
      R"(<Filters><Bevel BlurX="1" BlurY="1" Passes="16" Angle="0" Distance="0" Strength="0" InnerShadow="false" Knockout="false" OnTop="false"/></Filters>)",
      R"(<Filters><Glow BlurX="1" BlurY="1" Strength="30000" InnerGlow="false" Knockout="false"/></Filters>)",
      R"(<Filters><Glow BlurX="1" BlurY="1" Strength="-1" InnerGlow="false" Knockout="false"/></Filters>)",
      R"(<Filters><Convolution Bias="0" Clamp="false" Divisor="1" PreserveAlpha="false" MatrixX="256" MatrixY="1"/></Filters>)",
      R"(<Filters><Convolution Bias="0" Clamp="false" Divisor="1" PreserveAlpha="false" MatrixX="2" MatrixY="1" M0="1"/></Filters>)",
      R"(<Filters><ColorMatrix R0="1"/></Filters>)",
      R"(<Filters><GradientGlow BlurX="1" BlurY="1" Angle="0" Distance="0" Strength="0" InnerShadow="false" Knockout="false" OnTop="false"><Color Ratio="300">#FFFFFF</Color></GradientGlow></Filters>)",
  };
  for (const char* C : Cases) EXPECT_THROW(ListFromXML(C), EConvertError) << C;

  std::string Many = R"(<Filters><GradientGlow BlurX="1" BlurY="1" Angle="0" Distance="0" Strength="0" InnerShadow="false" Knockout="false" OnTop="false">)";
  // 256 entries cannot be counted in the one-byte colour count.
  for (int I = 0; I < 256; ++I) Many += R"(<Color Ratio="1">#FFFFFF</Color>)";
  EXPECT_THROW(ListFromXML(Many + "</GradientGlow></Filters>"), EConvertError);
}

TEST(Filters, MalformedBinary) {
  // Each body either names an id outside 0..7 or is one byte short: blur needs 9, glow 15, drop
  // shadow 23, bevel 27, colour matrix 80, and a 3x3 kernel 8 + 36 + 4 + 1 = 49.
  struct Case {
    const char* Name;
    Bytes Data;
  } Cases[] = {
      {"no count", {}},
      {"count beyond the data", Cat({{2, 0x01}, Bytes(9, 0)})},
      {"unknown filter id", {1, 0x08, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"unknown id after a good filter", Cat({{2, 0x01}, Bytes(9, 0), {0xFF}})},
      {"blur cut short", Cat({{1, 0x01}, Bytes(8, 0)})},
      {"glow cut short", Cat({{1, 0x02}, Bytes(14, 0)})},
      {"drop shadow cut short", Cat({{1, 0x00}, Bytes(22, 0)})},
      {"bevel cut short", Cat({{1, 0x03}, Bytes(26, 0)})},
      {"gradient without its count", {1, 0x04}},
      {"gradient record cut short", Cat({{1, 0x04, 3}, Bytes(33, 0)})}, // 3 x 5 + 19 = 34 needed
      {"255-colour gradient in a short body", Cat({{1, 0x07, 0xFF}, Bytes(40, 0)})},
      {"convolution without its size", {1, 0x05, 3}},
      {"convolution kernel cut short", Cat({{1, 0x05, 3, 3}, Bytes(8 + 4 * 9 + 4, 0)})},
      {"255x255 kernel claimed", Cat({{1, 0x05, 0xFF, 0xFF}, Bytes(100, 0)})},
      {"colour matrix cut short", Cat({{1, 0x06}, Bytes(79, 0)})},
  };
  // Each case must raise EFormatError instead of reading past the data.
  for (const Case& C : Cases) EXPECT_THROW(ReadList(C.Data), EFormatError) << C.Name;

  TSWFFilterList L;
  for (int I = 0; I < 256; ++I) L.AddFilter(fkBlur);
  // 256 filters cannot be written under a one-byte count, so writing throws.
  EXPECT_THROW(WriteList(L), EFormatError);
  // Id 8 has no kind, and index 256 is past the last of the 256 entries.
  EXPECT_THROW(L.AddFilter(8), EListError);
  EXPECT_THROW(L.GetFilter(256), EListError);
}

// Kernels and gradients beyond the classic limits keep every value.
TEST(Filters, LargeKernelsAndGradients) {
  TSWFFilterList L;
  auto& C = dynamic_cast<TSWFConvolutionFilter&>(L.AddFilter(fkConvolution));
  C.MatrixX = 20, C.MatrixY = 20;
  for (size_t I = 0; I < 400; ++I) C.MatrixValues(I) = static_cast<float>(I) / 8;
  auto& G = dynamic_cast<TSWFGradientGlowFilter&>(L.AddFilter(fkGradientGlow));
  G.NumColors = 20;
  for (int I = 1; I <= 20; ++I) {
    G.Colors(I).SetRGBA({static_cast<uint8_t>(I), 0, 0, 0xFF});
    // Ratios 12 to 240 stay within a byte.
    G.Ratios(I) = static_cast<uint8_t>(I * 12);
  }
  Bytes W = WriteList(L);
  // The total is one count byte, then the convolution: id, 2 size bytes, 8 divisor/bias, 4 colour,
  // 1 flags, plus 400 x 4 kernel bytes. The gradient glow adds id, count, 20 x 5, and 19.
  EXPECT_EQ(W.size(), 1 + (1 + 15 + 1600) + (1 + 1 + 100 + 19));
  EXPECT_EQ(WriteList(ReadList(W)), W);
  EXPECT_EQ(WriteList(ThroughXML(L)), W);
  // A kernel value beyond the list reads as 0 and extends it.
  TSWFConvolutionFilter E;
  // Reading index 5 of an empty kernel gives 0 rather than throwing.
  EXPECT_EQ(E.MatrixValues(5), 0.0f);
  // Unlike kernel values, colour index 256 is refused with EListError.
  EXPECT_THROW(G.Colors(256), EListError);
}

// Every field survives XML exactly: fixed-point values, angles through degrees, strengths
// through percent.
TEST(Filters, XMLKeepsEveryValue) {
  TSWFFilterList L;
  // Ids 0 to 7 add one filter of each kind, so index 0 is the drop shadow, 3 the bevel, 4 the
  // gradient glow and 6 the colour matrix.
  for (uint8_t ID = 0; ID < 8; ++ID) L.AddFilter(ID);
  auto& D = dynamic_cast<TSWFDropShadowFilter&>(L.GetFilter(0));
  // 51471 / 65536 = 0.78538...; converting to degrees and back must restore this exact fixed
  // value.
  D.Angle = FixedToSingle(51471); // 0.785385...
  D.Distance = FixedToSingle(-12345);
  // 0x7FFFFF is 127.99998... in 16.16, a large value with a full fraction.
  D.BlurX = FixedToSingle(0x7FFFFF);
  // 0xFFFF is the largest raw 8.8 value, which must come back through the percent text.
  D.Strength = Fixed8ToSingle(0xFFFF);
  auto& V = dynamic_cast<TSWFBevelFilter&>(L.GetFilter(3));
  V.Angle = FixedToSingle(-205887); // about -pi
  V.Strength = Fixed8ToSingle(0x0155);
  auto& GG = dynamic_cast<TSWFGradientGlowFilter&>(L.GetFilter(4));
  GG.Angle = FixedToSingle(1);
  auto& CM = dynamic_cast<TSWFColorMatrixFilter&>(L.GetFilter(6));
  // Nonzero brightness, contrast, hue and saturation make entries with long fractions, which must
  // survive the XML text.
  CM.AdjustColor(13, -27, 77, 41);
  Bytes W = WriteList(L);
  EXPECT_EQ(Hex(WriteList(ThroughXML(L))), Hex(W));
  // Copies write the same bytes.
  TSWFFilterList Copy;
  Copy.Assign(L);
  EXPECT_EQ(WriteList(Copy), W);
  // After a second Assign the count is still eight, so Assign replaces the contents rather than
  // appending.
  Copy.Assign(L);
  EXPECT_EQ(Copy.Count(), 8u);
}

// Filter lists of the PlaceObject3 tags in the corpus, taken out of their bodies by hand,
// round-trip through binary and XML.
TEST(Filters, CorpusFilterLists) {
  std::string Dir = quire::test::CorpusDir();
  if (Dir.empty()) GTEST_SKIP() << "corpus not found";
  std::map<std::string, int> Kinds;
  int Lists = 0;
  for (const std::string& File : quire::test::FindMovies(Dir)) {
    std::vector<quire::test::RawTag> Tags;
    if (!quire::test::ReadRawTags(File, Tags)) continue;
    for (const quire::test::RawTag& T : Tags) {
      // Only tag 70 bodies of at least 4 bytes are used: two flag bytes and the depth word come
      // before anything else.
      if (T.Code != 70 || T.Body.size() < 4) continue;
      TMemoryStream M;
      M.SetPointer(T.Body.data(), static_cast<int64_t>(T.Body.size()));
      TBitsEngine BE(M);
      uint8_t F1 = BE.ReadByte(), F2 = BE.ReadByte();
      // F2 bit 0x01 marks a filter list; tags without one are skipped.
      if (!(F2 & 0x01)) continue;
      BE.ReadWord(); // depth
      // The fields before the list are skipped in stored order as the flag bits announce, leaving
      // the stream at the filter list.
      if ((F2 & 0x08) || ((F2 & 0x10) && (F1 & 0x02))) BE.ReadString(); // class name
      if (F1 & 0x02) BE.ReadWord();
      if (F1 & 0x04) BE.ReadMatrix();
      if (F1 & 0x08) {
        TSWFColorTransformRec C;
        BE.ReadColorTransform(C, true);
      }
      if (F1 & 0x10) BE.ReadWord();
      if (F1 & 0x20) BE.ReadString();
      if (F1 & 0x40) BE.ReadWord();
      Bytes Rest(T.Body.begin() + M.Position(), T.Body.end());
      int64_t Used = 0;
      TSWFFilterList L;
      try {
        L = ReadList(Rest, &Used);
      } catch (const std::exception& E) {
        ADD_FAILURE() << File << ": " << E.what();
        continue;
      }
      // Only the bytes the list used are compared, since Rest may go on past the list.
      Bytes Stored(Rest.begin(), Rest.begin() + Used);
      EXPECT_EQ(Hex(WriteList(L)), Hex(Stored)) << File;
      EXPECT_EQ(Hex(WriteList(ThroughXML(L))), Hex(Stored)) << File << " (XML)";
      ++Lists;
      // Counts filters by kind name for the summary printed below.
      for (const auto& F : L.Filters) ++Kinds[FilterNames[F->FilterID()]];
    }
  }
  std::cout << Lists << " filter lists;";
  for (auto& [K, N] : Kinds) std::cout << " " << K << " " << N;
  std::cout << "\n";
  // The test fails if the corpus holds no filter lists at all.
  EXPECT_GT(Lists, 0);
}

} // namespace
