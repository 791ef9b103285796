// The quire subcommands. Each Add*Command registers one subcommand on the app.
#pragma once
#include <CLI/CLI.hpp>
#include <string>

namespace quire::cli {

// Exit statuses of every subcommand.
constexpr int ExitOK = 0;
constexpr int ExitBadInput = 1;
constexpr int ExitUsage = 2;

// Set by the subcommand that ran.
extern int ExitStatus;

void AddInfoCommand(CLI::App& App);
void AddCheckCommand(CLI::App& App);
void AddConvertCommands(CLI::App& App);
void AddRenderCommand(CLI::App& App);
void AddRunCommand(CLI::App& App);

// Prints "quire: MESSAGE" on standard error.
void PrintError(const std::string& Message);
// Whether standard error is a terminal (progress is shown only then).
bool ProgressWanted();

} // namespace quire::cli
