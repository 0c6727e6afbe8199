// Discovery and tree filling at scale.
//
// BM_HeaderPass opens the large generated run (the raw-file layer builds its scan index from the spectrum
// headers) and closes it again; BM_Discovery is Search from the path, so it includes that same pass;
// BM_Walk is the walk of Search alone on a file that is already open; BM_RetrieveAndFill is the host's
// whole first step: RetrieveMSnInfo and FillTree on an open file.
//
// BM_FillTree fills the host's tree by mass (sorted, without and with scan items) from the experiments
// of the first 50,000, 100,000 and 200,000 spectra of that run: the time per spectrum should stay flat
// as the run grows.
#include <benchmark/benchmark.h>

#include <vector>

#include "afx/afx.h"
#include "bench/large_run.h"
#include "engine/MSnData.h"
#include "engine/MSnExperiment.h"
#include "rawfile/rawfile.h"

namespace {

// Opens the engine's experiment list to the benchmark.
struct Engine : CMSnData {
    using CMSnData::CMSnData;
    using CMSnData::m_pExperiments;
};

// The large benchmark run of 200,000 spectra (bench/README.md), written first unless MSNAV_BENCH_RUN
// names one written before.
const CString& RunPath() {
    static const CString path(bench::LargeRunPath().c_str());
    return path;
}

// Argument 0 reads with the fast reader, 1 with the reference reader.
void UseBackend(const benchmark::State& state) {
    RawfileSetBackend(state.range(0) == 0 ? RawfileBackend::Fast : RawfileBackend::Reference);
}

void BM_HeaderPass(benchmark::State& state) {
    UseBackend(state);
    for (auto _ : state) {
        CRawfile file(RunPath(), 0);
        benchmark::DoNotOptimize(file.GetVirtualMS());
    }
}

void BM_Discovery(benchmark::State& state) {
    UseBackend(state);
    int experiments = 0;
    for (auto _ : state) {
        Engine engine;
        engine.SetAnalysisInfo(RunPath(), 0.5f, 0, 0.0, 0.0);
        engine.Search();
        experiments = engine.m_pExperiments->GetSize();
    }
    state.counters["experiments"] = experiments;
}

void BM_Walk(benchmark::State& state) {
    UseBackend(state);
    CRawfile file(RunPath(), 0);
    for (auto _ : state) {
        Engine engine;
        engine.SetAnalysisInfo(&file, 0.5f, 0, 0.0, 0.0);
        engine.Search();
        benchmark::DoNotOptimize(engine.m_pExperiments->GetSize());
    }
}

void BM_RetrieveAndFill(benchmark::State& state) {
    CFrameWnd frame;
    frame.Create(nullptr, L"main");
    CWinApp app;
    app.m_pMainWnd = &frame;
    CTreeCtrl tree;
    tree.Create(TVS_HASLINES, CRect(0, 0, 1, 1), &frame, 1);
    UseBackend(state);
    CRawfile file(RunPath(), 0);
    for (auto _ : state) {
        Engine engine(&tree);
        engine.RetrieveMSnInfo(&file);
        engine.FillTree();
        benchmark::DoNotOptimize(tree.GetCount());
    }
    state.counters["items"] = (double)tree.GetCount();
}

// The experiments of the first spectra of the large run: the run's spectra are evenly spaced in time
// (0.5 minutes plus 90 minutes over 200,000 spectra), so a time window ending between spectra N and
// N + 1 takes the first N.
void BM_FillTree(benchmark::State& state) {
    static CRawfile file(RunPath(), 0);
    const long spectra = state.range(0);
    const double end = spectra >= (long)bench::kLargeRunSpectra
                           ? 0.0
                           : 0.5 + ((double)spectra - 0.5) * (90.0 / (double)bench::kLargeRunSpectra);
    CFrameWnd frame;
    frame.Create(nullptr, L"main");
    CTreeCtrl tree;
    tree.Create(TVS_HASLINES, CRect(0, 0, 1, 1), &frame, 1);
    Engine engine(&tree);
    engine.SetAnalysisInfo(&file, 0.5f, 0, 0.0, end);
    engine.Search();
    engine.SetIncludeSingleScanState(state.range(1) != 0);
    for (auto _ : state) {
        engine.FillTree();
        benchmark::DoNotOptimize(tree.GetCount());
    }
    state.counters["experiments"] = engine.m_pExperiments->GetSize();
    state.counters["items"] = (double)tree.GetCount();
    state.SetItemsProcessed(state.iterations() * spectra); // spectra per second
}

const std::vector<long> kSpectra{50000, 100000, 200000};

BENCHMARK(BM_HeaderPass)->ArgName("reference")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Discovery)->ArgName("reference")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Walk)->ArgName("reference")->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RetrieveAndFill)->ArgName("reference")->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillTree)
    ->ArgNames({"spectra", "scans"})
    ->ArgsProduct({kSpectra, {0, 1}})
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
