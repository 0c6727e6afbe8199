// Single and average spectra.
#include <algorithm>
#include <memory>

#include "engine/MSnData.h"
#include "msnspectra/FilterTexts.h"
#include "msnspectra/ScanWindow.h"
#include "rawfile/rawfile.h"

using msnav::spectra::MergeExtent;
using msnav::spectra::PassesWindow;

namespace {

// Takes ownership of the scan, so that it is freed on every early return.
std::unique_ptr<CRawScan> ReadScan(CVirtualMS& stream, int scan) {
    return std::unique_ptr<CRawScan>(stream.GetScan(scan));
}

} // namespace

// Computes the spectrum of one scan, which the caller then owns. The record and the spectrum type
// change only after the scan was read and passed the window, so a null result leaves the running
// extent as it was; the filter text is cleared in either case.
CRawScan* CMSnData::SingleSpectrum(CRawfile* pRawfile, int nScan, MSnParameters* pParameters) {
    m_strCompositeFilter.Empty();
    // Without a mass-spectrometer stream there is no scan to read: nothing computed.
    CVirtualMS* stream = pRawfile != nullptr ? pRawfile->GetVirtualMS() : nullptr;
    if (stream == nullptr)
        return nullptr;
    std::unique_ptr<CRawScan> scan = ReadScan(*stream, nScan);
    if (scan == nullptr || !PassesWindow(*scan, *pParameters))
        return nullptr;
    MergeExtent(*scan, *pParameters);
    pParameters->nScans += 1;
    m_eSpectrumType = MSnSpectrumSingle;
    m_pCompositeScan = nullptr;
    return scan.release();
}

// Averages the listed scans into a new scan that the caller owns. A null or empty list throws
// before the file is looked at. Profile scans are summed in list order, centroid scans outward
// from the most intense one; the sum is then divided, and the record and filter text are filled
// in.
CRawScan* CMSnData::AverageSpectra(CRawfile* pRawfile, CMSnSpectra* pList, MSnParameters* pParameters) {
    const int n = pList != nullptr ? static_cast<int>(pList->GetSize()) : 0;
    if (n < 1)
        AfxThrowInvalidArgException();
    CVirtualMS* stream = pRawfile != nullptr ? pRawfile->GetVirtualMS() : nullptr;
    if (stream == nullptr)
        return nullptr;
    auto entryScan = [&](int k) { return pList->GetAt(k)->nScanNumber; };

    // The first entry decides the data mode and starts the mass limits.
    bool profile = false;
    double low = 0.0, high = 0.0;
    {
        // This scan is only a probe and is freed at the end of the block; the sum starts from a
        // fresh read, since adding changes it in place.
        std::unique_ptr<CRawScan> probe = ReadScan(*stream, entryScan(0));
        if (const ScanIndexEntry* index = probe ? probe->GetScanIndexEntry() : nullptr) {
            profile = IsProfileScan(index->nDataType) != 0;
            low = index->dLowMass;
            high = index->dHighMass;
        }
    }
    auto widen = [&](const CRawScan& scan) {
        if (const ScanIndexEntry* index = scan.GetScanIndexEntry()) {
            low = std::min(low, index->dLowMass);
            high = std::max(high, index->dHighMass);
        }
    };
    // Adds entry k unless it cannot be read or lies outside the window. Profile data widens the
    // mass limits here, by accepted scans only; centroid data passes false because its search for
    // the seed has already widened them.
    auto addIfInside = [&](CRawScan& sum, int k, bool widenLimits) {
        std::unique_ptr<CRawScan> scan = ReadScan(*stream, entryScan(k));
        if (scan == nullptr || !PassesWindow(*scan, *pParameters))
            return;
        sum += *scan;
        if (widenLimits)
            widen(*scan);
    };

    std::unique_ptr<CRawScan> sum;
    if (profile) {
        // The first entry enters without the window test; the others in list order.
        sum = ReadScan(*stream, entryScan(0));
        for (int k = 1; k < n && sum; ++k)
            addIfInside(*sum, k, true);
    } else {
        // Centroid data grows outward from the most intense scan, the first of equal maxima.
        int seed = 0;
        // The strict comparison below keeps the earlier of two equal maxima. When no entry has a
        // current above 0.0, the seed stays at the first entry.
        double best = 0.0;
        for (int k = 0; k < n; ++k) {
            std::unique_ptr<CRawScan> scan = ReadScan(*stream, entryScan(k));
            if (const ScanIndexEntry* index = scan ? scan->GetScanIndexEntry() : nullptr) {
                if (index->dTIC > best) {
                    best = index->dTIC;
                    seed = k;
                }
                widen(*scan);
            }
        }
        // The seed enters the sum without a window test, although the search above did not test it
        // either.
        sum = ReadScan(*stream, entryScan(seed));
        // The bound covers the longer side, and the two index checks skip the side that has run
        // out. With n = 5 and seed = 1, k runs to 4 and the entries join in the order 1, 0, 2, 3,
        // 4.
        for (int k = 1; k <= std::max(seed, n - seed) && sum; ++k) {
            if (seed - k >= 0)
                addIfInside(*sum, seed - k, false);
            if (seed + k < n)
                addIfInside(*sum, seed + k, false);
        }
    }
    // When the starting scan could not be read, an empty scan takes its place, so the steps below
    // still have a result to describe.
    if (sum == nullptr)
        sum = std::make_unique<CRawScan>(stream);

    // Divided by the number of entries, also when the window kept some of them out.
    *sum = *sum / static_cast<double>(n);

    // Scan numbers and times are overwritten from the two ends of the list, not merged as for a
    // single spectrum, so they follow list order. Only the mass limits below extend what the
    // record already held.
    const ScanIndexEntry first = stream->GetScanIndex(entryScan(0));
    const ScanIndexEntry last = stream->GetScanIndex(entryScan(n - 1));
    pParameters->nScans = n;
    pParameters->nFirstScan = first.nScanNumber;
    pParameters->dFirstTime = first.dStartTime;
    pParameters->nLastScan = last.nScanNumber;
    pParameters->dLastTime = last.dStartTime;
    pParameters->dLowMass = std::min(pParameters->dLowMass, low);
    pParameters->dHighMass = std::max(pParameters->dHighMass, high);

    // Has to follow the merging of the mass limits, because the text quotes them from the record.
    m_strCompositeFilter = msnav::filters::AverageFilterText(msnav::filters::RawFilterOf(*sum),
                                                             pParameters->dLowMass, pParameters->dHighMass);
    m_eSpectrumType = MSnSpectrumAverage;
    m_pCompositeScan = nullptr;
    return sum.release();
}
