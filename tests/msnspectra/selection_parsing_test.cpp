/*
 * Checks how a selected tree item is turned back into the spectrum it stands for: its kind, order,
 * masses, scan number or list of scans. The four ParseSelectedForScans overloads take an item
 * handle and read the item's label; for an average the scans come from the scan items beside it,
 * in the host's tree when scans are shown and in a temporary hidden tree when they are not. Some
 * tests build the tree by hand, others fill it from experiments, and then ShowScans has to come
 * before FillTree. Outputs mostly start at -1, so that a value left alone can be told from one
 * written as 0.0. The last test compares the scan item reader with swscanf on the scan format.
 */
#include <cstring>
#include <cwchar>
#include <memory>

#include "msnspectra/SelectionSearch.h"
#include "tests/msnspectra/MsnSpectraTestSupport.h"
#include "tree/Labels.h"

using namespace spectratest;
using A = MSnDataTestAccess;
using ScanList = std::vector<std::pair<int, double>>;

namespace {

// Hand-built tree with the scan items shown: one MS2 precursor with an MS3 branch.
struct HandTree : HostFixture {
    // SetUp fills these handles while it builds the tree; they stay null until then. Items that no
    // test selects directly are added without a handle.
    HTREEITEM ms2 = nullptr, ms3 = nullptr, composite = nullptr, average = nullptr, single = nullptr;
    HTREEITEM total = nullptr, scan = nullptr, ms2Average = nullptr;

    // The base SetUp has to run first, because the items go into the tree it prepares.
    // ShowScans(true) makes the parsers read the scan items of this tree; with scans hidden they
    // would search a tree filled from the experiments, and there are none here.
    void SetUp() override {
        HostFixture::SetUp();
        ShowScans(true);
        ms2 = Item(L"MS2 precursor 445.12");
        ms3 = Item(L"MS3 precursor 300.10", ms2);
        composite = Item(L"Composite spectrum MS3 445.12,300.10", ms3);
        average = Item(L"Average spectrum MS3 445.12,300.10 (5-9)", ms3);
        // Scans 5 and 9 are siblings of the average, not its children. The single spectrum placed
        // between them checks that the gathering passes over a sibling that is no scan item and
        // goes on to scan 9.
        Item(L"5 at 1.25 mins", ms3);
        Item(L"Single spectrum MS3 445.12,300.10 (125)", ms3); // not a scan item: skipped
        Item(L"9 at 2.50 mins", ms3);
        HTREEITEM other = Item(L"MS3 precursor 250.05", ms2);
        single = Item(L"Single spectrum MS3 445.12,250.05 (125)", other);
        total = Item(L"Total composite spectrum for 445.12", ms2);
        // The scan items that follow, 123 and 10, deliberately do not match the range 3-10 of this
        // label. The expected list is {123, 10}, which shows that scans come from the items in
        // tree order and not from the numbers in the label.
        ms2Average = Item(L"Average spectrum MS2 445.12 (3-10)", ms2);
        scan = Item(L"123 at 4.56 mins", ms2);
        Item(L"10 at 4.60 mins", ms2);
    }
};

} // namespace

// The order 3 picks the mass at index 3 - 2 = 1 of 445.12,250.05, so the fragment mass 250.05 is
// returned and not the MS2 precursor. The number in parentheses is the scan.
TEST_F(HandTree, SingleOverloadReadsOrderLastMassAndScan) {
    int scanNumber = -1, order = -1;
    double mass = -1.0;
    EXPECT_EQ(data.ParseSelectedForScans(single, scanNumber, mass, order), MSnSpectrumSingle);
    EXPECT_EQ(order, 3);
    EXPECT_DOUBLE_EQ(mass, 250.05);
    EXPECT_EQ(scanNumber, 125);

    // A CMSnData that was given no tree answers MSnSpectrumNone even for a valid handle and writes
    // none of the outputs.
    CMSnData noTree;
    scanNumber = order = -1;
    mass = -1.0;
    EXPECT_EQ(noTree.ParseSelectedForScans(single, scanNumber, mass, order), MSnSpectrumNone);
    EXPECT_EQ(scanNumber, -1);
    EXPECT_EQ(order, -1);
    EXPECT_EQ(mass, -1.0);
}

// The mass of the last stage is read at index order - 2 of the nine masses a label carries; an order
// outside 2 to 10 names none of them, and the mass is then 0.0.
TEST_F(HandTree, SingleOverloadGivesNoMassForAnOrderOutsideTheLabelGrammar) {
    // orderBefore is what the caller's variable holds before the call. It shows in the result when
    // the label has no "(", since the order is then not overwritten.
    struct Case {
        const wchar_t* label;
        int orderBefore;
        int order;
        double mass;
        int scan;
    };
    // Worked through: MS2 reads index 0 and gives 445.12, MS10 reads index 8 and gives 9.00. MS11
    // would need index 9, one past the nine masses, and MS1 would need index -1, so both give 0.0
    // while their order and scan are still returned.
    const Case cases[] = {
        {L"Single spectrum MS2 445.12 (17)", 0, 2, 445.12, 17},
        {L"Single spectrum MS10 1.00,2.00,3.00,4.00,5.00,6.00,7.00,8.00,9.00 (5)", 0, 10, 9.0, 5},
        {L"Single spectrum MS11 1.00,2.00,3.00,4.00,5.00,6.00,7.00,8.00,9.00 (5)", 0, 11, 0.0, 5},
        {L"Single spectrum MS1 500.00 (6)", 0, 1, 0.0, 6},
        // Without "(" nothing is read: the caller's order stays, and it indexes no mass either.
        {L"Single spectrum MS3 445.12,300.10", 12, 12, 0.0, -1},
        {L"Single spectrum MS3 445.12,300.10", -4, -4, 0.0, -1},
    };
    // The mass starts at -1.0, so an expected 0.0 proves that the parser wrote it. The scan number
    // also starts at -1 and keeps that value for the labels without "(". The kind is
    // MSnSpectrumSingle in each case, so the return value does not tell a caller whether the
    // fields could be read.
    for (const Case& c : cases) {
        HTREEITEM item = Item(c.label);
        int scanNumber = -1, order = c.orderBefore;
        double mass = -1.0;
        EXPECT_EQ(data.ParseSelectedForScans(item, scanNumber, mass, order), MSnSpectrumSingle);
        EXPECT_EQ(order, c.order) << CString(c.label).ToUtf8();
        EXPECT_DOUBLE_EQ(mass, c.mass) << CString(c.label).ToUtf8();
        EXPECT_EQ(scanNumber, c.scan) << CString(c.label).ToUtf8();
    }
}

// This overload does not check the kind of the item: with a tree set, even a scan item comes back
// as MSnSpectrumComposite, with no mass written. A caller has to know already that the item is a
// composite.
TEST_F(HandTree, CompositeOverloadReadsAnyItemWhileATreeIsSet) {
    double masses[9] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
    EXPECT_EQ(data.ParseSelectedForScans(composite, masses), MSnSpectrumComposite);
    EXPECT_DOUBLE_EQ(masses[0], 445.12);
    EXPECT_DOUBLE_EQ(masses[1], 300.10);
    // Slots beyond the chain are not cleared, so a caller that needs zeros there must zero the
    // array before the call.
    EXPECT_EQ(masses[2], -1.0);
    double untouched[9] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
    EXPECT_EQ(data.ParseSelectedForScans(scan, untouched), MSnSpectrumComposite);
    EXPECT_EQ(untouched[0], -1.0);
    CMSnData noTree;
    EXPECT_EQ(noTree.ParseSelectedForScans(composite, masses), MSnSpectrumNone);
}

// The kind returned decides which outputs mean anything: a single spectrum sets the scan number
// and masses, an average fills the list alone, and composites set masses.
TEST_F(HandTree, FullOverloadInterpretsEveryKindOfItem) {
    {
        int scanNumber = -1;
        double masses[9] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
        CMSnSpectra list;
        EXPECT_EQ(data.ParseSelectedForScans(single, scanNumber, masses, &list), MSnSpectrumSingle);
        EXPECT_EQ(scanNumber, 125);
        EXPECT_DOUBLE_EQ(masses[0], 445.12);
        EXPECT_DOUBLE_EQ(masses[1], 250.05);
        EXPECT_EQ(masses[2], -1.0);
        EXPECT_EQ(list.GetSize(), 0);
    }
    {
        int scanNumber = -1;
        double masses[9] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
        CMSnSpectra list;
        EXPECT_EQ(data.ParseSelectedForScans(average, scanNumber, masses, &list), MSnSpectrumAverage);
        EXPECT_EQ(Scans(list), (ScanList{{5, 1.25}, {9, 2.50}}));
        // For an average the scan number and masses stay as they were, although the label itself
        // carries 445.12,300.10.
        EXPECT_EQ(scanNumber, -1);
        EXPECT_EQ(masses[0], -1.0);
    }
    {
        int scanNumber = -1;
        double masses[9] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
        CMSnSpectra list;
        EXPECT_EQ(data.ParseSelectedForScans(scan, scanNumber, masses, &list), MSnSpectrumSingle);
        EXPECT_EQ(scanNumber, 123);
        // The calls in this block share their outputs, so their order matters. The total composite
        // writes masses[0] and must leave masses[1] at -1.0; that can be checked only before the
        // composite call, which puts 300.10 there.
        EXPECT_EQ(data.ParseSelectedForScans(total, scanNumber, masses, &list), MSnSpectrumTotalComposite);
        EXPECT_DOUBLE_EQ(masses[0], 445.12);
        EXPECT_EQ(masses[1], -1.0);
        EXPECT_EQ(data.ParseSelectedForScans(composite, scanNumber, masses, &list), MSnSpectrumComposite);
        EXPECT_DOUBLE_EQ(masses[1], 300.10);
        EXPECT_EQ(data.ParseSelectedForScans(ms2, scanNumber, masses, &list), MSnSpectrumNone);
        EXPECT_EQ(list.GetSize(), 0);
    }
    CMSnData noTree;
    int scanNumber = -1;
    double masses[9] = {};
    CMSnSpectra list;
    EXPECT_EQ(noTree.ParseSelectedForScans(average, scanNumber, masses, &list), MSnSpectrumNone);
}

// MSnSpectrumScanList does not promise any scans: a total composite, a single spectrum and a scan
// item return it too, with the list, mass and order untouched. Composites and level items give
// MSnSpectrumNone.
TEST_F(HandTree, ScanListingOverloadListsOnlyAverages) {
    CMSnSpectra list;
    double mass = -1.0;
    int order = -1;
    EXPECT_EQ(data.ParseSelectedForScans(composite, &list, &mass, &order), MSnSpectrumNone);
    EXPECT_EQ(data.ParseSelectedForScans(ms3, &list, &mass, &order), MSnSpectrumNone);
    EXPECT_EQ(data.ParseSelectedForScans(total, &list, &mass, &order), MSnSpectrumScanList);
    EXPECT_EQ(data.ParseSelectedForScans(single, &list, &mass, &order), MSnSpectrumScanList);
    EXPECT_EQ(data.ParseSelectedForScans(scan, &list, &mass, &order), MSnSpectrumScanList);
    EXPECT_EQ(list.GetSize(), 0);
    EXPECT_EQ(mass, -1.0);
    EXPECT_EQ(order, -1);

    // The mass and order pointers may be null when the caller wants the scans alone.
    EXPECT_EQ(data.ParseSelectedForScans(average, &list, nullptr, nullptr), MSnSpectrumScanList);
    EXPECT_EQ(Scans(list), (ScanList{{5, 1.25}, {9, 2.50}}));

    CMSnSpectra ms2List;
    EXPECT_EQ(data.ParseSelectedForScans(ms2Average, &ms2List, &mass, &order), MSnSpectrumScanList);
    EXPECT_EQ(order, 2);
    EXPECT_DOUBLE_EQ(mass, 445.12);
    EXPECT_EQ(Scans(ms2List), (ScanList{{123, 4.56}, {10, 4.60}}));

    CMSnData noTree;
    EXPECT_EQ(noTree.ParseSelectedForScans(average, &list, &mass, &order), MSnSpectrumNone);
}

// The range rule of the single overload holds here as well: the mass is read at index order - 2,
// so MS3 gives 300.10 from index 1, while MS11 and MS1 give 0.0 and still report their order.
TEST_F(HostFixture, ScanListingOverloadGivesNoMassForAnOrderOutsideTheLabelGrammar) {
    ShowScans(true);
    struct Case {
        const wchar_t* label;
        int order;
        double mass;
    };
    const Case cases[] = {
        {L"Average spectrum MS3 445.12,300.10 (5-9)", 3, 300.10},
        {L"Average spectrum MS3 (x-x)", 3, 0.0}, // provisional: the order alone
        {L"Average spectrum MS11 1.00,2.00,3.00,4.00,5.00,6.00,7.00,8.00,9.00 (5-9)", 11, 0.0},
        {L"Average spectrum MS1 445.12 (5-9)", 1, 0.0},
    };
    for (const Case& c : cases) {
        // Each round adds another parent with the same text, and earlier rounds stay in the tree.
        // The average labels differ from case to case, so a look-up by label still lands in the
        // branch of this round and finds scan 77.
        HTREEITEM parent = Item(L"MS9 precursor 1.00");
        HTREEITEM item = Item(c.label, parent);
        Item(L"77 at 7.70 mins", parent);
        CMSnSpectra list;
        double mass = -1.0;
        int order = -1;
        EXPECT_EQ(data.ParseSelectedForScans(item, &list, &mass, &order), MSnSpectrumScanList);
        EXPECT_EQ(order, c.order) << CString(c.label).ToUtf8();
        EXPECT_DOUBLE_EQ(mass, c.mass) << CString(c.label).ToUtf8();
        EXPECT_EQ(Scans(list), (ScanList{{77, 7.70}})) << CString(c.label).ToUtf8();
    }
}

// The handle passed belongs to the second branch, yet the scans expected are those of the first,
// {3, 1.00}. The item is identified by its label text here, so with two equal labels the earlier
// one wins.
TEST_F(HostFixture, TheFirstItemWithTheLabelInPreOrderIsUsed) {
    ShowScans(true);
    HTREEITEM first = Item(L"MS2 precursor 445.12");
    Item(L"Average spectrum MS2 445.12 (3-4)", first);
    Item(L"3 at 1.00 mins", first);
    HTREEITEM second = Item(L"MS2 precursor 445.13");
    HTREEITEM duplicate = Item(L"Average spectrum MS2 445.12 (3-4)", second);
    Item(L"4 at 2.00 mins", second);
    CMSnSpectra list;
    EXPECT_EQ(data.ParseSelectedForScans(duplicate, &list, nullptr, nullptr), MSnSpectrumScanList);
    EXPECT_EQ(Scans(list), (ScanList{{3, 1.00}}));
}

// The composite lies four levels down and is the last item of its branch. To reach the average
// under 500.00 the search has to climb back through 200.00 and 300.00 to 400.00 before it finds a
// next sibling; climbing a single level would end it too early.
TEST_F(HostFixture, AnItemAfterADeepBranchIsFound) {
    ShowScans(true);
    HTREEITEM a = Item(L"MS2 precursor 400.00");
    HTREEITEM b = Item(L"MS3 precursor 300.00", a);
    HTREEITEM c = Item(L"MS4 precursor 200.00", b);
    Item(L"Composite spectrum MS4 400.00,300.00,200.00", c);
    HTREEITEM next = Item(L"MS2 precursor 500.00");
    HTREEITEM average = Item(L"Average spectrum MS2 500.00 (7-9)", next);
    Item(L"7 at 1.00 mins", next);
    Item(L"9 at 1.10 mins", next);
    int scanNumber = 0;
    double masses[9] = {};
    CMSnSpectra list;
    EXPECT_EQ(data.ParseSelectedForScans(average, scanNumber, masses, &list), MSnSpectrumAverage);
    EXPECT_EQ(Scans(list), (ScanList{{7, 1.00}, {9, 1.10}}));
}

namespace {

// Scan items hidden in the host's tree: the parsers look labels up in a hidden tree of their own.
struct HiddenScans : HostFixture {
    // The groups are chosen for the labels they produce: scans 3 and 10 give an average (3-10),
    // scans 5 and 9 give (5-9), and the lone scan 17 gives a single spectrum. Scans are hidden
    // before the fill, so the host's tree holds these labels without scan items.
    void SetUp() override {
        HostFixture::SetUp();
        Add(Experiment(2, {445.12}, {{3, 1.0}, {10, 2.0}}));
        Add(Experiment(3, {445.12, 300.10}, {{5, 1.5}, {9, 1.75}}));
        Add(Experiment(3, {445.12, 250.05}, {{12, 3.0}, {14, 3.25}}));
        Add(Experiment(2, {600.0}, {{17, 4.0}}));
        ShowScans(false);
        data.FillTree();
    }
};

} // namespace

// Both overloads that list scans must return numbers and times that appear nowhere in the host's
// tree, which shows that they come from the hidden one.
TEST_F(HiddenScans, AveragesListTheirScansAlthoughTheHostsTreeDoesNotShowThem) {
    HTREEITEM average = Find(tree, L"Average spectrum MS3 445.12,300.10 (5-9)");
    ASSERT_NE(average, nullptr);
    EXPECT_EQ(tree.GetNextSiblingItem(average), nullptr); // no scan items in the host's tree

    CMSnSpectra list;
    double mass = 0.0;
    int order = 0;
    EXPECT_EQ(data.ParseSelectedForScans(average, &list, &mass, &order), MSnSpectrumScanList);
    EXPECT_EQ(Scans(list), (ScanList{{5, 1.5}, {9, 1.75}}));
    EXPECT_EQ(order, 3);
    EXPECT_DOUBLE_EQ(mass, 300.10);

    CMSnSpectra again;
    int scanNumber = -1;
    double masses[9] = {};
    HTREEITEM ms2Average = Find(tree, L"Average spectrum MS2 445.12 (3-10)");
    ASSERT_NE(ms2Average, nullptr);
    EXPECT_EQ(data.ParseSelectedForScans(ms2Average, scanNumber, masses, &again), MSnSpectrumAverage);
    EXPECT_EQ(Scans(again), (ScanList{{3, 1.0}, {10, 2.0}}));

    HTREEITEM single = Find(tree, L"Single spectrum MS2 600.00 (17)");
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(data.ParseSelectedForScans(single, scanNumber, masses, &again), MSnSpectrumSingle);
    EXPECT_EQ(scanNumber, 17);
}

// The stray average is put into the host's tree by hand and no experiment stands behind it, so the
// hidden tree has no such label. The scan item next to it must not be used as a substitute: the
// answer is MSnSpectrumNone and the list stays empty.
TEST_F(HiddenScans, AnItemThatTheHiddenTreeLacksIsNotFound) {
    HTREEITEM stray = Item(L"Average spectrum MS2 999.00 (1-5)");
    Item(L"1 at 0.10 mins");
    CMSnSpectra list;
    int scanNumber = -1;
    double masses[9] = {};
    EXPECT_EQ(data.ParseSelectedForScans(stray, &list, nullptr, nullptr), MSnSpectrumNone);
    EXPECT_EQ(data.ParseSelectedForScans(stray, scanNumber, masses, &list), MSnSpectrumNone);
    EXPECT_EQ(list.GetSize(), 0);
}

// The hidden tree of a look-up (control 14600 of the main window) is gone when the call returns,
// whether or not the item was found.
TEST_F(HiddenScans, NoHiddenTreeRemainsAfterALookUp) {
    HTREEITEM stray = Item(L"Average spectrum MS2 999.00 (1-5)");
    HTREEITEM average = Find(tree, L"Average spectrum MS3 445.12,300.10 (5-9)");
    ASSERT_NE(average, nullptr);
    // One item that is found and one that is not, each through both overloads, so that the early
    // return of a failed look-up is covered along with the normal one.
    for (HTREEITEM item : {average, stray}) {
        CMSnSpectra list;
        int scanNumber = -1;
        double masses[9] = {};
        data.ParseSelectedForScans(item, &list, nullptr, nullptr);
        EXPECT_EQ(frame.GetDlgItem(14600), nullptr);
        data.ParseSelectedForScans(item, scanNumber, masses, &list);
        EXPECT_EQ(frame.GetDlgItem(14600), nullptr);
    }
    // This gives the null checks above their meaning: if the control could not be found while it
    // exists, they would pass for the wrong reason. The caller owns the tree it gets here, hence
    // the unique_ptr.
    std::unique_ptr<CTreeCtrl> kept(A::HiddenTree(data)); // one that is kept is seen
    EXPECT_NE(frame.GetDlgItem(14600), nullptr);
}

TEST_F(HiddenScans, ALevelItemIsRejectedWithoutBuildingAHiddenTree) {
    // Building a hidden tree refills the processing filters; a level item must not get that far.
    CStringArray& filters = A::ProcessingFilters(data);
    // The sentinel replaces the texts left by FillTree, so any refill shows as a changed list.
    filters.RemoveAll();
    filters.Add(CString(L"sentinel"));
    int scanNumber = -1;
    double masses[9] = {};
    CMSnSpectra list;
    EXPECT_EQ(data.ParseSelectedForScans(Find(tree, L"MS2 precursor 445.12"), scanNumber, masses, &list),
              MSnSpectrumNone);
    EXPECT_EQ(Texts(filters), (std::vector<std::string>{"sentinel"}));
    // This overload must run second, because its search refills the list and wipes out the
    // sentinel that the check above relies on. Both overloads still answer MSnSpectrumNone for a
    // level item.
    EXPECT_EQ(data.ParseSelectedForScans(Find(tree, L"MS2 precursor 445.12"), &list, nullptr, nullptr),
              MSnSpectrumNone);
    EXPECT_NE(Texts(filters), (std::vector<std::string>{"sentinel"})); // this one searches first
}

// Two groups keep the provisional average label (scans one apart). Each average lists the scans of its
// own group, whether they are read from the host's tree or from the hidden one, where the branches
// stand in another order (the host's tree is sorted, so 250.05 comes first there).
TEST_F(HostFixture, EachProvisionalAverageListsTheScansOfItsOwnGroup) {
    // Scans 3 and 4 are neighbours, and so are 6 and 7, so both MS3 averages carry the same text,
    // "Average spectrum MS3 (x-x)". The branch of 300.10 is added first, while the sorted tree
    // puts 250.05 first; matching by text or by position alone would mix up the two groups.
    Add(Experiment(2, {445.12}, {{2, 1.0}}));
    Add(Experiment(3, {445.12, 300.10}, {{3, 1.1}, {4, 1.2}}));
    Add(Experiment(3, {445.12, 250.05}, {{6, 1.4}, {7, 1.5}}));
    struct Case {
        const wchar_t* precursor;
        ScanList scans;
    };
    const Case cases[] = {{L"MS3 precursor 300.10", {{3, 1.1}, {4, 1.2}}},
                          {L"MS3 precursor 250.05", {{6, 1.4}, {7, 1.5}}}};
    for (bool shown : {true, false}) {
        ShowScans(shown);
        data.FillTree();
        for (const Case& c : cases) {
            const std::string what = CString(c.precursor).ToUtf8() + (shown ? " shown" : " hidden");
            HTREEITEM precursor = Find(tree, c.precursor);
            ASSERT_NE(precursor, nullptr) << what;
            HTREEITEM average = nullptr;
            // The average is picked among the children of its own precursor, because a search by
            // text could not tell the two equal labels apart.
            for (HTREEITEM child = tree.GetChildItem(precursor); child != nullptr;
                 child = tree.GetNextSiblingItem(child))
                if (tree.GetItemText(child) == L"Average spectrum MS3 (x-x)")
                    average = child;
            ASSERT_NE(average, nullptr) << what;
            CMSnSpectra list;
            EXPECT_EQ(data.ParseSelectedForScans(average, &list, nullptr, nullptr), MSnSpectrumScanList);
            EXPECT_EQ(Scans(list), c.scans) << what;
            CMSnSpectra again;
            int scanNumber = -1;
            double masses[9] = {};
            EXPECT_EQ(data.ParseSelectedForScans(average, scanNumber, masses, &again), MSnSpectrumAverage);
            EXPECT_EQ(Scans(again), c.scans) << what;
        }
    }
}

// Scan item labels read as the scan format reads them: the tree's own labels directly, anything else
// through the format, with the same fields and verdict.
TEST(ScanItemLabels, ReadAsTheScanFormatReadsThem) {
    // The labels range from the tree's own form to near misses: leading zeros, long numbers,
    // signs, exponents, extra spaces, cut-off text and another kind of item. Whether each is
    // accepted is left to the scan format and not written down here.
    const wchar_t* labels[] = {
        L"20 at 14.11 mins",
        L"0 at 0.00 mins",
        L"007 at 3.50 mins",
        L"123456789 at 99.99 mins",
        L"1234567890 at 1.00 mins",
        L"20 at 14.11 minutes",
        L"20 at 14 mins",
        L"20 at 14. mins",
        L" 20 at 14.11 mins",
        L"-5 at 1.25 mins",
        L"20  at 14.11 mins",
        L"20 at -1.50 mins",
        L"20 at 1e2 mins",
        L"20 at 0.1234567890123456789 mins",
        L"Average spectrum MS2 445.12 (2-10)",
        L"20 at",
        L"",
        L"20 at 14.11 mins ",
        L"20 at 3.14159265358979 mins",
    };
    for (const wchar_t* label : labels) {
        int scan = -7, expectedScan = -7;
        double time = -7.0, expectedTime = -7.0;
        // swscanf returns the number of fields converted, and text after the last field does not
        // change it. So "20 at 14.11 minutes" still counts as 2 and is accepted, while "20 at"
        // stops after the scan number and is refused.
        const bool expected = label[0] != L'\0' && std::swscanf(label, msnav::labels::kScanScan,
                                                                &expectedScan, &expectedTime) == 2;
        EXPECT_EQ(msnav::selection::ReadScanItem(CString(label), scan, time), expected)
            << CString(label).ToUtf8();
        // Fields are compared for accepted labels alone, since a failed read may have written the
        // scan number before it stopped.
        if (expected) {
            EXPECT_EQ(scan, expectedScan) << CString(label).ToUtf8();
            // The time is compared bit by bit, so the direct reading must round exactly as the
            // format does, even for a long fraction such as 0.1234567890123456789. Unlike ==, this
            // would also tell 0.0 from -0.0.
            EXPECT_EQ(std::memcmp(&time, &expectedTime, sizeof time), 0) << CString(label).ToUtf8();
        }
    }
}
