// msnav spectrum [RUN] TEXT: the spectrum of a processing filter text, its labels and its peaks.
#include <memory>

#include "host/Commands.h"
#include "host/OutputFile.h"
#include "host/PlotRenderer.h"
#include "host/Rebuild.h"
#include "host/ReportFormats.h"
#include "host/RunWarnings.h"

namespace msnav::host {
namespace {

// Filled by the command-line parser. An empty output means standard output, and an empty plot
// means nothing is drawn.
struct SpectrumArgs {
    std::string run;
    std::string text;
    DiscoveryArgs discovery;
    bool normalize = false;
    std::string format = "text";
    std::string output;
    std::string plot;
};

// Taken by value because ShiftRunAndText changes run and text in place.
void RunSpectrum(SpectrumArgs args) {
    ShiftRunAndText(args.run, args.text);
    // Every argument is checked before the run is read, so that a long computation does not end in a
    // complaint about a file name.
    DiscoveryOptions options = ParseDiscoveryArgs(args.discovery);
    ReportFormat format = ParseReportFormat("--format", args.format);
    // Png is only an initial value: it is replaced when a plot is asked for and not used
    // otherwise.
    PlotFormat plotFormat = PlotFormat::Png;
    if (!args.plot.empty()) {
        plotFormat = PlotFormatForPath("--plot", args.plot);
        CheckWritableDestination(args.plot);
    }
    if (!args.output.empty())
        CheckWritableDestination(args.output);

    OpenRun run = OpenRunFile(ResolveRunPath(args.run));
    HostSession session;
    // Set before the rebuild, since the engine computes the spectrum there.
    session.Engine().SetNormalizeState(args.normalize);
    RebuiltSpectrum spectrum = RebuildSpectrum(session, run, args.text, options);
    SpectrumReport report = MakeReport(session, spectrum, args.text);
    ReportRunWarnings(run);

    // The plot comes before the report text, so an exception while drawing leaves the output
    // unwritten.
    if (!args.plot.empty())
        RenderPlot(PlotDataFromReport(report, FileNameOf(run.path)), args.plot, plotFormat);
    WriteOutput(args.output, FormatReport(report, format));
}

} // namespace

void AddSpectrumCommand(CLI::App& app) {
    // The options below keep references to these fields and are parsed after this function has
    // returned; the copy of the pointer held by the callback keeps them alive until then.
    auto args = std::make_shared<SpectrumArgs>();
    CLI::App* command = app.add_subcommand(
        "spectrum",
        "Rebuild the spectrum of a processing filter text: its kind, scans, times, labels and peaks");
    AddRunArgument(command, args->run);
    // Not marked as required for the parser: a lone argument lands in RUN, and ShiftRunAndText
    // moves it here or reports that TEXT is missing.
    command
        ->add_option("TEXT", args->text, "A processing filter text, as msnav filters prints them (required)")
        ->type_name("");
    AddDiscoveryOptions(command, args->discovery);
    command->add_flag("--normalize", args->normalize, "Normalise the components of a composite");
    command->add_option("--format", args->format, "Output format: text, csv or json (default: text)")
        ->type_name("FORMAT");
    command->add_option("-o,--output", args->output, "Write the output to FILE instead of standard output")
        ->type_name("FILE");
    command
        ->add_option("--plot", args->plot, "Draw the spectrum with its labels into FILE (.png, .svg or .pdf)")
        ->type_name("FILE");
    command->callback([args] { RunSpectrum(*args); });
}

} // namespace msnav::host
