// msnav export [RUN] TEXT -o OUT.mzML: the composite of TEXT as a one-scan run; with OUT.mgf or OUT.msp
// as a spectral-library entry, and with --all every composite and total composite of the run into one
// library file.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>

#include "host/Commands.h"
#include "host/HostError.h"
#include "host/LibraryExport.h"
#include "host/OutputFile.h"
#include "host/OutputTargets.h"
#include "host/Rebuild.h"
#include "host/RunWarnings.h"
#include "host/library/MgfWriter.h"
#include "host/library/MspWriter.h"
#include "plot/display.h"

namespace msnav::host {
namespace {

struct ExportArgs {
    std::string run;
    std::string text;
    DiscoveryArgs discovery;
    std::string output;
    std::string format; // empty: from the output's extension
    bool all = false;
};

enum class ExportFormat { Mzml, Mgf, Msp };

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return (char)std::tolower(c); });
    return text;
}

// --format when given, else the output's extension; anything else is refused before the run is read.
ExportFormat ChooseFormat(const ExportArgs& args) {
    const std::string name = !args.format.empty()
                                 ? Lower(args.format)
                                 : Lower(std::filesystem::path(args.output).extension().string());
    if (name == "mzml" || name == ".mzml")
        return ExportFormat::Mzml;
    if (name == "mgf" || name == ".mgf")
        return ExportFormat::Mgf;
    if (name == "msp" || name == ".msp")
        return ExportFormat::Msp;
    // Standard output has no name to go by: a composite is written as the default mzML run, a library
    // (--all) as MGF.
    if (args.format.empty() && IsStandardOutput(args.output))
        return args.all ? ExportFormat::Mgf : ExportFormat::Mzml;
    if (!args.format.empty())
        throw UsageError("--format " + Quoted(args.format) +
                         " is not a format export writes (mzml, mgf, msp)");
    throw UsageError("cannot tell what to write from the name " + Quoted(args.output) +
                     ": name it .mzML, .mgf or .msp, or say --format mzml|mgf|msp");
}

std::string LibraryText(ExportFormat format, const std::vector<library::LibrarySpectrum>& spectra) {
    return format == ExportFormat::Mgf ? library::MgfDocument(spectra) : library::MspDocument(spectra);
}

// "-" is standard output.
void WriteLibrary(const std::string& output, const std::string& text) {
    WriteOutput(output == "-" ? std::string() : output, text);
}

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
    const ExportFormat format = ChooseFormat(args);
    if (args.all) {
        if (!args.text.empty())
            throw UsageError("--all exports every composite of the run: give no TEXT with it");
        if (format == ExportFormat::Mzml)
            throw UsageError("--all writes a spectral library: name the output .mgf or .msp");
    } else {
        ShiftRunAndText(args.run, args.text);
    }
    DiscoveryOptions options = ParseDiscoveryArgs(args.discovery);
    const std::string path = ResolveRunPath(args.run);
    RefuseWritingOntoInputs(args.output, {path});
    if (!IsStandardOutput(args.output))
        CheckWritableDestination(args.output);

    OpenRun run = OpenRunFile(path);
    HostSession session;
    if (args.all) {
        const std::string library = LibraryText(format, WholeRunLibrary(session, run, options));
        ReportRunWarnings(run);
        WriteLibrary(args.output, library);
        return;
    }
    RebuiltSpectrum spectrum = RebuildSpectrum(session, run, args.text, options);
    ReportRunWarnings(run);
    if (spectrum.kind != MSnSpectrumComposite && spectrum.kind != MSnSpectrumTotalComposite)
        throw HostError(Quoted(args.text) + " gives " + (spectrum.kind == MSnSpectrumAverage ? "an " : "a ") +
                        KindName(spectrum.kind) +
                        " spectrum: only composite and total composite spectra can be exported");
    if (spectrum.scan->GetScanIndexEntry() == nullptr)
        throw HostError("the composite of " + Quoted(args.text) + " holds no scan to export");
    if (format != ExportFormat::Mzml) {
        WriteLibrary(args.output, LibraryText(format, {LibraryRecord(session, run, spectrum, args.text)}));
        return;
    }

    // The plotted copy carries the composite's own filter text, which the provenance rows show; the
    // composite itself stays as the engine computed it.
    CRawScan plotted(*spectrum.scan);
    plotted.SetFilterText(session.Engine().SpectrumFilter());
    CrawDisplaySet display;
    FillDisplaySet(display, run.file.get(), &plotted, spectrum, session.Engine().MassTolerance());
    // The export renames its file into place itself; it is given a temporary path of ours all the same,
    // so that a device or pipe named as the output is written into rather than replaced.
    WriteOutputFile(args.output, [&](const std::string& temp) {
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
        "export", "Write the composite spectrum of a processing filter text as a one-scan mzML run, or as "
                  "a spectral-library entry (MGF, MSP); --all: every composite of the run into one library");
    AddRunArgument(command, args->run);
    command
        ->add_option("TEXT", args->text,
                     "A composite or total composite filter text (required without --all)")
        ->type_name("");
    command->add_flag("--all", args->all,
                      "Every composite and total composite of the run, in tree order, into one library file");
    command
        ->add_option("--format", args->format, "What to write when the name does not say: mzml, mgf or msp")
        ->type_name("FORMAT");
    AddDiscoveryOptions(command, args->discovery);
    command
        ->add_option("-o,--output", args->output,
                     "The file to write: .mzML (a one-scan run), .mgf or .msp (a spectral library); - for "
                     "standard output")
        ->type_name("OUT")
        ->required();
    command->callback([args] { RunExport(*args); });
}

} // namespace msnav::host
