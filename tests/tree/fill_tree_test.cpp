// The entry points: FillTree with its sort, the view by experiment, and the hidden tree control.
#include <memory>

#include "TreeTestSupport.h"

using treetest::Dump;
using treetest::Experiment;
using treetest::TreeFixture;
using treetest::WithoutScans;
using Lines = std::vector<std::string>;

// Each test builds its experiments through the fixture first, then calls Filled, which both
// triggers the refill and reads the tree back as text. A dumped row has one dash for each level of
// depth, then the label, and ends with the item data.
struct FillTreeTest : TreeFixture {
    Lines Filled(bool scans = true) {
        data.SetIncludeSingleScanState(scans); // refills through FillTree
        return Dump(tree);
    }
};

TEST_F(FillTreeTest, SortsPrecursorsByTheirLabelsMassAndKeepsEverythingElseInPlace) {
    Analyse(0.5f, 2); // every arrangement but 1 is the view by mass
    // An experiment is given as its MS order, its precursor masses from MS2 upwards, and its scans
    // as number and time. Two scans give an average row named by the first and last number, here
    // (3-10), while one scan gives a single spectrum row.
    Add(Experiment(2, {445.12}, {{3, 1.0}, {10, 2.5}}));
    // 300.90 and the 300.10 below differ by 0.8, more than the tolerance of 0.5, so they stay
    // separate precursors under the same 445.12.
    Add(Experiment(3, {445.12, 300.90}, {{5, 1.2}, {9, 2.0}}));
    Add(Experiment(3, {445.12, 300.10}, {{21, 4.0}}));
    Add(Experiment(3, {445.12, 250.05}, {{12, 3.45}}));
    Add(Experiment(2, {80.5}, {{40, 5.0}}));
    // 80.50 moves before 445.12; 250.05 before both 300 items, and 300.10 before 300.90 that was made
    // first although both carry the item data 300; the total composite, average and scans stay behind.
    EXPECT_EQ(Filled(), (Lines{
                            "MS2 precursor 80.50 |0|80",
                            "-Single spectrum MS2 80.50 (40) |11|0",
                            "MS2 precursor 445.12 |0|445",
                            "-MS3 precursor 250.05 |1|250",
                            "--Composite spectrum MS3 445.12,250.05 |11|0",
                            "--Single spectrum MS3 445.12,250.05 (12) |11|0",
                            "-MS3 precursor 300.10 |1|300",
                            "--Composite spectrum MS3 445.12,300.10 |11|0",
                            "--Single spectrum MS3 445.12,300.10 (21) |11|0",
                            "-MS3 precursor 300.90 |1|300",
                            "--Composite spectrum MS3 445.12,300.90 |11|0",
                            "--Average spectrum MS3 445.12,300.90 (5-9) |11|0",
                            "--5 at 1.20 mins |11|0",
                            "--9 at 2.00 mins |11|0",
                            "-Total composite spectrum for 445.12 |11|0",
                            "-Average spectrum MS2 445.12 (3-10) |11|0",
                            "-3 at 1.00 mins |11|0",
                            "-10 at 2.50 mins |11|0",
                        }));
    EXPECT_FALSE(data.GetExpandState());
}

// Items whose labels show the same mass: by their integer masses as before (a label of 500.00 stands
// for 499.996 and 500.004 alike), and those that agree in both keep the order they were made in, so
// that a label that several items carry still finds the item it found before.
TEST_F(FillTreeTest, LabelsThatShowTheSameMassKeepTheOrderOfTheirIntegerMassesThenOfTheirMaking) {
    // The tolerance must be below 0.008, the gap within each close pair, or 499.996 and 500.004
    // would merge into one precursor and leave no tie to order.
    Analyse(0.001f);
    Add(Experiment(2, {500.004}, {{1, 1.0}}));
    Add(Experiment(2, {336.71}, {{2, 1.1}}));
    Add(Experiment(2, {499.996}, {{3, 1.2}}));
    Add(Experiment(2, {336.194}, {{4, 1.3}}));
    Add(Experiment(2, {336.186}, {{5, 1.4}}));
    // 499.996 shows as 500.00 but carries 499, so it comes before 500.004 with 500, although it
    // was made later. 336.194 and 336.186 agree in label and in 336, so scan 4, made first, stays
    // ahead of scan 5.
    EXPECT_EQ(WithoutScans(Filled()), (Lines{
                                          "MS2 precursor 336.19 |0|336",
                                          "-Single spectrum MS2 336.19 (4) |11|0",
                                          "MS2 precursor 336.19 |0|336",
                                          "-Single spectrum MS2 336.19 (5) |11|0",
                                          "MS2 precursor 336.71 |0|336",
                                          "-Single spectrum MS2 336.71 (2) |11|0",
                                          "MS2 precursor 500.00 |0|499",
                                          "-Single spectrum MS2 500.00 (3) |11|0",
                                          "MS2 precursor 500.00 |0|500",
                                          "-Single spectrum MS2 500.00 (1) |11|0",
                                      }));
}

TEST_F(FillTreeTest, ClearsTheTreeAndResetsTheExpandState) {
    tree.InsertItem(L"old item");
    Add(Experiment(2, {445.12}, {{17, 3.45}}));
    // Raised just before the fill, so that the false read at the end can only come from FillTree
    // itself.
    data.SetExpandState(true);
    data.FillTree();
    EXPECT_EQ(Dump(tree), (Lines{"MS2 precursor 445.12 |0|445", "-Single spectrum MS2 445.12 (17) |11|0"}));
    EXPECT_FALSE(data.GetExpandState());
}

// With nothing to fill from, FillTree has to return before it clears the control or touches the
// expand state; a host would otherwise lose the items it shows.
TEST_F(FillTreeTest, WithoutTreeOrExperimentsNothingChanges) {
    tree.InsertItem(L"kept");
    // A second engine on the fixture's tree, without an analysis set up, so it has no experiments
    // while the tree already holds an item.
    CMSnData noExperiments(&tree);
    noExperiments.SetExpandState(true);
    noExperiments.FillTree();
    EXPECT_EQ(Dump(tree), (Lines{"kept |0|0"}));
    EXPECT_TRUE(noExperiments.GetExpandState());
    CMSnData noTree;
    noTree.SetAnalysisInfo(static_cast<CRawfile*>(nullptr), 0.5f, 0, 0.0, 0.0);
    noTree.FillTree(); // must not crash
}

// Nothing is merged or sorted here: 445.12 appears once for each experiment that has it, and
// 200.00 stays last because it was added last. The item data is 0 throughout, unlike in the view
// by mass.
TEST_F(FillTreeTest, TheViewByExperimentGivesEveryExperimentItsOwnUnsortedChain) {
    Analyse(0.5f, 1);
    Add(Experiment(2, {445.12}, {{1, 0.5}, {2, 0.6}}));
    Add(Experiment(3, {445.12, 300.10}, {{3, 0.7}}));
    Add(Experiment(2, {200.0}, {{7, 0.004}}));
    // A marker entry: the view by mass rebuilds the filter list on each fill, and this view must
    // leave it alone.
    MSnDataTestAccess::Filters(data).Add(L"kept");
    // The scan rows appear even with the scan state off. The second pass also shows that a refill
    // replaces the earlier rows, since added ones would break the exact match.
    for (bool scans : {false, true})
        EXPECT_EQ(Filled(scans), (Lines{
                                     "Precursor 445.12 |0|0",
                                     "-1 at 0.50 mins |11|0",
                                     "-2 at 0.60 mins |11|0",
                                     "Precursor 445.12 |0|0",
                                     "-Precursor 300.10 |1|0",
                                     "--3 at 0.70 mins |11|0",
                                     "Precursor 200.00 |0|0",
                                     "-7 at 0.00 mins |11|0",
                                 }));
    EXPECT_EQ(Filters(), (Lines{"kept"}));
}

// Order 20 would call for 19 precursors, but the chain ends at the twelfth. Twelve masses take
// depths 0 to 11 and the scan hangs below at depth 12, which makes 13 rows.
TEST_F(FillTreeTest, TheViewByExperimentShowsNoMoreThanTwelveMasses) {
    Analyse(0.5f, 1);
    Add(Experiment(20, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {{1, 0.5}}));
    const Lines lines = Filled();
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[11], "-----------Precursor 12.00 |11|0");
    EXPECT_EQ(lines[12], "------------1 at 0.50 mins |11|0");
}

// Since 0 equals everything, the comparison is not transitive: 3 and 5 both equal 0, yet 3 is less
// than 5. Rows with item data 0 therefore have no place of their own relative to precursors.
TEST(CompareMasses, ZeroEqualsEverythingOtherwiseSigned) {
    struct Case {
        LPARAM a, b;
        int expected;
    };
    // The negative cases pin a signed comparison; compared as unsigned values, -2 would come out
    // above 5.
    for (const Case& c : {Case{0, 5, 0},
                          {5, 0, 0},
                          {0, 0, 0},
                          {3, 5, -1},
                          {5, 3, 1},
                          {-2, 5, -1},
                          {5, -2, 1},
                          {7, 7, 0},
                          {-3, -3, 0}})
        EXPECT_EQ(CMSnData::CompareMasses(c.a, c.b, 0), c.expected) << c.a << " " << c.b;
}

TEST_F(FillTreeTest, TheHiddenTreeHoldsTheViewByMassInItsOrderWithScansUnderTheMainWindow) {
    CWinApp app;
    // The hidden control takes its parent from the application's main window, so this must be set
    // before the control is created.
    app.m_pMainWnd = &frame;
    Analyse(0.5f, 1); // the host shows the view by experiment
    Add(Experiment(2, {445.12}, {{1, 0.5}, {2, 0.6}}));
    Add(Experiment(3, {445.12, 300.10}, {{3, 0.7}, {9, 0.8}}));
    Add(Experiment(3, {445.12, 250.0}, {{4, 0.9}, {8, 1.0}}));
    data.FillTree();
    // The caller owns the returned control. Declared after app, it is also destroyed before it.
    std::unique_ptr<CTreeCtrl> hidden(MSnDataTestAccess::CreateTemporaryTreeControl(data, true));
    ASSERT_NE(hidden, nullptr);
    EXPECT_NE(hidden->GetSafeHwnd(), nullptr);
    EXPECT_EQ(hidden->GetParent(), &frame);
    EXPECT_EQ(hidden->GetDlgCtrlID(), 14600u);
    // WS_CHILD is masked out so that the check covers the remaining style bits exactly; an added
    // WS_VISIBLE would fail it.
    EXPECT_EQ(hidden->GetStyle() & ~WS_CHILD, (DWORD)TVS_HASLINES);
    EXPECT_FALSE(hidden->IsWindowVisible());
    const RECT rect = hidden->GetCreateRect();
    EXPECT_EQ(std::vector<long>({rect.left, rect.top, rect.right, rect.bottom}),
              std::vector<long>({0, 0, 1, 1}));
    const Lines lines = Dump(*hidden);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "MS2 precursor 445.12 |0|445");
    EXPECT_EQ(lines[1], "-MS3 precursor 250.00 |1|250"); // in the view's order, as the host's tree
    EXPECT_EQ(lines.back(), "-2 at 0.60 mins |11|0");
    // The filters follow the tree's order, not the order of adding, so 250.00 leads. The MS2
    // average of 445.12 and the scan rows are not listed.
    EXPECT_EQ(Filters(),
              (Lines{"Composite spectrum MS3 445.12,250.00", "Average spectrum MS3 445.12,250.00 (4-8)",
                     "Composite spectrum MS3 445.12,300.10", "Average spectrum MS3 445.12,300.10 (3-9)",
                     "Total composite spectrum for 445.12"}))
        << "the hidden fill rebuilds the filters";
    EXPECT_EQ(Dump(tree)[0], "Precursor 445.12 |0|0") << "the host's tree is untouched";
    // Switches the host to the view by mass for the last comparison, so it has to come after the
    // check that its view by experiment was left as it was.
    MSnDataTestAccess::TreeMode(data) = 0;
    EXPECT_EQ(lines, Filled(true)) << "the host's tree by mass holds the same items in the same order";
}

// Callers get a control object in either case, but one without a window or items, so a non-null
// pointer alone does not mean that there is a tree to read.
TEST_F(FillTreeTest, WithoutAMainWindowTheHiddenTreeIsEmpty) {
    Add(Experiment(2, {445.12}, {{1, 0.5}, {3, 0.6}}));
    // A precondition: an application object still alive at this point would turn the first half
    // into the case tested below.
    ASSERT_EQ(AfxGetThread(), nullptr);
    std::unique_ptr<CTreeCtrl> hidden(MSnDataTestAccess::CreateTemporaryTreeControl(data, true));
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(hidden->GetSafeHwnd(), nullptr);
    EXPECT_EQ(hidden->GetCount(), 0u);
    EXPECT_EQ(hidden->GetRootItem(), nullptr);

    CWinApp app; // a thread object, but no main window
    std::unique_ptr<CTreeCtrl> second(MSnDataTestAccess::CreateTemporaryTreeControl(data, true));
    EXPECT_EQ(second->GetSafeHwnd(), nullptr);
    EXPECT_EQ(second->GetCount(), 0u);
}
