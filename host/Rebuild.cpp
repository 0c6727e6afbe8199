#include "host/Rebuild.h"

#include <cwchar>

#include "afx/treewalk.h"
#include "host/Discovery.h"
#include "host/HostError.h"

namespace msnav::host {
namespace {

bool IsProcessingFilter(HostMSnData& engine, const CString& text) {
    const CStringArray* filters = engine.GetProcessingFilters();
    if (filters == nullptr)
        return false;
    for (int i = 0; i < filters->GetSize(); ++i)
        if (filters->GetAt(i) == text)
            return true;
    return false;
}

bool IsTreeLabel(const CTreeCtrl& tree, const CString& text) {
    return msnav::WalkPreOrder(tree, [&](HTREEITEM item) { return tree.GetItemText(item) != text; }) !=
           nullptr;
}

} // namespace

std::string KindName(MSnSpectrumType kind) {
    switch (kind) {
    case MSnSpectrumSingle:
        return "single";
    case MSnSpectrumAverage:
        return "average";
    case MSnSpectrumComposite:
        return "composite";
    case MSnSpectrumTotalComposite:
        return "total composite";
    case MSnSpectrumScanList:
        return "scan list";
    case MSnSpectrumNone:
        break;
    }
    return "none";
}

RebuiltSpectrum RebuildSpectrum(HostSession& session, const OpenRun& run, const std::string& text,
                                DiscoveryOptions options) {
    options.byExperiment = false;
    options.includeScans = true;
    DiscoverAndFill(session, run, options);

    HostMSnData& engine = session.Engine();
    CString filter(text.c_str());
    if (!IsProcessingFilter(engine, filter)) {
        if (IsTreeLabel(session.Tree(), filter))
            throw HostError(
                Quoted(text) + " is not a processing filter text of run " + Quoted(run.path) +
                ": only composite, average and total composite items give spectra (see msnav filters)");
        throw HostError("no item of run " + Quoted(run.path) + " is labelled " + Quoted(text) +
                        " (see msnav filters)");
    }

    RebuiltSpectrum spectrum;
    spectrum.scan.reset(engine.UseMSnFilter(run.file.get(), &filter, spectrum.scans, spectrum.firstScan,
                                            spectrum.lastScan, spectrum.firstTime, spectrum.lastTime));
    if (!spectrum.scan)
        throw HostError("cannot rebuild the spectrum of " + Quoted(text) + " from run " + Quoted(run.path));
    spectrum.kind = engine.GetMSnSpectrumType();
    return spectrum;
}

SpectrumReport MakeReport(HostSession& session, const RebuiltSpectrum& spectrum, const std::string& text) {
    HostMSnData& engine = session.Engine();
    SpectrumReport report;
    report.kind = KindName(spectrum.kind);
    report.item = text;
    report.filter = engine.SpectrumFilter().ToUtf8();
    report.scans = spectrum.scans;
    report.firstScan = spectrum.firstScan;
    report.lastScan = spectrum.lastScan;
    report.firstTime = spectrum.firstTime;
    report.lastTime = spectrum.lastTime;
    report.profile = spectrum.scan->IsProfile();

    int count = 0;
    const stBioPeakInfo* labels = engine.GetBioPeakInfo(count);
    for (int i = 0; i < count && i < kMaxBioPeaks; ++i)
        report.labels.push_back({labels[i].dMass, labels[i].dIntensity,
                                 CString(labels[i].szLabel, (int)wcsnlen(labels[i].szLabel, 16)).ToUtf8()});

    const DataPeak* peaks = spectrum.scan->GetPeaks();
    for (int i = 0; i < spectrum.scan->GetNumPeaks(); ++i)
        report.peaks.push_back({peaks[i].dMass, peaks[i].dIntensity});
    return report;
}

} // namespace msnav::host
