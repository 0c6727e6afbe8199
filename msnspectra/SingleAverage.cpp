// Single and average spectra.
#include <algorithm>
#include <memory>
#include <vector>

#include "engine/MSnData.h"
#include "msnspectra/AverageCache.h"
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

namespace {

// Peak bytes of the scans that a centroid average keeps between reading them for their figures and
// summing them; beyond it a scan is read again when it is summed.
constexpr std::size_t kKeptScanBytes = std::size_t(64) << 20;

// The sum of the list's scans before the division, with the members' mass limits. Each scan is read
// once, in list order, while its peaks fit the budget above: the first entry decides the data mode and
// starts the mass limits; profile data is summed in list order, the first entry without the window
// test; centroid data grows outward from the most intense scan, the first of equal maxima.
std::unique_ptr<CRawScan> SumOfList(CVirtualMS& stream, const CMSnSpectra& list,
                                    const MSnParameters& parameters, double& low, double& high) {
    const int n = static_cast<int>(list.GetSize());
    auto entryScan = [&](int k) { return list.GetAt(k)->nScanNumber; };
    std::unique_ptr<CRawScan> first = ReadScan(stream, entryScan(0));
    bool profile = false;
    low = high = 0.0;
    if (const ScanIndexEntry* index = first ? first->GetScanIndexEntry() : nullptr) {
        profile = IsProfileScan(index->nDataType) != 0;
        low = index->dLowMass;
        high = index->dHighMass;
    }
    auto widen = [&](const CRawScan& scan) {
        if (const ScanIndexEntry* index = scan.GetScanIndexEntry()) {
            low = std::min(low, index->dLowMass);
            high = std::max(high, index->dHighMass);
        }
    };
    auto addIfInside = [&](CRawScan& sum, std::unique_ptr<CRawScan> scan, bool widenLimits) {
        if (scan == nullptr || !PassesWindow(*scan, parameters))
            return;
        sum += *scan;
        if (widenLimits)
            widen(*scan);
    };

    if (profile) {
        std::unique_ptr<CRawScan> sum = std::move(first);
        for (int k = 1; k < n && sum; ++k)
            addIfInside(*sum, ReadScan(stream, entryScan(k)), true);
        return sum;
    }
    std::vector<std::unique_ptr<CRawScan>> scans((std::size_t)n);
    std::size_t keptBytes = 0;
    int seed = 0;
    double best = 0.0;
    for (int k = 0; k < n; ++k) {
        std::unique_ptr<CRawScan> scan = k == 0 ? std::move(first) : ReadScan(stream, entryScan(k));
        if (const ScanIndexEntry* index = scan ? scan->GetScanIndexEntry() : nullptr) {
            if (index->dTIC > best) {
                best = index->dTIC;
                seed = k;
            }
            widen(*scan);
        }
        const std::size_t bytes = scan ? (std::size_t)scan->GetNumPeaks() * sizeof(DataPeak) : 0;
        if (keptBytes + bytes <= kKeptScanBytes) {
            keptBytes += bytes;
            scans[(std::size_t)k] = std::move(scan);
        }
    }
    // A scan kept is summed as read; one that was not is read again (a scan the read gave none of
    // stays none).
    auto take = [&](int k) {
        std::unique_ptr<CRawScan>& kept = scans[(std::size_t)k];
        return kept ? std::move(kept) : ReadScan(stream, entryScan(k));
    };
    std::unique_ptr<CRawScan> sum = take(seed);
    for (int k = 1; k <= std::max(seed, n - seed) && sum; ++k) {
        if (seed - k >= 0)
            addIfInside(*sum, take(seed - k), false);
        if (seed + k < n)
            addIfInside(*sum, take(seed + k), false);
    }
    return sum;
}

} // namespace

CRawScan* CMSnData::AverageSpectra(CRawfile* pRawfile, CMSnSpectra* pList, MSnParameters* pParameters) {
    const int n = pList != nullptr ? static_cast<int>(pList->GetSize()) : 0;
    if (n < 1)
        AfxThrowInvalidArgException();
    CVirtualMS* stream = pRawfile != nullptr ? pRawfile->GetVirtualMS() : nullptr;
    if (stream == nullptr)
        return nullptr;
    auto entryScan = [&](int k) { return pList->GetAt(k)->nScanNumber; };

    // A pass that shares averages copies one it summed before; a time window makes each its own.
    msnav::spectra::AverageCache* shared = pParameters->bUseWindow ? nullptr : m_pSharedAverages.get();
    std::vector<int> scans;
    const msnav::spectra::KeptAverage* kept = nullptr;
    if (shared != nullptr) {
        scans = msnav::spectra::ScansOfList(*pList);
        kept = shared->Find(stream, scans);
    }
    std::unique_ptr<CRawScan> sum;
    double low = 0.0, high = 0.0;
    if (kept != nullptr) {
        sum = std::make_unique<CRawScan>(*kept->sum);
        low = kept->dLowMass;
        high = kept->dHighMass;
    } else {
        sum = SumOfList(*stream, *pList, *pParameters, low, high);
        if (sum == nullptr)
            sum = std::make_unique<CRawScan>(stream);
        // Divided by the number of entries, also when the window kept some of them out.
        *sum /= static_cast<double>(n);
        if (shared != nullptr)
            shared->Keep(stream, std::move(scans), {std::make_unique<const CRawScan>(*sum), low, high});
    }

    const ScanIndexEntry first = stream->GetScanIndex(entryScan(0));
    const ScanIndexEntry last = stream->GetScanIndex(entryScan(n - 1));
    pParameters->nScans = n;
    pParameters->nFirstScan = first.nScanNumber;
    pParameters->dFirstTime = first.dStartTime;
    pParameters->nLastScan = last.nScanNumber;
    pParameters->dLastTime = last.dStartTime;
    pParameters->dLowMass = std::min(pParameters->dLowMass, low);
    pParameters->dHighMass = std::max(pParameters->dHighMass, high);

    m_strCompositeFilter = msnav::filters::AverageFilterText(msnav::filters::RawFilterOf(*sum),
                                                             pParameters->dLowMass, pParameters->dHighMass);
    m_eSpectrumType = MSnSpectrumAverage;
    m_pCompositeScan = nullptr;
    return sum.release();
}
