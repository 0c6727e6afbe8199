// CRawScan: construction, copying, peaks, division and filter text. The summing rules are in
// scans/sum.cpp.
#include <algorithm>
#include <cmath>

#include "rawfile/rawfile.h"
#include "settings.h"

CString CFilter::GetFilterString(int, int, int) const {
    return m_text;
}

// An empty scan of a stream takes the stream's mass resolution when its run header has one, so that
// a spectrum summed up from nothing still knows its analyzer, and the merge tolerance of the stream's
// run (the process-wide default for a scan of no stream).
CRawScan::CRawScan(const CVirtualMS* pStream) : m_pStream(pStream) {
    const msnav::rawfile::MergeTolerance tolerance =
        pStream ? msnav::rawfile::MergeToleranceOf(pStream->Options())
                : msnav::rawfile::CentroidMergeTolerance();
    m_dMergeAbsolute = tolerance.absolute;
    m_dMergePpm = tolerance.ppm;
    if (pStream) {
        const double resolution = pStream->GetRunHeader().RunHeader().dMassResolution;
        if (std::isfinite(resolution) && resolution > 0.0)
            m_dMassResolution = resolution;
    }
}

CRawScan::CRawScan(const CRawScan& other) : m_pStream(other.m_pStream) {
    CopyFrom(other);
}

CRawScan::~CRawScan() {
    delete[] m_pPeaks;
}

CRawScan& CRawScan::operator=(const CRawScan& other) {
    if (this != &other) {
        m_pStream = other.m_pStream;
        CopyFrom(other);
    }
    return *this;
}

void CRawScan::CopyFrom(const CRawScan& other) {
    DataPeak* peaks = nullptr;
    if (other.m_nPeaks > 0) {
        peaks = new DataPeak[(size_t)other.m_nPeaks];
        std::copy(other.m_pPeaks, other.m_pPeaks + other.m_nPeaks, peaks);
    }
    delete[] m_pPeaks;
    m_pPeaks = peaks;
    m_nPeaks = other.m_nPeaks;
    m_hasIndex = other.m_hasIndex;
    m_index = other.m_index;
    m_strFilter = other.m_strFilter;
    m_dMassResolution = other.m_dMassResolution;
    m_sources = other.m_sources;
    m_dMergeAbsolute = other.m_dMergeAbsolute;
    m_dMergePpm = other.m_dMergePpm;
}

// Callers rely on ascending masses; an array handed over out of order is sorted (stably, so equal
// masses keep their order) rather than trusted.
void CRawScan::SetReadings(DataPeak* pPeaks, int count, int) {
    if (pPeaks == m_pPeaks) { // the scan's own array: only the count changes
        m_nPeaks = pPeaks ? std::max(count, 0) : 0;
    } else {
        delete[] m_pPeaks;
        m_pPeaks = pPeaks;
        m_nPeaks = pPeaks ? std::max(count, 0) : 0;
    }
    if (m_nPeaks == 0) {
        delete[] m_pPeaks;
        m_pPeaks = nullptr;
        return;
    }
    auto byMass = [](const DataPeak& a, const DataPeak& b) { return a.dMass < b.dMass; };
    if (!std::is_sorted(m_pPeaks, m_pPeaks + m_nPeaks, byMass))
        std::stable_sort(m_pPeaks, m_pPeaks + m_nPeaks, byMass);
}

void CRawScan::SetScanIndexEntry(const ScanIndexEntry& entry) {
    m_index = entry;
    m_hasIndex = true;
}

// Dividing by zero (or by something that is not a number) would turn every intensity into an
// infinity or NaN, as when an all-zero spectrum is normalised to its height; the copy keeps its
// intensities instead.
CRawScan CRawScan::operator/(double divisor) const {
    CRawScan result(*this);
    if (divisor != 0.0 && std::isfinite(divisor)) {
        for (int i = 0; i < result.m_nPeaks; ++i)
            result.m_pPeaks[i].dIntensity /= divisor;
    }
    return result;
}

CFilter CRawScan::GetFilter(const void*, const void*) const {
    return CFilter(m_strFilter);
}

// Profile or centroid by the index entry's data-type code. Code 2 (written by the export) says neither,
// so the filter text's data-mode letter (" p " for profile) decides; a scan without an entry likewise.
bool CRawScan::IsProfile() const {
    if (m_hasIndex && m_index.nDataType == kDataTypeProfile)
        return true;
    if (m_hasIndex && m_index.nDataType == kDataTypeCentroid)
        return false;
    return m_strFilter.Find(L" p ") >= 0;
}

std::vector<int> CRawScan::GetSourceScans() const {
    if (!m_sources.empty() || !m_hasIndex || m_index.nScanNumber < 1)
        return m_sources;
    return {m_index.nScanNumber};
}
