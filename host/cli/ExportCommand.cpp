// msnav export [RUN] TEXT -o OUT.mzML: the spectrum of TEXT as a one-scan run; with OUT.mgf or OUT.msp
// as a spectral-library entry, and with --all every composite and total composite of the run (or every
// spectrum of --kind) into one library file or one mzML run.
#include <memory>
#include <optional>

#include "formats/FormatTable.h"
#include "formats/LibraryExport.h"
#include "formats/OutputTargets.h"
#include "formats/SpectrumExport.h"
#include "host/cli/Commands.h"
#include "host/cli/RunWarnings.h"
#include "session/HostError.h"
#include "session/OutputFile.h"
#include "session/Rebuild.h"

namespace msnav::cli {

using namespace session;
using namespace formats;

namespace {

struct ExportArgs {
    std::string run;
    RunOptions options; // the reading options; the discovery options are added from DiscoveryArgs
    std::string text;
    DiscoveryArgs discovery;
    std::string output;
    std::string format; // empty: from the output's extension
    bool all = false;
    std::string kind;       // composites and total composites with --all, the item's own kind without
    bool kindGiven = false; // --kind was given (an empty one is refused, not taken for none)
};

// --format when given, else the output's extension (standard output, devices and pipes: one spectrum
// is written as the default mzML run, a library (--all) as MGF); anything else is refused before the
// run is read.
Format ChooseFormat(const ExportArgs& args) {
    const std::string name = ChooseOutputFormat(
        "--format", args.format, args.output, OutputFormatsOf(FormatUse::Export), args.all ? "mgf" : "mzml");
    return FindFormat(FormatUse::Export, name)->format;
}

void RunExport(ExportArgs args) {
    const Format format = ChooseFormat(args);
    const std::optional<SpectrumKinds> kinds =
        args.kindGiven ? std::optional<SpectrumKinds>(SpectrumKinds::Parse(args.kind, "--kind"))
                       : std::nullopt;
    if (args.all) {
        if (!args.text.empty())
            throw UsageError(
                "--all exports every spectrum of the run (--kind says which): give no TEXT with it");
    } else {
        ShiftRunAndText(args.run, args.text);
    }
    const RunOptions runOptions = WithDiscoveryArgs(args.options, args.discovery);
    const DiscoveryOptions options = DiscoveryOf(runOptions);
    const std::string path = ResolveRunPath(args.run);
    RefuseWritingOntoInputs(args.output, {path});
    if (!IsStandardOutput(args.output))
        CheckWritableDestination(args.output);

    // The warnings come before anything is written, so that --strict leaves nothing.
    OpenRun run = OpenRunFile(path, runOptions);
    if (args.all) {
        ExportRunSpectra(run, options, args.output, format, kinds.value_or(SpectrumKinds()),
                         [&] { ReportRunWarnings(run); });
        return;
    }
    ExportSpectrum(run, options, args.text, args.output, format, {}, [&](const RebuiltSpectrum& spectrum) {
        ReportRunWarnings(run);
        const std::optional<SpectrumKind> kind = KindOfSpectrum(spectrum.kind);
        if (kinds && !(kind && kinds->Has(*kind)))
            throw HostError(Quoted(args.text) + " gives " +
                            (spectrum.kind == MSnSpectrumAverage ? "an " : "a ") + KindName(spectrum.kind) +
                            " spectrum, not a " + kinds->Describe() + " one (--kind " + args.kind + ")");
    });
}

} // namespace

void AddExportCommand(CLI::App& app) {
    auto args = std::make_shared<ExportArgs>();
    CLI::App* command = app.add_subcommand(
        "export",
        "Write the spectrum of an item label as a one-scan mzML run, or as a spectral-library entry "
        "(MGF, MSP); --all: every composite (or every spectrum of --kind) of the run into one file");
    AddRunArgument(command, args->run, args->options);
    command
        ->add_option(
            "TEXT", args->text,
            "An item label: a composite, total composite or average filter text, a single spectrum or "
            "a scan item (required without --all)")
        ->type_name("");
    command->add_flag(
        "--all", args->all,
        "Every spectrum of the kinds (--kind; composites and total composites by default) of the "
        "run, in the order of msnav filters (single spectra after, by scan), into one file: a library, or "
        "one mzML run");
    command
        ->add_option("--kind", args->kind,
                     "Which spectra: single, average, composite, total or all, several with commas; with "
                     "TEXT the item must be one of them")
        ->type_name("KINDS")
        ->each([args](const std::string&) { args->kindGiven = true; });
    command
        ->add_option("--format", args->format,
                     "What to write when the name does not say: " + FormatNameList(FormatUse::Export))
        ->type_name("FORMAT");
    AddDiscoveryOptions(command, args->discovery);
    command
        ->add_option("-o,--output", args->output,
                     "The file to write: .mzML (a run), .mgf or .msp (a spectral library); - for standard "
                     "output")
        ->type_name("OUT")
        ->required();
    command->callback([args] { RunExport(*args); });
}

} // namespace msnav::cli
