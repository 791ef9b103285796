#include <gtest/gtest.h>

#include <map>

#include "swf/core/XmlHelpers.h"
#include "swf/reader/TagCheck.h"
#include "swf/tags/Shapes.h"
#include "test_support.h"

using namespace quire;
using quire::test::Bytes;
using quire::test::Hex;
using quire::test::Written;

namespace {

std::unique_ptr<TSWFObject> ReadTag(uint16_t Code, const Bytes& Body) {
  std::unique_ptr<TSWFObject> T = CreateSWFObject(Code);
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

// The tag written to XML text, loaded again and read into a fresh object of its class.
std::unique_ptr<TSWFObject> ThroughXML(TSWFObject& T, std::string* Text = nullptr) {
  TXMLReadWriteSettings S;
  TXMLDocument Doc;
  TXMLNode N = Doc.AddRoot(GetTagName(T.TagID).c_str());
  T.WriteToXML(N, S);
  TXMLDocument Doc2;
  Doc2.LoadFromString(Doc.SaveToString());
  if (Text) *Text = Doc.SaveToString();
  std::unique_ptr<TSWFObject> R = CreateSWFObject(T.TagID);
  R->ReadFromXML(Doc2.DocumentElement(), S);
  return R;
}

TSWFShapeRecordList ReadRecords(const Bytes& Data, uint8_t FillBits = 0, uint8_t LineBits = 0) {
  TMemoryStream M;
  M.SetPointer(Data.data(), static_cast<int64_t>(Data.size()));
  TBitsEngine BE(M);
  TSWFShapeRecordList L;
  ReadShapeRecords(BE, L, FillBits, LineBits, nullptr);
  return L;
}

std::unique_ptr<TSWFStraightEdgeRecord> Line(int32_t X, int32_t Y) {
  auto R = std::make_unique<TSWFStraightEdgeRecord>();
  R->X = X, R->Y = Y;
  return R;
}

std::unique_ptr<TSWFCurvedEdgeRecord> Curve(int32_t CX, int32_t CY, int32_t AX, int32_t AY) {
  auto R = std::make_unique<TSWFCurvedEdgeRecord>();
  R->ControlX = CX, R->ControlY = CY, R->AnchorX = AX, R->AnchorY = AY;
  return R;
}

TEST(ShapeRecords, EdgeEncodings) {
  struct Case {
    const char* Name;
    std::unique_ptr<TSWFShapeRecord> R;
    Bytes Expect;
  };
  Case Cases[] = {
      {"horizontal (5, 0): width 4", Line(5, 0), {0xC8, 0x50}},            // 11 0010 0 0 0101
      {"vertical (0, -5)", Line(0, -5), {0xC9, 0xB0}},                     // 11 0010 0 1 1011
      {"general (1, 1): width 2", Line(1, 1), {0xC2, 0xA0}},               // 11 0000 1 01 01
      {"zero-length line is kept", Line(0, 0), {0xC1, 0x00}},              // 11 0000 0 1 00
      {"widest line", Line(65535, 0), {0xFC, 0x7F, 0xFF, 0x80}},           // width 17
      {"-65536 fits 17 bits", Line(-65536, 0), {0xFC, 0x80, 0x00, 0x00}},
      {"curve width 4", Curve(3, -1, 0, 4), {0x88, 0xFC, 0x10}},           // 10 0010 0011 1111 0000 0100
      {"zero curve is kept", Curve(0, 0, 0, 0), {0x80, 0x00}},
      // 74 bits: the widest curve, its fields past the first 32 bits too.
      {"widest curve", Curve(65535, -65536, 1, -1), {0xBD, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xC0}},
  };
  for (auto& C : Cases) {
    EXPECT_EQ(Hex(Written([&](TBitsEngine& BE) { C.R->WriteToStream(BE); }, true)), Hex(C.Expect)) << C.Name;
    // Read back (with an end record after it) into the same deltas.
    TSWFShapeRecordList L = ReadRecords(Written([&](TBitsEngine& BE) { C.R->WriteToStream(BE), BE.WriteBits(0u, 6); }, true));
    ASSERT_EQ(L.size(), 2u) << C.Name;
    ASSERT_EQ(L[0]->RecordKind, C.R->RecordKind) << C.Name;
    EXPECT_EQ(Written([&](TBitsEngine& BE) { L[0]->WriteToStream(BE); }, true), C.Expect) << C.Name;
    EXPECT_EQ(L[1]->RecordKind, srEnd);
  }
  // Deltas beyond 17 bits cannot be one edge record.
  EXPECT_THROW(Written([&](TBitsEngine& BE) { Line(65536, 0)->WriteToStream(BE); }), EFormatError);
  EXPECT_THROW(Written([&](TBitsEngine& BE) { Curve(0, 0, 0, -65537)->WriteToStream(BE); }), EFormatError);
}

// A long run of edges of every width, straight and curved, mixed with style changes: records
// start at every bit offset, most of them are read with 8 bytes or more still ahead, the last few
// with fewer; each comes back with its deltas.
TEST(ShapeRecords, EdgeRunsReadBack) {
  TSWFShapeRecordList L;
  for (int K = 0; K < 400; ++K) {
    const int32_t Span = 1 << (K % 17); // deltas of up to 17-bit width
    const int32_t A = (K * 7919) % Span * (K % 3 == 0 ? -1 : 1), B = (K * 104729) % Span * (K % 4 == 1 ? -1 : 1);
    switch (K % 5) {
    case 0: L.push_back(Line(A, B)); break;
    case 1: L.push_back(Line(A, 0)); break;
    case 2: L.push_back(Line(0, B)); break;
    case 3: L.push_back(Curve(A, B, B, -A)); break;
    default: {
      auto S = std::make_unique<TSWFStyleChangeRecord>();
      S->StateMoveTo = true, S->X = A * 9, S->Y = -B;
      S->FillBits = 2, S->SetFill1(static_cast<uint16_t>(K % 4));
      L.push_back(std::move(S));
    }
    }
  }
  L.push_back(std::make_unique<TSWFEndShapeRecord>());
  Bytes Data = Written([&](TBitsEngine& BE) { WriteShapeRecords(BE, L, 2, 0, false, false); }, true);
  TSWFShapeRecordList Back = ReadRecords(Data, 2, 0);
  ASSERT_EQ(Back.size(), L.size());
  for (size_t I = 0; I < L.size(); ++I) {
    ASSERT_EQ(Back[I]->RecordKind, L[I]->RecordKind) << I;
    if (L[I]->RecordKind == srCurvedEdge) {
      auto *E = static_cast<TSWFCurvedEdgeRecord*>(L[I].get()), *G = static_cast<TSWFCurvedEdgeRecord*>(Back[I].get());
      EXPECT_EQ(std::vector<int32_t>({G->ControlX, G->ControlY, G->AnchorX, G->AnchorY}),
                std::vector<int32_t>({E->ControlX, E->ControlY, E->AnchorX, E->AnchorY})) << I;
    } else if (L[I]->RecordKind != srEnd) {
      auto *E = static_cast<TSWFStraightEdgeRecord*>(L[I].get()), *G = static_cast<TSWFStraightEdgeRecord*>(Back[I].get());
      EXPECT_EQ(std::make_pair(G->X, G->Y), std::make_pair(E->X, E->Y)) << I;
    }
  }
  EXPECT_EQ(Written([&](TBitsEngine& BE) { WriteShapeRecords(BE, Back, 2, 0, false, false); }, true), Data);

  // The list writer gathers runs of edges into whole words: its bytes are those of the records
  // written one by one (the style changes keep the widths the list writer gave them), and so are
  // they through a stream that is not a memory stream.
  EXPECT_EQ(Written(
                [&](TBitsEngine& BE) {
                  for (auto& R : L) R->WriteToStream(BE);
                },
                true),
            Data);
  struct TVectorStream : TStream {
    Bytes Out;
    int64_t Read(void*, int64_t) override { return 0; }
    int64_t Write(const void* Buffer, int64_t Count) override {
      Out.insert(Out.end(), static_cast<const uint8_t*>(Buffer), static_cast<const uint8_t*>(Buffer) + Count);
      return Count;
    }
    int64_t Seek(int64_t, TSeekOrigin) override { return static_cast<int64_t>(Out.size()); }
    int64_t Size() override { return static_cast<int64_t>(Out.size()); }
  } Plain;
  TBitsEngine PE(Plain);
  PE.WriteBits(5u, 3); // pending bits before the list
  WriteShapeRecords(PE, L, 2, 0, false, false);
  EXPECT_EQ(Plain.Out, Written(
                           [&](TBitsEngine& BE) {
                             BE.WriteBits(5u, 3);
                             WriteShapeRecords(BE, L, 2, 0, false, false);
                           },
                           true));
}

// Style changes of a few bits (index widths 0 and 1, no move-to) between edges: some end inside the
// bits already pending, without a byte leaving the stream; each comes back with its flags and indices.
TEST(ShapeRecords, ShortStyleChangesReadBack) {
  for (uint8_t Bits : {0, 1}) {
    TSWFShapeRecordList L;
    for (int K = 0; K < 60; ++K) {
      if (K % 3 == 2) {
        L.push_back(Line(K, 0));
        continue;
      }
      auto S = std::make_unique<TSWFStyleChangeRecord>();
      if (K % 4 != 1) S->SetFill0(static_cast<uint16_t>(K % 2 & Bits));
      if (K % 4 != 2) S->SetLine(static_cast<uint16_t>(K / 2 % 2 & Bits));
      if (K % 5 == 0) S->SetFill1(static_cast<uint16_t>(Bits));
      L.push_back(std::move(S));
    }
    L.push_back(std::make_unique<TSWFEndShapeRecord>());
    Bytes Data = Written([&](TBitsEngine& BE) { WriteShapeRecords(BE, L, Bits, Bits, false, false); }, true);
    TSWFShapeRecordList Back = ReadRecords(Data, Bits, Bits);
    ASSERT_EQ(Back.size(), L.size()) << int(Bits);
    for (size_t I = 0; I < L.size(); ++I) {
      ASSERT_EQ(Back[I]->RecordKind, L[I]->RecordKind) << I;
      if (L[I]->RecordKind != srStyleChange) continue;
      auto *E = static_cast<TSWFStyleChangeRecord*>(L[I].get()), *G = static_cast<TSWFStyleChangeRecord*>(Back[I].get());
      EXPECT_EQ(std::vector<int>({G->StateFillStyle0, G->StateFillStyle1, G->StateLineStyle, G->StateMoveTo, G->Fill0Id, G->Fill1Id, G->LineId}),
                std::vector<int>({E->StateFillStyle0, E->StateFillStyle1, E->StateLineStyle, E->StateMoveTo, E->Fill0Id, E->Fill1Id, E->LineId}))
          << int(Bits) << " " << I;
    }
    EXPECT_EQ(Written([&](TBitsEngine& BE) { WriteShapeRecords(BE, Back, Bits, Bits, false, false); }, true), Data) << int(Bits);
  }
}

TEST(ShapeRecords, StyleChangeMoveToRules) {
  struct Case {
    const char* Name;
    std::function<void(TSWFStyleChangeRecord&)> Set;
    Bytes Expect;
  } Cases[] = {
      {"fill 0 selected, no move", [](TSWFStyleChangeRecord& R) { R.FillBits = 1, R.SetFill0(1); }, {0x0A}},       // 000010 1
      {"fill 0 = 0 with width 0 stays selected", [](TSWFStyleChangeRecord& R) { R.SetFill0(0); }, {0x08}},         // 000010
      {"move-to (3, -2): width 3", [](TSWFStyleChangeRecord& R) { R.StateMoveTo = true, R.X = 3, R.Y = -2; }, {0x04, 0x6F, 0x00}},
      {"move-to (0, 0): width 0", [](TSWFStyleChangeRecord& R) { R.StateMoveTo = true; }, {0x04, 0x00}},          // 000001 00000
      // No flag at all would read as the end: written as a move-to its stored deltas.
      {"no selection: forced move-to", [](TSWFStyleChangeRecord& R) { R.X = 3, R.Y = -2; }, {0x04, 0x6F, 0x00}},
      // New styles alone are a flag: no move-to is made up (it would move the pen).
      {"new styles only", [](TSWFStyleChangeRecord& R) { R.NewFillStyles(); }, {0x40, 0x00, 0x00, 0x00}},
      {"line 2 with new styles", [](TSWFStyleChangeRecord& R) {
         R.LineBits = 2, R.SetLine(2);
         R.NewLineStyles().push_back(std::make_unique<TSWFLineStyle>());
       }, {0x62, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}}, // 011000 10, fills 0, one RGB line, widths 0/1
  };
  for (auto& C : Cases) {
    TSWFStyleChangeRecord R;
    C.Set(R);
    EXPECT_EQ(Hex(Written([&](TBitsEngine& BE) { R.WriteToStream(BE); }, true)), Hex(C.Expect)) << C.Name;
  }
  TSWFStyleChangeRecord Bad;
  Bad.LineBits = 1;
  Bad.SetLine(3);
  EXPECT_THROW(Written([&](TBitsEngine& BE) { Bad.WriteToStream(BE); }), EFormatError);
}

TEST(ShapeTags, EdgeListLayouts) {
  // id 1, empty bounds, no styles, widths 0/0, then the records.
  struct Case {
    const char* Name;
    std::function<void(TSWFShapeRecordList&)> Fill;
    Bytes Records;
  } Cases[] = {
      {"empty list: an end record", [](TSWFShapeRecordList&) {}, {0x00}},
      {"a list ending in an edge gets an end record", [](TSWFShapeRecordList& L) { L.push_back(Line(5, 0)); }, {0xC8, 0x50, 0x00}},
      {"an end record inside the list is dropped", [](TSWFShapeRecordList& L) {
         L.push_back(Line(5, 0)), L.push_back(std::make_unique<TSWFEndShapeRecord>()), L.push_back(Line(5, 0));
       }, {0xC8, 0x5C, 0x85, 0x00}},
  };
  for (auto& C : Cases) {
    TSWFDefineShape S;
    S.ShapeId = 1;
    C.Fill(S.Edges);
    Bytes Expect{0x01, 0x00, 0x00, 0x00, 0x00, 0x00};
    Expect.insert(Expect.end(), C.Records.begin(), C.Records.end());
    EXPECT_EQ(Hex(BodyOf(S)), Hex(Expect)) << C.Name;
  }
}

TEST(ShapeTags, IndexWidthsHoldEverySelection) {
  // One fill but a record selecting fill 3 (as a damaged movie may): the width grows to 2 instead
  // of cutting the index to 1 bit, so the index reads back unchanged.
  TSWFDefineShape2 S;
  S.FillStyles.push_back(std::make_unique<TSWFColorFill>());
  auto R = std::make_unique<TSWFStyleChangeRecord>();
  R->SetFill1(3);
  S.Edges.push_back(std::move(R));
  Bytes B = BodyOf(S);
  EXPECT_EQ(B[9], 0x20); // widths byte after id, bounds, one RGB fill, no lines
  auto Back = ReadTag(22, B);
  auto& Rec = static_cast<TSWFStyleChangeRecord&>(*static_cast<TSWFDefineShape&>(*Back).Edges[0]);
  EXPECT_TRUE(Rec.StateFillStyle1);
  EXPECT_EQ(Rec.Fill1Id, 3);

  // The same after new styles: one new fill, then a record selecting fill 2.
  auto N = std::make_unique<TSWFStyleChangeRecord>();
  N->NewFillStyles().push_back(std::make_unique<TSWFColorFill>());
  S.Edges.push_back(std::move(N));
  auto After = std::make_unique<TSWFStyleChangeRecord>();
  After->SetFill0(2);
  S.Edges.push_back(std::move(After));
  auto Again = ReadTag(22, BodyOf(S));
  auto& E = static_cast<TSWFDefineShape&>(*Again).Edges;
  ASSERT_EQ(E.size(), 4u);
  EXPECT_EQ(static_cast<TSWFStyleChangeRecord&>(*E[2]).Fill0Id, 2);
  EXPECT_EQ(static_cast<TSWFStyleChangeRecord&>(*S.Edges[1]).FillBits, 2); // the widths after the new styles, stored back
}

TEST(ShapeTags, DefineShape4StrokeFlags) {
  auto LS2 = [](bool NoH, bool NoV) {
    auto L = std::make_unique<TSWFLineStyle2>();
    L->NoHScaleFlag = NoH, L->NoVScaleFlag = NoV;
    return L;
  };
  struct Case {
    const char* Name;
    std::function<void(TSWFDefineShape4&)> Set;
    uint8_t Expect;
  } Cases[] = {
      {"no line styles", [](TSWFDefineShape4&) {}, 0x00},
      {"one non-scaling", [&](TSWFDefineShape4& S) { S.LineStyles.push_back(LS2(false, true)); }, 0x02},
      {"one scaling", [&](TSWFDefineShape4& S) { S.LineStyles.push_back(LS2(false, false)); }, 0x01},
      {"scaling and non-scaling", [&](TSWFDefineShape4& S) { S.LineStyles.push_back(LS2(false, false)), S.LineStyles.push_back(LS2(true, false)); }, 0x03},
      {"a plain LINESTYLE scales", [](TSWFDefineShape4& S) { S.LineStyles.push_back(std::make_unique<TSWFLineStyle>()); }, 0x01},
      {"reserved bits kept", [](TSWFDefineShape4& S) { S.ReservedFlags = 0x04, S.UsesScalingStrokes = true; }, 0x04},
  };
  for (auto& C : Cases) {
    TSWFDefineShape4 S;
    C.Set(S);
    Bytes B = BodyOf(S);
    EXPECT_EQ(B[4], C.Expect) << C.Name; // after id, bounds and edge bounds (both empty)
    EXPECT_EQ(S.UsesNonScalingStrokes, (C.Expect & 2) != 0) << C.Name;
    EXPECT_EQ(S.UsesScalingStrokes, (C.Expect & 1) != 0) << C.Name;
  }
}

// A DefineShape4 using every kind of style and record, with edge bounds, reserved flag bits and
// bytes after the end record.
std::unique_ptr<TSWFDefineShape4> RichShape4() {
  auto S = std::make_unique<TSWFDefineShape4>();
  S->ShapeId = 7;
  S->ShapeBounds.SetRect(TRect{-100, -50, 2000, 1000});
  S->EdgeBounds.SetRect(TRect{-90, -40, 1990, 990});
  S->ReservedFlags = 0x04;
  auto Solid = std::make_unique<TSWFColorFill>();
  Solid->Color.SetRGBA({1, 2, 3, 4});
  auto Lin = std::make_unique<TSWFGradientFill>();
  Lin->SpreadMode = 2, Lin->InterpolationMode = 1, Lin->Count = 2;
  Lin->SetRatio(2, 255);
  Lin->GetGradientColor(1).SetRGBA({10, 20, 30, 40});
  Lin->Matrix.HasScale = true, Lin->Matrix.ScaleX = 3 * 65536, Lin->Matrix.ScaleY = -65536 / 4, Lin->Matrix.TranslateX = 40;
  auto Focal = std::make_unique<TSWFFocalGradientFill>();
  Focal->FocalPoint = -200, Focal->Count = 1, Focal->Matrix.HasSkew = true, Focal->Matrix.SkewX = 1000;
  auto Bmp = std::make_unique<TSWFImageFill>();
  Bmp->FillStyleType = fsTileBitmap, Bmp->BitmapID = 3, Bmp->Matrix.TranslateY = -7;
  S->FillStyles.push_back(std::move(Solid));
  S->FillStyles.push_back(std::move(Lin));
  S->FillStyles.push_back(std::move(Focal));
  S->FillStyles.push_back(std::move(Bmp));
  auto L1 = std::make_unique<TSWFLineStyle2>();
  L1->Width = 40, L1->JoinStyle = 2, L1->MiterLimitFactor = 3.25f, L1->NoHScaleFlag = true, L1->Reserved = 5;
  L1->HasFillFlag = true;
  static_cast<TSWFColorFill*>(L1->GetFill(fsSolid))->Color.SetRGBA({9, 9, 9, 9});
  auto L2 = std::make_unique<TSWFLineStyle2>();
  L2->Width = 1, L2->StartCapStyle = 1, L2->EndCapStyle = 2, L2->Color.SetRGBA({5, 6, 7, 8});
  S->LineStyles.push_back(std::move(L1));
  S->LineStyles.push_back(std::move(L2));
  auto M = std::make_unique<TSWFStyleChangeRecord>();
  M->SetFill0(1), M->SetLine(2), M->StateMoveTo = true, M->X = 100, M->Y = 100;
  S->Edges.push_back(std::move(M));
  S->Edges.push_back(Line(500, 0));
  S->Edges.push_back(Curve(100, 100, 0, 200));
  S->Edges.push_back(Line(0, -300));
  auto N = std::make_unique<TSWFStyleChangeRecord>();
  N->NewFillStyles().push_back(std::make_unique<TSWFColorFill>());
  N->NewLineStyles().push_back(std::make_unique<TSWFLineStyle2>());
  N->SetFill1(1), N->SetLine(1), N->StateMoveTo = true, N->X = -10, N->Y = 10;
  S->Edges.push_back(std::move(N));
  S->Edges.push_back(Line(-20, 40));
  S->Edges.push_back(std::make_unique<TSWFEndShapeRecord>());
  S->TrailingData = {0xDE, 0xAD};
  return S;
}

TEST(ShapeTags, RichShapeRoundTrips) {
  auto S = RichShape4();
  Bytes B = BodyOf(*S);
  auto Back = ReadTag(83, B);
  EXPECT_EQ(Hex(BodyOf(*Back)), Hex(B)) << "binary";
  auto& R = static_cast<TSWFDefineShape4&>(*Back);
  EXPECT_EQ(R.TrailingData, (Bytes{0xDE, 0xAD}));
  EXPECT_EQ(R.ReservedFlags, 0x04);
  EXPECT_TRUE(R.UsesNonScalingStrokes);
  EXPECT_TRUE(R.UsesScalingStrokes);
  ASSERT_EQ(R.Edges.size(), 7u);
  // The XML form keeps everything, edge bounds and gradient modes included.
  std::string Text;
  auto X = ThroughXML(*Back, &Text);
  EXPECT_EQ(Hex(BodyOf(*X)), Hex(B)) << Text;
  EXPECT_EQ(static_cast<TSWFDefineShape4&>(*X).EdgeBounds.GetRect(), (TRect{-90, -40, 1990, 990}));
  // So does a copy.
  auto C = Back->Clone();
  EXPECT_EQ(Hex(BodyOf(*C)), Hex(B)) << "copy";
  EXPECT_EQ(C->MinVersion(), 8);
}

TEST(ShapeTags, OlderShapeVersionsRoundTrip) {
  // The rich shape's styles and records in each older shape version: RGB colours for DefineShape
  // and DefineShape2, plain line styles.
  auto Rich = RichShape4();
  for (uint16_t Code : {2, 22, 32}) {
    std::unique_ptr<TSWFObject> T = CreateSWFObject(Code);
    auto& S = static_cast<TSWFDefineShape&>(*T);
    S.ShapeId = 9;
    for (auto& F : Rich->FillStyles) S.FillStyles.push_back(CopyFillStyle(*F));
    S.LineStyles.push_back(std::make_unique<TSWFLineStyle>());
    S.LineStyles[0]->Width = 20;
    S.LineStyles[0]->Color.SetRGBA({1, 2, 3, 4});
    CopyShapeRecords(Rich->Edges, S.Edges);
    Bytes B = BodyOf(S);
    auto Back = ReadTag(Code, B);
    EXPECT_EQ(Hex(BodyOf(*Back)), Hex(B)) << Code;
    auto X = ThroughXML(*Back);
    EXPECT_EQ(Hex(BodyOf(*X)), Hex(B)) << Code;
    auto& L = static_cast<TSWFDefineShape&>(*Back).LineStyles;
    EXPECT_EQ(L[0]->Color.GetRGBA().A, Code == 32 ? 4 : 255) << Code;
    EXPECT_EQ(Back->MinVersion(), Code == 2 ? 1 : Code == 22 ? 2 : 3);
  }
}

TEST(ShapeTags, MalformedBodies) {
  // A DefineShape3 whose only fill has the type 0x11: the rest of the body cannot be found.
  Bytes Bad{0x05, 0x00, 0x00, 0x01, 0x11, 0x00, 0x00, 0x00};
  try {
    ReadTag(32, Bad);
    FAIL() << "no error";
  } catch (const EFormatError& E) {
    std::string M = E.what();
    EXPECT_NE(M.find("DefineShape3 5"), std::string::npos) << M;
    EXPECT_NE(M.find("0x11"), std::string::npos) << M;
  }
  // Every truncation of a valid body reads without a fault: either a shape (the missing bytes read
  // as zeros, which end the records) or a format error.
  Bytes Full = BodyOf(*RichShape4());
  for (size_t N = 0; N < Full.size(); ++N) {
    Bytes Part(Full.begin(), Full.begin() + static_cast<long>(N));
    try {
      auto T = ReadTag(83, Part);
      BodyOf(*T);
    } catch (const EFormatError&) {
    }
  }
}

TEST(ShapeRecords, EdgesXML) {
  TXMLDocument Doc;
  Doc.LoadFromString("<Edges><moveto X='1' Y='2' Fill1='1'/><Line X='5' Y='0'/><CURVE ControlX='1' ControlY='2' AnchorX='3' AnchorY='4'/></Edges>");
  TSWFShapeRecordList L;
  ReadEdgesFromXML(Doc.DocumentElement(), L, true);
  ASSERT_EQ(L.size(), 4u);
  EXPECT_EQ(L[0]->RecordKind, srStyleChange);
  auto& M = static_cast<TSWFStyleChangeRecord&>(*L[0]);
  EXPECT_TRUE(M.StateMoveTo && M.StateFillStyle1 && !M.StateFillStyle0 && !M.StateLineStyle);
  EXPECT_EQ(M.Y, 2);
  EXPECT_EQ(L[2]->RecordKind, srCurvedEdge);
  EXPECT_EQ(L[3]->RecordKind, srEnd); // appended after a last "Curve"

  Doc.LoadFromString("<Edges/>");
  TSWFShapeRecordList E;
  ReadEdgesFromXML(Doc.DocumentElement(), E, true);
  ASSERT_EQ(E.size(), 1u);
  EXPECT_EQ(E[0]->RecordKind, srEnd);

  Doc.LoadFromString("<Edges><Line X='1' Y='1'/><Lines X='1' Y='1'/></Edges>");
  TSWFShapeRecordList U;
  EXPECT_THROW(ReadEdgesFromXML(Doc.DocumentElement(), U, true), EConvertError);

  // New styles that empty both lists still count: an empty NewFillStyles element carries them.
  TSWFShapeRecordList N;
  auto R = std::make_unique<TSWFStyleChangeRecord>();
  R->NewFillStyles();
  N.push_back(std::move(R));
  TXMLDocument Out;
  TXMLNode Root = Out.AddRoot("Edges");
  WriteEdgesToXML(Root, N, false);
  TSWFShapeRecordList Back;
  ReadEdgesFromXML(Root, Back, false);
  ASSERT_EQ(Back.size(), 2u);
  EXPECT_TRUE(static_cast<TSWFStyleChangeRecord&>(*Back[0]).StateNewStyles) << Root.XML();
}

// Edge and move-to elements in other forms than the writer's (attributes in another order or unknown,
// numbers padded or signed or long) read as the lookups by name read them; and their errors.
TEST(ShapeRecords, EdgesXMLAttributeForms) {
  auto Read = [](const std::string& Element) {
    TXMLDocument Doc;
    Doc.LoadFromString("<Edges>" + Element + "</Edges>");
    TSWFShapeRecordList L;
    ReadEdgesFromXML(Doc.DocumentElement(), L, true);
    EXPECT_EQ(L.size(), 2u) << Element;
    return L;
  };
  struct TEdge {
    const char* Element;
    std::vector<int32_t> Values; // X, Y or control and anchor
  } Edges[] = {
      {"<Line X='-5' Y='7'/>", {-5, 7}},
      {"<Line Y='2' X='1'/>", {1, 2}},
      {"<Line Extra='x' X='1' Y='2'/>", {1, 2}},
      {"<Line X='1' Y='2' Extra='x'/>", {1, 2}},
      {"<Line X=' 3' Y='+4'/>", {3, 4}},
      {"<Line X='-0' Y='0000000000012'/>", {0, 12}},
      {"<Line X='2147483647' Y='-2147483648'/>", {INT32_MAX, INT32_MIN}},
      {"<Curve ControlX='1' ControlY='2' AnchorX='3' AnchorY='4'/>", {1, 2, 3, 4}},
      {"<Curve AnchorY='4' AnchorX='3' ControlY='2' ControlX='1'/>", {1, 2, 3, 4}},
      {"<Curve ControlX='1' ControlY='2' AnchorX='$10' AnchorY='4'/>", {1, 2, 16, 4}},
  };
  for (const TEdge& E : Edges) {
    TSWFShapeRecordList L = Read(E.Element);
    if (L.empty()) continue;
    std::vector<int32_t> Got;
    if (L[0]->RecordKind == srStraightEdge) {
      auto& R = static_cast<TSWFStraightEdgeRecord&>(*L[0]);
      Got = {R.X, R.Y};
    } else {
      auto& R = static_cast<TSWFCurvedEdgeRecord&>(*L[0]);
      Got = {R.ControlX, R.ControlY, R.AnchorX, R.AnchorY};
    }
    EXPECT_EQ(Got, E.Values) << E.Element;
  }

  struct TMove {
    const char* Element;
    std::vector<int> State; // line, fill 0, fill 1 (-1: none), move-to x, y (-1: no move)
  } Moves[] = {
      {"<MoveTo Line='1' Fill0='2' Fill1='3' X='4' Y='5'/>", {1, 2, 3, 4, 5}},
      {"<MoveTo Y='5' X='4' Fill1='65535'/>", {-1, -1, 65535, 4, 5}},
      {"<MoveTo Fill0='0'/>", {-1, 0, -1, -1, -1}},
      {"<MoveTo Y='9' Line='2'/>", {2, -1, -1, -1, -1}}, // a lone Y moves nowhere
      {"<MoveTo Line='2' Y='x'/>", {2, -1, -1, -1, -1}},
      {"<MoveTo Other='1' Line='007' Fill1='-0' X=' 1' Y='2'/>", {7, -1, 0, 1, 2}},
      {"<MoveTo/>", {-1, -1, -1, -1, -1}},
  };
  for (const TMove& M : Moves) {
    TSWFShapeRecordList L = Read(M.Element);
    if (L.empty()) continue;
    ASSERT_EQ(L[0]->RecordKind, srStyleChange) << M.Element;
    auto& S = static_cast<TSWFStyleChangeRecord&>(*L[0]);
    std::vector<int> Got = {S.StateLineStyle ? S.LineId : -1, S.StateFillStyle0 ? S.Fill0Id : -1, S.StateFillStyle1 ? S.Fill1Id : -1,
                            S.StateMoveTo ? S.X : -1, S.StateMoveTo ? S.Y : -1};
    EXPECT_EQ(Got, M.State) << M.Element;
  }

  for (const char* Bad : {"<Line X='1'/>", "<Line X='1' Y='2147483648'/>", "<Line X='1' Y='1.5'/>", "<Line X='' Y='1'/>",
                          "<Curve ControlX='1' ControlY='2' AnchorX='3'/>", "<MoveTo Fill0='65536'/>", "<MoveTo Line='-1'/>",
                          "<MoveTo X='1'/>", "<MoveTo X='1' Y='y'/>"}) {
    TXMLDocument Doc;
    Doc.LoadFromString(std::string("<Edges>") + Bad + "</Edges>");
    TSWFShapeRecordList L;
    EXPECT_THROW(ReadEdgesFromXML(Doc.DocumentElement(), L, true), EConvertError) << Bad;
  }
}

TEST(ShapeRecords, EdgesXMLUnit) {
  uint8_t Saved = XMLUnitFactor;
  XMLUnitFactor = 20;
  TSWFShapeRecordList L;
  L.push_back(Line(30, -40));
  TXMLDocument Doc;
  TXMLNode Root = Doc.AddRoot("Edges");
  WriteEdgesToXML(Root, L, true);
  EXPECT_EQ(Root.FindChild("Line").GetString("X"), "1");
  EXPECT_EQ(Root.FindChild("Line").GetString("Y"), "-2");
  TSWFShapeRecordList Back;
  ReadEdgesFromXML(Root, Back, true);
  XMLUnitFactor = Saved;
  EXPECT_EQ(static_cast<TSWFStraightEdgeRecord&>(*Back[0]).X, 20);
}

TEST(ShapeRecords, CopyAndOwnerlessReading) {
  auto Rich = RichShape4();
  TSWFShapeRecordList C;
  C.push_back(Line(1, 1));
  CopyShapeRecords(Rich->Edges, C);
  ASSERT_EQ(C.size(), 8u); // appended
  auto& N = static_cast<TSWFStyleChangeRecord&>(*C[5]);
  ASSERT_EQ(N.NewFillCount(), 1u);
  EXPECT_NE(N.FindNewFillStyles()->at(0).get(), static_cast<TSWFStyleChangeRecord&>(*Rich->Edges[4]).FindNewFillStyles()->at(0).get());
  EXPECT_NE(dynamic_cast<TSWFLineStyle2*>(N.FindNewLineStyles()->at(0).get()), nullptr);
  TSWFShapeRecordList Empty;
  CopyShapeRecords(Empty, C);
  EXPECT_TRUE(C.empty());

  // Without an owner (glyphs, morph edges) new styles have RGBA colours and plain line styles.
  Bytes B = Written([](TBitsEngine& BE) {
    TSWFStyleChangeRecord R;
    R.HasAlpha = true;
    R.NewFillStyles().push_back(std::make_unique<TSWFColorFill>());
    R.NewLineStyles().push_back(std::make_unique<TSWFLineStyle>());
    R.NewLineStyles()[0]->Color.SetRGBA({1, 2, 3, 4});
    R.WriteToStream(BE);
    BE.WriteBits(0u, 6);
  }, true);
  TSWFShapeRecordList L = ReadRecords(B);
  ASSERT_EQ(L.size(), 2u);
  auto& S = static_cast<TSWFStyleChangeRecord&>(*L[0]);
  ASSERT_EQ(S.NewLineCount(), 1u);
  EXPECT_EQ(dynamic_cast<TSWFLineStyle2*>(S.FindNewLineStyles()->at(0).get()), nullptr);
  EXPECT_EQ(S.FindNewLineStyles()->at(0)->Color.GetRGBA(), (TSWFRGBARec{1, 2, 3, 4}));
  EXPECT_TRUE(S.FindNewFillStyles()->at(0)->HasAlpha);
}

// Every shape and morph tag of the corpus, sprites included, round-trips through its binary and
// its XML form: identical or equivalent, never different or failed.
TEST(ShapeCorpus, RoundTrips) {
  std::string Dir = test::CorpusDir();
  if (Dir.empty()) GTEST_SKIP() << "corpus folder absent";
  const uint16_t Codes[] = {2, 22, 32, 83, 46, 84};
  std::map<std::string, std::map<std::string, int>> Counts; // tag name -> "binary identical" etc. -> count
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
  EXPECT_FALSE(Counts.empty()) << "no shape tags found in the corpus";
  for (auto& [Name, C] : Counts) {
    std::string Line = Name + ":";
    for (auto& [What, N] : C) Line += " " + What + " " + std::to_string(N) + ",";
    std::cout << Line << "\n";
  }
}

} // namespace
