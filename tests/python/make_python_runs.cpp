// Writes the runs the Python tests and the workflow test work on, into a folder:
//
//   make_python_runs DIR            small run, MS2-only run, profile run, run of one MS4 chain, run
//                                   of shared average labels (tests/fixtures/TreeItemRuns.h)
//   make_python_runs DIR --cohort N N runs of one study: the same precursors at shifted times and
//                                   intensities, one more precursor in every other run
//
// Peaks sit at m/z values and intensities that sum and average exactly, so that the tests compare
// numbers without tolerances.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/fixtures/RunBuilder.h"
#include "tests/fixtures/TreeItemRuns.h"

namespace {

using fixtures::Peak;
using fixtures::RunSpec;
using fixtures::ScanSpec;

ScanSpec Scan(int order, double time, std::vector<double> chain, std::vector<Peak> peaks) {
    ScanSpec scan;
    scan.msOrder = order;
    scan.time = time;
    scan.chain = std::move(chain);
    scan.peaks = std::move(peaks);
    return scan;
}

// MS2 scans of 445.12 (2, 6, 10), MS3 chains 445.12/300.10 (3, 7) and 445.12/250.05 (4), a lone MS2
// scan of 520.30 (8) and one of 445.52 (11), which joins 445.12 only at a tolerance of 0.4 or more.
RunSpec SmallRun() {
    RunSpec run;
    run.massResolution = 0.3;
    std::vector<Peak> survey = {{350.0, 1000.0}, {445.125, 5000.0}, {520.25, 800.0}};
    run.scans = {
        Scan(1, 0.10, {}, survey),
        Scan(2, 0.20, {445.12}, {{150.5, 100}, {445.125, 300}, {600.25, 60}}),
        Scan(3, 0.30, {445.12, 300.10}, {{120.25, 50}, {300.125, 400}, {410.5, 10}}),
        Scan(3, 0.40, {445.12, 250.05}, {{110.5, 70}, {250.0625, 140}}),
        Scan(1, 0.50, {}, survey),
        Scan(2, 0.60, {445.12}, {{150.5, 200}, {445.125, 600}, {600.25, 90}}),
        Scan(3, 0.70, {445.12, 300.10}, {{120.25, 150}, {300.125, 200}, {410.5, 30}}),
        Scan(2, 0.80, {520.30}, {{200.5, 40}, {520.25, 80}}),
        Scan(1, 0.90, {}, survey),
        Scan(2, 1.00, {445.12}, {{150.5, 300}, {445.125, 900}, {600.25, 120}}),
        Scan(2, 1.10, {445.52}, {{150.5, 30}, {445.5, 60}}),
    };
    return run;
}

// Only MS2 scans: averages and no composites.
RunSpec Ms2OnlyRun() {
    RunSpec run;
    run.scans = {
        Scan(1, 0.1, {}, {{300.0, 100.0}, {612.5, 400.0}}),
        Scan(2, 0.2, {612.35}, {{150.25, 10}, {300.5, 20}}),
        Scan(2, 0.3, {700.10}, {{200.5, 5}}),
        Scan(2, 0.4, {612.35}, {{150.25, 30}, {300.5, 40}}),
    };
    return run;
}

// Profile MS2 and MS3 scans, zlib-compressed arrays, times in seconds.
RunSpec ProfileRun() {
    RunSpec run;
    run.zlib = true;
    run.timesInSeconds = true;
    std::vector<Peak> trace = {{400.0, 0}, {400.125, 50}, {400.25, 100}, {400.375, 50}, {400.5, 0}};
    run.scans = {Scan(1, 0.5, {}, {{500.0, 100.0}}), Scan(2, 0.6, {500.25}, trace),
                 Scan(3, 0.7, {500.25, 400.25}, trace), Scan(2, 0.8, {500.25}, trace)};
    for (ScanSpec& scan : run.scans)
        scan.profile = scan.msOrder > 1;
    return run;
}

// One MS4 chain measured twice, with its MS2 and MS3 stages.
RunSpec DeepRun() {
    RunSpec run;
    run.firstScanNumber = 100;
    for (int cycle = 0; cycle < 2; ++cycle) {
        const double t = 1.0 + cycle;
        const double f = 1.0 + cycle;
        run.scans.push_back(Scan(1, t, {}, {{788.9, 1000.0}}));
        run.scans.push_back(Scan(2, t + 0.1, {788.90}, {{650.375, 100 * f}, {700.5, 20 * f}}));
        run.scans.push_back(Scan(3, t + 0.2, {788.90, 650.40}, {{520.25, 80 * f}, {600.5, 8 * f}}));
        run.scans.push_back(Scan(4, t + 0.3, {788.90, 650.40, 520.30}, {{300.5, 40 * f}, {410.25, 4 * f}}));
    }
    return run;
}

// Run `index` of a cohort: precursors 445.12 (with an MS3 stage) and 612.35 in every run, 733.40 in
// every other run; times and intensities shifted from run to run.
RunSpec CohortRun(int index) {
    RunSpec run;
    const double shift = 0.05 * index;
    const double f = 1.0 + index;
    for (int cycle = 0; cycle < 3; ++cycle) {
        const double t = 0.5 + cycle + shift;
        run.scans.push_back(Scan(1, t, {}, {{445.125, 5000.0}, {612.25, 900.0}}));
        run.scans.push_back(Scan(2, t + 0.1, {445.12}, {{150.5, 100 * f}, {300.125, 50 * f}}));
        run.scans.push_back(Scan(3, t + 0.2, {445.12, 300.10}, {{120.25, 10 * f}, {200.5, 20 * f}}));
        run.scans.push_back(Scan(2, t + 0.3, {612.35}, {{210.25, 30 * f}, {400.5, 60 * f}}));
        if (index % 2 == 1)
            run.scans.push_back(Scan(2, t + 0.4, {733.40}, {{250.5, 5 * f}}));
    }
    return run;
}

bool Write(const RunSpec& run, const std::filesystem::path& path) {
    if (fixtures::WriteRun(run, path.string()))
        return true;
    std::fprintf(stderr, "make_python_runs: cannot write %s\n", path.c_str());
    return false;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 && !(argc == 4 && std::string(argv[2]) == "--cohort")) {
        std::fprintf(stderr, "usage: make_python_runs DIR [--cohort N]\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (argc == 4) {
        const int count = std::atoi(argv[3]);
        for (int i = 0; i < count; ++i)
            if (!Write(CohortRun(i), dir / ("cohort_" + std::to_string(i + 1) + ".mzML")))
                return 1;
        return 0;
    }
    return Write(SmallRun(), dir / "small.mzML") && Write(Ms2OnlyRun(), dir / "ms2only.mzML") &&
                   Write(ProfileRun(), dir / "profile.mzML") && Write(DeepRun(), dir / "deep.mzML") &&
                   Write(fixtures::SharedAverageLabelsRun(), dir / "shared.mzML")
               ? 0
               : 1;
}
