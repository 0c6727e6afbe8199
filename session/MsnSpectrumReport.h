// What the spectrum command reports about one rebuilt spectrum, as plain data.
#pragma once

#include <string>
#include <vector>

#include "session/SpectrumFacts.h"

namespace msnav::session {

struct ReportPeak {
    double mz = 0.0;
    double intensity = 0.0;
};

struct ReportLabel {
    double mass = 0.0;
    double intensity = 0.0;
    std::string text;
};

// The run's scans a computed spectrum was summed from, and what they say about it: the scan list and
// time range the hosts report, and whether the sum is profile data. The engine's own extent of a
// composite (SpectrumReport's scans and times) is that of its last average member; these are all of
// its members.
struct SpectrumMembers {
    std::vector<int> scans; // ascending, each once; empty for a spectrum made from no scan
    double firstTime = 0.0; // minutes: the earliest and the latest member's retention time
    double lastTime = 0.0;
    int profileScans = 0;  // members stored as profile data
    int centroidScans = 0; // members stored as centroided peaks
    // A sum is profile data only when every member is: profile points added to centroid peaks make
    // no trace (the peaks would stand as needles inside it), so a mixed sum is shown and written as
    // peaks.
    bool profile = false;

    bool Mixed() const { return profileScans > 0 && centroidScans > 0; }
};

struct SpectrumReport {
    std::string run;    // the run's path, as it was opened
    std::string kind;   // "single", "average", "composite" or "total composite"
    std::string item;   // the item label that was asked for; "scan N" for a scan asked by number
    std::string filter; // the filter text of the computed spectrum
    // The engine's extent of the spectrum (for a composite, that of its last average member), which the
    // documents keep for their callers; the reports show the members below.
    int scans = 0;
    int firstScan = 0;
    int lastScan = 0;
    double firstTime = 0.0; // minutes
    double lastTime = 0.0;
    // Profile data (a trace) rather than centroided peaks (sticks): members.profile, see there.
    bool profile = false;
    SpectrumMembers members;
    SpectrumFacts facts; // MS order, exact precursors, polarity, the member scans' native ids
    std::vector<ReportLabel> labels;
    std::vector<ReportPeak> peaks;
};

} // namespace msnav::session
