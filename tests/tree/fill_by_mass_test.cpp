// The tree by precursor mass: labels, nesting, images, item data and the processing filters.
#include "TreeTestSupport.h"

using treetest::Experiment;
using treetest::TreeFixture;
using Lines = std::vector<std::string>;
using treetest::WithoutScans;

// Each test starts with its own window, tree and engine, and SetUp has already called
// Analyse(0.5f), so chains match within 0.5 unless a test sets another tolerance. A test adds
// experiments, then calls Fill, which empties the tree, runs the engine's fill and returns the
// dump. Filters shows what the latest fill left, so it must be read after Fill.
struct FillByMass : TreeFixture {};

TEST_F(FillByMass, OneMS2ExperimentGetsAnAverageAndNoTotalComposite) {
    Add(Experiment(2, {445.12}, {{3, 1.0}, {10, 2.5}}));
    // A dump line is one dash per level, the label, the image and the item data. The average gets
    // its range because there are two scans and 10 - 3 is more than 1. With no MS3 child, no total
    // composite remains.
    EXPECT_EQ(Fill(), (Lines{
                          "MS2 precursor 445.12 |0|445",
                          "-Average spectrum MS2 445.12 (3-10) |11|0",
                          "-3 at 1.00 mins |11|0",
                          "-10 at 2.50 mins |11|0",
                      }));
    // A filter has the same text as the final label of its summary item; scan items add none.
    EXPECT_EQ(Filters(), (Lines{"Average spectrum MS2 445.12 (3-10)"}));
}

TEST_F(FillByMass, OneScanBecomesASingleSpectrumItemInBothSettings) {
    Add(Experiment(2, {445.12}, {{17, 3.45}}));
    // With one scan there is nothing to average, so the scan's item is itself relabelled. It no
    // longer reads as a scan item and therefore stays when scans are left out. A single spectrum
    // adds no filter.
    const Lines expected{"MS2 precursor 445.12 |0|445", "-Single spectrum MS2 445.12 (17) |11|0"};
    EXPECT_EQ(Fill(true), expected);
    EXPECT_TRUE(Filters().empty());
    EXPECT_EQ(Fill(false), expected);
    EXPECT_TRUE(Filters().empty());
}

TEST_F(FillByMass, MS2WithTwoMS3ChildrenGetsATotalCompositeAndFiltersInGroupClosingOrder) {
    Add(Experiment(2, {445.12}, {{3, 1.0}, {10, 2.5}}));
    Add(Experiment(3, {445.12, 300.10}, {{5, 1.2}, {9, 2.0}}));
    // Added last but expected first among the MS3 items. Its one scan also gives this group a
    // composite and a single spectrum but no average.
    Add(Experiment(3, {445.12, 250.05}, {{12, 3.45}}));
    // The precursor children stand in ascending mass, 250.05 before 300.10 that was made first.
    EXPECT_EQ(Fill(), (Lines{
                          "MS2 precursor 445.12 |0|445",
                          "-MS3 precursor 250.05 |1|250",
                          "--Composite spectrum MS3 445.12,250.05 |11|0",
                          "--Single spectrum MS3 445.12,250.05 (12) |11|0",
                          "-MS3 precursor 300.10 |1|300",
                          "--Composite spectrum MS3 445.12,300.10 |11|0",
                          "--Average spectrum MS3 445.12,300.10 (5-9) |11|0",
                          "--5 at 1.20 mins |11|0",
                          "--9 at 2.00 mins |11|0",
                          "-Total composite spectrum for 445.12 |11|0",
                          "-Average spectrum MS2 445.12 (3-10) |11|0",
                          "-3 at 1.00 mins |11|0",
                          "-10 at 2.50 mins |11|0",
                      }));
    // A group adds its filters when its last item has been passed, so the MS3 groups come before
    // the MS2 group that holds them. Within the MS2 group the average is added before the total
    // composite, although the tree shows them the other way round.
    EXPECT_EQ(Filters(), (Lines{
                             "Composite spectrum MS3 445.12,250.05",
                             "Composite spectrum MS3 445.12,300.10",
                             "Average spectrum MS3 445.12,300.10 (5-9)",
                             "Average spectrum MS2 445.12 (3-10)",
                             "Total composite spectrum for 445.12",
                         }));
}

TEST_F(FillByMass, TwoCloseScansKeepTheProvisionalAverageAndAnMS3BranchNeedsNoMS2Experiment) {
    // No MS2 experiment at 445.12: its item keeps only the MS3 child (one MS3 child: no total
    // composite; no scans: no average). Scans 5 and 6 differ by only 1: the average stays provisional.
    Add(Experiment(3, {445.12, 300.10}, {{5, 1.0}, {6, 1.1}}));
    EXPECT_EQ(Fill(), (Lines{
                          "MS2 precursor 445.12 |0|445",
                          "-MS3 precursor 300.10 |1|300",
                          "--Composite spectrum MS3 445.12,300.10 |11|0",
                          "--Average spectrum MS3 (x-x) |11|0",
                          "--5 at 1.00 mins |11|0",
                          "--6 at 1.10 mins |11|0",
                      }));
    // The average that kept "(x-x)" adds no filter, because a filter is added only together with a
    // final label.
    EXPECT_EQ(Filters(), (Lines{"Composite spectrum MS3 445.12,300.10"}));
    // The provisional average is a summary item, not a scan item, so it stays when the scans go.
    EXPECT_EQ(Fill(false), (Lines{
                               "MS2 precursor 445.12 |0|445",
                               "-MS3 precursor 300.10 |1|300",
                               "--Composite spectrum MS3 445.12,300.10 |11|0",
                               "--Average spectrum MS3 (x-x) |11|0",
                           }));
}

TEST_F(FillByMass, OneMS3ScanKeepsItsCompositeAndBecomesASingleSpectrum) {
    Add(Experiment(3, {445.12, 300.10}, {{12, 3.45}}));
    // An MS3 group keeps its composite beside the single spectrum, while an MS2 group with one
    // scan shows the single spectrum alone. The single label repeats the whole chain,
    // 445.12,300.10, before the scan number.
    EXPECT_EQ(Fill(), (Lines{
                          "MS2 precursor 445.12 |0|445",
                          "-MS3 precursor 300.10 |1|300",
                          "--Composite spectrum MS3 445.12,300.10 |11|0",
                          "--Single spectrum MS3 445.12,300.10 (12) |11|0",
                      }));
    EXPECT_EQ(Filters(), (Lines{"Composite spectrum MS3 445.12,300.10"}));
}

TEST_F(FillByMass, AnMS3ItemThatOnlyParentsMS4ItemsLosesItsSummaryItems) {
    // One MS4 experiment makes three nested precursor items, one for each prefix of its chain. Its
    // scans go under the deepest, so the MS2 and MS3 items have none of their own.
    Add(Experiment(4, {445.12, 300.10, 200.0}, {{7, 1.0}, {20, 2.0}}));
    EXPECT_EQ(Fill(), (Lines{
                          "MS2 precursor 445.12 |0|445",
                          "-MS3 precursor 300.10 |1|300",
                          "--MS4 precursor 200.00 |2|200",
                          "---Composite spectrum MS4 445.12,300.10,200.00 |11|0",
                          "---Average spectrum MS4 445.12,300.10,200.00 (7-20) |11|0",
                          "---7 at 1.00 mins |11|0",
                          "---20 at 2.00 mins |11|0",
                      }));
    EXPECT_EQ(Filters(), (Lines{"Composite spectrum MS4 445.12,300.10,200.00",
                                "Average spectrum MS4 445.12,300.10,200.00 (7-20)"}));
}

TEST_F(FillByMass, TwoExperimentsShareThePrecursorItemOfAnEarlierChain) {
    // 499.6 and 500.4 lie 0.8 apart, but both lie within 0.5 of the 500.0 that the MS3 experiment's
    // chain brought first: their scans go under that item, which carries 500.00.
    Add(Experiment(3, {500.0, 300.0}, {{1, 0.5}, {4, 0.8}}));
    Add(Experiment(2, {499.6}, {{2, 0.6}, {6, 1.0}}));
    Add(Experiment(2, {500.4}, {{3, 0.7}, {8, 1.2}}));
    // Scans stand in the order their experiments were added, 2, 6, 3, 8, and are not sorted. The
    // range therefore has to come from the lowest and highest numbers of the whole group, which
    // gives (2-8) across both experiments.
    EXPECT_EQ(Fill(), (Lines{
                          "MS2 precursor 500.00 |0|500",
                          "-MS3 precursor 300.00 |1|300",
                          "--Composite spectrum MS3 500.00,300.00 |11|0",
                          "--Average spectrum MS3 500.00,300.00 (1-4) |11|0",
                          "--1 at 0.50 mins |11|0",
                          "--4 at 0.80 mins |11|0",
                          "-Average spectrum MS2 500.00 (2-8) |11|0",
                          "-2 at 0.60 mins |11|0",
                          "-6 at 1.00 mins |11|0",
                          "-3 at 0.70 mins |11|0",
                          "-8 at 1.20 mins |11|0",
                      }));
    EXPECT_EQ(Filters(),
              (Lines{"Composite spectrum MS3 500.00,300.00", "Average spectrum MS3 500.00,300.00 (1-4)",
                     "Average spectrum MS2 500.00 (2-8)"}));
}

TEST_F(FillByMass, LabelsRoundButItemDataTruncates) {
    // 499.999 is shown with two decimals as 500.00 but stored as 499, and 0.004 gives 0.00 and 0.
    // Item data can therefore not be worked out from the label.
    Add(Experiment(3, {499.999, 0.004}, {{7, 0.004}}));
    EXPECT_EQ(Fill(), (Lines{
                          "MS2 precursor 500.00 |0|499",
                          "-MS3 precursor 0.00 |1|0",
                          "--Composite spectrum MS3 500.00,0.00 |11|0",
                          "--Single spectrum MS3 500.00,0.00 (7) |11|0",
                      }));
}

TEST_F(FillByMass, WithoutScanItemsEveryOtherLabelStaysTheSame) {
    Add(Experiment(2, {445.12}, {{3, 1.0}, {10, 2.5}}));
    Add(Experiment(3, {445.12, 300.10}, {{5, 1.2}, {9, 2.0}}));
    Add(Experiment(3, {445.12, 250.05}, {{12, 3.45}}));
    // Scans 14 and 15 differ by 1, so this group brings a provisional average into the comparison.
    // The 612.3 experiment below adds an MS2 group with a single scan.
    Add(Experiment(4, {445.12, 250.05, 120.0}, {{14, 3.5}, {15, 3.6}}));
    Add(Experiment(2, {612.3}, {{30, 4.0}}));
    const Lines with = Fill(true);
    // Copied here because the next Fill replaces the filters.
    const Lines filtersWith = Filters();
    const Lines without = Fill(false);
    EXPECT_EQ(without, WithoutScans(with));
    // Guards against a comparison that passes because no scan items were there. Here the six scans
    // 3, 10, 5, 9, 14 and 15 make the difference; 12 and 30 became single spectra and stay in
    // both.
    EXPECT_LT(without.size(), with.size());
    EXPECT_EQ(Filters(), filtersWith);
}

TEST_F(FillByMass, ScanNumbersAboveAMillionGetTheirTrueRange) {
    // Both numbers lie above a million, so a search for the lowest scan that started from 1000000
    // would never reach 1000005.
    Add(Experiment(2, {445.12}, {{1000005, 1.0}, {1000010, 2.0}}));
    Fill();
    EXPECT_EQ(Filters(), (Lines{"Average spectrum MS2 445.12 (1000005-1000010)"}));
}

TEST_F(FillByMass, NothingToShowLeavesTheTreeAndFiltersEmpty) {
    // A leftover filter shows that a fill clears the list even when there is no experiment to
    // show.
    MSnDataTestAccess::Filters(data).Add(L"left from before");
    EXPECT_TRUE(Fill().empty());
    EXPECT_TRUE(Filters().empty());
    // This engine has had no SetAnalysisInfo call of its own. The tree is already empty at this
    // point, so the count of 0 below means that its fill added nothing.
    CMSnData fresh(&tree);
    MSnDataTestAccess::FillTreeByMass(fresh, &tree, true);
    EXPECT_EQ(tree.GetCount(), 0u);
}

// Nine masses are all the labels hold: MS10 is shown in full, and an experiment above MS10 is left out
// of this view without changing anything else in it.
TEST_F(FillByMass, OrdersAboveTenAreLeftOutOfTheViewByMass) {
    auto ms10 = [] {
        return Experiment(10, {900, 800, 700, 600, 500, 400, 300, 200, 100}, {{1, 1.0}, {5, 2.0}});
    };
    // A function rather than one object, because the experiment is added to two lists, before and
    // after the second Analyse. Its first nine masses equal those of ms10, the case in which a
    // shortened label would clash.
    auto ms11 = [] {
        return Experiment(11, {900, 800, 700, 600, 500, 400, 300, 200, 100, 50}, {{30, 3.0}, {40, 4.0}});
    };
    Add(ms10());
    const Lines alone = Fill();
    // Nine nested precursor items, MS2 to MS10, plus a composite, an average and two scans make
    // 13. The check is an ASSERT because the next line indexes into the result.
    ASSERT_EQ(alone.size(), 13u);
    EXPECT_EQ(alone[8], "--------MS10 precursor 100.00 |8|100");
    EXPECT_EQ(
        Filters(),
        (Lines{
            "Composite spectrum MS10 900.00,800.00,700.00,600.00,500.00,400.00,300.00,200.00,100.00",
            "Average spectrum MS10 900.00,800.00,700.00,600.00,500.00,400.00,300.00,200.00,100.00 (1-5)",
        }));
    const Lines filtersAlone = Filters();

    Add(ms11());
    // If the MS11 chain were cut to nine masses, scans 30 and 40 would join the MS10 group and its
    // range would become (1-40).
    EXPECT_EQ(Fill(), alone);
    EXPECT_EQ(Filters(), filtersAlone);

    // Starts again with an empty experiment list, so that the orders above ten now stand alone and
    // the view has nothing to show.
    Analyse(0.5f);
    Add(ms11());
    Add(Experiment(13, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {{50, 5.0}}));
    EXPECT_TRUE(Fill().empty());
    EXPECT_TRUE(Filters().empty());
}

// The MS3 count starts again at every MS2 item, and MS4 items do not add to it.
TEST_F(FillByMass, OnlyMS3ChildrenOfTheSameMS2ItemEarnATotalComposite) {
    Add(Experiment(3, {445.12, 300.10}, {{1, 1.0}}));
    Add(Experiment(3, {445.12, 250.05}, {{2, 1.1}}));
    // The two MS4 chains share the MS3 item 400.0, so 612.3 has one MS3 child and gets no total
    // composite. A count carried over from 445.12 would already stand at 3 here.
    Add(Experiment(4, {612.3, 400.0, 200.0}, {{3, 1.2}}));
    Add(Experiment(4, {612.3, 400.0, 150.0}, {{4, 1.3}}));
    Add(Experiment(3, {700.0, 500.0}, {{5, 1.4}}));
    Fill();
    // Each scan group has one scan, so no averages appear. The total for 445.12 comes as soon as
    // that MS2 group closes, before the filters of 612.3. The MS3 item 400.00 has no scans and so
    // adds no composite.
    EXPECT_EQ(Filters(), (Lines{
                             "Composite spectrum MS3 445.12,250.05",
                             "Composite spectrum MS3 445.12,300.10",
                             "Total composite spectrum for 445.12",
                             "Composite spectrum MS4 612.30,400.00,150.00",
                             "Composite spectrum MS4 612.30,400.00,200.00",
                             "Composite spectrum MS3 700.00,500.00",
                         }));
}

// A precursor item hangs under the item of the order just below on its own chain prefix. MS4
// 500/300.8/100 matches the MS4 item 500/300.4/200 on its first two masses, but that item is of the
// same order, not its parent: its parent is MS3 300.80. Every label then names one group.
TEST_F(FillByMass, APrecursorItemHangsUnderTheItemOfTheOrderJustBelow) {
    Add(Experiment(3, {500.0, 300.0}, {{2, 1.0}, {8, 1.6}}));
    // 300.4 lies within 0.5 of 300.0, so scan 3 joins the 300.00 group and leaves its range at
    // 2-8. The MS4 chain below goes under the same item, and its labels carry 300.00 instead of
    // 300.4.
    Add(Experiment(3, {500.0, 300.4}, {{3, 1.1}}));
    Add(Experiment(4, {500.0, 300.4, 200.0}, {{4, 1.2}}));
    // 300.8 lies 0.8 from 300.0 and gets its own MS3 item. Both items store 300 as item data, so
    // their labels tell them apart.
    Add(Experiment(3, {500.0, 300.8}, {{5, 1.3}, {9, 1.7}}));
    Add(Experiment(4, {500.0, 300.8, 100.0}, {{6, 1.4}}));
    EXPECT_EQ(WithoutScans(Fill()), (Lines{
                                        "MS2 precursor 500.00 |0|500",
                                        "-MS3 precursor 300.00 |1|300",
                                        "--MS4 precursor 200.00 |2|200",
                                        "---Composite spectrum MS4 500.00,300.00,200.00 |11|0",
                                        "---Single spectrum MS4 500.00,300.00,200.00 (4) |11|0",
                                        "--Composite spectrum MS3 500.00,300.00 |11|0",
                                        "--Average spectrum MS3 500.00,300.00 (2-8) |11|0",
                                        "-MS3 precursor 300.80 |1|300",
                                        "--MS4 precursor 100.00 |2|100",
                                        "---Composite spectrum MS4 500.00,300.80,100.00 |11|0",
                                        "---Single spectrum MS4 500.00,300.80,100.00 (6) |11|0",
                                        "--Composite spectrum MS3 500.00,300.80 |11|0",
                                        "--Average spectrum MS3 500.00,300.80 (5-9) |11|0",
                                        "-Total composite spectrum for 500.00 |11|0",
                                    }));
    // The MS4 group closes before the MS3 group around it, so its composite comes first each time.
    // The MS2 item has no scans and adds just the total composite for its two MS3 children, last
    // of all.
    EXPECT_EQ(Filters(), (Lines{
                             "Composite spectrum MS4 500.00,300.00,200.00",
                             "Composite spectrum MS3 500.00,300.00",
                             "Average spectrum MS3 500.00,300.00 (2-8)",
                             "Composite spectrum MS4 500.00,300.80,100.00",
                             "Composite spectrum MS3 500.00,300.80",
                             "Average spectrum MS3 500.00,300.80 (5-9)",
                             "Total composite spectrum for 500.00",
                         }));
}
