// Retrieval by filter text: a stored processing filter text (an item label) rebuilt into its spectrum.
#include <memory>

#include "engine/MSnData.h"
#include "msnspectra/AverageCache.h"
#include "msnspectra/ScanWindow.h"
#include "rawfile/rawfile.h"

CRawScan* CMSnData::UseMSnFilter(CRawfile* pRawfile, CString* pstrFilter, int& nScans, int& nFirstScan,
                                 int& nLastScan, double& dFirstTime, double& dLastTime) {
    // Nothing can be rebuilt without a run to read.
    if (pRawfile == nullptr)
        return nullptr;

    // Without a tree on screen, discovery runs over the whole run and a hidden tree stands in for one.
    std::unique_ptr<CTreeCtrl> hidden;
    if (m_pTree == nullptr || m_pTree->GetSafeHwnd() == nullptr) {
        m_fMassTolerance = static_cast<float>(GetAnalysisResolution(pRawfile));
        SetAnalysisInfo(pRawfile, m_fMassTolerance, 0, 0.0, 0.0);
        if (Search()) {
            hidden.reset(CreateTemporaryTreeControl(true));
            m_pTree = hidden.get();
        }
    }
    // The hidden tree goes on every way out, after m_pTree has let go of it.
    struct Uninstall {
        CTreeCtrl*& tree;
        bool installed;
        ~Uninstall() {
            if (installed)
                tree = nullptr;
        }
    } uninstall{m_pTree, hidden != nullptr};

    if (pstrFilter == nullptr || pstrFilter->IsEmpty())
        return nullptr;
    m_nBioPeaks = 0;
    if (m_pTree == nullptr)
        return nullptr;
    HTREEITEM item = MatchStringToTreeItem(pstrFilter);
    if (item == nullptr)
        return nullptr;

    MSnParameters parameters = msnav::spectra::FreshParameters(false);
    double masses[9] = {};
    CMSnSpectra list;
    int scan = 0;
    bool centroid = true;

    CRawScan* result = nullptr;
    switch (ParseSelectedForScans(item, scan, masses, &list)) {
    case MSnSpectrumAverage:
        if (list.GetSize() > 0)
            result = AverageSpectra(pRawfile, &list, &parameters);
        break;
    case MSnSpectrumComposite:
        result = CompositeSpectra(pRawfile, masses, &parameters, centroid);
        break;
    case MSnSpectrumTotalComposite:
        result = TotalCompositeSpectra(pRawfile, masses[0], &parameters, centroid);
        break;
    default: // nothing, or a single spectrum, which is not rebuilt from a stored text
        break;
    }
    if (result != nullptr) {
        nScans = parameters.nScans;
        nFirstScan = parameters.nFirstScan;
        nLastScan = parameters.nLastScan;
        dFirstTime = parameters.dFirstTime;
        dLastTime = parameters.dLastTime;
    }
    return result;
}

void CMSnData::ShareAverages(bool bShare) {
    if (!bShare)
        m_pSharedAverages.reset();
    else if (m_pSharedAverages == nullptr)
        m_pSharedAverages = AverageCacheHolder(new msnav::spectra::AverageCache(),
                                               [](msnav::spectra::AverageCache* cache) { delete cache; });
}

void CMSnData::AppendReadsOf(CRawfile* pRawfile, const CString& strFilter, std::vector<int>& reads) {
    CVirtualMS* stream = pRawfile != nullptr ? pRawfile->GetVirtualMS() : nullptr;
    if (stream == nullptr || m_pTree == nullptr || m_pTree->GetSafeHwnd() == nullptr || strFilter.IsEmpty())
        return;
    CString text = strFilter;
    HTREEITEM item = MatchStringToTreeItem(&text);
    if (item == nullptr)
        return;
    double masses[9] = {};
    CMSnSpectra list;
    int scan = 0;
    switch (ParseSelectedForScans(item, scan, masses, &list)) {
    case MSnSpectrumAverage:
        if (list.GetSize() > 0)
            msnav::spectra::AppendReadsOnce(m_pSharedAverages.get(), *stream, list, reads);
        break;
    case MSnSpectrumComposite:
        AppendCompositeReads(stream, masses, reads);
        break;
    case MSnSpectrumTotalComposite:
        AppendTotalCompositeReads(stream, masses[0], reads);
        break;
    default:
        break;
    }
}
