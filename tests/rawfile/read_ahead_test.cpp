// Scans decoded ahead on worker threads (CVirtualMS::ReadAhead) read exactly as scans read on the
// calling thread alone: the same peaks to the bit, the same index entries and filters, the same
// native ids (read by the workers for a list named with them), and the run warnings of damaged scans
// added at the same read, in the same order, whatever order the reader takes the scans in compared
// with the list it named.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fast_reader_fixtures.h"
#include "platform/rawfile/src/readahead/scan_read_ahead.h"
#include "platform/rawfile/src/readers/reader_list.h"
#include "reader_test_support.h"

using namespace fixtures;
using namespace fastreadtest;

#if defined(__has_feature)
#define MSNAV_CLANG_TSAN __has_feature(thread_sanitizer)
#else
#define MSNAV_CLANG_TSAN 0
#endif

namespace {

constexpr int kScans = 120;

// A run of kScans zlib scans of different sizes, with damage: scan 7's m/z array is not base64, scan
// 50's intensity array is no zlib stream, scans 30 and 31 hold values that are not finite numbers, and
// scan 90 has no arrays at all.
std::string DamagedRun() {
    RunSpec run;
    run.zlib = true;
    for (int i = 0; i < kScans; ++i) {
        std::vector<Peak> peaks = readertest::Peaks(100.0 + i, 5 + (i * 37) % 300);
        if (i + 1 == 30)
            peaks[2].intensity = std::numeric_limits<double>::quiet_NaN();
        if (i + 1 == 31)
            peaks[1].mz = std::numeric_limits<double>::infinity();
        if (i + 1 == 90)
            peaks.clear();
        run.scans.push_back(i % 5 == 0 ? Ms1Scan(1.0 + i * 0.01, peaks)
                                       : MsnScan(1.0 + i * 0.01, {400.0 + i % 3}, peaks));
    }
    std::string doc = BuiltText(run);
    auto [mz7, mz7Length] = NthBinary(doc, 2 * 6);
    doc[mz7 + 4] = '-';
    auto [in50, in50Length] = NthBinary(doc, 2 * 49 + 1);
    doc.replace(in50, in50Length, std::string(in50Length / 4 * 4, 'Q'));
    return doc;
}

// Everything a reader sees of one read: the scan, and the run's warnings right after it.
std::string Dump(const CRawScan& scan, const CRawfile& file) {
    std::ostringstream out;
    if (const ScanIndexEntry* e = scan.GetScanIndexEntry())
        out << e->nScanNumber << " packets " << e->nNumPackets << " tic " << e->dTIC << " ";
    out << scan.GetFilter(nullptr, nullptr).GetFilterString(0, 0, 0).ToUtf8() << " peaks "
        << scan.GetNumPeaks();
    const DataPeak* p = scan.GetPeaks();
    for (int i = 0; i < scan.GetNumPeaks(); ++i) {
        std::uint64_t bits[2];
        std::memcpy(&bits[0], &p[i].dMass, 8);
        std::memcpy(&bits[1], &p[i].dIntensity, 8);
        out << ' ' << std::hex << bits[0] << ':' << bits[1] << std::dec;
    }
    out << " | warnings " << file.GetRunWarnings().size();
    return out.str();
}

std::string WarningsText(const CRawfile& file) {
    std::string text;
    for (const RunWarning& w : file.GetRunWarnings())
        text += std::to_string(w.scanNumber) + " " + w.nativeId + ": " + w.message + "\n";
    return text;
}

std::vector<int> Range(int from, int to) {
    std::vector<int> scans;
    for (int s = from; s <= to; ++s)
        scans.push_back(s);
    return scans;
}

RawfileOptions Threads(int threads, RawfileBackend backend = RawfileBackend::Fast) {
    RawfileOptions options = RawfileDefaultOptions();
    options.readerThreads = threads;
    options.backend = backend;
    return options;
}

// One step of a reader: read a scan, or name a new list (an empty one ends the read-ahead).
struct Step {
    bool name = false;
    std::vector<int> scans; // named, or read in turn
};

struct Reading {
    std::vector<std::string> reads;
    std::string warnings;
};

// The steps on a fresh open of the run; with names false, the lists are not named (the reads alone).
// Each read is followed by the native id of the number read, as a reader that reports them asks it.
Reading Follow(const std::string& path, const RawfileOptions& options, const std::vector<Step>& steps,
               bool names, bool withIds = false) {
    Reading reading;
    CRawfile file(CString(path.c_str()), 0, options);
    CVirtualMS* ms = file.GetVirtualMS();
    EXPECT_NE(ms, nullptr);
    if (!ms)
        return reading;
    for (const Step& step : steps) {
        if (step.name) {
            if (!names)
                continue;
            if (step.scans.empty())
                ms->EndReadAhead();
            else
                ms->ReadAhead(step.scans, withIds);
            continue;
        }
        for (int scan : step.scans) {
            std::unique_ptr<CRawScan> s(ms->GetScan(scan));
            reading.reads.push_back(Dump(*s, file) + " id " + ms->GetNativeId(scan));
        }
    }
    reading.warnings = WarningsText(file);
    return reading;
}

std::vector<int> EachTwice(const std::vector<int>& scans) {
    std::vector<int> twice;
    for (int s : scans) {
        twice.push_back(s);
        twice.push_back(s);
    }
    return twice;
}

} // namespace

// Each reader, against the same reads on one thread without a list: the reads and the warning list
// (after each read, and at the end) are the same.
TEST(ReadAhead, EveryWayOfReadingGivesWhatOneThreadGives) {
    TempFile file("read-ahead-damaged.mzML");
    ASSERT_TRUE(file.Write(DamagedRun()));
    const std::vector<int> all = Range(1, kScans);
    std::vector<int> reversed(all.rbegin(), all.rend());
    std::vector<int> everyThird, swappedPairs = all;
    for (int s = 1; s <= kScans; s += 3)
        everyThird.push_back(s);
    for (std::size_t i = 0; i + 1 < swappedPairs.size(); i += 2)
        std::swap(swappedPairs[i], swappedPairs[i + 1]);
    std::vector<int> withStrangers;
    for (int s : all) {
        withStrangers.push_back(s);
        if (s % 10 == 0)
            withStrangers.insert(withStrangers.end(), {0, -5, 99999});
    }
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"in order", {{true, all}, {false, all}}},
        {"every third read", {{true, all}, {false, everyThird}}},
        {"each read twice, named once", {{true, all}, {false, EachTwice(all)}}},
        {"each named and read twice", {{true, EachTwice(all)}, {false, EachTwice(all)}}},
        {"read backwards", {{true, all}, {false, reversed}}},
        {"neighbours swapped", {{true, all}, {false, swappedPairs}}},
        {"numbers outside the run named and read", {{true, withStrangers}, {false, withStrangers}}},
        {"scans read that were not named", {{true, Range(1, 40)}, {false, all}}},
        {"ended half way", {{true, all}, {false, Range(1, 10)}, {true, {}}, {false, Range(11, 60)}}},
        {"a new list half way",
         {{true, all}, {false, Range(1, 5)}, {true, Range(60, kScans)}, {false, Range(60, kScans)}}},
        {"two short lists", {{true, Range(1, 3)}, {false, Range(1, 3)}, {true, {7, 8}}, {false, {7, 8}}}},
    };
    for (const Case& c : cases) {
        const Reading expected = Follow(file.path, Threads(1), c.steps, false);
        for (int threads : {1, 3, 8})
            for (bool withIds : {false, true}) {
                const Reading got = Follow(file.path, Threads(threads), c.steps, true, withIds);
                const std::string how = std::string(c.what) + ", " + std::to_string(threads) + " threads" +
                                        (withIds ? ", with ids" : "");
                ASSERT_EQ(got.reads.size(), expected.reads.size()) << how;
                for (std::size_t i = 0; i < got.reads.size(); ++i)
                    ASSERT_EQ(got.reads[i], expected.reads[i]) << how << ", read " << i;
                EXPECT_EQ(got.warnings, expected.warnings) << how;
            }
    }
    // The damage the run holds is seen (else the comparison above would show little).
    const Reading once = Follow(file.path, Threads(1), {{false, all}}, false);
    EXPECT_NE(
        once.warnings.find("7 controllerType=0 controllerNumber=1 scan=7: the m/z array is not valid base64"),
        std::string::npos)
        << once.warnings;
    EXPECT_NE(once.reads[6].find(" id controllerType=0 controllerNumber=1 scan=7"), std::string::npos)
        << once.reads[6];
    EXPECT_NE(once.warnings.find("50 "), std::string::npos) << once.warnings;
    EXPECT_NE(once.warnings.find("30 "), std::string::npos) << once.warnings;
    EXPECT_NE(once.warnings.find("31 "), std::string::npos) << once.warnings;
}

// The reference reader decodes on the calling thread alone; naming scans changes nothing there.
TEST(ReadAhead, TheReferenceReaderReadsTheSameWithAList) {
    TempFile file("read-ahead-reference.mzML");
    ASSERT_TRUE(file.Write(DamagedRun()));
    const std::vector<int> all = Range(1, kScans);
    const std::vector<Step> steps = {{true, all}, {false, EachTwice(all)}};
    const Reading expected = Follow(file.path, Threads(1, RawfileBackend::Reference), steps, false);
    const Reading got = Follow(file.path, Threads(8, RawfileBackend::Reference), steps, true);
    EXPECT_EQ(got.reads, expected.reads);
    EXPECT_EQ(got.warnings, expected.warnings);
}

// A damaged scan decoded ahead has its warning only once it is read, whatever the workers did before.
TEST(ReadAhead, AWarningWaitsForTheReadOfItsScan) {
    TempFile file("read-ahead-warning.mzML");
    ASSERT_TRUE(file.Write(DamagedRun()));
    CRawfile raw(CString(file.path.c_str()), 0, Threads(8));
    CVirtualMS* ms = raw.GetVirtualMS();
    ASSERT_NE(ms, nullptr);
    ms->ReadAhead(Range(1, kScans));
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // scan 7 is decoded by now
    EXPECT_TRUE(raw.GetRunWarnings().empty());
    for (int scan = 1; scan <= 6; ++scan)
        delete ms->GetScan(scan);
    EXPECT_TRUE(raw.GetRunWarnings().empty());
    delete ms->GetScan(7);
    ASSERT_EQ(raw.GetRunWarnings().size(), 1u);
    EXPECT_EQ(raw.GetRunWarnings()[0].scanNumber, 7);
}

// A read-ahead left with scans undecoded and decoded scans untaken ends cleanly with its stream: the
// file closed, the stream replaced, or a list named over it.
TEST(ReadAhead, AnUndrainedReadAheadEndsWithItsStream) {
    TempFile file("read-ahead-undrained.mzML");
    ASSERT_TRUE(file.Write(DamagedRun()));
    for (int way = 0; way < 3; ++way) {
        auto raw = std::make_unique<CRawfile>(CString(file.path.c_str()), 0, Threads(8));
        CVirtualMS* ms = raw->GetVirtualMS();
        ASSERT_NE(ms, nullptr);
        ms->ReadAhead(EachTwice(EachTwice(Range(1, kScans))));
        std::unique_ptr<CRawScan> kept(ms->GetScan(1));
        if (way == 0) {
            raw.reset(); // the run closed with the workers at work or waiting
        } else if (way == 1) {
            ms->ReadAhead(Range(1, kScans));
            ms->ReadAhead(Range(2, kScans));
            std::unique_ptr<CRawScan> second(ms->GetScan(2));
            EXPECT_EQ(second->GetNumPeaks(), 5 + 37 % 300);
            raw.reset();
        } else {
            raw->SetVirtualMS(nullptr); // the stream goes, the file stays
            EXPECT_EQ(raw->GetVirtualMS(), nullptr);
        }
        EXPECT_EQ(kept->GetNumPeaks(), 5); // a scan read stays the reader's
    }
}

// The window itself: the reader takes named scans in order, passes over the ones it skips within the
// window, and is told to decode for itself a scan behind the window, beyond it, or not named; a window
// of one byte still moves on (the reader's next scan is always decoded); a new list replaces the last
// on the same workers.
TEST(ReadAhead, TheWindowHandsOverNamedScansAndPassesOverSkippedOnes) {
    TempFile file("read-ahead-window.mzML");
    ASSERT_TRUE(file.Write(DamagedRun()));
    CString error;
    std::shared_ptr<msnav::rawfile::RunData> run =
        msnav::rawfile::OpenRun(CString(file.path.c_str()), Threads(1), error);
    ASSERT_NE(run, nullptr) << error.ToUtf8();
    ASSERT_TRUE(run->peaks->ConcurrentReads());
    for (std::size_t bytes : {std::size_t(1), std::size_t(1) << 30}) {
        std::shared_ptr<msnav::rawfile::ScanReadAhead> ahead =
            msnav::rawfile::ScanReadAhead::Start(run, 3, 4, bytes);
        EXPECT_EQ(ahead->Workers(), 3u);
        msnav::rawfile::DecodedScan got;
        EXPECT_FALSE(ahead->Take(1, got)); // nothing named yet
        ahead->Name(Range(1, kScans));
        auto same = [&](int scan, const msnav::rawfile::DecodedScan& got) {
            const msnav::rawfile::DecodedScan direct = msnav::rawfile::DecodeScan(*run, *run->Find(scan));
            ASSERT_EQ(got.count, direct.count) << scan;
            EXPECT_EQ(got.failed, direct.failed) << scan;
            EXPECT_EQ(got.problem, direct.problem) << scan;
            EXPECT_EQ(got.dropped, direct.dropped) << scan;
            if (direct.count > 0) {
                EXPECT_EQ(std::memcmp(got.peaks.get(), direct.peaks.get(), direct.count * sizeof(DataPeak)),
                          0)
                    << scan;
            }
        };
        ASSERT_TRUE(ahead->Take(1, got));
        same(1, got);
        EXPECT_EQ(ahead->Position(), 1u);
        EXPECT_FALSE(ahead->Take(99999, got)); // not named
        EXPECT_FALSE(ahead->Take(6, got));     // beyond the window of four
        EXPECT_EQ(ahead->Position(), 1u);
        ASSERT_TRUE(ahead->Take(4, got)); // passes over 2 and 3
        same(4, got);
        EXPECT_EQ(ahead->Position(), 4u);
        EXPECT_FALSE(ahead->Take(3, got)); // behind
        for (int scan = 5; scan <= 60; ++scan) {
            ASSERT_TRUE(ahead->Take(scan, got)) << scan;
            same(scan, got);
        }
        EXPECT_EQ(ahead->Position(), 60u);
        // A new list in the middle: the same workers start on it from its first position.
        ahead->Name({90, 7, 50, 50, 3});
        EXPECT_EQ(ahead->Position(), 0u);
        EXPECT_FALSE(ahead->Take(61, got)); // of the last list
        for (int scan : {90, 7, 50, 50}) {
            ASSERT_TRUE(ahead->Take(scan, got)) << scan;
            same(scan, got);
        }
        // Named with ids: the scan taken last gives its id, read by the worker, and no other does.
        std::string id;
        EXPECT_FALSE(ahead->TakenId(50, id)); // taken from a list named without them
        ahead->Name({12, 13, 14}, true);
        ASSERT_TRUE(ahead->Take(13, got));
        EXPECT_TRUE(ahead->TakenId(13, id));
        EXPECT_EQ(id, run->peaks->NativeId(run->Find(13)->fileIndex));
        EXPECT_EQ(id, "controllerType=0 controllerNumber=1 scan=13");
        EXPECT_FALSE(ahead->TakenId(12, id));
        ahead->Name({});
        EXPECT_FALSE(ahead->TakenId(13, id));
        EXPECT_FALSE(ahead->Take(3, got));
        ahead->Name(Range(1, kScans));
    } // ended with a whole list named and never taken
}

// A reader slower than its workers finds the window full and the workers asleep: they are woken as
// room is made (a quarter of the window at a time) or when the reader reaches a scan nobody claimed,
// and every scan still comes, the same as read alone.
TEST(ReadAhead, AReaderSlowerThanItsWorkersGetsEveryScan) {
    TempFile file("read-ahead-slow-reader.mzML");
    ASSERT_TRUE(file.Write(DamagedRun()));
    CString error;
    std::shared_ptr<msnav::rawfile::RunData> run =
        msnav::rawfile::OpenRun(CString(file.path.c_str()), Threads(1), error);
    ASSERT_NE(run, nullptr) << error.ToUtf8();
    struct Case {
        std::size_t workers, window;
    };
    for (const Case c : {Case{3, 16}, Case{1, 4}, Case{2, 1}}) {
        std::shared_ptr<msnav::rawfile::ScanReadAhead> ahead =
            msnav::rawfile::ScanReadAhead::Start(run, c.workers, c.window, std::size_t(1) << 30);
        for (int round = 0; round < 2; ++round) {
            ahead->Name(Range(1, kScans));
            for (int scan = 1; scan <= kScans; ++scan) {
                if (scan % 3 == 0)
                    std::this_thread::sleep_for(std::chrono::microseconds(300));
                msnav::rawfile::DecodedScan got;
                ASSERT_TRUE(ahead->Take(scan, got)) << scan;
                const msnav::rawfile::DecodedScan direct = msnav::rawfile::DecodeScan(*run, *run->Find(scan));
                ASSERT_EQ(got.count, direct.count) << scan;
            }
            EXPECT_EQ(ahead->Position(), (std::size_t)kScans);
        }
    }
}

// A child made by fork has none of its parent's workers. Naming a list there, reading with it and
// closing the run must not wait for them (nor touch their lock): the child's lists get workers of
// its own, and its reads are those of one thread. The parent's read-ahead goes on as before.
TEST(ReadAhead, AForkedChildReadsWithWorkersOfItsOwn) {
#if defined(__SANITIZE_THREAD__) || MSNAV_CLANG_TSAN
    GTEST_SKIP()
        << "the thread sanitizer ends a child that starts threads after a fork of a process with threads";
#endif
#if defined(__SANITIZE_ADDRESS__)
    // The workers are forked while they allocate; GCC 12's address-sanitizer allocator keeps its size
    // classes' locks across a fork, so the child's first allocation of such a size waits for ever.
    GTEST_SKIP() << "the address sanitizer's allocator is not safe across a fork of threads that allocate";
#endif
    TempFile file("read-ahead-fork.mzML");
    ASSERT_TRUE(file.Write(DamagedRun()));
    const std::vector<int> all = Range(1, kScans);
    const std::vector<Step> steps = {{true, all}, {false, Range(1, 10)}, {true, all}, {false, all}};
    const Reading expected = Follow(file.path, Threads(1), steps, false);
    ASSERT_EQ(expected.reads.size(), 10u + kScans);
    const std::vector<std::string> after(expected.reads.begin() + 10, expected.reads.end());

    auto raw = std::make_unique<CRawfile>(CString(file.path.c_str()), 0, Threads(4));
    CVirtualMS* ms = raw->GetVirtualMS();
    ASSERT_NE(ms, nullptr);
    ms->ReadAhead(all);
    for (int scan = 1; scan <= 10; ++scan)
        delete ms->GetScan(scan); // the workers are decoding, or waiting for room, at the fork
    auto rest = [&] {
        std::vector<std::string> reads;
        ms->ReadAhead(all);
        for (int scan : all) {
            std::unique_ptr<CRawScan> s(ms->GetScan(scan));
            reads.push_back(Dump(*s, *raw) + " id " + ms->GetNativeId(scan));
        }
        ms->ReadAhead(Range(1, 20)); // and a list left named when the run closes
        return reads;
    };
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        const bool same = rest() == after;
        raw.reset();
        _exit(same ? 0 : 1);
    }
    int status = 0;
    pid_t done = 0;
    for (int waited = 0; waited < 3000 && done == 0; ++waited) {
        done = waitpid(child, &status, WNOHANG);
        if (done == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (done == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        FAIL() << "the child waited 30 s for workers it does not have";
    }
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child read other scans than one thread reads";
    EXPECT_EQ(rest(), after);
}
