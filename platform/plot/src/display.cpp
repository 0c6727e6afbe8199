// The plotted scans and averaging records of a plot window.
#include "plot/display.h"

#include <algorithm>

int CspecRawDisplay::GetLastPlottedData(CRawScan* pScans[kMaxPlottedScans]) const {
    if (pScans == nullptr)
        return 0;
    // Entries of pScans beyond the returned count are left untouched.
    std::copy(m_pPlotted, m_pPlotted + m_nPlotted, pScans);
    return m_nPlotted;
}

int CspecRawDisplay::SetLastPlottedData(CRawScan* const* pScans, int nCount) {
    // A count of 12 is cut to 8 and a negative one to 0. Null scans also give 0, so the copy below
    // then reads nothing.
    m_nPlotted = pScans == nullptr ? 0 : std::clamp(nCount, 0, kMaxPlottedScans);
    std::fill(m_pPlotted, m_pPlotted + kMaxPlottedScans, nullptr);
    std::copy(pScans, pScans + m_nPlotted, m_pPlotted);
    return m_nPlotted;
}

int CrawDisplaySet::GetAveragedScans(int nPlot) const {
    for (const stAveragingRecord& record : m_Averaging)
        if (record.nPlot == nPlot)
            return record.nScans;
    return 1;
}

// Keeps one record per plot, so GetAveragedScans can stop at its first match.
void CrawDisplaySet::SetAveragedScans(int nPlot, int nScans) {
    for (stAveragingRecord& record : m_Averaging)
        if (record.nPlot == nPlot) {
            record.nScans = nScans;
            return;
        }
    m_Averaging.push_back({nPlot, nScans});
}
