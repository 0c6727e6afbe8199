// Labels of the intense peaks of each component, and their masses and intensities in the final sum.
#include <climits>
#include <cstdlib>

#include "engine/MSnData.h"
#include "peaks/LabelRecord.h"
#include "rawfile/rawfile.h"

namespace {

// Whether a label already in the list lies within the half-width of the mass.
bool IsLabelled(const stBioPeakInfo* pPeaks, int nPeaks, double dMass, double dHalfWidth) {
    for (int i = 0; i < nPeaks; ++i)
        if (pPeaks[i].dMass - dHalfWidth <= dMass && dMass <= pPeaks[i].dMass + dHalfWidth)
            return true;
    return false;
}

void SortLabels(stBioPeakInfo* pPeaks, int nPeaks) {
    if (nPeaks > 1)
        std::qsort(pPeaks, static_cast<std::size_t>(nPeaks), sizeof(stBioPeakInfo), CMSnData::SortByMasses);
}

} // namespace

int CMSnData::SortByMasses(const void* a, const void* b) {
    const double first = static_cast<const stBioPeakInfo*>(a)->dMass;
    const double second = static_cast<const stBioPeakInfo*>(b)->dMass;
    if (first > second)
        return 1;
    if (first < second)
        return -1;
    return 0;
}

void CMSnData::FindMassPeaksToLabel(stBioPeakInfo* pPeaks, int& nPeaks, int nLevel, double& dReference,
                                    double dPrecursor, bool& bFirst, CRawScan* pScan) {
    // The list holds at most kMaxBioPeaks labels; a count outside it would index past the array.
    if (nPeaks >= kMaxBioPeaks || nPeaks < 0)
        return;
    const double halfWidth = pScan->GetMassResolution() * 0.5;
    const int count = pScan->GetNumPeaks();
    const DataPeak* peaks = pScan->GetPeaks();

    if (bFirst) {
        for (int i = 0; i < count; ++i)
            if (dReference < peaks[i].dIntensity)
                dReference = peaks[i].dIntensity;
        bFirst = false;
    }
    const double threshold = dReference * 0.05;

    for (int i = 0; i < count && nPeaks < kMaxBioPeaks; ++i) {
        const double mass = peaks[i].dMass;
        // Written as "not at least the threshold" so that a peak without a numeric intensity is
        // passed over as well.
        if (!(peaks[i].dIntensity >= threshold))
            continue;
        if (IsLabelled(pPeaks, nPeaks, mass, halfWidth))
            continue;
        // A peak at the component's precursor is what the stage before isolated. The smallest int has
        // no level before it (only a label that no fill writes gives such a level).
        const bool atPrecursor = dPrecursor - halfWidth <= mass && mass <= dPrecursor + halfWidth;
        CString text;
        text.Format(L"MS%d", atPrecursor && nLevel > INT_MIN ? nLevel - 1 : nLevel);
        msnav::peaks::FillLabel(pPeaks[nPeaks], mass - halfWidth, mass, mass + halfWidth, 0.0, text);
        ++nPeaks;
    }
    SortLabels(pPeaks, nPeaks);
}

void CMSnData::FindMassPeaksIntensity(stBioPeakInfo* pPeaks, int nPeaks, CRawScan* pScan) {
    if (nPeaks > kMaxBioPeaks)
        nPeaks = kMaxBioPeaks;
    SortLabels(pPeaks, nPeaks);
    const int count = pScan->GetNumPeaks();
    const DataPeak* peaks = pScan->GetPeaks();

    // One forward pass: labels and peaks are both in ascending mass, and the peak index never moves back.
    int j = 0;
    for (int i = 0; i < nPeaks; ++i) {
        if (j >= count)
            break; // peaks exhausted: the labels from here on keep their values
        stBioPeakInfo& label = pPeaks[i];
        double candidateMass = 0.0;
        double candidateIntensity = 0.0;
        if (peaks[j].dMass <= label.dHighMass) {
            for (;;) {
                if (peaks[j].dMass == label.dMass) {
                    candidateMass = peaks[j].dMass;
                    candidateIntensity = peaks[j].dIntensity;
                    break; // an exact match ends the search and stays the current peak
                }
                if (peaks[j].dMass >= label.dLowMass) {
                    candidateMass = peaks[j].dMass;
                    candidateIntensity = peaks[j].dIntensity;
                }
                ++j;
                if (j >= count || peaks[j].dMass > label.dHighMass)
                    break;
            }
        }
        // When the peaks run out inside this label's window, every peak of the window has still been
        // seen, so the label takes its candidate as when a peak above the window ends the search.
        label.dMass = candidateMass;
        label.dIntensity = candidateIntensity;
        label.dRelativeIntensity = 0.0;
    }
}
