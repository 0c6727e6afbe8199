// Labels of the precursor-mass peaks of a finished composite or total composite.
#include <algorithm>
#include <cmath>

#include "engine/MSnData.h"
#include "peaks/LabelRecord.h"
#include "rawfile/rawfile.h"
#include "tree/Labels.h"

namespace {

// An accurate-mass analyzer (orbital trap, FT-ICR, TOF) measures a precursor that survives into the
// spectrum within a few ppm of the m/z its scans were taken at; a window of 10 ppm holds it and keeps
// out the noise and neighbouring ions a wider one would take in. A unit-resolution analyzer (ion trap,
// quadrupole) places it anywhere within its resolution, which is the window there.
constexpr double kAccurateMassWindowPpm = 10.0;

double SearchHalfWidth(const CRawScan& scan, double P) {
    if (scan.IsAccurateMass())
        return kAccurateMassWindowPpm * 1e-6 * std::fabs(P);
    return scan.GetMassResolution();
}

// The peak of one precursor mass P: the most intense peak within P - w to P + w (both ends count), the
// nearer to P of two equally intense ones and the lower at equal distance; -1 when the window holds no
// peak. Every precursor is looked for over the whole spectrum: a later stage's precursor may lie above
// an earlier one's (a fragment of a multiply charged ion).
int FindPrecursorPeak(const DataPeak* peaks, int count, double P, double w) {
    const DataPeak* end = peaks + count;
    const DataPeak* first = std::lower_bound(
        peaks, end, P - w, [](const DataPeak& peak, double mass) { return peak.dMass < mass; });
    int chosen = -1;
    for (const DataPeak* peak = first; peak != end && peak->dMass <= P + w; ++peak) {
        if (chosen >= 0) {
            const DataPeak& best = peaks[chosen];
            if (peak->dIntensity < best.dIntensity)
                continue;
            if (peak->dIntensity == best.dIntensity &&
                std::fabs(peak->dMass - P) >= std::fabs(best.dMass - P))
                continue;
        }
        chosen = static_cast<int>(peak - peaks);
    }
    return chosen;
}

// Labels the peak of precursor P, if the spectrum has one: the label's window is half the search
// window on each side.
void LabelPrecursor(stBioPeakInfo* pPeaks, int& nPeaks, const CRawScan& scan, double P, int level) {
    if (nPeaks < 0 || nPeaks >= kMaxBioPeaks)
        return;
    const double w = SearchHalfWidth(scan, P);
    const int chosen = FindPrecursorPeak(scan.GetPeaks(), scan.GetNumPeaks(), P, w);
    if (chosen < 0)
        return;
    const DataPeak& peak = scan.GetPeaks()[chosen];
    CString text;
    text.Format(L"PM MS%d", level);
    msnav::peaks::FillLabel(pPeaks[nPeaks], peak.dMass - w * 0.5, peak.dMass, peak.dMass + w * 0.5,
                            peak.dIntensity, text);
    ++nPeaks;
}

} // namespace

void CMSnData::FindPrecursorMassPeaksToLabel(stBioPeakInfo* pPeaks, int& nPeaks, double* pdPrecursors,
                                             int nLevel, CRawScan* pScan) {
    // The precursor array holds the nine masses that a label carries; a level above 10 reads no further.
    // A level below 2 has no stage (compared before subtracting, which would overflow at the smallest int).
    const int stages = nLevel < 2 ? 0 : std::min(nLevel - 1, msnav::labels::kMaxLabelMasses);
    for (int i = 0; i < stages; ++i) {
        const double P = pdPrecursors[i];
        if (P == 0.0)
            break;
        LabelPrecursor(pPeaks, nPeaks, *pScan, P, i + 2);
    }
}

void CMSnData::FindPrecursorMassPeaksToLabel(stBioPeakInfo* pPeaks, int& nPeaks, MSnPrecursor* pPrecursors,
                                             int nPrecursors, CRawScan* pScan) {
    for (int i = 0; i < nPrecursors; ++i) {
        const double P = pPrecursors[i].dPrecursorMass;
        if (P == 0.0)
            break;
        LabelPrecursor(pPeaks, nPeaks, *pScan, P, pPrecursors[i].nMSLevel);
    }
}
