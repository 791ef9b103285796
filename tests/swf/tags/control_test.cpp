#include <gtest/gtest.h>

#include <array>
#include <iostream>
#include <map>
#include <set>

#include "platform/Text.h"
#include "swf/core/MD5.h"
#include "swf/core/XmlHelpers.h"
#include "swf/reader/TagCheck.h"
#include "swf/tags/Control.h"
#include "test_support.h"

using namespace quire;
using quire::test::Bytes;

namespace {

// The complete tag (header and body) as written.
Bytes WriteTag(TSWFObject& T) {
  TMemoryStream M;
  TBitsEngine BE(M);
  T.WriteToStream(BE);
  return M.TakeBytes();
}

// A fresh object of Code read from Body.
std::unique_ptr<TSWFObject> ReadBody(uint16_t Code, const Bytes& Body) {
  std::unique_ptr<TSWFObject> T = CreateSWFObject(Code);
  TMemoryStream M;
  M.SetPointer(Body.data(), static_cast<int64_t>(Body.size()));
  TBitsEngine BE(M);
  T->BodySize = static_cast<uint32_t>(Body.size());
  T->ReadFromStream(BE);
  return T;
}

Bytes Tag(uint16_t Code, const Bytes& Body) {
  Bytes R{static_cast<uint8_t>((Code << 6) | Body.size()), static_cast<uint8_t>(Code >> 2)};
  R.insert(R.end(), Body.begin(), Body.end());
  return R;
}

// Through its XML text into a fresh object of the same class.
std::unique_ptr<TSWFObject> ThroughXML(TSWFObject& T, std::string* Text = nullptr) {
  TXMLReadWriteSettings S;
  TXMLDocument Doc;
  TXMLNode N = Doc.AddRoot(TagElementName(T).c_str());
  T.WriteToXML(N, S);
  if (Text) *Text = N.XML();
  TXMLDocument Doc2;
  Doc2.LoadFromString(Doc.SaveToString());
  std::unique_ptr<TSWFObject> R = CreateSWFObject(T.TagID);
  R->ReadFromXML(Doc2.DocumentElement(), S);
  return R;
}

std::unique_ptr<TSWFObject> FromXML(uint16_t Code, const std::string& Text) {
  TXMLDocument Doc;
  Doc.LoadFromString(Text);
  TXMLReadWriteSettings S;
  std::unique_ptr<TSWFObject> R = CreateSWFObject(Code);
  R->ReadFromXML(Doc.DocumentElement(), S);
  return R;
}

template <class T> T& As(std::unique_ptr<TSWFObject>& P) { return dynamic_cast<T&>(*P); }

TEST(ControlTags, FactoryAndMinVersion) {
  struct Case {
    uint16_t Code;
    const char* Class;
    uint8_t Min;
  } Cases[] = {{9, "TSWFSetBackgroundColor", 1}, {43, "TSWFFrameLabel", 3}, {24, "TSWFProtect", 2},
               {56, "TSWFExportAssets", 5},      {57, "TSWFImportAssets", 5}, {71, "TSWFImportAssets2", 5},
               {58, "TSWFEnableDebugger", 5},    {64, "TSWFEnableDebugger2", 6}, {65, "TSWFScriptLimits", 7},
               {66, "TSWFSetTabIndex", 7},       {69, "TSWFFileAttributes", 8}, {77, "TSWFMetadata", 8},
               {78, "TSWFDefineScalingGrid", 8}};
  for (const Case& C : Cases) {
    std::unique_ptr<TSWFObject> T = CreateSWFObject(C.Code);
    EXPECT_TRUE(HasTagClass(C.Code)) << C.Class;
    EXPECT_EQ(T->TagID, C.Code) << C.Class;
    EXPECT_EQ(T->MinVersion(), C.Min) << C.Class;
    EXPECT_STREQ(TagClassName(C.Code), C.Class);
  }
  TSWFFrameLabel L;
  L.IsAnchor = true;
  EXPECT_EQ(L.MinVersion(), 6);
  TSWFProtect P;
  P.Hash = "$1$ab$cdefghijklmnopqrstuvwx";
  EXPECT_EQ(P.MinVersion(), 5);
  EXPECT_EQ(TSWFDefineScalingGrid().TagID, 78);
}

// Object -> exact tag bytes, and those bytes read back into the same object.
TEST(ControlTags, BinaryLayouts) {
  struct Case {
    const char* Name;
    std::function<std::unique_ptr<TSWFObject>()> Make;
    Bytes Expect;
  } Cases[] = {
      {"background colour",
       [] {
         auto T = std::make_unique<TSWFSetBackgroundColor>();
         T->Color->SetRGB({0x11, 0x22, 0x33});
         return T;
       },
       {0x43, 0x02, 0x11, 0x22, 0x33}},
      {"label", [] { auto T = std::make_unique<TSWFFrameLabel>(); T->Name = "intro"; return T; },
       {0xC6, 0x0A, 'i', 'n', 't', 'r', 'o', 0}},
      {"anchor label",
       [] {
         auto T = std::make_unique<TSWFFrameLabel>();
         T->Name = "intro";
         T->IsAnchor = true;
         return T;
       },
       {0xC7, 0x0A, 'i', 'n', 't', 'r', 'o', 0, 1}},
      {"protect, no password", [] { return std::make_unique<TSWFProtect>(); }, {0x00, 0x06}},
      {"protect with hash",
       [] {
         auto T = std::make_unique<TSWFProtect>();
         T->Hash = "$1$x";
         return T;
       },
       Tag(24, {0, 0, '$', '1', '$', 'x', 0})},
      {"debugger2 keeps its reserved word",
       [] {
         auto T = std::make_unique<TSWFEnableDebugger2>();
         T->Hash = "h";
         T->Reserved = 0x1975;
         return T;
       },
       Tag(64, {0x75, 0x19, 'h', 0})},
      {"export",
       [] {
         auto T = std::make_unique<TSWFExportAssets>();
         T->SetAsset("a", 5);
         T->SetAsset("b", 7);
         return T;
       },
       Tag(56, {2, 0, 5, 0, 'a', 0, 7, 0, 'b', 0})},
      {"import",
       [] {
         auto T = std::make_unique<TSWFImportAssets>();
         T->URL = "u";
         T->SetAsset("x", 0x0102);
         return T;
       },
       Tag(57, {'u', 0, 1, 0, 2, 1, 'x', 0})},
      {"import2, no entries",
       [] {
         auto T = std::make_unique<TSWFImportAssets2>();
         T->URL = "u.swf";
         return T;
       },
       Tag(71, {'u', '.', 's', 'w', 'f', 0, 1, 0, 0, 0})},
      {"script limits",
       [] {
         auto T = std::make_unique<TSWFScriptLimits>();
         T->MaxRecursionDepth = 0x0100;
         T->ScriptTimeoutSeconds = 15;
         return T;
       },
       Tag(65, {0x00, 0x01, 15, 0})},
      {"tab index",
       [] {
         auto T = std::make_unique<TSWFSetTabIndex>();
         T->Depth = 3;
         T->TabIndex = 0x1234;
         return T;
       },
       Tag(66, {3, 0, 0x34, 0x12})},
      {"file attributes, network", [] { auto T = std::make_unique<TSWFFileAttributes>(); T->UseNetwork = true; return T; },
       Tag(69, {0x01, 0, 0, 0})},
      {"file attributes, metadata", [] { auto T = std::make_unique<TSWFFileAttributes>(); T->HasMetadata = true; return T; },
       Tag(69, {0x10, 0, 0, 0})},
      {"file attributes, AS3 and a reserved bit kept",
       [] {
         auto T = std::make_unique<TSWFFileAttributes>();
         T->HasMetadata = true;
         T->OtherFlags = 0x08 | 0x00010000;
         return T;
       },
       Tag(69, {0x18, 0, 1, 0})},
      {"metadata", [] { auto T = std::make_unique<TSWFMetadata>(); T->Metadata = "<x/>"; return T; },
       Tag(77, {'<', 'x', '/', '>', 0})},
      {"scaling grid",
       [] {
         auto T = std::make_unique<TSWFDefineScalingGrid>();
         T->CharacterID = 2;
         T->Splitter->SetRect(TRect{1, 2, 3, 4}); // x 1..3, y 2..4: 4 bits each
         return T;
       },
       // 00100 0001 0011 0010 0100, padded to 24 bits
       Tag(78, {2, 0, 0x20, 0x99, 0x20})},
  };
  for (auto& C : Cases) {
    std::unique_ptr<TSWFObject> T = C.Make();
    Bytes W = WriteTag(*T);
    EXPECT_EQ(quire::test::Hex(W), quire::test::Hex(C.Expect)) << C.Name;
    EXPECT_EQ(T->BodySize, W.size() - 2) << C.Name;
    // Read back: the same bytes again, and the same XML.
    Bytes Body(W.begin() + 2, W.end());
    std::unique_ptr<TSWFObject> R = ReadBody(T->TagID, Body);
    EXPECT_EQ(WriteTag(*R), W) << C.Name;
    std::string X1, X2;
    ThroughXML(*T, &X1);
    ThroughXML(*R, &X2);
    EXPECT_EQ(X1, X2) << C.Name;
  }
}

TEST(ControlTags, ReadingFieldsAndKeptBytes) {
  // A label followed by two bytes: no anchor, the bytes are not taken as a flag but kept.
  auto L = ReadBody(43, {'a', 0, 1, 2});
  EXPECT_EQ(As<TSWFFrameLabel>(L).Name, "a");
  EXPECT_FALSE(As<TSWFFrameLabel>(L).IsAnchor);
  EXPECT_EQ(As<TSWFFrameLabel>(L).TrailingData, (Bytes{1, 2}));
  EXPECT_EQ(WriteTag(*L), Tag(43, {'a', 0, 1, 2}));
  // A single zero byte after the name is no anchor, and is written back.
  L = ReadBody(43, {'a', 0, 0});
  EXPECT_FALSE(As<TSWFFrameLabel>(L).IsAnchor);
  EXPECT_EQ(WriteTag(*L), Tag(43, {'a', 0, 0}));
  L = ReadBody(43, {'a', 0, 1});
  EXPECT_TRUE(As<TSWFFrameLabel>(L).IsAnchor);
  // Label bytes are kept as they are (no code-page conversion).
  L = ReadBody(43, {0xC3, 0xA9, 0xFF, 0});
  EXPECT_EQ(As<TSWFFrameLabel>(L).Name, "\xC3\xA9\xFF");

  // The protection hash of a real movie, and a hash longer than 255 bytes read whole.
  Bytes P{0, 0};
  std::string H = "$1$d/$yMscKH17OJ0paJT.e67iz0";
  P.insert(P.end(), H.begin(), H.end());
  P.push_back(0);
  auto Pr = ReadBody(24, P);
  EXPECT_EQ(As<TSWFProtect>(Pr).Hash, H);
  Bytes Long{0, 0};
  Long.insert(Long.end(), 300, 'h');
  Long.push_back(0);
  Pr = ReadBody(24, Long);
  EXPECT_EQ(As<TSWFProtect>(Pr).Hash, std::string(300, 'h'));
  EXPECT_EQ(WriteTag(*Pr).size(), 6 + Long.size());
  // A hash without its zero is taken to the end of the body.
  Pr = ReadBody(58, {0, 0, 'a', 'b'});
  EXPECT_EQ(As<TSWFProtect>(Pr).Hash, "ab");
  // Bytes after the hash's zero are kept.
  Pr = ReadBody(64, {0, 0, 'a', 0, 9});
  EXPECT_EQ(As<TSWFProtect>(Pr).TrailingData, Bytes{9});
  EXPECT_EQ(WriteTag(*Pr), Tag(64, {0, 0, 'a', 0, 9}));
  // One byte cannot hold the word before the hash: no hash.
  Pr = ReadBody(24, {7});
  EXPECT_EQ(As<TSWFProtect>(Pr).Hash, "");
  EXPECT_EQ(WriteTag(*Pr), Tag(24, {}));

  // Duplicate export names from a file all stay; SetAsset replaces ignoring case.
  auto E = ReadBody(56, {2, 0, 1, 0, 'a', 0, 2, 0, 'a', 0});
  auto& Ex = As<TSWFExportAssets>(E);
  EXPECT_EQ(Ex.Assets, (std::vector<TSWFAsset>{{"a", 1}, {"a", 2}}));
  Ex.SetAsset("A", 9);
  EXPECT_EQ(Ex.Assets[0].ID, 9);
  EXPECT_EQ(Ex.Assets.size(), 2u);

  // ImportAssets2's reserved word is kept as read.
  auto I2 = ReadBody(71, {'u', 0, 2, 0, 0, 0});
  EXPECT_EQ(As<TSWFImportAssets2>(I2).Reserved, 2);
  EXPECT_EQ(WriteTag(*I2), Tag(71, {'u', 0, 2, 0, 0, 0}));

  // File attributes: the named flags and every other bit.
  auto F = ReadBody(69, {0x19, 0x80, 0, 0x01});
  auto& Fa = As<TSWFFileAttributes>(F);
  EXPECT_TRUE(Fa.HasMetadata);
  EXPECT_TRUE(Fa.UseNetwork);
  EXPECT_EQ(Fa.OtherFlags, 0x01008008u);
  EXPECT_EQ(WriteTag(*F), Tag(69, {0x19, 0x80, 0, 0x01}));

  // Fixed-size tags keep bytes beyond their fields.
  auto B = ReadBody(9, {1, 2, 3, 4});
  EXPECT_EQ(As<TSWFSetBackgroundColor>(B).Color->GetRGB(), (TSWFRGBRec{1, 2, 3}));
  EXPECT_EQ(WriteTag(*B), Tag(9, {1, 2, 3, 4}));

  // The scaling grid of a real movie: 11-bit fields.
  Bytes GridBody{0x02, 0x00, 0x58, 0xC8, 0x64, 0x03, 0x21, 0x90, 0x00};
  auto G = ReadBody(78, GridBody);
  auto& Gr = As<TSWFDefineScalingGrid>(G);
  EXPECT_EQ(Gr.CharacterID, 2);
  EXPECT_EQ(Gr.Splitter->GetRect(), (TRect{200, 200, 800, 800}));
  EXPECT_EQ(WriteTag(*G), Tag(78, GridBody));
  // Wider fields than needed read the same rectangle; it is written with minimal ones.
  G = ReadBody(78, {0x02, 0x00, 0x60, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
  EXPECT_EQ(As<TSWFDefineScalingGrid>(G).Splitter->GetRect(), TRect{});
  EXPECT_EQ(WriteTag(*G), Tag(78, {2, 0, 0}));
}

TEST(ControlTags, ShortBodiesRaiseFormatErrors) {
  struct Case {
    uint16_t Code;
    Bytes Body;
  } Cases[] = {
      {9, {1, 2}},                         // colour cut short
      {9, {}},                             // no colour at all
      {43, {'a', 'b'}},                    // label without its zero
      {56, {1}},                           // count cut short
      {56, {3, 0, 1, 0, 'a', 0}},          // three entries claimed, one there
      {56, {1, 0, 1, 0, 'a'}},             // name without its zero
      {57, {'u', 'r', 'l'}},               // URL without its zero
      {71, {'u', 0, 1}},                   // reserved word cut short
      {65, {1, 0, 2}},                     // limits cut short
      {66, {1, 0}},                        // tab index cut short
      {69, {0x10}},                        // flag word cut short
      {77, {'<', 'x'}},                    // metadata without its zero
      {78, {2, 0}},                        // no rectangle
      {78, {2, 0, 0x78, 0, 0}},            // rectangle of 15-bit fields cut short
      {56, {0xFF, 0xFF}},                  // 65535 entries claimed in an empty body
  };
  for (const Case& C : Cases) {
    try {
      ReadBody(C.Code, C.Body);
      ADD_FAILURE() << GetTagName(C.Code) << " " << quire::test::Hex(C.Body) << ": no error";
    } catch (const EFormatError& E) {
      // The message names the tag.
      EXPECT_NE(std::string(E.what()).find(GetTagName(C.Code)), std::string::npos) << E.what();
    }
  }
}

TEST(ControlTags, PasswordIsHashedAndNeverStored) {
  const std::string Secret = "s3cret-pw";
  TSWFEnableDebugger2 D;
  D.SetPassword(Secret);
  // "$1$" + 2 salt characters + "$" + 22 characters, and it verifies against the password.
  ASSERT_EQ(D.Hash.size(), 28u);
  EXPECT_EQ(D.Hash.substr(0, 3), "$1$");
  EXPECT_EQ(MD5Crypt(Secret, D.Hash.substr(3, 2)), D.Hash);
  Bytes W = WriteTag(D);
  std::string Written(W.begin(), W.end());
  EXPECT_EQ(Written.find(Secret), std::string::npos);
  EXPECT_NE(Written.find(D.Hash), std::string::npos);
  std::string Text;
  ThroughXML(D, &Text);
  EXPECT_EQ(Text.find(Secret), std::string::npos);
  EXPECT_NE(Text.find(D.Hash), std::string::npos);
  // Each password gets its own salt.
  TSWFProtect P2;
  P2.SetPassword(Secret);
  EXPECT_NE(P2.Hash, D.Hash);
  P2.SetPassword("");
  EXPECT_EQ(P2.Hash, "");

  // XML: "Hash" wins over "Password"; a "Password" alone is hashed on reading.
  auto A = FromXML(24, R"(<Protect Hash="$1$ab$xyz" Password="pw"/>)");
  EXPECT_EQ(As<TSWFProtect>(A).Hash, "$1$ab$xyz");
  auto B = FromXML(24, R"(<Protect Password="pw"/>)");
  const std::string& Hb = As<TSWFProtect>(B).Hash;
  ASSERT_EQ(Hb.size(), 28u);
  EXPECT_EQ(MD5Crypt("pw", Hb.substr(3, 2)), Hb);
  std::string XB;
  ThroughXML(*B, &XB);
  EXPECT_EQ(XB.find("Password"), std::string::npos);
  auto C = FromXML(24, R"(<Protect/>)");
  EXPECT_EQ(WriteTag(*C), Tag(24, {}));
}

TEST(ControlTags, XMLForms) {
  struct Case {
    uint16_t Code;
    const char* In;  // read from this element
    Bytes Body;      // then written as this body
    const char* Out; // and written to XML as this
  } Cases[] = {
      {9, R"(<SetBackgroundColor Color="#FF8000"/>)", {0xFF, 0x80, 0x00}, R"(<SetBackgroundColor Color="#FF8000"/>)"},
      {43, R"(<FrameLabel Name="go"/>)", {'g', 'o', 0}, R"(<FrameLabel Name="go" isAnchor="false"/>)"},
      {43, R"(<FrameLabel Name="go" isAnchor="true"/>)", {'g', 'o', 0, 1}, R"(<FrameLabel Name="go" isAnchor="true"/>)"},
      {56, R"(<ExportAssets><Object ID="5" Name="a"/><Any ID="7" Name="b"/></ExportAssets>)",
       {2, 0, 5, 0, 'a', 0, 7, 0, 'b', 0},
       R"(<ExportAssets><Object ID="5" Name="a"/><Object ID="7" Name="b"/></ExportAssets>)"},
      // Duplicate names in XML are kept, as the binary form keeps them.
      {56, R"(<ExportAssets><Object ID="1" Name="a"/><Object ID="2" Name="A"/></ExportAssets>)",
       {2, 0, 1, 0, 'a', 0, 2, 0, 'A', 0},
       R"(<ExportAssets><Object ID="1" Name="a"/><Object ID="2" Name="A"/></ExportAssets>)"},
      {71, R"(<ImportAssets2 URL="u"><Object ID="3" Name="s"/></ImportAssets2>)", {'u', 0, 1, 0, 1, 0, 3, 0, 's', 0},
       R"(<ImportAssets2 URL="u"><Object ID="3" Name="s"/></ImportAssets2>)"},
      {65, R"(<ScriptLimits MaxRecursionDepth="1000" ScriptTimeoutSeconds="60"/>)", {0xE8, 0x03, 60, 0},
       R"(<ScriptLimits MaxRecursionDepth="1000" ScriptTimeoutSeconds="60"/>)"},
      {66, R"(<SetTabIndex Depth="4" TabIndex="2"/>)", {4, 0, 2, 0}, R"(<SetTabIndex Depth="4" TabIndex="2"/>)"},
      {69, R"(<FileAttributes HasMetadata="true" UseNetwork="false" OtherFlags="8"/>)", {0x18, 0, 0, 0},
       R"(<FileAttributes HasMetadata="true" UseNetwork="false" OtherFlags="8"/>)"},
      {77, R"(<Metadata><Value><![CDATA[<rdf a="1"/>]]></Value></Metadata>)", {'<', 'r', 'd', 'f', ' ', 'a', '=', '"', '1', '"', '/', '>', 0},
       R"(<Metadata><Value><![CDATA[<rdf a="1"/>]]></Value></Metadata>)"},
      // A text-only "Value" element is read as well.
      {77, R"(<Metadata><Value>m</Value></Metadata>)", {'m', 0}, R"(<Metadata><Value><![CDATA[m]]></Value></Metadata>)"},
      {78, R"(<DefineScalingGrid ID="2" XMin="1" YMin="2" XMax="3" YMax="4"/>)", {2, 0, 0x20, 0x99, 0x20},
       R"(<DefineScalingGrid ID="2" XMin="1" YMin="2" XMax="3" YMax="4"/>)"},
      {9, R"(<SetBackgroundColor Color="#010203" TrailingData="0AFF"/>)", {1, 2, 3, 0x0A, 0xFF},
       R"(<SetBackgroundColor Color="#010203" TrailingData="0AFF"/>)"},
      {64, R"(<EnableDebugger2 Hash="h" Reserved="6517"/>)", {0x75, 0x19, 'h', 0}, R"(<EnableDebugger2 Hash="h" Reserved="6517"/>)"},
  };
  for (const Case& C : Cases) {
    auto T = FromXML(C.Code, C.In);
    EXPECT_EQ(quire::test::Hex(WriteTag(*T)), quire::test::Hex(Tag(C.Code, C.Body))) << C.In;
    std::string Out;
    auto Again = ThroughXML(*T, &Out);
    EXPECT_EQ(Out, C.Out);
    EXPECT_EQ(WriteTag(*Again), WriteTag(*T)) << C.In;
  }
}

TEST(ControlTags, MetadataWithCDATAEndMarkerSurvivesXML) {
  TSWFMetadata M;
  M.Metadata = "a]]>b";
  auto R = ThroughXML(M);
  EXPECT_EQ(As<TSWFMetadata>(R).Metadata, "a]]>b");
}

TEST(ControlTags, XMLErrors) {
  struct Case {
    uint16_t Code;
    const char* Text;
  } Cases[] = {
      {43, "<FrameLabel/>"},                                         // Name required
      {65, R"(<ScriptLimits MaxRecursionDepth="1"/>)"},              // timeout required
      {66, R"(<SetTabIndex Depth="70000" TabIndex="1"/>)"},          // out of range
      {56, R"(<ExportAssets><Object ID="-1" Name="a"/></ExportAssets>)"},
      {56, R"(<ExportAssets><Object ID="1"/></ExportAssets>)"},
      {57, R"(<ImportAssets/>)"},                                    // URL required
      {69, R"(<FileAttributes HasMetadata="maybe" UseNetwork="true"/>)"},
      {78, R"(<DefineScalingGrid XMax="1" YMax="1"/>)"},             // ID required
      {9, R"(<SetBackgroundColor Color="#GG0000"/>)"},
      {9, R"(<SetBackgroundColor Color="#000000" TrailingData="0G"/>)"},
  };
  for (const Case& C : Cases) EXPECT_THROW(FromXML(C.Code, C.Text), EConvertError) << C.Text;
}

TEST(ControlTags, AssignCopiesEveryField) {
  TSWFImportAssets2 S;
  S.URL = "lib.swf";
  S.Reserved = 3;
  S.SetAsset("a", 1);
  S.TrailingData = {9};
  S.BodySize = 77;
  auto C = S.Clone();
  EXPECT_EQ(WriteTag(*C), WriteTag(S));
  // Assigning into a filled object replaces its entries.
  C->Assign(S);
  EXPECT_EQ(As<TSWFImportAssets2>(C).Assets.size(), 1u);

  TSWFDefineScalingGrid G;
  G.CharacterID = 4;
  G.Splitter->SetRect(TRect{-20, -40, 200, 400});
  auto GC = G.Clone();
  EXPECT_EQ(WriteTag(*GC), WriteTag(G));
  TSWFFrameLabel L;
  L.Name = "n";
  L.IsAnchor = true;
  EXPECT_EQ(WriteTag(*L.Clone()), WriteTag(L));
  TSWFEnableDebugger D;
  D.Hash = "h";
  D.Reserved = 5;
  EXPECT_EQ(WriteTag(*D.Clone()), WriteTag(D));
}

// Metadata is UTF-8 in the file and in the system code page in memory.
TEST(ControlTags, MetadataCodePage) {
  SetSystemCodePage("CP1252");
  Bytes Body{'c', 'a', 'f', 0xC3, 0xA9, 0};
  auto M = ReadBody(77, Body);
  EXPECT_EQ(As<TSWFMetadata>(M).Metadata, "caf\xE9");
  EXPECT_EQ(WriteTag(*M), Tag(77, Body));
  // Other strings keep their bytes.
  auto L = ReadBody(43, {0xC3, 0xA9, 0});
  EXPECT_EQ(As<TSWFFrameLabel>(L).Name, "\xC3\xA9");
  EXPECT_EQ(WriteTag(*L), Tag(43, {0xC3, 0xA9, 0}));
  SetSystemCodePage("");
}

// Every control tag of the corpus, sprites' nested tags included, round-trips through its binary
// and its XML form.
TEST(ControlTags, CorpusRoundTrips) {
  std::string Dir = quire::test::CorpusDir();
  if (Dir.empty()) GTEST_SKIP() << "corpus not found";
  const std::set<uint16_t> Codes{9, 24, 43, 56, 57, 58, 64, 65, 66, 69, 71, 77, 78};
  // Per tag name: counts of each result, binary then XML.
  std::map<std::string, std::array<int, 8>> Counts;
  int Movies = 0;
  for (const std::string& File : quire::test::FindMovies(Dir)) {
    std::vector<quire::test::RawTag> Tags;
    if (!quire::test::ReadRawTags(File, Tags)) continue;
    ++Movies;
    for (const quire::test::RawTag& T : Tags) {
      if (!Codes.count(T.Code)) continue;
      TTagCheckOptions Opt;
      Opt.Version = T.Version;
      uint32_t Size = static_cast<uint32_t>(T.Body.size());
      TTagCheckResult B = CheckTagBinary(T.Code, T.Body.data(), Size, T.LongHeader, Opt);
      TTagCheckResult X = CheckTagXML(T.Code, T.Body.data(), Size, T.LongHeader, Opt);
      auto& C = Counts[GetTagName(T.Code)];
      ++C[static_cast<int>(B.Result)];
      ++C[4 + static_cast<int>(X.Result)];
      EXPECT_TRUE(B.Result == TTagCheck::Identical || B.Result == TTagCheck::Equivalent)
          << File << ": " << GetTagName(T.Code) << " binary " << TagCheckName(B.Result) << ": " << B.Message;
      EXPECT_TRUE(X.Result == TTagCheck::Identical || X.Result == TTagCheck::Equivalent)
          << File << ": " << GetTagName(T.Code) << " XML " << TagCheckName(X.Result) << ": " << X.Message;
    }
  }
  std::string Report = std::to_string(Movies) + " movies\n";
  for (auto& [Name, C] : Counts) {
    Report += Name + ": binary " + std::to_string(C[0]) + "/" + std::to_string(C[1]) + "/" + std::to_string(C[2]) + "/" +
              std::to_string(C[3]) + ", XML " + std::to_string(C[4]) + "/" + std::to_string(C[5]) + "/" +
              std::to_string(C[6]) + "/" + std::to_string(C[7]) + "\n";
  }
  std::cout << "identical/equivalent/different/failed per tag:\n" << Report;
  EXPECT_GT(Movies, 0);
  EXPECT_FALSE(Counts.empty());
}

} // namespace
