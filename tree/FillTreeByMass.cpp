// The tree by precursor mass: precursor items per chain prefix, summary items for the spectra that can
// be computed, and the scans of every experiment under the item of its own chain. A control is filled
// with it, and discovery takes the processing filters from it.
#include "engine/MSnData.h"
#include "engine/MSnExperiment.h"
#include "tree/TreeCaches.h"

void CMSnData::FillTreeByMass(CTreeCtrl* pTree, bool bIncludeSingleScan) {
    m_ProcessingFilters.RemoveAll();
    if (pTree == nullptr || m_pExperiments == nullptr || m_pExperiments->GetSize() == 0)
        return;
    // A control without a window takes no item, so its fill finds no group to label either.
    if (pTree->GetSafeHwnd() == nullptr)
        return;
    const msnav::MassTree& model = TreeCaches().MassTreeOf(*m_pExperiments);
    model.Insert(*pTree, *m_pExperiments, bIncludeSingleScan);
    model.AppendFilters(m_ProcessingFilters);
}

void CMSnData::RetrieveMSnInfo(CRawfile* pRawfile) {
    // A null file has no stream: the tolerance takes the resolution query's fallback, and Search then
    // uses the path, if one was set, or reports that it cannot start.
    m_fMassTolerance = (float)GetAnalysisResolution(pRawfile);
    SetAnalysisInfo(pRawfile, m_fMassTolerance, 0, 0.0, 0.0);
    if (!Search())
        return;
    // Only the processing filters of a hidden tree by mass are wanted here: they are taken from the tree
    // worked out as data, with no control filled and torn down. A hidden tree gets a window only under
    // a main window; without one it would take no item and collect no filter.
    m_ProcessingFilters.RemoveAll();
    CWinThread* thread = AfxGetThread();
    CWnd* main = thread != nullptr ? thread->m_pMainWnd : nullptr;
    if (main == nullptr || main->GetSafeHwnd() == nullptr || m_pExperiments->GetSize() == 0)
        return;
    TreeCaches().MassTreeOf(*m_pExperiments).AppendFilters(m_ProcessingFilters);
}
