/*
 * Checks the name tables and the XML conversion helpers. These cover tag, action, fill-style and
 * filter names mapped both ways, colour text parsing and writing, and rectangle, matrix and
 * colour-transform data on TXMLNode elements. They also cover hex text for byte buffers. Rectangle
 * attributes are scaled by the global XMLUnitFactor, so FactorGuard restores it when a test ends
 * and later tests do not see the value set here.
 */
#include <cstdio>
#include <gtest/gtest.h>

#include "swf/core/XmlHelpers.h"

using namespace quire;

namespace {

// Saves the factor when constructed and restores it in the destructor, so the value comes back
// even when a fatal assertion returns early.
struct FactorGuard {
  uint8_t Saved = XMLUnitFactor;
  ~FactorGuard() { XMLUnitFactor = Saved; }
};

TEST(NameTables, Tags) {
  EXPECT_EQ(TagNameCount, 58u);
  // Codes with no row print as "Unknown N".
  EXPECT_EQ(GetTagName(3), "Unknown 3");
  EXPECT_EQ(GetTagName(39), "DefineSprite");
  // Name lookup ignores case.
  EXPECT_EQ(GetTagID("definesprite"), 39);
  // "tag" followed by a number is accepted only in lowercase and returns that number. Code 240 is
  // refused, as are non-numeric suffixes and unknown names, all giving -1.
  EXPECT_EQ(GetTagID("tag300"), 300);
  EXPECT_EQ(GetTagID("Tag300"), -1);
  EXPECT_EQ(GetTagID("tag240"), -1);
  EXPECT_EQ(GetTagID("Error Tag"), -1);
  EXPECT_EQ(GetTagID("tagX"), -1);
  EXPECT_EQ(GetTagID("nothing"), -1);
  // Both directions agree for every row but the refused 240.
  for (size_t I = 0; I < TagNameCount; ++I)
    if (TagNames[I].Code != 240) {
      // Every row maps back to its own code, which also shows that no two names collide when case
      // is ignored.
      EXPECT_EQ(GetTagID(TagNames[I].Name), TagNames[I].Code) << TagNames[I].Name;
    }
}

TEST(NameTables, ActionsFillsFilters) {
  EXPECT_EQ(ActionNameCount, 102u);
  // The second argument picks the long name or the short one without the "Action" prefix.
  EXPECT_EQ(GetActionName(0x96, true), "ActionPush");
  EXPECT_EQ(GetActionName(0x96, false), "Push");
  EXPECT_EQ(GetActionName(0xFF, true), "Offset marker (only for work)");
  EXPECT_EQ(GetActionName(0x01, true), "Unknown 1");
  // Action code lookup ignores case, and unknown names give -1.
  EXPECT_EQ(GetActionCode("oFFset"), 255);
  EXPECT_EQ(GetActionCode("definefunction2"), 0x8E);
  EXPECT_EQ(GetActionCode("Nope"), -1);
  // The loop stops before the final row.
  for (size_t I = 0; I + 1 < ActionNameCount; ++I) EXPECT_EQ(GetActionCode(ActionNames[I].Name), ActionNames[I].Code);
  EXPECT_EQ(GetFillStyleName(0x92, true), "SWFFillRadialGradient");
  EXPECT_EQ(GetFillStyleName(0x41, false), "ClipBitmap");
  // An unknown kind gives "" as a short name and the bare "SWFFill" as a long one.
  EXPECT_EQ(GetFillStyleName(0x05, false), "");
  EXPECT_EQ(GetFillStyleName(0x05, true), "SWFFill");
  EXPECT_EQ(GetFillStyleKind("SWFFillFocalGradient"), 0x13);
  EXPECT_EQ(GetFillStyleKind("tilebitmap"), 0x40);
  // Fill kind lookup ignores case, and an unknown name gives 0.
  EXPECT_EQ(GetFillStyleKind("whatever"), 0);
  EXPECT_EQ(GetFilterID("gradientbevel"), 7);
  EXPECT_EQ(GetFilterID("DropShadow"), 0);
  // Matching ignores case, a miss gives -1, and IndexToName returns the list entry at that
  // position.
  EXPECT_EQ(NameToIndex("BYTECODE", {"AC", "bytecode"}), 1);
  EXPECT_EQ(NameToIndex("x", {"AC", "bytecode"}), -1);
  EXPECT_EQ(IndexToName(0, {"AC", "bytecode"}), "AC");
}

TEST(ColourText, WriteAndParse) {
  EXPECT_EQ(ColorToText({1, 2, 3}), "#010203");
  // With alpha, the alpha byte comes first: #AARRGGBB.
  EXPECT_EQ(RGBAToText({1, 2, 3, 128}), "#80010203");
  // Seven-character text has no alpha and reads as opaque 255.
  EXPECT_EQ(ParseRGBA("#010203"), (TSWFRGBARec{1, 2, 3, 255}));
  EXPECT_EQ(ParseRGBA("#80010203"), (TSWFRGBARec{1, 2, 3, 128}));
  EXPECT_EQ(ParseRGBA("#80010203FFFF"), (TSWFRGBARec{1, 2, 3, 128})); // only 9 characters count
  // Decimal 197121 is 0x030201. Its lowest byte is red, and "$" hex follows the same order, so
  // both give 1, 2, 3.
  EXPECT_EQ(ParseRGB("197121"), (TSWFRGBRec{1, 2, 3}));
  EXPECT_EQ(ParseRGB("$030201"), (TSWFRGBRec{1, 2, 3}));
  // "-1" sets all bits, giving all 255s, while empty text gives all zeros.
  EXPECT_EQ(ParseRGBA("-1"), (TSWFRGBARec{255, 255, 255, 255}));
  EXPECT_EQ(ParseRGBA(""), (TSWFRGBARec{0, 0, 0, 0}));
  // Bad digits, too few digits and names all raise EConvertError.
  EXPECT_THROW(ParseRGB("#0G0203"), EConvertError);
  EXPECT_THROW(ParseRGB("#01"), EConvertError);
  EXPECT_THROW(ParseRGB("red"), EConvertError);
  TXMLDocument D;
  TXMLNode N = D.AddRoot("X");
  // A missing attribute reads as black.
  EXPECT_EQ(ReadColorAttribute(N, "Color"), (TSWFRGBRec{0, 0, 0}));
  SetRGBAAttribute(N, "Color", {10, 20, 30, 40});
  EXPECT_EQ(ReadRGBAAttribute(N, "Color"), (TSWFRGBARec{10, 20, 30, 40}));
}

TEST(RectAttributes, ScaledAndOptionalMinimum) {
  FactorGuard G;
  XMLUnitFactor = 20;
  TXMLDocument D;
  TXMLNode N = D.AddRoot("R");
  // With factor 20, 11000 and 8000 are written as 550 and 400. Zero XMin and YMin are left out and
  // read back as 0.
  WriteRectAttributes(N, TRect{0, 0, 11000, 8000});
  EXPECT_EQ(N.XML(), "<R XMax=\"550\" YMax=\"400\"/>");
  EXPECT_EQ(ReadRectAttributes(N), (TRect{0, 0, 11000, 8000}));
  TXMLNode M = D.AddRoot("M");
  WriteRectAttributes(M, TRect{-30, 30, 30, 45});
  // -30 and 30 divided by 20 are written as -1 and 1, the fraction dropped toward zero.
  EXPECT_EQ(M.GetInt("XMin"), -1);
  EXPECT_EQ(M.GetInt("YMin"), 1);
  // Prefixed names keep two rectangles on one element apart.
  XMLUnitFactor = 1;
  TXMLNode P = D.AddRoot("P");
  WriteRectAttributes(P, TRect{1, 2, 3, 4});
  // The prefix keeps a second rectangle's attribute names apart from the first on the same
  // element.
  WriteRectAttributes(P, TRect{5, 6, 7, 8}, "Start");
  EXPECT_EQ(ReadRectAttributes(P), (TRect{1, 2, 3, 4}));
  EXPECT_EQ(ReadRectAttributes(P, "Start"), (TRect{5, 6, 7, 8}));
  TXMLNode Q = D.AddRoot("Q");
  Q.SetInt("XMax", 1);
  EXPECT_THROW(ReadRectAttributes(Q), EConvertError); // YMax is required
}

TEST(MatrixElement, RoundTripAndDefaults) {
  TXMLDocument D;
  TXMLNode N = D.AddRoot("T");
  WriteMatrixElement(N, SWFMatrix(false, false, 0, 0, 0, 0, 100, 0), "Matrix");
  // Only attributes that differ from the defaults are written, so a pure translation gives just X.
  EXPECT_EQ(N.XML(), "<T><Matrix X=\"100\"/></T>");
  std::vector<TSWFMatrixRec> Cases = {
      SWFMatrix(true, true, 65536, 32768, -6554, 13107, -20, 40),
      SWFMatrix(true, false, 1, -65536 * 3, 0, 0, 0, 0),
  };
  for (auto& M : Cases) {
    TXMLNode E = D.AddRoot("E");
    WriteMatrixElement(E, M, "Matrix");
    EXPECT_EQ(ReadMatrixElement(E, "Matrix"), M);
  }
  TXMLNode Empty = D.AddRoot("E");
  Empty.AddChild("Matrix");
  // An empty element and a missing element both read as the default record.
  EXPECT_EQ(ReadMatrixElement(Empty, "Matrix"), TSWFMatrixRec{});
  EXPECT_EQ(ReadMatrixElement(Empty, "Other"), TSWFMatrixRec{});
}

TEST(ColorTransformElement, DefaultsOfPartialElements) {
  TXMLDocument D;
  TXMLNode N = D.AddRoot("T");
  // Only MultR is present. The flags read HasMult and HasAlpha set and HasAdd clear, and the
  // missing multipliers read 256 for MultG and MultB and 0 for MultA.
  N.AddChild("ColorTransform").SetInt("MultR", 100);
  TSWFColorTransformRec C = ReadColorTransformElement(N);
  EXPECT_TRUE(C.HasMult);
  EXPECT_FALSE(C.HasAdd);
  EXPECT_TRUE(C.HasAlpha);
  EXPECT_EQ(C.MultR, 100);
  EXPECT_EQ(C.MultG, 256);
  EXPECT_EQ(C.MultB, 256);
  EXPECT_EQ(C.MultA, 0);
  TSWFColorTransformRec Full;
  Full.HasAdd = Full.HasMult = Full.HasAlpha = true;
  Full.AddR = -5, Full.AddA = 7, Full.MultG = 128, Full.MultA = 256;
  TXMLNode M = D.AddRoot("M");
  WriteColorTransformElement(M, Full);
  EXPECT_EQ(ReadColorTransformElement(M), Full);
}

TEST(HexText, BothWays) {
  // Input digits in either case are accepted, and output is always uppercase.
  EXPECT_EQ(HexTextToBin("0aFF"), (std::vector<uint8_t>{0x0A, 0xFF}));
  EXPECT_EQ(BinToHexText(std::vector<uint8_t>{0x0A, 0xFF}), "0AFF");
  // An odd trailing digit is dropped, and a null buffer writes "".
  EXPECT_EQ(HexTextToBin("0aF"), (std::vector<uint8_t>{0x0A}));
  EXPECT_TRUE(HexTextToBin("").empty());
  EXPECT_EQ(BinToHexText(nullptr, 5), "");
  EXPECT_THROW(HexTextToBin("0g"), EConvertError);
  // Runs longer than one step of the decoder, with a tail; a bad pair anywhere is named with its place.
  std::vector<uint8_t> All(11);
  for (size_t I = 0; I < All.size(); ++I) All[I] = static_cast<uint8_t>(I * 37 + 5);
  EXPECT_EQ(HexTextToBin(BinToHexText(All)), All);
  for (size_t Bad : {0u, 5u, 9u, 20u}) {
    std::string Text = BinToHexText(All);
    Text[Bad] = 'x';
    try {
      HexTextToBin(Text);
      ADD_FAILURE() << "no error for a bad digit at " << Bad;
    } catch (const EConvertError& E) {
      // The error names the pair's first character: a bad digit at 5 reports 4, and one at 9
      // reports 8.
      EXPECT_NE(std::string(E.what()).find("at character " + std::to_string(Bad / 2 * 2) + ")"), std::string::npos) << E.what();
    }
  }
}

// Every byte value, in whole blocks of the encoder and in a tail after them, from each start offset.
TEST(HexText, EveryByteValue) {
  // 269 bytes cover all 256 values plus a tail. Each start offset shifts where blocks begin, and
  // snprintf with %02X gives the uppercase reference text.
  std::vector<uint8_t> All(256 + 13);
  for (size_t I = 0; I < All.size(); ++I) All[I] = static_cast<uint8_t>(I);
  std::string Expected;
  for (uint8_t B : All) {
    char Pair[3];
    std::snprintf(Pair, sizeof Pair, "%02X", B);
    Expected += Pair;
  }
  for (size_t Start : {0u, 1u, 7u, 15u, 16u, 17u})
    EXPECT_EQ(BinToHexText(All.data() + Start, All.size() - Start), Expected.substr(2 * Start)) << "from " << Start;
}

} // namespace
