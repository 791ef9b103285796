/*
 * Provides file and directory checks through stat, recursive directory creation, the temporary
 * directory, whole-file reads and writes through TFileStream, and path string helpers that accept
 * both '/' and '\' as separators while writing '/'. ExtractRelativePath splits both paths into
 * parts, drops the shared leading parts, then climbs out of what is left of the base and descends
 * into what is left of the target.
 */
#include "platform/Files.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Errors.h"
#include "platform/Streams.h"
#include "platform/Text.h"

namespace quire {

bool FileExists(const std::string& Name) {
  struct stat St {};
  return !Name.empty() && ::stat(Name.c_str(), &St) == 0 && S_ISREG(St.st_mode);
}

bool DirectoryExists(const std::string& Name) {
  struct stat St {};
  return !Name.empty() && ::stat(Name.c_str(), &St) == 0 && S_ISDIR(St.st_mode);
}

bool DeleteFile(const std::string& Name) { return ::unlink(Name.c_str()) == 0; }

bool ForceDirectories(const std::string& Dir) {
  // Trailing separators are stripped first, so "a/b/" is handled like "a/b".
  std::string D = ExcludeTrailingPathDelimiter(Dir);
  if (D.empty() || DirectoryExists(D)) return true;
  size_t Slash = D.find_last_of('/');
  // Parents are created first, from the root down; Slash > 0 keeps "/a" from recursing on an empty
  // parent.
  if (Slash != std::string::npos && Slash > 0 && !ForceDirectories(D.substr(0, Slash))) return false;
  // EEXIST counts as success, so a directory that appears between the check and mkdir still
  // returns true.
  return ::mkdir(D.c_str(), 0777) == 0 || errno == EEXIST;
}

std::string GetTempDirectory() {
  const char* T = std::getenv("TMPDIR");
  std::string D = (T && *T) ? T : "/tmp";
  return IncludeTrailingPathDelimiter(D);
}

std::vector<uint8_t> ReadFileBytes(const std::string& Name) {
  TFileStream F(Name, TFileMode::fmOpenRead);
  std::vector<uint8_t> Out;
  int64_t N = F.Size();
  if (N > 0) {
    Out.resize(static_cast<size_t>(N));
    // The vector is shrunk to the count actually read, so a short read gives fewer bytes rather
    // than trailing zeros.
    Out.resize(static_cast<size_t>(F.Read(Out.data(), N)));
  }
  return Out;
}

void WriteFileBytes(const std::string& Name, const uint8_t* Data, size_t Size) {
  TFileStream F(Name, TFileMode::fmCreate);
  F.WriteBuffer(Data, static_cast<int64_t>(Size));
}

bool IsAbsolutePath(const std::string& Path) {
  if (!Path.empty() && Path[0] == '/') return true;
  return Path.find(":\\") != std::string::npos;
}

std::string IncludeTrailingPathDelimiter(const std::string& Path) {
  if (Path.empty() || Path.back() == '/' || Path.back() == '\\') return Path;
  return Path + PathDelim;
}

std::string ExcludeTrailingPathDelimiter(const std::string& Path) {
  std::string P = Path;
  while (P.size() > 1 && (P.back() == '/' || P.back() == '\\')) P.pop_back();
  return P;
}

std::string ExtractFilePath(const std::string& FileName) {
  size_t P = FileName.find_last_of("/\\");
  return P == std::string::npos ? std::string() : FileName.substr(0, P + 1);
}

std::string ExtractFileName(const std::string& FileName) {
  size_t P = FileName.find_last_of("/\\");
  return P == std::string::npos ? FileName : FileName.substr(P + 1);
}

namespace {
// Empty parts and "." parts are dropped, so "a//./b/" splits to [a, b].
std::vector<std::string> SplitPath(const std::string& P) {
  std::vector<std::string> Parts;
  std::string Cur;
  for (char C : P) {
    if (C == '/' || C == '\\') {
      if (!Cur.empty() && Cur != ".") Parts.push_back(Cur);
      Cur.clear();
    } else {
      Cur += C;
    }
  }
  if (!Cur.empty() && Cur != ".") Parts.push_back(Cur);
  return Parts;
}
} // namespace

// Example: BaseDir "/a/b/c" and Target "/a/d/e.txt" share only "a", which gives "../../" for b and
// c, then "d/e.txt".
std::string ExtractRelativePath(const std::string& BaseDir, const std::string& Target) {
  bool BaseAbs = IsAbsolutePath(BaseDir), TargetAbs = IsAbsolutePath(Target);
  // One absolute path and one relative path have no common root, so Target comes back unchanged.
  if (BaseAbs != TargetAbs) return Target;
  std::vector<std::string> B = SplitPath(BaseDir), T = SplitPath(Target);
  size_t Common = 0;
  while (Common < B.size() && Common < T.size() && B[Common] == T[Common]) ++Common;
  // Drive-letter paths whose first parts differ, such as "c:" and "d:", cannot be related, so
  // Target is returned as given.
  if (BaseAbs && Common == 0 && !B.empty() && !T.empty() && B[0].find(':') != std::string::npos) return Target; // other drive
  std::string R;
  for (size_t I = Common; I < B.size(); ++I) R += "../";
  for (size_t I = Common; I < T.size(); ++I) {
    R += T[I];
    if (I + 1 < T.size()) R += PathDelim;
  }
  // A trailing separator on Target is kept, so Target "/a/d/" with BaseDir "/a/b" gives "../d/".
  bool TrailingSep = !Target.empty() && (Target.back() == '/' || Target.back() == '\\');
  if (TrailingSep && !R.empty() && R.back() != '/') R += PathDelim;
  return R;
}

} // namespace quire
