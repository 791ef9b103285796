// quire pack: the quire-player program with the magazine's resources appended ("SWF", "INFO",
// optionally "SPLASH"), written as a new executable.
#include "cli/pack.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/Commands.h"
#include "platform/Files.h"
#include "platform/Resources.h"
#include "platform/TempFiles.h"
#include "swf/reader/StreamReader.h"

namespace quire::cli {

namespace {

// Size has no default and is required, while Origin defaults to "0,0"; RunPack parses both with
// ParsePair.
struct TPackOptions {
  std::string Movie, Splash, Output, Player, Size, Origin = "0,0";
};

// A usage error: reported, exit status 2.
class EUsage : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Splits at the first separator character and needs 1 to 9 decimal digits on each side, so there
// is no sign and stol cannot overflow a long. With "xX", "973x710" gives 973 and 710, while
// "x710", "973x" and "9-3x1" all fail.
bool ParsePair(const std::string& S, const char* Seps, long& A, long& B) {
  size_t Sep = S.find_first_of(Seps);
  if (Sep == std::string::npos || Sep == 0 || Sep + 1 >= S.size()) return false;
  auto Num = [](const std::string& T, long& V) {
    if (T.empty() || T.size() > 9 || T.find_first_not_of("0123456789") != std::string::npos) return false;
    V = std::stol(T);
    return true;
  };
  return Num(S.substr(0, Sep), A) && Num(S.substr(Sep + 1), B);
}

// The movie's bytes, checked to be a readable SWF movie.
std::vector<uint8_t> ReadMovie(const std::string& File, const char* What) {
  std::vector<uint8_t> Bytes = ReadFileBytes(File);
  TMemoryStream M;
  M.SetPointer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
  TSWFStreamReader R;
  try {
    R.LoadFromStream(M);
  } catch (const std::exception& E) {
    throw EFormatError(File + ": the " + std::string(What) + " cannot be read: " + E.what());
  }
  // Files shorter than eight bytes are also rejected, whatever the reader decided about the
  // header.
  if (!R.HeaderValid || Bytes.size() < 8)
    throw EFormatError(File + ": the " + std::string(What) + " is not an SWF movie (no FWS or CWS signature)");
  return Bytes;
}

// Looks for quire-player in the directory of the running program via /proc/self/exe. readlink does
// not null-terminate, so N bounds the string; if the link cannot be read, the bare name is
// returned.
std::string DefaultPlayer() {
  char Buf[4096];
  ssize_t N = ::readlink("/proc/self/exe", Buf, sizeof Buf - 1);
  if (N <= 0) return "quire-player";
  return ExtractFilePath(std::string(Buf, static_cast<size_t>(N))) + "quire-player";
}

// Device and inode catch different paths to one file, such as links or relative names; the result
// is false if either stat fails, e.g. when the output does not exist yet.
bool SameFile(const std::string& A, const std::string& B) {
  struct stat SA {}, SB {};
  return ::stat(A.c_str(), &SA) == 0 && ::stat(B.c_str(), &SB) == 0 && SA.st_dev == SB.st_dev && SA.st_ino == SB.st_ino;
}

int RunPack(const TPackOptions& O) {
  long W = 0, H = 0, Left = 0, Top = 0;
  if (!ParsePair(O.Size, "xX", W, H)) throw EUsage("--size must be WIDTHxHEIGHT in pixels, for example 973x710");
  if (!ParsePair(O.Origin, ",", Left, Top)) throw EUsage("--origin must be LEFT,TOP in pixels, for example 0,0");
  if (W < 1 || H < 1) throw EUsage("--size must be at least 1x1");
  // The INFO record stores the edges as 16-bit values, e.g. origin 0,0 with size 973x710 stores
  // 973 and 710.
  if (Left + W > 0xFFFF || Top + H > 0xFFFF)
    throw EUsage("the window's edges (origin plus size) must fit 16 bits (at most 65535)");

  const std::string Player = O.Player.empty() ? DefaultPlayer() : O.Player;
  // This runs before anything is written, so the save cannot replace an input; an empty splash is
  // skipped.
  for (const std::string* In : {&O.Movie, &O.Splash, &Player})
    if (!In->empty() && SameFile(*In, O.Output)) throw EUsage("the output " + O.Output + " is one of the inputs (" + *In + ")");

  std::vector<TResourceData> Res;
  Res.push_back({"SWF", RT_RCDATA, 0, ReadMovie(O.Movie, "movie")});
  std::vector<uint8_t> Info;
  // Writes four little-endian 16-bit values in the order left, right, top, bottom; left 0 and
  // width 973 give the bytes 00 00 CD 03.
  for (long V : {Left, Left + W, Top, Top + H}) {
    Info.push_back(static_cast<uint8_t>(V));
    Info.push_back(static_cast<uint8_t>(V >> 8));
  }
  Res.push_back({"INFO", RT_RCDATA, 0, Info});
  if (!O.Splash.empty()) Res.push_back({"SPLASH", RT_RCDATA, 0, ReadMovie(O.Splash, "splash movie")});

  // The stub: the player program without resources it may already carry.
  int64_t StubSize = 0;
  // The stub size is the player program without any resources it already carries; only an open
  // failure is reworded, pointing to --player.
  try {
    TResourceModule Stub(Player);
    StubSize = Stub.StubSize();
  } catch (const EFOpenError&) {
    throw EFOpenError("cannot open the player program " + Player + " (name it with --player)");
  }
  TFileStream StubFile(Player, TFileMode::fmOpenRead);
  uint8_t Magic[4] = {};
  StubFile.Read(Magic, 4);
  // The player must start with the ELF magic bytes.
  if (std::memcmp(Magic, "\x7F" "ELF", 4) != 0) throw EFormatError(Player + ": not an executable program");

  TMemoryStream Image;
  // The image is built in memory and rewound before being saved atomically with mode 0755, so the
  // output is executable.
  WriteResourceImage(Image, StubFile, StubSize, Res);
  Image.SetPosition(0);
  SaveStreamToFileAtomic(Image, 0, O.Output, 0755);
  std::printf("%s: %lld bytes (player %lld, movie %zu, splash %zu, client area %ldx%ld at %ld,%ld)\n", O.Output.c_str(),
              static_cast<long long>(Image.Size()), static_cast<long long>(StubSize), Res[0].Data.size(),
              O.Splash.empty() ? size_t{0} : Res.back().Data.size(), W, H, Left, Top);
  return ExitOK;
}

} // namespace

void AddPackCommand(CLI::App& App) {
  auto* Cmd = App.add_subcommand("pack", "Make a magazine executable: the quire-player program carrying a movie, its window\n"
                                         "size and an optional splash movie.");
  auto O = std::make_shared<TPackOptions>();
  Cmd->add_option("--movie", O->Movie, "The magazine movie (SWF)")->required();
  Cmd->add_option("--size", O->Size, "Client area of the player window, WIDTHxHEIGHT pixels (e.g. 973x710)")->required();
  Cmd->add_option("--origin", O->Origin, "Origin of the recorded client area, LEFT,TOP (default 0,0)");
  Cmd->add_option("--splash", O->Splash, "A splash movie shown while the magazine loads");
  Cmd->add_option("--player", O->Player, "The quire-player program (default: beside quire)");
  Cmd->add_option("-o,--output", O->Output, "The magazine executable to write")->required();
  Cmd->callback([O]() {
    try {
      // An EUsage exits with ExitUsage; every other failure exits with ExitBadInput.
      ExitStatus = RunPack(*O);
    } catch (const EUsage& E) {
      PrintError("pack: " + std::string(E.what()));
      ExitStatus = ExitUsage;
    } catch (const std::exception& E) {
      PrintError("pack: " + std::string(E.what()));
      ExitStatus = ExitBadInput;
    }
  });
}

} // namespace quire::cli
