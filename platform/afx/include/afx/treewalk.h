// The pre-order walk over a tree control that every operation visiting or searching a tree uses: the
// engine's tree code and the hosts alike (it lives with the control so that hosts need no engine source).
#pragma once

#include "afx/treectrl.h"

namespace msnav {

// The item after hItem in pre-order: its first child, else its next sibling, else the next sibling of
// its nearest ancestor that has one; null at the end.
HTREEITEM NextInPreOrder(const CTreeCtrl& tree, HTREEITEM hItem);

// Calls visit(item) for every item in pre-order from the first top-level item, until visit returns
// false. Returns the item at which the walk stopped, or null when it visited every item.
template <class Visit> HTREEITEM WalkPreOrder(const CTreeCtrl& tree, Visit&& visit) {
    for (HTREEITEM item = tree.GetRootItem(); item != nullptr; item = NextInPreOrder(tree, item))
        if (!visit(item))
            return item;
    return nullptr;
}

} // namespace msnav
