// The warnings of a run a command has read (scans whose data could not be read as the run holds it,
// values left out): one line each on standard error, and with --strict an error.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "session/RunFile.h"

namespace msnav::cli {

using namespace session;

// The reading options every command takes with its run: --strict and --memory-budget, set in options
// while the arguments are parsed.
void AddReadingOptions(CLI::App* command, RunOptions& options);

// The warning lines of a run in scan order, "warning: run 'a.mzML', scan 2 (scan=2): <reason>", without
// the program's prefix; a last line counts the warnings not kept.
std::vector<std::string> RunWarningLines(const std::string& path, const CRawfile& file);

// Prints the run's warnings so far on standard error. With the run's strict option (--strict) a run
// with any warning is an error: throws HostError after printing them. Commands call it once their scans are
// read and before they write an output.
void ReportRunWarnings(const OpenRun& run);

} // namespace msnav::cli
