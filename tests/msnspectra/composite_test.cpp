#include "tests/msnspectra/ChainRun.h"

using namespace spectratest;
using A = MSnDataTestAccess;
using PeakList = std::vector<std::pair<double, double>>;

namespace {

struct Composite : ChainHost {
    std::unique_ptr<CRawScan> Compute(std::vector<double> chain, bool& centroid) {
        chain.resize(9, 0.0);
        p = FreshParameters();
        return std::unique_ptr<CRawScan>(data.CompositeSpectra(File(), chain.data(), &p, centroid));
    }
    std::unique_ptr<CRawScan> Compute(std::vector<double> chain) {
        bool centroid = false;
        return Compute(std::move(chain), centroid);
    }
    MSnParameters p{};
};

// The two averages of the chain 445.12 then 300.10, by hand from the run's peaks. MS2 (scans 2 and 5,
// seeded by 5): 150:400 160:100 445.1:50 500:10, divided by 2. MS3 (scans 3 and 6, seeded by 3):
// 120:300 130:400 250:800 300:60, divided by 2.
const PeakList kMs2Average = {{150, 200}, {160, 50}, {445.1, 25}, {500, 5}};
const PeakList kMs3Average = {{120, 150}, {130, 200}, {250, 400}, {300, 30}};

} // namespace

TEST_F(Composite, SumsTheAveragesOfEveryStageOfTheChain) {
    bool centroid = false;
    std::unique_ptr<CRawScan> composite = Compute({445.12, 300.10}, centroid);
    ASSERT_NE(composite, nullptr);
    ExpectPeaks(
        *composite,
        {{120, 150}, {130, 200}, {150, 200}, {160, 50}, {250, 400}, {300, 30}, {445.1, 25}, {500, 5}});
    EXPECT_TRUE(centroid);
    EXPECT_EQ(data.GetMSnSpectrumType(), MSnSpectrumComposite);
    EXPECT_EQ(A::CompositeScan(data), composite.get());
    // The filter text: scan 5's raw filter (the first member's seed) before "ms", the chain, and the
    // mass limits gathered over both averages.
    EXPECT_EQ(A::CompositeFilter(data).ToUtf8(), "+ c NSI Full CMP ms3 445.12 300.10 [80.00-2000.00]");
    // The record ends with the last average member's scans and times.
    EXPECT_EQ(p.nScans, 2);
    EXPECT_EQ(p.nFirstScan, 3);
    EXPECT_EQ(p.nLastScan, 6);
}

// Labels of the composite, worked out by hand from the peaks above (resolution 0.5 of the run).
TEST_F(Composite, WithoutNormalisationThePrecursorPeaksOfTheSumAreLabelled) {
    std::unique_ptr<CRawScan> composite = Compute({445.12, 300.10});
    // 445.12: the window 444.62-445.62 holds 445.1 alone, 500 completes the pair, 445.1 is nearer.
    // 300.10: looked for below where the first walk ended (at 300); 300 is nearer than 445.1.
    EXPECT_EQ(Labels(data), (std::vector<Label>{{445.1, 25, L"PM MS2"}, {300, 30, L"PM MS3"}}));
    int count = 0;
    const stBioPeakInfo* first = data.GetBioPeakInfo(count);
    EXPECT_DOUBLE_EQ(first[0].dLowMass, 445.1 - 0.25);
    EXPECT_DOUBLE_EQ(first[0].dHighMass, 445.1 + 0.25);
}

TEST_F(Composite, WithNormalisationEveryComponentIsLabelledAndTheSumDividedByTheMemberCount) {
    data.SetNormalizeState(true);
    std::unique_ptr<CRawScan> composite = Compute({445.12, 300.10});
    ASSERT_NE(composite, nullptr);
    // Reference 200 (the MS2 average's base peak); the MS3 average's base peak 400 scales it by 0.5;
    // the sum is divided by the two members.
    ExpectPeaks(
        *composite,
        {{120, 37.5}, {130, 50}, {150, 100}, {160, 25}, {250, 100}, {300, 7.5}, {445.1, 12.5}, {500, 2.5}});
    // Threshold 10 (5% of 200), half-width 0.25. MS2 member: 150, 160, and 445.1 (at the chain's first
    // precursor: level 1); 500 (5) is below the threshold. MS3 member, scaled: 120 (75), 130 (100),
    // 250 (200), 300 (15). Their intensities are then those of the sum.
    EXPECT_EQ(Labels(data), (std::vector<Label>{{120, 37.5, L"MS3"},
                                                {130, 50, L"MS3"},
                                                {150, 100, L"MS2"},
                                                {160, 25, L"MS2"},
                                                {250, 100, L"MS3"},
                                                {300, 7.5, L"MS3"},
                                                {445.1, 12.5, L"MS1"}}));
}

TEST_F(Composite, ASingleNormalisedMemberIsNotDivided) {
    data.SetNormalizeState(true);
    std::unique_ptr<CRawScan> composite = Compute({600.0});
    ExpectPeaks(*composite, {{100, 1}, {100.5, 2}, {101, 1}});
    EXPECT_EQ(A::CompositeFilter(data).ToUtf8(), "+ p NSI Full CMP ms2 600.00 [80.00-2000.00]");
}

TEST_F(Composite, TheDataModeFlagFollowsTheMembersAddedToTheFirst) {
    struct Case {
        std::vector<double> chain;
        bool centroid;
    };
    // 600: one profile member. 445.12/250.05: centroid average, then a profile single. 700/350: profile
    // single first, then a centroid single.
    for (const Case& c : {Case{{600.0}, true}, Case{{445.12, 250.05}, false}, Case{{700.0, 350.0}, true}}) {
        bool centroid = !c.centroid;
        std::unique_ptr<CRawScan> composite = Compute(c.chain, centroid);
        EXPECT_EQ(centroid, c.centroid) << c.chain[0] << " " << c.chain.size();
    }
}

TEST_F(Composite, AnMS3MassThatMatchesNoItemGivesTheMS2MemberAloneWithOrderThree) {
    std::unique_ptr<CRawScan> composite = Compute({445.12, 999.0});
    ExpectPeaks(*composite, kMs2Average);
    EXPECT_EQ(A::CompositeFilter(data).ToUtf8(), "+ c NSI Full CMP ms3 445.12 999.00 [80.00-2000.00]");
}

TEST_F(Composite, AChainThatTheTreeDoesNotHoldGivesTheEmptySpectrumStillDescribed) {
    std::unique_ptr<CRawScan> composite = Compute({123.0});
    ASSERT_NE(composite, nullptr);
    EXPECT_EQ(composite->GetNumPeaks(), 0);
    // The level items examined were all of order 2.
    EXPECT_EQ(A::CompositeFilter(data).ToUtf8(), "CMP ms2 123.00 [1000000.00-0.00]");
    EXPECT_EQ(data.GetMSnSpectrumType(), MSnSpectrumComposite);
    EXPECT_EQ(A::CompositeScan(data), composite.get());
}

// With no tree there are no stages to walk: the result is the empty spectrum, described by a filter
// text with order 0 and no mass (two blanks before "["), and nothing is labelled.
TEST(CompositeWithoutATree, GivesTheEmptySpectrumAndNoCrash) {
    CMSnData data;
    A::LabelCount(data) = 5;
    double chain[9] = {445.12};
    MSnParameters p = FreshParameters();
    bool centroid = false;
    std::unique_ptr<CRawScan> composite(data.CompositeSpectra(nullptr, chain, &p, centroid));
    ASSERT_NE(composite, nullptr);
    EXPECT_EQ(composite->GetNumPeaks(), 0);
    EXPECT_TRUE(centroid);
    EXPECT_EQ(A::CompositeFilter(data).ToUtf8(), "CMP ms0  [1000000.00-0.00]");
    EXPECT_EQ(A::LabelCount(data), 0);
    EXPECT_EQ(data.GetMSnSpectrumType(), MSnSpectrumComposite);
}

using HandWalk = HandBuilt<Composite>;

TEST_F(HandWalk, ALevelItemExactlyTheToleranceAwayMatches) {
    Single(Level(2, 445.12), 2, 1.0, 5);
    for (auto [target, reads5] :
         {std::pair{445.62, true}, {444.62, true}, {445.63, false}, {444.61, false}}) {
        reads.clear();
        Compute({target});
        EXPECT_EQ(reads == std::vector<int>{5}, reads5) << target;
    }
}

TEST_F(HandWalk, AChildlessMatchPassesTheWalkToItsNextSibling) {
    Level(2, 445.00);
    Single(Level(2, 445.12), 2, 1.0, 5);
    Compute({445.1});
    EXPECT_EQ(reads, std::vector<int>{5});
}

TEST_F(HandWalk, OnlyTheFirstMatchingItemWithChildrenContributes) {
    HTREEITEM first = Level(2, 445.00);
    Level(3, 100.00, first);
    Single(Level(2, 445.12), 2, 1.0, 5);
    std::unique_ptr<CRawScan> composite = Compute({445.1, 300.1});
    EXPECT_TRUE(reads.empty());
    EXPECT_EQ(composite->GetNumPeaks(), 0);
    EXPECT_EQ(A::CompositeFilter(data).ToUtf8(), "CMP ms3 445.10 300.10 [1000000.00-0.00]");
}

TEST_F(HandWalk, TheFirstAverageOrSingleChildIsTheStagesMember) {
    HTREEITEM ms2 = Level(2, 445.12);
    Level(3, 300.10, ms2);
    Item(L"Total composite spectrum for 445.12", ms2);
    Single(ms2, 2, 1.0, 2);
    Single(ms2, 2, 1.0, 5);
    Compute({445.12});
    EXPECT_EQ(reads, std::vector<int>{2});
}

TEST_F(HandWalk, TheWalkStopsAtAZeroMassOrAfterNineStages) {
    // MS2 to MS11 in one branch, each with a single spectrum of its own scan.
    HTREEITEM parent = TVI_ROOT;
    std::vector<double> chain;
    for (int order = 2; order <= 11; ++order) {
        parent = Level(order, 100.0 * order, parent);
        Single(parent, order, 1.0, order);
        chain.push_back(100.0 * order);
    }
    chain.resize(9); // nine masses: MS2 to MS10
    Compute(chain);
    EXPECT_EQ(reads, (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 9, 10}));

    reads.clear();
    std::vector<double> shorter(chain.begin(), chain.begin() + 3);
    Compute(shorter); // the fourth entry is 0.0
    EXPECT_EQ(reads, (std::vector<int>{2, 3, 4}));
}

TEST_F(HandWalk, ASingleMemberOutsideTheWindowContributesNothing) {
    HTREEITEM ms2 = Level(2, 445.12);
    Single(ms2, 2, 1.0, 5);
    Single(Level(3, 300.10, ms2), 3, 1.0, 6);
    std::vector<double> chain = {445.12, 300.10};
    chain.resize(9);
    MSnParameters window = FreshParameters(true, 1.35, 2.0); // scan 5 at 1.3 is out, scan 6 at 1.4 in
    bool centroid = false;
    std::unique_ptr<CRawScan> composite(data.CompositeSpectra(File(), chain.data(), &window, centroid));
    ExpectPeaks(*composite, {{120, 100}, {130, 400}});
    EXPECT_EQ(window.nScans, 1);
}

TEST_F(Composite, SingleAndAverageSpectraLeaveTheLabelsOfTheLastComposite) {
    std::unique_ptr<CRawScan> composite = Compute({445.12, 300.10});
    const std::vector<Label> labels = Labels(data);
    ASSERT_EQ(labels.size(), 2u);
    MSnParameters q = FreshParameters();
    std::unique_ptr<CRawScan> single(data.SingleSpectrum(File(), 8, &q));
    CMSnSpectra list;
    list.Append(new MSnSpectraInfo{0.0, 3});
    std::unique_ptr<CRawScan> average(data.AverageSpectra(File(), &list, &q));
    EXPECT_EQ(Labels(data), labels);
    EXPECT_EQ(A::CompositeScan(data), nullptr);
}

TEST_F(Composite, TheHostsTreeWithScanItemsGivesTheSameComposite) {
    std::unique_ptr<CRawScan> hidden = Compute({445.12, 300.10});
    ShowScans(true);
    data.FillTree();
    std::unique_ptr<CRawScan> shown = Compute({445.12, 300.10});
    EXPECT_EQ(Peaks(*shown), Peaks(*hidden));
}
