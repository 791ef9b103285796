// The quire command line, run as a user would.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <unistd.h>
#include <sys/wait.h>

#include "test_support.h"

namespace {

struct TRun {
  // Status stays -1 when popen fails or when the child does not exit normally.
  int Status = -1;
  std::string Out;
};

// Runs quire with Args (stderr folded into the output).
TRun Quire(const std::string& Args) {
  TRun R;
  // Args go through the shell as written, so callers must quote any path that contains spaces or
  // shell characters. The 2>&1 sends error messages into Out as well.
  std::string Cmd = std::string(QUIRE_CLI_PATH) + " " + Args + " 2>&1";
  FILE* P = popen(Cmd.c_str(), "r");
  if (!P) return R;
  char Buf[4096];
  size_t N;
  while ((N = fread(Buf, 1, sizeof Buf, P)) > 0) R.Out.append(Buf, N);
  int S = pclose(P);
  R.Status = WIFEXITED(S) ? WEXITSTATUS(S) : -1;
  return R;
}

std::string Sample(const char* Name) { return quire::test::CorpusDir() + "/samples/" + Name; }

TEST(CommandLine, UsageAndHelp) {
  // Usage errors, such as no command or an unknown command, exit with 2.
  EXPECT_EQ(Quire("").Status, 2);
  EXPECT_EQ(Quire("frobnicate").Status, 2);
  TRun H = Quire("info --help");
  EXPECT_EQ(H.Status, 0);
  EXPECT_NE(H.Out.find("tag list"), std::string::npos);
  EXPECT_EQ(Quire("check").Status, 2); // FILES is required
}

TEST(CommandLine, InfoPrintsHeaderAndTags) {
  if (quire::test::CorpusDir().empty()) GTEST_SKIP() << "corpus folder ../shared/corpus is absent";
  TRun R = Quire("info " + Sample("DefineSprite.swf"));
  EXPECT_EQ(R.Status, 0) << R.Out;
  // Each string only needs to appear somewhere in the output; line order is not checked.
  for (const char* S : {"Signature:   FWS", "Version:     32", "550 x 400 pixels", "Frame count: 1", "DefineSprite", "ShowFrame", "End"})
    EXPECT_NE(R.Out.find(S), std::string::npos) << S << "\n" << R.Out;
  TRun Z = Quire("info " + Sample("zlib.swf"));
  EXPECT_EQ(Z.Status, 0);
  EXPECT_NE(Z.Out.find("CWS (zlib-compressed)"), std::string::npos);
}

TEST(CommandLine, BadInputExitsOne) {
  // This runs before the corpus check, so a missing file is tested even when no corpus is present.
  EXPECT_EQ(Quire("info /nonexistent/movie.swf").Status, 1);
  if (quire::test::CorpusDir().empty()) GTEST_SKIP() << "corpus folder ../shared/corpus is absent";
  TRun L = Quire("info " + Sample("lzma.swf"));
  EXPECT_EQ(L.Status, 1);
  EXPECT_NE(L.Out.find("not an SWF movie"), std::string::npos);
  TRun D = Quire("info " + quire::test::CorpusDir() + "/movies/avm1/bad_swf_tag_past_eof/test.swf");
  EXPECT_EQ(D.Status, 1);
  EXPECT_NE(D.Out.find("claims 65314 bytes"), std::string::npos) << D.Out;
}

TEST(CommandLine, CheckCountsAndJson) {
  if (quire::test::CorpusDir().empty()) GTEST_SKIP() << "corpus folder ../shared/corpus is absent";
  TRun R = Quire("check " + Sample("DefineSprite.swf"));
  EXPECT_EQ(R.Status, 0) << R.Out;
  EXPECT_NE(R.Out.find("SetBackgroundColor"), std::string::npos) << R.Out;
  TRun J = Quire("check --json " + Sample("DefineSprite.swf") + " " + Sample("zlib.swf"));
  EXPECT_EQ(J.Status, 0) << J.Out;
  // rfind with position 0 matches only at the start, so the JSON must begin with these counts.
  EXPECT_EQ(J.Out.rfind("{\"files\": 2, \"files_failed\": 0, \"tags\": ", 0), 0u) << J.Out;
  EXPECT_NE(J.Out.find("\"by_tag\": {"), std::string::npos);
  // An unreadable file fails the run; --keep-going still checks the rest.
  TRun K = Quire("check --json -k " + Sample("lzma.swf") + " " + Sample("zlib.swf"));
  EXPECT_EQ(K.Status, 1);
  EXPECT_NE(K.Out.find("\"files\": 2, \"files_failed\": 1"), std::string::npos) << K.Out;
  TRun S = Quire("check --json " + Sample("lzma.swf") + " " + Sample("zlib.swf"));
  EXPECT_NE(S.Out.find("\"files\": 1, \"files_failed\": 1"), std::string::npos) << S.Out;
}

} // namespace

namespace {

TEST(CommandLine, Swf2XmlAndBack) {
  if (quire::test::CorpusDir().empty()) GTEST_SKIP() << "corpus folder ../shared/corpus is absent";
  // mkdtemp replaces the X characters in place, so D holds the folder it actually created.
  char Tmpl[] = "/tmp/quire-cli-XXXXXX";
  ASSERT_NE(mkdtemp(Tmpl), nullptr);
  std::string D = Tmpl;
  for (const char* Name : {"DefineSprite.swf", "zlib.swf", "DefineBitsJpeg3.swf"}) {
    TRun X = Quire("swf2xml --external all " + Sample(Name) + " -o " + D + "/m.xml");
    ASSERT_EQ(X.Status, 0) << X.Out;
    TRun S = Quire("xml2swf " + D + "/m.xml -o " + D + "/m.swf");
    ASSERT_EQ(S.Status, 0) << S.Out;
    // The rebuilt movie checks clean and has the same tags.
    TRun C = Quire("check " + D + "/m.swf");
    EXPECT_EQ(C.Status, 0) << C.Out;
    TRun A = Quire("info " + Sample(Name)), B = Quire("info " + D + "/m.swf");
    // Only the text from "Tags:" on is compared, so the header lines of the two movies may differ.
    EXPECT_EQ(A.Out.substr(A.Out.find("Tags:")), B.Out.substr(B.Out.find("Tags:"))) << Name;
  }
  // Standard output and input.
  TRun P = Quire("swf2xml " + Sample("DefineSprite.swf") + " | " + QUIRE_CLI_PATH + " xml2swf - -o " + D + "/p.swf");
  EXPECT_EQ(P.Status, 0) << P.Out;
  EXPECT_EQ(Quire("info " + D + "/p.swf").Status, 0);
  // A failing element names itself; nothing is written.
  FILE* F = fopen((D + "/bad.xml").c_str(), "w");
  fputs("<SWF XMax=\"10\" YMax=\"10\" FPS=\"12\" Version=\"8\"><tag200>XYZ1</tag200></SWF>", F);
  fclose(F);
  TRun Bad = Quire("xml2swf " + D + "/bad.xml -o " + D + "/bad.swf");
  EXPECT_EQ(Bad.Status, 1);
  EXPECT_NE(Bad.Out.find("Error reading node: 0"), std::string::npos) << Bad.Out;
  // info fails on bad.swf because the failed conversion left no file.
  EXPECT_NE(Quire("info " + D + "/bad.swf").Status, 0);
  // Giving both compression flags is a usage error, so the exit status is 2, not 1.
  EXPECT_EQ(Quire("xml2swf --compress --no-compress " + D + "/bad.xml").Status, 2);
  EXPECT_EQ(Quire("swf2xml --external pictures " + Sample("zlib.swf")).Status, 2);
  std::filesystem::remove_all(D);
}

} // namespace
