// Movies written as XML through the streaming writer give the very text (and data files) the
// DOM gives. A sample of the corpus by default; QUIRE_CORPUS_ALL=1 takes every movie.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <unistd.h>

#include "platform/Files.h"
#include "platform/XmlWriter.h"
#include "swf/reader/StreamReader.h"
#include "swf/tags/SWFObject.h"
#include "test_support.h"

using namespace quire;
namespace fs = std::filesystem;

namespace {

struct TMode {
  const char* Name;
  bool ParseActions, Pixels, External;
  uint8_t FileType; // actions and font data files: 0 XML, 1 byte code
};

// Every file below Dir, by relative path, with its bytes.
std::map<std::string, std::vector<uint8_t>> FilesBelow(const std::string& Dir) {
  std::map<std::string, std::vector<uint8_t>> R;
  if (!fs::exists(Dir)) return R;
  for (auto& E : fs::recursive_directory_iterator(Dir))
    if (E.is_regular_file()) R[fs::relative(E.path(), Dir).string()] = ReadFileBytes(E.path().string());
  return R;
}

std::string TempDir(const std::string& Name) {
  fs::path P = fs::temp_directory_path() / ("quire_xmlstream_" + std::to_string(::getpid()) + "_" + Name);
  fs::remove_all(P);
  fs::create_directories(P);
  return P.string() + "/";
}

// Where two texts part, with some text around it from each.
std::string Difference(const std::string& A, const std::string& B) {
  size_t I = 0;
  while (I < A.size() && I < B.size() && A[I] == B[I]) ++I;
  const size_t From = I < 300 ? 0 : I - 300;
  return "texts differ at byte " + std::to_string(I) + "\n--- streamed:\n" + A.substr(From, 400) + "\n--- DOM:\n" + B.substr(From, 400);
}

// The movie's XML text through a DOM or a strict stream; data files go to Dir.
std::string WriteXML(TSWFStreamReader& R, const TMode& M, bool Streamed, bool Indent, const std::string& Dir) {
  TXMLReadWriteSettings& S = R.XMLSettings;
  S.FileCounter = 0;
  S.ExternalKinds.clear();
  if (M.External)
    for (int K = dkImage; K <= dkNotIdent; ++K) S.ExternalKinds.insert(K);
  S.ActionsFileType = S.FontFileType = M.FileType;
  S.BaseDir = S.DataDir = Dir;
  if (!Streamed) {
    TXMLDocument D;
    TXMLNode Root = D.DocumentNode();
    R.SaveToXML(Root);
    return D.SaveToString(Indent);
  }
  TXMLWriter W(Indent);
  W.Strict = true; // an element out of order fails the test instead of going through a DOM
  TXMLNode Root = W.DocumentNode();
  R.SaveToXML(Root);
  return W.Finish();
}

void CompareMovie(const std::string& Path, const TMode& M) {
  SCOPED_TRACE(Path + " (" + M.Name + ")");
  TSWFStreamReader R(Path);
  if (!R.HeaderValid) return;
  TScanOptions O;
  O.CreateObjects = true;
  O.ParseActions = M.ParseActions;
  try {
    R.ScanBody(O);
  } catch (const std::exception&) {
    return; // unreadable movies are the scanner's business
  }
  R.SetUsePixels(M.Pixels);
  const std::string DomDir = TempDir("dom"), StreamDir = TempDir("stream");
  for (bool Indent : {true, false}) {
    std::string Dom, Streamed;
    try {
      Dom = WriteXML(R, M, false, Indent, DomDir);
    } catch (const std::exception& E) {
      // The DOM path fails on this movie: the stream must fail the same way.
      EXPECT_THROW(WriteXML(R, M, true, Indent, StreamDir), std::exception) << E.what();
      continue;
    }
    ASSERT_NO_THROW(Streamed = WriteXML(R, M, true, Indent, StreamDir));
    ASSERT_TRUE(Streamed == Dom) << (Indent ? "indented: " : "not indented: ") << Difference(Streamed, Dom);
  }
  EXPECT_TRUE(FilesBelow(StreamDir) == FilesBelow(DomDir)) << "data files differ";
  fs::remove_all(DomDir);
  fs::remove_all(StreamDir);
}

TEST(XMLStream, CorpusMoviesAsTheDocumentWritesThem) {
  const std::string Dir = test::CorpusDir();
  if (Dir.empty()) GTEST_SKIP() << "corpus not found";
  std::vector<std::string> Movies = test::FindMovies(Dir);
  const bool All = std::getenv("QUIRE_CORPUS_ALL") != nullptr;
  const TMode Modes[] = {
      {"plain", false, false, false, 0},
      {"parsed actions", true, false, false, 0},
      {"pixels, parsed actions", true, true, false, 0},
      {"data files", true, false, true, 0},
      {"byte-code data files", true, false, true, 1},
  };
  size_t Done = 0;
  for (size_t I = 0; I < Movies.size(); I += All ? 1 : 97) {
    for (const TMode& M : Modes) CompareMovie(Movies[I], M);
    ++Done;
  }
  EXPECT_GT(Done, 0u);
}

// A tag whose XML code sets an attribute after a child element and takes a data file name.
class TLateAttributeTag : public TSWFObject {
public:
  TLateAttributeTag() : TSWFObject(777) {}
  void WriteToXML(TXMLNode& Node, TXMLReadWriteSettings& Settings) override {
    Node.SetInt("Early", 1);
    Node.AddChild("Child").SetText("x");
    Node.SetString("Late", Settings.GetNextFileName(dkImage));
  }
};

TEST(XMLStream, TagsOutOfOrderGoThroughADocument) {
  TSWFStreamReader R;
  for (int I = 0; I < 2; ++I) {
    R.Tags.push_back(std::make_unique<TSWFTagInfo>(777, false));
    R.Tags.back()->SetObject(std::make_unique<TLateAttributeTag>());
    R.Tags.back()->TagObject->LongHeader = I == 1;
    R.Tags.push_back(std::make_unique<TSWFTagInfo>(1, false));
    R.Tags.back()->SetObject(std::make_unique<TSWFShowFrame>());
  }
  std::vector<int> Percents[2];
  int Run = 0;
  R.OnProgressNotify = [&](TBasedSWFStream&, int P, int Stage) {
    EXPECT_EQ(Stage, 3);
    Percents[Run].push_back(P);
  };
  for (bool Indent : {true, false}) {
    Run = 0;
    Percents[0].clear(), Percents[1].clear();
    R.XMLSettings.FileCounter = 0;
    TXMLDocument D;
    TXMLNode Root = D.DocumentNode();
    R.SaveToXML(Root);
    const std::string Dom = D.SaveToString(Indent);
    EXPECT_NE(Dom.find("Late=\"image1"), std::string::npos); // the second tag took the second name
    Run = 1;
    R.XMLSettings.FileCounter = 0;
    EXPECT_EQ(R.SaveToXMLText(Indent), Dom);
    EXPECT_EQ(R.XMLSettings.FileCounter, 2);
    EXPECT_EQ(Percents[1], Percents[0]);
    EXPECT_EQ(Percents[0].size(), 4u);
  }
  TXMLWriter W;
  W.Strict = true;
  TXMLNode Root = W.DocumentNode();
  EXPECT_THROW(R.SaveToXML(Root), EXMLOrderError);
}

} // namespace
