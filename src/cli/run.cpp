#include "cli/run.h"

#include <filesystem>
#include <iostream>

#include "avm1/AVM1.h"
#include "cli/Commands.h"
#include "platform/Files.h"

namespace quire::cli {

namespace {

struct TRunArgs {
  std::string File;
  int Frames = 1;
  bool ShowCommands = false;
};

int RunMovie(const TRunArgs& A) {
  TMovie Movie;
  Movie.LoadFromFile(A.File);
  avm1::TAVM1 VM(Movie);
  std::error_code EC;
  std::filesystem::path Path = std::filesystem::absolute(A.File, EC);
  VM.MovieURL = "file:///" + Path.generic_string().substr(Path.generic_string().starts_with("/") ? 1 : 0);
  VM.MovieBytes = static_cast<size_t>(std::filesystem::file_size(A.File, EC));
  VM.OnTrace = [](const std::string& Line) { std::cout << Line << '\n'; };
  VM.OnFSCommand = [&](const std::string& Command, const std::string& Args) {
    if (A.ShowCommands) std::cerr << "FSCommand: " << Command << " " << Args << '\n';
  };
  TPlayer Player(Movie, &VM);
  VM.Attach(Player);
  for (int I = 0; I < A.Frames; ++I) VM.Advance();
  std::cout.flush();
  return ExitOK;
}

} // namespace

void AddRunCommand(CLI::App& App) {
  auto A = std::make_shared<TRunArgs>();
  CLI::App* C = App.add_subcommand("run", "Play a movie headless with its ActionScript and print each trace line to standard output.");
  C->add_option("FILE", A->File, "The SWF movie")->required();
  C->add_option("--frames", A->Frames, "Frames to play (default 1)")->check(CLI::NonNegativeNumber);
  C->add_flag("--fscommands", A->ShowCommands, "Print the movie's FSCommand calls on standard error");
  C->callback([A]() { ExitStatus = RunMovie(*A); });
}

} // namespace quire::cli
