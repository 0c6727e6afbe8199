// What the progress lines cost: the discovery walk and scan reads of a run through its own stream and
// through the counting stream a terminal gets, drawing to /dev/null at the default redraw interval.
//
//   progress_cost RUN [ROUNDS]
//
// Opens the run twice (one plain, one counting), alternates the two round by round and prints the
// median and fastest time of each; the walk is the engine's search, the reads 2,000 scans from the run's
// middle.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "afx/afx.h"
#include "engine/MSnData.h"
#include "rawfile/rawfile.h"
#include "session/CountingStream.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Medians and fastest rounds: on a shared machine the fastest round is the one least disturbed.
void Report(const char* what, const std::vector<double>& plain, const std::vector<double>& counting) {
    const double fastestPlain = *std::min_element(plain.begin(), plain.end());
    const double fastestCounting = *std::min_element(counting.begin(), counting.end());
    std::printf("%-17s median plain %7.4f s, counting %7.4f s; fastest plain %7.4f s, counting %7.4f s "
                "(%+.2f%%)\n",
                what, Median(plain), Median(counting), fastestPlain, fastestCounting,
                100.0 * (fastestCounting / fastestPlain - 1.0));
}

double Walk(CRawfile& file) {
    CMSnData engine;
    const auto start = Clock::now();
    engine.SetAnalysisInfo(&file, 0.5f, 0, 0.0, 0.0);
    if (!engine.Search())
        std::fprintf(stderr, "the search failed\n");
    const double seconds = Seconds(start);
    engine.SetAnalysisInfo(static_cast<CRawfile*>(nullptr), 0.5f, 0, 0.0, 0.0);
    return seconds;
}

double Reads(CRawfile& file) {
    const runheader& header = file.GetVirtualMS()->GetRunHeader().RunHeader();
    const int first = std::max(header.nFirstScan, (header.nFirstScan + header.nLastScan) / 2 - 1000);
    const int last = std::min(header.nLastScan, first + 1999);
    const auto start = Clock::now();
    for (int scan = first; scan <= last; ++scan)
        delete file.GetVirtualMS()->GetScan(scan);
    return Seconds(start);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: progress_cost RUN [ROUNDS]\n");
        return 2;
    }
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    CWinApp app;
    CRawfile plain(CString(argv[1]), 0);
    CRawfile counting(CString(argv[1]), 0);
    if (plain.GetOpenError() != 0 || counting.GetOpenError() != 0) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    std::FILE* terminal = std::fopen("/dev/null", "w");
    auto progress = std::make_shared<msnav::session::StageProgress>(terminal);
    msnav::session::CountScans(counting, progress);

    std::vector<double> walkPlain, walkCounting, readPlain, readCounting;
    for (int round = 0; round < rounds; ++round) {
        walkPlain.push_back(Walk(plain));
        {
            msnav::session::StageDisplay stage(progress, "discovering experiments in the run",
                                               msnav::session::StageCount::ScansWalked, 200000);
            walkCounting.push_back(Walk(counting));
        }
        readPlain.push_back(Reads(plain));
        {
            msnav::session::StageDisplay stage(progress, "summing spectra of the run",
                                               msnav::session::StageCount::ScansRead);
            readCounting.push_back(Reads(counting));
        }
    }
    Report("discovery walk", walkPlain, walkCounting);
    Report("2,000 scan reads", readPlain, readCounting);
    std::printf("walk steps counted %lld, scans read counted %lld\n", progress->Walked(), progress->Read());
    std::fclose(terminal);
    return 0;
}
