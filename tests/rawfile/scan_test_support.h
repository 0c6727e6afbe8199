// Small builders of in-memory scans for the raw-file tests.
#pragma once

#include <initializer_list>
#include <utility>
#include <vector>

#include "rawfile/rawfile.h"

namespace rawtest {

// (m/z, intensity) pairs.
using Peaks = std::vector<std::pair<double, double>>;

inline void Fill(CRawScan& scan, const Peaks& peaks) {
    DataPeak* array = peaks.empty() ? nullptr : new DataPeak[peaks.size()]();
    for (size_t i = 0; i < peaks.size(); ++i) {
        array[i].dMass = peaks[i].first;
        array[i].dIntensity = peaks[i].second;
    }
    scan.SetReadings(array, (int)peaks.size(), 0);
}

// A scan with an index entry of the given data type, scan number and filter text.
inline CRawScan MakeScan(const Peaks& peaks, int dataType = kDataTypeCentroid, const wchar_t* filter = L"",
                         int scanNumber = 1) {
    CRawScan scan(nullptr);
    ScanIndexEntry entry{};
    entry.nScanNumber = scanNumber;
    entry.nDataType = dataType;
    entry.dLowMass = 50.0;
    entry.dHighMass = 2000.0;
    scan.SetScanIndexEntry(entry);
    scan.SetFilterText(filter);
    Fill(scan, peaks);
    return scan;
}

inline Peaks PeaksOf(const CRawScan& scan) {
    Peaks out;
    for (int i = 0; i < scan.GetNumPeaks(); ++i)
        out.emplace_back(scan.GetPeaks()[i].dMass, scan.GetPeaks()[i].dIntensity);
    return out;
}

} // namespace rawtest
