/*
 * Checks what summing, dividing, copying and filling a CRawScan do to its peaks, index entry,
 * filter, mass resolution and list of source scans. Scans are built in memory by MakeScan, put
 * through an operator, and read back with PeaksOf, mostly for ExpectPeaks to compare. The data
 * types of the two operands decide how a sum is formed: centroid lists pair up near peaks, profile
 * traces are interpolated onto a common axis, and a mix of both adds just equal masses. The
 * centroid merge tolerance is a setting outside the scans, so a test that changes it has to put it
 * back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "scan_test_support.h"

using rawtest::MakeScan;
using rawtest::Peaks;
using rawtest::PeaksOf;

namespace {

void ExpectPeaks(const Peaks& actual, const Peaks& expected, const char* what) {
    // A count mismatch leaves this helper before the loop can index past the shorter list, but the
    // calling test goes on. The text in what tells which case failed.
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (size_t i = 0; i < expected.size(); ++i) {
        // Merged masses are weighted means and so carry rounding errors; 1e-9 allows for these
        // while staying far below the smallest mass step in the cases.
        EXPECT_NEAR(actual[i].first, expected[i].first, 1e-9) << what << " peak " << i;
        EXPECT_NEAR(actual[i].second, expected[i].second, 1e-9) << what << " peak " << i;
    }
}

// Restores the default merge tolerance however a test ends.
struct ToleranceGuard {
    // Zero for both values selects the built-in defaults. The setting outlives the test, so later
    // sums would use the changed tolerance if an exception or a fatal assertion skipped the reset.
    ~ToleranceGuard() { RawfileSetCentroidMergeTolerance(0.0, 0.0); }
};

} // namespace

TEST(CentroidMerge, FollowsTheAnalyzerAndPairsNearestPeaksOfDifferentOperands) {
    struct Case {
        const char* what;
        const wchar_t* filter;
        // Goes to the left scan and matters where the filter names no analyzer: 0.5 then counts as
        // low and 0.01 as high. A named analyzer wins, which is why the ITMS cases still use 0.25
        // with a resolution of 0.01.
        double resolution;
        // Pairing goes by distance, not by which peak comes first. With 500.000 and 500.008 on the
        // left and 500.006 on the right, both are within 0.01, but the second is just 0.002 away
        // and takes the partner, giving 500.007. Two zero intensities have no usable weights, so
        // their plain mean is taken.
        Peaks left, right, expected;
    } cases[] = {
        {"FTMS within 0.01",
         L"FTMS + c NSI Full ms2 500.00@cid35.00 [50.00-2000.00]",
         0.5,
         {{500.000, 100}},
         {{500.004, 100}},
         {{500.002, 200}}},
        {"FTMS beyond 0.01 and 10 ppm",
         L"FTMS + c NSI Full ms [50.00-2000.00]",
         0.5,
         {{500.000, 100}},
         {{500.012, 100}},
         {{500.000, 100}, {500.012, 100}}},
        {"FTMS: 10 ppm wins at high m/z",
         L"FTMS + c NSI Full ms [50.00-2000.00]",
         0.5,
         {{1500.000, 100}},
         {{1500.012, 300}},
         {{1500.009, 400}}},
        {"ITMS within 0.25",
         L"ITMS + c NSI Full ms [50.00-2000.00]",
         0.01,
         {{500.0, 100}},
         {{500.2, 300}},
         {{500.15, 400}}},
        {"ITMS beyond 0.25",
         L"ITMS + c NSI Full ms [50.00-2000.00]",
         0.01,
         {{500.0, 100}},
         {{500.3, 100}},
         {{500.0, 100}, {500.3, 100}}},
        {"exactly the tolerance apart is not closer",
         L"ITMS + c NSI Full ms [50.00-2000.00]",
         0.5,
         {{500.0, 1}},
         {{500.25, 1}},
         {{500.0, 1}, {500.25, 1}}},
        {"quadrupole counts as low resolution",
         L"TQMS + c NSI Full ms [50.00-2000.00]",
         0.5,
         {{500.0, 1}},
         {{500.2, 1}},
         {{500.1, 2}}},
        {"no analyzer, resolution 0.5: low",
         L"+ c NSI Full ms [50.00-2000.00]",
         0.5,
         {{500.0, 1}},
         {{500.2, 1}},
         {{500.1, 2}}},
        {"no analyzer, resolution 0.01: high",
         L"+ c NSI Full ms [50.00-2000.00]",
         0.01,
         {{500.0, 1}},
         {{500.2, 1}},
         {{500.0, 1}, {500.2, 1}}},
        {"a nearer partner further on wins",
         L"FTMS + c NSI Full ms [50.00-2000.00]",
         0.5,
         {{500.000, 10}, {500.008, 10}},
         {{500.006, 10}},
         {{500.000, 10}, {500.007, 20}}},
        {"a nearer right peak further on wins",
         L"FTMS + c NSI Full ms [50.00-2000.00]",
         0.5,
         {{500.006, 10}},
         {{500.000, 10}, {500.008, 10}},
         {{500.000, 10}, {500.007, 20}}},
        {"peaks of one operand never merge",
         L"ITMS + c NSI Full ms [50.00-2000.00]",
         0.5,
         {{500.0, 1}, {500.1, 1}},
         {{700.0, 1}},
         {{500.0, 1}, {500.1, 1}, {700.0, 1}}},
        {"one left peak takes one right peak",
         L"ITMS + c NSI Full ms [50.00-2000.00]",
         0.5,
         {{500.0, 1}},
         {{499.85, 1}, {500.1, 3}},
         {{499.85, 1}, {500.075, 4}}},
        {"zero intensities merge at the mean",
         L"ITMS + c NSI Full ms [50.00-2000.00]",
         0.5,
         {{500.0, 0}},
         {{500.2, 0}},
         {{500.1, 0}}},
        {"interleaved lists",
         L"ITMS + c NSI Full ms [50.00-2000.00]",
         0.5,
         {{100, 1}, {300, 1}, {500, 1}},
         {{200, 2}, {300.1, 1}, {600, 2}},
         {{100, 1}, {200, 2}, {300.05, 2}, {500, 1}, {600, 2}}},
    };
    for (const Case& c : cases) {
        CRawScan left = MakeScan(c.left, kDataTypeCentroid, c.filter);
        left.SetMassResolution(c.resolution);
        // The right scan stays at the default resolution of 0.5, so the high-resolution case
        // without an analyzer shows that the left operand's value decides.
        const CRawScan right = MakeScan(c.right, kDataTypeCentroid, c.filter);
        // The limit itself is excluded: 500.0 and 500.25 are exactly 0.25 apart, also in binary,
        // and must stay two peaks.
        left += right;
        ExpectPeaks(PeaksOf(left), c.expected, c.what);
    }
}

// Each part of the setting replaces its default when positive; zero or less leaves that default in
// force, and the larger of the two limits then applies. On an ion trap, 5 ppm at m/z 500 is
// 0.0025, so the default 0.25 still merges peaks 0.2 apart. With FTMS, 50 ppm is 0.025 and merges
// a distance of 0.02.
TEST(CentroidMerge, TheLayerSettingOverridesEitherDefault) {
    ToleranceGuard guard;
    struct Case {
        const char* what;
        double absolute, ppm;
        const wchar_t* filter;
        Peaks left, right;
        // One means the pair merged, two that it stayed apart.
        size_t expectedCount;
    } cases[] = {
        {"wider absolute on an ion trap",
         0.5,
         0.0,
         L"ITMS + c NSI Full ms [50-2000]",
         {{500.0, 1}},
         {{500.3, 1}},
         1},
        {"narrower absolute on an ion trap",
         0.05,
         0.0,
         L"ITMS + c NSI Full ms [50-2000]",
         {{500.0, 1}},
         {{500.1, 1}},
         2},
        {"ppm on a high-resolution analyzer",
         0.0,
         50.0,
         L"FTMS + c NSI Full ms [50-2000]",
         {{500.0, 1}},
         {{500.02, 1}},
         1},
        {"ppm only adds to the ion-trap default",
         0.0,
         5.0,
         L"ITMS + c NSI Full ms [50-2000]",
         {{500.0, 1}},
         {{500.2, 1}},
         1},
        {"negative values mean the default",
         -1.0,
         -3.0,
         L"FTMS + c NSI Full ms [50-2000]",
         {{500.0, 1}},
         {{500.02, 1}},
         2},
    };
    for (const Case& c : cases) {
        // Has to come before the sum, which works with the tolerance in force at that moment.
        RawfileSetCentroidMergeTolerance(c.absolute, c.ppm);
        CRawScan left = MakeScan(c.left, kDataTypeCentroid, c.filter);
        left += MakeScan(c.right, kDataTypeCentroid, c.filter);
        EXPECT_EQ((size_t)left.GetNumPeaks(), c.expectedCount) << c.what;
    }
    // The distance of 0.3 below merged under the 0.5 of the first case but lies beyond the
    // ion-trap default of 0.25, so two peaks show that the override is gone.
    RawfileSetCentroidMergeTolerance(0.0, 0.0);
    CRawScan left = MakeScan({{500.0, 1}}, kDataTypeCentroid, L"ITMS + c NSI Full ms [50-2000]");
    left += MakeScan({{500.3, 1}}, kDataTypeCentroid, L"ITMS + c NSI Full ms [50-2000]");
    EXPECT_EQ(left.GetNumPeaks(), 2) << "the default is back";
}

// Checks rules that hold for any input rather than exact results. Forty peaks over 10 m/z lie
// about 0.25 apart on average, which is the ion-trap tolerance, so merges and competing partners
// are frequent.
TEST(CentroidMerge, KeepsMassOrderAndTotalIntensityOnRandomSpectra) {
    // The fixed seed gives the same spectra on every run with a given standard library, so a
    // failing round can be repeated.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> mass(100.0, 110.0), intensity(0.0, 1000.0);
    for (int round = 0; round < 50; ++round) {
        auto randomPeaks = [&] {
            Peaks peaks(40);
            for (auto& p : peaks)
                p = {mass(random), intensity(random)};
            std::sort(peaks.begin(), peaks.end());
            return peaks;
        };
        const Peaks a = randomPeaks(), b = randomPeaks();
        CRawScan left = MakeScan(a, kDataTypeCentroid, L"ITMS + c NSI Full ms [50-2000]");
        left += MakeScan(b, kDataTypeCentroid, L"ITMS + c NSI Full ms [50-2000]");
        const Peaks sum = PeaksOf(left);
        double total = 0, expected = 0;
        for (auto& p : a)
            expected += p.second;
        for (auto& p : b)
            expected += p.second;
        for (auto& p : sum)
            total += p.second;
        // A merge adds the two intensities and an unpaired peak is carried over, so nothing is
        // lost or counted twice. The margin covers rounding, as the sums are taken in different
        // orders.
        EXPECT_NEAR(total, expected, 1e-6);
        // Merging shifts a peak's mass, so ascending order does not follow from sorted inputs
        // alone.
        EXPECT_TRUE(std::is_sorted(sum.begin(), sum.end())) << "round " << round;
        EXPECT_GE(sum.size(), a.size()); // every merge takes one peak of each operand at most
        EXPECT_GE(sum.size(), b.size());
    }
}

// The stronger peak serves as the base of the merged one, with its mass and intensity replaced.
// Here the right peak wins with 30 against 10, so its flags and noise must survive even though the
// sum is stored in the left scan.
TEST(CentroidMerge, AMergedPeakKeepsTheUntouchedFieldsOfTheStrongerPeak) {
    CRawScan left = MakeScan({{500.0, 10}}, kDataTypeCentroid, L"ITMS + c NSI Full ms [50-2000]");
    CRawScan right = MakeScan({{500.1, 30}}, kDataTypeCentroid, L"ITMS + c NSI Full ms [50-2000]");
    // GetPeaks points into the scan's own array, so these writes change the operands themselves.
    left.GetPeaks()[0].nFlags = 1;
    right.GetPeaks()[0].nFlags = 2;
    right.GetPeaks()[0].fNoise = 4.5f;
    left += right;
    // Guards the access to peak 0 below.
    ASSERT_EQ(left.GetNumPeaks(), 1);
    EXPECT_EQ(left.GetPeaks()[0].nFlags, 2u);
    EXPECT_EQ(left.GetPeaks()[0].fNoise, 4.5f);
}

// Every mass of either trace becomes a point, and the other trace adds its interpolated value
// there. At 100.5 the left trace is halfway between 0 and 10, so 5 + 4 = 9; at 101 the right trace
// is halfway between 4 and 6, so 10 + 5 = 15. At 102 the right trace has ended and adds zero.
TEST(ProfileSum, AddsBothTracesOnTheMergedAxisByLinearInterpolation) {
    struct Case {
        const char* what;
        Peaks left, right, expected;
    } cases[] = {
        {"overlapping traces",
         {{100, 0}, {101, 10}, {102, 0}},
         {{100.5, 4}, {101.5, 6}},
         {{100, 0}, {100.5, 9}, {101, 15}, {101.5, 11}, {102, 0}}},
        {"shared points are added once", {{100, 1}, {101, 2}}, {{100, 3}, {101, 4}}, {{100, 4}, {101, 6}}},
        {"disjoint traces are zero outside their range",
         {{100, 5}, {101, 5}},
         {{200, 7}, {201, 7}},
         {{100, 5}, {101, 5}, {200, 7}, {201, 7}}},
    };
    for (const Case& c : cases) {
        CRawScan left = MakeScan(c.left, kDataTypeProfile, L"FTMS + p NSI Full ms [50-2000]");
        left += MakeScan(c.right, kDataTypeProfile, L"FTMS + p NSI Full ms [50-2000]");
        ExpectPeaks(PeaksOf(left), c.expected, c.what);
    }
}

TEST(ProfileSum, AGapWithoutSignalIsNotBridged) {
    // Two peaks stored without the zeros between them: the other trace's peak in the gap gets nothing
    // from this one (bridging would add about 5 to each of its points).
    CRawScan left = MakeScan({{100.00, 5}, {100.01, 10}, {100.02, 5}, {101.00, 5}, {101.01, 10}, {101.02, 5}},
                             kDataTypeProfile);
    // The left points are 0.01 apart, so the hole from 100.02 to 101.00 spans 98 samplings and
    // counts as no signal. The right trace's values must come out unchanged.
    left += MakeScan({{100.49, 1}, {100.50, 3}, {100.51, 1}}, kDataTypeProfile);
    ExpectPeaks(PeaksOf(left),
                {{100.00, 5},
                 {100.01, 10},
                 {100.02, 5},
                 {100.49, 1},
                 {100.50, 3},
                 {100.51, 1},
                 {101.00, 5},
                 {101.01, 10},
                 {101.02, 5}},
                "gap");
    // A gap of up to ten samplings is still a slope.
    CRawScan sparse = MakeScan({{100.0, 0}, {100.1, 10}, {101.0, 10}, {101.1, 0}}, kDataTypeProfile);
    // The sampling here is 0.1 and the gap 0.9, or nine samplings, so the left trace still has 10
    // at 100.5 and the sum there is 11.
    sparse += MakeScan({{100.5, 1}}, kDataTypeProfile);
    ExpectPeaks(PeaksOf(sparse), {{100.0, 0}, {100.1, 10}, {100.5, 11}, {101.0, 10}, {101.1, 0}}, "slope");
}

TEST(ProfileSum, DataTypeTwoFollowsTheFilterTextsDataMode) {
    // Composite entries carry code 2: the filter's " p " says profile, so the traces are interpolated
    // rather than merged point by point.
    CRawScan left = MakeScan({{100, 0}, {100.004, 10}, {100.008, 0}}, kDataTypeComposite,
                             L"FTMS + p NSI Full ms [50-2000]");
    // Interpolation gives 5 from the left at 100.002, plus 4 makes 9, and all four masses remain.
    // A centroid merge would have fused the new point with a neighbour, as they lie within the
    // FTMS tolerance of 0.01.
    left += MakeScan({{100.002, 4}}, kDataTypeProfile, L"FTMS + p NSI Full ms [50-2000]");
    ExpectPeaks(PeaksOf(left), {{100, 0}, {100.002, 9}, {100.004, 10}, {100.008, 0}}, "composite profile");
    EXPECT_TRUE(left.IsProfile());
    // The filter text is consulted for the composite code alone: " c " makes that entry a centroid
    // one, while an explicit centroid code stands even against a " p " filter.
    EXPECT_FALSE(MakeScan({}, kDataTypeComposite, L"FTMS + c NSI Full ms [50-2000]").IsProfile());
    EXPECT_FALSE(MakeScan({}, kDataTypeCentroid, L"FTMS + p NSI Full ms [50-2000]").IsProfile());
}

TEST(MixedSum, ProfileAndCentroidGiveTheUnionWithEqualMassesAdded) {
    CRawScan left = MakeScan({{100.0, 1}, {100.001, 2}, {100.002, 1}}, kDataTypeProfile);
    // Just the point at exactly 100.001 is added, 2 + 5 = 7. Its profile neighbours get nothing
    // although they are well within any default centroid tolerance.
    left += MakeScan({{100.001, 5}, {300.0, 1}}, kDataTypeCentroid);
    ExpectPeaks(PeaksOf(left), {{100.0, 1}, {100.001, 7}, {100.002, 1}, {300.0, 1}}, "mixed");
}

TEST(ScanSum, KeepsTheLeftEntryAndFilterAndTakesTheRightsWhenTheLeftHasNone) {
    CRawScan left = MakeScan({{100, 1}}, kDataTypeCentroid, L"left filter", 11);
    left += MakeScan({{200, 1}}, kDataTypeCentroid, L"right filter", 22);
    // A fatal check, because the next line dereferences the entry.
    ASSERT_NE(left.GetScanIndexEntry(), nullptr);
    EXPECT_EQ(left.GetScanIndexEntry()->nScanNumber, 11);
    EXPECT_EQ(left.GetFilter(nullptr, nullptr).GetFilterString(-1, -1, 2), L"left filter");

    // A scan built from nullptr has no peaks and no entry, which makes it the natural start value
    // for a running sum.
    CRawScan empty(nullptr);
    EXPECT_EQ(empty.GetScanIndexEntry(), nullptr);
    CRawScan right = MakeScan({{100, 1}, {100.1, 2}}, kDataTypeCentroid, L"right filter", 22);
    // Differs from the default of 0.5, so the check below can tell that the resolution was taken
    // over too.
    right.SetMassResolution(0.01);
    empty += right;
    ExpectPeaks(PeaksOf(empty), PeaksOf(right), "summing into an empty scan copies the peaks");
    ASSERT_NE(empty.GetScanIndexEntry(), nullptr);
    EXPECT_EQ(empty.GetScanIndexEntry()->nScanNumber, 22);
    EXPECT_EQ(empty.GetFilter(nullptr, nullptr).GetFilterString(-1, -1, 2), L"right filter");
    EXPECT_EQ(empty.GetMassResolution(), 0.01);
    // A scan owns its peak array, so a shared one would be released twice.
    EXPECT_NE(empty.GetPeaks(), right.GetPeaks()) << "a copy, not a shared array";

    CRawScan unchanged = MakeScan({{100, 1}}, kDataTypeCentroid, L"f", 5);
    // An empty right operand must not wipe the peaks or the entry on the left.
    unchanged += CRawScan(nullptr);
    ExpectPeaks(PeaksOf(unchanged), {{100, 1}}, "adding an empty scan");
    EXPECT_EQ(unchanged.GetScanIndexEntry()->nScanNumber, 5);
}

// Both operands are the same object here, so the sum has to be complete before the old peak array
// is replaced; releasing it earlier would mean reading freed memory.
TEST(ScanSum, AddingAScanToItselfDoublesIt) {
    CRawScan scan = MakeScan({{100, 1}, {200, 2}}, kDataTypeCentroid, L"ITMS + c NSI Full ms [50-2000]");
    scan += scan;
    ExpectPeaks(PeaksOf(scan), {{100, 2}, {200, 4}}, "centroid");
    CRawScan profile = MakeScan({{100, 1}, {101, 2}}, kDataTypeProfile);
    // Profile sums take a different path from centroid ones, so the aliasing is checked there as
    // well.
    profile += profile;
    ExpectPeaks(PeaksOf(profile), {{100, 2}, {101, 4}}, "profile");
}

// Division scales the intensities and leaves the masses as they are. The result keeps the entry
// and the filter, so an averaged scan can still be identified.
TEST(ScanDivision, DividesACopyAndLeavesAZeroDivisorAlone) {
    const CRawScan scan = MakeScan({{100, 10}, {200, 4}}, kDataTypeCentroid, L"f", 3);
    const CRawScan half = scan / 2.0;
    ExpectPeaks(PeaksOf(half), {{100, 5}, {200, 2}}, "halved");
    ExpectPeaks(PeaksOf(scan), {{100, 10}, {200, 4}}, "the original");
    EXPECT_EQ(half.GetScanIndexEntry()->nScanNumber, 3);
    EXPECT_EQ(half.GetFilter(nullptr, nullptr).GetFilterString(-1, -1, 2), L"f");
    // Dividing by zero returns the intensities unchanged instead of infinities, so an average over
    // no scans does not spoil the data.
    ExpectPeaks(PeaksOf(scan / 0.0), {{100, 10}, {200, 4}}, "zero divisor");
    EXPECT_EQ((CRawScan(nullptr) / 3.0).GetNumPeaks(), 0);
}

TEST(ScanCopy, CopiesPeaksEntryFilterAndResolutionDeeply) {
    CRawScan source = MakeScan({{100, 1}, {200, 2}}, kDataTypeProfile, L"source", 9);
    source.SetMassResolution(0.02);
    // Starts with other peaks, data type, filter and number, so anything the assignment fails to
    // replace shows up.
    CRawScan assigned = MakeScan({{300, 3}}, kDataTypeCentroid, L"other", 1);
    assigned = source;
    CRawScan constructed(source);
    // The source changes after both copies are made; a copy sharing its peak array or entry would
    // show 99 or scan number 10.
    source.GetPeaks()[0].dIntensity = 99;
    source.GetScanIndexEntry()->nScanNumber = 10;
    for (const CRawScan* copy : {&assigned, &constructed}) {
        ExpectPeaks(PeaksOf(*copy), {{100, 1}, {200, 2}}, "copy");
        EXPECT_EQ(copy->GetScanIndexEntry()->nScanNumber, 9);
        EXPECT_EQ(copy->GetScanIndexEntry()->nDataType, kDataTypeProfile);
        EXPECT_EQ(copy->GetFilter(nullptr, nullptr).GetFilterString(-1, -1, 2), L"source");
        EXPECT_EQ(copy->GetMassResolution(), 0.02);
    }
    CRawScan withEntry = MakeScan({{1, 1}}, kDataTypeCentroid, L"x", 4);
    withEntry = CRawScan(nullptr);
    EXPECT_EQ(withEntry.GetScanIndexEntry(), nullptr) << "assigning an empty scan drops the entry";
    EXPECT_EQ(withEntry.GetNumPeaks(), 0);
    withEntry = withEntry; // self-assignment keeps the scan intact
    EXPECT_EQ(withEntry.GetNumPeaks(), 0);
}

// SetReadings takes over an array made with new[], so the caller must not delete it afterwards.
TEST(ScanReadings, TakesOwnershipAndKeepsMassesAscending) {
    CRawScan scan(nullptr);
    EXPECT_EQ(scan.GetNumPeaks(), 0);
    EXPECT_EQ(scan.GetPeaks(), nullptr);
    EXPECT_EQ(scan.GetMassResolution(), 0.5);
    // The trailing parentheses zero the fields, which the expected intensities of 0 rely on.
    DataPeak* peaks = new DataPeak[3]();
    peaks[0].dMass = 300;
    peaks[1].dMass = 100;
    peaks[2].dMass = 200;
    scan.SetReadings(peaks, 3, 0);
    // The same pointer shows that the array is adopted and sorted in place, not copied.
    EXPECT_EQ(scan.GetPeaks(), peaks);
    ExpectPeaks(PeaksOf(scan), {{100, 0}, {200, 0}, {300, 0}}, "sorted");
    scan.SetReadings(new DataPeak[2](), 0, 0); // an array of no peaks is released, not kept
    EXPECT_EQ(scan.GetNumPeaks(), 0);
    EXPECT_EQ(scan.GetPeaks(), nullptr);
    // A null array counts as no peaks whatever count comes with it; keeping the 5 would send
    // readers through a null pointer.
    scan.SetReadings(nullptr, 5, 0);
    EXPECT_EQ(scan.GetNumPeaks(), 0);
}

// The scans a spectrum was made from: its own number until something is added, then every number of
// both sides once, ascending; copies and quotients keep them.
TEST(ScanSources, ASumKnowsEveryScanItWasMadeFrom) {
    // The single source comes from the scan number in the index entry.
    CRawScan a = rawtest::MakeScan({{100.0, 1.0}}, kDataTypeCentroid, L"", 7);
    EXPECT_EQ(a.GetSourceScans(), (std::vector<int>{7}));
    CRawScan b = rawtest::MakeScan({{100.0, 2.0}}, kDataTypeCentroid, L"", 3);
    CRawScan c = rawtest::MakeScan({{200.0, 2.0}}, kDataTypeCentroid, L"", 12);
    // The additions arrive as 7, 3, 12, so the expected list also shows that sources are sorted by
    // number, not by order of adding.
    a += b;
    a += c;
    a += b; // a scan added twice is still one source
    EXPECT_EQ(a.GetSourceScans(), (std::vector<int>{3, 7, 12}));
    // The divisor scales intensities and has no effect on the sources, so an average still names
    // its scans.
    EXPECT_EQ((a / 3.0).GetSourceScans(), (std::vector<int>{3, 7, 12}));
    CRawScan copy(nullptr);
    copy = a;
    EXPECT_EQ(copy.GetSourceScans(), (std::vector<int>{3, 7, 12}));
    // An empty sum starts from nothing and takes what is added.
    CRawScan empty(nullptr);
    EXPECT_TRUE(empty.GetSourceScans().empty());
    // The empty scan has no number of its own, so none may appear beside 12.
    empty += c;
    EXPECT_EQ(empty.GetSourceScans(), (std::vector<int>{12}));
}
