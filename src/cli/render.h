// quire render: runs a movie headless for some frames and writes what the player's window shows.
#pragma once
#include <CLI/CLI.hpp>

namespace quire::cli {

void AddRenderCommand(CLI::App& App);

} // namespace quire::cli
