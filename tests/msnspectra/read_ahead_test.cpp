// The spectra that read many scans name them ahead (decoded on worker threads): the averages' reads
// are worked out exactly, and composites and total composites computed with many reader threads are
// those of one thread to the bit, with the same scans read in the same order through a stream in
// front of the run and the same run warnings.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "msnspectra/AverageReads.h"
#include "tests/msnspectra/ChainRun.h"

using namespace spectratest;
using A = MSnDataTestAccess;

namespace {

// Centroid scans 2 to 5 (figures 5, 9, 9, 20), profile scans 7 to 9: ties, seeds at either end,
// profile and centroid first entries, scans the run lacks.
fixtures::RunSpec AverageRun() {
    fixtures::RunSpec run;
    run.scans.push_back(Ms1(0.5));
    run.scans.push_back(Ms2(1.0, {{200.0, 5.0}}));
    run.scans.push_back(Ms2(1.1, {{300.0, 9.0}}));
    run.scans.push_back(Ms2(1.2, {{400.0, 9.0}}));
    run.scans.push_back(Ms2(1.3, {{500.0, 20.0}}));
    run.scans.push_back(Ms1(1.4));
    for (int k = 0; k < 3; ++k)
        run.scans.push_back(Ms2(2.0 + k, {{100.0, 1.0 + k}, {100.5, 2.0 + k}}, 80.0, 2000.0, true));
    return run;
}

} // namespace

TEST(AverageReads, AreTheReadsTheAverageMakes) {
    OpenRun run(AverageRun(), "read-ahead-average.mzML");
    CMSnData data;
    const std::vector<std::vector<int>> lists = {
        {2, 3, 4, 5},       {5, 4, 3, 2}, {3, 4},     {4, 3},  {2},     {5},
        {9, 7, 8},          {7, 2, 8},    {2, 7, 5},  {3, 99}, {99, 3}, {99},
        {1, 2, 3, 4, 5, 6}, {5, 2, 2, 5}, {0, -1, 3},
    };
    for (const std::vector<int>& scans : lists) {
        std::vector<int> reads;
        RecordReads(*run.File(), reads);
        CMSnSpectra list;
        for (int s : scans)
            list.Append(new MSnSpectraInfo{0.0, s});
        MSnParameters p = FreshParameters();
        std::unique_ptr<CRawScan> average(data.AverageSpectra(run.File(), &list, &p));
        std::vector<int> planned;
        msnav::spectra::AppendAverageReads(*run.File()->GetVirtualMS(), list, planned);
        EXPECT_EQ(planned, reads) << "list starting " << scans[0] << " of " << scans.size();
    }
}

namespace {

// A run of many cycles of the chain run's shape: MS2 445.12 with MS3 branches 300.10 (and an MS4
// 250.00 below it) and 250.05 (profile), some scans holding values that are not finite numbers.
fixtures::RunSpec CycleRun() {
    fixtures::RunSpec run;
    run.zlib = true;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (int c = 0; c < 12; ++c) {
        const double t = 1.0 + c * 0.1, f = 1.0 + c % 5, d = c;
        run.scans.push_back(Ms1(t));
        run.scans.push_back(ChainScan(2, {445.12}, t + 0.01, {{150, 100 * f}, {445.1, 50 + d}, {500, 10}}));
        run.scans.push_back(ChainScan(3, {445.12, 300.10}, t + 0.02,
                                      {{120, 200 + d}, {250, 800 / f}, {300, c == 4 ? nan : 60.0}}));
        run.scans.push_back(
            ChainScan(3, {445.12, 250.05}, t + 0.03, {{100, 10 * f}, {100.5, 20}, {101, 10 + d}}, true));
        run.scans.push_back(
            ChainScan(4, {445.12, 300.10, 250.00}, t + 0.04, {{90, 50 + d}, {91, c == 7 ? nan : 3.0}}));
    }
    return run;
}

std::string Bits(const CRawScan* scan) {
    std::ostringstream out;
    if (scan == nullptr)
        return "null";
    out << scan->GetNumPeaks() << ":";
    for (int i = 0; i < scan->GetNumPeaks(); ++i) {
        std::uint64_t bits[2];
        std::memcpy(&bits[0], &scan->GetPeaks()[i].dMass, 8);
        std::memcpy(&bits[1], &scan->GetPeaks()[i].dIntensity, 8);
        out << ' ' << std::hex << bits[0] << '/' << bits[1] << std::dec;
    }
    return out.str();
}

// The host of the spectrum tests, made for one computation (not a test of its own).
struct Host : HostFixture {
    void TestBody() override {}
};

// Everything the computations give on a fresh open with the run's reader threads.
std::string Compute(const std::string& path, int threads) {
    RawfileSetReaderThreads(threads);
    Host host;
    host.SetUp();
    std::ostringstream out;
    {
        CRawfile file(CString(path.c_str()), 0);
        RawfileSetReaderThreads(0);
        EXPECT_EQ(file.GetOpenError(), 0);
        std::vector<int> reads;
        RecordReads(file, reads);
        CMSnData& data = host.data;
        data.SetAnalysisInfo(&file, 0.5f, 0, 0.0, 0.0);
        EXPECT_TRUE(data.Search());
        host.ShowScans(true);
        data.FillTree();
        for (bool normalize : {false, true}) {
            data.SetNormalizeState(normalize);
            bool centroid = true;
            MSnParameters p = FreshParameters();
            // The caller owns what the engine computes.
            std::unique_ptr<CRawScan> total(data.TotalCompositeSpectra(&file, 445.12, &p, centroid));
            out << "total " << Bits(total.get()) << " centroid " << centroid << " filter "
                << A::CompositeFilter(data).ToUtf8() << " labels " << A::LabelCount(data) << "\n";
            for (int i = 0; i < A::LabelCount(data); ++i)
                out << A::Labels(data)[i].dMass << "/" << A::Labels(data)[i].dIntensity << " ";
            std::vector<double> chain = {445.12, 300.10, 250.00};
            chain.resize(9, 0.0);
            p = FreshParameters();
            std::unique_ptr<CRawScan> composite(data.CompositeSpectra(&file, chain.data(), &p, centroid));
            out << "\ncomposite " << Bits(composite.get()) << " filter " << A::CompositeFilter(data).ToUtf8()
                << "\n";
        }
        data.SetNormalizeState(false);
        CString filter;
        std::unique_ptr<CRawScan> windowed(data.TotalCompositeSpectra(&file, filter, 445.12, 1.25, 1.95));
        out << "windowed " << Bits(windowed.get()) << " filter " << filter.ToUtf8() << "\nreads";
        for (int r : reads)
            out << ' ' << r;
        out << "\nwarnings\n";
        for (const RunWarning& w : file.GetRunWarnings())
            out << w.scanNumber << ' ' << w.message << "\n";
        data.SetAnalysisInfo(static_cast<CRawfile*>(nullptr), 0.5f, 0, 0.0, 0.0);
    }
    host.TearDown();
    return out.str();
}

} // namespace

TEST(ReadAheadSpectra, ManyThreadsComputeWhatOneThreadComputes) {
    const std::string path = fixtures::TempPath("read-ahead-cycles.mzML");
    ASSERT_TRUE(fixtures::WriteRun(CycleRun(), path));
    const std::string one = Compute(path, 1);
    EXPECT_NE(one.find("non-finite m/z or intensity left out"), std::string::npos) << one;
    for (int threads : {2, 8})
        EXPECT_EQ(Compute(path, threads), one) << threads << " threads";
    std::remove(path.c_str());
}

namespace {

// Every processing filter text of the cycle run rebuilt in the order the engine lists them: the bits
// of each spectrum, its filter text and range, then every scan read.
std::string RebuildAll(const std::string& path, bool share, std::vector<int>* planned) {
    Host host;
    host.SetUp();
    std::ostringstream out;
    {
        CRawfile file(CString(path.c_str()), 0);
        std::vector<int> reads;
        RecordReads(file, reads);
        CMSnData& data = host.data;
        data.SetAnalysisInfo(&file, 0.5f, 0, 0.0, 0.0);
        EXPECT_TRUE(data.Search());
        host.ShowScans(true);
        data.FillTree();
        CStringArray labels;
        data.GetProcessingFilters(&labels);
        data.ShareAverages(share);
        if (planned != nullptr)
            for (int i = 0; i < labels.GetSize(); ++i)
                data.AppendReadsOf(&file, labels.GetAt(i), *planned);
        for (int pass = 0; pass < 2; ++pass)
            for (int i = 0; i < labels.GetSize(); ++i) {
                CString label = labels.GetAt(i);
                int scans = 0, first = 0, last = 0;
                double firstTime = 0.0, lastTime = 0.0;
                std::unique_ptr<CRawScan> scan(
                    data.UseMSnFilter(&file, &label, scans, first, last, firstTime, lastTime));
                out << label.ToUtf8() << ": " << Bits(scan.get()) << " " << A::CompositeFilter(data).ToUtf8()
                    << " " << scans << " " << first << "-" << last << " " << firstTime << "-" << lastTime
                    << " sources";
                for (int s : scan ? scan->GetSourceScans() : std::vector<int>())
                    out << ' ' << s;
                out << "\n";
            }
        CString filter;
        std::unique_ptr<CRawScan> windowed(data.TotalCompositeSpectra(&file, filter, 445.12, 1.25, 1.95));
        out << "windowed " << Bits(windowed.get()) << " filter " << filter.ToUtf8() << "\nreads";
        data.ShareAverages(false);
        for (int r : reads)
            out << ' ' << r;
        if (planned != nullptr) {
            // What the pass named is what its first round read, in order.
            std::vector<int> firstRound(
                reads.begin(), reads.begin() + (std::ptrdiff_t)std::min(reads.size(), planned->size()));
            EXPECT_EQ(firstRound, *planned);
        }
        data.SetAnalysisInfo(static_cast<CRawfile*>(nullptr), 0.5f, 0, 0.0, 0.0);
    }
    host.TearDown();
    return out.str();
}

} // namespace

// A pass that shares averages gives every spectrum, filter text and range of one that sums each afresh,
// in both rounds over the run, and reads each shared average's scans once; the reads it names ahead
// are the ones its spectra make.
TEST(SharedAverages, GiveWhatSummingAfreshGives) {
    const std::string path = fixtures::TempPath("shared-averages.mzML");
    ASSERT_TRUE(fixtures::WriteRun(CycleRun(), path));
    const std::string afresh = RebuildAll(path, false, nullptr);
    std::vector<int> planned;
    const std::string shared = RebuildAll(path, true, &planned);
    auto spectra = [](const std::string& text) { return text.substr(0, text.find("\nreads")); };
    EXPECT_EQ(spectra(shared), spectra(afresh));
    EXPECT_LT(shared.size(), afresh.size()) << "the shared pass reads fewer scans";
    EXPECT_FALSE(planned.empty());
    std::remove(path.c_str());
}
