/*
 * Tests for the sound and video tags. Each test reads a hand-built body through Read, writes it
 * back with Body or WriteTag and compares the bytes. It then sends the tag through ThroughXML to
 * check both the XML text and that the reread tag writes the same body. InlineSettings keeps
 * payloads as hex inside the XML, while DataFiles uses default settings that write payloads to
 * files under a temporary directory. The last test runs binary and XML round-trip checks over
 * every media tag of a movie corpus, when one is found.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <map>

#include "platform/Files.h"
#include "swf/core/XmlHelpers.h"
#include "swf/reader/TagCheck.h"
#include "swf/tags/SoundVideo.h"
#include "test_support.h"

using namespace quire;
using quire::test::Bytes;

namespace {

// Reads a tag of type T from a bare body with no tag header: the stream points at the caller's
// bytes and BodySize is set to their length before ReadFromStream. Compression only matters for
// TSWFSoundStreamBlock, whose layout depends on the stream head. With the default 0 the block
// keeps its whole body as payload. With 2 it reads SampleCount and SeekSamples first.
template <class T> std::unique_ptr<T> Read(const Bytes& Body, uint8_t Compression = 0) {
  auto O = std::make_unique<T>();
  if constexpr (std::is_same_v<T, TSWFSoundStreamBlock>) O->StreamSoundCompression = Compression;
  TMemoryStream M;
  M.SetPointer(Body.data(), static_cast<int64_t>(Body.size()));
  TBitsEngine BE(M);
  O->BodySize = static_cast<uint32_t>(Body.size());
  O->ReadFromStream(BE);
  return O;
}

// Writes only the tag body, without a header, so results compare directly with the bodies given to
// Read.
Bytes Body(TSWFObject& T) {
  TMemoryStream M;
  TBitsEngine BE(M);
  T.WriteTagBody(BE);
  BE.FlushLastByte(true);
  return M.TakeBytes();
}

// Writes the whole tag, header included, so a test can see which header form was chosen.
Bytes WriteTag(TSWFObject& T) {
  TMemoryStream M;
  TBitsEngine BE(M);
  T.WriteToStream(BE);
  return M.TakeBytes();
}

// Sends the tag through XML text. It writes under a root named for the tag, optionally copies that
// node's XML into *XML, saves the document to a string and parses it into a second document, then
// reads a fresh T. Because the round trip goes through the string, only what the XML text carries
// reaches the result.
template <class T> std::unique_ptr<T> ThroughXML(T& Tag, TXMLReadWriteSettings& S, std::string* XML = nullptr) {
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

// Settings with no external kinds, so payloads are written inline as hex (as in "FFFB90") instead
// of to data files.
TXMLReadWriteSettings InlineSettings() {
  TXMLReadWriteSettings S;
  S.ExternalKinds.clear();
  return S;
}

TEST(StartSound, FullSoundInfoLayout) {
  // id 0x0102; flags: SyncStop, envelope, loops, out-point, in-point.
  Bytes B = {0x02, 0x01, 0x2F, 10, 0, 0, 0, 20, 0, 0, 0, 3, 0, 2,
             1, 0, 0, 0, 0x10, 0, 0x20, 0, 2, 0, 0, 0, 0x30, 0, 0x40, 0};
  // The body is laid out as the id, the flag byte, in-point 10 and out-point 20 (4 bytes each),
  // loop count 3 (2 bytes) and envelope count 2. Two 8-byte records follow, each a 4-byte position
  // and 2-byte left and right levels.
  auto T = Read<TSWFStartSound>(B);
  EXPECT_EQ(T->SoundId, 0x0102);
  EXPECT_TRUE(T->SyncStop);
  EXPECT_FALSE(T->SyncNoMultiple);
  EXPECT_EQ(T->InPoint(), 10u);
  EXPECT_EQ(T->OutPoint(), 20u);
  EXPECT_EQ(T->LoopCount(), 3);
  ASSERT_EQ(T->SoundEnvelopes.size(), 2u);
  EXPECT_EQ(T->SoundEnvelopes[1], (TSWFSoundEnvelope{0x30, 2, 0x40}));
  // The write must reproduce the input exactly, so the flag byte written must match the fields
  // read.
  EXPECT_EQ(Body(*T), B);
  TXMLReadWriteSettings S = InlineSettings();
  std::string XML;
  auto X = ThroughXML(*T, S, &XML);
  // ID 258 is 0x0102. The flags appear as attributes and each envelope point as its own element,
  // with no count attribute.
  EXPECT_EQ(XML, "<StartSound ID=\"258\" SyncStop=\"true\" SyncNoMultiple=\"false\" LoopCount=\"3\" InPoint=\"10\" "
                 "OutPoint=\"20\"><Envelope Pos44=\"1\" LeftLevel=\"16\" RightLevel=\"32\"/>"
                 "<Envelope Pos44=\"2\" LeftLevel=\"48\" RightLevel=\"64\"/></StartSound>");
  EXPECT_EQ(Body(*X), B);
  auto C = T->Clone();
  EXPECT_EQ(Body(*C), B);
  // Assign copies, it does not add to what the target held.
  C->Assign(*T);
  EXPECT_EQ(Body(*C), B);
}

TEST(StartSound, FlagsFollowContent) {
  // In-point flag with a stored 0: the flag drops and the field is not written again.
  auto T = Read<TSWFStartSound>({1, 0, 0x01, 0, 0, 0, 0});
  // The in-point flag over a stored 0 is already cleared by the read, while the envelope flag over
  // zero points survives the read and is only cleared by the write.
  EXPECT_FALSE(T->HasInPoint);
  EXPECT_EQ(Body(*T), (Bytes{1, 0, 0x00}));
  // Envelope flag with no points: no count byte, and the flag stays clear.
  auto E = Read<TSWFStartSound>({1, 0, 0x08, 0});
  EXPECT_TRUE(E->HasEnvelope);
  EXPECT_EQ(Body(*E), (Bytes{1, 0, 0x00}));
  EXPECT_FALSE(E->HasEnvelope);
  // Setters keep the flags.
  TSWFStartSound S;
  S.SetLoopCount(2);
  EXPECT_TRUE(S.HasLoops);
  S.SetLoopCount(0);
  EXPECT_FALSE(S.HasLoops);
  S.SyncNoMultiple = true;
  S.SetOutPoint(1);
  // SyncNoMultiple (0x10) and the out-point flag (0x02) give flag byte 0x12, followed by the
  // 4-byte out-point 1. The loop flag cleared by SetLoopCount(0) adds no loop field.
  EXPECT_EQ(Body(S), (Bytes{0, 0, 0x12, 1, 0, 0, 0}));
  // The count is one byte.
  S.HasEnvelope = true;
  S.SoundEnvelopes.resize(256);
  // 256 points do not fit the one-byte count, so writing throws EFormatError.
  EXPECT_THROW(Body(S), EFormatError);
}

// Bodies that cannot hold what their fields announce are refused with a message naming the tag.
TEST(SoundVideoRead, ShortBodiesRaiseFormatError) {
  // Each case pairs a reader with a body too short for what its earlier bytes announce, plus a
  // substring the error must contain. In the third case the envelope count of 200 is followed by
  // points from body byte 4 (after the 2-byte id, flag byte and count byte). At 8 bytes each they
  // need 1600 bytes, and 12 − 4 = 8 remain.
  struct Case {
    std::function<void(const Bytes&)> Read;
    Bytes Body;
    const char* Expect;
  } Cases[] = {
      {[](const Bytes& B) { Read<TSWFStartSound>(B); }, {1, 0}, "StartSound (tag 15): the sound id and flags"},
      {[](const Bytes& B) { Read<TSWFStartSound>(B); }, {1, 0, 0x02, 1, 2}, "OutPoint at body byte 3 needs 4 bytes, 2 left"},
      {[](const Bytes& B) { Read<TSWFStartSound>(B); }, {1, 0, 0x08, 200, 0, 0, 0, 0, 0, 0, 0, 0}, "the envelope points at body byte 4 needs 1600 bytes, 8 left"},
      {[](const Bytes& B) { Read<TSWFDefineSound>(B); }, {1, 0, 0x20, 0, 0, 0}, "DefineSound (tag 14): the sound header"},
      {[](const Bytes& B) { Read<TSWFDefineSound>(B); }, {1, 0, 0x20, 0, 0, 0, 0, 9}, "SeekSamples at body byte 7"},
      {[](const Bytes& B) { Read<TSWFSoundStreamHead>(B); }, {0, 0, 0}, "SoundStreamHead (tag 18): the stream header"},
      {[](const Bytes& B) { Read<TSWFSoundStreamHead2>(B); }, {0, 0x20, 0, 0, 1}, "SoundStreamHead2 (tag 45): LatencySeek"},
      {[](const Bytes& B) { Read<TSWFSoundStreamBlock>(B, 2); }, {1, 0, 0}, "SoundStreamBlock (tag 19): SampleCount and SeekSamples"},
      {[](const Bytes& B) { Read<TSWFDefineVideoStream>(B); }, Bytes(9), "DefineVideoStream (tag 60): the video stream header"},
      {[](const Bytes& B) { Read<TSWFVideoFrame>(B); }, {1, 0, 0}, "VideoFrame (tag 61): the stream id and frame number"},
  };
  // A case passes only when EFormatError carries the expected text. A read that returns is
  // reported as a failure, and any other exception escapes the loop and fails the test.
  for (const Case& C : Cases) {
    try {
      C.Read(C.Body);
      ADD_FAILURE() << C.Expect << ": no error";
    } catch (const EFormatError& E) {
      EXPECT_NE(std::string(E.what()).find(C.Expect), std::string::npos) << E.what();
    }
  }
}

TEST(SoundStreamHead, MP3HeadAndVersions) {
  // MP3 (compression 2) from a 4-byte body: LatencySeek 0, written back with its 2 bytes.
  auto T = Read<TSWFSoundStreamHead>({0x0A, 0x2E, 0x40, 0x02});
  EXPECT_EQ(T->PlaybackSoundRate, 2);
  EXPECT_TRUE(T->PlaybackSoundSize);
  EXPECT_FALSE(T->PlaybackSoundType);
  EXPECT_EQ(T->StreamSoundCompression, 2);
  EXPECT_EQ(T->StreamSoundRate, 3);
  EXPECT_TRUE(T->StreamSoundSize);
  EXPECT_FALSE(T->StreamSoundType);
  EXPECT_EQ(T->StreamSoundSampleCount, 0x240);
  EXPECT_EQ(T->LatencySeek, 0);
  // The body grows from 4 to 6 bytes because LatencySeek 0 is written for MP3 even though the read
  // found none.
  EXPECT_EQ(Body(*T), (Bytes{0x0A, 0x2E, 0x40, 0x02, 0, 0}));
  Bytes Six = {0x0A, 0x2E, 0x40, 0x02, 0x34, 0x12};
  auto L = Read<TSWFSoundStreamHead2>(Six);
  EXPECT_EQ(L->LatencySeek, 0x1234);
  EXPECT_EQ(Body(*L), Six);
  TXMLReadWriteSettings S = InlineSettings();
  std::string XML;
  EXPECT_EQ(Body(*ThroughXML(*L, S, &XML)), Six);
  EXPECT_EQ(XML, "<SoundStreamHead2><Playback SoundRate=\"2\" SoundSize=\"true\" SoundType=\"false\"/>"
                 "<Stream SoundCompression=\"2\" SoundRate=\"3\" SoundSize=\"true\" SoundType=\"false\" "
                 "SampleCount=\"576\" LatencySeek=\"4660\"/></SoundStreamHead2>");
  // Other compressions have no LatencySeek; reserved bits are written as 0.
  auto P = Read<TSWFSoundStreamHead>({0xF1, 0x31, 5, 0});
  EXPECT_EQ(Body(*P), (Bytes{0x01, 0x31, 5, 0}));

  // Expected MinVersion for each compression. The two head tags agree only for compression 2,
  // where both give 4. For 0, 3 and 6, SoundStreamHead gives 1, while SoundStreamHead2 gives 3, 3
  // and 6.
  struct V {
    uint8_t Compression, Head, Head2;
  } Versions[] = {{0, 1, 3}, {2, 4, 4}, {3, 1, 3}, {6, 1, 6}};
  for (const V& C : Versions) {
    TSWFSoundStreamHead H;
    TSWFSoundStreamHead2 H2;
    H.StreamSoundCompression = H2.StreamSoundCompression = C.Compression;
    EXPECT_EQ(H.MinVersion(), C.Head) << int(C.Compression);
    EXPECT_EQ(H2.MinVersion(), C.Head2) << int(C.Compression);
  }
  // XML with a Playback element but no Stream element is refused with EConvertError.
  TXMLDocument Doc;
  Doc.LoadFromString("<SoundStreamHead><Playback SoundRate=\"0\" SoundSize=\"false\" SoundType=\"false\"/></SoundStreamHead>");
  EXPECT_THROW(P->ReadFromXML(Doc.DocumentElement(), S), EConvertError);
}

TEST(SoundStreamBlock, MP3FieldsOnlyWhenCompressionKnown) {
  // Read with compression 2, this is SampleCount 0x0240 (576), SeekSamples 0xFFFE (signed, so -2)
  // and three bytes of MP3 data.
  Bytes B = {0x40, 0x02, 0xFE, 0xFF, 0xFF, 0xFB, 0x90};
  // Without the stream's compression (as inside a sprite) everything is payload.
  auto Raw = Read<TSWFSoundStreamBlock>(B);
  EXPECT_EQ(Raw->Data, B);
  EXPECT_EQ(Body(*Raw), B);
  auto Mp3 = Read<TSWFSoundStreamBlock>(B, 2);
  EXPECT_EQ(Mp3->SampleCount, 0x240);
  EXPECT_EQ(Mp3->SeekSamples, -2);
  EXPECT_EQ(Mp3->Data, (Bytes{0xFF, 0xFB, 0x90}));
  EXPECT_EQ(Body(*Mp3), B);
  TXMLReadWriteSettings S = InlineSettings();
  std::string XML;
  auto X = ThroughXML(*Mp3, S, &XML);
  EXPECT_EQ(XML, "<SoundStreamBlock SampleCount=\"576\" SeekSamples=\"-2\">FFFB90</SoundStreamBlock>");
  // ThroughXML never sets compression on the new object, so this 2 comes from reading the XML.
  // That is what lets the reread block write SampleCount and SeekSamples again.
  EXPECT_EQ(X->StreamSoundCompression, 2);
  EXPECT_EQ(Body(*X), B);
}

TEST(DefineSound, LayoutAndVersions) {
  // MP3, 44 kHz, 16-bit, stereo; 0x1000 samples; SeekSamples 0x0480; two payload bytes.
  Bytes Mp3 = {5, 0, 0x2F, 0, 0x10, 0, 0, 0x80, 0x04, 0xFF, 0xFB};
  auto T = Read<TSWFDefineSound>(Mp3);
  EXPECT_EQ(T->SoundId, 5);
  EXPECT_EQ(T->SoundFormat, 2);
  EXPECT_EQ(T->SoundRate, 3);
  EXPECT_TRUE(T->SoundSize);
  EXPECT_TRUE(T->SoundType);
  EXPECT_EQ(T->SoundSampleCount, 0x1000u);
  EXPECT_EQ(T->SeekSamples, 0x480);
  EXPECT_EQ(T->Data, (Bytes{0xFF, 0xFB}));
  EXPECT_EQ(Body(*T), Mp3);
  EXPECT_EQ(T->MinVersion(), 4);
  // Other formats have no SeekSamples.
  Bytes Pcm = {5, 0, 0x36, 2, 0, 0, 0, 1, 2};
  auto P = Read<TSWFDefineSound>(Pcm);
  EXPECT_EQ(P->SoundFormat, 3);
  EXPECT_EQ(P->Data, (Bytes{1, 2}));
  EXPECT_EQ(Body(*P), Pcm);
  TXMLReadWriteSettings S = InlineSettings();
  std::string XML;
  EXPECT_EQ(Body(*ThroughXML(*T, S, &XML)), Mp3);
  EXPECT_EQ(XML, "<DefineSound ID=\"5\" SoundFormat=\"2\" SoundRate=\"3\" SoundSize=\"true\" SoundType=\"true\" "
                 "SampleCount=\"4096\" SeekSamples=\"1152\">FFFB</DefineSound>");
  // MinVersion by SoundFormat: formats 2 and 3 need 4, format 6 needs 6, and formats 0, 1 and 11
  // need 1.
  struct V {
    uint8_t Format, Version;
  } Versions[] = {{0, 1}, {1, 1}, {2, 4}, {3, 4}, {6, 6}, {11, 1}};
  for (const V& C : Versions) {
    TSWFDefineSound D;
    D.SoundFormat = C.Format;
    EXPECT_EQ(D.MinVersion(), C.Version) << int(C.Format);
  }
}

TEST(Video, StreamAndFrames) {
  // Deblocking 5, smoothing, codec 3; reserved bits dropped.
  Bytes B = {1, 0, 10, 0, 0x40, 1, 0xF0, 0, 0xFB, 3};
  auto T = Read<TSWFDefineVideoStream>(B);
  EXPECT_EQ(T->NumFrames, 10);
  EXPECT_EQ(T->Width, 320);
  EXPECT_EQ(T->Height, 240);
  EXPECT_EQ(T->VideoFlagsDeblocking, 5);
  EXPECT_TRUE(T->VideoFlagsSmoothing);
  EXPECT_EQ(T->CodecID, 3);
  // MinVersion follows the codec: 3 needs 7, and 2 needs 6, as checked after CodecID changes
  // below.
  EXPECT_EQ(T->MinVersion(), 7);
  Bytes Clean = {1, 0, 10, 0, 0x40, 1, 0xF0, 0, 0x0B, 3};
  EXPECT_EQ(Body(*T), Clean);
  EXPECT_EQ(Body(*Read<TSWFDefineVideoStream>(Clean)), Clean);
  // Always the long header.
  EXPECT_EQ(WriteTag(*T).size(), 6u + 10);
  TXMLReadWriteSettings S = InlineSettings();
  std::string XML;
  EXPECT_EQ(Body(*ThroughXML(*T, S, &XML)), Clean);
  EXPECT_EQ(XML, "<DefineVideoStream ID=\"1\" Width=\"320\" Height=\"240\" NumFrames=\"10\" Codec=\"3\" "
                 "VideoFlagsDeblocking=\"5\" VideoFlagsSmoothing=\"true\"/>");
  T->CodecID = 2;
  EXPECT_EQ(T->MinVersion(), 6);

  // A default frame does not own its data, while both a binary read and an XML read give a frame
  // that does.
  TSWFVideoFrame Fresh;
  EXPECT_FALSE(Fresh.OwnsData);
  Bytes F = {1, 0, 7, 0, 0xAA, 0xBB};
  auto V = Read<TSWFVideoFrame>(F);
  EXPECT_TRUE(V->OwnsData);
  EXPECT_EQ(V->StreamID, 1);
  EXPECT_EQ(V->FrameNum, 7);
  EXPECT_EQ(V->Data, (Bytes{0xAA, 0xBB}));
  EXPECT_EQ(Body(*V), F);
  EXPECT_EQ(Body(*V->Clone()), F);
  auto X = ThroughXML(*V, S, &XML);
  // The frame number is written as the NumFrames attribute.
  EXPECT_EQ(XML, "<VideoFrame ID=\"1\" NumFrames=\"7\">AABB</VideoFrame>");
  EXPECT_EQ(Body(*X), F);
  EXPECT_TRUE(X->OwnsData);
}

// Creates a unique directory with mkdtemp, which fills in the XXXXXX through T.data(). Path stays
// empty if creation fails. The destructor removes the whole tree through the error_code overload,
// so it does not throw.
struct TTempDir {
  std::string Path;
  TTempDir() {
    std::string T = GetTempDirectory() + "quire-sound-XXXXXX";
    if (mkdtemp(T.data())) Path = T;
  }
  ~TTempDir() {
    std::error_code E;
    if (!Path.empty()) std::filesystem::remove_all(Path, E);
  }
};

TEST(SoundVideoXML, DataFiles) {
  TTempDir Dir;
  ASSERT_FALSE(Dir.Path.empty());
  // Default settings keep their external kinds, so payloads go to files under DataDir. The File
  // attribute holds the path relative to BaseDir, with FilePrefix starting each file name.
  TXMLReadWriteSettings S;
  S.BaseDir = Dir.Path;
  S.DataDir = Dir.Path + "/media";
  S.FilePrefix = "m_";

  TSWFDefineSound D;
  D.SoundId = 1, D.SoundFormat = 3, D.Data = {1, 2, 3};
  TSWFSoundStreamBlock B;
  B.Data = {4, 5};
  TSWFVideoFrame V;
  V.StreamID = 2, V.Data = {6};
  std::string XML;
  auto D2 = ThroughXML(D, S, &XML);
  EXPECT_EQ(XML, "<DefineSound ID=\"1\" SoundFormat=\"3\" SoundRate=\"0\" SoundSize=\"false\" SoundType=\"false\" "
                 "SampleCount=\"0\" File=\"media/m_sound0.dat\"/>");
  // The file holds the raw payload, and reading the XML back loads it again.
  EXPECT_EQ(ReadFileBytes(Dir.Path + "/media/m_sound0.dat"), D.Data);
  EXPECT_EQ(D2->Data, D.Data);
  EXPECT_EQ(ThroughXML(B, S)->Data, B.Data);
  auto V2 = ThroughXML(V, S, &XML);
  EXPECT_EQ(XML, "<VideoFrame ID=\"2\" NumFrames=\"0\" File=\"media/m_video2.dat\"/>");
  EXPECT_EQ(V2->Data, V.Data);
  // Only the kinds set external go to files.
  S.ExternalKinds = {dkSound};
  ThroughXML(V, S, &XML);
  EXPECT_EQ(XML, "<VideoFrame ID=\"2\" NumFrames=\"0\">06</VideoFrame>");

  // A missing file gives an empty payload and no error.
  TXMLDocument Doc;
  Doc.LoadFromString("<DefineSound ID=\"1\" SoundFormat=\"3\" SoundRate=\"0\" SoundSize=\"false\" SoundType=\"false\" "
                     "SampleCount=\"0\" File=\"media/gone.dat\"/>");
  TSWFDefineSound M;
  M.ReadFromXML(Doc.DocumentElement(), S);
  EXPECT_TRUE(M.Data.empty());
  // The File attribute takes precedence over the inline text: the file is missing, yet the
  // element's hex 0102 is not used, the payload stays empty and the frame still owns it.
  Doc.LoadFromString("<VideoFrame ID=\"2\" NumFrames=\"0\" File=\"gone.dat\">0102</VideoFrame>");
  TSWFVideoFrame MV;
  MV.ReadFromXML(Doc.DocumentElement(), S);
  EXPECT_TRUE(MV.Data.empty());
  EXPECT_TRUE(MV.OwnsData);
}

// Every bitmap, sound and video tag of the corpus (sprites' nested tags included) reads, writes
// back and goes through XML as the same tag.
TEST(MediaCorpus, EveryTagRoundTrips) {
  std::string Dir = quire::test::CorpusDir();
  if (Dir.empty()) GTEST_SKIP() << "corpus not found";
  // The bitmap codes, plus 14, 15, 18, 19, 45, 60 and 61, which this file reads as DefineSound,
  // StartSound, SoundStreamHead, SoundStreamBlock, SoundStreamHead2, DefineVideoStream and
  // VideoFrame.
  const uint16_t Codes[] = {6, 8, 20, 21, 35, 36, 14, 15, 18, 19, 45, 60, 61};
  // Per-tag counts indexed by result value, in the identical/equivalent/different/failed order
  // printed at the end.
  struct Tally {
    int Bin[4] = {}, XML[4] = {};
  };
  std::map<std::string, Tally> Counts;
  int Movies = 0;
  for (const char* Sub : {"/samples", "/movies"}) {
    for (const std::string& File : quire::test::FindMovies(Dir + Sub)) {
      std::vector<quire::test::RawTag> Tags;
      // Files whose tags cannot be listed are skipped and are not counted as movies.
      if (!quire::test::ReadRawTags(File, Tags)) continue;
      ++Movies;
      for (const quire::test::RawTag& T : Tags) {
        if (std::find(std::begin(Codes), std::end(Codes), T.Code) == std::end(Codes)) continue;
        TTagCheckOptions Opt;
        Opt.Version = T.Version;
        auto Sz = static_cast<uint32_t>(T.Body.size());
        // Each tag is checked as stored, with its own header form and its movie's version.
        TTagCheckResult B = CheckTagBinary(T.Code, T.Body.data(), Sz, T.LongHeader, Opt);
        TTagCheckResult X = CheckTagXML(T.Code, T.Body.data(), Sz, T.LongHeader, Opt);
        Tally& C = Counts[GetTagName(T.Code)];
        ++C.Bin[int(B.Result)];
        ++C.XML[int(X.Result)];
        EXPECT_TRUE(B.Result == TTagCheck::Identical || B.Result == TTagCheck::Equivalent)
            << File << ": " << GetTagName(T.Code) << " binary " << TagCheckName(B.Result) << ": " << B.Message;
        EXPECT_TRUE(X.Result == TTagCheck::Identical || X.Result == TTagCheck::Equivalent)
            << File << ": " << GetTagName(T.Code) << " XML " << TagCheckName(X.Result) << ": " << X.Message;
      }
    }
  }
  // At least one movie must have been read, so an unreadable corpus directory fails instead of
  // passing with no checks.
  EXPECT_GT(Movies, 0);
  std::cout << "media tags in " << Movies << " movies (identical/equivalent/different/failed)\n";
  for (auto& [Name, C] : Counts)
    std::cout << "  " << std::left << std::setw(20) << Name << " binary " << C.Bin[0] << "/" << C.Bin[1] << "/"
              << C.Bin[2] << "/" << C.Bin[3] << "  XML " << C.XML[0] << "/" << C.XML[1] << "/" << C.XML[2] << "/"
              << C.XML[3] << "\n";
}

} // namespace
