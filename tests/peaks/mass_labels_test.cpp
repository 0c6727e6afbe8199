#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cwchar>
#include <string>

#include "tests/msnspectra/EngineAccess.h"
#include "tests/peaks/ScanMaker.h"

using A = MSnDataTestAccess;

namespace {

std::vector<double> LabelMasses(CMSnData& data) {
    std::vector<double> out;
    for (int i = 0; i < A::LabelCount(data); ++i)
        out.push_back(A::Labels(data)[i].dMass);
    return out;
}

std::wstring LabelText(CMSnData& data, int i) {
    return A::Labels(data)[i].szLabel;
}

// Labels one component of a run whose reference is already fixed.
void LabelComponent(CMSnData& data, const std::vector<std::pair<double, double>>& peaks, int level,
                    double precursor, double reference = 800.0, double resolution = 1.0) {
    auto scan = MakeScan(peaks, resolution);
    bool first = false;
    A::LabelMassPeaks(data, level, reference, precursor, first, scan.get());
}

} // namespace

TEST(FindMassPeaksToLabel, ThresholdIsFivePercentOfTheReferenceInclusive) {
    CMSnData data;
    LabelComponent(data, {{200.0, 39.9}, {300.0, 40.0}, {400.0, 39.999}, {500.0, 800.0}}, 2, 0.0);
    EXPECT_EQ(LabelMasses(data), (std::vector<double>{300.0, 500.0}));
}

TEST(FindMassPeaksToLabel, OfTwoPeaksInsideTheHalfWidthTheLowerMassOneIsLabelled) {
    CMSnData data;
    LabelComponent(data, {{500.2, 100.0}, {500.6, 800.0}}, 2, 0.0);
    EXPECT_EQ(LabelMasses(data), (std::vector<double>{500.2}));
}

TEST(FindMassPeaksToLabel, PeaksOfLaterComponentsNearAnEarlierLabelAreNotLabelledAgain) {
    CMSnData data;
    LabelComponent(data, {{300.0, 500.0}, {600.0, 500.0}}, 2, 0.0);
    // Half-width 0.5 of this scan: 600.5 is inside the earlier label's reach, 600.51 is not.
    LabelComponent(data, {{250.0, 500.0}, {300.4, 800.0}, {600.5, 800.0}, {700.0, 400.0}}, 3, 0.0);
    EXPECT_EQ(LabelMasses(data), (std::vector<double>{250.0, 300.0, 600.0, 700.0}));
    LabelComponent(data, {{600.51, 800.0}}, 3, 0.0);
    EXPECT_EQ(LabelMasses(data), (std::vector<double>{250.0, 300.0, 600.0, 600.51, 700.0}));
}

TEST(FindMassPeaksToLabel, APeakAtTheComponentsPrecursorCarriesTheLevelBefore) {
    // Level 3, precursor 650.30, half-width 0.5: the precursor window runs from 649.8 to 650.8.
    for (auto [mass, text] : {std::pair{650.0, L"MS2"}, {649.7, L"MS3"}, {650.9, L"MS3"}}) {
        CMSnData data;
        LabelComponent(data, {{mass, 800.0}}, 3, 650.30);
        ASSERT_EQ(A::LabelCount(data), 1) << mass;
        EXPECT_EQ(LabelText(data, 0), text) << mass;
    }
}

// A level read from a label that no fill writes: the smallest int has no level before it, so a peak at
// the precursor keeps the level itself rather than wrapping around.
TEST(FindMassPeaksToLabel, TheSmallestLevelHasNoLevelBefore) {
    CMSnData data;
    LabelComponent(data, {{0.2, 800.0}}, INT_MIN, 0.0);
    ASSERT_EQ(A::LabelCount(data), 1);
    EXPECT_EQ(LabelText(data, 0), L"MS-2147483648");
}

TEST(FindMassPeaksToLabel, FillsTheLibrarysFieldsAndLeavesTheHostsAlone) {
    CMSnData data;
    stBioPeakInfo& slot = A::Labels(data)[0];
    slot.dLabelX = 11.0;
    slot.dLabelY = 12.0;
    slot.dHostValue1 = 13.0;
    slot.dHostValue2 = 14.0;
    slot.dRelativeIntensity = 99.0;
    slot.nHostValue1 = 7;
    slot.nHostValue2 = 8;
    slot.wFlags = 0xFFFB; // bits 0 and 1 set, bit 2 clear, high bits set
    A::LabelCount(data) = 0;
    LabelComponent(data, {{445.25, 800.0}}, 2, 0.0, 800.0, 0.5);
    ASSERT_EQ(A::LabelCount(data), 1);
    EXPECT_EQ(slot.dLowMass, 445.25 - 0.25);
    EXPECT_EQ(slot.dMass, 445.25);
    EXPECT_EQ(slot.dHighMass, 445.25 + 0.25);
    EXPECT_EQ(slot.dIntensity, 0.0);
    EXPECT_EQ(slot.dRelativeIntensity, 0.0);
    EXPECT_EQ(slot.nHostValue1, 0);
    EXPECT_EQ(slot.nHostValue2, 0);
    EXPECT_EQ(slot.wFlags, 0xFFFC);
    EXPECT_EQ(std::wstring(slot.szLabel), L"MS2");
    EXPECT_EQ(slot.dLabelX, 11.0);
    EXPECT_EQ(slot.dLabelY, 12.0);
    EXPECT_EQ(slot.dHostValue1, 13.0);
    EXPECT_EQ(slot.dHostValue2, 14.0);
}

TEST(FindMassPeaksToLabel, AFirstComponentFoldsItsIntensitiesIntoTheReference) {
    CMSnData data;
    auto scan = MakeScan({{100.0, 30.0}, {200.0, 1000.0}, {300.0, 49.0}, {400.0, 50.0}});
    double reference = 0.0;
    bool first = true;
    A::LabelMassPeaks(data, 2, reference, 0.0, first, scan.get());
    EXPECT_EQ(reference, 1000.0);
    EXPECT_FALSE(first);
    EXPECT_EQ(LabelMasses(data), (std::vector<double>{200.0, 400.0}));
}

TEST(FindMassPeaksToLabel, StopsAtThreeHundredAndFiftyLabels) {
    // Entered with a full list: nothing changes, not even the order.
    CMSnData data;
    for (int i = 0; i < kMaxBioPeaks; ++i)
        A::Labels(data)[i].dMass = 1000.0 - i;
    A::LabelCount(data) = kMaxBioPeaks;
    LabelComponent(data, {{100.0, 800.0}}, 2, 0.0);
    EXPECT_EQ(A::LabelCount(data), kMaxBioPeaks);
    EXPECT_EQ(A::Labels(data)[0].dMass, 1000.0);
    EXPECT_EQ(A::Labels(data)[kMaxBioPeaks - 1].dMass, 1000.0 - (kMaxBioPeaks - 1));

    // Reaching the limit mid-walk stops the walk and sorts what it has.
    CMSnData filling;
    for (int i = 0; i < 340; ++i)
        A::Labels(filling)[i].dMass = 5000.0 - 2.0 * i;
    A::LabelCount(filling) = 340;
    std::vector<std::pair<double, double>> peaks;
    for (int i = 0; i < 20; ++i)
        peaks.push_back({100.0 + 2.0 * i, 800.0});
    LabelComponent(filling, peaks, 2, 0.0);
    ASSERT_EQ(A::LabelCount(filling), kMaxBioPeaks);
    const std::vector<double> masses = LabelMasses(filling);
    EXPECT_TRUE(std::is_sorted(masses.begin(), masses.end()));
    EXPECT_EQ(masses.front(), 100.0);
    EXPECT_EQ(std::count_if(masses.begin(), masses.end(), [](double m) { return m < 1000.0; }), 10);
}

TEST(SortByMasses, OrdersByCentreMass) {
    stBioPeakInfo a{}, b{};
    a.dMass = 300.0;
    b.dMass = 200.0;
    EXPECT_EQ(CMSnData::SortByMasses(&a, &b), 1);
    EXPECT_EQ(CMSnData::SortByMasses(&b, &a), -1);
    b.dMass = 300.0;
    EXPECT_EQ(CMSnData::SortByMasses(&a, &b), 0);
    b.dMass = std::nan("");
    EXPECT_EQ(CMSnData::SortByMasses(&a, &b), 0);
}

namespace {

void SetLabels(CMSnData& data, const std::vector<double>& centres, double halfWidth = 0.5) {
    for (std::size_t i = 0; i < centres.size(); ++i) {
        stBioPeakInfo& label = A::Labels(data)[i];
        label.dMass = centres[i];
        label.dLowMass = centres[i] - halfWidth;
        label.dHighMass = centres[i] + halfWidth;
        label.dIntensity = 0.0;
        label.dRelativeIntensity = 5.0;
    }
    A::LabelCount(data) = static_cast<int>(centres.size());
}

} // namespace

TEST(FindMassPeaksIntensity, TakesTheExactOrTheLastPeakOfEachWindowFromTheFinalSpectrum) {
    CMSnData data;
    SetLabels(data, {500.0, 300.0, 400.0}); // sorted first
    auto final = MakeScan({{299.8, 40.0}, {300.1, 60.0}, {500.0, 900.0}, {700.0, 10.0}});
    A::LabelIntensities(data, final.get());
    const stBioPeakInfo* labels = A::Labels(data);
    EXPECT_EQ(labels[0].dMass, 300.1);
    EXPECT_EQ(labels[0].dIntensity, 60.0);
    EXPECT_EQ(labels[1].dMass, 0.0);
    EXPECT_EQ(labels[1].dIntensity, 0.0);
    EXPECT_EQ(labels[2].dMass, 500.0);
    EXPECT_EQ(labels[2].dIntensity, 900.0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(labels[i].dRelativeIntensity, 0.0);
        EXPECT_EQ(labels[i].dLowMass, (std::vector<double>{299.5, 399.5, 499.5})[i]);
    }
}

TEST(FindMassPeaksIntensity, AnExactMatchStopsTheSearchOnItsPeak) {
    CMSnData data;
    // The peak at 500.0 matches the first label exactly and still lies in the second one's window.
    SetLabels(data, {500.0, 500.3});
    auto final = MakeScan({{499.9, 10.0}, {500.0, 20.0}, {500.2, 30.0}});
    A::LabelIntensities(data, final.get());
    EXPECT_EQ(A::Labels(data)[0].dMass, 500.0);
    EXPECT_EQ(A::Labels(data)[0].dIntensity, 20.0);
    EXPECT_EQ(A::Labels(data)[1].dMass, 500.2);
    EXPECT_EQ(A::Labels(data)[1].dIntensity, 30.0);
}

// When the final spectrum's peaks run out inside a label's window, every peak of that window has been
// seen: the label takes its candidate. The labels after it keep their values.
TEST(FindMassPeaksIntensity, PeaksRunningOutInsideAWindowStillGiveThatLabelItsPeak) {
    CMSnData data;
    SetLabels(data, {300.0, 600.0, 800.0});
    A::Labels(data)[2].dIntensity = 3.0;
    auto final = MakeScan({{100.0, 5.0}, {299.9, 10.0}, {300.2, 20.0}});
    A::LabelIntensities(data, final.get());
    EXPECT_EQ(A::Labels(data)[0].dMass, 300.2);
    EXPECT_EQ(A::Labels(data)[0].dIntensity, 20.0);
    EXPECT_EQ(A::Labels(data)[1].dMass, 600.0);
    EXPECT_EQ(A::Labels(data)[1].dIntensity, 0.0);
    EXPECT_EQ(A::Labels(data)[2].dMass, 800.0);
    EXPECT_EQ(A::Labels(data)[2].dIntensity, 3.0);

    // Running out inside a window that holds no peak at or above its low edge gives 0.0 and 0.0.
    CMSnData below;
    SetLabels(below, {300.0});
    auto lower = MakeScan({{299.0, 10.0}, {299.4, 20.0}});
    A::LabelIntensities(below, lower.get());
    EXPECT_EQ(A::Labels(below)[0].dMass, 0.0);
    EXPECT_EQ(A::Labels(below)[0].dIntensity, 0.0);

    // An empty final spectrum changes nothing.
    CMSnData empty;
    SetLabels(empty, {300.0});
    auto none = MakeScan({});
    A::LabelIntensities(empty, none.get());
    EXPECT_EQ(A::Labels(empty)[0].dMass, 300.0);
}
