#include "msnspectra/ExactPrecursors.h"

#include <algorithm>
#include <cmath>

#include "engine/MSnScanList.h"
#include "rawfile/rawfile.h"

namespace msnav::spectra {

int ExactChainOfScan(const CVirtualMS* pStream, int nScan, double* pdMasses, int nMax) {
    if (pStream == nullptr || nScan <= 0 || nMax <= 0)
        return 0;
    const ScanIndexEntry entry = pStream->GetScanIndex(nScan);
    if (entry.nScanNumber != nScan)
        return 0; // not a scan of the run
    const CScanEvent event = pStream->GetScanEvent(entry);
    const int stages = std::min(event.NumReactions(), nMax);
    for (int i = 0; i < stages; ++i) {
        const double mass = event.Reaction(i).GetPrecursorMass();
        // Discovery leaves such scans out; a damaged value never replaces a label's mass.
        if (!std::isfinite(mass) || mass <= 0.0)
            return i;
        pdMasses[i] = mass;
    }
    return stages;
}

int FirstScanOf(const CMSnSpectra* pList, int nSingleScan) {
    if (pList != nullptr)
        return pList->GetSize() > 0 ? pList->GetAt(0)->nScanNumber : 0;
    return nSingleScan;
}

double ExactLastStageMass(const CVirtualMS* pStream, int nScan, int nOrder, double dLabelMass) {
    constexpr int kMaxStages = 12;
    if (nOrder < 2 || nOrder - 1 > kMaxStages)
        return dLabelMass;
    double chain[kMaxStages] = {};
    if (ExactChainOfScan(pStream, nScan, chain, kMaxStages) != nOrder - 1)
        return dLabelMass;
    return chain[nOrder - 2];
}

} // namespace msnav::spectra
