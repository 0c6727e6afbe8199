// The scans an average reads, in the order it reads them (CMSnData::AverageSpectra reads each entry
// once, in list order, while the peaks it keeps for a centroid sum stay within its budget): what a
// computation names ahead (CVirtualMS::ReadAhead) before it reads.
#pragma once

#include <vector>

class CMSnSpectra;
class CVirtualMS;

namespace msnav::spectra {

// Appends the GetScan calls AverageSpectra makes for list on stream, in order (nothing for an empty
// list, which it refuses).
void AppendAverageReads(const CVirtualMS& stream, const CMSnSpectra& list, std::vector<int>& reads);

} // namespace msnav::spectra
