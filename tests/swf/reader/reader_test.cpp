#include <gtest/gtest.h>

#include "swf/reader/StreamReader.h"
#include "swf/tags/ByteCodeTag.h"
#include "test_support.h"

using namespace quire;
using quire::test::Bytes;

namespace {

// A plain movie: 550x400 frame, 24 fps, one frame; Body appended after the header.
Bytes Movie(const Bytes& Body, bool Compressed = false, uint8_t Version = 8) {
  Bytes Rest = {0x78, 0x00, 0x05, 0x5F, 0x00, 0x00, 0x0F, 0xA0, 0x00, 0x00, 0x18, 0x01, 0x00};
  Rest.insert(Rest.end(), Body.begin(), Body.end());
  uint32_t Len = static_cast<uint32_t>(8 + Rest.size());
  Bytes M = {static_cast<uint8_t>(Compressed ? 'C' : 'F'), 'W', 'S', Version, static_cast<uint8_t>(Len), static_cast<uint8_t>(Len >> 8),
             static_cast<uint8_t>(Len >> 16), static_cast<uint8_t>(Len >> 24)};
  if (Compressed) Rest = ZCompress(Rest.data(), Rest.size());
  M.insert(M.end(), Rest.begin(), Rest.end());
  return M;
}

void Load(TSWFStreamReader& R, const Bytes& B) {
  TMemoryStream M;
  M.SetPointer(B.data(), static_cast<int64_t>(B.size()));
  R.LoadFromStream(M);
}

const Bytes SimpleBody = {0x43, 0x02, 0xFF, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00}; // background, ShowFrame, End

TEST(MovieHeader, SignatureCheck) {
  struct {
    Bytes In;
    bool Valid;
  } Cases[] = {{{'F', 'W', 'S'}, false}, {{'f', 'w', 's', 8}, false}, {{'Z', 'W', 'S', 13}, false}, {{'F', 'W', 'S', 8}, true}};
  for (auto& C : Cases) {
    TSWFStreamReader R;
    TMemoryStream M;
    M.SetPointer(C.In.data(), static_cast<int64_t>(C.In.size()));
    EXPECT_EQ(R.CheckSignature(M), C.Valid);
    EXPECT_EQ(R.HeaderValid, C.Valid);
  }
}

TEST(MovieHeader, PlainAndCompressedLoads) {
  for (bool Z : {false, true}) {
    TSWFStreamReader R;
    Load(R, Movie(SimpleBody, Z, 5));
    ASSERT_TRUE(R.HeaderValid);
    EXPECT_EQ(R.Compressed(), Z);
    EXPECT_EQ(R.Version(), 5); // the load stores the version as read, even for CWS
    EXPECT_EQ(R.GetFrameRect(), (TRect{0, 0, 11000, 8000}));
    EXPECT_EQ(R.FrameRate, 0x1800);
    EXPECT_EQ(R.FrameCount, 1);
    EXPECT_EQ(R.GetBody().Size(), static_cast<int64_t>(SimpleBody.size()));
    R.SetUsePixels(true);
    EXPECT_EQ(R.GetFrameRect(), (TRect{0, 0, 550, 400}));
  }
}

TEST(MovieHeader, PixelsTruncateTowardZero) {
  TSWFStreamReader R;
  R.FrameRect = {-30, 0, 30, 0};
  R.SetUsePixels(true);
  EXPECT_EQ(R.GetFrameRect(), (TRect{-1, 0, 1, 0}));
}

TEST(MovieHeader, VersionCompressionAndRate) {
  TSWFStreamReader R;
  EXPECT_EQ(R.Version(), 5);
  R.SetCompressed(true);
  EXPECT_EQ(R.Version(), 6);
  R.SetVersion(4);
  EXPECT_EQ(R.Version(), 6);
  R.SetCompressed(false);
  R.SetVersion(4);
  EXPECT_EQ(R.Version(), 4);
  R.SetFrameRate(12.5f);
  EXPECT_EQ(R.FrameRate, 0x0C80);
  R.SetFrameRate(29.97f);
  EXPECT_EQ(R.FrameRate, 0x1DF8);
  TSWFStreamReader Sized(0, 0, 550, 400, 24, true);
  EXPECT_EQ(Sized.FrameRect, (TRect{0, 0, 11000, 8000}));
  EXPECT_EQ(Sized.GetFrameRect(), (TRect{0, 0, 550, 400}));
  EXPECT_EQ(Sized.FrameRate, 0x1800);
  EXPECT_EQ(Sized.Version(), 5);
}

TEST(MovieHeader, EmptyBodyStaysEmpty) {
  TSWFStreamReader R;
  Load(R, Movie({}));
  EXPECT_TRUE(R.HeaderValid);
  EXPECT_EQ(R.GetBody().Size(), 0);
}

TEST(MovieHeader, DamagedInputsRaise) {
  Bytes Good = Movie(SimpleBody, true);
  Bytes Truncated(Good.begin(), Good.begin() + 14);
  Bytes Corrupt = Good;
  for (size_t I = 10; I < Corrupt.size(); ++I) Corrupt[I] ^= 0xA5;
  Bytes Huge = Good;
  Huge[4] = Huge[5] = Huge[6] = Huge[7] = 0xFF; // 4 GiB claimed by a few bytes
  Bytes TooShort = Good;
  TooShort[4] = 4, TooShort[5] = TooShort[6] = TooShort[7] = 0;
  for (const Bytes* B : {&Truncated, &Corrupt, &Huge, &TooShort}) {
    TSWFStreamReader R;
    EXPECT_THROW(Load(R, *B), EQuireError);
  }
  // A setting raises the inflate cap: then the forged length is caught by the data running short.
  TSWFStreamReader R;
  R.MaxInflatedSize = 1ull << 33;
  EXPECT_THROW(Load(R, Huge), EReadError);
}

// The header's length, not the zlib stream's end, bounds the body: a stream that inflates to more
// gives the claimed bytes; one that inflates to fewer is an error naming both counts.
TEST(MovieHeader, CompressedLengthAgainstTheStream) {
  Bytes Good = Movie(SimpleBody, true);
  Bytes Shorter = Good, Longer = Good;
  Shorter[4] -= 3; // the last three body bytes (ShowFrame's second byte and End) left out
  Longer[4] += 5;
  TSWFStreamReader R;
  Load(R, Shorter);
  EXPECT_EQ(R.GetBody().Size(), static_cast<int64_t>(SimpleBody.size()) - 3);
  TSWFStreamReader L;
  try {
    Load(L, Longer);
    ADD_FAILURE() << "a length beyond the stream loaded";
  } catch (const EReadError& E) {
    EXPECT_NE(std::string(E.what()).find("but the header says " + std::to_string(Longer[4])), std::string::npos) << E.what();
  }
}

// ---- tag framing ----

TEST(TagFraming, HeadersByRule) {
  using quire::test::Written;
  EXPECT_EQ(Written([](TBitsEngine& B) { TSWFShowFrame().WriteToStream(B); }), (Bytes{0x40, 0x00}));
  EXPECT_EQ(Written([](TBitsEngine& B) { TSWFEnd().WriteToStream(B); }), (Bytes{0x00, 0x00}));
  auto Raw = [](uint16_t Code, size_t Len) {
    auto T = CreateSWFObject(Code);
    auto* B = dynamic_cast<TSWFByteCodeTag*>(T.get());
    if (!B) {
      B = new TSWFByteCodeTag;
      B->RawTagID = Code;
      T.reset(B);
    }
    B->Data.assign(Len, 0xAA);
    return quire::test::Written([&](TBitsEngine& E) { T->WriteToStream(E); });
  };
  Bytes B62 = Raw(200, 62);
  EXPECT_EQ(B62.size(), 64u);
  EXPECT_EQ(B62[0], static_cast<uint8_t>((200 << 6) + 62));
  Bytes B63 = Raw(200, 63);
  EXPECT_EQ(B63.size(), 69u);
  EXPECT_EQ((Bytes(B63.begin(), B63.begin() + 6)), (Bytes{0x3F, 0x32, 63, 0, 0, 0}));
  Bytes L = Raw(20, 10);
  EXPECT_EQ((Bytes(L.begin(), L.begin() + 6)), (Bytes{0x3F, 0x05, 10, 0, 0, 0}));
  Bytes Empty = Raw(200, 0);
  EXPECT_EQ(Empty, (Bytes{0x00, 0x32}));
}

TEST(TagFraming, ReadHeaderAndFactory) {
  Bytes B = {0x3F, 0x00, 0x05, 0x00, 0x00, 0x00};
  TMemoryStream M;
  M.SetPointer(B.data(), 6);
  TBitsEngine BE(M);
  TSWFTagHeader H = ReadTagHeader(BE);
  EXPECT_EQ(H.Code, 0);
  EXPECT_EQ(H.Length, 5u);
  EXPECT_TRUE(H.Long);
  for (uint16_t Code : {3, 200}) {
    auto T = CreateSWFObject(Code);
    auto* Raw = dynamic_cast<TSWFByteCodeTag*>(T.get());
    ASSERT_NE(Raw, nullptr);
    EXPECT_EQ(Raw->RawTagID, Code);
    EXPECT_EQ(Raw->TagID, 240);
    EXPECT_EQ(Raw->Description, "Uniknow tag");
    EXPECT_EQ(T->MinVersion(), 1);
  }
  // The factory table names a class for each of the 56 codes.
  int Named = 0;
  for (int Code = 0; Code < 1024; ++Code)
    if (std::string(TagClassName(static_cast<uint16_t>(Code))) != "TSWFByteCodeTag") ++Named;
  EXPECT_EQ(Named, 56);
  EXPECT_STREQ(TagClassName(39), "TSWFDefineSprite");
  EXPECT_NE(dynamic_cast<TSWFShowFrame*>(CreateSWFObject(1).get()), nullptr);
}

// ---- tag index ----

// Entries A, ShowFrame, B, C, ShowFrame, D, E, ShowFrame, End with the given codes.
void Index(TSWFStreamReader& R, const std::vector<uint16_t>& Codes) {
  R.Tags.clear();
  for (uint16_t C : Codes) R.Tags.push_back(std::make_unique<TSWFTagInfo>(C, false));
}

std::vector<uint16_t> Codes(const TSWFStreamReader& R) {
  std::vector<uint16_t> C;
  for (auto& E : R.Tags) C.push_back(E->TagID);
  return C;
}

TEST(TagIndex, FrameIndex) {
  TSWFStreamReader R;
  EXPECT_EQ(R.FrameIndex(3), 0);
  Index(R, {9, 1, 2, 2, 1, 2, 2, 1, 0});
  int Expect[] = {0, 1, 4, 7, 8};
  for (uint16_t F = 0; F < 5; ++F) EXPECT_EQ(R.FrameIndex(F), Expect[F]) << F;
}

TEST(TagIndex, MoveDefinitions) {
  // A=9, B=6, C=2, D=2, E=6 (B and E are media definitions), tagged by position for the check.
  TSWFStreamReader R;
  auto Build = [&] {
    Index(R, {9, 1, 6, 2, 1, 2, 6, 1, 0});
    for (size_t I = 0; I < R.Tags.size(); ++I) R.Tags[I]->Position = static_cast<int32_t>(I);
  };
  auto Order = [&] {
    std::vector<int> P;
    for (auto& E : R.Tags) P.push_back(E->Position);
    return P;
  };
  Build();
  R.MoveDefinitions(0, 1, 2);
  EXPECT_EQ(Order(), (std::vector<int>{2, 6, 0, 1, 3, 4, 5, 7, 8})); // B, E, A, SF, C, SF, D, SF, End
  Build();
  R.MoveDefinitions(2, 1, 1);
  EXPECT_EQ(Order(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
  // An empty frame 0: definitions land after its ShowFrame.
  Index(R, {1, 9, 1, 6, 1, 0});
  R.FrameCount = 3;
  R.MoveDefinitions(0, 1, -1); // to the end of the movie
  EXPECT_EQ(Codes(R), (std::vector<uint16_t>{1, 6, 9, 1, 1, 0}));
}

TEST(TagIndex, RebuildProgressAndEmpty) {
  TSWFStreamReader R;
  Index(R, std::vector<uint16_t>(8, 1));
  for (auto& E : R.Tags) E->SetObject(std::make_unique<TSWFShowFrame>());
  std::vector<int> Seen;
  R.OnProgressNotify = [&](TBasedSWFStream&, int P, int Stage) {
    EXPECT_EQ(Stage, 1);
    Seen.push_back(P);
  };
  R.RebuildBody();
  EXPECT_EQ(Seen, (std::vector<int>{12, 25, 38, 50, 62, 75, 88, 100}));
  EXPECT_EQ(R.GetBody().Size(), 16);
  TSWFStreamReader Empty;
  Empty.RebuildBody();
  EXPECT_TRUE(Empty.HasBody());
  EXPECT_TRUE(Empty.OwnsBody());
  EXPECT_EQ(Empty.GetBody().Size(), 0);
}

TEST(BodyScan, EntriesSpritesAndTrailingBytes) {
  // Background; sprite(id 1, 1 frame: ShowFrame, End); a long-form raw tag; ShowFrame; End; junk.
  Bytes Body = {0x43, 0x02, 1, 2, 3,                                  // SetBackgroundColor
                0xC8, 0x09, 1, 0, 1, 0, 0x40, 0x00, 0x00, 0x00,       // DefineSprite, 8 bytes
                0x3F, 0x32, 2, 0, 0, 0, 0xAB, 0xCD,                   // code 200, long form, 2 bytes
                0x40, 0x00, 0x00, 0x00, 0xEE, 0xFF};                  // ShowFrame, End, trailing junk
  TSWFStreamReader R;
  Load(R, Movie(Body));
  R.ScanBody();
  ASSERT_EQ(Codes(R), (std::vector<uint16_t>{9, 39, 200, 1, 0}));
  EXPECT_EQ(R.Tags[2]->Position, 15);
  EXPECT_EQ(R.Tags[2]->BodyLength, 2);
  EXPECT_TRUE(R.Tags[2]->LongHeader);
  EXPECT_EQ(R.Tags[2]->FullLength(), 8);
  ASSERT_TRUE(R.Tags[1]->SubTags);
  EXPECT_EQ(R.Tags[1]->SubTags->size(), 2u);
  EXPECT_EQ(R.Trailing, (Bytes{0xEE, 0xFF}));
  R.RebuildBody();
  EXPECT_EQ(Bytes(R.GetBody().Memory(), R.GetBody().Memory() + R.GetBody().Size()), Body);
}

TEST(BodyScan, DamagedBodies) {
  Bytes PastEnd = {0x43, 0x02, 1, 2};                 // 3 bytes claimed, 2 there
  Bytes HalfHeader = {0x40, 0x00, 0x3F};               // a lone byte after ShowFrame
  Bytes LongPastEnd = {0x3F, 0x02, 0xFF, 0xFF, 0xFF, 0x7F, 0};
  for (const Bytes* B : {&PastEnd, &HalfHeader, &LongPastEnd}) {
    TSWFStreamReader R;
    Load(R, Movie(*B));
    EXPECT_THROW(R.ScanBody(), EFormatError);
    TScanOptions Lenient;
    Lenient.Strict = false;
    R.ScanBody(Lenient);
    EXPECT_FALSE(R.ScanWarning.empty());
    R.RebuildBody(); // nothing is lost: the unreadable rest is kept as trailing bytes
    EXPECT_EQ(Bytes(R.GetBody().Memory(), R.GetBody().Memory() + R.GetBody().Size()), *B);
  }
}

TEST(MovieSave, SaveThenLoadGivesTheSameMovie) {
  for (bool Z : {false, true}) {
    TSWFStreamReader R;
    Load(R, Movie(SimpleBody, false, 9));
    R.SetCompressed(Z);
    TMemoryStream Out;
    R.SaveToStream(Out);
    Bytes Saved(Out.Memory(), Out.Memory() + Out.Size());
    TSWFStreamReader Back;
    Load(Back, Saved);
    EXPECT_EQ(Back.Compressed(), Z);
    EXPECT_EQ(Back.Version(), 9);
    EXPECT_EQ(Back.FileLength, static_cast<uint32_t>(8 + 13 + SimpleBody.size()));
    EXPECT_EQ(Back.FrameRect, R.FrameRect);
    EXPECT_EQ(Back.FrameRate, R.FrameRate);
    EXPECT_EQ(Back.FrameCount, R.FrameCount);
    EXPECT_EQ(Bytes(Back.GetBody().Memory(), Back.GetBody().Memory() + Back.GetBody().Size()), SimpleBody);
    if (!Z) {
      EXPECT_EQ(Saved, Movie(SimpleBody, false, 9));
    }
  }
}

} // namespace
