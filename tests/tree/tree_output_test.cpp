/*
 * Checks the text summary that CreateTreeOutput and CreateTreeOutputUtf8 append to a string: a
 * date, an empty line, then one line for each precursor or spectrum item, drawn with connectors.
 * Most trees are put together by hand with HandTree, so that they can hold shapes and labels that
 * a fill would not give; one test fills the tree from experiments instead. A FixedClock tied to
 * the engine holds the date still, and must be in place before the output is made.
 */
#include <gtest/gtest.h>

#include <string>

#include "HandTree.h"
#include "TreeTestSupport.h"

using tree_test::FixedClock;
using tree_test::HandTree;
using tree_test::kExampleLines;
using tree_test::SummaryEngine;

namespace {

// Includes the empty line that follows the date, so the tree lines can be appended directly.
const CString kDate = L"Monday, March 03, 2008\r\n\r\n";

// The copy in start is both what the text is appended to and what is returned, so the caller's
// string does not change.
CString Summary(CTreeCtrl* tree, CString start = CString()) {
    SummaryEngine engine(tree);
    FixedClock clock(engine);
    engine.CreateTreeOutput(start);
    return start;
}

} // namespace

TEST(TreeOutput, TheExampleTreeGivesTheExampleTextCharacterForCharacter) {
    HandTree hand;
    hand.BuildExample(true);
    EXPECT_EQ(Summary(&hand.tree), kDate + kExampleLines);
}

TEST(TreeOutput, AFilledTreeOfTheExamplesExperimentsPrintsAsTheExample) {
    // The text must be the same with and without scan items in the tree.
    for (bool scans : {false, true}) {
        HandTree hand;
        SummaryEngine engine(&hand.tree);
        FixedClock clock(engine);
        // The cast gives the null pointer its type. No run is needed, because the experiments are
        // added by hand below.
        engine.SetAnalysisInfo(static_cast<CRawfile*>(nullptr), 0.5f, 0, 0.0, 0.0);
        using treetest::Experiment;
        // Scans 3, 4 and 10 become the label "Average spectrum MS2 445.12 (3-10)"; the single scan
        // 12 of the next experiment becomes "Single spectrum MS3 445.12,300.10 (12)".
        engine.Experiments()->Add(Experiment(2, {445.12}, {{3, 1.0}, {4, 1.1}, {10, 2.0}}));
        engine.Experiments()->Add(Experiment(3, {445.12, 300.10}, {{12, 2.2}}));
        engine.Experiments()->Add(Experiment(3, {445.12, 250.05}, {{5, 1.2}, {6, 1.3}, {9, 1.9}}));
        // Also fills the tree, which is why no FillTree call comes before the output.
        engine.SetIncludeSingleScanState(scans);
        CString text;
        engine.CreateTreeOutput(text);
        EXPECT_EQ(text, kDate + kExampleLines) << "scan items " << scans;

        engine.SetAnalysisInfo(static_cast<CRawfile*>(nullptr), 0.5f, 1, 0.0, 0.0); // by experiment
        engine.Experiments()->Add(Experiment(3, {445.12, 300.10}, {{12, 2.2}}));
        engine.FillTree();
        // Makes sure that the tree has items, so that a text with only the date comes from the
        // kind of view and not from an empty tree.
        ASSERT_GT(hand.tree.GetCount(), 0u);
        // The output is appended, so the text of the first view has to go first.
        text.Empty();
        engine.CreateTreeOutput(text);
        EXPECT_EQ(text, kDate);
    }
}

// The narrow summary is the wide one converted to UTF-8 with the carriage returns before line feeds
// dropped, whatever the labels hold: characters outside ASCII, a lone surrogate, line ends of their
// own, a carriage return at the end of a label.
TEST(TreeOutput, TheUtf8SummaryIsTheWideOneWithLineFeedsAlone) {
    HandTree hand;
    hand.BuildExample(true);
    HTREEITEM top = hand.tree.GetRootItem();
    for (const wchar_t* label : {L"Average spectrum MS2 \u00e9\u4e2d (1-2)",
                                 L"Composite spectrum MS3 \xD800 x", L"Total composite spectrum for a\r\nb",
                                 L"Average spectrum MS2 end\r", L"Average spectrum MS2 \r\r\n"})
        hand.tree.InsertItem(label, top);
    SummaryEngine engine(&hand.tree);
    FixedClock clock(engine);
    CString wide = L"Title\r\n";
    engine.CreateTreeOutput(wide);
    std::string expected;
    const std::string utf8 = wide.ToUtf8();
    // Drops a carriage return only when a line feed comes right after it. A label ending in a
    // carriage return gives "\r\r\n" with its line break: the first stays, the second goes,
    // leaving "\r\n".
    for (std::size_t i = 0; i < utf8.size(); ++i)
        if (!(utf8[i] == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n'))
            expected += utf8[i];
    std::string narrow = "Title\n";
    engine.CreateTreeOutputUtf8(narrow);
    EXPECT_EQ(narrow, expected);
    // The expected text comes from the same kind of conversion, so equality alone would not show
    // what became of the surrogate.
    EXPECT_NE(narrow.find("\xef\xbf\xbd"), std::string::npos) << "the lone surrogate as U+FFFD";
}

TEST(TreeOutput, AppendsToWhatTheStringHolds) {
    HandTree hand;
    hand.BuildExample(false);
    EXPECT_EQ(Summary(&hand.tree, L"Title\r\n"), CString(L"Title\r\n") + kDate + kExampleLines);
}

TEST(TreeOutput, ScanItemsNeverAppearWhetherOrNotTheTreeHoldsThem) {
    HandTree with, without;
    with.BuildExample(true);
    without.BuildExample(false);
    const CString text = Summary(&with.tree);
    EXPECT_EQ(text, Summary(&without.tree));
    // Scan labels are the ones that hold " mins", as in "7 at 13.19 mins". A single spectrum item
    // also names one scan, but it is a summary item and stays.
    EXPECT_EQ(text.Find(L" mins"), -1);
    EXPECT_NE(text.Find(L"|  |__Single spectrum MS3 445.12,300.10 (12)\r\n"), -1);
}

// The connector follows from the order n: a precursor item has none for n = 2, and otherwise n - 3
// times "|  " and then "|__". A summary item is drawn one level deeper than the precursor item it
// belongs to, so under MS4 it gets two bars before "|__".
TEST(TreeOutput, DeeperOrdersAndClimbsBackFollowTheLabels) {
    HandTree hand;
    HTREEITEM ms2 = hand.Precursor(TVI_ROOT, 2, 500.0);
    HTREEITEM ms3 = hand.Precursor(ms2, 3, 400.0);
    HTREEITEM ms4 = hand.Precursor(ms3, 4, 300.0);
    hand.Item(ms4, HandTree::Composite({500.0, 400.0, 300.0}));
    hand.Item(ms4, HandTree::Average({500.0, 400.0, 300.0}, 7, 8));
    hand.Scans(ms4, 7, 8);
    hand.Item(ms3, HandTree::Composite({500.0, 400.0})); // one level back up
    HTREEITEM ms3b = hand.Precursor(ms2, 3, 410.0);
    HTREEITEM ms4b = hand.Precursor(ms3b, 4, 310.0);
    hand.Item(ms4b, HandTree::Single({500.0, 410.0, 310.0}, 9));
    hand.Item(ms2, HandTree::TotalComposite(500.0)); // two levels back up
    // A new top-level item ends the nesting: it has no connector, even right after items of deeper
    // levels.
    hand.Precursor(TVI_ROOT, 2, 600.0);

    EXPECT_EQ(Summary(&hand.tree), kDate + L"MS2 precursor 500.00\r\n"
                                           L"|__MS3 precursor 400.00\r\n"
                                           L"|  |__MS4 precursor 300.00\r\n"
                                           L"|  |  |__Composite spectrum MS4 500.00,400.00,300.00\r\n"
                                           L"|  |  |__Average spectrum MS4 500.00,400.00,300.00 (7-8)\r\n"
                                           L"|  |__Composite spectrum MS3 500.00,400.00\r\n"
                                           L"|__MS3 precursor 410.00\r\n"
                                           L"|  |__MS4 precursor 310.00\r\n"
                                           L"|  |  |__Single spectrum MS4 500.00,410.00,310.00 (9)\r\n"
                                           L"|__Total composite spectrum for 500.00\r\n"
                                           L"MS2 precursor 600.00\r\n");
}

TEST(TreeOutput, TheConnectorComesFromTheOrderInTheLabelNotFromTheDepth) {
    // An MS4 item straight under an MS2 item (depth 1) is indented as an MS4 item, and so are the
    // summary items under it; a summary item before any precursor item stands at the top level.
    HandTree hand;
    // Without a precursor item before it, this is drawn with "|__", the same as a summary item
    // under an MS2 item.
    hand.Item(TVI_ROOT, HandTree::Average({700.0}, 1, 2));
    HTREEITEM ms2 = hand.Precursor(TVI_ROOT, 2, 500.0);
    // Order 4 gives 4 - 3 = 1 bar before "|__"; going by depth would give none.
    HTREEITEM ms4 = hand.Precursor(ms2, 4, 300.0);
    hand.Item(ms4, HandTree::Composite({500.0, 400.0, 300.0}));
    EXPECT_EQ(Summary(&hand.tree), kDate + L"|__Average spectrum MS2 700.00 (1-2)\r\n"
                                           L"MS2 precursor 500.00\r\n"
                                           L"|  |__MS4 precursor 300.00\r\n"
                                           L"|  |  |__Composite spectrum MS4 500.00,400.00,300.00\r\n");
}

// Orders that no fill writes, in items a host put into its tree: the connector stays bounded (drawn as
// for order 127, the highest a scan can carry) and the order's arithmetic does not overflow.
TEST(TreeOutput, OrdersNoFillWritesGiveBoundedConnectors) {
    HandTree hand;
    // The largest int. The summary item below is one level deeper, and adding one to this order
    // without a bound would overflow.
    HTREEITEM huge = hand.Item(TVI_ROOT, L"MS2147483647 precursor 1.00");
    hand.Item(huge, HandTree::TotalComposite(1.0));
    // The smallest int, where subtracting would overflow. Like an MS2 item, it is drawn without a
    // connector.
    HTREEITEM tiny = hand.Item(TVI_ROOT, L"MS-2147483648 precursor 2.00");
    hand.Scans(tiny, 1, 1);
    hand.Item(TVI_ROOT, HandTree::TotalComposite(2.0)); // one level back up from the smallest order
    CString expected = kDate;
    // 127 - 3 = 124 bars for the precursor item; the summary item under it gets one more.
    for (int i = 0; i < 124; ++i)
        expected += L"|  ";
    expected += L"|__MS2147483647 precursor 1.00\r\n";
    for (int i = 0; i < 125; ++i)
        expected += L"|  ";
    expected += L"|__Total composite spectrum for 1.00\r\n"
                L"MS-2147483648 precursor 2.00\r\n"
                L"|__Total composite spectrum for 2.00\r\n";
    EXPECT_EQ(Summary(&hand.tree), expected);
}

TEST(TreeOutput, AProvisionalAverageLabelIsPrintedUnchanged) {
    HandTree hand;
    HTREEITEM ms2 = hand.Precursor(TVI_ROOT, 2, 445.12);
    HTREEITEM ms3 = hand.Precursor(ms2, 3, 300.10);
    CString provisional;
    provisional.Format(msnav::labels::kAverageProvisionalFormat, 3);
    // The label still has "x-x" where the scan numbers go. The output copies it and does not work
    // out a range from scans 1 and 2 below it.
    hand.Item(ms3, provisional);
    hand.Scans(ms3, 1, 2);
    EXPECT_EQ(Summary(&hand.tree),
              kDate +
                  L"MS2 precursor 445.12\r\n|__MS3 precursor 300.10\r\n|  |__Average spectrum MS3 (x-x)\r\n");
}

TEST(TreeOutput, TheViewByExperimentGivesOnlyTheDateAndAnEmptyLine) {
    HandTree hand;
    CString label;
    // Two top-level items, each with a nested item and scans, so that items at three depths are
    // shown to be left out.
    for (double first : {445.12, 500.0}) {
        label.Format(msnav::labels::kExperimentPrecursorFormat, first);
        HTREEITEM top = hand.tree.InsertItem(label, 0, 0);
        label.Format(msnav::labels::kExperimentPrecursorFormat, 300.1);
        HTREEITEM second = hand.tree.InsertItem(label, 1, 1, top);
        hand.Scans(second, 1, 3);
    }
    EXPECT_EQ(Summary(&hand.tree), kDate);
}

// A null tree is allowed: the date is still appended after the text already there, and nothing
// else.
TEST(TreeOutput, WithoutATreeOnlyTheDateLineIsWritten) {
    EXPECT_EQ(Summary(nullptr, L"x"), CString(L"x") + kDate);
}

TEST(TreeOutput, WithoutAClockTheDateIsToday) {
    // Builds the date in local time and in the layout of kDate, with the empty line after it.
    auto today = [] {
        wchar_t date[128];
        std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        std::wcsftime(date, 128, L"%A, %B %d, %Y", &local);
        return CString(date) + L"\r\n\r\n";
    };
    // Has neither a tree nor a FixedClock, so the date is the only output and comes from the
    // system time.
    SummaryEngine engine;
    const CString before = today();
    CString text;
    engine.CreateTreeOutput(text);
    const CString after = today(); // differs from before only across midnight
    EXPECT_TRUE(text == before || text == after) << text.ToUtf8();
}
