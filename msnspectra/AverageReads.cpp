/*
 * Predicts the read order from index entries alone: a profile list is probed and then passed
 * through once, while any other list is passed through to find a seed and then walked outward from
 * it.
 */
#include "msnspectra/AverageReads.h"

#include <algorithm>

#include "engine/MSnScanList.h"
#include "rawfile/rawfile.h"

namespace msnav::spectra {

void AppendAverageReads(const CVirtualMS& stream, const CMSnSpectra& list, std::vector<int>& reads) {
    const int n = static_cast<int>(list.GetSize());
    if (n < 1)
        return;
    auto scanAt = [&](int k) { return list.GetAt(k)->nScanNumber; };
    // The index entry a read of the scan carries: the run's, or none for a scan the run lacks.
    auto entryOf = [&](int k, ScanIndexEntry& entry) {
        entry = stream.GetScanIndex(scanAt(k));
        return entry.nScanNumber == scanAt(k);
    };
    ScanIndexEntry entry{};
    const bool profile = entryOf(0, entry) && IsProfileScan(entry.nDataType) != 0;
    reads.push_back(scanAt(0)); // the probe
    if (profile) {
        for (int k = 0; k < n; ++k)
            reads.push_back(scanAt(k));
        return;
    }
    int seed = 0;
    double best = 0.0;
    for (int k = 0; k < n; ++k) {
        reads.push_back(scanAt(k));
        // The strict comparison keeps the first of equal maxima, and entry 0 stays the seed when
        // no total exceeds zero.
        if (entryOf(k, entry) && entry.dTIC > best) {
            best = entry.dTIC;
            seed = k;
        }
    }
    reads.push_back(scanAt(seed));
    // With n = 5 and seed = 1, k runs to 4 and appends entries 0, 2, 3, 4; a side that has run out
    // is skipped.
    for (int k = 1; k <= std::max(seed, n - seed); ++k) {
        if (seed - k >= 0)
            reads.push_back(scanAt(seed - k));
        if (seed + k < n)
            reads.push_back(scanAt(seed + k));
    }
}

} // namespace msnav::spectra
