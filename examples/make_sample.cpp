// Writes the bundled sample run (examples/sample.mzML): a short LC run of survey scans and data-
// dependent MS2, MS3 and MS4 scans, described in examples/README.md. The output is the same on every
// machine: peaks come from a fixed-seed generator of our own, not from the standard library's
// distributions.
//
//   make_sample <output.mzML>          writes the run
//   make_sample <output.mzML> --list   also prints the scan table that README.md shows
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tests/fixtures/RunBuilder.h"

using fixtures::Peak;
using fixtures::RunSpec;
using fixtures::ScanSpec;

namespace {

// xorshift64*: small, fast and identical everywhere.
class Random {
public:
    explicit Random(std::uint64_t seed) : m_state(seed ? seed : 1) {}
    double Uniform() { // [0, 1)
        m_state ^= m_state >> 12;
        m_state ^= m_state << 25;
        m_state ^= m_state >> 27;
        return (double)((m_state * 2685821657736338717ULL) >> 11) / 9007199254740992.0;
    }

private:
    std::uint64_t m_state;
};

double Round4(double v) {
    return std::round(v * 10000.0) / 10000.0;
}

std::uint64_t Seed(const std::vector<double>& chain) {
    std::uint64_t seed = 1469598103934665603ULL;
    for (double m : chain)
        seed = (seed ^ (std::uint64_t)std::llround(m * 100.0)) * 1099511628211ULL;
    return seed;
}

// The fragment pattern of a chain: the same for every repeat of it (so that averages mean something),
// with a little noise per scan. The masses of the chain's next stages are strong peaks of the pattern.
std::vector<Peak> FragmentPeaks(const std::vector<double>& chain, const std::vector<double>& children,
                                int count, Random& noise) {
    Random pattern(Seed(chain));
    double precursor = chain.back();
    double low = std::max(80.0, std::floor(precursor * 0.27));
    std::map<double, double> peaks;
    for (int i = 0; i < count; ++i) {
        double mz = Round4(low + (precursor + 10.0 - low) * pattern.Uniform());
        double base = 50.0 + 20000.0 * std::pow(pattern.Uniform(), 6.0);
        peaks[mz] += base * (0.85 + 0.3 * noise.Uniform());
    }
    for (double child : children)
        peaks[child] += 60000.0 * (0.9 + 0.2 * noise.Uniform());
    std::vector<Peak> out;
    for (const auto& [mz, intensity] : peaks)
        out.push_back({mz, std::round(intensity * 10.0) / 10.0});
    return out;
}

std::vector<Peak> SurveyPeaks(const std::vector<double>& precursors, int count, Random& random) {
    std::map<double, double> peaks;
    for (int i = 0; i < count; ++i) {
        double mz = Round4(300.0 + 1700.0 * random.Uniform());
        peaks[mz] += 100.0 + 50000.0 * std::pow(random.Uniform(), 8.0);
    }
    for (double p : precursors)
        peaks[p] += 400000.0 * (0.5 + random.Uniform());
    std::vector<Peak> out;
    for (const auto& [mz, intensity] : peaks)
        out.push_back({mz, std::round(intensity * 10.0) / 10.0});
    return out;
}

// The chains that the run measures, by name (see README.md).
const std::map<std::string, std::vector<double>> kChains = {
    {"A2", {445.12}},          {"A3a", {445.12, 300.10}}, {"A4", {445.12, 300.10, 200.05}},
    {"A3b", {445.12, 356.18}}, {"B2", {523.28}},          {"B3", {523.28, 410.20}},
    {"C2", {612.35}},          {"C2'", {612.71}}, // within 0.5 of C2: the two merge into one experiment
    {"D2", {788.90}},          {"D3", {788.90, 650.40}},  {"D4", {788.90, 650.40, 520.30}},
    {"E2", {955.47}},          {"F2", {1022.05}},         {"F3", {1022.05, 701.33}},
};

// The masses of the next stages measured after a chain, which its spectrum shows as strong peaks.
std::vector<double> Children(const std::vector<double>& chain) {
    std::vector<double> children;
    for (const auto& [name, other] : kChains)
        if (other.size() == chain.size() + 1 && std::equal(chain.begin(), chain.end(), other.begin()))
            children.push_back(other.back());
    return children;
}

// Each cycle: one survey scan, then the data-dependent scans in this order.
const std::vector<std::vector<std::string>> kCycles = {
    {},
    {},
    {},
    {"A2", "A3a", "A4", "B2"},
    {"D2", "D3", "D4", "C2"},
    {"A2", "A3b", "B2", "B3"},
    {"D2", "D3", "C2'", "E2"},
    {"A2", "A3a", "A4", "A3b"},
    {"B2", "B3", "D2", "D3", "D4"},
    {"A3a", "C2", "C2'", "F2", "F3"},
    {},
    {},
};

RunSpec SampleRun(std::vector<std::string>& names) {
    RunSpec run;
    run.zlib = true;
    run.use64bit = true;
    run.indexed = true;
    run.timesInSeconds = true; // as most converters write them
    run.instrumentModel = "Hybrid IT-FT";
    run.startTimeStamp = "2008-03-03T10:15:00Z";
    Random noise(20080303);
    double time = 12.0; // minutes; every scan's time is rounded to 0.01
    for (const std::vector<std::string>& cycle : kCycles) {
        std::vector<double> surveyed;
        for (const std::string& name : cycle)
            surveyed.push_back(kChains.at(name).front());
        time = std::round(time * 100.0) / 100.0;
        ScanSpec survey = fixtures::Ms1Scan(time, SurveyPeaks(surveyed, 900, noise));
        survey.lowMz = 300.0;
        survey.highMz = 2000.0;
        survey.profile = false;
        run.scans.push_back(survey);
        names.push_back("MS1");
        time += 0.02;
        for (const std::string& name : cycle) {
            const std::vector<double>& chain = kChains.at(name);
            time = std::round(time * 100.0) / 100.0;
            ScanSpec scan = fixtures::MsnScan(time, chain, FragmentPeaks(chain, Children(chain), 240, noise));
            scan.lowMz = std::max(80.0, std::floor(chain.back() * 0.27));
            scan.highMz = std::ceil(chain.back() + 15.0);
            scan.selectedIonOffset = 0.003; // refined selected ions, as instruments report them
            run.scans.push_back(scan);
            names.push_back(name);
            time += 0.03;
        }
        time += 0.35;
    }
    return run;
}

void PrintTable(const RunSpec& run, const std::vector<std::string>& names) {
    std::printf("| Scan | Time (min) | Order | Chain | Name |\n|---|---|---|---|---|\n");
    for (std::size_t i = 0; i < run.scans.size(); ++i) {
        const ScanSpec& s = run.scans[i];
        std::string chain;
        for (double m : s.chain)
            chain +=
                (chain.empty() ? "" : " / ") + std::to_string(m).substr(0, std::to_string(m).find('.') + 3);
        std::printf("| %zu | %.2f | MS%d | %s | %s |\n", i + run.firstScanNumber, s.time, s.msOrder,
                    chain.empty() ? "-" : chain.c_str(), names[i].c_str());
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_sample <output.mzML> [--list]\n");
        return 2;
    }
    std::vector<std::string> names;
    RunSpec run = SampleRun(names);
    if (!fixtures::WriteRun(run, argv[1])) {
        std::fprintf(stderr, "make_sample: cannot write %s\n", argv[1]);
        return 1;
    }
    if (argc > 2 && std::string(argv[2]) == "--list")
        PrintTable(run, names);
    return 0;
}
