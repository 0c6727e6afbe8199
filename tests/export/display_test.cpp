/*
 * Checks the plotting state that a host fills in for an export, without opening a run file. The
 * first test stores plotted scans in a display and reads them back through arrays that the caller
 * supplies; the second covers the display set's per-plot averaging records and its optional
 * tolerance. Both also fix what a reader gets before anything was set.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "plot/display.h"

namespace {

// Gives distinct non-null addresses, 0x1000 for 0 and 0x1010 for 1. No object lies behind them, so
// they may be compared but never dereferenced.
CRawScan* FakeScan(int n) {
    return reinterpret_cast<CRawScan*>(static_cast<std::uintptr_t>(0x1000 + 16 * n));
}

TEST(SpectrumDisplay, KeepsAtMostEightPlottedScansInOrder) {
    CspecRawDisplay display;
    CRawScan* out[kMaxPlottedScans] = {};
    EXPECT_EQ(display.GetLastPlottedData(out), 0);

    CRawScan* ten[10];
    for (int i = 0; i < 10; ++i)
        ten[i] = FakeScan(i);
    EXPECT_EQ(display.SetLastPlottedData(ten, 10), kMaxPlottedScans);
    ASSERT_EQ(display.GetLastPlottedData(out), kMaxPlottedScans);
    for (int i = 0; i < kMaxPlottedScans; ++i)
        EXPECT_EQ(out[i], ten[i]);

    // A shorter list replaces the longer one: two pointers come back, and the next slot of the
    // fresh array stays null.
    EXPECT_EQ(display.SetLastPlottedData(ten, 2), 2);
    CRawScan* again[kMaxPlottedScans] = {};
    EXPECT_EQ(display.GetLastPlottedData(again), 2);
    EXPECT_EQ(again[2], nullptr);
    EXPECT_EQ(display.SetLastPlottedData(ten, -3), 0);
    EXPECT_EQ(display.SetLastPlottedData(nullptr, 4), 0);
    EXPECT_EQ(display.GetLastPlottedData(nullptr), 0);

    display.SetScanRange(1200, 1240);
    int first = 0, last = 0;
    display.GetScanRange(first, last);
    EXPECT_EQ(first, 1200);
    EXPECT_EQ(last, 1240);
}

TEST(DisplaySet, AveragingDefaultsToOneScanPerPlotAndToleranceMayBeAbsent) {
    CrawDisplaySet set;
    EXPECT_EQ(set.GetAveragedScans(0), 1);
    set.SetAveragedScans(2, 5);
    set.SetAveragedScans(0, 3);
    // Records are kept by plot number, so this 7 replaces the 5 of plot 2 and leaves plot 0 alone.
    set.SetAveragedScans(2, 7);
    EXPECT_EQ(set.GetAveragedScans(0), 3);
    EXPECT_EQ(set.GetAveragedScans(1), 1);
    EXPECT_EQ(set.GetAveragedScans(2), 7);
    set.ClearAveragingRecords();
    EXPECT_EQ(set.GetAveragedScans(2), 1);

    EXPECT_EQ(set.GetToleranceSettings(), nullptr);
    set.SetToleranceSettings({1, 10.0, 1});
    ASSERT_NE(set.GetToleranceSettings(), nullptr);
    EXPECT_EQ(set.GetToleranceSettings()->dValue, 10.0);
    set.ClearToleranceSettings();
    EXPECT_EQ(set.GetToleranceSettings(), nullptr);

    double start = -1.0, end = -1.0;
    set.GetRetentionTimeRange(start, end);
    EXPECT_EQ(start, 0.0);
    EXPECT_EQ(end, 0.0);
    EXPECT_EQ(set.GetState(), 0);
    EXPECT_EQ(set.GetDataFile(), nullptr);
    EXPECT_EQ(set.GetSpectrumDisplay()->GetDataFile(), nullptr);
}

} // namespace
