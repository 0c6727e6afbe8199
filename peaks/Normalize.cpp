// Normalisation of the components of a composite to a common reference intensity.
#include <cmath>

#include "engine/MSnData.h"
#include "rawfile/rawfile.h"

namespace {

// A factor that cannot bring the component to the reference (no reference yet, a component without
// a positive peak, or a quotient that overflows) leaves the component as it is: scaling by 0 would
// wipe out a component that has signal, and 0/0 or x/0 would put non-finite intensities into the sum.
double ScaleFactor(double dReference, double dMaximum) {
    if (!(dReference > 0.0) || !(dMaximum > 0.0))
        return 1.0;
    const double factor = dReference / dMaximum;
    return std::isfinite(factor) ? factor : 1.0;
}

} // namespace

void CMSnData::NormalizeSpectra(CRawScan* pScan, double& dReference, bool& bFirst) {
    const int count = pScan->GetNumPeaks();
    const DataPeak* peaks = pScan->GetPeaks();

    double factor;
    if (bFirst) {
        // The first component fixes the reference and keeps its own intensities.
        for (int i = 0; i < count; ++i)
            if (dReference < peaks[i].dIntensity)
                dReference = peaks[i].dIntensity;
        bFirst = false;
        factor = ScaleFactor(dReference, dReference);
    } else {
        double maximum = 0.0;
        for (int i = 0; i < count; ++i)
            if (maximum < peaks[i].dIntensity)
                maximum = peaks[i].dIntensity;
        factor = ScaleFactor(dReference, maximum);
    }

    // The peak list is replaced by a scaled copy; the scan takes the new array over.
    auto* scaled = new DataPeak[count]();
    for (int i = 0; i < count; ++i) {
        scaled[i] = peaks[i];
        scaled[i].dIntensity = peaks[i].dIntensity * factor;
    }
    pScan->SetReadings(scaled, count, 0);
}
