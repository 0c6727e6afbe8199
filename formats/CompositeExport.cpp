#include "formats/CompositeExport.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cwchar>
#include <memory>

#include "formats/library/LibraryText.h"
#include "plot/display.h"
#include "session/HostError.h"
#include "session/MemberFacts.h"
#include "session/OutputFile.h"

namespace msnav::formats {

using namespace session;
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
    if (!spectrum.scan || spectrum.scan->GetScanIndexEntry() == nullptr)
        throw HostError("the " + KindName(spectrum.kind) + " spectrum of " + Quoted(text) +
                        " holds no scan to export");
}

bool AddSpectrumToRun(CMzmlRunWriter& writer, HostSession& session, const RebuiltSpectrum& spectrum,
                      const std::string& label) {
    const SpectrumFacts facts = FactsOf(session, spectrum, false);
    const CRawScan& scan = *spectrum.scan;
    const DataPeak* peaks = scan.GetPeaks();
    const int count = scan.GetNumPeaks();

    ScanIndexEntry entry{};
    if (const ScanIndexEntry* own = scan.GetScanIndexEntry())
        entry = *own;
    entry.dStartTime = (spectrum.firstTime + spectrum.lastTime) * 0.5;
    // The figures of the peaks written, not of the first member scan the entry came from.
    entry.dTIC = 0.0;
    entry.dBasePeakIntensity = 0.0;
    entry.dBasePeakMass = 0.0;
    for (int i = 0; i < count; ++i) {
        entry.dTIC += peaks[i].dIntensity;
        if (peaks[i].dIntensity > entry.dBasePeakIntensity) {
            entry.dBasePeakIntensity = peaks[i].dIntensity;
            entry.dBasePeakMass = peaks[i].dMass;
        }
    }
    CScanEvent event;
    event.m_cMSOrder = (signed char)std::clamp(facts.msLevel, 1, 127);
    // Where the member scans differ, the filter text's polarity field, which opens it ("- c NSI ...").
    const bool negativeFilter =
        spectrum.filter.rfind("- ", 0) == 0 || spectrum.filter.find(" - ") != std::string::npos;
    event.m_cPolarity = facts.polarity == "negative"   ? 0
                        : facts.polarity == "positive" ? 1
                        : negativeFilter               ? 0
                                                       : 1;
    event.m_cDataType = scan.IsProfile() ? 1 : 0;
    event.NumReactions((int)facts.precursors.size());
    for (std::size_t i = 0; i < facts.precursors.size(); ++i) {
        const StageFacts& stage = facts.precursors[i];
        CMSReaction& reaction = event.Reaction((int)i);
        reaction.SetPrecursorMass(stage.mz);
        reaction.SetCharge(stage.charge);
        reaction.m_strActivation = CString(stage.activation.c_str());
        reaction.SetEnergy(stage.energy);
    }
    double low = entry.dLowMass, high = entry.dHighMass;
    if (count > 0) {
        low = high > low ? std::min(low, peaks[0].dMass) : peaks[0].dMass;
        high = std::max(high, peaks[count - 1].dMass);
    }
    event.NumMassRanges(1);
    event.Range(0).Set(low, high);
    std::vector<std::pair<CString, CString>> params;
    if (!facts.memberScans.empty())
        params.emplace_back(L"source scans", CString(library::ScanList(facts.memberScans).c_str()));
    return writer.Add(entry, event, peaks, count, CString(spectrum.filter.c_str()), CString(label.c_str()),
                      params);
}

std::string WriteSpectrumMzml(HostSession& session, const OpenRun& run, const RebuiltSpectrum& spectrum,
                              const std::string& label, const std::string& path) {
    const runheader& header = run.Stream()->GetRunHeader().RunHeader();
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!out)
        return ErrnoText(errno);
    CMzmlRunWriter writer(
        out.get(), 1,
        CString(header.szInstrumentDescriptor, (int)wcsnlen(header.szInstrumentDescriptor, 100)),
        session.Engine().MassTolerance());
    if (!AddSpectrumToRun(writer, session, spectrum, label) || !writer.Finish())
        return ErrnoText(writer.Error());
    if (std::fclose(out.release()) != 0)
        return ErrnoText(errno);
    return std::string();
}

std::string WriteCompositeMzml(HostSession& session, const OpenRun& run, const RebuiltSpectrum& spectrum,
                               const std::string& path) {
    if (spectrum.kind != MSnSpectrumComposite && spectrum.kind != MSnSpectrumTotalComposite)
        return WriteSpectrumMzml(session, run, spectrum, spectrum.item, path);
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

} // namespace msnav::formats
