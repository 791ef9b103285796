#include <gtest/gtest.h>

#include <map>

#include "swf/core/XmlHelpers.h"
#include "swf/reader/TagCheck.h"
#include "swf/tags/Shapes.h"
#include "test_support.h"

using namespace quire;
using quire::test::Bytes;

namespace {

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
