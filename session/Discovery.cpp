/*
 * Maps run options to discovery options, has the engine search an opened run, then has it fill its
 * tree. The experiments found stay in the session's engine between the two steps. The fill and its
 * stage text, which reads the experiment count, therefore need discovery to have run first.
 */
#include "session/Discovery.h"

#include "session/HostError.h"
#include "session/ProgressDisplay.h"

namespace msnav::session {

// byExperiment and includeScans are not taken from the run's options; they stay false until the
// caller sets them.
DiscoveryOptions DiscoveryOf(const RunOptions& options) {
    DiscoveryOptions discovery;
    discovery.tolerance = options.tolerance;
    discovery.time = options.time;
    discovery.mass = options.mass;
    return discovery;
}

void Discover(HostSession& session, const OpenRun& run, const DiscoveryOptions& options) {
    HostMSnData& engine = session.Engine();
    CRawfile* file = run.file.get();
    const runheader& header = run.Stream()->GetRunHeader().RunHeader();
    // The total is the inclusive scan range, so scans 1 to 500 give 500; the cast makes the
    // subtraction run in long long.
    StageDisplay stage(run.stageProgress, "discovering experiments in " + FileNameOf(run.path),
                       StageCount::ScansWalked, (long long)header.nLastScan - header.nFirstScan + 1);
    if (options.CustomAnalysis()) {
        if (options.mass)
            engine.SetMassWindow(options.mass->low, options.mass->high);
        double tolerance = options.tolerance ? *options.tolerance : engine.GetAnalysisResolution(file);
        Window time = options.time.value_or(Window{});
        engine.SetAnalysisInfo(file, (float)tolerance, options.byExperiment ? 1 : 0, time.low, time.high);
        if (!engine.Search())
            throw HostError("cannot search run " + Quoted(run.path) + " for MSn experiments");
    } else {
        engine.RetrieveMSnInfo(file);
    }
}

std::string FillStageText(HostSession& session, const OpenRun& run) {
    const int experiments = session.Engine().GetExperimentCount();
    return "filling the tree of " + FileNameOf(run.path) + " with " + GroupedNumber(experiments) +
           (experiments == 1 ? " experiment" : " experiments");
}

void DiscoverAndFill(HostSession& session, const OpenRun& run, const DiscoveryOptions& options) {
    Discover(session, run, options);
    HostMSnData& engine = session.Engine();
    // Discover's own stage has ended by now, so its line is cleared before this one is drawn.
    StageDisplay stage(run.stageProgress, FillStageText(session, run));
    // Switching scan items on refills the tree itself.
    if (options.includeScans)
        engine.SetIncludeSingleScanState(true);
    else
        engine.FillTree();
}

} // namespace msnav::session
