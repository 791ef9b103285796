// quire run: plays a movie headless with its scripts and prints what they trace.
#pragma once
#include <CLI/CLI.hpp>

namespace quire::cli {

void AddRunCommand(CLI::App& App);

} // namespace quire::cli
