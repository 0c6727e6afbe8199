#include <algorithm>

#include "tests/msnspectra/ChainRun.h"

using namespace spectratest;
using A = MSnDataTestAccess;

namespace {

struct Total : ChainHost {
    std::unique_ptr<CRawScan> Compute(double mass, bool& centroid) {
        p = FreshParameters();
        return std::unique_ptr<CRawScan>(data.TotalCompositeSpectra(File(), mass, &p, centroid));
    }
    std::unique_ptr<CRawScan> Compute(double mass) {
        bool centroid = false;
        return Compute(mass, centroid);
    }
    MSnParameters p{};
};

} // namespace

// Pass 1 takes the MS2 average (2-5); pass 2 walks the MS3 branches below it: the single 4 (profile),
// the MS4 single 7 and the MS3 average (3-6), and stops at the total composite item.
TEST_F(Total, SumsEverythingMeasuredBelowTheMS2Precursor) {
    std::vector<int> reads;
    RecordReads(*File(), reads);
    bool centroid = true;
    std::unique_ptr<CRawScan> total = Compute(445.12, centroid);
    ASSERT_NE(total, nullptr);
    ExpectPeaks(*total, {{90, 50},
                         {100, 10},
                         {100.5, 20},
                         {101, 10},
                         {120, 150},
                         {130, 200},
                         {150, 200},
                         {160, 50},
                         {250, 400},
                         {300, 30},
                         {445.1, 25},
                         {500, 5}});
    EXPECT_FALSE(centroid); // a profile member was added
    EXPECT_EQ(data.GetMSnSpectrumType(), MSnSpectrumTotalComposite);
    EXPECT_EQ(A::CompositeScan(data), total.get());
    EXPECT_EQ(A::CompositeFilter(data).ToUtf8(), "+ c NSI Full TCMP ms2 445.12 [80.00-2000.00]");
    // Members in walk order, each scan of an average read once: the MS2 average, then single 4,
    // single 7, and the MS3 average.
    EXPECT_EQ(reads, (std::vector<int>{2, 5, 4, 7, 3, 6}));
    // Precursor labels, one per member in member order, each looked for among all peaks (resolution
    // 0.5): 445.12 -> 445.1, 250.05 -> 250 (nearer than 300), 250.00 -> 250 exactly, 300.10 -> 300.
    EXPECT_EQ(
        Labels(data),
        (std::vector<Label>{
            {445.1, 25, L"PM MS2"}, {250, 400, L"PM MS3"}, {250, 400, L"PM MS4"}, {300, 30, L"PM MS3"}}));
}

TEST_F(Total, NormalisedMembersAreLabelledWithTheirOwnOrderAndPrecursor) {
    data.SetNormalizeState(true);
    std::unique_ptr<CRawScan> total = Compute(445.12);
    // Reference 200 (MS2 average). Single 4: base 20, factor 10. Single 7: base 50, factor 4. MS3
    // average: base 400, factor 0.5. Sum divided by the four members.
    ExpectPeaks(*total, {{90, 50},
                         {100, 25},
                         {100.5, 50},
                         {101, 25},
                         {120, 18.75},
                         {130, 25},
                         {150, 50},
                         {160, 12.5},
                         {250, 50},
                         {300, 3.75},
                         {445.1, 6.25},
                         {500, 1.25}});
    // Threshold 10, half-width 0.25. MS2 average at 445.12: 150, 160, 445.1 (level 1). Single 4 (level
    // 3, precursor 250.05): 100, 100.5, 101. Single 7 (level 4, precursor 250.00): 90. MS3 average
    // (level 3, precursor 300.10, scaled 75/100/200/15): 120, 130, 250, and 300 at its precursor
    // (level 2).
    EXPECT_EQ(Labels(data), (std::vector<Label>{{90, 50, L"MS4"},
                                                {100, 25, L"MS3"},
                                                {100.5, 50, L"MS3"},
                                                {101, 25, L"MS3"},
                                                {120, 18.75, L"MS3"},
                                                {130, 25, L"MS3"},
                                                {150, 50, L"MS2"},
                                                {160, 12.5, L"MS2"},
                                                {250, 50, L"MS3"},
                                                {300, 3.75, L"MS2"},
                                                {445.1, 6.25, L"MS1"}}));
}

TEST_F(Total, NoMS2ItemWithinToleranceGivesTheEmptySpectrumStillDescribed) {
    A::LabelCount(data) = 3;
    std::unique_ptr<CRawScan> total = Compute(1234.0);
    ASSERT_NE(total, nullptr);
    EXPECT_EQ(total->GetNumPeaks(), 0);
    EXPECT_EQ(A::LabelCount(data), 0);
    EXPECT_EQ(A::CompositeFilter(data), L""); // no index entry: only the (empty) raw filter part
    EXPECT_EQ(data.GetMSnSpectrumType(), MSnSpectrumTotalComposite);
}

TEST(TotalCompositeWithoutATree, GivesTheEmptySpectrumAndNoCrash) {
    CMSnData data;
    MSnParameters p = FreshParameters();
    bool centroid = false;
    std::unique_ptr<CRawScan> total(data.TotalCompositeSpectra(nullptr, 445.12, &p, centroid));
    ASSERT_NE(total, nullptr);
    EXPECT_EQ(total->GetNumPeaks(), 0);
    EXPECT_TRUE(centroid);
    EXPECT_EQ(data.GetMSnSpectrumType(), MSnSpectrumTotalComposite);
}

using HandTotal = HandBuilt<Total>;

TEST_F(HandTotal, OfTwoMatchingMS2ItemsTheLaterGivesTheMS2SpectrumTheEarlierItsBranches) {
    HTREEITEM first = Level(2, 445.00);
    Single(Level(3, 300.0, first), 3, 300.0, 3);
    Item(L"Total composite spectrum for 445.00", first);
    Single(first, 2, 445.0, 2);
    HTREEITEM second = Level(2, 445.30);
    Single(Level(3, 200.0, second), 3, 200.0, 6);
    Single(second, 2, 445.3, 5);
    std::unique_ptr<CRawScan> total = Compute(445.12);
    // Pass 1: single 2, then single 5 replaces it. Pass 2 from the first item: single 3, then "Total".
    EXPECT_EQ(reads, (std::vector<int>{2, 5, 3}));
    ExpectPeaks(*total, {{120, 200}, {150, 300}, {160, 100}, {250, 800}, {300, 60}});
}

TEST_F(HandTotal, WithoutATotalItemTheWalkGoesOnIntoTheFollowingTopLevelItems) {
    HTREEITEM ms2 = Level(2, 445.12);
    Single(Level(3, 300.0, ms2), 3, 300.0, 3);
    Single(ms2, 2, 445.12, 2);
    HTREEITEM next = Level(2, 600.0);
    Single(next, 2, 600.0, 8);
    HTREEITEM last = Level(2, 700.0);
    Item(L"Total composite spectrum for 700.00", last);
    Single(last, 2, 700.0, 9);
    Compute(445.12);
    // Pass 1: single 2. Pass 2: single 3, single 2 a second time, single 8, then "Total" ends it.
    EXPECT_EQ(reads, (std::vector<int>{2, 3, 2, 8}));
}

TEST_F(HandTotal, AnAverageWithoutMassesAddsItsSpectrumButNoPrecursorLabel) {
    HTREEITEM ms2 = Level(2, 445.12);
    HTREEITEM ms3 = Level(3, 300.10, ms2);
    Item(L"Average spectrum MS3 (x-x)", ms3);
    Item(L"3 at 1.10 mins", ms3);
    Item(L"6 at 1.40 mins", ms3);
    Item(L"Total composite spectrum for 445.12", ms2);
    Single(ms2, 2, 445.12, 2);
    std::unique_ptr<CRawScan> total = Compute(445.12);
    ExpectPeaks(*total, {{120, 150}, {130, 200}, {150, 100}, {250, 400}, {300, 30}, {445.1, 50}, {500, 10}});
    // Only the MS2 single's precursor is labelled: 445.1, with 500 completing the pair.
    EXPECT_EQ(Labels(data), (std::vector<Label>{{445.1, 50, L"PM MS2"}}));
}

// The window overload: a hidden tree of its own, a window, always normalised, no labels.
TEST_F(Total, WindowOverloadNormalisesAlwaysAndHandsTheFilterTextBack) {
    A::LabelCount(data) = 7;
    A::CompositeScan(data) = nullptr;
    CString filter = L"old";
    // Scans 5 (1.3) and 6 (1.4) inside: the singles 4 and 7 stay out, the averages keep their seeds
    // (5 for the MS2 average, 3 for the MS3 average).
    std::unique_ptr<CRawScan> total(data.TotalCompositeSpectra(File(), filter, 445.12, 1.25, 1.45));
    ASSERT_NE(total, nullptr);
    // MS2 average: 150:150 160:50 (reference 150). MS3 average: 120:150 130:200 250:400 300:30, scaled
    // by 150/400. Divided by the two members.
    ExpectPeaks(*total, {{120, 28.125}, {130, 37.5}, {150, 75}, {160, 25}, {250, 75}, {300, 5.625}});
    EXPECT_EQ(filter.ToUtf8(), "+ c NSI Full TCMP ms2 445.12 [80.00-2000.00]");
    EXPECT_EQ(A::LabelCount(data), 7);
    // The engine keeps what the member computations left. The hidden tree stands in ascending mass as
    // the host's does, so the MS3 branch of 300.10 comes after that of 250.05 although the run met it
    // first: the last member is the MS3 average, whose kind and filter text stay.
    EXPECT_EQ(data.GetMSnSpectrumType(), MSnSpectrumAverage);
    EXPECT_EQ(A::CompositeFilter(data).ToUtf8(),
              "+ c NSI Full ms3 445.12@cid35.00 300.10@cid35.00  [80.00-2000.00]");
    EXPECT_EQ(A::CompositeScan(data), nullptr);
    EXPECT_FALSE(data.GetNormalizeState());
    // The host's tree is back in place, and its scan items stay hidden.
    EXPECT_EQ(A::Tree(data), &tree);
    EXPECT_FALSE(A::IncludeSingleScan(data));
}

// The window overload hands its text back through the string only: with no member computed, the
// engine's filter text, kind and composite source stay what they were.
TEST_F(Total, WindowOverloadWithoutMembersLeavesTheEnginesFilterText) {
    A::CompositeFilter(data) = L"kept";
    A::SpectrumType(data) = MSnSpectrumComposite;
    CRawScan* const kept = reinterpret_cast<CRawScan*>(&data);
    A::CompositeScan(data) = kept;
    CString filter = L"old";
    std::unique_ptr<CRawScan> total(data.TotalCompositeSpectra(File(), filter, 1234.0, 0.0, 10.0));
    ASSERT_NE(total, nullptr);
    EXPECT_EQ(total->GetNumPeaks(), 0);
    EXPECT_EQ(filter, L"");
    EXPECT_EQ(A::CompositeFilter(data), L"kept");
    EXPECT_EQ(data.GetMSnSpectrumType(), MSnSpectrumComposite);
    EXPECT_EQ(A::CompositeScan(data), kept);
    A::CompositeScan(data) = nullptr;
}

// A caller without a tree of its own gets the same sum as a host with one: the members' scans are read
// from the hidden tree, and no tree is left behind.
TEST_F(Total, WindowOverloadWorksWithoutAHostTree) {
    CString withTree;
    std::unique_ptr<CRawScan> expected(data.TotalCompositeSpectra(File(), withTree, 445.12, 1.25, 1.45));
    ASSERT_NE(expected, nullptr);

    CMSnData alone;
    alone.SetAnalysisInfo(File(), 0.5f, 0, 0.0, 0.0);
    ASSERT_TRUE(alone.Search());
    CString filter;
    std::unique_ptr<CRawScan> total(alone.TotalCompositeSpectra(File(), filter, 445.12, 1.25, 1.45));
    ASSERT_NE(total, nullptr);
    ExpectPeaks(*total, {{120, 28.125}, {130, 37.5}, {150, 75}, {160, 25}, {250, 75}, {300, 5.625}});
    EXPECT_EQ(Peaks(*total), Peaks(*expected));
    EXPECT_EQ(filter, withTree);
    EXPECT_EQ(A::Tree(alone), nullptr);
}

TEST(TotalCompositeWindowOverload, WithoutAMainWindowGivesNull) {
    CMSnData data;
    data.SetAnalysisInfo(static_cast<CRawfile*>(nullptr), 0.5f, 0, 0.0, 0.0);
    CString filter = L"old";
    EXPECT_EQ(data.TotalCompositeSpectra(nullptr, filter, 445.12, 0.0, 10.0), nullptr);
    EXPECT_EQ(filter, L"old");
}

// 350 single children of one MS2 item give 351 members: the first twice (pass 1, then pass 2). Only
// the child whose precursor record is the 351st is left out of the list, so its peak gets no label,
// while its spectrum is still summed.
TEST_F(HandTotal, TheThreeHundredAndFiftyFirstMemberIsSummedButNotRecorded) {
    for (int labelled : {348, 349}) {
        tree.DeleteAllItems();
        HTREEITEM ms2 = Level(2, 445.12);
        for (int i = 0; i < 350; ++i)
            Single(ms2, 2, i == labelled ? 150.0 : 1000.0 + i, 2);
        std::unique_ptr<CRawScan> total = Compute(445.12);
        ASSERT_GT(total->GetNumPeaks(), 0);
        EXPECT_DOUBLE_EQ(total->GetPeaks()[0].dMass, 150.0);
        EXPECT_DOUBLE_EQ(total->GetPeaks()[0].dIntensity, 351 * 100.0);
        const std::vector<Label> labels = Labels(data);
        const bool at150 =
            std::any_of(labels.begin(), labels.end(), [](const Label& l) { return l.mass == 150.0; });
        EXPECT_EQ(at150, labelled == 348) << labelled;
    }
}

// Two MS2 items within tolerance of the requested mass: pass 1 replaces the spectrum of the first by
// that of the second, so the sum holds three members (MS2 445.60 and the two MS3 singles of 445.00)
// and is divided by three, not by the four members that were normalised on the way.
struct ReplacedMember : HostFixture {
    std::unique_ptr<OpenRun> run;
    void SetUp() override {
        HostFixture::SetUp();
        fixtures::RunSpec spec;
        spec.scans = {Ms1(0.5), ChainScan(2, {445.00}, 1.0, {{150, 100}}),
                      ChainScan(3, {445.00, 300.0}, 1.1, {{120, 200}, {250, 800}}),
                      ChainScan(3, {445.00, 350.0}, 1.2, {{130, 50}}),
                      ChainScan(2, {445.60}, 1.3, {{150, 300}, {160, 100}})};
        run = std::make_unique<OpenRun>(spec, "spectra-replaced-member.mzML");
        data.SetAnalysisInfo(run->File(), 0.5f, 0, 0.0, 0.0);
        ASSERT_TRUE(data.Search());
        ShowScans(true);
        data.FillTree();
    }
    void TearDown() override {
        data.SetAnalysisInfo(static_cast<CRawfile*>(nullptr), 0.5f, 0, 0.0, 0.0);
        run.reset();
        HostFixture::TearDown();
    }
};

TEST_F(ReplacedMember, TheNormalisedSumIsDividedByTheMembersItHolds) {
    // Reference 100 (single 2). Single 5 scaled by 1/3 and put in its place; single 3 by 1/8; single 4
    // by 2. The sum 120:25 130:100 150:100 160:100/3 250:100, over three members.
    const std::vector<std::pair<double, double>> expected{
        {120, 25.0 / 3}, {130, 100.0 / 3}, {150, 100.0 / 3}, {160, 100.0 / 9}, {250, 100.0 / 3}};
    data.SetNormalizeState(true);
    MSnParameters p = FreshParameters();
    bool centroid = false;
    std::unique_ptr<CRawScan> withTree(data.TotalCompositeSpectra(run->File(), 445.3, &p, centroid));
    ASSERT_NE(withTree, nullptr);
    ExpectPeaks(*withTree, expected, "parameter overload");
    CString filter;
    std::unique_ptr<CRawScan> windowed(data.TotalCompositeSpectra(run->File(), filter, 445.3, 0.0, 10.0));
    ASSERT_NE(windowed, nullptr);
    ExpectPeaks(*windowed, expected, "window overload");
}
