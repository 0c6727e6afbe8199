// Tree state: expand and collapse all, scan items in and out keeping the open branches, look-up by label.
#include "TreeTestSupport.h"

using treetest::Experiment;
using treetest::TreeFixture;

namespace {

// Gives each test a filled tree with four branches and scan items shown. The tests read and set
// the open branches as a string with one digit per item that has children, so the order listed
// below decides which digit belongs to which item.
struct TreeState : TreeFixture {
    // Items with children, in pre-order after the sort: MS2 445.12, MS3 250.05, MS3 300.10, MS2 500.00.
    void SetUp() override {
        TreeFixture::SetUp();
        Add(Experiment(2, {445.12}, {{3, 1.0}, {10, 2.5}}));
        Add(Experiment(3, {445.12, 300.10}, {{5, 1.2}, {9, 2.0}}));
        Add(Experiment(3, {445.12, 250.05}, {{12, 3.45}}));
        Add(Experiment(2, {500.0}, {{20, 4.0}, {30, 5.0}}));
        data.SetIncludeSingleScanState(true);
    }
    // A 1 stands for an open branch and a 0 for a closed one; items without children get no digit.
    std::string Branches() {
        CString s;
        MSnDataTestAccess::GetExpandedBranches(data, s);
        return s.ToUtf8();
    }
    void Restore(const wchar_t* saved) {
        CString s(saved);
        MSnDataTestAccess::SetExpandedBranches(data, s);
    }
    // Gives null when no item has exactly this label.
    HTREEITEM Find(const wchar_t* label) { return MSnDataTestAccess::Match(data, label); }
};

} // namespace

TEST_F(TreeState, ExpandTreeOpensThenClosesEveryBranch) {
    const UINT items = tree.GetCount();
    EXPECT_EQ(Branches(), "0000");
    data.ExpandTree();
    EXPECT_TRUE(data.GetExpandState());
    EXPECT_EQ(Branches(), "1111");
    data.ExpandTree();
    EXPECT_FALSE(data.GetExpandState());
    EXPECT_EQ(Branches(), "0000");
    EXPECT_EQ(tree.GetCount(), items) << "collapsing keeps the child items";
}

// The stored state says open while the tree is closed. ExpandTree goes by the stored state, so it
// closes the tree and clears the state instead of opening the branches.
TEST_F(TreeState, ExpandTreeFollowsTheStoredStateNotTheTree) {
    data.SetExpandState(true);
    data.ExpandTree();
    EXPECT_FALSE(data.GetExpandState());
    EXPECT_EQ(Branches(), "0000");

    CMSnData noTree;
    noTree.ExpandTree();
    EXPECT_FALSE(noTree.GetExpandState()) << "no tree: the state is not toggled";
}

TEST_F(TreeState, SwitchingScanItemsKeepsExactlyTheOpenBranches) {
    tree.Expand(tree.GetRootItem(), TVE_EXPAND);
    tree.Expand(Find(L"MS3 precursor 300.10"), TVE_EXPAND); // the second MS3 child after sorting
    // MS2 445.12 and MS3 300.10 are open, MS3 250.05 between them and MS2 500.00 are closed.
    EXPECT_EQ(Branches(), "1010");
    const UINT withScans = tree.GetCount();
    data.SetIncludeSingleScanState(false);
    EXPECT_FALSE(data.GetIncludeSingleScanState());
    EXPECT_LT(tree.GetCount(), withScans);
    // The digits still fit because each precursor also holds a summary item, so it stays a branch
    // when its scan items go.
    EXPECT_EQ(Branches(), "1010");
    data.SetIncludeSingleScanState(true);
    EXPECT_EQ(tree.GetCount(), withScans);
    EXPECT_EQ(Branches(), "1010");
    // Opening single branches does not count as expanding the whole tree.
    EXPECT_FALSE(data.GetExpandState());
}

// Digits are matched to branches by position. Branches past the end of the string stay as they are
// and surplus digits are ignored. A character other than 1 opens nothing but still uses up its
// place, so "1x1" opens the first and third branches.
TEST_F(TreeState, ASavedStateIsReadOnlyAsFarAsBothGo) {
    struct Case {
        const wchar_t* saved;
        const char* after;
    };
    for (const Case& c : {Case{L"", "0000"},
                          {L"1", "1000"},
                          {L"01", "0100"},
                          {L"0011", "0011"},
                          {L"1111111111", "1111"},
                          {L"1x1", "1010"}}) {
        // Refilling closes all branches. Restoring never closes one, so without this the branches
        // opened by one case would show up in the next.
        data.FillTree();
        Restore(c.saved);
        EXPECT_EQ(Branches(), c.after) << CString(c.saved).ToUtf8();
    }
    // Restore has not touched the stored state, which is still false, so this call opens
    // everything.
    data.ExpandTree();
    Restore(L"0000");
    EXPECT_EQ(Branches(), "1111") << "a 0 never collapses";
}

TEST_F(TreeState, GetExpandedBranchesWithoutATreeLeavesTheStringAlone) {
    CMSnData noTree;
    CString s(L"keep");
    MSnDataTestAccess::GetExpandedBranches(noTree, s);
    EXPECT_EQ(s, L"keep");
    MSnDataTestAccess::SetExpandedBranches(noTree, s); // must not crash
    EXPECT_EQ(MSnDataTestAccess::Match(noTree, L"keep"), nullptr);
}

TEST_F(TreeState, MatchFindsWholeLabelsOnly) {
    HTREEITEM average = Find(L"Average spectrum MS2 445.12 (3-10)");
    ASSERT_NE(average, nullptr);
    EXPECT_EQ(tree.GetItemText(average), L"Average spectrum MS2 445.12 (3-10)");
    EXPECT_NE(Find(L"Total composite spectrum for 445.12"), nullptr);
    EXPECT_NE(Find(L"Composite spectrum MS3 445.12,300.10"), nullptr);
    // The misses differ by case, a missing scan range, a trailing space, being empty and a
    // shortened mass.
    for (const wchar_t* miss : {L"average spectrum MS2 445.12 (3-10)", L"Average spectrum MS2 445.12",
                                L"Average spectrum MS2 445.12 (3-10) ", L"", L"MS2 precursor 445.1"})
        EXPECT_EQ(Find(miss), nullptr) << CString(miss).ToUtf8();

    EXPECT_NE(Find(L"3 at 1.00 mins"), nullptr);
    // Scan items can be found only while the tree holds them; summary items stay findable.
    data.SetIncludeSingleScanState(false);
    EXPECT_EQ(Find(L"3 at 1.00 mins"), nullptr);
    EXPECT_NE(Find(L"Single spectrum MS3 445.12,250.05 (12)"), nullptr);
}

// In the view by experiment, both experiments start from 445.12, so the label alone does not
// single out an experiment. The last check shows that the search also goes down into nested items.
TEST_F(TreeState, MatchTakesTheFirstItemInPreOrder) {
    Analyse(0.5f, 1);
    Add(Experiment(3, {445.12, 300.10}, {{3, 0.7}}));
    Add(Experiment(2, {445.12}, {{1, 0.5}}));
    data.FillTree();
    HTREEITEM first = Find(L"Precursor 445.12");
    EXPECT_EQ(first, tree.GetRootItem());
    EXPECT_EQ(tree.GetParentItem(Find(L"3 at 0.70 mins")), Find(L"Precursor 300.10"));
}
