// msnav spectrum [RUN] TEXT: the spectrum of a processing filter text, its labels and its peaks.
#include <memory>
#include <optional>

#include "formats/FormatTable.h"
#include "formats/OutputTargets.h"
#include "formats/PlotRenderer.h"
#include "formats/ReportFormats.h"
#include "host/cli/Commands.h"
#include "host/cli/RunWarnings.h"
#include "session/HostError.h"
#include "session/LabelMatch.h"
#include "session/OutputFile.h"
#include "session/Rebuild.h"
#include "session/RunSession.h"

namespace msnav::cli {

using namespace session;
using namespace formats;
namespace {

// RunSpectrum accepts only one of text, scan and item as the name of the spectrum. An empty string
// in the text and path fields means that nothing was given.
struct SpectrumArgs {
    std::string run;
    RunOptions options; // the reading options; the discovery options are added from DiscoveryArgs
    std::string text;
    DiscoveryArgs discovery;
    bool normalize = false;
    std::string format;
    std::string output;
    std::string plot;
    // Optional rather than a special number, so that 0 typed by the user still counts as given.
    std::optional<int> scan;
    std::string item; // --item PATH
};

// Says which item a label that several items carry opened, and how to ask for the others.
void WarnOfSharedLabel(RunSession& session, const std::string& label) {
    // The message names paths[0] as the item that was opened, so this list must begin with the
    // item SpectrumOfLabel picks.
    const std::vector<std::string> paths = session.TreePathsOfLabel(label);
    if (paths.size() < 2)
        return;
    std::string others;
    // At most three other paths are spelled out, from index 1 on. Four items in all list the three
    // others in full; six list three and end in ", ...".
    for (std::size_t i = 1; i < paths.size() && i <= 3; ++i)
        others += (i > 1 ? ", " : "") + paths[i];
    if (paths.size() > 4)
        others += ", ...";
    PrintWarnings({Quoted(CollapseBlanks(label)) + " labels " + std::to_string(paths.size()) +
                   " items of run " + Quoted(session.Path()) + "; this is the first, --item " + paths[0] +
                   " (the others: --item " + others + "; msnav tree --format json gives every item's path)"});
}

// Taken by value because the run and the text may be rearranged below, while the parsed arguments
// stay as they are in the caller's object.
void RunSpectrum(SpectrumArgs args) {
    if (args.scan && !args.item.empty())
        throw UsageError("--scan and --item name two spectra: give one of them");
    if (args.scan || !args.item.empty()) {
        if (!args.text.empty())
            throw UsageError(std::string(args.scan ? "--scan" : "--item") +
                             " and TEXT name two spectra: give one of them");
    } else {
        try {
            // The parser fills positionals in order, so a lone label arrives as the run.
            // ShiftRunAndText gets both to sort that out; its complaint is replaced by one that
            // names all three ways to choose a spectrum.
            ShiftRunAndText(args.run, args.text);
        } catch (const UsageError&) {
            throw UsageError(
                "TEXT, --item PATH or --scan N is required: an item label as msnav tree --items prints "
                "it, an item's path as msnav tree --format json gives it, or a scan number");
        }
    }
    // Every argument is checked before the run is read, so that a long computation does not end in a
    // complaint about a file name.
    const RunOptions options = WithDiscoveryArgs(args.options, args.discovery);
    const std::string path = ResolveRunPath(args.run);
    RefuseWritingOntoInputs(args.output, {path});
    if (!args.plot.empty())
        RefuseWritingOntoInputs(args.plot, {path});
    // With neither --format nor a telling extension of -o the report is text. The name is turned
    // into a report format only when the report is written.
    const std::string format = ChooseOutputFormat("--format", args.format, args.output,
                                                  OutputFormatsOf(FormatUse::SpectrumReport), "text");
    // An absent -o and "-o -" both mean standard output and need no check of a destination. The
    // next test tells them apart, since only an explicit "-" clashes with a plot on standard
    // output.
    const bool textToStdout = args.output.empty() || IsStandardOutput(args.output);
    // "--plot -" alone puts the picture on standard output instead of the report.
    if (IsStandardOutput(args.plot) && IsStandardOutput(args.output))
        throw UsageError("-o - and --plot - cannot both write to standard output");
    // Standard output has no extension to read a format from, so PNG stands unless a file name
    // chooses otherwise.
    PlotFormat plotFormat = PlotFormat::Png;
    if (!args.plot.empty() && !IsStandardOutput(args.plot)) {
        plotFormat = PlotFormatForPath("--plot", args.plot);
        CheckWritableDestination(args.plot);
    }
    if (!textToStdout)
        CheckWritableDestination(args.output);

    RunSession session(path, options, RunSession::Discovery::WhenNeeded);
    // A scan by number needs no discovery; a label does, and its windows may hold nothing.
    if (!args.scan) {
        // The tree with scan items: the one a label is looked up in.
        session.Discover(TreeView::ByMass, true);
        // Printed before the lookup, so that what discovery had to say is already on screen if the
        // label or path is not found.
        PrintWarnings(session.Warnings());
    }
    SpectrumReport report;
    if (args.scan) {
        // Normalising concerns the components of a composite, so the flag is not passed on for a
        // single scan.
        report = session.SpectrumOfScan(*args.scan);
    } else if (!args.item.empty()) {
        report = session.SpectrumOfPath(TreeView::ByMass, args.item, args.normalize);
    } else {
        report = session.SpectrumOfLabel(args.text, args.normalize);
        WarnOfSharedLabel(session, args.text);
    }
    // Placed after the spectrum has been read and before the plot or the report is written: with
    // --strict a damaged scan throws here and leaves no output behind.
    ReportRunWarnings(session.Run());
    if (report.members.Mixed())
        PrintWarnings({Quoted(report.item) + ": " + MixedDataNote(report.members) +
                       "; the sum is reported and drawn as centroid peaks"});

    // Three cases: "--plot -" with -o FILE produces both, "--plot -" alone produces only the
    // picture, and --plot FILE without -o draws into the file and sends the report to standard
    // output.
    if (!args.plot.empty()) {
        PlotData plot = PlotDataFromReport(report, FileNameOf(session.Path()));
        if (IsStandardOutput(args.plot))
            WriteThroughStandardOutput([&](const std::string& temp) {
                // The renderer needs a file to draw into, so it gets the temporary one; the empty
                // string returned after it means no error to report.
                RenderPlot(plot, temp, plotFormat);
                return std::string();
            });
        else
            RenderPlot(plot, args.plot, plotFormat);
    }
    // Standard output carries the report unless the plot went there.
    if (!(IsStandardOutput(args.plot) && args.output.empty()))
        WriteTextOutput(args.output, FormatReport(report, ParseReportFormat("--format", format)));
}

} // namespace

void AddSpectrumCommand(CLI::App& app) {
    auto args = std::make_shared<SpectrumArgs>();
    CLI::App* command = app.add_subcommand(
        "spectrum",
        "Rebuild the spectrum of an item label or of any scan: its kind, scans, times, labels and peaks");
    // RUN is registered before TEXT, which fixes the order of the positionals that ShiftRunAndText
    // has to interpret.
    AddRunArgument(command, args->run, args->options);
    command
        ->add_option("TEXT", args->text,
                     "An item label as msnav tree --items prints it: a processing filter text (see msnav "
                     "filters), a single spectrum or a scan item")
        ->type_name("");
    command
        ->add_option("--scan", args->scan, "Show scan number N of the run, of any MS order, instead of TEXT")
        ->type_name("N")
        ->transform(DecimalNumber());
    // Positions count from 0: 0.2.1 is the first item at the top, its third child, and that
    // child's second child.
    command
        ->add_option("--item", args->item,
                     "Show the item at PATH of the tree by mass instead of TEXT: its positions among its "
                     "siblings joined by dots, as msnav tree --format json gives them (0.2.1)")
        ->type_name("PATH");
    AddDiscoveryOptions(command, args->discovery);
    command->add_flag("--normalize", args->normalize, "Normalise the components of a composite");
    command
        ->add_option("--format", args->format,
                     "Output format: " + FormatNameList(FormatUse::SpectrumReport) +
                         " (default: the extension of -o, else text)")
        ->type_name("FORMAT");
    // An empty path is refused while parsing, because RunSpectrum would take it for an option that
    // was not given.
    command
        ->add_option("-o,--output", args->output,
                     "Write the output to FILE instead of standard output (\"-\": standard output)")
        ->type_name("FILE")
        ->check(NonEmptyPath("the output's path"));
    command
        ->add_option("--plot", args->plot,
                     "Draw the spectrum with its labels into FILE (.png, .svg or .pdf; \"-\": PNG to "
                     "standard output)")
        ->type_name("FILE")
        ->check(NonEmptyPath("the plot's path"));
    // Runs once the arguments are parsed and hands RunSpectrum a copy of them to rearrange.
    command->callback([args] { RunSpectrum(*args); });
}

} // namespace msnav::cli
