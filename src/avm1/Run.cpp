// Headless playing of a movie with its scripts, as a test harness runs it.
#include <filesystem>

#include "avm1/AVM1.h"

namespace quire::avm1 {

void SetMovieFile(TAVM1& VM, const std::string& FileName) {
  std::error_code EC;
  std::filesystem::path Path = std::filesystem::absolute(FileName, EC);
  std::string P = Path.generic_string();
  VM.MovieURL = "file:///" + P.substr(P.starts_with("/") ? 1 : 0);
  VM.MovieBytes = static_cast<size_t>(std::filesystem::file_size(FileName, EC));
  VM.BaseDir = Path.parent_path().generic_string();
}

void PlayMovie(const std::string& FileName, int Frames, const TPlayOptions& Options) {
  TMovie Movie;
  Movie.LoadFromFile(FileName);
  TAVM1 VM(Movie);
  SetMovieFile(VM, FileName);
  // A zero limit leaves the machine's own default.
  if (Options.ActionLimit) VM.ActionLimit = Options.ActionLimit;
  VM.OnTrace = Options.OnTrace;
  VM.OnFSCommand = Options.OnFSCommand;
  TPlayer Player(Movie, &VM);
  // Attach must come before Advance, which returns at once while no player is set.
  VM.Attach(Player);
  for (int I = 0; I < Frames; ++I) VM.Advance();
}

} // namespace quire::avm1
