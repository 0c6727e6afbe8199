/*
 * Supplies the arguments that several commands share and the checks made on them before a run is
 * read. The Add functions tie options to the caller's variables, which are filled during parsing,
 * so those variables must live until then. Discovery windows are first kept as typed and converted
 * later by WithDiscoveryArgs, where an error can name the option. The remaining functions work
 * after parsing: they settle the output format and destination, sort out positionals and print
 * warnings.
 */
#include <cstdio>
#include <filesystem>

#include "formats/FormatTable.h"
#include "formats/OutputTargets.h"
#include "host/cli/Commands.h"
#include "host/cli/RunWarnings.h"
#include "rawfile/rawfile.h"
#include "session/HostError.h"
#include "session/OutputFile.h"
#include "session/ProgressDisplay.h"
#include "session/Ranges.h"
#include "util/printable.h"

namespace msnav::cli {

using namespace session;
using namespace formats;

CLI::Validator DecimalNumber() {
    return CLI::Validator(
        [](std::string& text) {
            // The parser converts in base 0 (C's strtol), which takes a leading 0 for octal and "0x"
            // for hexadecimal; people type numbers in decimal.
            std::size_t at = text.size() > 1 && (text[0] == '-' || text[0] == '+') ? 1 : 0;
            const std::size_t digits = at;
            // A sign alone is refused as well: "-" has one character, so it is not skipped above
            // and fails as a non-digit.
            if (text.size() == digits || text.find_first_not_of("0123456789", digits) != std::string::npos)
                return "expected a whole number in decimal digits, got " + Quoted(text);
            // The last digit is kept even when it is zero: "000" becomes "0", "-007" becomes "-7"
            // and "+010" becomes "10", since only a minus sign is put back.
            while (at + 1 < text.size() && text[at] == '0')
                ++at;
            text = (text[0] == '-' ? "-" : "") + text.substr(at);
            return std::string();
        },
        "", "decimal");
}

CLI::Option* AddBackendOption(CLI::App* command, const std::string& whose, RunOptions& options) {
    return command
        ->add_option_function<std::string>(
            "--backend",
            [&options](const std::string& name) {
                // Any name but "reference" would select the fast reader; the membership check
                // below keeps other names from getting here.
                options.backend = name == "reference" ? ReaderBackend::Reference : ReaderBackend::Fast;
            },
            whose + " reader: fast (default; mzXML goes to the reference reader) or reference")
        ->check(CLI::IsMember({"fast", "reference"}));
}

CLI::Option* AddRunArgument(CLI::App* command, std::string& run, RunOptions& options) {
    AddBackendOption(command, "The run's", options);
    // The transform rewrites the text before the range check and the conversion, so "010" arrives
    // there as 10.
    command
        ->add_option_function<int>(
            "--threads", [&options](const int& threads) { options.readerThreads = threads; },
            "Threads that read the run's spectrum headers and decode the scans of composites (default: "
            "as many as the processors allow; 1: no threads)")
        ->type_name("N")
        ->transform(DecimalNumber())
        ->check(CLI::Range(1, kRawfileMaxReaderThreads));
    AddReadingOptions(command, options);
    // An empty RUN is a mistake (an unset variable in a script, say), not a request for the sample.
    return command->add_option("RUN", run, "The run, an mzML or mzXML file (default: the bundled sample run)")
        ->type_name("")
        ->check(CLI::Validator(
            [](std::string& path) {
                return path.empty() ? std::string("the run's path is empty") : std::string();
            },
            "", "non-empty"));
}

void AddDiscoveryOptions(CLI::App* command, DiscoveryArgs& args) {
    command
        ->add_option("--tolerance", args.tolerance,
                     "Mass tolerance in m/z (default: the run's mass resolution)")
        ->type_name("T");
    command->add_option("--time", args.time, "Retention-time window in minutes; either side may be left out")
        ->type_name("START:END");
    command->add_option("--mass", args.mass, "Window on the first precursor mass in m/z")
        ->type_name("LOW:HIGH");
}

// An empty text leaves the value options came with, so an option given as "" counts as not given.
RunOptions WithDiscoveryArgs(RunOptions options, const DiscoveryArgs& args) {
    if (!args.tolerance.empty())
        options.tolerance = ParseTolerance("--tolerance", args.tolerance);
    if (!args.time.empty())
        options.time = ParseTimeWindow("--time", args.time);
    if (!args.mass.empty())
        options.mass = ParseMassWindow("--mass", args.mass);
    return options;
}

CLI::Validator NonEmptyPath(const std::string& what) {
    // The message text is captured by value because the validator is kept by the option after this
    // call returns.
    return CLI::Validator(
        [what](std::string& path) { return path.empty() ? what + " is empty" : std::string(); }, "",
        "non-empty");
}

void AddOutputOptions(CLI::App* command, OutputArgs& args) {
    command
        ->add_option("-o,--output", args.output,
                     "Write to FILE instead of standard output (\"-\": standard output); the format follows "
                     "its extension")
        ->type_name("FILE")
        ->check(NonEmptyPath("the output's path"));
    command
        ->add_option("--format", args.format,
                     "Output format: " + FormatNameList(FormatUse::Listing) + " (default: text)")
        ->type_name("FORMAT");
}

std::string PrepareDocumentOutput(const OutputArgs& args, const std::string& runPath) {
    RefuseWritingOntoInputs(args.output, {runPath});
    const std::string format =
        ChooseOutputFormat("--format", args.format, args.output, OutputFormatsOf(FormatUse::Listing), "text");
    // Both an empty path and "-" mean standard output, which has no destination to check.
    if (!args.output.empty() && !IsStandardOutput(args.output))
        CheckWritableDestination(args.output);
    return format;
}

void PrintWarnings(const std::vector<std::string>& warnings) {
    // Clears a progress line still on the terminal, so that the first warning does not run into
    // it.
    if (!warnings.empty())
        ClearProgressLine();
    for (const std::string& warning : warnings)
        std::fprintf(stderr, "msnav: warning: %s\n", util::PrintableText(warning).c_str());
}

void ShiftRunAndText(std::string& run, std::string& text) {
    // Two arguments were given, so both are already in place.
    if (!text.empty())
        return;
    // The argument parser fills positionals from the left; a lone argument is the text, unless it names
    // a file, in which case the text was forgotten.
    std::error_code ec;
    // The overload with an error code returns false instead of throwing when the text cannot be
    // checked as a path, so such a text is still taken as a label.
    if (run.empty() || std::filesystem::exists(run, ec))
        throw UsageError("TEXT is required: a processing filter text (see msnav filters)");
    // With the lone argument "X", run holds "X" and text is empty; afterwards text is "X" and the
    // empty run stands for the default one.
    text = run;
    run.clear();
}

} // namespace msnav::cli
