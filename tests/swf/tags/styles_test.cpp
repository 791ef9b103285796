#include <gtest/gtest.h>

#include "swf/core/XmlHelpers.h"
#include "swf/tags/Styles.h"
#include "test_support.h"

using namespace quire;
using quire::test::Bytes;
using quire::test::Hex;
using quire::test::Written;

namespace {

// Restores the process-wide XML unit when a test changes it.
struct UnitGuard {
  uint8_t Saved = XMLUnitFactor;
  explicit UnitGuard(uint8_t F) { XMLUnitFactor = F; }
  ~UnitGuard() { XMLUnitFactor = Saved; }
};

struct Reader {
  Bytes Data;
  TMemoryStream M;
  TBitsEngine BE{M};
  explicit Reader(Bytes D) : Data(std::move(D)) { M.SetPointer(Data.data(), static_cast<int64_t>(Data.size())); }
};

TEST(StyleArrays, CountLayouts) {
  struct Case {
    size_t Count;
    Bytes Expect;
  } Cases[] = {{0, {0x00}}, {254, {0xFE}}, {255, {0xFF, 0xFF, 0x00}}, {256, {0xFF, 0x00, 0x01}}, {65535, {0xFF, 0xFF, 0xFF}}};
  for (auto& C : Cases) {
    EXPECT_EQ(Written([&](TBitsEngine& BE) { WriteStyleCount(BE, C.Count, "fill styles"); }), C.Expect) << C.Count;
    Reader R(C.Expect);
    EXPECT_EQ(ReadStyleCount(R.BE), C.Count);
  }
  EXPECT_THROW(Written([](TBitsEngine& BE) { WriteStyleCount(BE, 65536, "fill styles"); }), EFormatError);
}

TEST(StyleArrays, ExtendedCountIsReadInEveryShapeVersion) {
  // 0xFF then a UI16 count of 2: two RGB solid fills (a DefineShape body has no alpha).
  Reader R({0xFF, 0x02, 0x00, 0x00, 1, 2, 3, 0x00, 4, 5, 6});
  TSWFFillStyleList L;
  ReadFillStyles(R.BE, L, false);
  ASSERT_EQ(L.size(), 2u);
  EXPECT_EQ(static_cast<TSWFColorFill&>(*L[1]).Color.GetRGB(), (TSWFRGBRec{4, 5, 6}));
  EXPECT_EQ(R.M.Position(), 11);
}

// Each fill kind as a one-entry array: read, check, write back the same bytes.
TEST(FillStyles, BinaryLayouts) {
  struct Case {
    const char* Name;
    bool HasAlpha;
    Bytes Body; // after the count byte
    std::function<void(TSWFFillStyle&)> Check;
  } Cases[] = {
      {"solid rgb", false, {0x00, 0x11, 0x22, 0x33}, [](TSWFFillStyle& F) {
         auto& C = dynamic_cast<TSWFColorFill&>(F);
         EXPECT_EQ(C.Color.GetRGBA(), (TSWFRGBARec{0x11, 0x22, 0x33, 255}));
         EXPECT_FALSE(C.Color.HasAlpha());
       }},
      {"solid rgba", true, {0x00, 0x11, 0x22, 0x33, 0x44}, [](TSWFFillStyle& F) {
         EXPECT_EQ(dynamic_cast<TSWFColorFill&>(F).Color.GetRGBA(), (TSWFRGBARec{0x11, 0x22, 0x33, 0x44}));
       }},
      // Header 0x62: spread 1, interpolation 2, two entries.
      {"linear", false, {0x10, 0x00, 0x62, 0x00, 0x11, 0x22, 0x33, 0xFF, 0x44, 0x55, 0x66}, [](TSWFFillStyle& F) {
         auto& G = dynamic_cast<TSWFGradientFill&>(F);
         EXPECT_EQ(G.SpreadMode, 1);
         EXPECT_EQ(G.InterpolationMode, 2);
         ASSERT_EQ(G.Count, 2);
         uint8_t Ratio;
         EXPECT_EQ(G.GetGradient(2, Ratio), (TSWFRGBARec{0x44, 0x55, 0x66, 255}));
         EXPECT_EQ(Ratio, 255);
       }},
      {"radial rgba", true, {0x12, 0x00, 0x01, 0x80, 1, 2, 3, 4}, [](TSWFFillStyle& F) {
         auto& G = dynamic_cast<TSWFGradientFill&>(F);
         EXPECT_EQ(G.FillStyleType, fsRadialGradient);
         EXPECT_EQ(G.GetGradientColor(1).GetRGBA(), (TSWFRGBARec{1, 2, 3, 4}));
       }},
      // Focal point raw 0x0100 (256): outside what the numeric value shows, carried unchanged.
      {"focal", true, {0x13, 0x00, 0x01, 0x00, 1, 2, 3, 4, 0x00, 0x01}, [](TSWFFillStyle& F) {
         auto& G = dynamic_cast<TSWFFocalGradientFill&>(F);
         EXPECT_EQ(G.FocalPoint, 256);
         EXPECT_FLOAT_EQ(G.FocalPointValue(), 1.0f);
       }},
      // A matrix with translation (1, 1): 0 0 00010 01 01 -> 0x04 0xA0.
      {"clipped bitmap", false, {0x41, 0x05, 0x00, 0x04, 0xA0}, [](TSWFFillStyle& F) {
         auto& I = dynamic_cast<TSWFImageFill&>(F);
         EXPECT_EQ(I.BitmapID, 5);
         EXPECT_EQ(I.Matrix.TranslateX, 1);
         EXPECT_EQ(I.Matrix.TranslateY, 1);
       }},
      {"non-smoothed tiled bitmap", true, {0x42, 0xFF, 0xFF, 0x00}, [](TSWFFillStyle& F) {
         EXPECT_EQ(dynamic_cast<TSWFImageFill&>(F).BitmapID, 0xFFFF);
       }},
  };
  for (auto& C : Cases) {
    Bytes In{0x01};
    In.insert(In.end(), C.Body.begin(), C.Body.end());
    Reader R(In);
    TSWFFillStyleList L;
    ReadFillStyles(R.BE, L, C.HasAlpha);
    ASSERT_EQ(L.size(), 1u) << C.Name;
    EXPECT_EQ(L[0]->FillStyleType, C.Body[0]) << C.Name;
    C.Check(*L[0]);
    EXPECT_EQ(R.M.Position(), static_cast<int64_t>(In.size())) << C.Name;
    EXPECT_EQ(Hex(Written([&](TBitsEngine& BE) { WriteFillStyles(BE, L, C.HasAlpha); })), Hex(In)) << C.Name;
  }
}

TEST(FillStyles, UnknownTypeAndOversizedCountsAreRejected) {
  {
    Reader R({0x01, 0x11, 0, 0, 0});
    TSWFFillStyleList L;
    try {
      ReadFillStyles(R.BE, L, false);
      FAIL() << "no error";
    } catch (const EFormatError& E) {
      EXPECT_NE(std::string(E.what()).find("0x11"), std::string::npos) << E.what();
    }
  }
  // 65535 fills claimed by three bytes: refused before anything is allocated.
  for (bool Lines : {false, true}) {
    Reader R({0xFF, 0xFF, 0xFF});
    TSWFFillStyleList F;
    TSWFLineStyleList L;
    if (Lines) EXPECT_THROW(ReadLineStyles(R.BE, L, true, true), EFormatError);
    else EXPECT_THROW(ReadFillStyles(R.BE, F, true), EFormatError);
  }
  EXPECT_THROW(CreateFillStyle(0x20), EFormatError);
  TSWFLineStyle2 S;
  EXPECT_THROW(S.GetFill(0x44), EFormatError);
}

TEST(LineStyles, LineStyle2Layouts) {
  // Width 20, start cap 1, no horizontal scaling, pixel hinting, no-close, end cap 2.
  auto Make = [](uint8_t Join) {
    auto L = std::make_unique<TSWFLineStyle2>();
    L->Width = 20;
    L->StartCapStyle = 1;
    L->JoinStyle = Join;
    L->NoHScaleFlag = true;
    L->PixelHintingFlag = true;
    L->NoClose = true;
    L->EndCapStyle = 2;
    L->MiterLimitFactor = 1.5f;
    L->Color.SetRGBA({1, 2, 3, 4});
    return L;
  };
  struct Case {
    uint8_t Join;
    Bytes Expect;
  } Cases[] = {
      {0, {0x14, 0x00, 0x45, 0x06, 1, 2, 3, 4}},
      {1, {0x14, 0x00, 0x55, 0x06, 1, 2, 3, 4}},
      {2, {0x14, 0x00, 0x65, 0x06, 0x80, 0x01, 1, 2, 3, 4}}, // miter limit 1.5 as 8.8
      {3, {0x14, 0x00, 0x75, 0x06, 1, 2, 3, 4}},
  };
  for (auto& C : Cases) {
    auto L = Make(C.Join);
    EXPECT_EQ(Written([&](TBitsEngine& BE) { L->WriteToStream(BE); }), C.Expect) << int(C.Join);
    Reader R(C.Expect);
    TSWFLineStyle2 Back;
    Back.ReadFromStream(R.BE);
    EXPECT_EQ(R.M.Position(), static_cast<int64_t>(C.Expect.size()));
    EXPECT_EQ(Written([&](TBitsEngine& BE) { Back.WriteToStream(BE); }), C.Expect) << int(C.Join);
    if (C.Join == 2) {
      EXPECT_FLOAT_EQ(Back.MiterLimitFactor, 1.5f);
    }
  }
}

TEST(LineStyles, LineStyle2ReservedBitsAndFill) {
  // Reserved bits set in the second flag byte are kept; a filled stroke carries a plain fill.
  Bytes In{0x0A, 0x00, 0x08, 0xF8, 0x00, 9, 8, 7, 6};
  Reader R(In);
  TSWFLineStyle2 L;
  L.ReadFromStream(R.BE);
  EXPECT_EQ(L.Reserved, 31);
  ASSERT_TRUE(L.HasFillFlag);
  ASSERT_NE(L.GetFill(-1), nullptr);
  EXPECT_EQ(dynamic_cast<TSWFColorFill&>(*L.Fill).Color.GetRGBA(), (TSWFRGBARec{9, 8, 7, 6}));
  EXPECT_EQ(Written([&](TBitsEngine& BE) { L.WriteToStream(BE); }), In);
  // The copy has its own fill.
  TSWFLineStyle2 C;
  C.Assign(L);
  ASSERT_NE(C.Fill, nullptr);
  EXPECT_NE(C.Fill.get(), L.Fill.get());
  EXPECT_EQ(Written([&](TBitsEngine& BE) { C.WriteToStream(BE); }), In);
}

TEST(LineStyles, ArraysWriteTheLayoutOfTheirTag) {
  // A LINESTYLE2 in a DefineShape3 list is written as LINESTYLE, a plain style in a DefineShape4
  // list as LINESTYLE2 with default flags: otherwise the tag could not be read back.
  TSWFLineStyleList L;
  L.push_back(std::make_unique<TSWFLineStyle2>());
  L[0]->Width = 1;
  L[0]->Color.SetRGBA({1, 2, 3, 4});
  EXPECT_EQ(Written([&](TBitsEngine& BE) { WriteLineStyles(BE, L, true, false); }), (Bytes{0x01, 0x01, 0x00, 1, 2, 3, 4}));
  TSWFLineStyleList P;
  P.push_back(std::make_unique<TSWFLineStyle>());
  P[0]->Width = 1;
  P[0]->Color.SetRGBA({1, 2, 3, 4});
  EXPECT_EQ(Written([&](TBitsEngine& BE) { WriteLineStyles(BE, P, true, true); }), (Bytes{0x01, 0x01, 0x00, 0x00, 0x00, 1, 2, 3, 4}));
  // Without alpha (DefineShape, DefineShape2) colours are three bytes.
  EXPECT_EQ(Written([&](TBitsEngine& BE) { WriteLineStyles(BE, P, false, false); }), (Bytes{0x01, 0x01, 0x00, 1, 2, 3}));
}

TEST(StylesXML, LineWidthFollowsTheUnit) {
  UnitGuard U(20);
  TXMLDocument Doc;
  TXMLNode N = Doc.AddRoot("LineStyles");
  TSWFLineStyleList L;
  L.push_back(std::make_unique<TSWFLineStyle>());
  L[0]->Width = 30;
  WriteLineStylesToXML(N, L);
  TXMLNode S = N.FindChild("Style");
  EXPECT_EQ(S.GetString("Width"), "1");
  TSWFLineStyleList Back;
  ReadLineStylesFromXML(N, Back, false);
  ASSERT_EQ(Back.size(), 1u);
  EXPECT_EQ(Back[0]->Width, 20);
}

TEST(StylesXML, LineStyleElementNames) {
  TXMLDocument Doc;
  Doc.LoadFromString("<LineStyles><Style Width='1' Color='#010203'/><style Width='2' CapStyle='2' JoinStyle='0' NoClose='false'"
                     " NoHScaleFlag='true' NoVScaleFlag='false' PixelHintingFlag='false' Color='#80010203'/></LineStyles>");
  TSWFLineStyleList L;
  ReadLineStylesFromXML(Doc.DocumentElement(), L, true);
  ASSERT_EQ(L.size(), 2u);
  EXPECT_EQ(dynamic_cast<TSWFLineStyle2*>(L[0].get()), nullptr);
  auto* S2 = dynamic_cast<TSWFLineStyle2*>(L[1].get());
  ASSERT_NE(S2, nullptr); // any name but exactly "Style"
  EXPECT_EQ(S2->StartCapStyle, 2);
  EXPECT_EQ(S2->EndCapStyle, 2);
  EXPECT_TRUE(S2->NoHScaleFlag);
  EXPECT_EQ(S2->Color.GetRGBA(), (TSWFRGBARec{1, 2, 3, 0x80}));
  // A required attribute missing raises the conversion error naming it.
  Doc.LoadFromString("<LineStyles><Style2 Width='1'/></LineStyles>");
  TSWFLineStyleList Bad;
  EXPECT_THROW(ReadLineStylesFromXML(Doc.DocumentElement(), Bad, true), EConvertError);
}

// Every fill kind and a filled LINESTYLE2 through the XML list forms and back to the same bytes,
// the gradient modes and raw focal points included.
TEST(StylesXML, FillRoundTrips) {
  Bytes In{0x05,
           0x00, 0x11, 0x22, 0x33, 0x44,
           0x10, 0x00, 0xD2, 0x00, 1, 2, 3, 4, 0x80, 5, 6, 7, 8,                        // spread 3, interpolation 1
           0x12, 0x04, 0xA0, 0x01, 0xFF, 1, 1, 1, 1,                                     // translated matrix
           0x13, 0x00, 0x41, 0x10, 9, 9, 9, 9, 0x00, 0x01,                               // focal raw 256
           0x13, 0x00, 0x01, 0x10, 9, 9, 9, 9, 0x01, 0xFF};                              // focal raw -255
  // A mitred LINESTYLE2 (limit 1.5) filled with a two-entry linear gradient.
  Bytes Lines{0x01, 0x14, 0x00, 0x28, 0x00, 0x80, 0x01, 0x10, 0x00, 0x02, 0xAA, 1, 2, 3, 4, 0xBB, 5, 6, 7, 8};
  Reader R(In);
  TSWFFillStyleList F;
  ReadFillStyles(R.BE, F, true);
  Reader RL(Lines);
  TSWFLineStyleList L;
  ReadLineStyles(RL.BE, L, true, true);
  TXMLDocument Doc;
  TXMLNode Root = Doc.AddRoot("S");
  TXMLNode FN = Root.AddChild("FillStyles"), LN = Root.AddChild("LineStyles");
  WriteFillStylesToXML(FN, F, true);
  WriteLineStylesToXML(LN, L);
  TXMLDocument Doc2;
  Doc2.LoadFromString(Doc.SaveToString());
  TSWFFillStyleList F2;
  TSWFLineStyleList L2;
  ReadFillStylesFromXML(Doc2.DocumentElement().FindChild("FillStyles"), F2, true);
  ReadLineStylesFromXML(Doc2.DocumentElement().FindChild("LineStyles"), L2, true);
  EXPECT_EQ(Hex(Written([&](TBitsEngine& BE) { WriteFillStyles(BE, F2, true); })), Hex(In)) << Doc.SaveToString();
  EXPECT_EQ(Hex(Written([&](TBitsEngine& BE) { WriteLineStyles(BE, L2, true, true); })), Hex(Lines)) << Doc.SaveToString();
  // The linear gradient names its modes only when they are set, so older files read with 0.
  TXMLNode Lin = FN.FindChild("LinearGradient");
  EXPECT_EQ(Lin.GetInt("SpreadMode"), 3);
  EXPECT_EQ(Lin.GetInt("InterpolationMode"), 1);
  EXPECT_FALSE(FN.FindChild("RadialGradient").HasAttribute("SpreadMode"));
}

TEST(StylesXML, GradientEntryCount) {
  std::string Xml = "<FillStyles><LinearGradient><Matrix/>";
  for (int I = 0; I < 16; ++I) Xml += "<Gradient Ratio='" + std::to_string(I) + "' Color='#000000'/>";
  Xml += "</LinearGradient><RadialGradient/></FillStyles>";
  TXMLDocument Doc;
  Doc.LoadFromString(Xml);
  TSWFFillStyleList F;
  EXPECT_THROW(ReadFillStylesFromXML(Doc.DocumentElement(), F, false), EConvertError); // 16 entries
  Doc.LoadFromString("<FillStyles><RadialGradient/><NoSuchFill Color='#010203'/></FillStyles>");
  TSWFFillStyleList G;
  ReadFillStylesFromXML(Doc.DocumentElement(), G, false);
  ASSERT_EQ(G.size(), 2u);
  EXPECT_EQ(dynamic_cast<TSWFGradientFill&>(*G[0]).Count, 0); // no children: no entries
  EXPECT_EQ(G[1]->FillStyleType, fsSolid);                     // unknown names are solid fills
}

TEST(FillStyles, FocalPointNumbers) {
  TSWFFocalGradientFill F;
  struct Case {
    int16_t Raw;
    float Value;
  } Cases[] = {{0, 0.0f}, {255, 1.0f}, {256, 1.0f}, {-255, -1.0f}, {-300, -1.0f}, {128, 128 / 255.0f}};
  for (auto& C : Cases) {
    F.FocalPoint = C.Raw;
    EXPECT_FLOAT_EQ(F.FocalPointValue(), C.Value) << C.Raw;
    // The XML number keeps every raw value, old files' values (within -1..1) read as before.
    EXPECT_EQ(FocalXMLToRaw(FocalRawToXML(C.Raw)), C.Raw);
  }
  F.SetFocalPointValue(1.5f);
  EXPECT_EQ(F.FocalPoint, 255);
  F.SetFocalPointValue(-0.5f);
  EXPECT_EQ(F.FocalPoint, -128); // -127.5 to the even neighbour
  // Copies carry the raw value.
  F.FocalPoint = 256;
  TSWFFocalGradientFill C;
  C.Assign(F);
  EXPECT_EQ(C.FocalPoint, 256);
}

TEST(FillStyles, GradientCopyKeepsModesAndEntries) {
  TSWFGradientFill G;
  G.FillStyleType = fsRadialGradient;
  G.HasAlpha = true;
  G.SpreadMode = 2;
  G.InterpolationMode = 1;
  G.Count = 15;
  for (int N = 1; N <= 15; ++N) G.SetRatio(N, static_cast<uint8_t>(N * 10)), G.GetGradientColor(N).SetRGBA({uint8_t(N), 0, 0, 1});
  std::unique_ptr<TSWFFillStyle> C = CopyFillStyle(G);
  EXPECT_EQ(Written([&](TBitsEngine& BE) { C->WriteToStream(BE); }), Written([&](TBitsEngine& BE) { G.WriteToStream(BE); }));
  EXPECT_THROW(G.GetGradientColor(16), EListError);
  G.Count = 16;
  EXPECT_THROW(Written([&](TBitsEngine& BE) { G.WriteToStream(BE); }), EFormatError);
}

} // namespace
