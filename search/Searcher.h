// Searching a prepared library with query spectra: the precursor and MS-level filter, the scores, and
// the best hits. Two passes give the same hits: the indexed one (records by precursor, the fragment
// index for open searches) and the brute-force one, which scores every record that passes the filter.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "search/Scores.h"
#include "search/SpectralLibrary.h"

namespace msnav::search {

struct Query {
    std::vector<Peak> peaks;   // centroid peaks, ascending m/z
    std::vector<double> chain; // precursor m/z per stage, first stage first
    int msLevel = 2;
    int charge = 0;   // 0 when unknown
    int polarity = 0; // +1 positive, -1 negative, 0 unknown
};

struct Hit {
    std::uint32_t record = 0; // index into the library
    double score = 0.0;
    int matches = 0;
};

// Whether a record may answer the query: the same MS level, every stage both know within the precursor
// tolerance (unless any), and the same charge and ion mode where both know them.
bool Accepts(const SpectralLibrary& library, std::size_t record, const Query& query,
             const PrecursorTolerance& tolerance);

// The score of a prepared query against one record.
ScoreResult ScoreRecord(const SpectralLibrary& library, std::span<const Peak> prepared, const Query& query,
                        std::size_t record);

class Searcher {
public:
    explicit Searcher(const SpectralLibrary& library);
    // The best hits, best first (equal scores in record order): at most options.top, each with a score
    // of at least minScore (and above 0) and at least minMatches matched peaks.
    std::vector<Hit> Search(const Query& query, const HitOptions& options);
    std::vector<Hit> SearchBruteForce(const Query& query, const HitOptions& options);

private:
    const SpectralLibrary& m_library;
    // Scratch for the fragment index's sums, one slot a record, cleared after each query.
    std::vector<float> m_sum;
    std::vector<std::uint32_t> m_touched;
    std::vector<float> m_bounds;
    void StartSums();
    // The exact best hits from the bounds the sums give (m_touched, m_bounds).
    std::vector<Hit> BestOfBounds(const Query& query, std::span<const Peak> prepared,
                                  const HitOptions& options);
    std::vector<Hit> OpenEntropy(const Query& query, std::span<const Peak> prepared,
                                 const HitOptions& options);
    std::vector<Hit> OpenCosine(const Query& query, std::span<const Peak> prepared,
                                const HitOptions& options);
};

// Searches every query on up to threads workers (0: one less than the processors), each with a
// searcher of its own; hits[i] are the hits of queries[i].
std::vector<std::vector<Hit>> SearchAll(const SpectralLibrary& library, std::span<const Query> queries,
                                        const HitOptions& options, int threads = 0);

// The best hits among scored ones, best first, ties in record order.
void KeepBest(std::vector<Hit>& hits, const HitOptions& options);

} // namespace msnav::search
