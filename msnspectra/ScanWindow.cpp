/*
 * Keeps the extent of a series of spectrum computations in one MSnParameters record. A caller
 * starts it with FreshParameters, asks PassesWindow whether a scan's start time counts, and folds
 * accepted scans in with MergeExtent, which does not test the window itself. Times, scan numbers
 * and masses all come from the scan's index entry.
 */
#include "msnspectra/ScanWindow.h"

#include <algorithm>

#include "rawfile/rawfile.h"

namespace msnav::spectra {

MSnParameters FreshParameters(bool bUseWindow, double dWindowStart, double dWindowEnd) {
    MSnParameters parameters{};
    // The minima start above the maxima, so a record into which nothing was merged still reads
    // 1000000 to 0.
    parameters.dLowMass = 1000000.0;
    parameters.dHighMass = 0.0;
    parameters.dFirstTime = 1000000.0;
    parameters.dLastTime = 0.0;
    parameters.dWindowStart = dWindowStart;
    parameters.dWindowEnd = dWindowEnd;
    parameters.nFirstScan = 1000000;
    parameters.nLastScan = 0;
    parameters.nScans = 0;
    parameters.bUseWindow = bUseWindow;
    return parameters;
}

bool PassesWindow(const CRawScan& scan, const MSnParameters& parameters) {
    if (!parameters.bUseWindow)
        return true;
    const ScanIndexEntry* index = scan.GetScanIndexEntry();
    if (index == nullptr)
        return false;
    // With a window from 5 to 10, a scan at exactly 5.0 is kept out.
    return parameters.dWindowStart < index->dStartTime && index->dStartTime < parameters.dWindowEnd;
}

void MergeExtent(const CRawScan& scan, MSnParameters& parameters) {
    const ScanIndexEntry* index = scan.GetScanIndexEntry();
    if (index == nullptr)
        return;
    parameters.dFirstTime = std::min(parameters.dFirstTime, index->dStartTime);
    parameters.dLastTime = std::max(parameters.dLastTime, index->dStartTime);
    parameters.nFirstScan = std::min(parameters.nFirstScan, index->nScanNumber);
    parameters.nLastScan = std::max(parameters.nLastScan, index->nScanNumber);
    parameters.dLowMass = std::min(parameters.dLowMass, index->dLowMass);
    parameters.dHighMass = std::max(parameters.dHighMass, index->dHighMass);
}

} // namespace msnav::spectra
