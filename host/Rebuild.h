// Rebuilding a spectrum from a processing filter text, shared by the spectrum and export commands.
#pragma once

#include <memory>
#include <string>

#include "host/Discovery.h"
#include "host/HostSession.h"
#include "host/MsnSpectrumReport.h"
#include "host/RunFile.h"

namespace msnav::host {

struct RebuiltSpectrum {
    std::unique_ptr<CRawScan> scan; // the host owns what the engine returns
    MSnSpectrumType kind = MSnSpectrumNone;
    int scans = 0;
    int firstScan = 0;
    int lastScan = 0;
    double firstTime = 0.0;
    double lastTime = 0.0;
};

// Runs discovery on the run with the options, fills the session's tree by precursor mass with its scan
// items (which averages need) and rebuilds the spectrum of text. A text that is not one of the run's
// processing filter texts, or whose spectrum cannot be rebuilt, throws HostError naming it.
RebuiltSpectrum RebuildSpectrum(HostSession& session, const OpenRun& run, const std::string& text,
                                DiscoveryOptions options);

// "average", "composite", "total composite" (and "single" or "none" for completeness).
std::string KindName(MSnSpectrumType kind);

// The report of a rebuilt spectrum: its extent, the engine's labels for it and its peaks.
SpectrumReport MakeReport(HostSession& session, const RebuiltSpectrum& spectrum, const std::string& text);

} // namespace msnav::host
