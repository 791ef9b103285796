// quire pack: makes a magazine executable from the quire-player program and a movie.
#pragma once
#include <CLI/CLI.hpp>

namespace quire::cli {

void AddPackCommand(CLI::App& App);

} // namespace quire::cli
