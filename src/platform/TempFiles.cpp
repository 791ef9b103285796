/*
 * Finds or creates a per-user temporary directory, and writes stream data to a file through a
 * uniquely named file beside it that is then renamed over the target. GetPrivateTempDirectory
 * builds the path from a base directory and the user id. It creates the directory or accepts an
 * existing one, then checks that directory through a descriptor before returning it with a
 * trailing separator. SaveStreamToFileAtomic creates the new file exclusively, copies the stream
 * into it in chunks, closes it and renames it. Each failure after the file exists removes it
 * before raising.
 */
#include "platform/TempFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/Files.h"

namespace quire {

namespace {

// Tries XDG_RUNTIME_DIR, then TMPDIR; a variable that is unset or empty is skipped, and /tmp is
// the fallback.
std::string BaseTempDirectory() {
  for (const char* Var : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
    const char* V = std::getenv(Var);
    if (V && *V) return ExcludeTrailingPathDelimiter(V);
  }
  return "/tmp";
}

// Err 0 gives the bare message; any other value appends strerror's text after ": ".
[[noreturn]] void Fail(const std::string& What, int Err) {
  throw EFCreateError(What + (Err ? std::string(": ") + std::strerror(Err) : std::string()));
}

// A unique name beside FileName for the new file.
std::string NewFileName(const std::string& FileName) {
  // One counter for the whole process; the atomic increment gives each call its own number, and
  // the process id keeps names from different processes apart. E.g. pid 4321, third call:
  // "temp.swf.new-4321-3".
  static unsigned Counter = 0;
  return FileName + ".new-" + std::to_string(::getpid()) + "-" +
         std::to_string(__atomic_add_fetch(&Counter, 1, __ATOMIC_RELAXED));
}

} // namespace

std::string GetPrivateTempDirectory() {
  const uid_t Uid = ::getuid();
  const std::string Dir = BaseTempDirectory() + "/quire-" + std::to_string(Uid);
  // EEXIST is accepted here because the checks below decide whether an existing entry will do.
  if (::mkdir(Dir.c_str(), 0700) != 0 && errno != EEXIST) Fail("Cannot create the temporary directory \"" + Dir + "\"", errno);
  // Checked through a descriptor opened without following a link, so the directory checked is
  // the one that exists under that name, not whatever a link points at.
  int Fd = ::open(Dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (Fd < 0) Fail("The temporary directory \"" + Dir + "\" is not a directory", errno);
  struct stat St {};
  bool Ok = ::fstat(Fd, &St) == 0 && S_ISDIR(St.st_mode);
  // Our own directory that others may read (made by hand, say) is closed again.
  if (Ok && St.st_uid == Uid && (St.st_mode & 077) != 0 && ::fchmod(Fd, 0700) == 0) St.st_mode &= ~077u;
  ::close(Fd);
  // The checks run after close, so a throw from Fail leaves no descriptor open; the order is kind,
  // then owner, then mode.
  if (!Ok) Fail("The temporary directory \"" + Dir + "\" is not a directory", 0);
  if (St.st_uid != Uid) Fail("The temporary directory \"" + Dir + "\" belongs to another user", 0);
  // Only the group and other bits count; a successful fchmod above has already cleared them in St.
  if ((St.st_mode & 077) != 0) Fail("The temporary directory \"" + Dir + "\" is open to other users", 0);
  return Dir + PathDelim;
}

void SaveStreamToFileAtomic(TStream& Source, int64_t Count, const std::string& FileName, unsigned Mode) {
  const std::string Temp = NewFileName(FileName);
  // O_EXCL makes open fail when the name exists, so the file written is always a new one.
  int Fd = ::open(Temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, Mode);
  if (Fd < 0) Fail("Cannot create file \"" + FileName + "\"", errno);
  // Used for failures after the file exists: closes it and removes it before raising.
  auto Abandon = [&](const std::string& What, int Err) {
    ::close(Fd);
    ::unlink(Temp.c_str());
    Fail(What, Err);
  };
  // open applies the umask to Mode; fchmod sets the bits exactly as given.
  if (::fchmod(Fd, Mode) != 0) Abandon("Cannot set the mode of \"" + FileName + "\"", errno);
  // Count 0 means the whole stream: rewind, then take its size. An empty stream still produces an
  // empty file.
  if (Count == 0) {
    Source.SetPosition(0);
    Count = Source.Size();
  }
  // The buffer holds Count bytes, with at most 1 MiB and at least 1. E.g. Count 3000000 gives
  // 1048576 bytes and three reads.
  std::vector<uint8_t> Buf(static_cast<size_t>(std::min<int64_t>(std::max<int64_t>(Count, 1), 1 << 20)));
  int64_t Left = Count;
  while (Left > 0) {
    int64_t N = std::min<int64_t>(Left, static_cast<int64_t>(Buf.size()));
    // A read error from the stream is rethrown unchanged once the new file is removed.
    try {
      Source.ReadBuffer(Buf.data(), N);
    } catch (...) {
      ::close(Fd);
      ::unlink(Temp.c_str());
      throw;
    }
    const uint8_t* P = Buf.data();
    int64_t Rest = N;
    while (Rest > 0) {
      // write may store fewer bytes than asked; the inner loop resumes where it stopped, and EINTR
      // retries the same call.
      ssize_t W = ::write(Fd, P, static_cast<size_t>(Rest));
      if (W < 0) {
        if (errno == EINTR) continue;
        Abandon("Cannot write file \"" + FileName + "\"", errno);
      }
      P += W;
      Rest -= W;
    }
    Left -= N;
  }
  // close can report a write error the file system deferred, so it is checked before the rename.
  if (::close(Fd) != 0) {
    int E = errno;
    ::unlink(Temp.c_str());
    Fail("Cannot write file \"" + FileName + "\"", E);
  }
  // rename() replaces the name itself: a link planted under FileName is replaced, not followed.
  if (::rename(Temp.c_str(), FileName.c_str()) != 0) {
    int E = errno;
    ::unlink(Temp.c_str());
    Fail("Cannot replace file \"" + FileName + "\"", E);
  }
}

} // namespace quire
