// Discovery and tree filling as every command runs them.
#pragma once

#include <optional>
#include <string>

#include "session/HostSession.h"
#include "session/Ranges.h"
#include "session/RunFile.h"

namespace msnav::session {

struct DiscoveryOptions {
    std::optional<double> tolerance; // m/z; the run's mass resolution when unset
    std::optional<Window> time;      // minutes; 0.0 stands for the start or end of the run
    std::optional<Window> mass;      // window on the first precursor mass
    bool byExperiment = false;       // the tree by experiment instead of by precursor mass
    bool includeScans = false;       // keep the scan items in the tree

    // Whether anything differs from the one-call analysis of the run.
    bool CustomAnalysis() const { return tolerance || time || mass || byExperiment; }
};

// The discovery part of a run's options.
DiscoveryOptions DiscoveryOf(const RunOptions& options);

// Finds the run's MSn experiments, leaving the tree as it was. With default options this is the
// engine's one-call analysis (which also collects the processing filter texts); otherwise the analysis
// is set up from the options and searched. Throws HostError when the search fails.
void Discover(HostSession& session, const OpenRun& run, const DiscoveryOptions& options);

// Finds the run's MSn experiments and fills the session's tree. With default options this is the
// engine's one-call analysis (which also collects the processing filter texts); otherwise the analysis
// is set up from the options and searched.
void DiscoverAndFill(HostSession& session, const OpenRun& run, const DiscoveryOptions& options);

// The text of the stage line while the tree is filled: "filling the tree of NAME with 60,112
// experiments".
std::string FillStageText(HostSession& session, const OpenRun& run);

} // namespace msnav::session
