// Labels of the precursor-mass peaks of a finished composite or total composite.
#include <algorithm>
#include <cmath>

#include "engine/MSnData.h"
#include "peaks/LabelRecord.h"
#include "rawfile/rawfile.h"
#include "tree/Labels.h"

namespace {

// Looks for the peak of one precursor mass P among the peaks from index start down to the first one,
// within the resolution R on either side. Returns the index of the peak to label, or -1. When the walk
// meets a peak below P - R, start becomes that peak's index, so that a following, lower precursor is
// looked for from there on.
int FindPrecursorPeak(const DataPeak* peaks, int count, double P, double R, int& start) {
    int exact = -1, below = -1, above = -1;
    for (int k = start; k >= 0; --k) {
        const double mass = peaks[k].dMass;
        if (mass > P + R)
            continue;
        if (mass < P - R) {
            start = k;
            break;
        }
        if (mass > P) {
            above = k;
        } else if (mass == P) {
            exact = k;
            below = k - 1;
            above = k + 1;
        } else if (below < 0) {
            below = k; // the walk goes down: the first peak below P is the nearest one
        }
    }
    if (exact >= 0)
        return exact;
    if (above < 0 && below < 0)
        return -1;
    // Only one side inside the window: its neighbour on the other side completes the pair.
    if (below < 0)
        below = above - 1;
    else if (above < 0)
        above = below + 1;
    if (below < 0 || below >= count || above < 0 || above >= count)
        return -1;
    // The nearer of the two; at equal distance the lower one.
    return std::fabs(peaks[above].dMass - P) < std::fabs(peaks[below].dMass - P) ? above : below;
}

void AddPrecursorLabel(stBioPeakInfo* pPeaks, int& nPeaks, const DataPeak& peak, double R, int level) {
    if (nPeaks < 0 || nPeaks >= kMaxBioPeaks)
        return;
    CString text;
    text.Format(L"PM MS%d", level);
    msnav::peaks::FillLabel(pPeaks[nPeaks], peak.dMass - R * 0.5, peak.dMass, peak.dMass + R * 0.5,
                            peak.dIntensity, text);
    ++nPeaks;
}

} // namespace

void CMSnData::FindPrecursorMassPeaksToLabel(stBioPeakInfo* pPeaks, int& nPeaks, double* pdPrecursors,
                                             int nLevel, CRawScan* pScan) {
    const double R = pScan->GetMassResolution();
    const int count = pScan->GetNumPeaks();
    const DataPeak* peaks = pScan->GetPeaks();
    // The precursor array holds the nine masses that a label carries; a level above 10 reads no further.
    // A level below 2 has no stage (compared before subtracting, which would overflow at the smallest int).
    const int stages = nLevel < 2 ? 0 : std::min(nLevel - 1, msnav::labels::kMaxLabelMasses);
    int start = count - 1;
    for (int i = 0; i < stages; ++i) {
        const double P = pdPrecursors[i];
        if (P == 0.0)
            break;
        const int chosen = FindPrecursorPeak(peaks, count, P, R, start);
        if (chosen >= 0)
            AddPrecursorLabel(pPeaks, nPeaks, peaks[chosen], R, i + 2);
    }
}

void CMSnData::FindPrecursorMassPeaksToLabel(stBioPeakInfo* pPeaks, int& nPeaks, MSnPrecursor* pPrecursors,
                                             int nPrecursors, CRawScan* pScan) {
    const double R = pScan->GetMassResolution();
    const int count = pScan->GetNumPeaks();
    const DataPeak* peaks = pScan->GetPeaks();
    for (int i = 0; i < nPrecursors; ++i) {
        const double P = pPrecursors[i].dPrecursorMass;
        if (P == 0.0)
            break;
        // Every record is looked for among all peaks: the records are in the order of the members,
        // not in descending mass.
        int start = count - 1;
        const int chosen = FindPrecursorPeak(peaks, count, P, R, start);
        if (chosen >= 0)
            AddPrecursorLabel(pPeaks, nPeaks, peaks[chosen], R, pPrecursors[i].nMSLevel);
    }
}
