// What a run holds, from its header and one walk over its scan index: the run info document's data
// and the ranges that explain an empty time or mass window.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "session/RunFile.h"

namespace msnav::session {

struct Range {
    double low = 0.0;
    double high = 0.0;
};

struct RunSummary {
    std::string path;
    std::uintmax_t size = 0;          // bytes
    std::string reader;               // "fast" or "reference": which reader opened the run
    std::map<int, long> scansByOrder; // MS order -> number of scans
    long scans = 0;
    int firstScan = 0;
    int lastScan = 0;
    std::optional<Range> time;              // minutes, every scan
    std::optional<Range> mass;              // m/z, the scans' mass limits
    std::optional<Range> msnTime;           // minutes, scans of MS order 2 and higher
    std::optional<Range> precursor;         // m/z, first precursor masses of those scans
    double massResolution = 0.0;            // the run header's: stated by the run, or told by its analyzers
    RawfileResolutionBasis resolutionBasis; // how the resolution was told
    double defaultTolerance = 0.0;          // the tolerance discovery uses when none is given, m/z
    std::string instrument;                 // empty when the run does not say
    std::string acquisitionDate;            // empty when the run does not say
    std::vector<std::string> software;      // "name version" of each software the run names
};

// Walks the run's scans once. Never throws for a run that opened.
RunSummary SummarizeRun(const OpenRun& run);

// How the mass resolution was told, in words: "stated by the run", "the analyzers of the MS1 scans:
// 120 accurate-mass", "the run names no analyzer of its scans".
std::string ResolutionBasisText(const RawfileResolutionBasis& basis);
// The source as the info document names it: "stored", "analyzers" or "unnamed".
const char* ResolutionSourceName(RawfileResolutionSource source);

// "0.10-1.10 min" style texts, as messages show ranges.
std::string RangeText(const Range& range, int decimals);

} // namespace msnav::session
