// Look-up by label answers from an index while a tree stays unchanged; every answer must be the first
// item in pre-order with the label, as a walk finds it, through changes of every kind and look-ups in
// two trees by turns.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "afx/afx.h"
#include "afx/treewalk.h"
#include "tests/tree/RandomTreeChanges.h"
#include "tree/LabelIndex.h"

namespace {

HTREEITEM WalkFor(const CTreeCtrl& tree, const std::wstring& label) {
    return msnav::WalkPreOrder(tree, [&](HTREEITEM item) { return tree.GetItemText(item).str() != label; });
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
    msnav::LabelIndex index;
    auto label = [&] { return L"label " + std::to_wstring(rng() % 60); }; // many alike
    for (int step = 0; step < 6000; ++step) {
        const int t = (int)(rng() % 2);
        CTreeCtrl& tree = trees[t];
        std::vector<HTREEITEM>& known = items[t];
        if (!treetest::ChangeAtRandom(tree, known, rng, label)) {
            // Several look-ups in a row, so that the index is made and used.
            for (int k = 0; k < 12; ++k) {
                const std::wstring text = rng() % 10 == 0 ? L"absent" : label();
                ASSERT_EQ(index.FirstItemWithLabel(tree, text), WalkFor(tree, text)) << "step " << step;
            }
        }
    }
}

// Once the index is made, a label is found whatever characters it carries: the tree keeps labels of
// characters below 256 one byte a character and others wide, and the query comes in wide characters.
TEST(FirstItemWithLabel, FindsLabelsOfEveryCharacterRangeFromItsIndex) {
    CFrameWnd frame;
    ASSERT_TRUE(frame.Create(nullptr, L"main"));
    CTreeCtrl tree;
    ASSERT_TRUE(tree.Create(TVS_HASLINES, CRect(0, 0, 1, 1), &frame, 10));
    const std::wstring labels[] = {L"Average spectrum MS2 445.12 (3-10)", L"caf\u00e9", L"\u4e2d\u6587",
                                   std::wstring(1, (wchar_t)0xD800), L""};
    for (int copy = 0; copy < 2; ++copy)
        for (const std::wstring& label : labels)
            tree.InsertItem(label.c_str());
    msnav::LabelIndex index;
    for (int round = 0; round < 3; ++round) // the first look-ups walk, the later ones use the index
        for (const std::wstring& label : labels) {
            const HTREEITEM found = index.FirstItemWithLabel(tree, label);
            ASSERT_EQ(found, WalkFor(tree, label)) << "round " << round;
            ASSERT_NE(found, nullptr);
        }
    EXPECT_EQ(index.FirstItemWithLabel(tree, L"caf"), nullptr);
    EXPECT_EQ(index.FirstItemWithLabel(tree, L"caf\u00e9 "), nullptr);
}
