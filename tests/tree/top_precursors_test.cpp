// The top-level MS2 items within a mass window come from an index of the tree's labels; every answer
// must be what reading each top-level label in turn gives, through changes of every kind, in two trees
// by turns, with labels that give no mass or not an MS2 one.
#include <gtest/gtest.h>

#include <cwchar>
#include <random>
#include <string>
#include <vector>

#include "afx/afx.h"
#include "tree/Labels.h"
#include "tree/TopPrecursors.h"

namespace {

std::vector<HTREEITEM> ReadEveryLabel(const CTreeCtrl& tree, double low, double high) {
    std::vector<HTREEITEM> found;
    for (HTREEITEM top = tree.GetRootItem(); top != nullptr; top = tree.GetNextSiblingItem(top)) {
        const CString label = tree.GetItemText(top);
        if (!msnav::labels::StartsWith(label, msnav::labels::kPrecursor))
            continue;
        int order = 0;
        double mass = 0.0;
        std::swscanf(label, msnav::labels::kPrecursorScan, &order, &mass);
        if (order == 2 && low <= mass && mass <= high)
            found.push_back(top);
    }
    return found;
}

int Compare(LPARAM a, LPARAM b, LPARAM) {
    return a < b ? -1 : a > b ? 1 : 0;
}

} // namespace

TEST(TopLevelMs2ItemsWithin, AgreesWithReadingEveryLabelThroughEveryChange) {
    CFrameWnd frame;
    ASSERT_TRUE(frame.Create(nullptr, L"main"));
    CTreeCtrl trees[2];
    for (int t = 0; t < 2; ++t)
        ASSERT_TRUE(trees[t].Create(TVS_HASLINES, CRect(0, 0, 1, 1), &frame, 10 + t));
    std::vector<HTREEITEM> items[2];
    std::mt19937 rng(5);
    // Few distinct masses, so that equal masses and windows holding several items are common.
    auto mass = [&] { return 400.0 + (double)(rng() % 40) * 0.25; };
    auto label = [&]() -> std::wstring {
        switch (rng() % 8) {
        case 0:
            return msnav::labels::PrecursorLabel(3, mass()).str();
        case 1:
            return L"MS2 precursor nan";
        case 2:
            return L"MS2 precursor of nothing";
        case 3:
            return L"Total composite spectrum for 445.12";
        default:
            return msnav::labels::PrecursorLabel(2, mass()).str();
        }
    };
    for (int step = 0; step < 5000; ++step) {
        const int t = (int)(rng() % 2);
        CTreeCtrl& tree = trees[t];
        std::vector<HTREEITEM>& known = items[t];
        const int action = (int)(rng() % 16);
        if (action < 4 || known.empty()) {
            HTREEITEM parent = known.empty() || rng() % 4 != 0 ? TVI_ROOT : known[rng() % known.size()];
            if (HTREEITEM item = tree.InsertItem(label().c_str(), parent)) {
                tree.SetItemData(item, (DWORD_PTR)(rng() % 5));
                known.push_back(item);
            }
        } else if (action == 4) {
            tree.SetItemText(known[rng() % known.size()], label().c_str());
        } else if (action == 5) {
            tree.DeleteItem(known[rng() % known.size()]);
        } else if (action == 6) {
            TVSORTCB sort{TVI_ROOT, Compare, 0};
            tree.SortChildrenCB(&sort);
        } else if (action == 7 && rng() % 20 == 0) {
            tree.DeleteAllItems();
            known.clear();
        } else {
            for (int k = 0; k < 6; ++k) {
                const double centre = mass();
                const double tolerance = (double)(rng() % 5) * 0.25; // 0 too: one mass exactly
                const double low = centre - tolerance, high = centre + tolerance;
                ASSERT_EQ(msnav::TopLevelMs2ItemsWithin(tree, low, high), ReadEveryLabel(tree, low, high))
                    << "step " << step;
            }
            const double nan = std::nan("");
            EXPECT_TRUE(msnav::TopLevelMs2ItemsWithin(tree, nan, 500.0).empty());
            EXPECT_TRUE(msnav::TopLevelMs2ItemsWithin(tree, 410.0, 400.0).empty());
        }
    }
}
