// The commands of the msnav program; each adds itself to the application as a subcommand.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

namespace msnav::host {

void AddTreeCommand(CLI::App& app);
void AddFiltersCommand(CLI::App& app);
void AddSpectrumCommand(CLI::App& app);
void AddExportCommand(CLI::App& app);
void AddPrintCommand(CLI::App& app);

// The optional RUN argument every command takes first.
CLI::Option* AddRunArgument(CLI::App* command, std::string& run);

// For commands of the form "[RUN] TEXT": with one argument given it is TEXT. Throws UsageError when
// TEXT is missing.
void ShiftRunAndText(std::string& run, std::string& text);

} // namespace msnav::host
