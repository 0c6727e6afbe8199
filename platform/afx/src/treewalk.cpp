/*
 * Steps through a tree in pre-order: first child, else the next sibling of the item or its nearest
 * ancestor with one, else null.
 */
#include "afx/treewalk.h"

namespace msnav {

HTREEITEM NextInPreOrder(const CTreeCtrl& tree, HTREEITEM hItem) {
    if (HTREEITEM child = tree.GetChildItem(hItem))
        return child;
    for (HTREEITEM item = hItem; item != nullptr; item = tree.GetParentItem(item))
        if (HTREEITEM next = tree.GetNextSiblingItem(item))
            return next;
    return nullptr;
}

} // namespace msnav
