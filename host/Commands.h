// The commands of the msnav program; each adds itself to the application as a subcommand.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "host/Discovery.h"

namespace msnav::host {

void AddTreeCommand(CLI::App& app);
void AddFiltersCommand(CLI::App& app);
void AddSpectrumCommand(CLI::App& app);
void AddExportCommand(CLI::App& app);
void AddPrintCommand(CLI::App& app);
void AddViewCommand(CLI::App& app);

// The optional RUN argument every command takes first.
CLI::Option* AddRunArgument(CLI::App* command, std::string& run);

// The discovery options as typed: --tolerance, --time and --mass. Every command takes them, so that
// the filter texts of a tree made with them can be rebuilt with the same ones.
struct DiscoveryArgs {
    std::string tolerance;
    std::string time;
    std::string mass;
};
void AddDiscoveryOptions(CLI::App* command, DiscoveryArgs& args);
// Checks and converts them; throws UsageError naming the option.
DiscoveryOptions ParseDiscoveryArgs(const DiscoveryArgs& args);

// For commands of the form "[RUN] TEXT": with one argument given it is TEXT. Throws UsageError when
// TEXT is missing.
void ShiftRunAndText(std::string& run, std::string& text);

} // namespace msnav::host
