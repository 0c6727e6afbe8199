// The indexed search against the brute-force pass, and the precursor and MS-level filter.
#include <gtest/gtest.h>

#include <random>

#include "search/Searcher.h"

namespace msnav::search {
namespace {

// Records of 5 to 40 peaks on a grid of 0.001 m/z (so that near-equal masses occur), precursors in
// 100-500 and charges 0 to 2.
LibraryRecord RandomRecord(std::mt19937& random, std::size_t number) {
    // One distribution serves the fragments and the precursor. The precursor is shifted up by 100,
    // so it lies between 150 and 600.
    std::uniform_real_distribution<double> mz(50.0, 500.0);
    std::uniform_real_distribution<double> intensity(0.0, 1000.0);
    std::uniform_int_distribution<int> count(5, 40);
    LibraryRecord record;
    record.number = number;
    record.name = "r" + std::to_string(number);
    record.precursorMz = std::round(mz(random) * 1000.0) / 1000.0 + 100.0;
    // Records 1, 2 and 3 get charges 1, 2 and 0, and so on, so a third of the library has no known
    // charge.
    record.charge = (int)(number % 3);
    for (int i = count(random); i > 0; --i)
        record.peaks.push_back({std::round(mz(random) * 1000.0) / 1000.0, std::round(intensity(random))});
    // Peaks are drawn in random order and handed on in ascending m/z.
    std::sort(record.peaks.begin(), record.peaks.end(),
              [](const Peak& a, const Peak& b) { return a.mz < b.mz; });
    return record;
}

// Makes a noisy copy of a record: about a quarter of the peaks are dropped, the rest move by a
// normal error of 0.01 m/z and grow in intensity (by a factor of 1.2 at an error of 0.01). Under a
// fragment tolerance of 0.02 most peaks still match, while some fall just outside, which tests the
// edges of the window.
Query QueryLike(const LibraryRecord& record, std::mt19937& random) {
    std::normal_distribution<double> shift(0.0, 0.01);
    Query query;
    for (const Peak& peak : record.peaks)
        if (random() % 4 != 0)
            query.peaks.push_back(
                {peak.mz + shift(random), peak.intensity * (1.0 + std::fabs(shift(random)) * 20)});
    // A peak unrelated to the record, the same in each query.
    query.peaks.push_back({77.0, 500.0});
    // Needed again: the shifts can swap close neighbours, and the extra peak was appended at the
    // end.
    std::sort(query.peaks.begin(), query.peaks.end(),
              [](const Peak& a, const Peak& b) { return a.mz < b.mz; });
    query.chain = {record.precursorMz + shift(random)};
    return query;
}

TEST(FragmentIndex, GivesTheHitsOfTheBruteForcePassForEveryScore) {
    for (ScoreKind kind :
         {ScoreKind::Entropy, ScoreKind::UnweightedEntropy, ScoreKind::Cosine, ScoreKind::ModifiedCosine}) {
        SCOPED_TRACE(ScoreName(kind));
        LibraryOptions options;
        options.score.kind = kind;
        options.score.tolerance = 0.02;
        SpectralLibrary library(options);
        // Seeded inside the loop, so each score kind is tested on the same records and the same
        // queries.
        std::mt19937 random(7);
        std::vector<LibraryRecord> made;
        for (std::size_t i = 1; i <= 3000; ++i) {
            made.push_back(RandomRecord(random, i));
            library.Add(made.back());
        }
        library.Build(4);
        Searcher searcher(library);
        for (bool open : {true, false}) {
            HitOptions hits;
            hits.top = 10;
            hits.precursor.any = open;
            // Five times the spread of the precursor error, so the record a query was made from
            // practically always passes the closed filter. The value matters only when any is
            // false.
            hits.precursor.value = 0.05;
            for (int q = 0; q < 40; ++q) {
                // Steps of 71 spread the 40 queries over the library, from record index 0 to 2769.
                // The open and closed passes take the same records with different noise, as the
                // generator runs on.
                Query query = QueryLike(made[(std::size_t)q * 71 % made.size()], random);
                const std::vector<Hit> indexed = searcher.Search(query, hits);
                const std::vector<Hit> brute = searcher.SearchBruteForce(query, hits);
                ASSERT_EQ(indexed.size(), brute.size()) << "query " << q << (open ? " open" : "");
                for (std::size_t i = 0; i < brute.size(); ++i) {
                    EXPECT_EQ(indexed[i].record, brute[i].record) << "query " << q << " hit " << i;
                    // Exact equality: the index must arrive at the very same number as the
                    // brute-force pass, not at a close one. The order of the hits is compared too,
                    // so ties must be broken alike.
                    EXPECT_EQ(indexed[i].score, brute[i].score);
                    EXPECT_EQ(indexed[i].matches, brute[i].matches);
                }
                // Two empty lists would agree as well; this makes sure that the open search does
                // find something.
                if (open && q < 10) {
                    EXPECT_FALSE(brute.empty());
                }
            }
        }
    }
}

TEST(FragmentIndex, ManyThreadsGiveTheHitsOfOne) {
    LibraryOptions options;
    SpectralLibrary library(options);
    std::mt19937 random(11);
    std::vector<LibraryRecord> made;
    for (std::size_t i = 1; i <= 500; ++i) {
        made.push_back(RandomRecord(random, i));
        library.Add(made.back());
    }
    library.Build(7);
    std::vector<Query> queries;
    // The queries come from the first 200 of the 500 records.
    for (std::size_t i = 0; i < 200; ++i)
        queries.push_back(QueryLike(made[i], random));
    HitOptions hits;
    hits.precursor.any = true;
    const auto one = SearchAll(library, queries, hits, 1);
    // Results are compared position by position, so each must stand at the index of its query,
    // whichever thread worked on it.
    const auto many = SearchAll(library, queries, hits, 6);
    ASSERT_EQ(one.size(), many.size());
    for (std::size_t i = 0; i < one.size(); ++i) {
        ASSERT_EQ(one[i].size(), many[i].size());
        for (std::size_t k = 0; k < one[i].size(); ++k)
            EXPECT_EQ(one[i][k].record, many[i][k].record);
    }
}

TEST(Searcher, MatchesMsLevelChainAndChargeWhereBothKnowThem) {
    LibraryOptions options;
    options.preprocess.precursorWindow = 0.0;
    SpectralLibrary library(options);
    const std::vector<Peak> peaks = {{100.0, 10.0}, {150.0, 50.0}, {200.0, 100.0}};
    // All records share the same peaks, so the peaks cannot tell them apart and only the
    // precursor, MS-level and charge filter decides which come back.
    auto add = [&](const char* name, std::vector<double> chain, int level, int charge) {
        LibraryRecord record;
        record.name = name;
        record.chain = chain;
        record.precursorMz = chain.front();
        record.msLevel = level;
        record.charge = charge;
        record.peaks = peaks;
        library.Add(record);
    };
    add("ms2", {500.0}, 2, 1);
    add("ms2 far", {500.1}, 2, 0);
    add("ms2 charge 2", {500.0}, 2, 2);
    add("ms3", {500.0, 300.0}, 3, 0);
    add("ms3 other branch", {500.0, 310.0}, 3, 0);
    add("ms3 ppm edge", {500.004, 300.0}, 3, 0);
    library.Build(1);
    Searcher searcher(library);
    auto names = [&](Query query, PrecursorTolerance tolerance) {
        HitOptions hits;
        hits.precursor = tolerance;
        hits.top = 10;
        std::vector<std::string> out;
        for (const Hit& hit : searcher.Search(query, hits))
            out.push_back(library.At(hit.record).record.name);
        // Sorted by name, since the order of hits with equal peaks is not what is tested here.
        std::sort(out.begin(), out.end());
        return out;
    };
    Query ms2{peaks, {500.0}, 2, 1};
    // Charge 2 is refused because both charges are known and differ. "ms2 far" has charge 0, which
    // fits any, so only its distance of 0.1 against a tolerance of 0.02 keeps it out.
    EXPECT_EQ(names(ms2, {0.02, false, false}), (std::vector<std::string>{"ms2"}));
    // With the query's charge unknown, the charge 2 record passes too.
    ms2.charge = 0;
    EXPECT_EQ(names(ms2, {0.02, false, false}), (std::vector<std::string>{"ms2", "ms2 charge 2"}));
    EXPECT_EQ(names(ms2, {0.2, false, false}), (std::vector<std::string>{"ms2", "ms2 charge 2", "ms2 far"}));
    Query ms3{peaks, {500.0, 300.0}, 3, 0};
    // The tolerance is now in ppm: 500.004 is 8 ppm from 500, inside 10 but outside the 5 of the
    // next check. The other branch fails at its second step, 310 against 300, so the whole chain
    // is compared and not just its first mass.
    EXPECT_EQ(names(ms3, {10.0, true, false}), (std::vector<std::string>{"ms3", "ms3 ppm edge"}));
    EXPECT_EQ(names(ms3, {5.0, true, false}), (std::vector<std::string>{"ms3"}));
    // An open precursor lets the other branch in, but the MS level still holds: no MS2 record
    // appears.
    EXPECT_EQ(names(ms3, {0.0, false, true}),
              (std::vector<std::string>{"ms3", "ms3 other branch", "ms3 ppm edge"}));
}

} // namespace
} // namespace msnav::search
