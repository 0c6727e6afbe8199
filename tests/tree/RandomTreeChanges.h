// Random changes of tree controls, for the tests that compare an index of a tree's labels with a plain
// reading of them through every kind of change.
#pragma once

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "afx/afx.h"

namespace treetest {

// Changes the tree at random, about one step in `changeOneIn` (an insert, at the top level about
// topLevelPercent of the time and else under a known item, a rename, a delete, a sort of the top level's or
// an item's children, now and then clearing it all), keeping known as the items inserted; false, with nothing
// changed, on the other steps, which the caller uses for its look-ups. An empty tree always gets an item.
inline bool ChangeAtRandom(CTreeCtrl& tree, std::vector<HTREEITEM>& known, std::mt19937& rng,
                           const std::function<std::wstring()>& label, int changeOneIn = 2,
                           int topLevelPercent = 33) {
    const int action = (int)(rng() % 8);
    if (!known.empty() && rng() % (unsigned)changeOneIn != 0)
        return false;
    if (action < 4 || known.empty()) {
        HTREEITEM parent =
            known.empty() || (int)(rng() % 100) < topLevelPercent ? TVI_ROOT : known[rng() % known.size()];
        if (HTREEITEM item = tree.InsertItem(label().c_str(), parent)) {
            tree.SetItemData(item, (DWORD_PTR)(rng() % 5));
            known.push_back(item);
        }
    } else if (action == 4) {
        tree.SetItemText(known[rng() % known.size()], label().c_str());
    } else if (action == 5) {
        tree.DeleteItem(known[rng() % known.size()]);
    } else if (action == 6) {
        const auto byData = [](LPARAM a, LPARAM b, LPARAM) -> int { return a < b ? -1 : a > b ? 1 : 0; };
        TVSORTCB sort{rng() % 2 ? TVI_ROOT : known[rng() % known.size()], byData, 0};
        tree.SortChildrenCB(&sort);
    } else if (rng() % 20 == 0) {
        tree.DeleteAllItems();
        known.clear();
    }
    return true;
}

} // namespace treetest
