// A composite of profile scans stored without their zero stretches is drawn like its sources: its trace
// breaks where theirs do and nowhere else, and its plot comes out. A sum of profile and centroid scans is
// centroid peaks, in every output.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "HostRuns.h"
#include "MsnavProcess.h"
#include "formats/PlotShapes.h"
#include "tests/fixtures/RunBuilder.h"
#include "tests/support/Files.h"

using namespace hosttest;
using msnav::session::ReportPeak;

namespace {

// Peaks of 21 points 0.01 apart around each centre, shifted by offset, zeros left out.
std::vector<fixtures::Peak> ProfilePeaks(const std::vector<double>& centres, double offset) {
    std::vector<fixtures::Peak> peaks;
    // Each centre gives points from 0.10 below it to 0.10 above. The height is 1500 in the middle
    // and about 506.7 at the ends (500 + 1000 * exp(-5)), so a peak stops well above zero and the
    // gap to the next centre is simply without points.
    for (double c : centres)
        for (int j = -10; j <= 10; ++j)
            peaks.push_back({c + offset + j * 0.01, 500.0 + 1000.0 * std::exp(-j * j / 20.0)});
    return peaks;
}

fixtures::ScanSpec Profile(int order, double time, std::vector<double> chain,
                           std::vector<fixtures::Peak> peaks) {
    // The chain holds the precursor masses from the first stage on: empty for MS1, 445.12 for MS2,
    // and 445.12 then 300.10 for MS3.
    fixtures::ScanSpec scan;
    scan.msOrder = order;
    scan.time = time;
    scan.chain = std::move(chain);
    scan.peaks = std::move(peaks);
    scan.profile = true;
    scan.lowMz = 100.0;
    scan.highMz = 400.0;
    return scan;
}

// The file is written on the first call, and later calls return the same path. The lambda returns
// a string, so it can use EXPECT_TRUE but not an ASSERT, which returns nothing.
const std::string& ProfileRun() {
    static const std::string path = [] {
        fixtures::RunSpec run;
        run.massResolution = 0.3;
        // The order fixes the scan numbers in the labels below: the MS2 scans are 2 and 4, the MS3
        // scans 3 and 5. The later scan of each pair is shifted by 0.005, half the point spacing.
        run.scans = {
            Profile(1, 0.1, {}, ProfilePeaks({445.12}, 0.0)),
            Profile(2, 0.2, {445.12}, ProfilePeaks({200.0, 300.0}, 0.0)),
            Profile(3, 0.3, {445.12, 300.10}, ProfilePeaks({150.0, 250.0}, 0.0)),
            Profile(2, 0.4, {445.12}, ProfilePeaks({200.0, 300.0}, 0.005)), // sampled between the first's
            Profile(3, 0.5, {445.12, 300.10}, ProfilePeaks({150.0, 250.0}, 0.005)),
        };
        const std::string file = fixtures::TempPath("profile run.mzML");
        EXPECT_TRUE(fixtures::WriteRun(run, file));
        return file;
    }();
    return path;
}

fixtures::ScanSpec Centroid(double time, std::vector<double> chain, std::vector<fixtures::Peak> peaks) {
    fixtures::ScanSpec scan = fixtures::MsnScan(time, std::move(chain), std::move(peaks));
    scan.lowMz = 100.0;
    scan.highMz = 400.0;
    return scan;
}

// MS2 445.12: centroid scans 2 and 6 around the profile scan 4, the most intense, which seeds the
// average; MS3 445.12/300.10: profile scans 3 and 5; MS2 520.30: profile scans 8 and 10.
const std::string& MixedRun() {
    static const std::string path = [] {
        fixtures::RunSpec run;
        run.massResolution = 0.3;
        run.scans = {
            fixtures::Ms1Scan(0.1, {{445.12, 1e6}}),
            Centroid(0.2, {445.12}, {{150.0, 50.0}, {200.0, 100.0}}),
            Profile(3, 0.3, {445.12, 300.10}, ProfilePeaks({150.0, 250.0}, 0.0)),
            Profile(2, 0.4, {445.12}, ProfilePeaks({220.0, 310.0}, 0.0)),
            Profile(3, 0.5, {445.12, 300.10}, ProfilePeaks({150.0, 250.0}, 0.005)),
            Centroid(0.6, {445.12}, {{150.0, 40.0}, {250.0, 90.0}}),
            fixtures::Ms1Scan(0.7, {{520.3, 1e6}}),
            Profile(2, 0.8, {520.30}, ProfilePeaks({200.0}, 0.0)),
            fixtures::Ms1Scan(0.9, {{520.3, 1e6}}),
            Profile(2, 1.0, {520.30}, ProfilePeaks({200.0}, 0.005)),
        };
        const std::string file = fixtures::TempPath("mixed run.mzML");
        EXPECT_TRUE(fixtures::WriteRun(run, file));
        return file;
    }();
    return path;
}

std::vector<ReportPeak> CsvPeaks(const std::vector<std::string>& args) {
    ProcessResult r = RunMsnav(args);
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<ReportPeak> peaks;
    std::istringstream in(r.out);
    std::string line;
    std::getline(in, line); // the header
    // stod stops at the first character that is no part of a number, so a line "200.5,1000,x"
    // gives 200.5 and, read again after its first comma, 1000.
    while (std::getline(in, line))
        peaks.push_back({std::stod(line), std::stod(line.substr(line.find(',') + 1))});
    return peaks;
}

// The m/z ranges of a trace's stretches.
std::vector<std::pair<double, double>> Ranges(const std::vector<ReportPeak>& peaks) {
    std::vector<std::pair<double, double>> ranges;
    for (const auto& [first, last] : msnav::formats::TraceStretches(peaks))
        ranges.push_back({peaks[first].mz, peaks[last - 1].mz});
    return ranges;
}

} // namespace

TEST(HostProfilePlot, ACompositeBreaksWhereItsSourcesBreak) {
    REQUIRE_MSNAV();
    const std::string composite = "Composite spectrum MS3 445.12,300.10";
    const auto ms2 =
        Ranges(CsvPeaks({"spectrum", ProfileRun(), "Average spectrum MS2 445.12 (2-4)", "--format", "csv"}));
    const auto ms3 = Ranges(
        CsvPeaks({"spectrum", ProfileRun(), "Average spectrum MS3 445.12,300.10 (3-5)", "--format", "csv"}));
    const auto sum = Ranges(CsvPeaks({"spectrum", ProfileRun(), composite, "--format", "csv"}));
    // Both counts are asserted before the stretches are indexed below. Two each are expected,
    // because each order has two centres.
    ASSERT_EQ(ms2.size(), 2u);
    ASSERT_EQ(ms3.size(), 2u);
    // One stretch of the composite for each stretch of its members, over the same m/z.
    const std::vector<std::pair<double, double>> expected = {ms3[0], ms2[0], ms3[1], ms2[1]};
    // The expected stretches are in rising m/z, with the two orders taking turns: around 150
    // (MS3), 200 (MS2), 250 (MS3) and 300 (MS2).
    ASSERT_EQ(sum.size(), expected.size());
    for (std::size_t i = 0; i < sum.size(); ++i) {
        // The tolerance is far below the 0.005 between the points of two scans, so a stretch that
        // begins or ends one point off fails.
        EXPECT_NEAR(sum[i].first, expected[i].first, 1e-9) << i;
        EXPECT_NEAR(sum[i].second, expected[i].second, 1e-9) << i;
    }
    const std::string png = OutputDir("profile plot") + "/composite.png";
    ProcessResult r = RunMsnav({"spectrum", ProfileRun(), composite, "--plot", png});
    EXPECT_EQ(r.status, 0) << r.err;
    // Only the file's existence is checked; where the trace breaks was settled above from the
    // numbers.
    EXPECT_TRUE(std::filesystem::exists(png));
}

// Profile points summed with centroid peaks make no trace: the text, the JSON document and the library
// entry call the sum centroid, and standard error says so once; sums of one kind stay as they are.
TEST(HostProfilePlot, ASumOfProfileAndCentroidScansIsCentroid) {
    REQUIRE_MSNAV();
    struct Case {
        std::vector<std::string> item;
        const char* scans;
        const char* dataType;
        const char* mixture; // "" for a sum of one kind
    };
    const Case cases[] = {
        {{"Average spectrum MS2 445.12 (2-6)"},
         "3 (2,4,6)",
         "centroid",
         "2 centroid and 1 profile scans summed"},
        {{"Composite spectrum MS3 445.12,300.10"},
         "5 (2-6)",
         "centroid",
         "2 centroid and 3 profile scans summed"},
        {{"Average spectrum MS3 445.12,300.10 (3-5)"}, "2 (3,5)", "profile", ""},
        {{"Average spectrum MS2 520.30 (8-10)"}, "2 (8,10)", "profile", ""},
        {{"--scan", "2"}, "1 (2)", "centroid", ""},
        {{"--scan", "4"}, "1 (4)", "profile", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item.back());
        std::vector<std::string> args = {"spectrum", MixedRun()};
        args.insert(args.end(), c.item.begin(), c.item.end());
        const ProcessResult text = ExitsZero(args);
        const std::string mixture = c.mixture;
        const std::string peaks =
            std::string(" (") + c.dataType + (mixture.empty() ? "" : ": " + mixture) + ")\n";
        EXPECT_NE(text.out.find(std::string("\nScans:   ") + c.scans + "\n"), std::string::npos) << text.out;
        EXPECT_NE(text.out.find(peaks), std::string::npos) << text.out;
        EXPECT_EQ(text.err, mixture.empty() ? ""
                                            : "msnav: warning: '" + c.item.back() + "': " + mixture +
                                                  "; the sum is reported and drawn as centroid peaks\n");
        args.insert(args.end(), {"--format", "json"});
        EXPECT_NE(ExitsZero(args).out.find(std::string("\"data_type\": \"") + c.dataType + "\""),
                  std::string::npos);
    }
    // The library entry and the exported run say the same of the mixed composite.
    const std::string composite = "Composite spectrum MS3 445.12,300.10";
    const std::string msp = ExitsZero({"export", MixedRun(), composite, "--format", "msp", "-o", "-"}).out;
    EXPECT_NE(msp.find(" Data=centroid"), std::string::npos) << msp;
    const std::string exported = OutputDir("mixed export") + "/composite.mzML";
    ExitsZero({"export", MixedRun(), composite, "-o", exported});
    const std::string mzml = msnavtest::ReadWholeFile(exported);
    EXPECT_NE(mzml.find("MS:1000127"), std::string::npos); // centroid spectrum
    EXPECT_EQ(mzml.find("MS:1000128"), std::string::npos); // profile spectrum
}
