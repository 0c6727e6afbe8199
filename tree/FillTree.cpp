// Entry points that fill a tree control, the view by experiment, and the sort of the view by mass.
#include <algorithm>

#include "afx/treewalk.h"
#include "engine/MSnData.h"
#include "engine/MSnExperiment.h"
#include "tree/Labels.h"

namespace labels = msnav::labels;

namespace {

constexpr UINT kTemporaryTreeId = 14600;

void SortChildren(CTreeCtrl& tree, HTREEITEM parent) {
    TVSORTCB sort{parent, &CMSnData::CompareMasses, 0};
    tree.SortChildrenCB(&sort);
}

} // namespace

void CMSnData::FillTree() {
    if (m_pTree == nullptr || m_pExperiments == nullptr)
        return;
    if (m_pTree->GetCount() > 0)
        m_pTree->DeleteAllItems();
    m_bExpandState = false;
    if (m_nTreeMode == 1) {
        FillTreeByExperiment(m_pTree);
        return;
    }
    FillTreeByMass(m_pTree, m_bIncludeSingleScan);
    // The fill inserts sibling precursor items in the order of their labels' masses, which never
    // contradicts the integer masses of the item data, so this sort keeps the fill's order. It stays
    // for the control's own guarantee: stable, with CompareMasses calling every item without a mass
    // equal to every other, so the summary and scan items keep their order behind the precursors.
    CTreeCtrl& tree = *m_pTree;
    SortChildren(tree, TVI_ROOT);
    msnav::WalkPreOrder(tree, [&](HTREEITEM item) {
        if (tree.ItemHasChildren(item))
            SortChildren(tree, item);
        return true;
    });
}

int CMSnData::CompareMasses(LPARAM lParam1, LPARAM lParam2, LPARAM lParamSort) {
    (void)lParamSort;
    if (lParam1 == 0 || lParam2 == 0)
        return 0;
    if (lParam1 < lParam2)
        return -1;
    return lParam1 > lParam2 ? 1 : 0;
}

void CMSnData::FillTreeByExperiment(CTreeCtrl* pTree) {
    if (pTree == nullptr || m_pExperiments == nullptr)
        return;
    for (int e = 0; e < m_pExperiments->GetSize(); ++e) {
        const MSnExperimentInfo* experiment = m_pExperiments->GetAt(e);
        if (experiment == nullptr)
            continue;
        // Orders above 13 have no more than the twelve masses the record holds.
        const int masses = std::min<int>(experiment->nMSOrder - 1, kMaxPrecursors);
        HTREEITEM parent = TVI_ROOT;
        for (int i = 0; i < masses; ++i) {
            CString label;
            label.Format(labels::kExperimentPrecursorFormat, experiment->dPrecursorMass[i]);
            parent = pTree->InsertItem(label, i, i, parent, TVI_LAST);
        }
        if (parent == TVI_ROOT)
            continue; // an order below 2 has no chain to hang its scans on
        const CMSnSpectra& spectra = experiment->Spectra;
        for (int s = 0; s < spectra.GetSize(); ++s) {
            CString label;
            label.Format(labels::kScanFormat, spectra.GetAt(s)->nScanNumber,
                         spectra.GetAt(s)->dRetentionTime);
            pTree->InsertItem(label, labels::kSpectrumImage, labels::kSpectrumImage, parent, TVI_LAST);
        }
    }
}

CTreeCtrl* CMSnData::CreateTemporaryTreeControl(bool bIncludeSingleScan) {
    auto* tree = new CTreeCtrl;
    CWinThread* thread = AfxGetThread();
    CWnd* parent = thread != nullptr ? thread->m_pMainWnd : nullptr;
    // Without a main window the control has no window; it is returned empty and every look-up in it
    // finds nothing.
    tree->Create(TVS_HASLINES, CRect(0, 0, 1, 1), parent, kTemporaryTreeId);
    FillTreeByMass(tree, bIncludeSingleScan);
    return tree;
}
