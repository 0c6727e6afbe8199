// The engine's computations that read many scans, on one thread and on many (the run's reader threads:
// argument 1, or 0 for every processor): every tenth total composite and composite of the run, as a
// library export rebuilds them, after discovery and the tree with its scan items (as `msnav spectrum`
// and `msnav export --all` fill it). "digest" folds the bits of every result's peaks, so that the runs
// show they computed the same. Set MSNAV_BENCH_RUN to a run written before (bench/README.md).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "afx/afx.h"
#include "bench/large_run.h"
#include "engine/MSnData.h"
#include "rawfile/rawfile.h"

namespace {

bool StartsWith(const CString& text, const wchar_t* prefix) {
    return std::wcsncmp(text, prefix, std::wcslen(prefix)) == 0;
}

// Argument 0: the kind (0 total composites, 1 composites); argument 1: reader threads.
void BM_RebuildEvery(benchmark::State& state) {
    CFrameWnd frame;
    frame.Create(nullptr, L"main");
    CWinApp app;
    app.m_pMainWnd = &frame;
    CTreeCtrl tree;
    tree.Create(TVS_HASLINES, CRect(0, 0, 1, 1), &frame, 1);
    RawfileOptions options = RawfileDefaultOptions();
    options.readerThreads = (int)state.range(1);
    CRawfile file(CString(bench::LargeRunPath().c_str()), 0, options);
    CMSnData engine(&tree);
    engine.SetIncludeSingleScanState(true);
    engine.SetAnalysisInfo(&file, 0.5f, 0, 0.0, 0.0);
    engine.Search();
    engine.FillTree();
    const wchar_t* prefix = state.range(0) == 0 ? L"Total composite spectrum" : L"Composite spectrum";
    std::vector<CString> labels;
    // Every tenth: the label look-ups of a whole library take minutes of their own.
    for (int i = 0, found = 0; i < engine.GetProcessingFilters()->GetSize(); ++i)
        if (StartsWith(engine.GetProcessingFilters()->GetAt(i), prefix) && found++ % 10 == 0)
            labels.push_back(engine.GetProcessingFilters()->GetAt(i));
    std::uint64_t digest = 0;
    double scans = 0;
    for (auto _ : state) {
        for (CString& label : labels) {
            int n = 0, first = 0, last = 0;
            double firstTime = 0.0, lastTime = 0.0;
            std::unique_ptr<CRawScan> scan(
                engine.UseMSnFilter(&file, &label, n, first, last, firstTime, lastTime));
            if (!scan)
                continue;
            scans += n;
            for (int i = 0; i < scan->GetNumPeaks(); ++i) {
                std::uint64_t bits[2];
                std::memcpy(bits, &scan->GetPeaks()[i].dMass, 8);
                std::memcpy(bits + 1, &scan->GetPeaks()[i].dIntensity, 8);
                digest = ((digest ^ bits[0]) * 0x100000001b3ULL ^ bits[1]) * 0x100000001b3ULL;
            }
        }
    }
    state.counters["spectra"] = (double)labels.size();
    state.counters["scans"] = scans / (double)state.iterations();
    state.counters["digest"] = (double)(digest >> 12);
    engine.SetAnalysisInfo(static_cast<CRawfile*>(nullptr), 0.5f, 0, 0.0, 0.0);
    app.m_pMainWnd = nullptr;
}

} // namespace

BENCHMARK(BM_RebuildEvery)
    ->ArgNames({"composite", "threads"})
    ->Args({0, 1})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Args({1, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(2)
    ->UseRealTime();

BENCHMARK_MAIN();
