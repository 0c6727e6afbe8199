// The scans an average reads, in the order it reads them (CMSnData::AverageSpectra reads the first
// entry to learn the data mode, and centroid data once more to find the most intense scan), worked
// out from the scan index alone: what a computation names ahead (CVirtualMS::ReadAhead) before it
// reads.
#pragma once

#include <vector>

class CMSnSpectra;
class CVirtualMS;

namespace msnav::spectra {

// Appends the GetScan calls AverageSpectra makes for list on stream, in order (nothing for an empty
// list, which it refuses).
void AppendAverageReads(const CVirtualMS& stream, const CMSnSpectra& list, std::vector<int>& reads);

} // namespace msnav::spectra
