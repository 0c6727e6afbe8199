// Rebuilding a spectrum from an item label or a scan number, shared by the spectrum and export
// commands and by RunSession.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "session/Discovery.h"
#include "session/HostSession.h"
#include "session/MsnSpectrumReport.h"
#include "session/RunFile.h"

namespace msnav::session {

struct RebuiltSpectrum {
    std::unique_ptr<CRawScan> scan;     // the host owns what the engine returns
    const CVirtualMS* source = nullptr; // the stream of the run it was rebuilt from
    MSnSpectrumType kind = MSnSpectrumNone;
    std::string item;   // the label it was rebuilt from, blanks collapsed
    std::string filter; // the filter text of the computed spectrum
    int scans = 0;
    int firstScan = 0;
    int lastScan = 0;
    double firstTime = 0.0;
    double lastTime = 0.0;
};

// Runs discovery on the run with the options, fills the session's tree by precursor mass with its scan
// items (which averages need) and rebuilds the spectrum of text (see RebuildItem).
RebuiltSpectrum RebuildSpectrum(HostSession& session, const OpenRun& run, const std::string& text,
                                DiscoveryOptions options);

// The spectrum of an item label of the session's tree, which shows the view by precursor mass with
// scan items: composite, average and total composite items through the engine's retrieval by filter
// text, single spectrum and scan items as the scan they name. Blanks in text are collapsed first. A
// text that names no item throws HostError naming up to three nearest labels; a precursor item throws
// HostError naming the items under it that give spectra.
RebuiltSpectrum RebuildItem(HostSession& session, const OpenRun& run, const std::string& text);

// The spectrum of one item of the session's tree (the view by precursor mass with scan items), the
// item itself rather than the first with its label: several groups of two consecutive scans carry the
// same average label, and each opens as the average of its own scans. Throws HostError for a
// precursor item, naming the items under it that give spectra.
RebuiltSpectrum RebuildItemAt(HostSession& session, const OpenRun& run, HTREEITEM item);

// The path of an item: its positions among its siblings from the top level down, joined by dots
// ("0.3.1", the first top-level item's fourth child's second child). In the view by precursor mass an
// item has the same path with scan items and without, as the scan items stand last in their groups.
std::string TreePathOf(const CTreeCtrl& tree, HTREEITEM item);
// The item at a path. Throws UsageError for a text that is not a path and HostError for a path that
// leads to no item of the tree.
HTREEITEM ItemAtTreePath(const CTreeCtrl& tree, const std::string& path);
// The paths of every item whose whole label is text, in pre-order.
std::vector<std::string> TreePathsOfLabel(const CTreeCtrl& tree, const std::string& text);

// The engine's single spectrum of scan number scan. A number the run does not hold throws HostError
// naming the run's scan range.
RebuiltSpectrum RebuildScan(HostSession& session, const OpenRun& run, int scan);

// "average", "composite", "total composite" (and "single" or "none" for completeness).
std::string KindName(MSnSpectrumType kind);

// The report of a rebuilt spectrum of run: its extent, its member scans, the engine's labels for it and
// its peaks. text names the item when the spectrum carries no label of its own.
SpectrumReport MakeReport(HostSession& session, const OpenRun& run, const RebuiltSpectrum& spectrum,
                          const std::string& text);
// MakeReport with report.peaks left empty, for a caller that lays the scan's peaks out its own way.
SpectrumReport ReportWithoutPeaks(HostSession& session, const OpenRun& run, const RebuiltSpectrum& spectrum,
                                  const std::string& text);

} // namespace msnav::session
