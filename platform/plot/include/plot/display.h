// The plotting library: what a host plots, as plain data that the host fills.
//
// CrawDisplaySet is one plot window: its state, the data file it shows, the processing settings of
// the plot (background subtraction, mass tolerance, smoothing), the retention-time range on screen,
// how many scans were averaged into each plot, and the spectrum display with the scans last plotted.
// Nothing here owns the data files or scans it points to; the host keeps them alive while they are
// shown.
#pragma once

#include <vector>

#include "afx/types.h"

class CRawfile;
class CRawScan;

// A display holds at most this many plotted scans.
constexpr int kMaxPlottedScans = 8;

// Background subtraction: up to two retention-time ranges (minutes), each switched on or off.
struct stSubtractSettings {
    int nRange1On = 0;
    double dRange1Start = 0.0;
    double dRange1End = 0.0;
    int nRange2On = 0;
    double dRange2Start = 0.0;
    double dRange2End = 0.0;
};

// Mass tolerance of the plot's peak matching. Units: 0 mmu, 1 ppm, 2 amu.
struct stToleranceSettings {
    int nFlag = 0; // 1: value and unit apply
    double dValue = 0.5;
    int nUnit = 0;
};

// Smoothing of the plotted trace. Type 0 is a boxcar, any other type Gaussian.
struct stSmoothingSettings {
    int nFlag = 0; // 1: the number of points applies
    int nPoints = 0;
    int nType = 0;
};

// The spectrum part of a plot window: the scans last plotted, the file they came from, which of them
// is current and the scan numbers they cover.
class CspecRawDisplay {
public:
    CRawfile* GetDataFile() const { return m_pDataFile; }
    void SetDataFile(CRawfile* pDataFile) { m_pDataFile = pDataFile; }

    // Copies the last plotted scans into pScans (room for kMaxPlottedScans) and returns their count;
    // 0 when nothing is plotted.
    int GetLastPlottedData(CRawScan* pScans[kMaxPlottedScans]) const;
    // Replaces the plotted scans; beyond kMaxPlottedScans they are not kept. Returns the count kept.
    int SetLastPlottedData(CRawScan* const* pScans, int nCount);
    int GetNumPlottedData() const { return m_nPlotted; }

    // Index into the last plotted scans of the plot the user is looking at.
    int GetCurrentPlot() const { return m_nCurrentPlot; }
    void SetCurrentPlot(int nPlot) { m_nCurrentPlot = nPlot; }

    void GetScanRange(int& nFirst, int& nLast) const {
        nFirst = m_nFirstScan;
        nLast = m_nLastScan;
    }
    void SetScanRange(int nFirst, int nLast) {
        m_nFirstScan = nFirst;
        m_nLastScan = nLast;
    }

private:
    CRawfile* m_pDataFile = nullptr;
    CRawScan* m_pPlotted[kMaxPlottedScans] = {};
    int m_nPlotted = 0;
    int m_nCurrentPlot = 0;
    int m_nFirstScan = 0;
    int m_nLastScan = 0;
};

// One plot window of the host.
class CrawDisplaySet {
public:
    // The state word: 0 when the plot is up to date; any other value while it is being changed.
    int GetState() const { return m_nState; }
    void SetState(int nState) { m_nState = nState; }

    CRawfile* GetDataFile() const { return m_pDataFile; }
    void SetDataFile(CRawfile* pDataFile) { m_pDataFile = pDataFile; }

    const stSubtractSettings& GetSubtractSettings() const { return m_Subtract; }
    void SetSubtractSettings(const stSubtractSettings& settings) { m_Subtract = settings; }

    // Null when the plot has no tolerance settings.
    const stToleranceSettings* GetToleranceSettings() const {
        return m_bHasTolerance ? &m_Tolerance : nullptr;
    }
    void SetToleranceSettings(const stToleranceSettings& settings) {
        m_Tolerance = settings;
        m_bHasTolerance = true;
    }
    void ClearToleranceSettings() { m_bHasTolerance = false; }

    const stSmoothingSettings& GetSmoothingSettings() const { return m_Smoothing; }
    void SetSmoothingSettings(const stSmoothingSettings& settings) { m_Smoothing = settings; }

    CspecRawDisplay* GetSpectrumDisplay() { return &m_SpectrumDisplay; }
    const CspecRawDisplay* GetSpectrumDisplay() const { return &m_SpectrumDisplay; }

    // Retention-time range of the plot, in minutes.
    void GetRetentionTimeRange(double& dStart, double& dEnd) const {
        dStart = m_dStartTime;
        dEnd = m_dEndTime;
    }
    void SetRetentionTimeRange(double dStart, double dEnd) {
        m_dStartTime = dStart;
        m_dEndTime = dEnd;
    }

    // Number of scans averaged into plot nPlot; 1 when the set holds no averaging record for it.
    int GetAveragedScans(int nPlot) const;
    // Records (or replaces) the number of scans averaged into plot nPlot.
    void SetAveragedScans(int nPlot, int nScans);
    void ClearAveragingRecords() { m_Averaging.clear(); }

private:
    struct stAveragingRecord {
        int nPlot;
        int nScans;
    };

    int m_nState = 0;
    CRawfile* m_pDataFile = nullptr;
    stSubtractSettings m_Subtract;
    stToleranceSettings m_Tolerance;
    bool m_bHasTolerance = false;
    stSmoothingSettings m_Smoothing;
    CspecRawDisplay m_SpectrumDisplay;
    double m_dStartTime = 0.0;
    double m_dEndTime = 0.0;
    std::vector<stAveragingRecord> m_Averaging;
};
