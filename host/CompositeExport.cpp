#include "host/CompositeExport.h"

#include "host/HostError.h"
#include "plot/display.h"

namespace msnav::host {
namespace {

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

} // namespace

void CheckExportable(const RebuiltSpectrum& spectrum, const std::string& text) {
    if (spectrum.kind != MSnSpectrumComposite && spectrum.kind != MSnSpectrumTotalComposite)
        throw HostError(Quoted(text) + " gives " + (spectrum.kind == MSnSpectrumAverage ? "an " : "a ") +
                        KindName(spectrum.kind) +
                        " spectrum: only composite and total composite spectra can be exported");
    if (spectrum.scan->GetScanIndexEntry() == nullptr)
        throw HostError("the composite of " + Quoted(text) + " holds no scan to export");
}

std::string WriteCompositeMzml(HostSession& session, const OpenRun& run, const RebuiltSpectrum& spectrum,
                               const std::string& path) {
    // The plotted copy carries the composite's own filter text, which the provenance rows show; the
    // composite itself stays as the engine computed it.
    CRawScan plotted(*spectrum.scan);
    plotted.SetFilterText(session.Engine().SpectrumFilter());
    CrawDisplaySet display;
    FillDisplaySet(display, run.file.get(), &plotted, spectrum, session.Engine().MassTolerance());
    if (session.Engine().ExportCompositeSpectrum(AfxPathToCString(path), &display))
        return std::string();
    // The engine reports only that it failed; the raw-file layer keeps why.
    const std::string reason = RawfileGetLastWriteError().ToUtf8();
    return "the export failed" + (reason.empty() ? std::string() : ": " + reason);
}

} // namespace msnav::host
