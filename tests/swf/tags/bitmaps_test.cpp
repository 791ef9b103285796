/*
 * Tests for the bitmap tags DefineBits, DefineBitsJPEG2, DefineBitsJPEG3, JPEGTables,
 * DefineBitsLossless and DefineBitsLossless2. Each case builds a tag body and reads it through
 * CreateSWFObject and a memory stream. It then compares the written bytes with the stored form and
 * runs the XML round trip. Read, WriteTag and Stored make up the binary path, and ThroughXML the
 * XML path; InlineSettings puts payloads as hex inside the element, where default settings write
 * data files. The cases cover JPEG marker stripping and re-adding, the JPEG3 AlphaDataOffset,
 * short-body errors, the lossless header layout, format names, deep copies and data files.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include "platform/Files.h"
#include "swf/core/XmlHelpers.h"
#include "swf/reader/TagCheck.h"
#include "swf/tags/Bitmaps.h"
#include "test_support.h"

using namespace quire;
using quire::test::Bytes;

namespace {

// Joins the parts in order into one buffer, so a character id or offset can be put before a
// payload.
Bytes Cat(std::initializer_list<Bytes> Parts) {
  Bytes R;
  for (const Bytes& P : Parts) R.insert(R.end(), P.begin(), P.end());
  return R;
}

// BodySize is set before ReadFromStream because the readers take the payload length from it. The
// EXPECT reports a code whose object is not a T.
template <class T> std::unique_ptr<T> Read(uint16_t Code, const Bytes& Body) {
  std::unique_ptr<TSWFObject> O = CreateSWFObject(Code);
  TMemoryStream M;
  M.SetPointer(Body.data(), static_cast<int64_t>(Body.size()));
  TBitsEngine BE(M);
  O->BodySize = static_cast<uint32_t>(Body.size());
  O->ReadFromStream(BE);
  auto* P = dynamic_cast<T*>(O.get());
  EXPECT_NE(P, nullptr) << "code " << Code;
  O.release();
  return std::unique_ptr<T>(P);
}

// Returns the whole tag as written, record header included.
Bytes WriteTag(TSWFObject& T) {
  TMemoryStream M;
  TBitsEngine BE(M);
  T.WriteToStream(BE);
  return M.TakeBytes();
}

// Builds the expected stored form: a record header for Code and the body length, short or long as
// Long asks, then the body.
Bytes Stored(uint16_t Code, const Bytes& Body, bool Long) {
  TMemoryStream M;
  WriteTagHeader(M, Code, static_cast<uint32_t>(Body.size()), Long);
  if (!Body.empty()) M.WriteBuffer(Body.data(), static_cast<int64_t>(Body.size()));
  return M.TakeBytes();
}

// The tag's XML element as text and a fresh object read back from it.
template <class T> std::unique_ptr<T> ThroughXML(T& Tag, TXMLReadWriteSettings& S, std::string* XML = nullptr) {
  // The document is saved to text and loaded into a second one, so the read goes through parsed
  // text and anything the text form loses shows up in R.
  TXMLDocument Doc;
  TXMLNode N = Doc.AddRoot(GetTagName(Tag.TagID).c_str());
  Tag.WriteToXML(N, S);
  if (XML) *XML = N.XML();
  TXMLDocument Doc2;
  Doc2.LoadFromString(Doc.SaveToString(false));
  auto R = std::make_unique<T>();
  R->ReadFromXML(Doc2.DocumentElement(), S);
  return R;
}

// With no external kinds the payloads are written inline as hex in the element, as InlinePayloads
// checks, while default settings write data files, as DataFiles checks.
TXMLReadWriteSettings InlineSettings() {
  TXMLReadWriteSettings S;
  S.ExternalKinds.clear();
  return S;
}

// A PNG signature and the bytes after it, used as a payload that does not begin with the JPEG
// start marker.
const Bytes PNG = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0x0D};

// Every stored form of a JPEG payload is written back byte for byte, in binary and through XML;
// the usual forms keep the payload without the markers the writer adds again.
TEST(BitmapsJPEG, MarkerFormsRoundTrip) {
  // Payload is the stored bytes after the id, Data is what the reader keeps, and Markers tells
  // whether a marker form was recognised and stripped for the writer to add again.
  struct Case {
    const char* Name;
    Bytes Payload; // after the character id
    Bytes Data;
    bool Markers;
  } Cases[] = {
      {"usual form", {0xFF, 0xD8, 1, 2, 3, 0xFF, 0xD9}, {1, 2, 3}, true},
      {"end marker first", {0xFF, 0xD9, 0xFF, 0xD8, 0xFF, 0xD8, 7, 0xFF, 0xD9}, {0xFF, 0xD8, 7, 0xFF, 0xD9}, true},
      {"markers only", {0xFF, 0xD8, 0xFF, 0xD9}, {}, true},
      {"two streams", {0xFF, 0xD8, 1, 0xFF, 0xD9, 0xFF, 0xD8, 2, 0xFF, 0xD9}, {1, 0xFF, 0xD9, 0xFF, 0xD8, 2}, true},
      {"PNG data", PNG, PNG, false},
      {"no end marker", {0xFF, 0xD8, 1, 2, 3}, {0xFF, 0xD8, 1, 2, 3}, false},
      {"start marker repeated", {0xFF, 0xD8, 0xFF, 0xD8, 5, 0xFF, 0xD9}, {0xFF, 0xD8, 0xFF, 0xD8, 5, 0xFF, 0xD9}, false},
      {"end marker first, bare stream", {0xFF, 0xD9, 0xFF, 0xD8, 5, 0xFF, 0xD9}, {0xFF, 0xD9, 0xFF, 0xD8, 5, 0xFF, 0xD9}, false},
      {"one byte", {0xFF}, {0xFF}, false},
      {"empty", {}, {}, false},
  };
  // The usual form FF D8 … FF D9 loses its 4 marker bytes. Data that itself begins with FF D8 is
  // stored end marker first, as FF D9 FF D8 then the data with no end marker. So "start marker
  // repeated" is kept whole, because its stripped data FF D8 5 would be rewritten in the other
  // form. The bare stream after FF D9 FF D8 does not begin with FF D8, so it is kept whole too.
  TTagCheckOptions Opt;
  for (const Case& C : Cases) {
    // Codes 6 and 21 share the id-then-payload layout; code 8 has no id and is checked on its own
    // below.
    for (uint16_t Code : {6, 21}) {
      Bytes Body = Cat({{0x34, 0x12}, C.Payload});
      auto T = Read<TSWFDefineBits>(Code, Body);
      EXPECT_EQ(T->CharacterID, 0x1234) << C.Name;
      EXPECT_EQ(T->Data, C.Data) << C.Name;
      EXPECT_EQ(T->JPEGMarkers, C.Markers) << C.Name;
      // From 63 body bytes on, the long header is expected, since the short header's 6-bit length
      // stops at 62.
      EXPECT_EQ(WriteTag(*T), Stored(Code, Body, Body.size() >= 63)) << C.Name;
      // CheckTagXML reads the body, goes through XML and back, and must give Identical for every
      // form.
      auto X = CheckTagXML(Code, Body.data(), static_cast<uint32_t>(Body.size()), false, Opt);
      EXPECT_EQ(X.Result, TTagCheck::Identical) << C.Name << ": " << X.Message;
    }
    auto J = Read<TSWFJPEGTables>(8, C.Payload);
    EXPECT_EQ(J->Data, C.Data) << C.Name;
    EXPECT_EQ(WriteTag(*J), Stored(8, C.Payload, false)) << C.Name;
    auto X = CheckTagXML(8, C.Payload.data(), static_cast<uint32_t>(C.Payload.size()), false, Opt);
    EXPECT_EQ(X.Result, TTagCheck::Identical) << C.Name << ": " << X.Message;
  }
}

// DataSize leaves out the 4 marker bytes: 10 − 4 = 6 for JPEGTables, and 10 − 2 id bytes − 4 = 4
// for DefineBits.
TEST(BitmapsJPEG, PayloadLengthFollowsBody) {
  Bytes Ten = {0xFF, 0xD8, 1, 2, 3, 4, 5, 6, 0xFF, 0xD9};
  EXPECT_EQ(Read<TSWFJPEGTables>(8, Ten)->DataSize(), 6);
  Bytes Bits = {1, 0, 0xFF, 0xD8, 1, 2, 3, 4, 0xFF, 0xD9};
  EXPECT_EQ(Read<TSWFDefineBits>(6, Bits)->DataSize(), 4);
}

// Built in memory: markers are added by the rule, also for payloads shorter than a marker; a
// write handler replaces the whole payload, markers included.
TEST(BitmapsJPEG, WritingBuiltTags) {
  TSWFDefineBitsJPEG2 T;
  T.CharacterID = 1;
  // The short header is 21 × 64 + 6 = 0x546, stored as 46 05; the body is id 1,0 and the two
  // markers with nothing between them.
  EXPECT_EQ(WriteTag(T), (Bytes{0x46, 0x05, 1, 0, 0xFF, 0xD8, 0xFF, 0xD9}));
  T.Data = {0xFF};
  // A one-byte payload sits between the markers, giving 7 body bytes and header 0x547.
  EXPECT_EQ(WriteTag(T), (Bytes{0x47, 0x05, 1, 0, 0xFF, 0xD8, 0xFF, 0xFF, 0xD9}));
  T.Data = {0xFF, 0xD8, 9};
  // Data beginning with FF D8 is written end marker first, FF D9 FF D8 then the data, with no end
  // marker: 9 bytes.
  EXPECT_EQ(WriteTag(T), (Bytes{0x49, 0x05, 1, 0, 0xFF, 0xD9, 0xFF, 0xD8, 0xFF, 0xD8, 9}));
  T.JPEGMarkers = false;
  // With JPEGMarkers off the data is written as it stands: id plus 3 bytes.
  EXPECT_EQ(WriteTag(T), (Bytes{0x45, 0x05, 1, 0, 0xFF, 0xD8, 9}));
  T.OnDataWrite = [](TSWFObject&, TBitsEngine& BE) { BE.WriteByte(0xAA); };
  // The handler's single byte replaces markers and data alike, leaving 3 body bytes.
  EXPECT_EQ(WriteTag(T), (Bytes{0x43, 0x05, 1, 0, 0xAA}));
  EXPECT_EQ(T.MinVersion(), 2);
  EXPECT_EQ(TSWFDefineBits().MinVersion(), 1);
}

TEST(BitmapsJPEG3, AlphaDataOffset) {
  // The body is id 7, AlphaDataOffset 100, a 100-byte JPEG part with 96 data bytes between
  // markers, then 20 alpha bytes: 126 bytes, which need the long header.
  Bytes Jpeg = Cat({{0xFF, 0xD8}, Bytes(96, 0x11), {0xFF, 0xD9}});
  Bytes Alpha(20, 0x22);
  Bytes Body = Cat({{7, 0}, {100, 0, 0, 0}, Jpeg, Alpha});
  ASSERT_EQ(Body.size(), 126u);
  auto T = Read<TSWFDefineBitsJPEG3>(35, Body);
  EXPECT_EQ(T->CharacterID, 7);
  // 96 is the offset 100 less the 4 marker bytes; the alpha size is what follows the offset, 126 −
  // 6 − 100 = 20.
  EXPECT_EQ(T->DataSize(), 96);
  EXPECT_EQ(T->AlphaDataSize(), 20);
  EXPECT_EQ(T->AlphaData, Alpha);
  EXPECT_EQ(WriteTag(*T), Stored(35, Body, true));

  // The offset is what was written for the JPEG part, whoever wrote it.
  T->OnDataWrite = [](TSWFObject&, TBitsEngine& BE) { BE.WriteBytes("abc", 3); };
  Bytes W = WriteTag(*T);
  // The 29 body bytes take the short 2-byte header, so body byte 0 is W[2]; the offset 3 counts
  // exactly the handler's 3 bytes.
  EXPECT_EQ(Bytes(W.begin() + 2, W.begin() + 11), (Bytes{7, 0, 3, 0, 0, 0, 'a', 'b', 'c'}));
  EXPECT_EQ(W.size(), 2u + 9 + 20);

  // A PNG in the JPEG part, no alpha data.
  Bytes P = Cat({{7, 0}, {12, 0, 0, 0}, PNG});
  auto Q = Read<TSWFDefineBitsJPEG3>(35, P);
  EXPECT_FALSE(Q->JPEGMarkers);
  EXPECT_EQ(Q->AlphaDataSize(), 0);
  // Offset 12 reaches the end of the 18-byte body, so no alpha bytes remain and the short header
  // is kept.
  EXPECT_EQ(WriteTag(*Q), Stored(35, P, false));
}

// Bodies that cannot hold what they announce are refused with a message naming the tag.
TEST(BitmapsRead, ShortBodiesRaiseFormatError) {
  struct Case {
    uint16_t Code;
    Bytes Body;
    const char* Expect;
  } Cases[] = {
      {6, {1}, "DefineBits (tag 6): the character id at body byte 0 needs 2 bytes, 1 left"},
      {21, {}, "DefineBitsJPEG2 (tag 21): the character id"},
      {35, {1, 0, 0, 0, 0}, "DefineBitsJPEG3 (tag 35): the character id and AlphaDataOffset"},
      {35, {1, 0, 5, 0, 0, 0, 0xFF, 0xD8, 0xFF, 0xD9}, "AlphaDataOffset at body byte 6 needs 5 bytes, 4 left"},
      {35, {1, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0}, "needs 4294967295 bytes, 1 left"},
      {20, {1, 0, 5, 1, 0, 1}, "DefineBitsLossless (tag 20): the bitmap header"},
      {36, {1, 0, 3, 1, 0, 1, 0}, "DefineBitsLossless2 (tag 36): the colour table size at body byte 7"},
  };
  // Reads as Read does, but inside try so the EFormatError text can be matched; a read that
  // returns counts as a failure.
  for (const Case& C : Cases) {
    std::unique_ptr<TSWFObject> T = CreateSWFObject(C.Code);
    TMemoryStream M;
    M.SetPointer(C.Body.data(), static_cast<int64_t>(C.Body.size()));
    TBitsEngine BE(M);
    T->BodySize = static_cast<uint32_t>(C.Body.size());
    try {
      T->ReadFromStream(BE);
      ADD_FAILURE() << C.Expect << ": no error";
    } catch (const EFormatError& E) {
      EXPECT_NE(std::string(E.what()).find(C.Expect), std::string::npos) << E.what();
    }
  }
}

// The format-3 header is id 9, format 3, width 16, height 32 and colour table size 255, then the
// payload; formats 4 and 5 carry no table byte.
TEST(BitmapsLossless, HeaderWidthsAndLongHeader) {
  Bytes Payload = {0x78, 0x9C, 1, 2, 3};
  Bytes F3 = Cat({{9, 0, 3, 0x10, 0, 0x20, 0, 0xFF}, Payload});
  auto T = Read<TSWFDefineBitsLossless>(20, F3);
  EXPECT_EQ(T->BitmapFormat, 3);
  EXPECT_EQ(T->BitmapWidth, 16);
  EXPECT_EQ(T->BitmapHeight, 32);
  EXPECT_EQ(T->BitmapColorTableSize, 255);
  EXPECT_EQ(T->Data, Payload);
  // Always the long header, whatever the length: 6 header bytes.
  EXPECT_EQ(WriteTag(*T), Stored(20, F3, true));
  for (uint8_t Format : {4, 5}) {
    Bytes B = Cat({{9, 0, Format, 0x10, 0, 0x20, 0}, Payload});
    auto L = Read<TSWFDefineBitsLossless2>(36, B);
    EXPECT_EQ(L->Data, Payload);
    // Lossless2 is also expected with the long header for these 12-byte bodies.
    EXPECT_EQ(WriteTag(*L), Stored(36, B, true));
  }
  TSWFDefineBitsLossless Empty;
  // 6 header bytes plus a 7-byte body of id, format, width and height, with no colour table byte
  // for a default-built tag.
  EXPECT_EQ(WriteTag(Empty).size(), 6u + 7);
  EXPECT_EQ(Empty.MinVersion(), 2);
  EXPECT_EQ(TSWFDefineBitsLossless2().MinVersion(), 3);
}

TEST(BitmapsXML, LosslessFormatNames) {
  struct Case {
    uint8_t Format;
    bool Alpha;
    const char* Name;
  } Cases[] = {{3, false, "8bit"}, {4, false, "15bit"}, {5, false, "24bit"}, {3, true, "8bit"},
               {4, true, "15bit"}, {5, true, "32bit"}, {7, false, "7"},     {0, true, "0"}};
  // Formats 3, 4 and 5 are named, 5 as 32bit only with alpha; other numbers are written as decimal
  // text, and every name here maps back to its number.
  TXMLReadWriteSettings S = InlineSettings();
  for (const Case& C : Cases) {
    std::unique_ptr<TSWFDefineBitsLossless> T;
    if (C.Alpha) T = std::make_unique<TSWFDefineBitsLossless2>();
    else T = std::make_unique<TSWFDefineBitsLossless>();
    T->BitmapFormat = C.Format;
    TXMLDocument Doc;
    TXMLNode N = Doc.AddRoot("x");
    T->WriteToXML(N, S);
    EXPECT_EQ(N.GetString("BitmapFormat"), C.Name);
    EXPECT_EQ(BitmapFormatFromName(C.Name), C.Format) << C.Name;
  }
  // Lookup ignores case; "truecolour" and "300" both give 2.
  EXPECT_EQ(BitmapFormatFromName("8BIT"), 3);
  EXPECT_EQ(BitmapFormatFromName("32Bit"), 5);
  EXPECT_EQ(BitmapFormatFromName("truecolour"), 2);
  EXPECT_EQ(BitmapFormatFromName("300"), 2);
}

TEST(BitmapsXML, InlinePayloads) {
  TXMLReadWriteSettings S = InlineSettings();
  TXMLDocument Doc;
  // Inline hex is read regardless of case and written upper case; a DefineBits read from XML has
  // JPEGMarkers set.
  Doc.LoadFromString("<DefineBits ID=\"3\">0aFF</DefineBits>");
  TSWFDefineBits T;
  T.ReadFromXML(Doc.DocumentElement(), S);
  EXPECT_EQ(T.Data, (Bytes{0x0A, 0xFF}));
  EXPECT_TRUE(T.JPEGMarkers);
  std::string XML;
  ThroughXML(T, S, &XML);
  EXPECT_EQ(XML, "<DefineBits ID=\"3\">0AFF</DefineBits>");

  TSWFDefineBitsLossless L;
  L.CharacterID = 4, L.BitmapFormat = 3, L.BitmapWidth = 2, L.BitmapHeight = 1, L.BitmapColorTableSize = 9;
  L.Data = {1, 2};
  auto L2 = ThroughXML(L, S, &XML);
  // Lossless attributes come in the order ID, Width, Height, BitmapFormat, BitmapColorTableSize,
  // with the payload in a Data child.
  EXPECT_EQ(XML, "<DefineBitsLossless ID=\"4\" Width=\"2\" Height=\"1\" BitmapFormat=\"8bit\" "
                 "BitmapColorTableSize=\"9\"><Data>0102</Data></DefineBitsLossless>");
  EXPECT_EQ(WriteTag(*L2), WriteTag(L));

  // JPEG3: nothing but the id without payload; the JPEG part survives without alpha data.
  TSWFDefineBitsJPEG3 J;
  J.CharacterID = 5;
  ThroughXML(J, S, &XML);
  // An empty JPEG3 writes only its ID; JPEGMarkers shows as an attribute in the third form, where
  // it is false.
  EXPECT_EQ(XML, "<DefineBitsJPEG3 ID=\"5\"/>");
  J.Data = {1, 2, 3};
  auto J2 = ThroughXML(J, S, &XML);
  EXPECT_EQ(XML, "<DefineBitsJPEG3 ID=\"5\"><Data>010203</Data></DefineBitsJPEG3>");
  EXPECT_EQ(J2->Data, J.Data);
  J.AlphaData = {4};
  J.JPEGMarkers = false;
  J2 = ThroughXML(J, S, &XML);
  EXPECT_EQ(XML, "<DefineBitsJPEG3 ID=\"5\" JPEGMarkers=\"false\"><Data>010203</Data><AlphaData>04</AlphaData></DefineBitsJPEG3>");
  EXPECT_EQ(WriteTag(*J2), WriteTag(J));

  Doc.LoadFromString("<DefineBitsLossless Width=\"1\" Height=\"1\" BitmapFormat=\"8bit\"/>");
  // This element, with no ID and no Data, is refused with EConvertError.
  EXPECT_THROW(L.ReadFromXML(Doc.DocumentElement(), S), EConvertError);
}

TEST(BitmapsCopy, AssignIsDeep) {
  TSWFDefineBitsJPEG3 J;
  J.CharacterID = 3, J.Data = {1, 2}, J.AlphaData = {3}, J.JPEGMarkers = false, J.OwnsAlphaData = false;
  // Clone copies every field into separate buffers, so the writes to J.Data and J.AlphaData after
  // it leave K unchanged.
  auto C = J.Clone();
  auto* K = dynamic_cast<TSWFDefineBitsJPEG3*>(C.get());
  ASSERT_NE(K, nullptr);
  J.Data[0] = 9, J.AlphaData[0] = 9;
  EXPECT_EQ(K->CharacterID, 3);
  EXPECT_EQ(K->Data, (Bytes{1, 2}));
  EXPECT_EQ(K->AlphaData, (Bytes{3}));
  EXPECT_FALSE(K->JPEGMarkers);
  EXPECT_FALSE(K->OwnsAlphaData);

  // A source with write handlers gives the handlers only.
  J.OnAlphaDataWrite = [](TSWFObject&, TBitsEngine& BE) { BE.WriteByte(0x77); };
  TSWFDefineBitsJPEG3 H;
  // Assign from a source with OnAlphaDataWrite copies the handler, not AlphaData; the last written
  // byte comes from the handler.
  H.Assign(J);
  EXPECT_TRUE(H.AlphaData.empty());
  EXPECT_EQ(WriteTag(H).back(), 0x77);

  TSWFDefineBitsLossless2 L;
  L.CharacterID = 1, L.BitmapFormat = 3, L.BitmapWidth = 4, L.BitmapHeight = 5, L.BitmapColorTableSize = 6, L.Data = {7};
  auto LC = L.Clone();
  EXPECT_EQ(WriteTag(*LC), WriteTag(L));
}

// A folder of its own under the temporary directory, removed afterwards.
struct TTempDir {
  // Stays empty when mkdtemp fails, and the destructor then removes nothing.
  std::string Path;
  TTempDir() {
    std::string T = GetTempDirectory() + "quire-bitmaps-XXXXXX";
    // mkdtemp fills in the XXXXXX in the buffer itself, so T then names the directory it created.
    if (mkdtemp(T.data())) Path = T;
  }
  ~TTempDir() {
    std::error_code E;
    // The error_code overload reports failure through E instead of throwing from the destructor.
    if (!Path.empty()) std::filesystem::remove_all(Path, E);
  }
};

TEST(BitmapsXML, DataFiles) {
  TTempDir Dir;
  ASSERT_FALSE(Dir.Path.empty());
  TXMLReadWriteSettings S;
  S.BaseDir = Dir.Path;
  // Files go to DataDir and are named in the XML relative to BaseDir. The first two tags get
  // image0 and image1, and FileCounter is 4 after four tags.
  S.DataDir = Dir.Path + "/data";

  TSWFDefineBits B;
  B.CharacterID = 1, B.Data = {1, 2, 3};
  TSWFDefineBitsJPEG3 J;
  J.CharacterID = 2, J.Data = {4, 5}, J.AlphaData = {6, 7, 8};
  TSWFDefineBitsLossless L;
  L.CharacterID = 3, L.BitmapFormat = 5, L.BitmapWidth = 1, L.BitmapHeight = 1, L.Data = {9};
  TSWFJPEGTables T;
  T.Data = {10, 11};

  std::string XML;
  auto B2 = ThroughXML(B, S, &XML);
  EXPECT_EQ(XML, "<DefineBits ID=\"1\" File=\"data/image0.dat\"/>");
  EXPECT_EQ(ReadFileBytes(Dir.Path + "/data/image0.dat"), B.Data);
  EXPECT_EQ(B2->Data, B.Data);
  auto J2 = ThroughXML(J, S, &XML);
  EXPECT_EQ(XML, "<DefineBitsJPEG3 ID=\"2\" File=\"data/image1.dat\" Alpha=\"3\"/>");
  // JPEG3 stores Data then AlphaData in one file, and Alpha gives the alpha byte count: 2 + 3 = 5
  // bytes.
  EXPECT_EQ(ReadFileBytes(Dir.Path + "/data/image1.dat"), (Bytes{4, 5, 6, 7, 8}));
  EXPECT_EQ(WriteTag(*J2), WriteTag(J));
  EXPECT_EQ(WriteTag(*ThroughXML(L, S)), WriteTag(L));
  EXPECT_EQ(WriteTag(*ThroughXML(T, S)), WriteTag(T));
  EXPECT_EQ(S.FileCounter, 4);

  // A missing file gives an empty payload; an "Alpha" beyond the file is refused.
  TXMLDocument Doc;
  Doc.LoadFromString("<DefineBitsJPEG3 ID=\"2\" File=\"data/none.dat\" Alpha=\"3\"/>");
  TSWFDefineBitsJPEG3 Missing;
  Missing.ReadFromXML(Doc.DocumentElement(), S);
  EXPECT_TRUE(Missing.Data.empty());
  EXPECT_TRUE(Missing.AlphaData.empty());
  Doc.LoadFromString("<DefineBitsLossless2 ID=\"2\" Width=\"1\" Height=\"1\" BitmapFormat=\"32bit\" File=\"data/none.dat\"/>");
  TSWFDefineBitsLossless2 M2;
  M2.ReadFromXML(Doc.DocumentElement(), S);
  EXPECT_TRUE(M2.Data.empty());
  Doc.LoadFromString("<DefineBitsJPEG3 ID=\"2\" File=\"data/image1.dat\" Alpha=\"6\"/>");
  // Alpha 6 is larger than the 5-byte file, giving EFormatError; a JPEG3 file element with no
  // Alpha gives EConvertError.
  EXPECT_THROW(Missing.ReadFromXML(Doc.DocumentElement(), S), EFormatError);
  Doc.LoadFromString("<DefineBitsJPEG3 ID=\"2\" File=\"data/image1.dat\"/>");
  EXPECT_THROW(Missing.ReadFromXML(Doc.DocumentElement(), S), EConvertError);
}

} // namespace
