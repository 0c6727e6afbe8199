// The library cache: read back it gives the hits of the library it was made of; changed, cut short or
// damaged it is refused, never read past its end.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sys/stat.h>

#include "search/IndexCache.h"
#include "search/Searcher.h"
#include "tests/search/SearchFiles.h"

namespace msnav::search {
namespace {

// Writes 200 records of 20 peaks each, with precursors 400 to 599. The generator is seeded afresh,
// so each call writes the same text to the same path. InChIKeys repeat every 50 records, so four
// records share each key.
std::string SmallLibrary() {
    std::mt19937 random(5);
    std::uniform_real_distribution<double> mz(50.0, 400.0);
    std::string text;
    for (int r = 0; r < 200; ++r) {
        text += "BEGIN IONS\nTITLE=compound " + std::to_string(r) + "\nPEPMASS=" + std::to_string(400.0 + r) +
                "\nINCHIKEY=KEY" + std::to_string(r % 50) + "\nSMILES=C\n";
        for (int p = 0; p < 20; ++p)
            text += std::to_string(mz(random)) + " " + std::to_string(1 + p * 7) + "\n";
        text += "END IONS\n";
    }
    return searchtest::WriteLibrary("cached.mgf", text);
}

// Queries the library with the stored peaks of every 17th record (0, 17, ... 187: 12 queries). The
// peaks come from the library under test, so a loaded cache supplies both the queries and the data
// searched.
std::vector<std::vector<Hit>> SearchEach(const SpectralLibrary& library) {
    HitOptions options;
    options.precursor.any = true;
    Searcher searcher(library);
    std::vector<std::vector<Hit>> hits;
    for (std::size_t r = 0; r < library.Size(); r += 17) {
        Query query;
        query.chain = {library.At(r).record.precursorMz};
        query.peaks = library.ScoredPeaks(r);
        hits.push_back(searcher.Search(query, options));
    }
    return hits;
}

TEST(LibraryCache, ReadBackGivesTheSameRecordsAndHits) {
    const std::string path = SmallLibrary();
    LibraryOptions options;
    SpectralLibrary fresh(options);
    fresh.AddFile(path, {});
    fresh.Build(2);
    const std::string cache = CachePath(path, "");
    std::string why;
    ASSERT_TRUE(WriteCache(cache, path, fresh, why)) << why;
    SpectralLibrary loaded(options);
    ASSERT_EQ(LoadCache(cache, path, options, loaded, why), CacheState::Loaded) << why;
    ASSERT_EQ(loaded.Size(), fresh.Size());
    EXPECT_EQ(loaded.At(7).record.name, "compound 7");
    EXPECT_EQ(loaded.At(7).record.inchikey, "KEY7");
    EXPECT_EQ(loaded.At(7).record.line, fresh.At(7).record.line);
    const auto a = SearchEach(fresh);
    const auto b = SearchEach(loaded);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t q = 0; q < a.size(); ++q) {
        ASSERT_EQ(a[q].size(), b[q].size());
        for (std::size_t k = 0; k < a[q].size(); ++k) {
            // Scores below are compared exactly, so a cache that rounded its stored values would
            // fail here.
            EXPECT_EQ(a[q][k].record, b[q][k].record);
            EXPECT_EQ(a[q][k].score, b[q][k].score);
        }
    }
}

TEST(LibraryCache, AChangedLibraryOrOtherOptionsMakeItStaleAndDamageIsCaught) {
    const std::string path = SmallLibrary();
    LibraryOptions options;
    SpectralLibrary fresh(options);
    fresh.AddFile(path, {});
    fresh.Build(1);
    const std::string cache = CachePath(path, fixtures::TempPath("caches"));
    // The cache goes to a folder of its own here, which must exist before the cache is written.
    std::filesystem::create_directories(std::filesystem::path(cache).parent_path());
    std::string why;
    ASSERT_TRUE(WriteCache(cache, path, fresh, why)) << why;
    std::string good;
    {
        // The inner block closes the stream before the file is overwritten below.
        std::ifstream in(cache, std::ios::binary);
        good.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Each load fills a new library, so a refused attempt leaves nothing behind for the next one.
    auto load = [&](const LibraryOptions& with) {
        SpectralLibrary into(with);
        std::string reason;
        return LoadCache(cache, path, with, into, reason);
    };
    // Only the score kind differs from the options the cache was written with, and that alone
    // makes it stale.
    LibraryOptions cosine;
    cosine.score.kind = ScoreKind::Cosine;
    EXPECT_EQ(load(cosine), CacheState::Stale);

    // Cut at every length and bytes flipped all over: refused, never read past the end.
    std::mt19937 random(3);
    for (std::size_t cut :
         {std::size_t(0), std::size_t(10), std::size_t(100), good.size() / 2, good.size() - 1}) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        std::ofstream(cache, std::ios::binary | std::ios::trunc) << good.substr(0, cut);
        EXPECT_EQ(load(options), CacheState::Damaged);
    }
    for (int flip = 0; flip < 40; ++flip) {
        std::string bad = good;
        // The offset lies between 8 and the last byte, so the first 8 bytes stay intact. XOR with
        // a single bit always changes the byte, so no round tests an undamaged file.
        const std::size_t at = 8 + random() % (bad.size() - 8);
        bad[at] = (char)(bad[at] ^ (1 << (random() % 8)));
        std::ofstream(cache, std::ios::binary | std::ios::trunc) << bad;
        const CacheState state = load(options);
        // Stale is accepted as well as Damaged; what must not happen is a load.
        EXPECT_NE(state, CacheState::Loaded) << "byte " << at;
    }
    // The good bytes load again, which shows that the refusals came from the damage and not from
    // the rewriting of the file.
    std::ofstream(cache, std::ios::binary | std::ios::trunc) << good;
    EXPECT_EQ(load(options), CacheState::Loaded);
    // The library rewritten (a new modification time): stale.
    std::ofstream(path, std::ios::app) << "\n";
    EXPECT_EQ(load(options), CacheState::Stale);
    // Asked twice, because a stale cache must stay in place: had the first load deleted it, this
    // one would give Missing.
    EXPECT_EQ(load(options), CacheState::Stale);
    std::filesystem::remove(cache);
    EXPECT_EQ(load(options), CacheState::Missing);
}

} // namespace
} // namespace msnav::search
