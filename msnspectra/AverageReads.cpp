/*
 * Appends the scan number of each list entry in order, repeats included, keeping what reads
 * already holds.
 */
#include "msnspectra/AverageReads.h"

#include "engine/MSnScanList.h"
#include "rawfile/rawfile.h"

namespace msnav::spectra {

void AppendAverageReads(const CVirtualMS& /*stream*/, const CMSnSpectra& list, std::vector<int>& reads) {
    for (int k = 0; k < list.GetSize(); ++k)
        reads.push_back(list.GetAt(k)->nScanNumber);
}

} // namespace msnav::spectra
