#include <cstring>
#include <gtest/gtest.h>

#include "tests/msnspectra/EngineAccess.h"
#include "tests/msnspectra/RecordingStream.h"
#include "tests/msnspectra/RunSupport.h"

using namespace spectratest;
using A = MSnDataTestAccess;
using PeakList = std::vector<std::pair<double, double>>;

namespace {

// Scans 1 to 6 of one run. Centroid MS2 scans with one peak each, at masses far apart, so that a sum
// shows which scans went in; their intensities make their intensity figures 5, 9, 9 and 20.
// Scans 7 to 9 are profile scans on one m/z grid, with intensities 1, 10 and 100 times a shape.
fixtures::RunSpec AverageRun() {
    fixtures::RunSpec run;
    run.scans.push_back(Ms1(0.5));                                // 1
    run.scans.push_back(Ms2(1.0, {{200.0, 5.0}}, 100.0, 900.0));  // 2
    run.scans.push_back(Ms2(1.1, {{300.0, 9.0}}, 90.0, 800.0));   // 3
    run.scans.push_back(Ms2(1.2, {{400.0, 9.0}}, 120.0, 1900.0)); // 4
    run.scans.push_back(Ms2(1.3, {{500.0, 20.0}}, 110.0, 950.0)); // 5
    run.scans.push_back(Ms1(1.4));                                // 6
    for (int k = 0; k < 3; ++k) {                                 // 7, 8, 9
        const double f = k == 0 ? 1.0 : k == 1 ? 10.0 : 100.0;
        run.scans.push_back(
            Ms2(2.0 + k, {{100.0, 1 * f}, {100.5, 2 * f}, {101.0, 3 * f}}, 95.0 - k, 1000.0 + k, true));
    }
    // Distinct activation energies give every scan a filter text of its own.
    for (std::size_t i = 0; i < run.scans.size(); ++i)
        run.scans[i].energies = {30.0 + (double)i};
    return run;
}

struct Averages : ::testing::Test {
    OpenRun run{AverageRun(), "spectra-average.mzML"};
    CMSnData data;

    CMSnSpectra* List(std::initializer_list<int> scans) {
        list = std::make_unique<CMSnSpectra>();
        for (int s : scans)
            list->Append(new MSnSpectraInfo{-1.0, s}); // times of the list are not used
        return list.get();
    }
    std::unique_ptr<CRawScan> Average(std::initializer_list<int> scans, MSnParameters& p) {
        return std::unique_ptr<CRawScan>(data.AverageSpectra(run.File(), List(scans), &p));
    }
    std::unique_ptr<CMSnSpectra> list;
};

} // namespace

TEST_F(Averages, SingleSpectrumMergesItsScanIntoTheRecord) {
    MSnParameters p = FreshParameters();
    A::CompositeFilter(data) = L"left over";
    A::CompositeScan(data) = reinterpret_cast<CRawScan*>(&p);
    std::unique_ptr<CRawScan> second(data.SingleSpectrum(run.File(), 4, &p));
    ASSERT_NE(second, nullptr);
    ExpectPeaks(*second, {{400.0, 9.0}});
    EXPECT_EQ(A::CompositeFilter(data), L"");
    EXPECT_EQ(data.GetMSnSpectrumType(), MSnSpectrumSingle);
    EXPECT_EQ(A::CompositeScan(data), nullptr);
    std::unique_ptr<CRawScan> first(data.SingleSpectrum(run.File(), 2, &p));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(p.nFirstScan, 2);
    EXPECT_EQ(p.nLastScan, 4);
    EXPECT_EQ(p.nScans, 2);
    EXPECT_DOUBLE_EQ(p.dFirstTime, 1.0);
    EXPECT_DOUBLE_EQ(p.dLastTime, 1.2);
    EXPECT_DOUBLE_EQ(p.dLowMass, 100.0);
    EXPECT_DOUBLE_EQ(p.dHighMass, 1900.0);
}

TEST_F(Averages, TheWindowIsStrictAtBothEnds) {
    struct Case {
        double start, end;
        bool passes;
    };
    // Scan 3 lies at 1.1 minutes.
    for (const Case& c :
         {Case{1.1, 2.0, false}, Case{0.0, 1.1, false}, Case{1.09, 1.11, true}, Case{1.2, 2.0, false}}) {
        MSnParameters p = FreshParameters(true, c.start, c.end);
        A::SpectrumType(data) = MSnSpectrumComposite;
        std::unique_ptr<CRawScan> scan(data.SingleSpectrum(run.File(), 3, &p));
        EXPECT_EQ(scan != nullptr, c.passes) << c.start << "-" << c.end;
        EXPECT_EQ(p.nScans, c.passes ? 1 : 0);
        EXPECT_EQ(data.GetMSnSpectrumType(), c.passes ? MSnSpectrumSingle : MSnSpectrumComposite);
        if (!c.passes) {
            EXPECT_EQ(p.nFirstScan, 1000000);
            EXPECT_EQ(p.dLowMass, 1000000.0);
        }
    }
}

TEST_F(Averages, CentroidAverageIsSeededByTheFirstMostIntenseScanAndDividedByTheEntries) {
    MSnParameters p = FreshParameters();
    p.nScans = 17; // set outright, not added to
    std::unique_ptr<CRawScan> average = Average({2, 3, 4}, p);
    ASSERT_NE(average, nullptr);
    ExpectPeaks(*average, {{200.0, 5.0 / 3}, {300.0, 9.0 / 3}, {400.0, 9.0 / 3}});
    // The sum keeps the seed's filter: scan 3's, the first of the two with the figure 9.
    EXPECT_EQ(A::CompositeFilter(data).ToUtf8(), "+ c NSI Full ms2 445.12@cid32.00  [90.00-1900.00]");
    EXPECT_EQ(p.nScans, 3);
    EXPECT_EQ(p.nFirstScan, 2);
    EXPECT_EQ(p.nLastScan, 4);
    EXPECT_DOUBLE_EQ(p.dFirstTime, 1.0);
    EXPECT_DOUBLE_EQ(p.dLastTime, 1.2);
    EXPECT_DOUBLE_EQ(p.dLowMass, 90.0);
    EXPECT_DOUBLE_EQ(p.dHighMass, 1900.0);
    EXPECT_EQ(data.GetMSnSpectrumType(), MSnSpectrumAverage);
    EXPECT_EQ(A::CompositeScan(data), nullptr);
}

TEST_F(Averages, FirstAndLastOfTheRecordAreTheListsFirstAndLastEntries) {
    MSnParameters p = FreshParameters();
    std::unique_ptr<CRawScan> average = Average({5, 2, 3}, p);
    ASSERT_NE(average, nullptr);
    EXPECT_EQ(p.nFirstScan, 5);
    EXPECT_EQ(p.nLastScan, 3);
    EXPECT_DOUBLE_EQ(p.dFirstTime, 1.3);
    EXPECT_DOUBLE_EQ(p.dLastTime, 1.1);
    // The mass limits only widen what the record held.
    MSnParameters narrow = FreshParameters();
    narrow.dLowMass = 50.0;
    narrow.dHighMass = 5000.0;
    std::unique_ptr<CRawScan> again = Average({5, 2, 3}, narrow);
    EXPECT_DOUBLE_EQ(narrow.dLowMass, 50.0);
    EXPECT_DOUBLE_EQ(narrow.dHighMass, 5000.0);
}

TEST_F(Averages, TheSeedOfACentroidListEntersEvenOutsideTheWindowTheOthersOnlyInside) {
    // Scan 5 (figure 20) is the seed and lies outside; of the others only scan 3 lies inside.
    MSnParameters p = FreshParameters(true, 1.05, 1.15);
    std::unique_ptr<CRawScan> average = Average({2, 3, 4, 5}, p);
    ASSERT_NE(average, nullptr);
    ExpectPeaks(*average, {{300.0, 9.0 / 4}, {500.0, 20.0 / 4}});
    EXPECT_EQ(p.nScans, 4);
    // The seed pass widens the mass limits over every entry, inside the window or not.
    EXPECT_DOUBLE_EQ(p.dLowMass, 90.0);
    EXPECT_DOUBLE_EQ(p.dHighMass, 1900.0);
}

TEST_F(Averages, ProfileAverageSumsInListOrderWithTheFirstEntryUntested) {
    MSnParameters all = FreshParameters();
    std::unique_ptr<CRawScan> average = Average({7, 8, 9}, all);
    ASSERT_NE(average, nullptr);
    ExpectPeaks(*average, {{100.0, 111.0 / 3}, {100.5, 222.0 / 3}, {101.0, 333.0 / 3}}, "all");
    EXPECT_DOUBLE_EQ(all.dLowMass, 93.0);
    EXPECT_DOUBLE_EQ(all.dHighMass, 1002.0);

    // The second entry (scan 9, 4.0 minutes) outside the window: the first and third, divided by 3.
    MSnParameters window = FreshParameters(true, 1.5, 3.5);
    window.dLowMass = 1000.0;
    std::unique_ptr<CRawScan> gap = Average({7, 9, 8}, window);
    ASSERT_NE(gap, nullptr);
    ExpectPeaks(*gap, {{100.0, 11.0 / 3}, {100.5, 22.0 / 3}, {101.0, 33.0 / 3}}, "window");
    EXPECT_EQ(window.nScans, 3);
    // Only the scans that entered widen the limits, the first through its probe.
    EXPECT_DOUBLE_EQ(window.dLowMass, 94.0);
    EXPECT_DOUBLE_EQ(window.dHighMass, 1001.0);

    // The first entry enters although the window excludes it.
    MSnParameters late = FreshParameters(true, 2.5, 4.5);
    std::unique_ptr<CRawScan> first = Average({7, 8, 9}, late);
    ExpectPeaks(*first, {{100.0, 111.0 / 3}, {100.5, 222.0 / 3}, {101.0, 333.0 / 3}}, "late");
    EXPECT_EQ(A::CompositeFilter(data).ToUtf8(), "+ p NSI Full ms2 445.12@cid36.00  [93.00-1002.00]");
}

TEST_F(Averages, OneEntryGivesThatScanDividedByOne) {
    MSnParameters p = FreshParameters();
    std::unique_ptr<CRawScan> average = Average({4}, p);
    ASSERT_NE(average, nullptr);
    ExpectPeaks(*average, {{400.0, 9.0}});
    EXPECT_EQ(p.nScans, 1);
    EXPECT_EQ(p.nFirstScan, 4);
    EXPECT_EQ(p.nLastScan, 4);
}

TEST_F(Averages, AnEmptyListRaisesTheInvalidArgumentExceptionAndChangesNothing) {
    MSnParameters p = FreshParameters();
    A::CompositeFilter(data) = L"kept";
    A::SpectrumType(data) = MSnSpectrumComposite;
    CMSnSpectra empty;
    bool raised = false;
    try {
        data.AverageSpectra(run.File(), &empty, &p);
    } catch (CInvalidArgException* e) {
        raised = true;
        e->Delete();
    }
    EXPECT_TRUE(raised);
    EXPECT_EQ(A::CompositeFilter(data), L"kept");
    EXPECT_EQ(data.GetMSnSpectrumType(), MSnSpectrumComposite);
    EXPECT_EQ(p.nScans, 0);
}

// The order in which the scans are read, seen by a stream in front of the run: each entry once, in list
// order; the sum then starts at the seed and adds the others outward from it, the earlier neighbour
// first (the sum the test takes in that order is the average's, bit for bit).
TEST_F(Averages, CentroidScansAreAddedOutwardFromTheSeedEarlierNeighbourFirst) {
    struct Case {
        std::vector<int> list;
        std::vector<int> added; // the seed, then the additions
    };
    // Intensity figures: scan 2 5, scan 3 9, scan 4 9, scan 5 20.
    const Case cases[] = {
        {{2, 3, 4}, {3, 2, 4}},             // 5, 9, 9: the second entry seeds
        {{2, 3, 4, 5}, {5, 4, 3, 2}},       // last most intense: entries 3, 2, 1, 0
        {{5, 2, 3, 4}, {5, 2, 3, 4}},       // first most intense: outward to the end
        {{2, 5, 3, 4, 2}, {5, 2, 3, 4, 2}}, // distance 1 both sides, then the far side alone
        {{3, 2, 4, 3, 5, 2}, {5, 3, 2, 4, 2, 3}},
    };
    for (const Case& c : cases) {
        std::vector<int> reads;
        RecordReads(*run.File(), reads);
        CMSnSpectra list;
        for (int s : c.list)
            list.Append(new MSnSpectraInfo{0.0, s});
        MSnParameters p = FreshParameters();
        std::unique_ptr<CRawScan> average(data.AverageSpectra(run.File(), &list, &p));
        ASSERT_NE(average, nullptr);
        EXPECT_EQ(reads, c.list);
        std::unique_ptr<CRawScan> sum(run.File()->GetVirtualMS()->GetScan(c.added[0]));
        for (std::size_t k = 1; k < c.added.size(); ++k) {
            std::unique_ptr<CRawScan> added(run.File()->GetVirtualMS()->GetScan(c.added[k]));
            *sum += *added;
        }
        *sum /= (double)c.list.size();
        ASSERT_EQ(average->GetNumPeaks(), sum->GetNumPeaks());
        EXPECT_EQ(std::memcmp(average->GetPeaks(), sum->GetPeaks(),
                              sizeof(DataPeak) * (std::size_t)sum->GetNumPeaks()),
                  0);
    }
}

TEST_F(Averages, ProfileScansAreAddedInListOrder) {
    std::vector<int> reads;
    RecordReads(*run.File(), reads);
    MSnParameters p = FreshParameters();
    std::unique_ptr<CRawScan> average = Average({9, 7, 8}, p);
    ASSERT_NE(average, nullptr);
    EXPECT_EQ(reads, (std::vector<int>{9, 7, 8}));
}

// A scan without an index record (here: a number the run does not hold) has no known time: an active
// window keeps it out; without a window it is read as the empty spectrum it is and counted.
TEST_F(Averages, AScanWithoutAnIndexRecordFailsAnActiveWindow) {
    MSnParameters windowed = FreshParameters(true, 0.0, 100.0);
    EXPECT_EQ(data.SingleSpectrum(run.File(), 99, &windowed), nullptr);
    EXPECT_EQ(windowed.nScans, 0);

    MSnParameters open = FreshParameters();
    std::unique_ptr<CRawScan> empty(data.SingleSpectrum(run.File(), 99, &open));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->GetNumPeaks(), 0);
    EXPECT_EQ(open.nScans, 1);
    EXPECT_EQ(open.nFirstScan, 1000000);
    EXPECT_EQ(open.dLowMass, 1000000.0);

    // In an average it is the centroid seed-pass's nothing, and a window keeps it out of the sum.
    MSnParameters p = FreshParameters(true, 0.0, 100.0);
    std::unique_ptr<CRawScan> average = Average({3, 99}, p);
    ASSERT_NE(average, nullptr);
    ExpectPeaks(*average, {{300.0, 9.0 / 2}});
    EXPECT_EQ(p.nLastScan, 0); // the zero entry of a scan the run lacks
}

// The record of a new series: minima that any scan lowers, maxima and count that any scan raises.
TEST(SpectrumParameters, AFreshRecordStartsEveryExtentOpen) {
    const MSnParameters p = FreshParameters(true, 1.5, 2.5);
    EXPECT_EQ(p.dLowMass, 1000000.0);
    EXPECT_EQ(p.dHighMass, 0.0);
    EXPECT_EQ(p.dFirstTime, 1000000.0);
    EXPECT_EQ(p.dLastTime, 0.0);
    EXPECT_EQ(p.dWindowStart, 1.5);
    EXPECT_EQ(p.dWindowEnd, 2.5);
    EXPECT_EQ(p.nFirstScan, 1000000);
    EXPECT_EQ(p.nLastScan, 0);
    EXPECT_EQ(p.nScans, 0);
    EXPECT_TRUE(p.bUseWindow);
    EXPECT_FALSE(FreshParameters().bUseWindow);
}

TEST(SpectraWithoutARun, GiveNothingAndNoCrash) {
    CMSnData data;
    MSnParameters p = FreshParameters();
    EXPECT_EQ(data.SingleSpectrum(nullptr, 3, &p), nullptr);
    CMSnSpectra list;
    list.Append(new MSnSpectraInfo{0.0, 3});
    EXPECT_EQ(data.AverageSpectra(nullptr, &list, &p), nullptr);
    EXPECT_EQ(p.nScans, 0);
}
