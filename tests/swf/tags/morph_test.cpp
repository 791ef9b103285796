/*
 * Checks that DefineMorphShape (code 46) and DefineMorphShape2 (code 84) bodies survive writing,
 * reading back, XML and copying byte for byte, and that bad input raises the expected errors.
 * ReadTag turns a tag code and body bytes into a parsed object, BodyOf writes an object's body
 * back out, and ThroughXML sends an object through XML text into a fresh object of the same tag.
 * Most tests compare bodies as Hex strings, so a failure prints both byte lists. RichMorph builds
 * one tag holding every fill kind and edges in both shapes, and the round-trip and copy tests
 * share it.
 */
#include <gtest/gtest.h>

#include "swf/core/XmlHelpers.h"
#include "swf/tags/Morph.h"
#include "test_support.h"

using namespace quire;
using quire::test::Bytes;
using quire::test::Hex;
using quire::test::Written;

namespace {

// BodySize is set before ReadFromStream so the reader has the body's length. No check is made that
// every byte was consumed, so the truncated bodies in RichRoundTrips can pass through here.
std::unique_ptr<TSWFObject> ReadTag(uint16_t Code, const Bytes& Body) {
  std::unique_ptr<TSWFObject> T = CreateSWFObject(Code);
  TMemoryStream M;
  M.SetPointer(Body.data(), static_cast<int64_t>(Body.size()));
  TBitsEngine BE(M);
  T->BodySize = static_cast<uint32_t>(Body.size());
  T->ReadFromStream(BE);
  return T;
}

Bytes BodyOf(TSWFObject& T) { return Written([&](TBitsEngine& BE) { T.WriteTagBody(BE); }, true); }

// The XML is saved to text and parsed into a second document before reading, so only what survives
// the text form comes back. The same settings object serves the write and the read. Text, when
// given, receives the XML so a failing test can print it.
std::unique_ptr<TSWFObject> ThroughXML(TSWFObject& T, std::string* Text = nullptr) {
  TXMLReadWriteSettings S;
  TXMLDocument Doc;
  TXMLNode N = Doc.AddRoot(GetTagName(T.TagID).c_str());
  T.WriteToXML(N, S);
  if (Text) *Text = Doc.SaveToString();
  TXMLDocument Doc2;
  Doc2.LoadFromString(Doc.SaveToString());
  std::unique_ptr<TSWFObject> R = CreateSWFObject(T.TagID);
  R->ReadFromXML(Doc2.DocumentElement(), S);
  return R;
}

TEST(MorphShape, EmptyBodyIs14Bytes) {
  TSWFDefineMorphShape M;
  M.CharacterID = 1;
  // id, two empty RECTs, offset 4, no fills, no lines, widths, end, end widths, end.
  Bytes Expect{0x01, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  EXPECT_EQ(Hex(BodyOf(M)), Hex(Expect));
  // Reading the expected bytes back as code 46 must give a body that writes the same 14 bytes.
  auto Back = ReadTag(46, Expect);
  EXPECT_EQ(BodyOf(*Back), Expect);
  auto& B = static_cast<TSWFDefineMorphShape&>(*Back);
  // Even an empty shape reads back with one record in each edge list: its end record.
  EXPECT_EQ(B.StartEdges.size(), 1u); // the end record
  EXPECT_EQ(B.EndEdges.size(), 1u);
  EXPECT_EQ(M.MinVersion(), 3);
}

// Each case supplies one fill's bytes. The loop wraps them in a minimal morph body, patches the
// offset field, and checks the parsed fill, the binary rewrite and the XML rewrite.
TEST(MorphShape, FillLayouts) {
  struct Case {
    const char* Name;
    Bytes Body; // one fill after the count byte
    std::function<void(TSWFMorphFillStyle&)> Check;
  } Cases[] = {
      {"solid", {0x00, 1, 2, 3, 4, 5, 6, 7, 8}, [](TSWFMorphFillStyle& F) {
         auto& C = dynamic_cast<TSWFMorphColorFill&>(F);
         EXPECT_EQ(C.StartColor.GetRGBA(), (TSWFRGBARec{1, 2, 3, 4}));
         EXPECT_EQ(C.EndColor.GetRGBA(), (TSWFRGBARec{5, 6, 7, 8}));
       }},
      // Header 0xC2: spread 3, interpolation 0, two entries; written back with the modes.
      {"gradient modes", {0x10, 0x00, 0x00, 0xC2, 0, 1, 1, 1, 1, 10, 2, 2, 2, 2, 255, 3, 3, 3, 3, 250, 4, 4, 4, 4}, [](TSWFMorphFillStyle& F) {
         auto& G = dynamic_cast<TSWFMorphGradientFill&>(F);
         EXPECT_EQ(G.SpreadMode, 3);
         EXPECT_EQ(G.InterpolationMode, 0);
         ASSERT_EQ(G.Count, 2);
         // Gradient entries are numbered from 1 up to Count. Each entry carries a start ratio and
         // colour, then an end ratio and colour, so entry 1's end ratio is 10 and entry 2's end
         // colour is 4,4,4,4.
         EXPECT_EQ(G.EndRatio(1), 10);
         EXPECT_EQ(G.GetEndColor(2).GetRGBA(), (TSWFRGBARec{4, 4, 4, 4}));
       }},
      {"focal", {0x13, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01, 0xFF}, [](TSWFMorphFillStyle& F) {
         auto& G = dynamic_cast<TSWFMorphFocalGradientFill&>(F);
         // The focal points are little-endian signed words: 00 01 gives 256 and 01 FF gives -255.
         EXPECT_EQ(G.StartFocalPoint, 256);
         EXPECT_EQ(G.EndFocalPoint, -255);
       }},
      {"bitmap", {0x43, 0x07, 0x00, 0x04, 0xA0, 0x00}, [](TSWFMorphFillStyle& F) {
         auto& I = dynamic_cast<TSWFMorphImageFill&>(F);
         EXPECT_EQ(I.BitmapID, 7);
         EXPECT_EQ(I.StartMatrix.TranslateX, 1);
         // The second matrix is the single 0x00 byte, so its translation is 0.
         EXPECT_EQ(I.EndMatrix.TranslateX, 0);
       }},
  };
  for (auto& C : Cases) {
    // A morph body around the fill: id, bounds, offset, the fill, no lines, widths 1/0, empty
    // edges.
    Bytes Body{0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01};
    Body.insert(Body.end(), C.Body.begin(), C.Body.end());
    // After the fill come no line styles, the widths byte 0x10 (one fill bit, no line bits), the
    // start shape's end record, the end shape's widths byte and its end record.
    Bytes Tail{0x00, 0x10, 0x00, 0x00, 0x00};
    Body.insert(Body.end(), Tail.begin(), Tail.end());
    // The offset counts from just after its own 4-byte field up to the end shape's widths byte.
    // That span is the count byte, the fill, the line count, the widths byte and the start end
    // record. For the 9-byte solid fill this gives 1 + 9 + 3 = 13.
    uint32_t Offset = static_cast<uint32_t>(1 + C.Body.size() + 3);
    // Byte 4 is the offset's low byte, after the 2-byte id and two 1-byte empty RECTs; the offset
    // stays below 256 here.
    Body[4] = static_cast<uint8_t>(Offset);
    auto T = ReadTag(46, Body);
    auto& M = static_cast<TSWFDefineMorphShape&>(*T);
    ASSERT_EQ(M.FillStyles.size(), 1u) << C.Name;
    C.Check(*M.FillStyles[0]);
    EXPECT_EQ(Hex(BodyOf(M)), Hex(Body)) << C.Name;
    // The XML form must rebuild exactly the same bytes as the binary form.
    EXPECT_EQ(Hex(BodyOf(*ThroughXML(M))), Hex(Body)) << C.Name;
  }
}

TEST(MorphShape, LineStyleLayouts) {
  TSWFMorphLineStyle2 L;
  L.StartWidth = 20, L.EndWidth = 40, L.JoinStyle = 2, L.MiterLimitFactor = 1.5f, L.NoVScaleFlag = true, L.EndCapStyle = 1;
  L.StartColor.SetRGBA({1, 2, 3, 4}), L.EndColor.SetRGBA({5, 6, 7, 8});
  // Widths 20 and 40 are little-endian words. Join style 2 adds the miter factor 1.5 as the two
  // bytes 80 01 before the two RGBA colours.
  Bytes Expect{0x14, 0x00, 0x28, 0x00, 0x22, 0x01, 0x80, 0x01, 1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(Hex(Written([&](TBitsEngine& BE) { L.WriteToStream(BE); })), Hex(Expect));
  L.JoinStyle = 1;
  // With a join style other than 2 the miter factor is left out, so the style shrinks from 16 to
  // 14 bytes.
  EXPECT_EQ(Hex(Written([&](TBitsEngine& BE) { L.WriteToStream(BE); })), "14 00 28 00 12 01 01 02 03 04 05 06 07 08");
  TSWFMorphLineStyle P;
  P.StartWidth = 1, P.EndWidth = 2;
  P.StartColor.SetRGBA({1, 2, 3, 4}), P.EndColor.SetRGBA({5, 6, 7, 8});
  // A plain morph line style is only two widths and two RGBA colours: 12 bytes.
  EXPECT_EQ(Hex(Written([&](TBitsEngine& BE) { P.WriteToStream(BE); })), "01 00 02 00 01 02 03 04 05 06 07 08");

  // A filled stroke carries a morph fill (start and end values) and reserved bits are kept.
  Bytes Filled{0x14, 0x00, 0x28, 0x00, 0x08, 0x28, 0x00, 1, 2, 3, 4, 5, 6, 7, 8};
  TMemoryStream M;
  M.SetPointer(Filled.data(), static_cast<int64_t>(Filled.size()));
  TBitsEngine BE(M);
  TSWFMorphLineStyle2 F;
  F.ReadFromStream(BE);
  // Reading must consume exactly the 15 bytes, the embedded fill included.
  EXPECT_EQ(M.Position(), static_cast<int64_t>(Filled.size()));
  ASSERT_TRUE(F.HasFillFlag);
  EXPECT_EQ(F.Reserved, 5);
  EXPECT_EQ(dynamic_cast<TSWFMorphColorFill&>(*F.Fill).EndColor.GetRGBA(), (TSWFRGBARec{5, 6, 7, 8}));
  EXPECT_EQ(Written([&](TBitsEngine& E) { F.WriteToStream(E); }), Filled);
}

// The flags byte sits at index 6, after the 2-byte id and four empty RECTs. A plain
// TSWFMorphLineStyle counts as a scaling stroke (0x01), and set reserved bits pass through
// unchanged.
TEST(MorphShape, StrokeFlags) {
  struct Case {
    const char* Name;
    std::function<void(TSWFDefineMorphShape2&)> Set;
    uint8_t Expect;
  } Cases[] = {
      {"no line styles", [](TSWFDefineMorphShape2&) {}, 0x00},
      {"non-scaling", [](TSWFDefineMorphShape2& M) {
         auto L = std::make_unique<TSWFMorphLineStyle2>();
         L->NoHScaleFlag = true;
         M.LineStyles.push_back(std::move(L));
       }, 0x02},
      {"plain morph line style", [](TSWFDefineMorphShape2& M) { M.LineStyles.push_back(std::make_unique<TSWFMorphLineStyle>()); }, 0x01},
      {"reserved bits kept", [](TSWFDefineMorphShape2& M) { M.ReservedFlags = 0x80; }, 0x80},
  };
  for (auto& C : Cases) {
    TSWFDefineMorphShape2 M;
    C.Set(M);
    Bytes B = BodyOf(M);
    EXPECT_EQ(B[6], C.Expect) << C.Name; // after the id and four empty RECTs
  }
}

// Both morph versions with every style kind and edges in both shapes.
std::unique_ptr<TSWFDefineMorphShape> RichMorph(bool Version2) {
  // Only the version-2 object gets edge bounds and a TSWFMorphLineStyle2. Version 1 gets a plain
  // line style whose end colour has alpha 128.
  std::unique_ptr<TSWFDefineMorphShape> M = Version2 ? std::make_unique<TSWFDefineMorphShape2>() : std::make_unique<TSWFDefineMorphShape>();
  M->CharacterID = 12;
  M->StartBounds.SetRect(TRect{0, 0, 400, 300});
  M->EndBounds.SetRect(TRect{-20, -10, 800, 600});
  if (Version2) {
    auto& M2 = static_cast<TSWFDefineMorphShape2&>(*M);
    M2.StartEdgeBounds.SetRect(TRect{5, 5, 395, 295});
    M2.EndEdgeBounds.SetRect(TRect{-15, -5, 795, 595});
  }
  auto Solid = std::make_unique<TSWFMorphColorFill>();
  Solid->StartColor.SetRGBA({1, 2, 3, 4}), Solid->EndColor.SetRGBA({4, 3, 2, 1});
  auto Grad = std::make_unique<TSWFMorphGradientFill>();
  Grad->FillStyleType = fsRadialGradient, Grad->Count = 9, Grad->SpreadMode = 1, Grad->InterpolationMode = 1; // more than 8 entries
  // Entry N gets start ratio N, end ratio 2N and an end colour whose first channel is N.
  for (int N = 1; N <= 9; ++N) Grad->SetStartRatio(N, uint8_t(N)), Grad->SetEndRatio(N, uint8_t(N * 2)), Grad->GetEndColor(N).SetRGBA({uint8_t(N), 0, 0, 0});
  Grad->StartMatrix.HasScale = true, Grad->StartMatrix.ScaleX = 65536, Grad->StartMatrix.ScaleY = 32768;
  Grad->EndMatrix.TranslateX = -300;
  auto Focal = std::make_unique<TSWFMorphFocalGradientFill>();
  Focal->Count = 1, Focal->StartFocalPoint = 100, Focal->EndFocalPoint = -100;
  auto Bmp = std::make_unique<TSWFMorphImageFill>();
  Bmp->BitmapID = 4, Bmp->EndMatrix.HasSkew = true, Bmp->EndMatrix.SkewY = 1234;
  M->FillStyles.push_back(std::move(Solid));
  M->FillStyles.push_back(std::move(Grad));
  M->FillStyles.push_back(std::move(Focal));
  M->FillStyles.push_back(std::move(Bmp));
  if (Version2) {
    auto L = std::make_unique<TSWFMorphLineStyle2>();
    L->StartWidth = 20, L->EndWidth = 60, L->JoinStyle = 2, L->MiterLimitFactor = 2.5f, L->NoClose = true, L->HasFillFlag = true;
    // The stroke's fill is taken through GetFill as a linear gradient and given one entry.
    static_cast<TSWFMorphGradientFill*>(L->GetFill(fsLinearGradient))->Count = 1;
    M->LineStyles.push_back(std::move(L));
  } else {
    auto L = std::make_unique<TSWFMorphLineStyle>();
    L->StartWidth = 20, L->EndWidth = 60, L->EndColor.SetRGBA({0, 0, 0, 128});
    M->LineStyles.push_back(std::move(L));
  }
  for (auto* Edges : {&M->StartEdges, &M->EndEdges}) {
    bool Start = Edges == &M->StartEdges;
    auto S = std::make_unique<TSWFStyleChangeRecord>();
    S->StateMoveTo = true, S->X = Start ? 10 : 20, S->Y = 30;
    if (Start) S->SetFill0(2), S->SetLine(1);
    Edges->push_back(std::move(S));
    auto E = std::make_unique<TSWFStraightEdgeRecord>();
    E->X = Start ? 100 : 300, E->Y = Start ? 0 : -50;
    Edges->push_back(std::move(E));
    auto C = std::make_unique<TSWFCurvedEdgeRecord>();
    C->ControlX = 5, C->ControlY = 6, C->AnchorX = -7, C->AnchorY = Start ? 8 : 800;
    Edges->push_back(std::move(C));
    Edges->push_back(std::make_unique<TSWFEndShapeRecord>());
  }
  // One byte after the edges must come back as TrailingData.
  M->TrailingData = {0x01};
  return M;
}

TEST(MorphShape, RichRoundTrips) {
  for (bool V2 : {false, true}) {
    auto M = RichMorph(V2);
    Bytes B = BodyOf(*M);
    uint16_t Code = V2 ? 84 : 46;
    auto Back = ReadTag(Code, B);
    EXPECT_EQ(Hex(BodyOf(*Back)), Hex(B)) << "binary " << Code;
    auto& R = static_cast<TSWFDefineMorphShape&>(*Back);
    ASSERT_EQ(R.FillStyles.size(), 4u);
    EXPECT_EQ(static_cast<TSWFMorphGradientFill&>(*R.FillStyles[1]).Count, 9);
    EXPECT_EQ(R.TrailingData, Bytes{0x01});
    ASSERT_EQ(R.EndEdges.size(), 4u);
    // The offset field points at the end shape's widths byte, which is 0 (the end shape selects no
    // styles), and the end edges follow it.
    TMemoryStream MS;
    MS.SetPointer(B.data(), static_cast<int64_t>(B.size()));
    TBitsEngine BE(MS);
    BE.ReadWord();
    // A version-1 body has two RECTs before the offset. Version 2 has four plus the flags byte.
    for (int I = 0; I < (V2 ? 4 : 2); ++I) BE.ReadRect();
    if (V2) BE.ReadByte();
    size_t OffsetAt = static_cast<size_t>(MS.Position());
    uint32_t Offset = BE.ReadDWord();
    // The offset is relative to the end of its 4-byte field.
    ASSERT_LT(OffsetAt + 4 + Offset, B.size());
    MS.SetPosition(static_cast<int64_t>(OffsetAt + 4 + Offset));
    EXPECT_EQ(BE.ReadByte(), 0x00);
    TSWFShapeRecordList EndEdges;
    // Both index widths are 0 because the end shape's widths byte read as 0.
    ReadShapeRecords(BE, EndEdges, 0, 0, nullptr);
    ASSERT_EQ(EndEdges.size(), 4u);
    EXPECT_EQ(static_cast<TSWFStyleChangeRecord&>(*EndEdges[0]).X, 20);
    std::string Text;
    auto X = ThroughXML(*Back, &Text);
    EXPECT_EQ(Hex(BodyOf(*X)), Hex(B)) << "XML " << Text;
    EXPECT_EQ(Hex(BodyOf(*Back->Clone())), Hex(B)) << "copy " << Code;
    // Every truncation reads without a fault: a morph shape or a format error.
    for (size_t N = 0; N < B.size(); ++N) {
      try {
        // Every proper prefix, from empty to one byte short, is read and written again.
        auto T = ReadTag(Code, Bytes(B.begin(), B.begin() + static_cast<long>(N)));
        BodyOf(*T);
      } catch (const EFormatError&) {
      }
    }
  }
}

TEST(MorphShape, CopyIntoDefineMorphShape2) {
  auto M1 = RichMorph(false);
  TSWFDefineMorphShape2 M2;
  // Assigning a version-1 shape fills the edge bounds from the plain bounds. It also turns the
  // plain line style into a TSWFMorphLineStyle2 that keeps its width and colour.
  M2.Assign(*M1);
  EXPECT_EQ(M2.StartEdgeBounds.GetRect(), M1->StartBounds.GetRect());
  EXPECT_EQ(M2.EndEdgeBounds.GetRect(), M1->EndBounds.GetRect());
  ASSERT_EQ(M2.LineStyles.size(), 1u);
  auto* L = dynamic_cast<TSWFMorphLineStyle2*>(M2.LineStyles[0].get());
  ASSERT_NE(L, nullptr);
  EXPECT_EQ(L->EndWidth, 60);
  EXPECT_EQ(L->EndColor.GetRGBA(), (TSWFRGBARec{0, 0, 0, 128}));
  // The converted object must write a body that parses as code 84 with all four fills.
  auto Back = ReadTag(84, BodyOf(M2)); // a readable DefineMorphShape2
  EXPECT_EQ(static_cast<TSWFDefineMorphShape&>(*Back).FillStyles.size(), 4u);
  EXPECT_EQ(M2.MinVersion(), 8);
}

// The Start element lists two gradient entries and End lists one. The read keeps End's count, and
// StartShape with no children gives no records.
TEST(MorphShape, XMLGradientCountsAndErrors) {
  TXMLDocument Doc;
  Doc.LoadFromString("<DefineMorphShape ID='3'><FillStyles><LinearGradient>"
                     "<Start><Matrix/><Gradient Ratio='0' Color='#FF000000'/><Gradient Ratio='9' Color='#FF000000'/></Start>"
                     "<End><Matrix/><Gradient Ratio='1' Color='#FF000000'/></End>"
                     "</LinearGradient></FillStyles><StartShape XMax='0' YMax='0'/><EndShape XMax='0' YMax='0'/></DefineMorphShape>");
  TXMLReadWriteSettings S;
  TSWFDefineMorphShape M;
  M.ReadFromXML(Doc.DocumentElement(), S);
  ASSERT_EQ(M.FillStyles.size(), 1u);
  EXPECT_EQ(static_cast<TSWFMorphGradientFill&>(*M.FillStyles[0]).Count, 1); // the End element's count
  EXPECT_EQ(M.StartEdges.size(), 0u);                                         // no children: no records

  Doc.LoadFromString("<DefineMorphShape ID='3'><StartShape XMax='0' YMax='0'/></DefineMorphShape>");
  TSWFDefineMorphShape N;
  EXPECT_THROW(N.ReadFromXML(Doc.DocumentElement(), S), EConvertError); // no EndShape

  // An unknown fill kind in the binary form names the tag and the kind.
  Bytes Bad{0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x20, 0, 0, 0, 0};
  try {
    ReadTag(46, Bad);
    FAIL() << "no error";
  } catch (const EFormatError& E) {
    std::string Msg = E.what();
    EXPECT_NE(Msg.find("DefineMorphShape 3"), std::string::npos) << Msg;
    EXPECT_NE(Msg.find("0x20"), std::string::npos) << Msg;
  }
}

} // namespace
