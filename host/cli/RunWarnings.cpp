/*
 * Turns the problems met while reading a run into lines on standard error and, when strict is set,
 * into a failure of the command. The options fill the strict flag and the memory budget before the
 * run is opened; after reading, the warnings kept by the CRawfile are sorted, worded and printed.
 * The report shows only what has been collected by then, so it has to follow the reading.
 */
#include "host/cli/RunWarnings.h"

#include <algorithm>
#include <cstdio>

#include "host/cli/Commands.h"
#include "session/HostError.h"
#include "session/ProgressDisplay.h"
#include "util/printable.h"

namespace msnav::cli {

using namespace session;

// The option callbacks keep a reference to options, which must therefore outlive the parsing.
void AddReadingOptions(CLI::App* command, RunOptions& options) {
    command->add_flag_callback(
        "--strict", [&options] { options.strict = true; },
        "Fail (exit 1) when a scan that was read is damaged, instead of warning and going on");
    // Megabytes become bytes by a shift of 20: 64 gives 67108864. The upper limit of 2^30 MB gives
    // 2^50 bytes, which fits a 64-bit size.
    command
        ->add_option_function<std::size_t>(
            "--memory-budget", [&options](const std::size_t& mb) { options.memoryBudget = mb << 20; },
            "Megabytes the arrays of one scan may take when read (default: " +
                std::to_string(kRawfileDefaultMemoryBudget >> 20) +
                "); a scan that needs more is reported as damaged")
        ->type_name("MB")
        ->transform(DecimalNumber())
        ->check(CLI::Range((std::size_t)1, (std::size_t)1 << 30));
}

std::vector<std::string> RunWarningLines(const std::string& path, const CRawfile& file) {
    std::vector<std::string> lines;
    // In scan order: the engine reads scans in the order its groups need them.
    std::vector<RunWarning> warnings = file.GetRunWarnings();
    // The stable sort keeps several warnings of one scan in the order the file lists them.
    std::stable_sort(warnings.begin(), warnings.end(),
                     [](const RunWarning& a, const RunWarning& b) { return a.scanNumber < b.scanNumber; });
    for (const RunWarning& w : warnings)
        lines.push_back("warning: " + RunWarningText(path, w));
    if (std::size_t more = file.GetDroppedRunWarnings())
        lines.push_back("warning: run " + Quoted(path) + ": " + std::to_string(more) +
                        " more warnings not shown");
    return lines;
}

void ReportRunWarnings(const OpenRun& run) {
    const std::vector<std::string> lines = RunWarningLines(run.path, *run.file);
    if (!lines.empty())
        ClearProgressLine();
    for (const std::string& line : lines)
        std::fprintf(stderr, "msnav: %s\n", util::PrintableText(line).c_str());
    // Any line counts, the one about dropped warnings included, and all are printed before the
    // throw.
    if (run.options.strict && !lines.empty())
        throw HostError("run " + Quoted(run.path) + " has damaged or incomplete scans (--strict)");
}

} // namespace msnav::cli
