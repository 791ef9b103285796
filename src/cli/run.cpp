/*
 * Implements `quire run`: PlayMovie plays the file for the requested number of frames with its
 * scripts. Trace lines go to standard output, and FSCommand calls go to standard error only with
 * --fscommands. The options live in a shared TRunArgs, which the callback reads after parsing.
 * RunMovie itself always returns ExitOK, so a load failure arrives as an exception that main turns
 * into ExitBadInput.
 */
#include "cli/run.h"

#include <iostream>

#include "avm1/AVM1.h"
#include "cli/Commands.h"

namespace quire::cli {

namespace {

struct TRunArgs {
  std::string File;
  int Frames = 1;
  bool ShowCommands = false;
};

int RunMovie(const TRunArgs& A) {
  avm1::TPlayOptions O;
  O.OnTrace = [](const std::string& Line) { std::cout << Line << '\n'; };
  O.OnFSCommand = [&](const std::string& Command, const std::string& Args) {
    if (A.ShowCommands) std::cerr << "FSCommand: " << Command << " " << Args << '\n';
  };
  avm1::PlayMovie(A.File, A.Frames, O);
  std::cout.flush();
  return ExitOK;
}

} // namespace

void AddRunCommand(CLI::App& App) {
  auto A = std::make_shared<TRunArgs>();
  CLI::App* C = App.add_subcommand(
      "run", "Play a movie headless with its ActionScript and print each trace line to standard output.");
  C->add_option("FILE", A->File, "The SWF movie")->required();
  C->add_option("--frames", A->Frames, "Frames to play (default 1)")->check(CLI::NonNegativeNumber);
  C->add_flag("--fscommands", A->ShowCommands, "Print the movie's FSCommand calls on standard error");
  C->callback([A]() { ExitStatus = RunMovie(*A); });
}

} // namespace quire::cli
