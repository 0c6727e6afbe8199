// State of the host's tree across user actions: expand or collapse all, scan items in or out without
// losing the open branches, and look-up of an item by its label.
#include "afx/treewalk.h"
#include "engine/MSnData.h"
#include "tree/TreeCaches.h"

void CMSnData::ExpandTree() {
    if (m_pTree == nullptr)
        return;
    const UINT action = m_bExpandState ? TVE_COLLAPSE : TVE_EXPAND;
    m_bExpandState = !m_bExpandState;
    CTreeCtrl& tree = *m_pTree;
    msnav::WalkPreOrder(tree, [&](HTREEITEM item) {
        if (tree.ItemHasChildren(item))
            tree.Expand(item, action);
        return true;
    });
}

void CMSnData::SetIncludeSingleScanState(bool bIncludeSingleScan) {
    m_bIncludeSingleScan = bIncludeSingleScan;
    CString branches;
    GetExpandedBranches(branches);
    FillTree();
    SetExpandedBranches(branches);
}

// One character per item with children, in pre-order: "1" expanded, "0" not.
void CMSnData::GetExpandedBranches(CString& strBranches) {
    if (m_pTree == nullptr)
        return;
    strBranches.Empty();
    CTreeCtrl& tree = *m_pTree;
    msnav::WalkPreOrder(tree, [&](HTREEITEM item) {
        if (tree.ItemHasChildren(item))
            strBranches += (tree.GetItemState(item, TVIS_EXPANDED) & TVIS_EXPANDED) != 0 ? L'1' : L'0';
        return true;
    });
}

void CMSnData::SetExpandedBranches(CString& strBranches) {
    if (m_pTree == nullptr)
        return;
    CTreeCtrl& tree = *m_pTree;
    int position = 0;
    msnav::WalkPreOrder(tree, [&](HTREEITEM item) {
        if (position >= strBranches.GetLength())
            return false;
        if (tree.ItemHasChildren(item) && strBranches.GetAt(position++) == L'1')
            tree.Expand(item, TVE_EXPAND);
        return true;
    });
}

HTREEITEM CMSnData::MatchStringToTreeItem(CString* pstrText) {
    if (m_pTree == nullptr || pstrText == nullptr)
        return nullptr;
    return TreeCaches().labels.FirstItemWithLabel(
        *m_pTree, std::wstring_view(pstrText->GetString(), (std::size_t)pstrText->GetLength()));
}
