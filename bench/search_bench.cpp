// The spectral-library search on generated libraries: the index's build time and memory, one query on
// one thread, many queries on every core, each beside the brute-force pass over the same records (whose
// hits must be the same).
//
//   search_bench [SPECTRA] [QUERIES] [THREADS]      (defaults 100000, 60000, every processor)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "search/IndexCache.h"
#include "search/Searcher.h"

using namespace msnav::search;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// Resident and peak resident memory of this process, MB.
std::pair<double, double> MemoryMb() {
    // The kernel gives these figures in kB, so dividing by 1024 yields MB. Where this file can't
    // be opened, the loop never runs and both values stay 0.
    std::ifstream status("/proc/self/status");
    double rss = 0.0;
    double peak = 0.0;
    for (std::string line; std::getline(status, line);) {
        // Searching backwards from position 0 can only match at the start of the line, so this is
        // a prefix test. The label is six characters long, and atof skips the blanks after it and
        // stops at the unit.
        if (line.rfind("VmRSS:", 0) == 0)
            rss = std::atof(line.c_str() + 6) / 1024.0;
        if (line.rfind("VmHWM:", 0) == 0)
            peak = std::atof(line.c_str() + 6) / 1024.0;
    }
    return {rss, peak};
}

// A library record as small-molecule libraries hold them: a precursor in 100-1000, about 100 peaks
// below it with intensities spread over three orders of magnitude.
LibraryRecord MakeRecord(std::mt19937_64& random, std::size_t number) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    LibraryRecord record;
    record.number = number;
    record.line = number;
    record.precursorMz = 100.0 + 900.0 * unit(random);
    record.msLevel = 2;
    // The draw is below 1, so the cast adds 0 to 39 and a record has 80 to 119 peaks.
    const int peaks = 80 + (int)(40 * unit(random));
    // Braced values are evaluated left to right: the first draw places the peak, the second sets
    // its intensity between 1 and 1000. A precursor of 500 puts its peaks from 50 to 498, so they
    // end 2 m/z below it.
    for (int i = 0; i < peaks; ++i)
        record.peaks.push_back(
            {50.0 + (record.precursorMz - 52.0) * unit(random), std::pow(10.0, 3.0 * unit(random))});
    std::sort(record.peaks.begin(), record.peaks.end(),
              [](const Peak& a, const Peak& b) { return a.mz < b.mz; });
    return record;
}

// A query made from a library record: most of its peaks, shifted by up to 0.005 m/z, intensities
// changed by up to 30%, and some noise peaks.
Query MakeQuery(std::mt19937_64& random, const LibraryRecord& from) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    Query query;
    query.msLevel = 2;
    // The precursor moves by at most 0.002 either way, well inside the 0.02 m/z that main prints
    // for the limited search, so the source record should stay within reach.
    query.chain = {from.precursorMz + 0.004 * (unit(random) - 0.5)};
    for (const Peak& peak : from.peaks)
        if (unit(random) < 0.8)
            query.peaks.push_back(
                {peak.mz + 0.01 * (unit(random) - 0.5), peak.intensity * (0.7 + 0.6 * unit(random))});
    // Noise reaches m/z 950 whatever the precursor is, so some of it can lie above the precursor.
    // Its intensities run from 1 to 100, a tenth of the library peaks' range.
    for (int i = 0; i < 20; ++i)
        query.peaks.push_back({50.0 + 900.0 * unit(random), std::pow(10.0, 2.0 * unit(random))});
    std::sort(query.peaks.begin(), query.peaks.end(),
              [](const Peak& a, const Peak& b) { return a.mz < b.mz; });
    return query;
}

bool SameHits(const std::vector<Hit>& a, const std::vector<Hit>& b) {
    // Equal sizes must be settled first, because the loop indexes b by a's length.
    if (a.size() != b.size())
        return false;
    // Hits are compared position by position and scores exactly, with no tolerance, so a different
    // order among equal scores also counts as a mismatch.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].record != b[i].record || a[i].score != b[i].score || a[i].matches != b[i].matches)
            return false;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const std::size_t spectra = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100000;
    const std::size_t queries = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 60000;
    const int threads = argc > 3 ? std::atoi(argv[3]) : (int)std::thread::hardware_concurrency();
    const char* scoreName = std::getenv("MSNAV_BENCH_SCORE");
    std::printf("library %zu spectra, %zu queries, %d threads\n", spectra, queries, threads);

    LibraryOptions options;
    // An unset or unrecognised name keeps the default score; the line printed after the build
    // names the one in use.
    if (scoreName != nullptr && ParseScoreName(scoreName))
        options.score.kind = *ParseScoreName(scoreName);
    SpectralLibrary library(options);
    // The fixed seed repeats the same data on every run. Records and queries draw from this one
    // generator, so a different query count can also change the records that follow.
    std::mt19937_64 random(2027);
    std::vector<Query> made;
    const auto before = MemoryMb();
    auto start = Clock::now();
    double prepareSeconds = 0.0;
    std::vector<LibraryRecord> batch;
    for (std::size_t i = 1; i <= spectra; ++i) {
        batch.push_back(MakeRecord(random, i));
        // Queries are taken evenly across the library: 100000 spectra and 500 queries give one
        // from every 200th record. Asking for more queries than spectra makes the step 1. With
        // zero queries the first test fails, so the division by zero is never reached.
        if (made.size() < queries && i % std::max<std::size_t>(1, spectra / std::min(spectra, queries)) == 0)
            made.push_back(MakeQuery(random, batch.back()));
        // Batches limit how many raw records are held at once, and the second test flushes the
        // short last one: 120000 spectra go in as 50000, 50000 and 20000.
        if (batch.size() == 50000 || i == spectra) {
            const auto adding = Clock::now();
            library.AddAll(batch, 0, threads);
            prepareSeconds += Seconds(adding);
            batch.clear();
        }
    }
    while (made.size() < queries)
        made.push_back(made[made.size() % std::max<std::size_t>(1, made.size())]);
    // The clock ran through the adding as well, so that share is taken off; making the queries
    // stays in this figure.
    const double generateSeconds = Seconds(start) - prepareSeconds;
    start = Clock::now();
    library.Build(threads);
    const double buildSeconds = Seconds(start);
    // Resident memory here also includes the queries and the emptied batch's buffer, not just the
    // library.
    const auto built = MemoryMb();
    std::printf(
        "records generated in %.2f s; prepared for the %s score in %.2f s on %d threads: %zu peaks kept\n",
        generateSeconds, ScoreName(options.score.kind).c_str(), prepareSeconds, threads, library.PeakCount());
    std::printf(
        "index build: %.2f s on %d threads; store %.0f MB, index %.0f MB; resident %.0f MB (peak %.0f MB, "
        "%.0f MB before the library)\n",
        buildSeconds, threads, library.StoreBytes() / 1048576.0, library.IndexBytes() / 1048576.0,
        built.first, built.second, before.first);

    for (bool open : {false, true}) {
        HitOptions hits;
        hits.top = 10;
        hits.precursor.any = open;
        const char* what = open ? "open search (any precursor)" : "precursor 0.02 m/z";
        Searcher searcher(library);
        const std::size_t single = std::min<std::size_t>(made.size(), 500);
        start = Clock::now();
        // These hits are kept because the brute-force loop below compares its own against them by
        // query index.
        std::vector<std::vector<Hit>> indexed;
        for (std::size_t q = 0; q < single; ++q)
            indexed.push_back(searcher.Search(made[q], hits));
        const double indexedMs = Seconds(start) * 1000.0 / (double)single;
        // It never exceeds single, so indexed[q] exists for each brute-force query.
        const std::size_t bruteCount = std::min<std::size_t>(single, open ? 10 : 50);
        start = Clock::now();
        std::size_t same = 0;
        std::size_t found = 0;
        for (std::size_t q = 0; q < bruteCount; ++q) {
            const std::vector<Hit> brute = searcher.SearchBruteForce(made[q], hits);
            same += SameHits(brute, indexed[q]) ? 1 : 0;
        }
        const double bruteMs = Seconds(start) * 1000.0 / (double)bruteCount;
        for (const auto& h : indexed)
            found += h.empty() ? 0 : 1;
        std::printf("%s, one thread: %.3f ms a query indexed (%zu of %zu with hits), %.1f ms brute force; "
                    "identical hits %zu of %zu\n",
                    what, indexedMs, found, single, bruteMs, same, bruteCount);
        start = Clock::now();
        const auto all = SearchAll(library, made, hits, threads);
        const double allSeconds = Seconds(start);
        std::printf("%s, %zu queries on %d threads: %.2f s (%.0f queries/s)\n", what, made.size(), threads,
                    allSeconds, (double)made.size() / allSeconds);
    }
    // The cache: written once, then mapped and checked as a later search finds it. The library file it
    // names is a stand-in (the generated records have none).
    if (const char* folder = std::getenv("MSNAV_BENCH_CACHE_DIR")) {
        // Opening this for writing creates an empty file, or empties one of the same name already
        // in the folder.
        const std::string stand = std::string(folder) + "/bench-library.mgf";
        std::FILE* file = std::fopen(stand.c_str(), "w");
        if (file != nullptr)
            std::fclose(file);
        const std::string cache = CachePath(stand, "");
        std::string why;
        start = Clock::now();
        if (!WriteCache(cache, stand, library, why)) {
            std::printf("cannot write the cache: %s\n", why.c_str());
        } else {
            const double writeSeconds = Seconds(start);
            start = Clock::now();
            SpectralLibrary loaded(options);
            const CacheState state = LoadCache(cache, stand, options, loaded, why);
            const double loadSeconds = Seconds(start);
            Searcher searcher(loaded);
            HitOptions hits;
            std::size_t same = 0;
            // Both searchers get the same default hit options, so a difference comes from the
            // cache's round trip and not from the settings.
            Searcher original(library);
            for (std::size_t q = 0; q < 100 && q < made.size(); ++q)
                same += SameHits(searcher.Search(made[q], hits), original.Search(made[q], hits)) ? 1 : 0;
            std::printf("cache: %.0f MB written in %.2f s; mapped and checked in %.2f s (%s), identical hits "
                        "%zu of 100\n",
                        std::filesystem::file_size(cache) / 1048576.0, writeSeconds, loadSeconds,
                        state == CacheState::Loaded ? "loaded" : why.c_str(), same);
            // The removal must follow the printf, which still reads the cache's size from disk.
            std::filesystem::remove(cache);
            std::filesystem::remove(stand);
        }
    }
    // The peak is a high-water mark of the whole process, so it covers the searches and the
    // reloaded library too.
    const auto end = MemoryMb();
    std::printf("peak resident %.0f MB\n", end.second);
    return 0;
}
