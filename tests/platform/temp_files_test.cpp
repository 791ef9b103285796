// The private temporary directory and the link-safe, atomic writes of the player's fixed names.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/Files.h"
#include "platform/TempFiles.h"
#include "player/player_support.h"

namespace quire::test {
namespace {

std::string Own(const std::string& Base) { return Base + "/quire-" + std::to_string(getuid()); }

mode_t ModeOf(const std::string& P) {
  struct stat St {};
  EXPECT_EQ(lstat(P.c_str(), &St), 0) << P;
  return St.st_mode;
}

TEST(TempFiles, PrivateDirectoryUnderXdgRuntimeDirThenTmpdir) {
  TScratchDir A, B;
  {
    TScopedEnv X("XDG_RUNTIME_DIR", A.Path), T("TMPDIR", B.Path);
    EXPECT_EQ(GetPrivateTempDirectory(), Own(A.Path) + "/");
  }
  {
    TScopedEnv X("XDG_RUNTIME_DIR", std::nullopt), T("TMPDIR", B.Path + "/");
    EXPECT_EQ(GetPrivateTempDirectory(), Own(B.Path) + "/");
    EXPECT_EQ(ModeOf(Own(B.Path)) & 0777, 0700u);
    EXPECT_TRUE(S_ISDIR(ModeOf(Own(B.Path))));
  }
}

TEST(TempFiles, UnsafeDirectoriesAreRefused) {
  TScratchDir D;
  TScopedEnv X("XDG_RUNTIME_DIR", std::nullopt), T("TMPDIR", D.Path);
  // A link planted under the directory's name (pointing at a directory the attacker chose).
  ASSERT_EQ(mkdir(D.File("elsewhere").c_str(), 0777), 0);
  ASSERT_EQ(symlink(D.File("elsewhere").c_str(), Own(D.Path).c_str()), 0);
  EXPECT_THROW(GetPrivateTempDirectory(), EFCreateError);
  ASSERT_EQ(unlink(Own(D.Path).c_str()), 0);
  // A plain file under that name.
  WriteFileBytes(Own(D.Path), nullptr, 0);
  EXPECT_THROW(GetPrivateTempDirectory(), EFCreateError);
  ASSERT_EQ(unlink(Own(D.Path).c_str()), 0);
  // Our own directory left open to others is closed again.
  ASSERT_EQ(mkdir(Own(D.Path).c_str(), 0700), 0);
  ASSERT_EQ(chmod(Own(D.Path).c_str(), 0777), 0);
  EXPECT_NO_THROW(GetPrivateTempDirectory());
  EXPECT_EQ(ModeOf(Own(D.Path)) & 0777, 0700u);
  // A directory of another user (only root can make one here).
  if (geteuid() == 0) {
    ASSERT_EQ(chown(Own(D.Path).c_str(), 12345, 12345), 0);
    EXPECT_THROW(GetPrivateTempDirectory(), EFCreateError);
  }
}

TEST(TempFiles, AtomicWriteReplacesAPlantedLinkInsteadOfFollowingIt) {
  TScratchDir D;
  const std::string Victim = D.File("victim"), Name = D.File("temp.swf");
  WriteFileBytes(Victim, reinterpret_cast<const uint8_t*>("precious"), 8);
  ASSERT_EQ(symlink(Victim.c_str(), Name.c_str()), 0);
  TMemoryStream S;
  S.WriteBuffer("movie", 5);
  SaveStreamToFileAtomic(S, 0, Name);
  EXPECT_TRUE(S_ISREG(ModeOf(Name)));
  EXPECT_EQ(ModeOf(Name) & 0777, 0600u);
  EXPECT_EQ(ReadFileBytes(Name), (std::vector<uint8_t>{'m', 'o', 'v', 'i', 'e'}));
  EXPECT_EQ(ReadFileBytes(Victim).size(), 8u);

  // A second write replaces the contents; the mode asked for is the mode made.
  TMemoryStream S2;
  S2.WriteBuffer("x", 1);
  SaveStreamToFileAtomic(S2, 0, Name, 0755);
  EXPECT_EQ(ReadFileBytes(Name), (std::vector<uint8_t>{'x'}));
  EXPECT_EQ(ModeOf(Name) & 0777, 0755u);
}

TEST(TempFiles, FailedWriteLeavesTheOldFileAndNoLeftovers) {
  TScratchDir D;
  const std::string Name = D.File("temp.swf");
  WriteFileBytes(Name, reinterpret_cast<const uint8_t*>("old"), 3);
  TMemoryStream Short;
  Short.WriteBuffer("ab", 2);
  Short.SetPosition(0);
  EXPECT_THROW(SaveStreamToFileAtomic(Short, 10, Name), EReadError);
  EXPECT_EQ(ReadFileBytes(Name), (std::vector<uint8_t>{'o', 'l', 'd'}));
  size_t Files = 0;
  for (const auto& E : std::filesystem::directory_iterator(D.Path)) Files += E.is_regular_file() ? 1 : 0;
  EXPECT_EQ(Files, 1u);
  TMemoryStream S;
  EXPECT_THROW(SaveStreamToFileAtomic(S, 0, D.File("no/such/dir/f")), EFCreateError);
}

} // namespace
} // namespace quire::test
