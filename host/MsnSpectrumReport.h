// What the spectrum command reports about one rebuilt spectrum, as plain data.
#pragma once

#include <string>
#include <vector>

#include "host/SpectrumFacts.h"

namespace msnav::host {

struct ReportPeak {
    double mz = 0.0;
    double intensity = 0.0;
};

struct ReportLabel {
    double mass = 0.0;
    double intensity = 0.0;
    std::string text;
};

struct SpectrumReport {
    std::string run;    // the run's path, as it was opened
    std::string kind;   // "single", "average", "composite" or "total composite"
    std::string item;   // the item label that was asked for; "scan N" for a scan asked by number
    std::string filter; // the filter text of the computed spectrum
    int scans = 0;
    int firstScan = 0;
    int lastScan = 0;
    double firstTime = 0.0; // minutes
    double lastTime = 0.0;
    bool profile = false; // profile data (a trace) rather than centroided peaks (sticks)
    SpectrumFacts facts;  // MS order, exact precursors, polarity, member scans and their native ids
    std::vector<ReportLabel> labels;
    std::vector<ReportPeak> peaks;
};

} // namespace msnav::host
