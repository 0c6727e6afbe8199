/*
 * Turns an item label or a scan number into a spectrum with its extent, and that into a report.
 * The session's tree must be filled first, which RebuildSpectrum does by discovery before it hands
 * the label to RebuildItem. There a processing filter text goes to the engine for summing, an item
 * parsed as a single spectrum goes to RebuildScan, and the rest end in an error that may suggest
 * other labels. MakeReport needs a spectrum whose scan is set and takes peak labels from the
 * engine's current state, so it belongs right after the rebuild.
 */
#include "host/Rebuild.h"

#include <cwchar>
#include <vector>

#include "afx/treewalk.h"
#include "host/Discovery.h"
#include "host/HostError.h"
#include "host/MemberFacts.h"
#include "host/documents/LabelMatch.h"
#include "tree/Labels.h"

namespace msnav::host {
namespace {

// The comparison is exact, and an engine without a filter list counts as having no match.
bool IsProcessingFilter(HostMSnData& engine, const CString& text) {
    const CStringArray* filters = engine.GetProcessingFilters();
    if (filters == nullptr)
        return false;
    for (int i = 0; i < filters->GetSize(); ++i)
        if (filters->GetAt(i) == text)
            return true;
    return false;
}

// The callback returns false to stop the walk, so of several items with the same text the first in
// pre-order is found; null means no match.
HTREEITEM FindLabel(const CTreeCtrl& tree, const CString& text) {
    return msnav::WalkPreOrder(tree, [&](HTREEITEM item) { return tree.GetItemText(item) != text; });
}

std::vector<std::string> AllLabels(const CTreeCtrl& tree) {
    std::vector<std::string> labels;
    msnav::WalkPreOrder(tree, [&](HTREEITEM item) {
        labels.push_back(tree.GetItemText(item).ToUtf8());
        return true;
    });
    return labels;
}

// The labels of the items under a precursor item that give spectra, for the message that says what
// to ask for instead.
std::vector<std::string> SpectrumItemsUnder(const CTreeCtrl& tree, HTREEITEM parent) {
    std::vector<std::string> labels;
    for (HTREEITEM child = tree.GetChildItem(parent); child != nullptr;
         child = tree.GetNextSiblingItem(child)) {
        CString label = tree.GetItemText(child);
        // Only direct children are looked at, and nested precursor items are left out because they
        // give no spectrum either.
        if (!msnav::labels::StartsWith(label, msnav::labels::kPrecursor))
            labels.push_back(label.ToUtf8());
    }
    return labels;
}

// " (its spectra: 'a', 'b', 'c', ...)" for the message about a precursor item.
std::string ItemsToAskFor(const std::vector<std::string>& labels) {
    if (labels.empty())
        return " (see msnav tree --items)";
    std::string text = " (its spectra: ";
    // At most three labels are named: four give 'a', 'b', 'c', ... while exactly three end without
    // the dots.
    for (std::size_t i = 0; i < labels.size() && i < 3; ++i)
        text += (i > 0 ? ", " : "") + Quoted(labels[i]);
    return text + (labels.size() > 3 ? ", ...)" : ")");
}

std::string ScanFilterText(const CRawScan& scan) {
    return scan.GetFilter(nullptr, nullptr).GetFilterString(0, 0, 0).ToUtf8();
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
    // Reached for MSnSpectrumNone and for a value outside the enumeration.
    return "none";
}

RebuiltSpectrum RebuildSpectrum(HostSession& session, const OpenRun& run, const std::string& text,
                                DiscoveryOptions options) {
    // The options are a copy, so these settings override the caller's choice without changing it.
    // Discovery has to come before RebuildItem, which searches the filled tree.
    options.byExperiment = false;
    options.includeScans = true;
    DiscoverAndFill(session, run, options);
    return RebuildItem(session, run, text);
}

RebuiltSpectrum RebuildScan(HostSession& session, const OpenRun& run, int scan) {
    HostMSnData& engine = session.Engine();
    // Passed by address to SingleSpectrum; the scan count, scan range and times of the result are
    // read back from it below.
    MSnParameters parameters{1000000.0, 0.0, 1000000.0, 0.0, 0.0, 0.0, 1000000, 0, 0, false};
    engine.ForgetLabels();
    RebuiltSpectrum spectrum;
    spectrum.source = run.Stream();
    spectrum.scan.reset(engine.SingleSpectrum(run.file.get(), scan, &parameters));
    // A returned scan without an index entry is treated like no scan at all, and the message gives
    // the run's valid range.
    if (!spectrum.scan || spectrum.scan->GetScanIndexEntry() == nullptr) {
        const runheader& header = run.Stream()->GetRunHeader().RunHeader();
        throw HostError("run " + Quoted(run.path) + " has no scan " + std::to_string(scan) +
                        " (its scans are " + std::to_string(header.nFirstScan) + "-" +
                        std::to_string(header.nLastScan) + ")");
    }
    spectrum.kind = MSnSpectrumSingle;
    spectrum.item = "scan " + std::to_string(scan);
    spectrum.filter = ScanFilterText(*spectrum.scan);
    spectrum.scans = parameters.nScans;
    spectrum.firstScan = parameters.nFirstScan;
    spectrum.lastScan = parameters.nLastScan;
    spectrum.firstTime = parameters.dFirstTime;
    spectrum.lastTime = parameters.dLastTime;
    return spectrum;
}

RebuiltSpectrum RebuildItem(HostSession& session, const OpenRun& run, const std::string& text) {
    HostMSnData& engine = session.Engine();
    const CTreeCtrl& tree = session.Tree();
    // Blanks are collapsed before the lookup, so extra ones in the typed text do not prevent a
    // match.
    const std::string label = CollapseBlanks(text);
    CString filter(label.c_str());
    if (label.empty())
        throw UsageError("the item label is empty (see msnav tree --items)");
    HTREEITEM item = FindLabel(tree, filter);
    if (item == nullptr) {
        std::string suggestions = DidYouMean(NearestTexts(label, AllLabels(tree)));
        throw HostError("no item of run " + Quoted(run.path) + " is labelled " + Quoted(label) +
                        (suggestions.empty() ? " (see msnav tree --items)" : suggestions));
    }

    if (IsProcessingFilter(engine, filter)) {
        RebuiltSpectrum spectrum;
        {
            // The enclosing block limits the stage line to the engine call; its destructor clears
            // the line before the result is checked.
            StageDisplay stage(run.stageProgress, "summing spectra of " + FileNameOf(run.path),
                               StageCount::ScansRead);
            spectrum.scan.reset(engine.UseMSnFilter(run.file.get(), &filter, spectrum.scans,
                                                    spectrum.firstScan, spectrum.lastScan, spectrum.firstTime,
                                                    spectrum.lastTime));
        }
        if (!spectrum.scan)
            throw HostError("cannot rebuild the spectrum of " + Quoted(label) + " from run " +
                            Quoted(run.path));
        // Kind and filter text are asked of the engine, not of the returned scan, so they must be
        // read after UseMSnFilter.
        spectrum.kind = engine.GetMSnSpectrumType();
        spectrum.item = label;
        spectrum.filter = engine.SpectrumFilter().ToUtf8();
        return spectrum;
    }

    // Single spectrum and scan items name one scan; the engine's parse reads its number from the label.
    int scan = 0;
    // The parse fills masses and list too, but only the scan number is used here.
    double masses[9] = {};
    CMSnSpectra list;
    if (engine.ParseSelectedForScans(item, scan, masses, &list) == MSnSpectrumSingle) {
        RebuiltSpectrum spectrum = RebuildScan(session, run, scan);
        // Replaces the "scan N" that RebuildScan sets, so the report shows the label as looked up.
        spectrum.item = label;
        return spectrum;
    }
    // What is left is either a precursor item, answered below with the labels under it, or an item
    // the engine could not resolve.
    if (!msnav::labels::StartsWith(filter, msnav::labels::kPrecursor))
        throw HostError("cannot rebuild the spectrum of " + Quoted(label) + " from run " + Quoted(run.path));
    throw HostError(Quoted(label) + " is a precursor item of run " + Quoted(run.path) +
                    " and gives no spectrum of its own" + ItemsToAskFor(SpectrumItemsUnder(tree, item)));
}

SpectrumReport MakeReport(HostSession& session, const RebuiltSpectrum& spectrum, const std::string& text) {
    HostMSnData& engine = session.Engine();
    SpectrumReport report;
    report.kind = KindName(spectrum.kind);
    report.item = spectrum.item.empty() ? text : spectrum.item;
    report.filter = spectrum.filter;
    report.scans = spectrum.scans;
    report.firstScan = spectrum.firstScan;
    report.lastScan = spectrum.lastScan;
    report.firstTime = spectrum.firstTime;
    report.lastTime = spectrum.lastTime;
    report.profile = spectrum.scan->IsProfile();
    report.facts = FactsOf(session, spectrum, true);

    // The labels belong to the engine's last work rather than to this spectrum object, so
    // rebuilding another one first would mix the two. Single scans get none.
    if (spectrum.kind != MSnSpectrumSingle) {
        int count = 0;
        const stBioPeakInfo* labels = engine.GetBioPeakInfo(count);
        // Both the engine's count and kMaxBioPeaks bound the loop, and wcsnlen reads at most 16
        // characters, so a label that fills its field without a terminator is still cut correctly.
        for (int i = 0; i < count && i < kMaxBioPeaks; ++i)
            report.labels.push_back(
                {labels[i].dMass, labels[i].dIntensity,
                 CString(labels[i].szLabel, (int)wcsnlen(labels[i].szLabel, 16)).ToUtf8()});
    }

    const DataPeak* peaks = spectrum.scan->GetPeaks();
    for (int i = 0; i < spectrum.scan->GetNumPeaks(); ++i)
        report.peaks.push_back({peaks[i].dMass, peaks[i].dIntensity});
    return report;
}

} // namespace msnav::host
