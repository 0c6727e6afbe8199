// An open run with its MSn experiments found once, for every host: the commands, the viewer and the
// Python module. The tree is refilled in the arrangement each request asks for, and spectra are
// rebuilt from the same experiments, so a session answers many requests for one discovery.
//
// A session is used from one thread at a time; the engine keeps state between calls.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "session/Discovery.h"
#include "session/HostSession.h"
#include "session/MsnSpectrumReport.h"
#include "session/RunFile.h"

namespace msnav::session {

enum class TreeView { ByMass, ByExperiment };

// The kind of an item by its label, as the engine classifies labels: "precursor", "total composite",
// "composite", "average", "single spectrum", "scan", or in the view by experiment "experiment
// precursor".
std::string ItemKind(const std::string& label, TreeView view);

class RunSession {
public:
    // When the MSn experiments are found: at once, or when a call first needs them (a scan asked for by
    // number needs none).
    enum class Discovery { Now, WhenNeeded };

    // Opens the run at path (not the bundled sample: an empty path is an error) with the options'
    // reading settings and finds its MSn experiments with their tolerance and windows, at once unless
    // asked otherwise. Throws HostError naming the run.
    RunSession(const std::string& path, const RunOptions& options, Discovery when = Discovery::Now);
    // The same for a run its host opened itself (with a progress report of its own, say), with the
    // options it was opened with.
    explicit RunSession(OpenRun run, Discovery when = Discovery::Now);
    RunSession(const RunSession&) = delete;
    RunSession& operator=(const RunSession&) = delete;

    const OpenRun& Run() const { return m_run; }
    const std::string& Path() const { return m_run.path; }
    HostSession& Session() { return *m_session; }
    HostMSnData& Engine() { return m_session->Engine(); }
    const DiscoveryOptions& Options() const { return m_options; }

    // Finds the MSn experiments now, if no call has yet, and fills the tree in the given arrangement
    // (the one the next call will ask for saves a second fill); throws HostError when the search fails.
    void Discover(TreeView view = TreeView::ByMass, bool scanItems = false);

    // What the user should hear about the discovery (a time or mass window that holds no MSn scan,
    // with the run's own range, or a run without MSn scans); one line each, without the program name. Empty
    // before a discovery that was left for later.
    const std::vector<std::string>& Warnings() const { return m_warnings; }

    // Finds the MSn experiments again with other options (tolerance and windows), on the run already
    // open: a new engine, whose tree shows the view by mass without scan items.
    void Rediscover(const DiscoveryOptions& options);

    // The tree in the given arrangement, with or without scan items (the view by experiment always
    // has them). The control stays valid until the next call that fills the tree; asking for the
    // arrangement it shows already leaves it as it is.
    CTreeCtrl& ShowTree(TreeView view, bool scanItems);

    // The processing filter texts: labels of the composite, average and total composite items.
    std::vector<std::string> Filters();

    // Every item label of the tree by precursor mass with scan items, in pre-order.
    std::vector<std::string> Labels();

    // The spectrum of an item label as tree --items prints it: a composite, average or total
    // composite text, a "Single spectrum ..." label or a scan item's label. Blanks in label are
    // collapsed first. A label that names no item throws HostError naming up to three nearest labels;
    // a precursor item's label throws HostError saying which items under it give spectra.
    SpectrumReport SpectrumOfLabel(const std::string& label, bool normalize = false);

    // The spectrum of the item at a path of the tree in the given arrangement (positions joined by
    // dots, as the tree document gives them): the item itself, so that each of several items with the
    // same label opens as its own spectrum. A path in the view by precursor mass is the same with
    // scan items and without. Throws UsageError for a malformed path and HostError for a path that
    // holds no item or an item that gives no spectrum. With an expected label, an item labelled
    // otherwise (the item of another run's tree, or of a tree made with other options) is refused.
    SpectrumReport SpectrumOfPath(TreeView view, const std::string& path, bool normalize = false,
                                  const std::string& expectedLabel = "");

    // The paths, in the tree by precursor mass with scan items, of every item with that label (blanks
    // collapsed), in pre-order: the first is the one the label opens.
    std::vector<std::string> TreePathsOfLabel(const std::string& label);

    // The spectrum of one scan by number, of any MS order. A number the run does not hold throws
    // HostError naming the run's scan range. The label names the item in the report ("scan N" when
    // empty).
    SpectrumReport SpectrumOfScan(int scan, const std::string& label = "");
    // The same with the peaks left in the rebuilt scan (report.peaks empty), for a caller that lays
    // them out its own way.
    SpectrumReport SpectrumOfScan(int scan, std::unique_ptr<CRawScan>& peaks);

private:
    OpenRun m_run;
    std::unique_ptr<HostSession> m_session;
    DiscoveryOptions m_options;
    std::vector<std::string> m_warnings;
    // Makes the engine for m_options, and finds the experiments when asked to.
    void Start(Discovery when);

    // The arrangement the tree shows.
    TreeView m_view = TreeView::ByMass;
    bool m_scanItems = false;
    bool m_discovered = false;
};

} // namespace msnav::session
