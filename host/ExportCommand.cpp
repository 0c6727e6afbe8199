// msnav export [RUN] TEXT -o OUT.mzML: the composite of TEXT as a one-scan run.
#include <memory>

#include "host/Commands.h"
#include "host/HostError.h"
#include "host/OutputFile.h"
#include "host/Rebuild.h"
#include "host/RunWarnings.h"
#include "plot/display.h"

namespace msnav::host {
namespace {

struct ExportArgs {
    std::string run;
    std::string text;
    DiscoveryArgs discovery;
    std::string output;
};

// What a desktop host's plot of the composite would hold, filled from the computation, so that the
// provenance rows of the exported file describe this spectrum: the run it came from, its scan and
// time range, the number of scans averaged, the tolerance it was grouped with and its filter text.
void FillDisplaySet(CrawDisplaySet& display, CRawfile* source, CRawScan* plotted,
                    const RebuiltSpectrum& spectrum, double tolerance) {
    display.SetState(0);
    display.SetDataFile(source);
    display.SetRetentionTimeRange(spectrum.firstTime, spectrum.lastTime);
    display.SetAveragedScans(0, spectrum.scans);
    // The tolerance is in m/z, which the plot's units call amu (2).
    display.SetToleranceSettings({1, tolerance, 2});
    CspecRawDisplay* spectra = display.GetSpectrumDisplay();
    spectra->SetDataFile(source);
    spectra->SetLastPlottedData(&plotted, 1);
    spectra->SetCurrentPlot(0);
    spectra->SetScanRange(spectrum.firstScan, spectrum.lastScan);
}

void RunExport(ExportArgs args) {
    ShiftRunAndText(args.run, args.text);
    DiscoveryOptions options = ParseDiscoveryArgs(args.discovery);
    CheckWritableDestination(args.output);

    OpenRun run = OpenRunFile(ResolveRunPath(args.run));
    HostSession session;
    RebuiltSpectrum spectrum = RebuildSpectrum(session, run, args.text, options);
    ReportRunWarnings(run);
    if (spectrum.kind != MSnSpectrumComposite && spectrum.kind != MSnSpectrumTotalComposite)
        throw HostError(Quoted(args.text) + " gives " + (spectrum.kind == MSnSpectrumAverage ? "an " : "a ") +
                        KindName(spectrum.kind) +
                        " spectrum: only composite and total composite spectra can be exported");
    if (spectrum.scan->GetScanIndexEntry() == nullptr)
        throw HostError("the composite of " + Quoted(args.text) + " holds no scan to export");

    // The plotted copy carries the composite's own filter text, which the provenance rows show; the
    // composite itself stays as the engine computed it.
    CRawScan plotted(*spectrum.scan);
    plotted.SetFilterText(session.Engine().SpectrumFilter());
    CrawDisplaySet display;
    FillDisplaySet(display, run.file.get(), &plotted, spectrum, session.Engine().MassTolerance());
    // The export renames its file into place itself; it is given a temporary path of ours all the same,
    // so that a device or pipe named as the output is written into rather than replaced.
    WriteFileAtomically(args.output, [&](const std::string& temp) {
        if (session.Engine().ExportCompositeSpectrum(CString(temp.c_str()), &display))
            return std::string();
        // The engine reports only that it failed; the raw-file layer keeps why.
        const std::string reason = RawfileGetLastWriteError().ToUtf8();
        return "the export failed" + (reason.empty() ? std::string() : ": " + reason);
    });
}

} // namespace

void AddExportCommand(CLI::App& app) {
    auto args = std::make_shared<ExportArgs>();
    CLI::App* command = app.add_subcommand(
        "export", "Write the composite spectrum of a processing filter text as a one-scan mzML run");
    AddRunArgument(command, args->run);
    command->add_option("TEXT", args->text, "A composite or total composite filter text (required)")
        ->type_name("");
    AddDiscoveryOptions(command, args->discovery);
    command->add_option("-o,--output", args->output, "The mzML file to write")
        ->type_name("OUT.mzML")
        ->required();
    command->callback([args] { RunExport(*args); });
}

} // namespace msnav::host
