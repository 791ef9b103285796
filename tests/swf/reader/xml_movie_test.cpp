// Whole movies in their XML form: loading, and SWF -> XML -> SWF over the corpus.
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "platform/Files.h"
#include "swf/core/XmlHelpers.h"
#include "swf/reader/StreamReader.h"
#include "swf/tags/ByteCodeTag.h"
#include "test_support.h"

using namespace quire;
using quire::test::Bytes;

namespace {

// Holds a reader together with what its XML load reports: each OnError message, each progress
// percent, and the value LoadFromXML returned.
struct TLoaded {
  TSWFStreamReader R;
  std::vector<std::string> Errors;
  std::vector<int> Percents;
  bool Result = false;
};

// The callbacks capture L by reference and stay set on L.R after the call. With ReadHeader false,
// the elements are appended to the tags already there.
void LoadXML(TLoaded& L, const std::string& Text, bool ReadHeader = true) {
  TXMLDocument D;
  D.LoadFromString(Text);
  L.R.OnError = [&](const std::string& M) { L.Errors.push_back(M); };
  L.R.OnProgressNotify = [&](TBasedSWFStream&, int P, int Stage) {
    EXPECT_EQ(Stage, 4);
    L.Percents.push_back(P);
  };
  L.Result = L.R.LoadFromXML(D.DocumentNode(), ReadHeader);
}

TEST(XMLMovie, HeaderNamesAndSkips) {
  TLoaded L;
  // Pixels are stored as twips (550x400 becomes 11000x8000) and 12.5 fps as 12.5*256 = 0x0C80.
  // Only tag200, ShowFrame, showframe and End become entries, so two frames are counted.
  LoadXML(L, R"(<SWF SystemCoord="pix" XMax="550" YMax="400" FPS="12.5" Version="4" Compressed="true">
      <tag200>ABCD</tag200><Nonsense/><tag240>00</tag240><ShowFrame/><showframe/><End/></SWF>)");
  EXPECT_TRUE(L.Result);
  EXPECT_TRUE(L.R.UsePixels());
  EXPECT_EQ(L.R.FrameRect, (TRect{0, 0, 11000, 8000}));
  EXPECT_EQ(L.R.FrameRate, 0x0C80);
  EXPECT_EQ(L.R.Version(), 6); // compressed: never below 6
  EXPECT_TRUE(L.R.Compressed());
  EXPECT_EQ(L.R.FrameCount, 2);
  ASSERT_EQ(L.R.Tags.size(), 4u);
  auto* Raw = dynamic_cast<TSWFByteCodeTag*>(L.R.Tags[0]->TagObject);
  ASSERT_NE(Raw, nullptr);
  EXPECT_EQ(Raw->RawTagID, 200);
  EXPECT_EQ(Raw->Data, (Bytes{0xAB, 0xCD}));
  // One percent per child element, rounded: there are six children, so 1/6 gives 17 and 4/6 gives
  // 67.
  EXPECT_EQ(L.Percents, (std::vector<int>{17, 33, 50, 67, 83, 100}));
  // Appending without the header: entries and frames add up.
  TXMLDocument D;
  // The header is not read here, but SystemCoord still is, which turns pixel mode off. The entries
  // go from 4 to 5 and the frames from 2 to 3.
  D.LoadFromString(R"(<SWF SystemCoord="Twips"><ShowFrame/></SWF>)");
  EXPECT_TRUE(L.R.LoadFromXML(D.DocumentNode(), false));
  EXPECT_EQ(L.R.Tags.size(), 5u);
  EXPECT_EQ(L.R.FrameCount, 3);
  EXPECT_FALSE(L.R.UsePixels());
}

TEST(XMLMovie, MissingMovieAndFailingElements) {
  TLoaded Missing;
  // A root that is not SWF gives false without calling OnError.
  LoadXML(Missing, "<NotAMovie/>");
  EXPECT_FALSE(Missing.Result);
  EXPECT_TRUE(Missing.Errors.empty());

  TLoaded L;
  // "ZZ" is not hex, so this element fails to load while the ShowFrame after it still loads.
  LoadXML(L, R"(<SWF XMax="1" YMax="1" FPS="1" Version="8"><tag200>ZZ</tag200><ShowFrame/></SWF>)");
  EXPECT_FALSE(L.Result);
  ASSERT_EQ(L.Errors.size(), 1u);
  // The message starts with the element's index among the children (0 here), a carriage return and
  // the element's XML.
  EXPECT_EQ(L.Errors[0].rfind("Error reading node: 0\r <tag200>ZZ</tag200>", 0), 0u) << L.Errors[0];
  ASSERT_EQ(L.R.Tags.size(), 1u); // the failing element is not appended; the load goes on
  EXPECT_EQ(L.R.Tags[0]->TagID, 1);

  TLoaded NoVersion;
  // A missing Version raises out of LoadFromXML itself instead of being reported through OnError.
  EXPECT_THROW(LoadXML(NoVersion, R"(<SWF XMax="1" YMax="1" FPS="1"/>)"), EConvertError);
}

TEST(XMLMovie, TrailingBytesSurvive) {
  TSWFStreamReader R;
  // The body is written directly: ShowFrame, End, then two junk bytes, which the scan keeps as
  // Trailing.
  R.GetBody().WriteBuffer("\x40\x00\x00\x00\xEE\xFF", 6);
  R.ScanBody();
  ASSERT_EQ(R.Trailing, (Bytes{0xEE, 0xFF}));
  TXMLDocument D;
  TXMLNode Root = D.DocumentNode();
  R.SaveToXML(Root);
  TLoaded L;
  LoadXML(L, D.SaveToString());
  EXPECT_TRUE(L.Result);
  // The handler set by LoadXML expects stage 4, and rebuilding reports a different stage, so it is
  // removed first.
  L.R.OnProgressNotify = nullptr;
  L.R.RebuildBody();
  EXPECT_EQ(Bytes(L.R.GetBody().Memory(), L.R.GetBody().Memory() + 6), (Bytes{0x40, 0x00, 0x00, 0x00, 0xEE, 0xFF}));
}

Bytes BodyOf(TSWFStreamReader& R) { return Bytes(R.GetBody().Memory(), R.GetBody().Memory() + R.GetBody().Size()); }

// SWF -> objects -> XML text -> objects -> SWF gives the body the objects write directly.
void RoundTrip(const std::string& File, TXMLReadWriteSettings* Files, bool& Same, std::string& Why) {
  // Objects and parsed actions are created so the XML holds the structured form and not raw bytes.
  TSWFStreamReader R(File);
  TScanOptions O;
  O.CreateObjects = true;
  O.ParseActions = true;
  R.ScanBody(O);
  // Without settings, no kind goes to a data file, so everything stays inline in the XML.
  if (Files) R.XMLSettings = *Files;
  else R.XMLSettings.ExternalKinds.clear();
  TXMLDocument D;
  TXMLNode Root = D.DocumentNode();
  R.SaveToXML(Root);
  // The reference body is rebuilt after saving, so it is what the objects write, not the file's
  // original bytes.
  R.RebuildBody();
  TSWFStreamReader X;
  if (Files) X.XMLSettings = *Files;
  TXMLDocument D2;
  // The unindented text is parsed again, so the comparison covers real serialising and parsing,
  // not a shared DOM.
  D2.LoadFromString(D.SaveToString(false));
  std::string Err;
  X.OnError = [&](const std::string& M) { Err += M + "\n"; };
  bool Ok = X.LoadFromXML(D2.DocumentNode(), true);
  X.RebuildBody();
  Same = Ok && BodyOf(X) == BodyOf(R) && X.FrameRect == R.FrameRect && X.FrameRate == R.FrameRate && X.Version() == R.Version();
  Why = Err;
}

TEST(XMLMovie, CorpusRoundTripsThroughXML) {
  std::string Dir = quire::test::CorpusDir();
  if (Dir.empty()) GTEST_SKIP() << "corpus folder ../shared/corpus is absent";
  size_t Movies = 0;
  for (const std::string& F : quire::test::FindMovies(Dir)) {
    try {
      TSWFStreamReader Probe(F);
      // Movies that the strict scan rejects are skipped here.
      if (!Probe.HeaderValid) continue;
      Probe.ScanBody();
    } catch (const std::exception&) {
      continue; // damaged on purpose: the reader tests cover these
    }
    bool Same = false;
    std::string Why;
    RoundTrip(F, nullptr, Same, Why);
    EXPECT_TRUE(Same) << F << "\n" << Why;
    ++Movies;
  }
  EXPECT_GT(Movies, 1000u);
}

TEST(XMLMovie, DataFilesBesideTheXML) {
  std::string Dir = quire::test::CorpusDir();
  if (Dir.empty()) GTEST_SKIP() << "corpus folder ../shared/corpus is absent";
  // mkdtemp fills in the X's in place, making a new directory with a unique name.
  char Tmpl[] = "/tmp/quire-xml-XXXXXX";
  ASSERT_NE(mkdtemp(Tmpl), nullptr);
  TXMLReadWriteSettings S;
  S.BaseDir = std::string(Tmpl) + "/";
  S.DataDir = S.BaseDir + "data/";
  // Every data kind from dkImage to dkNotIdent is written as a file under DataDir.
  for (int K = dkImage; K <= dkNotIdent; ++K) S.ExternalKinds.insert(K);
  for (const char* Name : {"samples/DefineBitsJpeg3.swf", "samples/DefineSound.swf", "samples/DefineVideoStream.swf", "samples/DefineFont3-CS6.swf",
                           "samples/DoAction-CS6.swf", "samples/SymbolClass.swf"}) {
    bool Same = false;
    std::string Why;
    RoundTrip(Dir + "/" + Name, &S, Same, Why);
    EXPECT_TRUE(Same) << Name << "\n" << Why;
  }
  std::filesystem::remove_all(Tmpl);
}

} // namespace
