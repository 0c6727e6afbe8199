// Writes the run the view's benchmark browses: one MS1 profile scan of a million points, then 200,000
// small MS1 scans (the chromatogram's points) with an MS2 scan after every hundredth, so that the tree
// has items. Usage: make_view_run OUT.mzML [MS1_SCANS] [PROFILE_POINTS]
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "tests/fixtures/RunBuilder.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_view_run OUT.mzML [MS1_SCANS] [PROFILE_POINTS]\n");
        return 2;
    }
    const std::size_t ms1 = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 200000;
    const std::size_t points = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 1000000;
    const std::size_t every = 100; // an MS2 scan after every hundredth MS1 scan
    const std::size_t count = 1 + ms1 + ms1 / every;
    fixtures::RunSpec run;
    run.zlib = true;
    const double minutes = 90.0;
    auto scanAt = [&](std::size_t index) {
        if (index == 0) {
            std::vector<fixtures::Peak> peaks(points);
            for (std::size_t i = 0; i < points; ++i)
                peaks[i] = {100.0 + (double)i * 1900.0 / (double)points,
                            1000.0 + 900.0 * std::sin((double)i / 500.0) + (i % 7919 == 0 ? 50000.0 : 0.0)};
            fixtures::ScanSpec scan = fixtures::Ms1Scan(0.01, std::move(peaks));
            scan.profile = true;
            return scan;
        }
        const std::size_t k = index - 1;
        const std::size_t cycle = k / (every + 1), step = k % (every + 1);
        const double time = 0.02 + minutes * (double)k / (double)count;
        const double mz = 400.0 + (double)(cycle % 50) * 10.0;
        if (step == every)
            return fixtures::MsnScan(time, {mz}, {{150.0, 20.0}, {mz - 18.0, 80.0}});
        const double height = 1e6 * (1.0 + std::sin((double)k / 300.0));
        return fixtures::Ms1Scan(
            time, {{mz - 50.0, height / 3}, {mz, height}, {mz + 1.0, height / 2}, {mz + 50.0, 10.0}});
    };
    return fixtures::WriteRun(run, count, scanAt, argv[1]) ? 0 : 1;
}
