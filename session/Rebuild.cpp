/*
 * Turns an item label, a tree position or a scan number into a computed spectrum, and that
 * spectrum into a report. RebuildSpectrum fills the session's tree, RebuildItem finds the item by
 * its label, and RebuildItemAt has the engine compute it by filter text, by scan number or from a
 * list of scans. Tree and engine belong to the session and keep state between calls: the tree must
 * be filled before a lookup, and labels are read from the engine when the report is made, so a
 * report belongs right after its rebuild. The path functions tell apart items that share a label.
 */
#include "session/Rebuild.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cwchar>
#include <optional>
#include <vector>

#include "afx/treewalk.h"
#include "session/Discovery.h"
#include "session/HostError.h"
#include "session/LabelMatch.h"
#include "session/MemberFacts.h"
#include "session/SpectrumMembers.h"
#include "tree/Labels.h"

namespace msnav::session {
namespace {

// The engine's extent of its last computation: its scan count, first and last scan and times.
void TakeExtent(RebuiltSpectrum& spectrum, const MSnParameters& parameters) {
    spectrum.scans = parameters.nScans;
    spectrum.firstScan = parameters.nFirstScan;
    spectrum.lastScan = parameters.nLastScan;
    spectrum.firstTime = parameters.dFirstTime;
    spectrum.lastTime = parameters.dLastTime;
}

// True when the whole text equals one of the engine's processing filters, which decides in
// RebuildItemAt whether the item is retrieved by its text. An engine without a filter list counts
// as having no match.
bool IsProcessingFilter(HostMSnData& engine, const CString& text) {
    const CStringArray* filters = engine.GetProcessingFilters();
    if (filters == nullptr)
        return false;
    for (int i = 0; i < filters->GetSize(); ++i)
        if (filters->GetAt(i) == text)
            return true;
    return false;
}

// The callback returns false at the first equal label, which ends the walk there. With duplicate
// labels the first in pre-order wins, and null means that no item has the text.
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
        // A precursor item nested below this one gives no spectrum itself, so it is not offered.
        // Only direct children are looked at.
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
    for (std::size_t i = 0; i < labels.size() && i < 3; ++i)
        text += (i > 0 ? ", " : "") + Quoted(labels[i]);
    return text + (labels.size() > 3 ? ", ...)" : ")");
}

std::string ScanFilterText(const CRawScan& scan) {
    return scan.GetFilter(nullptr, nullptr).GetFilterString(0, 0, 0).ToUtf8();
}

} // namespace

RebuiltSpectrum RebuildScan(HostSession& session, const OpenRun& run, int scan);

namespace {

// The scan item of a group of one scan, as the view by experiment shows it: the tree by mass shows
// that scan as its single spectrum item instead. The label must be the scan's own, time included.
std::optional<RebuiltSpectrum> LoneScanItem(HostSession& session, const OpenRun& run,
                                            const std::string& label) {
    int scan = 0;
    double time = 0.0;
    int end = 0;
    // %n stores how many characters were read and is not counted in sscanf's result, so 2 means
    // that both numbers were read. When " mins" is missing, end stays 0, and when more text
    // follows, end is short of the size; both are refused.
    if (std::sscanf(label.c_str(), "%d at %lf mins%n", &scan, &time, &end) != 2 || end != (int)label.size())
        return std::nullopt;
    try {
        RebuiltSpectrum spectrum = RebuildScan(session, run, scan);
        CString own;
        // Formatting the label again from the rebuilt scan checks the time as well: a label with
        // an existing scan number but another time must not open that scan.
        own.Format(msnav::labels::kScanFormat, scan, spectrum.firstTime);
        if (own.ToUtf8() != label)
            return std::nullopt;
        spectrum.item = label;
        return spectrum;
    } catch (const HostError&) {
        return std::nullopt; // no such scan: the caller names the labels there are
    }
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
    // Set whatever the caller chose, because RebuildItem works on the view by precursor mass with
    // scan items. options is a copy, so the caller's own stays as it was.
    options.byExperiment = false;
    options.includeScans = true;
    DiscoverAndFill(session, run, options);
    return RebuildItem(session, run, text);
}

RebuiltSpectrum RebuildScan(HostSession& session, const OpenRun& run, int scan) {
    HostMSnData& engine = session.Engine();
    // Handed to the engine by address and read by TakeExtent after the computation, so it has to
    // outlive the SingleSpectrum call.
    MSnParameters parameters{1000000.0, 0.0, 1000000.0, 0.0, 0.0, 0.0, 1000000, 0, 0, false};
    engine.ForgetLabels();
    RebuiltSpectrum spectrum;
    spectrum.source = run.Stream();
    spectrum.scan.reset(engine.SingleSpectrum(run.file.get(), scan, &parameters));
    // A scan object without an index entry is treated like no scan at all: the number is not in
    // the run. The unique_ptr frees such an object when the exception leaves.
    if (!spectrum.scan || spectrum.scan->GetScanIndexEntry() == nullptr) {
        const runheader& header = run.Stream()->GetRunHeader().RunHeader();
        throw HostError("run " + Quoted(run.path) + " has no scan " + std::to_string(scan) +
                        " (its scans are " + std::to_string(header.nFirstScan) + "-" +
                        std::to_string(header.nLastScan) + ")");
    }
    spectrum.kind = MSnSpectrumSingle;
    spectrum.item = "scan " + std::to_string(scan);
    spectrum.filter = ScanFilterText(*spectrum.scan);
    TakeExtent(spectrum, parameters);
    return spectrum;
}

RebuiltSpectrum RebuildItem(HostSession& session, const OpenRun& run, const std::string& text) {
    const CTreeCtrl& tree = session.Tree();
    const std::string label = CollapseBlanks(text);
    if (label.empty())
        throw UsageError("the item label is empty (see msnav tree --items)");
    HTREEITEM item = FindLabel(tree, CString(label.c_str()));
    if (item == nullptr) {
        // A lone scan has no item of its own in the tree by mass, so its label is tried as a scan
        // before the lookup is given up and near labels are suggested.
        if (std::optional<RebuiltSpectrum> scan = LoneScanItem(session, run, label))
            return std::move(*scan);
        std::string suggestions = DidYouMean(NearestTexts(label, AllLabels(tree)));
        throw HostError("no item of run " + Quoted(run.path) + " is labelled " + Quoted(label) +
                        (suggestions.empty() ? " (see msnav tree --items)" : suggestions));
    }
    return RebuildItemAt(session, run, item);
}

RebuiltSpectrum RebuildItemAt(HostSession& session, const OpenRun& run, HTREEITEM item) {
    HostMSnData& engine = session.Engine();
    const CTreeCtrl& tree = session.Tree();
    CString filter = tree.GetItemText(item);
    const std::string label = filter.ToUtf8();

    // Tried first, since a label that is a processing filter tells the engine its whole group.
    // Other labels go through the parse below.
    if (IsProcessingFilter(engine, filter)) {
        RebuiltSpectrum spectrum;
        {
            // The inner block ends the stage, and so clears its line, before a failure below
            // throws its message.
            StageDisplay stage(run.stageProgress, "summing spectra of " + FileNameOf(run.path),
                               StageCount::ScansRead);
            // This call writes the extent straight into the spectrum's fields, so no TakeExtent
            // follows as it does for the other two ways.
            spectrum.scan.reset(engine.UseMSnFilter(run.file.get(), &filter, spectrum.scans,
                                                    spectrum.firstScan, spectrum.lastScan, spectrum.firstTime,
                                                    spectrum.lastTime));
        }
        if (!spectrum.scan)
            throw HostError("cannot rebuild the spectrum of " + Quoted(label) + " from run " +
                            Quoted(run.path));
        // One retrieval serves composites, averages and total composites, so the kind is asked of
        // the engine, after the computation it describes.
        spectrum.kind = engine.GetMSnSpectrumType();
        spectrum.item = label;
        spectrum.filter = engine.SpectrumFilter().ToUtf8();
        return spectrum;
    }

    // Single spectrum and scan items name one scan; the engine's parse reads its number from the label.
    // An average that is no processing filter is one whose label does not tell its group (two
    // consecutive scans): the parse lists the scans of this item's own group.
    int scan = 0;
    double masses[9] = {};
    CMSnSpectra list;
    const MSnSpectrumType kind = engine.ParseSelectedForScans(item, scan, masses, &list);
    if (kind == MSnSpectrumSingle) {
        RebuiltSpectrum spectrum = RebuildScan(session, run, scan);
        // RebuildScan named the spectrum "scan N"; the label asked for replaces that.
        spectrum.item = label;
        return spectrum;
    }
    // An average whose list came back empty has nothing to sum and falls through to the errors
    // below.
    if (kind == MSnSpectrumAverage && list.GetSize() > 0) {
        MSnParameters parameters{1000000.0, 0.0, 1000000.0, 0.0, 0.0, 0.0, 1000000, 0, 0, false};
        engine.ForgetLabels();
        RebuiltSpectrum spectrum;
        {
            StageDisplay stage(run.stageProgress, "summing spectra of " + FileNameOf(run.path),
                               StageCount::ScansRead);
            spectrum.scan.reset(engine.AverageSpectra(run.file.get(), &list, &parameters));
        }
        if (!spectrum.scan)
            throw HostError("cannot rebuild the spectrum of " + Quoted(label) + " from run " +
                            Quoted(run.path));
        spectrum.kind = MSnSpectrumAverage;
        spectrum.item = label;
        spectrum.filter = engine.SpectrumFilter().ToUtf8();
        TakeExtent(spectrum, parameters);
        return spectrum;
    }
    if (!msnav::labels::StartsWith(filter, msnav::labels::kPrecursor))
        throw HostError("cannot rebuild the spectrum of " + Quoted(label) + " from run " + Quoted(run.path));
    throw HostError(Quoted(label) + " is a precursor item of run " + Quoted(run.path) +
                    " and gives no spectrum of its own" + ItemsToAskFor(SpectrumItemsUnder(tree, item)));
}

// Climbs from the item to the top level, counting the earlier siblings at each step and putting
// that count in front. An item with one earlier sibling, under a first child of the third
// top-level item, grows as "1", "0.1", "2.0.1". A null item gives an empty path.
std::string TreePathOf(const CTreeCtrl& tree, HTREEITEM item) {
    std::string place;
    while (item != nullptr) {
        HTREEITEM parent = tree.GetParentItem(item);
        int index = 0;
        for (HTREEITEM sibling = tree.GetPrevSiblingItem(item); sibling != nullptr;
             sibling = tree.GetPrevSiblingItem(sibling))
            ++index;
        place = place.empty() ? std::to_string(index) : std::to_string(index) + "." + place;
        item = parent;
    }
    return place;
}

HTREEITEM ItemAtTreePath(const CTreeCtrl& tree, const std::string& place) {
    if (place.empty())
        throw UsageError("the item path is empty (positions joined by dots, such as 0.2.1; msnav tree "
                         "--format json gives each item's)");
    HTREEITEM item = nullptr;
    std::size_t start = 0;
    // The bound includes the size so that a trailing dot is refused: for "0." the second round
    // starts at 2, finds an empty part and throws. With "0.2" the start moves from 0 to 2 to 4,
    // which is past the size 3, and the loop ends.
    while (start <= place.size()) {
        std::size_t end = place.find('.', start);
        if (end == std::string::npos)
            end = place.size();
        unsigned index = 0;
        auto [next, error] = std::from_chars(place.data() + start, place.data() + end, index);
        // Parsing into an unsigned refuses a minus sign and a number too large for it; the check
        // on next refuses trailing characters, as in "1a".
        if (error != std::errc() || next != place.data() + end || end == start)
            throw UsageError("malformed item path " + Quoted(place) + " (positions joined by dots: 0.2.1)");
        HTREEITEM child = item ? tree.GetChildItem(item) : tree.GetRootItem();
        // Stops as soon as the siblings run out, so a huge index costs no more than the length of
        // the level.
        for (unsigned i = 0; i < index && child != nullptr; ++i)
            child = tree.GetNextSiblingItem(child);
        if (child == nullptr)
            throw HostError("no tree item at path " + Quoted(place));
        item = child;
        start = end + 1;
    }
    return item;
}

// Matches as RebuildItem does, by whole label after collapsing blanks, so the first path leads to
// the item that RebuildItem would pick. No match gives an empty list.
std::vector<std::string> TreePathsOfLabel(const CTreeCtrl& tree, const std::string& text) {
    const CString label(CollapseBlanks(text).c_str());
    std::vector<std::string> places;
    msnav::WalkPreOrder(tree, [&](HTREEITEM item) {
        if (tree.GetItemText(item) == label)
            places.push_back(TreePathOf(tree, item));
        return true;
    });
    return places;
}

SpectrumReport ReportWithoutPeaks(HostSession& session, const OpenRun& run, const RebuiltSpectrum& spectrum,
                                  const std::string& text) {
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
    // Dereferences the scan, so the spectrum must hold one; the rebuild functions here throw
    // rather than return without it.
    report.members = MembersOf(run, *spectrum.scan);
    report.profile = report.members.profile;
    report.facts = FactsOf(session, spectrum, true);

    // The labels come from the engine and not from the spectrum, so another computation in between
    // could put the wrong ones in the report. A single spectrum's report carries none.
    if (spectrum.kind != MSnSpectrumSingle) {
        int count = 0;
        const stBioPeakInfo* labels = engine.GetBioPeakInfo(count);
        // The count is also capped by kMaxBioPeaks. wcsnlen stops at 16 characters, so a label
        // that fills its field without a terminator is not read beyond it.
        for (int i = 0; i < count && i < kMaxBioPeaks; ++i)
            report.labels.push_back(
                {labels[i].dMass, labels[i].dIntensity,
                 CString(labels[i].szLabel, (int)wcsnlen(labels[i].szLabel, 16)).ToUtf8()});
    }

    return report;
}

SpectrumReport MakeReport(HostSession& session, const OpenRun& run, const RebuiltSpectrum& spectrum,
                          const std::string& text) {
    SpectrumReport report = ReportWithoutPeaks(session, run, spectrum, text);
    const DataPeak* peaks = spectrum.scan->GetPeaks();
    // A negative count cast to size_t would ask for an enormous reservation; max turns it into 0,
    // and the loop below then does not run.
    report.peaks.reserve((std::size_t)std::max(spectrum.scan->GetNumPeaks(), 0));
    for (int i = 0; i < spectrum.scan->GetNumPeaks(); ++i)
        report.peaks.push_back({peaks[i].dMass, peaks[i].dIntensity});
    return report;
}

} // namespace msnav::session
