// The precursor look-ups of the composite walks answer from an index of each sibling list's labels;
// every answer must be what reading the labels one by one gives: the items a chain walk takes level by
// level and the MS order it read last, and the MS2 items of a total composite, through changes of
// every kind, in two trees by turns, with labels that give no mass or a NaN one.
#include <gtest/gtest.h>

#include <cmath>
#include <cwchar>
#include <random>
#include <string>
#include <vector>

#include "afx/afx.h"
#include "tests/tree/RandomTreeChanges.h"
#include "tree/Labels.h"
#include "tree/PrecursorChildren.h"

namespace {

using msnav::labels::kMaxLabelMasses;
using msnav::labels::kPrecursor;
using msnav::labels::kPrecursorScan;
using msnav::labels::StartsWith;

struct Walk {
    std::vector<HTREEITEM> hits;
    int order = -1;
    bool operator==(const Walk& other) const { return hits == other.hits && order == other.order; }
};

// A chain walk reading every sibling's label in turn, as the composite walk did.
Walk ReadEveryLabel(const CTreeCtrl& tree, const double* masses, float tolerance) {
    Walk walk;
    int level = 2;
    HTREEITEM item = tree.GetRootItem();
    double target = masses[0];
    while (item != nullptr) {
        const CString label = tree.GetItemText(item);
        double mass = 0.0;
        if (!StartsWith(label, kPrecursor)) {
            item = tree.GetNextSiblingItem(item);
        } else {
            std::swscanf(label, kPrecursorScan, &walk.order, &mass);
            if (walk.order != level || !(target - tolerance <= mass && mass <= target + tolerance) ||
                !tree.ItemHasChildren(item)) {
                item = tree.GetNextSiblingItem(item);
            } else {
                walk.hits.push_back(item);
                ++level;
                item = tree.GetChildItem(item);
                if (level - 2 < kMaxLabelMasses)
                    target = masses[level - 2];
            }
        }
        if (level - 2 >= kMaxLabelMasses || target == 0.0)
            break;
    }
    return walk;
}

// The same walk through the index.
Walk Indexed(msnav::PrecursorChildren& index, const CTreeCtrl& tree, const double* masses, float tolerance) {
    Walk walk;
    int level = 2;
    double target = masses[0];
    bool firstOnly = target == 0.0;
    HTREEITEM parent = TVI_ROOT;
    for (;;) {
        const msnav::PrecursorStep step =
            index.FindPrecursorChild(tree, parent, level, target - tolerance, target + tolerance, firstOnly);
        if (step.orderRead)
            walk.order = *step.orderRead;
        if (step.hit == nullptr)
            break;
        walk.hits.push_back(step.hit);
        ++level;
        parent = step.hit;
        if (level - 2 < kMaxLabelMasses)
            target = masses[level - 2];
        if (level - 2 >= kMaxLabelMasses || target == 0.0)
            break;
        firstOnly = false;
    }
    return walk;
}

std::vector<HTREEITEM> TopMs2Within(const CTreeCtrl& tree, double low, double high) {
    std::vector<HTREEITEM> found;
    for (HTREEITEM top = tree.GetRootItem(); top != nullptr; top = tree.GetNextSiblingItem(top)) {
        const CString label = tree.GetItemText(top);
        if (!StartsWith(label, kPrecursor))
            continue;
        int order = 0;
        double mass = 0.0;
        std::swscanf(label, kPrecursorScan, &order, &mass);
        if (order == 2 && low <= mass && mass <= high)
            found.push_back(top);
    }
    return found;
}

} // namespace

TEST(PrecursorChildren, AgreeWithReadingEveryLabelThroughEveryChange) {
    CFrameWnd frame;
    ASSERT_TRUE(frame.Create(nullptr, L"main"));
    CTreeCtrl trees[2];
    for (int t = 0; t < 2; ++t)
        ASSERT_TRUE(trees[t].Create(TVS_HASLINES, CRect(0, 0, 1, 1), &frame, 10 + t));
    std::vector<HTREEITEM> items[2];
    std::mt19937 rng(5);
    msnav::PrecursorChildren index; // one for both trees, as an engine keeps it
    // Few distinct masses, so that equal masses and windows holding several items are common; 0.00 too.
    auto mass = [&] { return rng() % 30 == 0 ? 0.0 : 400.0 + (double)(rng() % 12) * 0.25; };
    auto label = [&]() -> std::wstring {
        switch (rng() % 10) {
        case 0:
            return L"MS2 precursor nan";
        case 1:
            return L"MS3 precursor of nothing";
        case 2:
            return L"Average spectrum MS2 400.00 (1-2)";
        case 3:
            return L"Single spectrum MS2 400.00 (5)";
        default:
            return msnav::labels::PrecursorLabel(2 + (int)(rng() % 3), mass()).str();
        }
    };
    for (int step = 0; step < 6000; ++step) {
        const int t = (int)(rng() % 2);
        CTreeCtrl& tree = trees[t];
        std::vector<HTREEITEM>& known = items[t];
        // Mostly top-level items: the walks start there, and a chain without a first mass looks at the
        // first of them only.
        if (!treetest::ChangeAtRandom(tree, known, rng, label, 2, 75)) {
            for (int k = 0; k < 6; ++k) {
                double chain[kMaxLabelMasses] = {};
                const int stages = (int)(rng() % (kMaxLabelMasses + 1));
                for (int i = 0; i < stages; ++i)
                    chain[i] = mass();
                const float tolerance = (float)(rng() % 4) * 0.25f; // 0 too: one mass exactly
                ASSERT_EQ(Indexed(index, tree, chain, tolerance), ReadEveryLabel(tree, chain, tolerance))
                    << "step " << step;
                const double low = chain[0] - tolerance, high = chain[0] + tolerance;
                ASSERT_EQ(index.PrecursorChildrenWithin(tree, TVI_ROOT, 2, low, high),
                          TopMs2Within(tree, low, high))
                    << "step " << step;
            }
            EXPECT_TRUE(index.PrecursorChildrenWithin(tree, TVI_ROOT, 2, std::nan(""), 500.0).empty());
            EXPECT_TRUE(index.PrecursorChildrenWithin(tree, TVI_ROOT, 2, 410.0, 400.0).empty());
        }
    }
}
