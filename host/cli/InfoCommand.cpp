// msnav info [RUN]: the run's header: file, size, reader, spectra per MS order, ranges, resolution.
#include <charconv>
#include <cstdio>
#include <memory>

#include "formats/Documents.h"
#include "formats/OutputTargets.h"
#include "formats/ReportFormats.h"
#include "host/cli/Commands.h"
#include "host/cli/RunWarnings.h"
#include "session/OutputFile.h"
#include "util/printable.h"

namespace msnav::cli {

using namespace session;
using namespace formats;
namespace {

struct InfoArgs {
    std::string run;
    RunOptions options; // the reading options
    OutputArgs output;
};

// One line of the header: the label with its colon, blanks up to column 18, then the value.
// "File:" takes 5 characters and gets 13 blanks; a label that fills 18 or more with its colon
// still gets one blank, so label and value never touch.
std::string Line(const std::string& name, const std::string& value) {
    std::string padded = name + ":";
    padded.resize(std::max<std::size_t>(padded.size() + 1, 18), ' ');
    // Names and texts from the run (the instrument model, software names, the file's own name) may hold
    // anything; each stays on its line.
    return padded + util::PrintableText(value) + "\n";
}

// The unit is added only to a range that exists, so a run without such values reads "none" and not
// "none m/z".
std::string RangeOrNone(const std::optional<Range>& range, int decimals, const std::string& unit) {
    return range ? RangeText(*range, decimals) + " " + unit : std::string("none");
}

// Orders appear as the summary lists them: 10 scans of order 1 and 40 of order 2 read "MS1 10, MS2
// 40", which the Spectra line puts in parentheses after the total. Without orders the parentheses
// are left out.
std::string InfoText(const RunSummary& s) {
    std::string orders;
    for (const auto& [order, count] : s.scansByOrder)
        orders += (orders.empty() ? "" : ", ") + ("MS" + std::to_string(order)) + " " + std::to_string(count);
    std::string out;
    out += Line("File", s.path);
    out += Line("Size", std::to_string(s.size) + " bytes");
    out += Line("Reader", s.reader);
    out += Line("Spectra", std::to_string(s.scans) + (orders.empty() ? "" : " (" + orders + ")"));
    // The first and last scan mean something only when there are scans, so an empty run gets
    // "none".
    out += Line("Scans", s.scans ? std::to_string(s.firstScan) + "-" + std::to_string(s.lastScan) : "none");
    out += Line("Time range", RangeOrNone(s.time, 2, "min"));
    out += Line("Mass range", RangeOrNone(s.mass, 2, "m/z"));
    out += Line("MSn time range", RangeOrNone(s.msnTime, 2, "min"));
    out += Line("Precursor range", RangeOrNone(s.precursor, 2, "m/z"));
    // Discovery keeps the tolerance in single precision: shown as the shortest float it is.
    char tolerance[32];
    // The cast picks the float overload: 0.3 kept in single precision and widened to double would
    // print as 0.30000001192092896, but as a float it prints 0.3. to_chars writes no terminating
    // null, so the text is built from the two pointers.
    auto end = std::to_chars(tolerance, tolerance + sizeof tolerance, (float)s.defaultTolerance).ptr;
    out += Line("Mass resolution", ShortestNumber(s.massResolution) + " m/z (default tolerance " +
                                       std::string(tolerance, end) + " m/z)");
    out += Line("Resolution from", ResolutionBasisText(s.resolutionBasis));
    out += Line("Instrument", s.instrument.empty() ? "not stated" : s.instrument);
    out += Line("Acquired", s.acquisitionDate.empty() ? "not stated" : s.acquisitionDate);
    std::string software;
    for (const std::string& name : s.software)
        software += (software.empty() ? "" : ", ") + name;
    out += Line("Software", software.empty() ? "not stated" : software);
    return out;
}

void RunInfo(const InfoArgs& args) {
    const std::string path = ResolveRunPath(args.run);
    const std::string format = PrepareDocumentOutput(args.output, path);
    OpenRun run = OpenRunFile(path, args.options);
    RunSummary summary = SummarizeRun(run);
    // Comes after the summary, so that warnings met while making it are included; with --strict
    // this throws before anything is written.
    ReportRunWarnings(run);
    WriteTextOutput(args.output.output,
                    format == "json" ? DocumentText(InfoDocument(summary)) : InfoText(summary));
}

} // namespace

void AddInfoCommand(CLI::App& app) {
    // The options write into this object after the function has returned; the pointer held by the
    // callback keeps it alive until then.
    auto args = std::make_shared<InfoArgs>();
    CLI::App* command = app.add_subcommand(
        "info", "Print a run's header: size, reader, spectra per MS order, time and mass range, resolution");
    AddRunArgument(command, args->run, args->options);
    AddOutputOptions(command, args->output);
    command->callback([args] { RunInfo(*args); });
}

} // namespace msnav::cli
