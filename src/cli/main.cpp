// quire: the command line of the SWF toolkit.
#include <clocale>
#include <iostream>
#include <unistd.h>

#include "cli/Commands.h"
#include "cli/pack.h"

namespace quire::cli {
// Each subcommand callback stores its result here, and main returns it after a successful parse.
int ExitStatus = ExitOK;

void PrintError(const std::string& Message) { std::cerr << "quire: " << Message << "\n"; }
// Progress output is wanted only when standard error is a terminal.
bool ProgressWanted() { return isatty(STDERR_FILENO) != 0; }
} // namespace quire::cli

int main(int argc, char** argv) {
  // The user's locale applies everywhere except number formatting, which stays "C" so printf's %g
  // always writes a dot as the decimal separator.
  std::setlocale(LC_ALL, "");
  std::setlocale(LC_NUMERIC, "C");
  using namespace quire::cli;
  CLI::App App{"quire: read, check and convert Flash movies (SWF)."};
  App.require_subcommand(1);
  App.set_help_all_flag("--help-all", "Show the help of every subcommand");
  AddInfoCommand(App);
  AddCheckCommand(App);
  AddConvertCommands(App);
  AddPackCommand(App);
  AddRenderCommand(App);
  AddRunCommand(App);
  try {
    App.parse(argc, argv);
  } catch (const CLI::CallForHelp& E) {
    return App.exit(E);
  } catch (const CLI::CallForAllHelp& E) {
    return App.exit(E);
  } catch (const CLI::ParseError& E) {
    // CLI's exit prints the parse message and usage, but the status returned is always ExitUsage.
    App.exit(E);
    return ExitUsage;
  } catch (const std::exception& E) {
    PrintError(E.what());
    return ExitBadInput;
  }
  return ExitStatus;
}
