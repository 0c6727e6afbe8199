// Precursor labels of composites and total composites on runs whose precursors carry more decimals
// than the tree's labels: every label sits on the most intense peak near the exact precursor of its
// stage (within 10 ppm on accurate-mass runs, within the resolution on unit-resolution ones), or is
// left out where there is no such peak.
#include <cmath>
#include <map>

#include "tests/msnspectra/ChainRun.h"

using namespace spectratest;

namespace {

using fixtures::Peak;

// An MSn scan whose chain is written with full precision: no filter string (its masses would have two
// decimals), one precursor element per stage.
fixtures::ScanSpec Exact(int order, std::vector<double> chain, double time, std::vector<Peak> peaks) {
    fixtures::ScanSpec scan = ChainScan(order, std::move(chain), time, std::move(peaks));
    scan.filter = "";
    return scan;
}

// Every composite and total composite of the run, rebuilt from its filter text (discovery with the
// run's default tolerance, the host's tree filled): its labels by text.
std::map<std::string, std::vector<Label>> LabelsOfRun(HostFixture& host, const fixtures::RunSpec& spec,
                                                      const std::string& name) {
    OpenRun run(spec, name);
    std::map<std::string, std::vector<Label>> out;
    CMSnData& data = host.data;
    data.RetrieveMSnInfo(run.File());
    data.FillTree();
    CStringArray filters;
    data.GetProcessingFilters(&filters);
    for (int i = 0; i < filters.GetSize(); ++i) {
        CString text = filters.GetAt(i);
        if (text.Find(L"Average") == 0)
            continue;
        int scans = 0, first = 0, last = 0;
        double firstTime = 0.0, lastTime = 0.0;
        std::unique_ptr<CRawScan> result(
            data.UseMSnFilter(run.File(), &text, scans, first, last, firstTime, lastTime));
        EXPECT_NE(result, nullptr) << text.ToUtf8();
        out[filters.GetAt(i).ToUtf8()] = Labels(data);
    }
    return out;
}

} // namespace

using ExactPrecursorLabels = HostFixture;

TEST_F(ExactPrecursorLabels, LabelTheMostIntensePeakNearTheExactPrecursorOfEachStage) {
    // MS2 120.06612 (its two-decimal label mass 120.07 lies nearer a noise peak than the precursor
    // peak), MS3 on its fragment 103.05423 and, above its doubly charged parent 408.73121, the
    // fragment 440.76345; a second MS3 precursor at 93.06987 has no peak within 10 ppm.
    const std::vector<Peak> ms2Peaks = {{93.0712, 5e5}, {103.0543, 4e6}, {120.0662, 6e7}, {120.0699, 2e4}};
    const std::vector<Peak> parentPeaks = {{300.0, 1e5}, {408.7313, 3e6}, {440.7636, 8e5}, {440.7689, 9e6}};
    fixtures::RunSpec accurate;
    accurate.configurations = {{fixtures::kOrbitrap}};
    accurate.scans = {
        Ms1(0.5),
        Exact(2, {120.06612}, 1.0, ms2Peaks),
        Ms1(1.05),
        Exact(2, {120.06618}, 1.1, ms2Peaks), // the same precursor, measured 0.5 ppm off
        Exact(3, {120.06612, 103.05423}, 1.2, {{75.0, 1e5}, {103.0542, 2e5}}),
        Exact(3, {120.06612, 93.06987}, 1.3, {{65.0, 1e5}}),
        Exact(2, {408.73121}, 2.0, parentPeaks),
        Exact(3, {408.73121, 440.76345}, 2.1, {{200.0, 1e4}, {440.7635, 7e4}}),
        Exact(3, {408.73121, 300.00011}, 2.2, {{150.0, 1e4}}),
    };
    const std::map<std::string, std::vector<Label>> expected = {
        {"Composite spectrum MS3 120.07,103.05",
         {{120.0662, 6e7, L"PM MS2"}, {103.0543, 4e6 + 2e5, L"PM MS3"}}},
        // 93.0712 lies 14 ppm from 93.06987: no label for the MS3 stage.
        {"Composite spectrum MS3 120.07,93.07", {{120.0662, 6e7, L"PM MS2"}}},
        {"Total composite spectrum for 120.07",
         {{120.0662, 6e7, L"PM MS2"}, {103.0543, 4e6 + 2e5, L"PM MS3"}}},
        // The MS3 precursor above the MS2 one; of the two peaks near 440.76 the one within 10 ppm.
        {"Composite spectrum MS3 408.73,440.76",
         {{408.7313, 3e6, L"PM MS2"}, {440.7636, 8e5 + 7e4, L"PM MS3"}}},
        {"Composite spectrum MS3 408.73,300.00", {{408.7313, 3e6, L"PM MS2"}, {300.0, 1e5, L"PM MS3"}}},
        {"Total composite spectrum for 408.73",
         {{408.7313, 3e6, L"PM MS2"}, {300.0, 1e5, L"PM MS3"}, {440.7636, 8e5 + 7e4, L"PM MS3"}}},
    };
    const auto labels = LabelsOfRun(*this, accurate, "exact-labels-accurate.mzML");
    for (const auto& [item, want] : expected) {
        ASSERT_TRUE(labels.count(item)) << item;
        const std::vector<Label>& got = labels.at(item);
        ASSERT_EQ(got.size(), want.size()) << item << ": " << ::testing::PrintToString(got);
        for (std::size_t i = 0; i < want.size(); ++i) {
            EXPECT_NEAR(got[i].mass, want[i].mass, 1e-4) << item << " label " << i;
            EXPECT_NEAR(got[i].intensity, want[i].intensity, want[i].intensity * 1e-9)
                << item << " label " << i;
            EXPECT_EQ(got[i].text, want[i].text) << item << " label " << i;
        }
    }
    EXPECT_EQ(labels.size(), expected.size());
}

// A converted run as instruments write them: filter strings with two decimals, and each MSn scan's
// own precursor element for its last stage only, naming the scan it was selected from. Each stage's
// precursor is the one its own scans isolated.
TEST_F(ExactPrecursorLabels, EachStageIsLookedForAtTheMassItsOwnScansIsolated) {
    fixtures::RunSpec converted;
    converted.configurations = {{fixtures::kOrbitrap}};
    converted.scans = {
        Ms1(0.5),
        ChainScan(2, {120.06612}, 1.0, {{103.0543, 4e6}, {120.0662, 6e7}, {120.0699, 2e4}}),
        ChainScan(3, {120.06612, 103.05423}, 1.1, {{75.0, 1e5}, {103.0542, 2e5}}, false),
    };
    converted.scans.back().chainForm = fixtures::ChainForm::ParentReferences;
    const auto labels = LabelsOfRun(*this, converted, "exact-labels-converted.mzML");
    ASSERT_TRUE(labels.count("Composite spectrum MS3 120.07,103.05"));
    const std::vector<Label>& got = labels.at("Composite spectrum MS3 120.07,103.05");
    ASSERT_EQ(got.size(), 2u) << ::testing::PrintToString(got);
    EXPECT_NEAR(got[0].mass, 120.0662, 1e-9);
    EXPECT_EQ(got[0].text, L"PM MS2");
    EXPECT_NEAR(got[1].mass, 103.0543, 1e-4);
    EXPECT_EQ(got[1].text, L"PM MS3");
}

// On a unit-resolution run the window is the resolution (0.5 m/z): the most intense peak within it,
// over the whole spectrum, a fragment above its parent included.
TEST_F(ExactPrecursorLabels, UnitResolutionRunsLookWithinTheResolution) {
    fixtures::RunSpec trap; // the fixture's ion trap
    trap.scans = {
        Ms1(0.5),
        ChainScan(2, {408.73}, 1.0, {{408.2, 9e5}, {408.8, 3e6}, {441.1, 8e5}, {441.4, 2e5}}),
        ChainScan(3, {408.73, 440.76}, 1.1, {{300.0, 1e4}, {441.5, 7e4}}),
        ChainScan(3, {408.73, 250.10}, 1.2, {{250.5, 1e4}}),
    };
    const auto labels = LabelsOfRun(*this, trap, "exact-labels-trap.mzML");
    ASSERT_TRUE(labels.count("Composite spectrum MS3 408.73,440.76"));
    EXPECT_EQ(labels.at("Composite spectrum MS3 408.73,440.76"),
              (std::vector<Label>{{408.8, 3e6, L"PM MS2"}, {441.1, 8e5, L"PM MS3"}}));
}
