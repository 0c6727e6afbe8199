// msnav export --all composes its records on worker threads and shares the averages that several
// composites and total composites are made of: the file is the same, byte for byte, on one thread and
// on several, and each record is the one the spectrum's own export writes.
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "HostRuns.h"
#include "MsnavProcess.h"
#include "tests/fixtures/RunBuilder.h"
#include "tests/support/Files.h"

using namespace hosttest;

namespace {

// Thirty MS2 precursors, each measured in three cycles a few scans apart: its MS2 scans (an average
// that the MS3 and MS4 composites under it and its total composite share), two MS3 branches (one
// centroid, one profile) and an MS4 below the first, and a precursor 0.3 m/z off every third that
// joins it at the run's tolerance. Enough records that many are in flight at once.
std::string SharedMembersRun() {
    fixtures::RunSpec run;
    double time = 0.1;
    auto next = [&] { return time += 0.01; };
    for (int p = 0; p < 30; ++p) {
        const double ms2 = 400.0 + 7.31 * p, ms3 = 150.0 + 3.17 * p, deep = 120.0 + 1.13 * p;
        for (int cycle = 0; cycle < 3; ++cycle) {
            const double f = 1.0 + cycle + p % 4;
            run.scans.push_back(fixtures::Ms1Scan(next(), {{ms2, 1000.0 * f}}));
            run.scans.push_back(fixtures::MsnScan(next(), {ms2}, {{ms3, 40 * f}, {ms2 - 18.0, 25.5 + p}}));
            run.scans.push_back(
                fixtures::MsnScan(next(), {ms2, ms3}, {{deep, 30 * f}, {ms3 - 17.0, 12.25 * cycle + 1}}));
            fixtures::ScanSpec profile = fixtures::MsnScan(next(), {ms2, ms3 + 40.0},
                                                           {{100.0, 5 * f}, {100.5, 9.0}, {101.0, 2.0 + p}});
            profile.profile = true;
            run.scans.push_back(profile);
            run.scans.push_back(
                fixtures::MsnScan(next(), {ms2, ms3, deep}, {{90.0 + p, 7 * f}, {99.5, 3.0}}));
            if (p % 3 == 0)
                run.scans.push_back(fixtures::MsnScan(next(), {ms2 + 0.3}, {{ms3, 11.0 * f}, {210.0, 4.0}}));
        }
    }
    const std::string path = fixtures::TempPath("shared members.mzML");
    if (!fixtures::WriteRun(run, path))
        throw std::runtime_error("cannot write " + path);
    return path;
}

std::string Exported(const std::string& run, const std::string& out, std::vector<std::string> options) {
    std::vector<std::string> args = {"export", run, "-o", out};
    args.insert(args.end(), options.begin(), options.end());
    ExitsZero(args);
    return msnavtest::ReadWholeFile(out);
}

} // namespace

TEST(HostExportThreads, OneThreadAndManyWriteTheSameBytes) {
    REQUIRE_MSNAV();
    const std::string run = SharedMembersRun(), dir = OutputDir("export threads");
    for (const std::string format : {"mgf", "msp", "mzML"})
        for (const std::string kind : {"composite,total", "all"}) {
            const std::string one =
                Exported(run, dir + "/one." + format, {"--all", "--kind", kind, "--threads", "1"});
            ASSERT_GT(one.size(), 10000u) << format << " " << kind;
            EXPECT_EQ(Exported(run, dir + "/four." + format, {"--all", "--kind", kind, "--threads", "4"}),
                      one)
                << format << " " << kind;
            EXPECT_EQ(Exported(run, dir + "/every." + format, {"--all", "--kind", kind}), one)
                << format << " " << kind;
        }
}

// The records of shared averages are those of each spectrum exported on its own, which sums its
// members afresh.
TEST(HostExportThreads, SharedMembersGiveTheRecordsOfEachSpectrumOnItsOwn) {
    REQUIRE_MSNAV();
    const std::string run = SharedMembersRun(), dir = OutputDir("export shared members");
    const std::string library = Exported(run, dir + "/all.mgf", {"--all", "--kind", "all"});
    std::vector<std::string> labels;
    std::istringstream filters(ExitsZero({"filters", run}).out);
    for (std::string line; std::getline(filters, line);)
        labels.push_back(line);
    ASSERT_GT(labels.size(), 100u);
    // The labels of the first precursors and of one further on, whose members earlier records shared.
    std::vector<std::string> checked(labels.begin(), labels.begin() + 12);
    checked.insert(checked.end(), labels.end() - 8, labels.end());
    for (const std::string& label : checked) {
        const std::string block = Exported(run, dir + "/one record.mgf", {label});
        EXPECT_NE(library.find(block), std::string::npos) << label;
    }
}
