/*
 * Checks the label and value rows that describe where an exported spectrum came from: which rows
 * appear, in what order and with how many trailing blanks. Each test sets up a CrawDisplaySet, has
 * RowsOf turn it into pairs, and compares the whole list, a slice of it or, through ValueOf, a
 * single row. Plot supplies two scans without a source run, for the rows that depend on plot
 * settings alone; the last test writes and opens a run, so that the header block appears as well.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "export/ProvenanceRows.h"
#include "plot/display.h"
#include "rawfile/rawfile.h"
#include "tests/fixtures/RunBuilder.h"

using namespace msnav::exporting;

namespace {

using Row = std::pair<std::wstring, std::wstring>;

// The expected values follow two padding rules. Numeric rows get a fixed number of blanks whatever
// the length of the number: 0.50-1.00 and 20.00-30.00 both carry 10. Header texts are filled up to
// 20 characters instead: the 12 of Hybrid IT-FT get 8.
std::wstring Blanks(int n) {
    return std::wstring((std::size_t)n, L' ');
}

std::vector<Row> RowsOf(const CrawDisplaySet* pSet) {
    CStringArray labels, values;
    BuildProvenanceRows(pSet, labels, values);
    EXPECT_EQ(labels.GetSize(), values.GetSize());
    std::vector<Row> rows;
    for (int i = 0; i < labels.GetSize(); ++i)
        rows.emplace_back(labels[i].str(), values[i].str());
    return rows;
}

// The value of the row with this label; "<no row>" when there is none.
std::wstring ValueOf(const std::vector<Row>& rows, const std::wstring& label) {
    for (const Row& row : rows)
        if (row.first == label)
            return row.second;
    // A marker that is not empty keeps a missing row apart from a row with an empty value, which
    // the Filter checks below expect.
    return L"<no row>";
}

// A plot of two scans without a source data file: the rows that do not need the source run.
struct Plot {
    // The scans are declared before the set, which is handed their addresses: members are
    // destroyed in reverse order, so both outlive it.
    CRawScan first{nullptr};
    CRawScan second{nullptr};
    CrawDisplaySet set;

    Plot() {
        first.SetFilterText(L"+ c NSI Full ms3 750.40@cid35.00 520.25@cid35.00 [140.00-1515.00]");
        second.SetFilterText(L"+ p NSI Full ms2 750.40@cid35.00 [195.00-1515.00]");
        CRawScan* plotted[] = {&first, &second};
        set.GetSpectrumDisplay()->SetLastPlottedData(plotted, 2);
        set.GetSpectrumDisplay()->SetScanRange(1200, 1240);
        set.SetRetentionTimeRange(10.5, 11.2);
    }
};

TEST(ProvenanceRows, ScanNumberRetentionTimeAndAveragingOfAveragedAndSinglePlots) {
    Plot plot;
    plot.set.SetAveragedScans(0, 5);
    std::vector<Row> rows = RowsOf(&plot.set);
    EXPECT_EQ(ValueOf(rows, L"Scan Number :"), L"# 1200-1240" + Blanks(7));
    EXPECT_EQ(ValueOf(rows, L"Retention Time :"), L"10.50-11.20" + Blanks(5));
    EXPECT_EQ(ValueOf(rows, L"Average Scans :"), L"5" + Blanks(16));

    // The averaging record belongs to plot 0; the current plot 1 has none, so it counts one scan.
    plot.set.GetSpectrumDisplay()->SetCurrentPlot(1);
    rows = RowsOf(&plot.set);
    // With a single scan only the lower ends are written, although the set still holds 1200 to
    // 1240 and 10.5 to 11.2.
    EXPECT_EQ(ValueOf(rows, L"Scan Number :"), L"# 1200" + Blanks(10));
    EXPECT_EQ(ValueOf(rows, L"Retention Time :"), L"10.50" + Blanks(10));
    EXPECT_EQ(ValueOf(rows, L"Average Scans :"), L"1" + Blanks(16));
}

TEST(ProvenanceRows, SubtractionToleranceAndSmoothingRows) {
    struct Case {
        const char* name;
        stSubtractSettings subtract;
        // When this is empty the setter is not called at all, a different case from settings whose
        // flag is 0; neither gives a row.
        std::optional<stToleranceSettings> tolerance;
        stSmoothingSettings smoothing;
        std::vector<Row> expected; // the rows between "Average Scans :" and "Filter :"
    };
    // Each subtract range is a flag and two times. The flags 1 and 5 turn a row on and 0 keeps it
    // off, so {0, 2.0, 3.5, 5, 12.25, 12.25} gives range 2 only, with its equal times written
    // once. Tolerance is flag, width and unit: 0 is mmu, 1 ppm, 2 amu, and 7 leaves the name out
    // but keeps the space before it. Smoothing is flag, points and kind, where 0 reads Boxcar and
    // both 1 and 3 read Gaussian.
    const Case cases[] = {
        {"nothing set", {}, std::nullopt, {}, {}},
        {"range 1 as one time",
         {1, 2.0, 2.0, 0, 0.0, 0.0},
         std::nullopt,
         {},
         {{L"Subtract Settings 1 :", L"2.00" + Blanks(16)}}},
        {"range 1 as a range",
         {1, 2.0, 3.5, 0, 0.0, 0.0},
         std::nullopt,
         {},
         {{L"Subtract Settings 1 :", L"2.00-3.50" + Blanks(10)}}},
        {"range 2 alone",
         {0, 2.0, 3.5, 5, 12.25, 12.25},
         std::nullopt,
         {},
         {{L"Subtract Settings 2 :", L"12.25" + Blanks(16)}}},
        {"both ranges",
         {1, 0.5, 1.0, 1, 20.0, 30.0},
         std::nullopt,
         {},
         {{L"Subtract Settings 1 :", L"0.50-1.00" + Blanks(10)},
          {L"Subtract Settings 2 :", L"20.00-30.00" + Blanks(10)}}},
        {"tolerance in ppm",
         {},
         stToleranceSettings{1, 10.0, 1},
         {},
         {{L"Tolerance Window :", L"10.00 ppm" + Blanks(13)}}},
        {"tolerance in amu",
         {},
         stToleranceSettings{1, 0.25, 2},
         {},
         {{L"Tolerance Window :", L"0.25 amu" + Blanks(13)}}},
        {"tolerance of an unknown unit",
         {},
         stToleranceSettings{1, 10.0, 7},
         {},
         {{L"Tolerance Window :", L"10.00 " + Blanks(13)}}},
        {"tolerance flag 2 takes the defaults",
         {},
         stToleranceSettings{2, 10.0, 1},
         {},
         {{L"Tolerance Window :", L"0.50 mmu" + Blanks(13)}}},
        {"tolerance flag 0", {}, stToleranceSettings{0, 10.0, 1}, {}, {}},
        {"smoothing flag 0", {}, std::nullopt, {0, 7, 0}, {}},
        {"boxcar smoothing", {}, std::nullopt, {1, 7, 0}, {{L"Smoothing :", L"7 Boxcar"}}},
        {"gaussian smoothing", {}, std::nullopt, {1, 9, 3}, {{L"Smoothing :", L"9 Gaussian"}}},
        {"smoothing flag 2 takes no points", {}, std::nullopt, {2, 7, 0}, {{L"Smoothing :", L"0 Boxcar"}}},
        {"all of them in order",
         {1, 2.0, 2.0, 1, 3.0, 4.0},
         stToleranceSettings{1, 5.0, 0},
         {1, 5, 1},
         {{L"Subtract Settings 1 :", L"2.00" + Blanks(16)},
          {L"Subtract Settings 2 :", L"3.00-4.00" + Blanks(10)},
          {L"Smoothing :", L"5 Gaussian"},
          {L"Tolerance Window :", L"5.00 mmu" + Blanks(13)}}},
    };
    for (const Case& c : cases) {
        // A new Plot for each case keeps settings from carrying over, which matters where the
        // tolerance setter is skipped.
        Plot plot;
        plot.set.SetSubtractSettings(c.subtract);
        if (c.tolerance)
            plot.set.SetToleranceSettings(*c.tolerance);
        plot.set.SetSmoothingSettings(c.smoothing);
        std::vector<Row> rows = RowsOf(&plot.set);
        auto average = std::find_if(rows.begin(), rows.end(),
                                    [](const Row& r) { return r.first == L"Average Scans :"; });
        auto filter =
            std::find_if(rows.begin(), rows.end(), [](const Row& r) { return r.first == L"Filter :"; });
        // This has to be fatal: the range built next is valid only if both rows exist and Average
        // Scans comes first.
        ASSERT_TRUE(average != rows.end() && filter != rows.end() && average < filter) << c.name;
        // The range starts after the Average Scans row and stops before Filter, so an empty
        // expectation means that the two are adjacent.
        EXPECT_EQ(std::vector<Row>(average + 1, filter), c.expected) << c.name;
    }
}

TEST(ProvenanceRows, WithoutASourceRunTheRunHeaderBlockIsLeftOut) {
    Plot plot;
    plot.set.GetSpectrumDisplay()->SetCurrentPlot(1);
    const std::vector<Row> expected = {
        {L"This Rawfile is created by:", L"Prismviewer" + Blanks(7)},
        {L"", L""},
        {L"Extended Information:", L""},
        {L"---------------------", L""},
        {L"Scan Number :", L"# 1200" + Blanks(10)},
        {L"Retention Time :", L"10.50" + Blanks(10)},
        {L"Average Scans :", L"1" + Blanks(16)},
        {L"Filter :", L"+ p NSI Full ms2 750.40@cid35.00 [195.00-1515.00]"},
        {L"", L""},
        {L"StatusLog Information:", L""},
        {L"----------------------", L""},
    };
    EXPECT_EQ(RowsOf(&plot.set), expected);

    // A current plot index that points at no plotted scan gives an empty filter.
    plot.set.GetSpectrumDisplay()->SetCurrentPlot(2);
    // Only plots 0 and 1 exist, so 2 is the first index past the end; -1 below covers the other
    // side.
    EXPECT_EQ(ValueOf(RowsOf(&plot.set), L"Filter :"), L"");
    plot.set.GetSpectrumDisplay()->SetCurrentPlot(-1);
    EXPECT_EQ(ValueOf(RowsOf(&plot.set), L"Filter :"), L"");
}

// A null set and a set that plots nothing both give the creator row, while a set in another state
// gives no rows. PlotSourceStream returns null in all three cases.
TEST(ProvenanceRows, NoPlotGivesTheCreatorRowAtMost) {
    const std::vector<Row> creatorOnly = {{L"This Rawfile is created by:", L"Prismviewer" + Blanks(7)}};
    EXPECT_EQ(RowsOf(nullptr), creatorOnly);

    CrawDisplaySet empty; // plots nothing
    // A time range without a plotted scan must not bring up a Retention Time row.
    empty.SetRetentionTimeRange(1.0, 2.0);
    EXPECT_EQ(RowsOf(&empty), creatorOnly);
    EXPECT_EQ(PlotSourceStream(&empty), nullptr);

    Plot changing; // a display set whose state word is not 0 is not described at all
    changing.set.SetState(3);
    EXPECT_TRUE(RowsOf(&changing.set).empty());
    EXPECT_EQ(PlotSourceStream(&changing.set), nullptr);
    EXPECT_EQ(PlotSourceStream(nullptr), nullptr);
}

} // namespace

namespace {

TEST(ProvenanceRows, EveryRowOfAPlotOfARealRunInOrder) {
    fixtures::RunSpec run;
    run.massResolution = 0.7;
    run.scans.push_back(fixtures::Ms1Scan(10.4, {{750.40, 100.0}}));
    run.scans.push_back(fixtures::MsnScan(10.5, {750.40}, {{520.25, 80.0}}));
    std::string path = fixtures::TempPath("rows-source.mzML");
    ASSERT_TRUE(fixtures::WriteRun(run, path));
    CRawfile source(CString(path.c_str()), 0);
    ASSERT_EQ(source.GetOpenError(), 0);
    // Scan 2 is the MS2 scan, the second one written. The caller owns what GetScan returns, and
    // since the pointer is declared after source, the scan is released before the run object is
    // destroyed.
    std::unique_ptr<CRawScan> pScan(source.GetVirtualMS()->GetScan(2));
    ASSERT_NE(pScan, nullptr);

    CrawDisplaySet set;
    set.SetDataFile(&source);
    set.GetSpectrumDisplay()->SetDataFile(&source);
    CRawScan* plotted[] = {pScan.get()};
    set.GetSpectrumDisplay()->SetLastPlottedData(plotted, 1);
    set.GetSpectrumDisplay()->SetScanRange(2, 2);
    set.SetRetentionTimeRange(10.5, 10.5);
    set.SetToleranceSettings({1, 0.2, 2});

    std::filesystem::path fsPath(path);
    const runheader& header = source.GetVirtualMS()->GetRunHeader().RunHeader();
    // The date is read from the opened run, since the spec above sets none, and filled with blanks
    // to 20 characters. The max keeps resize from cutting a longer date.
    std::wstring date(header.szAcquisitionDate);
    date.resize(std::max<std::size_t>(date.size(), 20), L' ');
    // The 0.70 is the massResolution given above. No Subtract or Smoothing row is expected,
    // because those settings were never made.
    const std::vector<Row> expected = {
        {L"This Rawfile is created by:", L"Prismviewer" + Blanks(7)},
        {L"Source File Name :", fsPath.filename().wstring()},
        {L"Path File Name :", fsPath.parent_path().wstring()},
        {L"", L""},
        {L"Header Information:", L""},
        {L"-------------------", L""},
        {L"DataSet Id :", L"0" + Blanks(10)},
        {L"Instrument Id :", L"0" + Blanks(10)},
        {L"Inlet :", L"0" + Blanks(10)},
        {L"Error Flag :", L"0" + Blanks(10)},
        {L"Sample Volume :", L"0.00" + Blanks(10)},
        {L"Sample Amount :", L"0.00" + Blanks(10)},
        {L"Vial Number :", L"0" + Blanks(10)},
        {L"Inj. Volume :", L"0.00" + Blanks(10)},
        {L"Mass Resolution :", L"0.70" + Blanks(10)},
        {L"Expected Runtime :", L"0.00" + Blanks(10)},
        {L"Tolerance Unit :", L"0" + Blanks(10)},
        {L"Filter Mass Precision :", L"0" + Blanks(10)},
        {L"Instrument Descriptor :", L"Hybrid IT-FT" + Blanks(8)},
        {L"Acquisition Date :", date},
        {L"Operator :", Blanks(20)},
        {L"Comment 1:", Blanks(20)},
        {L"Comment 2:", Blanks(20)},
        {L"Sample Volume Units :", Blanks(20)},
        {L"Sample Amount Units :", Blanks(20)},
        {L"Injection Amount Units :", Blanks(20)},
        {L"", L""},
        {L"Extended Information:", L""},
        {L"---------------------", L""},
        {L"Scan Number :", L"# 2" + Blanks(10)},
        {L"Retention Time :", L"10.50" + Blanks(10)},
        {L"Average Scans :", L"1" + Blanks(16)},
        {L"Tolerance Window :", L"0.20 amu" + Blanks(13)},
        {L"Filter :", L"+ c NSI Full ms2 750.40@cid35.00 [80.00-2000.00]"},
        {L"", L""},
        {L"StatusLog Information:", L""},
        {L"----------------------", L""},
    };
    EXPECT_EQ(RowsOf(&set), expected);
    EXPECT_EQ(PlotSourceStream(&set), source.GetVirtualMS());
    std::filesystem::remove(path);
}

} // namespace
