// Every DoAction and DoInitAction of the corpus movies, parsed into actions, must write back its body
// byte for byte, and so must the tag read back from its XML element. The single-tag checks must
// find them identical, or equivalent only where the movie stores a short body under a long header
// (the tag base writes the short form).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>

#include "platform/Text.h"
#include "swf/actions/Action.h"
#include "swf/actions/ActionTags.h"
#include "swf/reader/TagCheck.h"
#include "test_support.h"

using namespace quire;

namespace {

std::unique_ptr<TSWFObject> ReadTag(const test::RawTag& T, bool Parse) {
  std::unique_ptr<TSWFObject> Tag = CreateSWFObject(T.Code);
  Tag->SetParseActions(Parse);
  TMemoryStream M;
  M.SetPointer(T.Body.data(), static_cast<int64_t>(T.Body.size()));
  TBitsEngine BE(M);
  Tag->BodySize = static_cast<uint32_t>(T.Body.size());
  Tag->ReadFromStream(BE);
  return Tag;
}

test::Bytes BodyOf(TSWFObject& Tag) {
  return test::Written([&](TBitsEngine& BE) { Tag.WriteTagBody(BE); });
}

std::unique_ptr<TSWFObject> ThroughXML(TSWFObject& Tag, uint16_t Code) {
  TXMLDocument Doc;
  TXMLNode N = Doc.AddRoot(TagElementName(Tag).c_str());
  TXMLReadWriteSettings S;
  S.ExternalKinds.clear();
  Tag.WriteToXML(N, S);
  TXMLDocument Doc2;
  Doc2.LoadFromString(Doc.SaveToString(true));
  std::unique_ptr<TSWFObject> X = CreateSWFObject(Code);
  X->ReadFromXML(Doc2.DocumentElement(), S);
  return X;
}

struct TCounts {
  int N[4] = {0, 0, 0, 0};
};

TEST(ActionCorpus, DoActionTagsRoundTripByteForByte) {
  std::string Dir = test::CorpusDir();
  if (Dir.empty()) GTEST_SKIP() << "corpus folder absent";
  std::vector<std::string> Movies = test::FindMovies(Dir + "/movies/avm1");
  std::vector<std::string> Samples = test::FindMovies(Dir + "/samples");
  Movies.insert(Movies.end(), Samples.begin(), Samples.end());
  ASSERT_GT(Movies.size(), 800u);

  // Per tag name: binary and XML results with parsing on; binary with parsing off.
  std::map<std::string, TCounts> Binary, XML, Raw;
  size_t Actions = 0, RawRecords = 0, Markers = 0;
  int MoviesWithActions = 0;
  auto T0 = std::chrono::steady_clock::now();
  for (const std::string& File : Movies) {
    std::vector<test::RawTag> Tags;
    if (!test::ReadRawTags(File, Tags)) continue; // not an FWS/CWS movie (LZMA)
    bool Any = false;
    for (const test::RawTag& T : Tags) {
      if (T.Code != 12 && T.Code != 59) continue;
      Any = true;
      const char* Name = T.Code == 12 ? "DoAction" : "DoInitAction";
      TTagCheckOptions Opt;
      Opt.Version = T.Version;
      Opt.ParseActions = true;
      auto Size = static_cast<uint32_t>(T.Body.size());
      TTagCheckResult B = CheckTagBinary(T.Code, T.Body.data(), Size, T.LongHeader, Opt);
      TTagCheckResult X = CheckTagXML(T.Code, T.Body.data(), Size, T.LongHeader, Opt);
      Opt.ParseActions = false;
      TTagCheckResult R = CheckTagBinary(T.Code, T.Body.data(), Size, T.LongHeader, Opt);
      Binary[Name].N[static_cast<int>(B.Result)]++;
      XML[Name].N[static_cast<int>(X.Result)]++;
      Raw[Name].N[static_cast<int>(R.Result)]++;
      bool HeaderOnly = T.LongHeader && Size < 63; // equivalent = written with the short header
      for (auto [C, What] : {std::pair{&B, "binary"}, std::pair{&X, "XML"}, std::pair{&R, "unparsed"}})
        EXPECT_TRUE(C->Result == TTagCheck::Identical || (C->Result == TTagCheck::Equivalent && HeaderOnly))
            << File << " " << Name << " " << What << ": " << TagCheckName(C->Result) << " " << C->Message;

      // Where the framing differs, the bodies themselves must still be the same bytes.
      std::unique_ptr<TSWFObject> Tag = ReadTag(T, true);
      if (B.Result != TTagCheck::Identical) {
        EXPECT_EQ(BodyOf(*Tag), T.Body) << File << " " << Name;
      }
      if (X.Result != TTagCheck::Identical) {
        EXPECT_EQ(BodyOf(*ThroughXML(*Tag, T.Code)), T.Body) << File << " " << Name << " through XML";
      }
      if (R.Result != TTagCheck::Identical) {
        EXPECT_EQ(BodyOf(*ReadTag(T, false)), T.Body) << File << " " << Name << " unparsed";
      }
      for (const auto& A : static_cast<TSWFDoAction&>(*Tag).Actions()) {
        if (A->ActionCode == actOffsetMarker) ++Markers;
        else if (A->ActionCode == actByteCode) ++RawRecords;
        else ++Actions;
        // Read exactly: the size known without writing is the record's Length.
        if (A->ActionCode >= 0x80 && A->ActionCode != actOffsetMarker && A->ActionCode != actByteCode &&
            (A->ActionCode != 0x83 || SystemCodePageIsUTF8()))
          EXPECT_EQ(A->BodySize(), A->ActionLength) << File << " " << ActionElementName(*A);
      }
    }
    MoviesWithActions += Any;
  }
  double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - T0).count();
  auto Print = [](const char* What, std::map<std::string, TCounts>& C) {
    for (auto& [Name, Counts] : C)
      std::printf("  %-13s %-22s identical %d, equivalent %d, different %d, failed %d\n", Name.c_str(), What, Counts.N[0],
                  Counts.N[1], Counts.N[2], Counts.N[3]);
  };
  std::printf("Action corpus: %zu movies, %d with action tags, %.1f s\n", Movies.size(), MoviesWithActions, Seconds);
  Print("binary", Binary);
  Print("XML", XML);
  Print("binary, unparsed", Raw);
  std::printf("  actions %zu, markers %zu, raw records %zu\n", Actions, Markers, RawRecords);
}

} // namespace
