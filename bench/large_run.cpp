#include "bench/large_run.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "tests/fixtures/RunBuilder.h"

namespace bench {
namespace {

// splitmix64 of the spectrum index: every scan is made on its own, in any order, the same every time.
std::uint64_t Mix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

struct Random {
    std::uint64_t state;
    double Uniform() { return (double)((state = Mix(state)) >> 11) / 9007199254740992.0; }
};

std::vector<fixtures::Peak> Peaks(Random& r, double low, double high, int count) {
    std::vector<fixtures::Peak> peaks;
    peaks.reserve((std::size_t)count);
    double step = (high - low) / count;
    double mz = low;
    for (int i = 0; i < count; ++i) {
        mz += step * (0.2 + 1.6 * r.Uniform());
        double intensity = std::round((100.0 + 1.0e5 * std::pow(r.Uniform(), 8.0)) * 10.0) / 10.0;
        peaks.push_back({std::round(mz * 1.0e4) / 1.0e4, intensity});
    }
    return peaks;
}

double Hundredths(double mass) {
    return std::round(mass * 100.0) / 100.0;
}

// The chain of the hard mix at data-dependent slot 1 to 9 of a cycle: precursors are taken three at a
// time in blocks of three cycles; slot 1 + 3p, 2 + 3p and 3 + 3p give the MS2, an MS3 and an MS4 of
// precursor p of the block. The MS3 is of the precursor's first fragment in the block's first and last
// cycle and of its second fragment in the middle one; the MS4 always descends from the first fragment.
std::vector<double> HardChain(std::size_t cycle, std::size_t slot) {
    const std::size_t precursor = (cycle / 3) * 3 + (slot - 1) / 3;
    const std::size_t stage = (slot - 1) % 3, repeat = cycle % 3;
    Random r{Mix(precursor * 104729 + 7)};
    const double ms2 = Hundredths(350.0 + 1200.0 * r.Uniform());
    const double first = Hundredths(150.0 + (ms2 - 160.0) * r.Uniform());
    const double second = Hundredths(150.0 + (ms2 - 160.0) * r.Uniform());
    const double ms4 = Hundredths(100.0 + (first - 110.0) * r.Uniform());
    if (stage == 0)
        return {ms2};
    if (stage == 1)
        return {ms2, repeat == 1 ? second : first};
    return {ms2, first, ms4};
}

// The chain of the plain mix: six MS2, two MS3, one MS4 of fresh precursors in every cycle.
std::vector<double> PlainChain(std::size_t cycle, std::size_t slot) {
    Random parent{Mix(cycle * 7919 + 13)};
    double ms2 = std::round((350.0 + 1200.0 * parent.Uniform()) * 100.0) / 100.0;
    double ms3 = std::round((150.0 + (ms2 - 160.0) * parent.Uniform()) * 100.0) / 100.0;
    double ms4 = std::round((100.0 + (ms3 - 110.0) * parent.Uniform()) * 100.0) / 100.0;
    if (slot <= 6)
        return {std::round((ms2 + 37.0 * (slot - 1)) * 100.0) / 100.0};
    if (slot <= 8)
        return {ms2, std::round((ms3 + 11.0 * (slot - 7)) * 100.0) / 100.0};
    return {ms2, ms3, ms4};
}

// Cycles of one survey scan and nine data-dependent scans.
fixtures::ScanSpec ScanAt(std::size_t i, ChainMix mix) {
    Random r{Mix(i)};
    std::size_t cycle = i / 10, slot = i % 10;
    double time = 0.5 + i * (90.0 / kLargeRunSpectra); // a 90-minute gradient
    if (slot == 0) {
        fixtures::ScanSpec s = fixtures::Ms1Scan(time, Peaks(r, 300.0, 2000.0, 3000));
        s.lowMz = 300.0;
        s.highMz = 2000.0;
        return s;
    }
    const std::vector<double> chain =
        mix == ChainMix::Hard ? HardChain(cycle, slot) : PlainChain(cycle, slot);
    double low = std::max(80.0, std::floor(chain.back() * 0.27));
    fixtures::ScanSpec s = fixtures::MsnScan(time, chain, Peaks(r, low, chain.back() + 10.0, 300));
    s.lowMz = low;
    s.highMz = std::ceil(chain.back() + 15.0);
    return s;
}

} // namespace

bool WriteLargeRun(const std::string& path, std::size_t spectra, ChainMix mix) {
    fixtures::RunSpec run;
    run.zlib = true;
    run.use64bit = true;
    run.indexed = true;
    run.timesInSeconds = true;
    return fixtures::WriteRun(
        run, spectra, [mix](std::size_t i) { return ScanAt(i, mix); }, path);
}

std::string LargeRunPath() {
    const char* env = std::getenv("MSNAV_BENCH_RUN");
    std::string path =
        env && *env ? env : (std::filesystem::temp_directory_path() / "msnav-bench-run.mzML").string();
    if (!std::filesystem::exists(path)) {
        std::fprintf(stderr, "writing the benchmark run to %s ...\n", path.c_str());
        if (!WriteLargeRun(path)) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            std::exit(1);
        }
    }
    return path;
}

} // namespace bench
