// quire: the command line of the SWF toolkit.
#include <CLI/CLI.hpp>
#include <iostream>

int main(int argc, char** argv) {
  CLI::App App{"quire: read, check and convert Flash movies (SWF)"};
  App.require_subcommand(1);
  CLI11_PARSE(App, argc, argv);
  return 0;
}
