// Options given when a run is opened belong to that run: runs opened with different options, side by
// side or on two threads, each keep their own, and the process-wide defaults only fill the options of
// the two-argument constructor.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "rawfile/rawfile.h"
#include "reader_test_support.h"
#include "tests/fixtures/RunBuilder.h"
#include "tests/support/Files.h"
#include "write_test_support.h"

namespace {

// A file of the test's own, removed at the end of the scope.
struct Temp {
    explicit Temp(const std::string& name) : path(fixtures::TempPath(name)) {}
    ~Temp() { std::remove(path.c_str()); }
    bool Write(const std::string& text) const {
        std::ofstream out(path, std::ios::binary);
        out << text;
        return bool(out.flush());
    }
    std::string path;
};

using fixtures::Ms1Scan;
using fixtures::RunSpec;

// Two centroid scans whose peaks lie 0.05 m/z apart: the default tolerance of a low-resolution run
// (0.25 m/z) merges them, a tolerance of 0.01 m/z keeps both.
RunSpec NearPeaksRun() {
    RunSpec run;
    run.scans = {Ms1Scan(1.0, {{500.00, 100.0}}), Ms1Scan(2.0, {{500.05, 50.0}})};
    return run;
}

// Peaks in the sum of the run's first two scans.
int PeaksOfSum(CRawfile& file) {
    CVirtualMS* stream = file.GetVirtualMS();
    if (!stream)
        return -1;
    std::unique_ptr<CRawScan> sum(stream->GetScan(1));
    std::unique_ptr<CRawScan> second(stream->GetScan(2));
    *sum += *second;
    return sum->GetNumPeaks();
}

// A run cut in the middle of its spectra: each reader refuses it with its own text.
std::string CutRunText() {
    RunSpec run;
    for (int i = 0; i < 4; ++i)
        run.scans.push_back(Ms1Scan(1.0 + i, readertest::Peaks(100.0, 5)));
    Temp full("options-full.mzML");
    EXPECT_TRUE(fixtures::WriteRun(run, full.path));
    const std::string text = rawtest::ReadText(full.path);
    return text.substr(0, text.size() / 2);
}

CString OpenErrorWith(const std::string& path, const RawfileOptions& options) {
    CRawfile file(CString(path.c_str()), 0, options);
    return file.GetOpenErrorText();
}

RawfileOptions WithBackend(RawfileBackend backend) {
    RawfileOptions options;
    options.backend = backend;
    return options;
}

RawfileOptions WithMergeTolerance(double absolute) {
    RawfileOptions options;
    options.mergeAbsolute = absolute;
    return options;
}

// Restores the process-wide defaults that a test changes.
struct DefaultsGuard {
    ~DefaultsGuard() {
        RawfileSetBackend(RawfileBackend::Fast);
        RawfileSetCentroidMergeTolerance(0.0, 0.0);
        RawfileSetOpenProgress(nullptr, nullptr);
    }
};

TEST(RunOptions, EachRunReadsAndSumsWithItsOwnOptions) {
    DefaultsGuard guard;
    Temp near("options-near.mzML");
    ASSERT_TRUE(fixtures::WriteRun(NearPeaksRun(), near.path));
    Temp cut("options-cut.mzML");
    ASSERT_TRUE(cut.Write(CutRunText()));

    // What each reader says of the cut run; the test needs them to differ.
    const CString fastText = OpenErrorWith(cut.path, WithBackend(RawfileBackend::Fast));
    const CString referenceText = OpenErrorWith(cut.path, WithBackend(RawfileBackend::Reference));
    ASSERT_FALSE(fastText.IsEmpty());
    ASSERT_FALSE(referenceText.IsEmpty());
    ASSERT_NE(fastText.ToUtf8(), referenceText.ToUtf8());

    // The defaults point the other way each time: a run opened with options must not see them.
    RawfileSetBackend(RawfileBackend::Reference);
    RawfileSetCentroidMergeTolerance(0.01, 0.0);
    CRawfile fast(CString(cut.path.c_str()), 0, WithBackend(RawfileBackend::Fast));
    CRawfile byDefault(CString(cut.path.c_str()), 0);
    EXPECT_EQ(fast.GetOpenErrorText().ToUtf8(), fastText.ToUtf8());
    EXPECT_EQ(byDefault.GetOpenErrorText().ToUtf8(), referenceText.ToUtf8());

    CRawfile fine(CString(near.path.c_str()), 0, WithMergeTolerance(0.01));
    CRawfile coarse(CString(near.path.c_str()), 0, WithMergeTolerance(0.0));
    RawfileSetCentroidMergeTolerance(0.0, 0.0); // changing the defaults changes no open run
    EXPECT_EQ(PeaksOfSum(fine), 2);
    EXPECT_EQ(PeaksOfSum(coarse), 1);
    EXPECT_EQ(fine.GetOptions().mergeAbsolute, 0.01);
    EXPECT_EQ(RawfileDefaultOptions().mergeAbsolute, 0.0);
}

TEST(RunOptions, ScansKeepTheirRunsToleranceAfterTheRunIsClosed) {
    Temp near("options-closed.mzML");
    ASSERT_TRUE(fixtures::WriteRun(NearPeaksRun(), near.path));
    std::unique_ptr<CRawScan> first, second;
    {
        CRawfile file(CString(near.path.c_str()), 0, WithMergeTolerance(0.01));
        ASSERT_NE(file.GetVirtualMS(), nullptr);
        first.reset(file.GetVirtualMS()->GetScan(1));
        second.reset(file.GetVirtualMS()->GetScan(2));
    }
    // An empty scan of no run takes the tolerance of the first scan summed into it.
    CRawScan sum(nullptr);
    sum += *first;
    sum += *second;
    EXPECT_EQ(sum.GetNumPeaks(), 2);
}

TEST(RunOptions, ProgressGoesToTheCallbackOfTheRunBeingOpened) {
    DefaultsGuard guard;
    RunSpec big;
    for (int i = 0; i < 2500; ++i)
        big.scans.push_back(Ms1Scan(0.01 * i, {{100.0 + i, 1.0}}));
    RunSpec small;
    small.scans = {Ms1Scan(1.0, {{100.0, 1.0}}), Ms1Scan(2.0, {{101.0, 1.0}})};
    Temp bigFile("options-progress-big.mzML");
    Temp smallFile("options-progress-small.mzML");
    ASSERT_TRUE(fixtures::WriteRun(big, bigFile.path));
    ASSERT_TRUE(fixtures::WriteRun(small, smallFile.path));

    static int defaultCalls = 0;
    defaultCalls = 0;
    RawfileSetOpenProgress([](long, long, void*) { ++defaultCalls; }, nullptr);

    for (RawfileBackend backend : readertest::kBackends) {
        SCOPED_TRACE(readertest::BackendName(backend));
        std::vector<std::pair<long, long>> bigCalls, smallCalls;
        RawfileOptions bigOptions = WithBackend(backend), smallOptions = WithBackend(backend);
        bigOptions.progress = [&](long done, long total) { bigCalls.push_back({done, total}); };
        smallOptions.progress = [&](long done, long total) { smallCalls.push_back({done, total}); };
        CRawfile bigRun(CString(bigFile.path.c_str()), 0, bigOptions);
        CRawfile smallRun(CString(smallFile.path.c_str()), 0, smallOptions);
        ASSERT_EQ(bigRun.GetOpenError(), 0);
        ASSERT_EQ(smallRun.GetOpenError(), 0);
        EXPECT_EQ(bigCalls, (std::vector<std::pair<long, long>>{{1000, 2500}, {2000, 2500}, {2500, 2500}}));
        EXPECT_EQ(smallCalls, (std::vector<std::pair<long, long>>{{2, 2}}));
    }
    EXPECT_EQ(defaultCalls, 0);
    // The two-argument constructor still reports to the default callback.
    CRawfile byDefault(CString(smallFile.path.c_str()), 0);
    EXPECT_EQ(defaultCalls, 1);
}

TEST(RunOptions, ReaderThreadsGiveTheSameRun) {
    RunSpec run;
    for (int i = 0; i < 3000; ++i)
        run.scans.push_back(Ms1Scan(0.01 * i, {{100.0 + i % 700, 1.0 + i}}));
    Temp file("options-threads.mzML");
    ASSERT_TRUE(fixtures::WriteRun(run, file.path));
    std::vector<int> numbers[2];
    const int threads[2] = {1, 4};
    for (int k = 0; k < 2; ++k) {
        RawfileOptions options;
        options.readerThreads = threads[k];
        CRawfile opened(CString(file.path.c_str()), 0, options);
        ASSERT_NE(opened.GetVirtualMS(), nullptr);
        for (int scan = 1; scan != -1; scan = opened.GetVirtualMS()->GetNextScanIndex(scan, nullptr))
            numbers[k].push_back(scan);
    }
    EXPECT_EQ(numbers[0].size(), 3000u);
    EXPECT_EQ(numbers[0], numbers[1]);
}

// Two threads open runs with different options at the same time, again and again: each sees its own
// backend, tolerance and progress, never the other's.
TEST(RunOptions, TwoThreadsOpenWithTheirOwnOptions) {
    Temp near("options-threads-near.mzML");
    ASSERT_TRUE(fixtures::WriteRun(NearPeaksRun(), near.path));
    Temp cut("options-threads-cut.mzML");
    ASSERT_TRUE(cut.Write(CutRunText()));
    const std::string fastText = OpenErrorWith(cut.path, WithBackend(RawfileBackend::Fast)).ToUtf8();
    const std::string referenceText =
        OpenErrorWith(cut.path, WithBackend(RawfileBackend::Reference)).ToUtf8();
    ASSERT_NE(fastText, referenceText);

    std::atomic<int> wrong{0};
    auto work = [&](RawfileBackend backend, double tolerance, int expectedPeaks,
                    const std::string& expectedText) {
        for (int round = 0; round < 20; ++round) {
            long reported = 0;
            RawfileOptions options = WithMergeTolerance(tolerance);
            options.backend = backend;
            options.progress = [&](long done, long) { reported = done; };
            CRawfile run(CString(near.path.c_str()), 0, options);
            if (PeaksOfSum(run) != expectedPeaks || reported != 2)
                ++wrong;
            if (OpenErrorWith(cut.path, options).ToUtf8() != expectedText)
                ++wrong;
        }
    };
    std::thread a(work, RawfileBackend::Fast, 0.01, 2, fastText);
    std::thread b(work, RawfileBackend::Reference, 0.0, 1, referenceText);
    a.join();
    b.join();
    EXPECT_EQ(wrong.load(), 0);
}

// The reason a write failed belongs to the file (and to the thread that wrote it): a later file
// written elsewhere does not clear it.
TEST(RunOptions, WriteErrorsBelongToTheirFile) {
    Temp good("options-written.mzML");
    const std::string missingFolder = good.path + ".missing/out.mzML";
    CRawfile failed(CString(missingFolder.c_str()), 1);
    EXPECT_NE(failed.GetOpenError(), 0);
    EXPECT_FALSE(failed.GetWriteError().IsEmpty());

    std::string otherThreadError = "unset";
    std::thread other([&] {
        const rawtest::ExportResult result = rawtest::Export(good.path, rawtest::OneScan{});
        otherThreadError = result.finished ? RawfileGetLastWriteError().ToUtf8() : "not written";
    });
    other.join();
    EXPECT_EQ(otherThreadError, "");
    EXPECT_FALSE(failed.GetWriteError().IsEmpty());
    EXPECT_EQ(RawfileGetLastWriteError().ToUtf8(), failed.GetWriteError().ToUtf8());
}

} // namespace
