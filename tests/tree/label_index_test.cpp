// Look-up by label answers from an index while a tree stays unchanged; every answer must be the first
// item in pre-order with the label, as a walk finds it, through changes of every kind and look-ups in
// two trees by turns.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "afx/afx.h"
#include "afx/treewalk.h"
#include "tree/LabelIndex.h"

namespace {

HTREEITEM WalkFor(const CTreeCtrl& tree, const std::wstring& label) {
    return msnav::WalkPreOrder(tree, [&](HTREEITEM item) { return tree.GetItemText(item).str() != label; });
}

int Compare(LPARAM a, LPARAM b, LPARAM) {
    return a < b ? -1 : a > b ? 1 : 0;
}

} // namespace

TEST(FirstItemWithLabel, AgreesWithAWalkThroughEveryChange) {
    CFrameWnd frame;
    ASSERT_TRUE(frame.Create(nullptr, L"main"));
    CTreeCtrl trees[2];
    for (int t = 0; t < 2; ++t)
        ASSERT_TRUE(trees[t].Create(TVS_HASLINES, CRect(0, 0, 1, 1), &frame, 10 + t));
    std::vector<HTREEITEM> items[2];
    std::mt19937 rng(11);
    auto label = [&] { return L"label " + std::to_wstring(rng() % 60); }; // many alike
    for (int step = 0; step < 6000; ++step) {
        const int t = (int)(rng() % 2);
        CTreeCtrl& tree = trees[t];
        std::vector<HTREEITEM>& known = items[t];
        const int action = (int)(rng() % 20);
        if (action < 4 || known.empty()) {
            HTREEITEM parent = known.empty() || rng() % 3 == 0 ? TVI_ROOT : known[rng() % known.size()];
            if (HTREEITEM item = tree.InsertItem(label().c_str(), parent)) {
                tree.SetItemData(item, (DWORD_PTR)(rng() % 5));
                known.push_back(item);
            }
        } else if (action == 4) {
            tree.SetItemText(known[rng() % known.size()], label().c_str());
        } else if (action == 5) {
            tree.DeleteItem(known[rng() % known.size()]);
        } else if (action == 6) {
            TVSORTCB sort{rng() % 2 ? TVI_ROOT : known[rng() % known.size()], Compare, 0};
            tree.SortChildrenCB(&sort);
        } else if (action == 7 && rng() % 20 == 0) {
            tree.DeleteAllItems();
            known.clear();
        } else {
            // Several look-ups in a row, so that the index is made and used.
            for (int k = 0; k < 12; ++k) {
                const std::wstring text = rng() % 10 == 0 ? L"absent" : label();
                ASSERT_EQ(msnav::FirstItemWithLabel(tree, text), WalkFor(tree, text)) << "step " << step;
            }
        }
    }
}
