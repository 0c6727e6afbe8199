#include "msnspectra/ExactPrecursors.h"

#include <cmath>

#include "engine/MSnScanList.h"
#include "rawfile/rawfile.h"

namespace msnav::spectra {
namespace {

// Half the last decimal of a label's masses: how far a label may lie from the mass it was made from.
constexpr double kLabelRounding = 0.005;

} // namespace

int FirstScanOf(const CMSnSpectra* pList, int nSingleScan) {
    if (pList != nullptr)
        return pList->GetSize() > 0 ? pList->GetAt(0)->nScanNumber : 0;
    return nSingleScan;
}

void UseExactMasses(const CVirtualMS* pStream, int nScan, double* pdMasses, int nCount, double dTolerance) {
    if (pStream == nullptr || nScan <= 0 || nCount <= 0)
        return;
    const ScanIndexEntry entry = pStream->GetScanIndex(nScan);
    if (entry.nScanNumber != nScan)
        return; // not a scan of the run
    const CScanEvent event = pStream->GetScanEvent(entry);
    for (int i = 0; i < nCount && i < event.NumReactions(); ++i) {
        const double exact = event.Reaction(i).GetPrecursorMass();
        if (std::isfinite(exact) && exact > 0.0 &&
            std::fabs(exact - pdMasses[i]) <= dTolerance + kLabelRounding)
            pdMasses[i] = exact;
    }
}

double ExactLastStageMass(const CVirtualMS* pStream, int nScan, int nOrder, double dLabelMass,
                          double dTolerance) {
    constexpr int kMaxStages = 12;
    if (nOrder < 2 || nOrder - 1 > kMaxStages)
        return dLabelMass;
    double chain[kMaxStages] = {};
    chain[nOrder - 2] = dLabelMass;
    // Only the last stage is compared: the others stay 0 and never agree with a scan's masses.
    UseExactMasses(pStream, nScan, chain, nOrder - 1, dTolerance);
    return chain[nOrder - 2];
}

} // namespace msnav::spectra
