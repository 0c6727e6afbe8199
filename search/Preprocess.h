// What is done to every query and library spectrum before it is scored.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "search/LibraryRecord.h"

namespace msnav::search {

struct PreprocessOptions {
    // Peaks within this many m/z of the spectrum's precursor (the last of its chain) are dropped: the
    // unfragmented precursor says nothing about the compound's structure. 0 keeps them.
    double precursorWindow = 1.6;
    // Only the most intense peaks are kept; 0 keeps every peak.
    int topPeaks = 0;
    // Peaks under this fraction of the highest peak are dropped; 0 keeps every peak.
    double minRelativeIntensity = 0.0;
};

// The peaks left of a centroid spectrum, in ascending m/z; precursor may be NaN (nothing dropped for it).
std::vector<Peak> Preprocess(std::span<const Peak> peaks, double precursor, const PreprocessOptions& options);

// A profile trace as centroid peaks: each point higher than the point before it and at least as high
// as the point after it (a plateau's first point) becomes a peak at its own m/z and intensity.
std::vector<Peak> CentroidProfile(std::span<const Peak> trace);

} // namespace msnav::search
