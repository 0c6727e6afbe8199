#include "readahead/decoded_scan.h"

#include <algorithm>
#include <vector>

#include "records/array_problems.h"

namespace msnav::rawfile {
std::size_t DropNonFinite(std::vector<DataPeak>& peaks); // rawfile.cpp

// Gives a scan peaks already in the order SetReadings puts them in, without its check of the order
// (which would read every peak again on the reading thread).
struct ScanAccess {
    static void AdoptAscending(CRawScan& scan, std::unique_ptr<DataPeak[]> peaks, int count) {
        delete[] scan.m_pPeaks;
        scan.m_pPeaks = peaks.release();
        scan.m_nPeaks = count;
    }
};

DecodedScan DecodeScan(const RunData& run, const ScanRecord& record) {
    DecodedScan decoded;
    std::vector<DataPeak> peaks;
    if (run.peaks && !run.peaks->ReadPeaks(record.fileIndex, peaks, decoded.problem))
        decoded.failed = true;
    // A NaN m/z or an infinite intensity would spread through every sum the scan takes part in.
    decoded.dropped = DropNonFinite(peaks);
    // As CRawScan::SetReadings orders them (a run may store them otherwise).
    const auto byMass = [](const DataPeak& a, const DataPeak& b) { return a.dMass < b.dMass; };
    if (!std::is_sorted(peaks.begin(), peaks.end(), byMass))
        std::stable_sort(peaks.begin(), peaks.end(), byMass);
    if (!peaks.empty()) {
        decoded.peaks.reset(new DataPeak[peaks.size()]);
        std::copy(peaks.begin(), peaks.end(), decoded.peaks.get());
        decoded.count = peaks.size();
    }
    return decoded;
}

void HandOver(const RunData& run, const ScanRecord& record, DecodedScan decoded, CRawScan& scan) {
    scan.SetScanIndexEntry(record.entry);
    scan.SetFilterText(CString(record.filter.data())); // the texts end in a zero
    scan.SetMassResolution(run.ResolutionOf(record));
    const int scanNumber = record.entry.nScanNumber;
    if (decoded.failed)
        run.warnings.Add(scanNumber, run.peaks->NativeId(record.fileIndex), decoded.problem);
    if (decoded.dropped > 0)
        run.warnings.Add(scanNumber, run.peaks->NativeId(record.fileIndex),
                         problems::NonFinite(decoded.dropped));
    if (decoded.count > 0 && decoded.count <= 0x7fffffff)
        ScanAccess::AdoptAscending(scan, std::move(decoded.peaks), (int)decoded.count);
    else if (decoded.count > 0) // more than a scan counts: the first 2^31 - 1, as SetReadings keeps them
        scan.SetReadings(decoded.peaks.release(), 0x7fffffff, 0);
    // The entry counts the peaks actually read (a scan whose arrays cannot be decoded reads as empty).
    if (ScanIndexEntry* entry = scan.GetScanIndexEntry())
        entry->nNumPackets = scan.GetNumPeaks();
}

} // namespace msnav::rawfile
