// The commands of the msnav program; each adds itself to the application as a subcommand.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "session/Discovery.h"

namespace msnav::cli {

using namespace session;

void AddTreeCommand(CLI::App& app);
void AddFiltersCommand(CLI::App& app);
void AddSpectrumCommand(CLI::App& app);
void AddExportCommand(CLI::App& app);
void AddPrintCommand(CLI::App& app);
void AddInfoCommand(CLI::App& app);
void AddSearchCommand(CLI::App& app);

// The optional RUN argument every command takes first, with the reading options that go with it
// (--backend, --threads, --strict, --memory-budget), set in options while the arguments are parsed.
CLI::Option* AddRunArgument(CLI::App* command, std::string& run, RunOptions& options);

// --backend: which reader opens the runs, set in options while the arguments are parsed. `whose`
// starts the help text ("The run's", "The runs'").
CLI::Option* AddBackendOption(CLI::App* command, const std::string& whose, RunOptions& options);

// The discovery options as typed: --tolerance, --time and --mass. Every command takes them, so that
// the filter texts of a tree made with them can be rebuilt with the same ones.
struct DiscoveryArgs {
    std::string tolerance;
    std::string time;
    std::string mass;
};
void AddDiscoveryOptions(CLI::App* command, DiscoveryArgs& args);
// The run's options with them checked and converted; throws UsageError naming the option.
RunOptions WithDiscoveryArgs(RunOptions options, const DiscoveryArgs& args);

// For whole-number options: takes decimal digits only, so that "010" is ten (not octal eight) and
// "0x1F90" is refused, and hands the number on without its leading zeros. Add it before any range check.
CLI::Validator DecimalNumber();

// Refuses an empty path (an unset variable in a script, say) instead of taking it for standard output.
CLI::Validator NonEmptyPath(const std::string& what);

// -o/--output FILE ("-" for standard output) and --format FORMAT, for commands that write text or
// JSON documents.
struct OutputArgs {
    std::string output;
    std::string format;
};
void AddOutputOptions(CLI::App* command, OutputArgs& args);
// For the commands that print a text or JSON document of the run at runPath: refuses an output onto
// the run, checks that the output can be written, and gives the format to write ("text" or "json",
// from --format or the output's extension). Throws UsageError or HostError before anything is read.
std::string PrepareDocumentOutput(const OutputArgs& args, const std::string& runPath);

// Prints each warning as one line "msnav: warning: ..." on standard error.
void PrintWarnings(const std::vector<std::string>& warnings);

// For commands of the form "[RUN] TEXT": with one argument given it is TEXT. Throws UsageError when
// TEXT is missing.
void ShiftRunAndText(std::string& run, std::string& text);

} // namespace msnav::cli
