// The raw-file layer against the bare backend on the benchmark run (about 200,000 spectra): opening
// with the scan index, reading every scan's peaks, reading 1,000 random scans. Run with
// --benchmark_counters_tabular=true; set MSNAV_BENCH_RUN to use a run written before.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/bare_pass.h"
#include "bench/large_run.h"
#include "rawfile/rawfile.h"

namespace {

const std::string& RunPath() {
    static const std::string path = bench::LargeRunPath();
    return path;
}

// The same 1,000 spectrum positions for both sides.
std::vector<std::size_t> RandomPositions(std::size_t size) {
    std::vector<std::size_t> positions;
    std::uint64_t x = 88172645463325252ULL;
    for (int i = 0; i < 1000; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        positions.push_back((std::size_t)(x % size));
    }
    return positions;
}

// The layer's benchmarks run once with each reader: argument 0 the fast reader, 1 the reference reader.
void UseBackend(const benchmark::State& state) {
    RawfileSetBackend(state.range(0) == 0 ? RawfileBackend::Fast : RawfileBackend::Reference);
}

void OpenAndIndex_Layer(benchmark::State& state) {
    UseBackend(state);
    for (auto _ : state) {
        CRawfile file(CString(RunPath().c_str()), 0);
        benchmark::DoNotOptimize(file.GetVirtualMS()->GetRunHeader().RunHeader().nLastScan);
    }
}

void OpenAndIndex_Bare(benchmark::State& state) {
    for (auto _ : state) {
        bench::BareRun run(RunPath());
        benchmark::DoNotOptimize(run.ReadHeaders());
    }
}

void EveryScansPeaks_Layer(benchmark::State& state) {
    UseBackend(state);
    CRawfile file(CString(RunPath().c_str()), 0);
    CVirtualMS* ms = file.GetVirtualMS();
    long peaks = 0;
    for (auto _ : state) {
        for (int scan = ms->GetRunHeader().RunHeader().nFirstScan; scan != -1;
             scan = ms->GetNextScanIndex(scan, nullptr)) {
            std::unique_ptr<CRawScan> s(ms->GetScan(scan));
            peaks += s->GetNumPeaks();
        }
    }
    state.counters["peaks"] = (double)peaks / (double)state.iterations();
}

// The full pass with the scans named ahead (CVirtualMS::ReadAhead), fast reader: every scan's peaks in
// scan order, handed to this thread one by one. Argument: the run's reader threads (1 reads on this
// thread alone; 0, every processor). "digest" folds the bits of each scan's first and last peak, in
// order, so that the runs with different thread counts show they read the same (the tests compare
// every peak).
void EveryScansPeaksAhead_Layer(benchmark::State& state) {
    RawfileSetBackend(RawfileBackend::Fast);
    RawfileOptions options = RawfileDefaultOptions();
    options.readerThreads = (int)state.range(0);
    CRawfile file(CString(RunPath().c_str()), 0, options);
    CVirtualMS* ms = file.GetVirtualMS();
    std::vector<int> scans;
    for (int scan = ms->GetRunHeader().RunHeader().nFirstScan; scan != -1;
         scan = ms->GetNextScanIndex(scan, nullptr))
        scans.push_back(scan);
    long peaks = 0;
    std::uint64_t digest = 0;
    for (auto _ : state) {
        CScanReadAheadScope ahead(ms, scans);
        for (int scan : scans) {
            std::unique_ptr<CRawScan> s(ms->GetScan(scan));
            peaks += s->GetNumPeaks();
            // The first and the last peak of each scan: cheap enough to leave the pass its time.
            if (const int n = s->GetNumPeaks()) {
                const DataPeak* p = s->GetPeaks();
                for (const DataPeak* q : {p, p + n - 1}) {
                    std::uint64_t bits[2];
                    std::memcpy(bits, &q->dMass, 8);
                    std::memcpy(bits + 1, &q->dIntensity, 8);
                    digest = ((digest ^ bits[0]) * 0x100000001b3ULL ^ bits[1]) * 0x100000001b3ULL;
                }
            }
        }
    }
    state.counters["peaks"] = (double)peaks / (double)state.iterations();
    state.counters["digest"] = (double)(digest >> 12); // 52 bits: exact in a double
}

void EveryScansPeaks_Bare(benchmark::State& state) {
    bench::BareRun run(RunPath());
    benchmark::DoNotOptimize(run.ReadHeaders()); // as for the layer, whose open walks every header
    for (auto _ : state) {
        double sum = 0.0;
        for (std::size_t i = 0; i < run.Size(); ++i)
            sum += run.ReadPeaks(i);
        benchmark::DoNotOptimize(sum);
    }
}

void RandomScans_Layer(benchmark::State& state) {
    UseBackend(state);
    CRawfile file(CString(RunPath().c_str()), 0);
    CVirtualMS* ms = file.GetVirtualMS();
    std::vector<std::size_t> positions =
        RandomPositions((std::size_t)ms->GetRunHeader().RunHeader().nLastScan);
    for (auto _ : state)
        for (std::size_t p : positions) {
            std::unique_ptr<CRawScan> s(ms->GetScan((int)p + 1)); // scan numbers run from 1
            benchmark::DoNotOptimize(s->GetNumPeaks());
        }
}

// The backend has walked every header before, as it has for the layer (which builds its index so).
void RandomScans_Bare(benchmark::State& state) {
    bench::BareRun run(RunPath());
    benchmark::DoNotOptimize(run.ReadHeaders());
    std::vector<std::size_t> positions = RandomPositions(run.Size());
    for (auto _ : state)
        for (std::size_t p : positions)
            benchmark::DoNotOptimize(run.ReadPeaks(p));
}

} // namespace

BENCHMARK(OpenAndIndex_Bare)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(OpenAndIndex_Layer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(EveryScansPeaks_Bare)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(2);
BENCHMARK(EveryScansPeaks_Layer)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(2);
BENCHMARK(EveryScansPeaksAhead_Layer)
    ->Arg(1)
    ->Arg(4)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseRealTime();
BENCHMARK(RandomScans_Bare)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);
BENCHMARK(RandomScans_Layer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);

BENCHMARK_MAIN();
