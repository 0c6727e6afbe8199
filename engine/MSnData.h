// CMSnData: the engine object of the MSn library, and the only class it exports.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "afx/afx.h"
#include "engine/MSnScanList.h"
#include "engine/MSnTypes.h"

// The library's own experiment index (engine/MSnExperiment.h); hosts only ever hold the pointer.
class CMSnExperiment;
class CRawfile;
class CRawScan;
class CVirtualMS;
class CrawDisplaySet;
class CImageList;
namespace msnav {
class TreeCaches;
namespace spectra {
class AverageCache;
}
} // namespace msnav

// Keeps the class visible outside the shared library even when the build hides symbols by default.
#define MSNAV_EXPORT __attribute__((visibility("default")))

class MSNAV_EXPORT CMSnData {
public:
    CMSnData();
    explicit CMSnData(CTreeCtrl* pTree);
    // Virtual because hosts derive from this class and may delete the engine through a base
    // pointer.
    virtual ~CMSnData();
    // Copying is barred because the engine deletes its experiment and image lists through raw
    // pointers: two copies would delete the same lists twice.
    CMSnData(const CMSnData&) = delete;
    CMSnData& operator=(const CMSnData&) = delete;

    // Settings.
    void SetTree(CTreeCtrl* pTree);
    void SetTimeWindow(double dStart, double dEnd);
    void SetMassWindow(double dLow, double dHigh);
    void SetNumberOfBioPeaks(int nPeaks);
    void SetExpandState(bool bExpand);
    void SetNormalizeState(bool bNormalize);
    void ResetMSnValues();
    void SetAnalysisInfo(CRawfile* pRawfile, float fTolerance, int nTreeMode, double dStart, double dEnd);
    void SetAnalysisInfo(CString strPath, float fTolerance, int nTreeMode, double dStart, double dEnd);

    // Queries.
    bool GetExpandState();
    bool GetIncludeSingleScanState();
    bool GetNormalizeState();
    MSnSpectrumType GetMSnSpectrumType();
    bool IsClassInitialized();
    stBioPeakInfo* GetBioPeakInfo(int& nPeaks);
    CStringArray* GetProcessingFilters();
    void GetProcessingFilters(CStringArray* pFilters);
    // How many experiments the last discovery found (0 before any).
    int GetExperimentCount() const;

    // Run-header queries.
    void GetAnalysisMasses(CRawfile* pRawfile, double* pdLow, double* pdHigh);
    void GetAnalysisMasses(CString strPath, double* pdLow, double* pdHigh);
    void GetAnalysisTimes(CRawfile* pRawfile, double* pdStart, double* pdEnd);
    void GetAnalysisTimes(CString strPath, double* pdStart, double* pdEnd);
    double GetAnalysisResolution(CRawfile* pRawfile);
    double GetAnalysisResolution(CString strPath);

    // Discovery.
    bool Search();
    void RetrieveMSnInfo(CRawfile* pRawfile);

    // The tree.
    void FillTree();
    // Static because a tree control's sort takes a plain function; what the comparison needs to
    // know must come in through lParamSort.
    static int CompareMasses(LPARAM lParam1, LPARAM lParam2, LPARAM lParamSort);
    bool InitImageList();
    void ExpandTree();
    void SetIncludeSingleScanState(bool bIncludeSingleScan);
    void PrintTree(CWnd* pParentWnd, CString strTitle);

    // Selection parsing and spectra.
    MSnSpectrumType ParseSelectedForScans(HTREEITEM hItem, double* const pdMasses);
    MSnSpectrumType ParseSelectedForScans(HTREEITEM hItem, int& nScan, double& dMass, int& nOrder);
    MSnSpectrumType ParseSelectedForScans(HTREEITEM hItem, int& nScan, double* const pdMasses,
                                          CMSnSpectra* pList);
    MSnSpectrumType ParseSelectedForScans(HTREEITEM hItem, CMSnSpectra* pList, double* pdMass, int* pnOrder);
    CRawScan* SingleSpectrum(CRawfile* pRawfile, int nScan, MSnParameters* pParameters);
    CRawScan* AverageSpectra(CRawfile* pRawfile, CMSnSpectra* pList, MSnParameters* pParameters);
    CRawScan* CompositeSpectra(CRawfile* pRawfile, double* const pdMasses, MSnParameters* pParameters,
                               bool& bCentroid);
    CRawScan* TotalCompositeSpectra(CRawfile* pRawfile, double dMass, MSnParameters* pParameters,
                                    bool& bCentroid);
    CRawScan* TotalCompositeSpectra(CRawfile* pRawfile, CString& strFilter, double dMass, double dStart,
                                    double dEnd);
    CRawScan* UseMSnFilter(CRawfile* pRawfile, CString* pstrFilter, int& nScans, int& nFirstScan,
                           int& nLastScan, double& dFirstTime, double& dLastTime);
    // Static, with the signature that qsort expects of a comparison.
    static int SortByMasses(const void* a, const void* b);

    // A pass that rebuilds many spectra of one run (the run's whole library): while on, an average of
    // the same scans, without a time window, is summed once and copied for every spectrum that has it as
    // a member (a bounded number of them is kept, the longest unused dropped first), and the computations
    // leave naming their reads ahead to the pass (AppendReadsOf). Off drops what was kept.
    void ShareAverages(bool bShare);
    // Appends the scans that rebuilding the spectrum of a processing filter text (UseMSnFilter) reads
    // from the run, in the order of the reads; while averages are shared, an average named by an earlier
    // call is left out, as the computation copies it. Nothing for a text no item of the tree carries.
    void AppendReadsOf(CRawfile* pRawfile, const CString& strFilter, std::vector<int>& reads);

    // Export.
    bool ExportCompositeSpectrum(CString strPath, CrawDisplaySet* pDisplaySet);
    bool ExportCompositeSpectrum(CString strPath);

protected:
    void CreateTreeOutput(CString& strOutput);
    // The same summary appended as UTF-8 with lines ended by a line feed alone: a large tree's summary
    // is written without a wide copy of it (four bytes a character) held beside the narrow one.
    void CreateTreeOutputUtf8(std::string& strOutput);

private:
    friend struct MSnDataTestAccess; // tests reach the private steps through this

    void FillTreeByMass(CTreeCtrl* pTree, bool bIncludeSingleScan);
    void FillTreeByExperiment(CTreeCtrl* pTree);
    CTreeCtrl* CreateTemporaryTreeControl(bool bIncludeSingleScan);
    void GetExpandedBranches(CString& strBranches);
    void SetExpandedBranches(CString& strBranches);
    HTREEITEM MatchStringToTreeItem(CString* pstrText);
    void NormalizeSpectra(CRawScan* pScan, double& dReference, bool& bFirst);
    void FindMassPeaksToLabel(stBioPeakInfo* pPeaks, int& nPeaks, int nLevel, double& dReference,
                              double dPrecursor, bool& bFirst, CRawScan* pScan);
    void FindMassPeaksIntensity(stBioPeakInfo* pPeaks, int nPeaks, CRawScan* pScan);
    void FindPrecursorMassPeaksToLabel(stBioPeakInfo* pPeaks, int& nPeaks, double* pdPrecursors, int nLevel,
                                       CRawScan* pScan);
    void FindPrecursorMassPeaksToLabel(stBioPeakInfo* pPeaks, int& nPeaks, MSnPrecursor* pPrecursors,
                                       int nPrecursors, CRawScan* pScan);
    void CopyStatusLog(CrawDisplaySet* pDisplaySet, CVirtualMS* pStream);
    // The reads of CompositeSpectra and TotalCompositeSpectra (AppendReadsOf).
    void AppendCompositeReads(CVirtualMS* pStream, double* const pdMasses, std::vector<int>& reads);
    void AppendTotalCompositeReads(CVirtualMS* pStream, double dMass, std::vector<int>& reads);

protected:
    // Members in declaration order; hosts that derive from CMSnData reach them.
    stBioPeakInfo m_BioPeaks[kMaxBioPeaks];
    CString m_strCompositeFilter;
    // Counts the filled entries at the front of m_BioPeaks. SetNumberOfBioPeaks holds it to 0
    // through kMaxBioPeaks; code that sets it directly has to keep the same range.
    int m_nBioPeaks;
    bool m_bLabelPrecursors;
    // Borrowed: the destructor leaves it alone, and the path form of SetAnalysisInfo passes the
    // current pointer on again.
    CRawfile* m_pRawfile;
    // Neither ResetMSnValues nor the destructor deletes this scan, so clearing the pointer does
    // not free it.
    CRawScan* m_pCompositeScan;
    CString m_strRawfileName;
    CStringArray m_ProcessingFilters;
    // Owned, null until SetAnalysisInfo first makes it and replaced by each later call.
    // CurrentMassTree dereferences it unchecked, so a list must exist before the tree by mass is
    // asked for.
    CMSnExperiment* m_pExperiments;
    // Borrowed, and null until the constructor or SetTree supplies it; IsClassInitialized tests
    // this pointer and nothing else.
    CTreeCtrl* m_pTree;
    CImageList* m_pImageList;
    double m_dStartTime;
    double m_dEndTime;
    double m_dLowMass;
    double m_dHighMass;
    // SetAnalysisInfo hands this value to the experiment list, which matches with its own copy.
    // Changing only this field would leave the matching as it was.
    float m_fMassTolerance;
    int m_nTreeMode;
    bool m_bIncludeSingleScan;
    bool m_bExpandState;
    bool m_bNormalize;
    MSnSpectrumType m_eSpectrumType;

private:
    // What the tree code keeps between calls (the tree by mass, the look-up indexes of the trees, the
    // summary's clock), made by the tree code on first use. The engine only holds it: the deleter it
    // was made with frees it, so that the engine needs none of the tree's headers.
    msnav::TreeCaches& TreeCaches();
    using TreeCachesHolder = std::unique_ptr<msnav::TreeCaches, void (*)(msnav::TreeCaches*)>;
    TreeCachesHolder m_pTreeCaches{nullptr, nullptr};
    // The averages of a pass (ShareAverages); null when none runs.
    // Made and freed by the spectra code (msnspectra/AverageCache.h), which the engine does not include.
    using AverageCacheHolder =
        std::unique_ptr<msnav::spectra::AverageCache, void (*)(msnav::spectra::AverageCache*)>;
    AverageCacheHolder m_pSharedAverages{nullptr, nullptr};
};
