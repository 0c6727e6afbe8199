/*
 * Keeps an open run together with the engine that found its MSn experiments, and answers requests
 * for trees, labels and spectra from them. Both constructors and Rediscover go through Start,
 * which makes a fresh engine; Discover does nothing more once its search has succeeded for that
 * engine. Requests by label or path go through ShowTree, which discovers if needed and refills the
 * one shared tree when another arrangement is wanted. Requests by scan number rebuild the scan
 * directly and skip discovery.
 */
#include "session/RunSession.h"

#include "afx/treewalk.h"
#include "session/HostError.h"
#include "session/ProgressDisplay.h"
#include "session/Rebuild.h"
#include "session/RunSummary.h"
#include "tree/Labels.h"

namespace msnav::session {
namespace {

std::string WindowText(const Window& window) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%g:%g", window.low, window.high);
    return buffer;
}

std::string FromTo(const Range& range) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%.2f to %.2f", range.low, range.high);
    return buffer;
}

// Why discovery found nothing: one line per window that left no MSn scan, with the run's own range to
// choose from, or, without windows, that the run has none.
std::vector<std::string> EmptyWindowWarnings(const OpenRun& run, const DiscoveryOptions& options) {
    std::vector<std::string> warnings;
    if (!options.time && !options.mass) {
        warnings.push_back("run " + Quoted(run.path) + " holds no MSn scan (msnav info shows what it holds)");
        return warnings;
    }
    RunSummary summary = SummarizeRun(run);
    if (!summary.msnTime) {
        warnings.push_back("run " + Quoted(run.path) + " holds no MSn scan at all");
        return warnings;
    }
    // With both windows set each gets its own line; "together" tells that one window alone may
    // still hold MSn scans.
    const std::string both = options.time && options.mass ? " together" : "";
    if (options.time)
        warnings.push_back("--time " + WindowText(*options.time) + both + " holds no MSn scan of run " +
                           Quoted(run.path) + " (its MSn scans run from " + FromTo(*summary.msnTime) +
                           " min)");
    if (options.mass)
        warnings.push_back("--mass " + WindowText(*options.mass) + both + " holds no MSn scan of run " +
                           Quoted(run.path) + " (its first precursors run from " +
                           FromTo(*summary.precursor) + " m/z)");
    return warnings;
}

} // namespace

RunSession::RunSession(const std::string& path, const RunOptions& options, Discovery when)
    : m_options(DiscoveryOf(options)) {
    // ResolveRunPath would turn an empty path into the bundled sample; a session refuses it before
    // anything is opened.
    if (path.empty())
        throw UsageError("the run's path is empty");
    m_run = OpenRunFile(path, options);
    Start(when);
}

// m_run is declared before m_options, so it is initialised first and its options can be read here;
// the parameter run has been moved from by then.
RunSession::RunSession(OpenRun run, Discovery when)
    : m_run(std::move(run)), m_options(DiscoveryOf(m_run.options)) {
    Start(when);
}

void RunSession::Rediscover(const DiscoveryOptions& options) {
    m_options = options;
    Start(Discovery::Now);
}

void RunSession::Start(Discovery when) {
    // The old engine and its windows go before the new ones are made: the application object of a
    // thread is the first one made on it.
    m_session.reset();
    m_warnings.clear();
    // m_view and m_scanItems keep their old values; ShowTree compares them only after Discover has
    // set them for the new engine.
    m_discovered = false;
    m_session = std::make_unique<HostSession>();
    // RefillTree is told the arrangement at each request, so whatever the caller set in these two
    // flags is overwritten, and Options() shows both as false.
    m_options.byExperiment = false;
    m_options.includeScans = false;
    if (when == Discovery::Now)
        Discover();
}

void RunSession::Discover(TreeView view, bool scanItems) {
    if (m_discovered)
        return;
    session::Discover(*m_session, m_run, m_options);
    // Set only after the search returns: if it throws, the flag stays false and the next call that
    // needs the tree searches again.
    m_discovered = true;
    // The first fill is the one the caller asked for, so that a request for another view does not
    // lay the tree out twice. An empty tree, whatever its view, means that no MSn scan passed the
    // windows.
    {
        StageDisplay stage(m_run.stageProgress, FillStageText(*m_session, m_run));
        Engine().RefillTree(view == TreeView::ByExperiment, scanItems);
    }
    m_view = view;
    m_scanItems = scanItems;
    if (m_session->Tree().GetCount() == 0)
        m_warnings = EmptyWindowWarnings(m_run, m_options);
}

// On the first call Discover fills the tree as asked and records that arrangement, so the
// comparison below finds nothing to change. Later Discover returns at once, and only a different
// view or scan-item setting causes a refill.
CTreeCtrl& RunSession::ShowTree(TreeView view, bool scanItems) {
    Discover(view, scanItems);
    if (view != m_view || scanItems != m_scanItems) {
        StageDisplay stage(m_run.stageProgress, FillStageText(*m_session, m_run));
        Engine().RefillTree(view == TreeView::ByExperiment, scanItems);
        m_view = view;
        m_scanItems = scanItems;
    }
    return m_session->Tree();
}

std::vector<std::string> RunSession::Filters() {
    ShowTree(TreeView::ByMass, false);
    std::vector<std::string> texts;
    if (const CStringArray* filters = Engine().GetProcessingFilters())
        for (int i = 0; i < filters->GetSize(); ++i)
            texts.push_back(filters->GetAt(i).ToUtf8());
    return texts;
}

std::vector<std::string> RunSession::Labels() {
    const CTreeCtrl& tree = ShowTree(TreeView::ByMass, true);
    std::vector<std::string> labels;
    msnav::WalkPreOrder(tree, [&](HTREEITEM item) {
        labels.push_back(tree.GetItemText(item).ToUtf8());
        return true;
    });
    return labels;
}

SpectrumReport RunSession::SpectrumOfLabel(const std::string& label, bool normalize) {
    // The tree is shown first because a session made with WhenNeeded has no experiments to rebuild
    // from until then.
    ShowTree(TreeView::ByMass, true);
    Engine().SetNormalizeState(normalize);
    RebuiltSpectrum spectrum = RebuildItem(*m_session, m_run, label);
    SpectrumReport report = MakeReport(*m_session, m_run, spectrum, label);
    report.run = m_run.path;
    return report;
}

namespace {

// An empty expected label accepts whatever item the path holds. Otherwise the texts must match
// exactly, since a path such as 0.2 can lead to another item in another tree.
void CheckItemLabel(const std::string& label, const std::string& expected, const std::string& path,
                    const std::string& run) {
    if (!expected.empty() && label != expected)
        throw HostError("the item " + Quoted(expected) + " is not at path " + Quoted(path) + " of run " +
                        Quoted(run) + " (which holds " + Quoted(label) +
                        "): take the item from this run's own tree");
}

} // namespace

SpectrumReport RunSession::SpectrumOfPath(TreeView view, const std::string& path, bool normalize,
                                          const std::string& expectedLabel) {
    if (view == TreeView::ByExperiment) {
        // Every item of this view that gives a spectrum is a scan item, whose label names its scan.
        const CTreeCtrl& tree = ShowTree(TreeView::ByExperiment, true);
        // The label is copied out before SpectrumOfLabel, which refills the same control by mass
        // and so makes this item's handle stale.
        const std::string label = tree.GetItemText(ItemAtTreePath(tree, path)).ToUtf8();
        CheckItemLabel(label, expectedLabel, path, m_run.path);
        if (ItemKind(label, view) == "experiment precursor")
            throw HostError(Quoted(label) + " is a precursor item of an experiment of run " +
                            Quoted(m_run.path) + " and gives no spectrum of its own (its scan items do)");
        return SpectrumOfLabel(label, normalize);
    }
    const CTreeCtrl& tree = ShowTree(TreeView::ByMass, true);
    HTREEITEM item = nullptr;
    try {
        item = ItemAtTreePath(tree, path);
    } catch (const UsageError&) {
        // A malformed path keeps its UsageError, with or without an expected label. Handlers are
        // tried in order, so this one belongs ahead of the HostError handler.
        throw;
    } catch (const HostError& e) {
        if (expectedLabel.empty())
            throw;
        throw HostError("the item " + Quoted(expectedLabel) + " is not in the tree of run " +
                        Quoted(m_run.path) + " (" + e.what() + "): take the item from this run's own tree");
    }
    CheckItemLabel(tree.GetItemText(item).ToUtf8(), expectedLabel, path, m_run.path);
    Engine().SetNormalizeState(normalize);
    // The handle comes from the present fill of the tree, so no step between finding the item and
    // this call may refill it.
    RebuiltSpectrum spectrum = RebuildItemAt(*m_session, m_run, item);
    SpectrumReport report = MakeReport(*m_session, m_run, spectrum, spectrum.item);
    report.run = m_run.path;
    return report;
}

std::vector<std::string> RunSession::TreePathsOfLabel(const std::string& label) {
    return session::TreePathsOfLabel(ShowTree(TreeView::ByMass, true), label);
}

SpectrumReport RunSession::SpectrumOfScan(int scan, std::unique_ptr<CRawScan>& peaks) {
    RebuiltSpectrum spectrum = RebuildScan(*m_session, m_run, scan);
    SpectrumReport report = ReportWithoutPeaks(*m_session, m_run, spectrum, spectrum.item);
    report.run = m_run.path;
    // The peaks are handed over last, once the report has been made from the spectrum; a throw
    // before this leaves the caller's pointer as it was.
    peaks = std::move(spectrum.scan);
    return report;
}

SpectrumReport RunSession::SpectrumOfScan(int scan, const std::string& label) {
    RebuiltSpectrum spectrum = RebuildScan(*m_session, m_run, scan);
    if (!label.empty())
        spectrum.item = label;
    SpectrumReport report = MakeReport(*m_session, m_run, spectrum, spectrum.item);
    report.run = m_run.path;
    return report;
}

// The first matching prefix wins, and a label that matches none counts as a scan. SpectrumOfPath
// compares the result with "experiment precursor", so the two wordings must stay equal.
std::string ItemKind(const std::string& label, TreeView view) {
    using namespace msnav::labels;
    const CString text(label.c_str());
    if (StartsWith(text, kPrecursor))
        return "precursor";
    if (StartsWith(text, kTotalCompositeShort))
        return "total composite";
    if (StartsWith(text, kComposite))
        return "composite";
    if (StartsWith(text, kAverage))
        return "average";
    if (StartsWith(text, kSingle))
        return "single spectrum";
    if (view == TreeView::ByExperiment && StartsWith(text, L"Precursor "))
        return "experiment precursor";
    return "scan";
}

} // namespace msnav::session
