// Opening and reading the benchmark run: this library's fast mzML reader against ProteoWizard's reader
// (the bare backend pass, and the raw-file layer over it as the reference backend), and against reading
// the file. The fast reader's header pass also runs on one thread alone.
//
//   fast_reader_bench [RUN.mzML] [Google Benchmark options]
//
// Without a run it uses the benchmark run (bench/large_run.h: $MSNAV_BENCH_RUN, written first when
// missing). Every case runs once, in a child process of its own, so that its time and its peak memory
// are its own; the file is read once first so that every case finds it in the page cache. After the
// cases, a table puts them side by side with the goals of the fast reader.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/bare_pass.h"
#include "bench/large_run.h"
#include "platform/rawfile/src/fast/reader.h"
#include "rawfile/rawfile.h"

namespace {

std::string g_run;

struct Counts {
    long scans = 0;
    long peaks = 0;
};

struct Result {
    bool ok = false;
    double seconds = 0.0;
    double cpuSeconds = 0.0;
    double peakMegabytes = 0.0;
    Counts counts;
};
std::map<std::string, Result> g_results;

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Runs work in a child process: its wall time (measured in the child), its processor time and peak
// resident size (from the kernel's accounting of the child).
Result InChild(const std::function<bool(Counts&)>& work) {
    Result result;
    int fds[2];
    if (pipe(fds) != 0)
        return result;
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        struct Message {
            bool ok;
            double seconds;
            Counts counts;
        } message{};
        double start = Now();
        try {
            message.ok = work(message.counts);
        } catch (...) {
            message.ok = false;
        }
        message.seconds = Now() - start;
        ssize_t written = write(fds[1], &message, sizeof message);
        _exit(written == (ssize_t)sizeof message ? 0 : 1);
    }
    close(fds[1]);
    struct {
        bool ok;
        double seconds;
        Counts counts;
    } message{};
    ssize_t got = read(fds[0], &message, sizeof message);
    close(fds[0]);
    int status = 0;
    struct rusage usage {};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid)
        return result;
    result.ok = got == (ssize_t)sizeof message && message.ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    result.seconds = message.seconds;
    result.counts = message.counts;
    result.cpuSeconds = (double)usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 +
                        (double)usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
    result.peakMegabytes = (double)usage.ru_maxrss / 1024.0;
    return result;
}

// A plain read of the file as a user would time one: cat into /dev/null (a read loop of our own would
// be a slower yardstick than the system's tool).
bool PlainRead(Counts& counts) {
    std::string quoted = "'";
    for (char c : g_run)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    quoted += "'";
    const int status = std::system(("exec cat -- " + quoted + " >/dev/null").c_str());
    counts.peaks = 0;
    return status == 0;
}

// The layer's own walk over a run: every scan's index entry and event; with peaks, every scan read.
bool LayerPass(RawfileBackend backend, bool peaks, Counts& counts) {
    RawfileSetBackend(backend);
    CRawfile file(CString(g_run.c_str()), 0);
    CVirtualMS* ms = file.GetVirtualMS();
    if (file.GetOpenError() || !ms)
        return false;
    for (int s = ms->GetRunHeader().RunHeader().nFirstScan; s != -1; s = ms->GetNextScanIndex(s, nullptr)) {
        CScanEvent event = ms->GetScanEvent(ms->GetScanIndex(s));
        benchmark::DoNotOptimize(event.NumReactions());
        if (peaks) {
            std::unique_ptr<CRawScan> scan(ms->GetScan(s));
            counts.peaks += scan->GetNumPeaks();
        }
        ++counts.scans;
    }
    return true;
}

// ProteoWizard on its own (the bare pass), each the fastest way it offers: every spectrum's header; with
// peaks, every spectrum with its arrays in one pass (no header pass first).
bool BarePass(bool peaks, Counts& counts) {
    bench::BareRun run(g_run);
    counts.scans = (long)run.Size();
    if (!peaks) {
        benchmark::DoNotOptimize(run.ReadHeaders());
        return true;
    }
    double sum = 0.0;
    for (std::size_t i = 0; i < run.Size(); ++i)
        sum += run.ReadPeaks(i);
    benchmark::DoNotOptimize(sum);
    return true;
}

// Runs work `runs` times and keeps the fastest run (the machine may be shared: the fastest run is the
// one least disturbed), with the highest peak memory of all runs.
Result Best(const std::function<bool(Counts&)>& work, int runs) {
    Result best;
    double peak = 0.0;
    for (int i = 0; i < runs; ++i) {
        Result r = InChild(work);
        if (!r.ok)
            return r;
        peak = std::max(peak, r.peakMegabytes);
        if (i == 0 || r.seconds < best.seconds)
            best = r;
    }
    best.peakMegabytes = peak;
    return best;
}

void Register(const std::string& name, std::function<bool(Counts&)> work, int runs) {
    benchmark::RegisterBenchmark(name.c_str(),
                                 [name, work, runs](benchmark::State& state) {
                                     for (auto _ : state) {
                                         Result r = Best(work, runs);
                                         g_results[name] = r;
                                         if (!r.ok) {
                                             state.SkipWithError("the case failed");
                                             break;
                                         }
                                         state.SetIterationTime(r.seconds);
                                         state.counters["cpu_s"] = r.cpuSeconds;
                                         state.counters["peak_MB"] = r.peakMegabytes;
                                         state.counters["scans"] = (double)r.counts.scans;
                                         state.counters["peaks"] = (double)r.counts.peaks;
                                     }
                                 })
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

void Table() {
    auto get = [](const char* name) -> const Result* {
        auto it = g_results.find(name);
        return it != g_results.end() && it->second.ok ? &it->second : nullptr;
    };
    std::printf("\n%-34s %10s %10s %10s %10s\n", "case", "wall s", "cpu s", "peak MB", "scans");
    for (const auto& [name, r] : g_results)
        std::printf("%-34s %10.3f %10.3f %10.1f %10ld%s\n", name.c_str(), r.seconds, r.cpuSeconds,
                    r.peakMegabytes, r.counts.scans, r.ok ? "" : "  (failed)");
    auto ratio = [&](const char* what, const char* a, const char* b, double goal, bool atLeast) {
        const Result* x = get(a);
        const Result* y = get(b);
        if (!x || !y || x->seconds <= 0.0 || y->seconds <= 0.0)
            return;
        double r = atLeast ? y->seconds / x->seconds : x->seconds / y->seconds;
        std::printf("%-58s %7.2fx  goal %s %.0fx: %s\n", what, r, atLeast ? ">=" : "<=", goal,
                    (atLeast ? r >= goal : r <= goal) ? "met" : "NOT met");
    };
    std::printf("\n");
    ratio("header pass: ProteoWizard / fast reader", "fast header pass", "ProteoWizard header pass", 8, true);
    ratio("header pass: ProteoWizard / fast reader on one thread", "fast header pass, one thread",
          "ProteoWizard header pass", 8, true);
    ratio("header pass: reference backend / fast reader", "fast header pass", "reference backend header pass",
          8, true);
    ratio("header pass: fast reader / plain read of the file", "fast header pass", "plain read of the file",
          4, false);
    ratio("full pass with peaks: ProteoWizard / fast reader", "fast full pass", "ProteoWizard full pass", 2,
          true);
    ratio("full pass with peaks: reference backend / fast reader", "fast full pass",
          "reference backend full pass", 2, true);
    const Result* fastFull = get("fast full pass");
    const Result* pwizFull = get("ProteoWizard full pass");
    const Result* fastHeader = get("fast header pass");
    const Result* pwizHeader = get("ProteoWizard header pass");
    if (fastFull && pwizFull && fastHeader && pwizHeader)
        std::printf("%-58s %s (header pass %.0f against %.0f MB, full pass %.0f against %.0f MB)\n",
                    "peak memory no higher than ProteoWizard's:",
                    fastFull->peakMegabytes <= pwizFull->peakMegabytes &&
                            fastHeader->peakMegabytes <= pwizHeader->peakMegabytes
                        ? "met"
                        : "NOT met",
                    fastHeader->peakMegabytes, pwizHeader->peakMegabytes, fastFull->peakMegabytes,
                    pwizFull->peakMegabytes);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (argc > 2) {
        std::fprintf(stderr, "usage: %s [RUN.mzML] [benchmark options]\n", argv[0]);
        return 2;
    }
    g_run = argc == 2 ? argv[1] : bench::LargeRunPath();
    Counts warm;
    if (!PlainRead(warm)) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
        return 1;
    }
    // The short cases run three times (the fastest counts), the long ones once.
    Register("plain read of the file", PlainRead, 3);
    Register(
        "fast header pass", [](Counts& c) { return LayerPass(RawfileBackend::Fast, false, c); }, 3);
    // The same on the calling thread alone: the processor time a small machine spends on the headers.
    Register(
        "fast header pass, one thread",
        [](Counts& c) {
            msnav::rawfile::fast::SetHeaderParallelism({0, 256, 1u << 20});
            return LayerPass(RawfileBackend::Fast, false, c);
        },
        5);
    Register(
        "ProteoWizard header pass", [](Counts& c) { return BarePass(false, c); }, 3);
    Register(
        "reference backend header pass",
        [](Counts& c) { return LayerPass(RawfileBackend::Reference, false, c); }, 1);
    Register(
        "fast full pass", [](Counts& c) { return LayerPass(RawfileBackend::Fast, true, c); }, 1);
    Register(
        "ProteoWizard full pass", [](Counts& c) { return BarePass(true, c); }, 1);
    Register(
        "reference backend full pass",
        [](Counts& c) { return LayerPass(RawfileBackend::Reference, true, c); }, 1);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Table();
    return 0;
}
