// Construction, settings and accessors of the engine object.
#include "engine/MSnData.h"
#include "engine/MSnExperiment.h"

#include <algorithm>

CMSnData::CMSnData()
    : m_nBioPeaks(0), m_bLabelPrecursors(true), m_pRawfile(nullptr), m_pCompositeScan(nullptr),
      m_pExperiments(nullptr), m_pTree(nullptr), m_pImageList(nullptr), m_dStartTime(0.0), m_dEndTime(0.0),
      m_dLowMass(0.0), m_dHighMass(0.0), m_fMassTolerance(0.0f), m_nTreeMode(0), m_bIncludeSingleScan(false),
      m_bExpandState(false), m_bNormalize(false), m_eSpectrumType(MSnSpectrumNone) {}

// Delegating first gives every scalar and pointer its default before the tree is set. The tree
// stays the host's: the destructor frees the experiment and image lists but not this pointer.
CMSnData::CMSnData(CTreeCtrl* pTree) : CMSnData() {
    m_pTree = pTree;
}

void CMSnData::SetTree(CTreeCtrl* pTree) {
    m_pTree = pTree;
}

void CMSnData::SetTimeWindow(double dStart, double dEnd) {
    m_dStartTime = dStart;
    m_dEndTime = dEnd;
}

void CMSnData::SetMassWindow(double dLow, double dHigh) {
    m_dLowMass = dLow;
    m_dHighMass = dHigh;
}

// Peak labelling indexes m_BioPeaks with this count, so it is kept inside 0 to 350: a count out of
// range is clamped rather than stored as is.
void CMSnData::SetNumberOfBioPeaks(int nPeaks) {
    m_nBioPeaks = std::clamp(nPeaks, 0, kMaxBioPeaks);
}

void CMSnData::SetExpandState(bool bExpand) {
    m_bExpandState = bExpand;
}

// The two flags are kept opposite, as the constructor starts them: normalizing on turns precursor
// labelling off, and off turns it back on.
void CMSnData::SetNormalizeState(bool bNormalize) {
    m_bNormalize = bNormalize;
    m_bLabelPrecursors = !bNormalize;
}

// Forgets the last spectrum but leaves the windows, tolerance and tree as set. The composite scan
// is only let go of here, not deleted.
void CMSnData::ResetMSnValues() {
    m_eSpectrumType = MSnSpectrumNone;
    m_pCompositeScan = nullptr;
    m_nBioPeaks = 0;
    m_strCompositeFilter.Empty();
}

// Starts an analysis with an empty experiment list. The old list takes its records and scans with
// it, so pointers into them end here. The mass window is not touched.
void CMSnData::SetAnalysisInfo(CRawfile* pRawfile, float fTolerance, int nTreeMode, double dStart,
                               double dEnd) {
    m_fMassTolerance = fTolerance;
    m_nTreeMode = nTreeMode;
    m_dStartTime = dStart;
    m_dEndTime = dEnd;
    m_pRawfile = pRawfile;
    delete m_pExperiments;
    // Nulled before the allocation: if new throws, the destructor must not delete the old list a
    // second time.
    m_pExperiments = nullptr;
    m_pExperiments = new CMSnExperiment;
    m_pExperiments->SetTolerance(m_fMassTolerance);
}

// Only records the path; the run pointer already held is passed back unchanged, so nothing is
// opened here.
void CMSnData::SetAnalysisInfo(CString strPath, float fTolerance, int nTreeMode, double dStart, double dEnd) {
    m_strRawfileName = strPath;
    SetAnalysisInfo(m_pRawfile, fTolerance, nTreeMode, dStart, dEnd);
}

bool CMSnData::GetExpandState() {
    return m_bExpandState;
}

bool CMSnData::GetIncludeSingleScanState() {
    return m_bIncludeSingleScan;
}

bool CMSnData::GetNormalizeState() {
    return m_bNormalize;
}

MSnSpectrumType CMSnData::GetMSnSpectrumType() {
    return m_eSpectrumType;
}

bool CMSnData::IsClassInitialized() {
    return m_pTree != nullptr;
}

// The pointer is into the engine's own array and is never null, even for a count of 0; it lasts as
// long as the engine.
stBioPeakInfo* CMSnData::GetBioPeakInfo(int& nPeaks) {
    nPeaks = m_nBioPeaks;
    return &m_BioPeaks[0];
}

int CMSnData::GetExperimentCount() const {
    return m_pExperiments != nullptr ? (int)m_pExperiments->GetSize() : 0;
}

// An empty list is answered with null, so callers test the pointer before asking its size.
CStringArray* CMSnData::GetProcessingFilters() {
    return m_ProcessingFilters.GetSize() > 0 ? &m_ProcessingFilters : nullptr;
}

// With no filters held, the caller's array keeps its former contents rather than being emptied.
void CMSnData::GetProcessingFilters(CStringArray* pFilters) {
    if (pFilters != nullptr && m_ProcessingFilters.GetSize() > 0)
        pFilters->Copy(m_ProcessingFilters);
}
