// The tree by precursor mass: precursor items per chain prefix, summary items for the spectra that can
// be computed, and the scans of every experiment under the item of its own chain.
#include "engine/MSnData.h"
#include "tree/MassTree.h"

void CMSnData::FillTreeByMass(CTreeCtrl* pTree, bool bIncludeSingleScan) {
    m_ProcessingFilters.RemoveAll();
    if (pTree == nullptr || m_pExperiments == nullptr || m_pExperiments->GetSize() == 0)
        return;
    // A control without a window takes no item, so its fill finds no group to label either.
    if (pTree->GetSafeHwnd() == nullptr)
        return;
    const msnav::MassTree& model = CurrentMassTree();
    model.Insert(*pTree, bIncludeSingleScan);
    model.AppendFilters(m_ProcessingFilters);
}
