/*
 * Answers queries against a prepared library. Search prepares the query peaks as the library's
 * records were, then takes one of three ways: records near the first precursor, sums over the
 * fragment index for open searches, or every record. In all of them Accepts filters, ScoreRecord
 * gives the exact score, Passes applies the limits and KeepBest orders and cuts. An open search by
 * index first fills m_sum in OpenEntropy or OpenCosine, then BestOfBounds decides which records
 * need an exact score. SearchAll spreads many queries over workers.
 */
#include "search/Searcher.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>

#include "search/Scores.h"
#include "search/WorkerThreads.h"

namespace msnav::search {
namespace {

bool IsEntropy(ScoreKind kind) {
    return kind == ScoreKind::Entropy || kind == ScoreKind::UnweightedEntropy;
}

// The record's precursor of stage i (0 the first), NaN when it does not know it.
double StageOf(const LibraryRecord& record, std::size_t i) {
    if (i < record.chain.size())
        return record.chain[i];
    if (record.chain.empty() && i == 0)
        return record.precursorMz;
    return std::numeric_limits<double>::quiet_NaN();
}

std::size_t StagesOf(const LibraryRecord& record) {
    return !record.chain.empty() ? record.chain.size() : std::isfinite(record.precursorMz) ? 1 : 0;
}

double LastPrecursor(const std::vector<double>& chain) {
    return chain.empty() ? std::numeric_limits<double>::quiet_NaN() : chain.back();
}

// Breaking ties by record number makes the order total, so the hits do not depend on the order in
// which records were scored.
bool Better(const Hit& a, const Hit& b) {
    if (a.score != b.score)
        return a.score > b.score;
    return a.record < b.record;
}

bool Passes(const ScoreResult& result, const HitOptions& options) {
    return result.score > 0.0 && result.score >= options.minScore && result.matches >= options.minMatches;
}

} // namespace

bool Accepts(const SpectralLibrary& library, std::size_t index, const Query& query,
             const PrecursorTolerance& tolerance) {
    const LibraryRecord& record = library.At(index).record;
    if (record.Level() != query.msLevel)
        return false;
    if (query.charge != 0 && record.charge != 0 && std::abs(query.charge) != std::abs(record.charge))
        return false;
    if (query.polarity != 0 && !record.ionMode.empty()) {
        if ((query.polarity > 0 && record.ionMode == "negative") ||
            (query.polarity < 0 && record.ionMode == "positive"))
            return false;
    }
    if (tolerance.any)
        return true;
    // Only stages both sides have are compared: a query with one stage against a record with the
    // chain 788.90, 650.40 is checked on 788.90 alone. With none in common the record is refused.
    const std::size_t stages = std::min(StagesOf(record), query.chain.size());
    if (stages == 0)
        return false;
    for (std::size_t i = 0; i < stages; ++i) {
        const double mz = StageOf(record, i);
        // Written as a negated <= so that a NaN precursor is refused. In ppm the window is worked
        // out for each stage: 20 ppm at 500 allows 0.01.
        if (!(std::fabs(mz - query.chain[i]) <= tolerance.Window(query.chain[i])))
            return false;
    }
    return true;
}

// prepared must come from the same library's Prepare, since the record's peaks were stored after
// that step and are not prepared again here.
ScoreResult ScoreRecord(const SpectralLibrary& library, std::span<const Peak> prepared, const Query& query,
                        std::size_t record) {
    const std::vector<Peak> peaks = library.ScoredPeaks(record);
    const ScoreOptions& score = library.Options().score;
    switch (score.kind) {
    case ScoreKind::Entropy:
    case ScoreKind::UnweightedEntropy:
        return EntropyOfCleaned(prepared, peaks, score.tolerance);
    case ScoreKind::Cosine:
        return CosineGreedy(prepared, peaks, score.tolerance, score.mzPower, score.intensityPower);
    case ScoreKind::ModifiedCosine: {
        const LibraryRecord& r = library.At(record).record;
        const std::size_t stages = StagesOf(r);
        const double libraryPrecursor =
            stages > 0 ? StageOf(r, stages - 1) : std::numeric_limits<double>::quiet_NaN();
        return ModifiedCosine(prepared, LastPrecursor(query.chain), peaks, libraryPrecursor, score.tolerance,
                              score.mzPower, score.intensityPower);
    }
    }
    return {};
}

void KeepBest(std::vector<Hit>& hits, const HitOptions& options) {
    const std::size_t top = (std::size_t)std::max(0, options.top);
    if (hits.size() > top) {
        std::partial_sort(hits.begin(), hits.begin() + (std::ptrdiff_t)top, hits.end(), Better);
        hits.resize(top);
    } else {
        std::sort(hits.begin(), hits.end(), Better);
    }
}

// Keeps a reference, so the library must outlive the searcher.
Searcher::Searcher(const SpectralLibrary& library) : m_library(library) {}

std::vector<Hit> Searcher::SearchBruteForce(const Query& query, const HitOptions& options) {
    const std::vector<Peak> prepared = m_library.Prepare(query.peaks, LastPrecursor(query.chain));
    std::vector<Hit> hits;
    if (prepared.empty())
        return hits;
    for (std::uint32_t r = 0; r < m_library.Size(); ++r) {
        if (!Accepts(m_library, r, query, options.precursor))
            continue;
        const ScoreResult result = ScoreRecord(m_library, prepared, query, r);
        if (Passes(result, options))
            hits.push_back({r, result.score, result.matches});
    }
    KeepBest(hits, options);
    return hits;
}

std::vector<Hit> Searcher::Search(const Query& query, const HitOptions& options) {
    const std::vector<Peak> prepared = m_library.Prepare(query.peaks, LastPrecursor(query.chain));
    std::vector<Hit> hits;
    // BestOfBounds reads the last kept hit once it holds top of them, so it needs a top of at
    // least 1; this return ensures it.
    if (prepared.empty() || options.top <= 0)
        return hits;
    const ScoreKind kind = m_library.Options().score.kind;
    if (options.precursor.any && kind != ScoreKind::ModifiedCosine)
        return IsEntropy(kind) ? OpenEntropy(query, prepared, options) : OpenCosine(query, prepared, options);
    // Shifted pairs lie outside the index windows, so index sums would not bound a modified
    // cosine, and the records are scored one by one instead.
    if (options.precursor.any)
        return SearchBruteForce(query, options);
    if (query.chain.empty())
        return hits;
    const double first = query.chain.front();
    const double window = options.precursor.Window(first);
    // The range covers the first stage only, and Accepts still tests later stages, MS level,
    // charge and polarity. For 445.12 with a window of 0.02 it runs from 445.10 to 445.14.
    for (std::uint32_t r : m_library.ByPrecursor(first - window, first + window)) {
        if (!Accepts(m_library, r, query, options.precursor))
            continue;
        const ScoreResult result = ScoreRecord(m_library, prepared, query, r);
        if (Passes(result, options))
            hits.push_back({r, result.score, result.matches});
    }
    KeepBest(hits, options);
    return hits;
}

// The slots are filled with zeros only when the library size has changed. Otherwise this relies on
// OpenEntropy and OpenCosine setting each slot they touched back to 0.
void Searcher::StartSums() {
    if (m_sum.size() != m_library.Size())
        m_sum.assign(m_library.Size(), 0.0f);
    m_touched.clear();
    m_bounds.clear();
}

// The sums are bounds: every pair of peaks within a hair more than the tolerance adds its share, where
// the exact score takes at most one pair a peak, and every share is 0 or more. They are summed in
// single precision for speed, so a margin far above its rounding keeps them bounds. The records are
// then scored exactly from the highest bound down, and the walk stops at the first bound under the
// worst hit kept: the hits are those a brute-force pass keeps.
std::vector<Hit> Searcher::BestOfBounds(const Query& query, std::span<const Peak> prepared,
                                        const HitOptions& options) {
    const std::size_t top = (std::size_t)options.top;
    auto exact = [&](std::uint32_t r) -> std::optional<Hit> {
        if (!Accepts(m_library, r, query, options.precursor))
            return std::nullopt;
        const ScoreResult result = ScoreRecord(m_library, prepared, query, r);
        if (!Passes(result, options))
            return std::nullopt;
        return Hit{r, result.score, result.matches};
    };
    auto bound = [&](std::size_t i) { return (double)m_bounds[i] * (1.0 + 1e-4) + 1e-5; };
    // Starts with few candidates and takes eight times as many when they cannot settle the result:
    // for a top of 5 that is 64, then 512, then 4096. Each round starts over with an empty kept
    // list.
    for (std::size_t take = std::max<std::size_t>(4 * top, 64);; take *= 8) {
        // The take highest bounds (a min-heap of them), and the highest of the rest.
        std::vector<std::pair<double, std::uint32_t>> heap;
        double rest = 0.0;
        // Ordering higher bounds first puts the lowest bound at the heap's front, ready to be
        // replaced, and lets the same function sort the candidates from the highest down.
        auto lower = [](const std::pair<double, std::uint32_t>& a,
                        const std::pair<double, std::uint32_t>& b) {
            return a.first > b.first || (a.first == b.first && a.second < b.second);
        };
        for (std::size_t i = 0; i < m_touched.size(); ++i) {
            const double b = bound(i);
            if (heap.size() < take) {
                heap.push_back({b, m_touched[i]});
                std::push_heap(heap.begin(), heap.end(), lower);
            } else if (b > heap.front().first) {
                // The bound pushed out joins the rest, so that rest stays the highest bound of all
                // records outside the heap.
                rest = std::max(rest, heap.front().first);
                std::pop_heap(heap.begin(), heap.end(), lower);
                heap.back() = {b, m_touched[i]};
                std::push_heap(heap.begin(), heap.end(), lower);
            } else {
                rest = std::max(rest, b);
            }
        }
        std::sort(heap.begin(), heap.end(), lower);
        std::vector<Hit> kept;
        for (const auto& [b, r] : heap) {
            if (b <= 0.0 || b < options.minScore)
                break;
            // Strictly less, because a record whose bound equals the worst kept score could tie
            // with it and win by a lower record number.
            if (kept.size() >= top && b < kept.back().score)
                break;
            if (std::optional<Hit> hit = exact(r)) {
                kept.push_back(*hit);
                KeepBest(kept, options);
            }
        }
        const bool full = kept.size() >= top;
        // The result is final when no record was left out, or when none left out can matter: their
        // highest bound is under minScore or below the worst kept score. An equal bound is not
        // enough, as a tie may go to a lower record number.
        if (heap.size() == m_touched.size() || rest <= 0.0 || rest < options.minScore ||
            (full && kept.back().score > rest))
            return kept;
    }
}

std::vector<Hit> Searcher::OpenEntropy(const Query& query, std::span<const Peak> prepared,
                                       const HitOptions& options) {
    const double tolerance = m_library.Options().score.tolerance;
    // A little wider than the tolerance, since stored m/z are rounded to float: 0.02 becomes about
    // 0.020001. Extra pairs only raise the bounds, while a missed one could push a bound below the
    // exact score.
    const double window = tolerance * (1.0 + 1e-6) + 1e-6;
    StartSums();
    for (const Peak& peak : prepared) {
        const float a = (float)peak.intensity;
        const float aLogA = (float)(peak.intensity * std::log2(peak.intensity));
        for (const IndexedPeak& entry : m_library.IndexRange(peak.mz - window, peak.mz + window)) {
            const float b = entry.intensity;
            const float term = 0.5f * ((a + b) * std::log2(a + b) - aLogA - b * std::log2(b));
            float& sum = m_sum[entry.owner];
            // A sum of 0 marks a record not met yet. The 1e-30 added below keeps a met record's
            // sum above 0 even when its share is 0, so it enters m_touched once.
            if (sum == 0.0f)
                m_touched.push_back(entry.owner);
            sum += std::max(term, 0.0f) + 1e-30f;
        }
    }
    // Bounds are pushed in the order of m_touched, so both lists share an index, and each used
    // slot is zeroed for the next query.
    for (std::uint32_t r : m_touched) {
        m_bounds.push_back(m_sum[r]);
        m_sum[r] = 0.0f;
    }
    return BestOfBounds(query, prepared, options);
}

std::vector<Hit> Searcher::OpenCosine(const Query& query, std::span<const Peak> prepared,
                                      const HitOptions& options) {
    const ScoreOptions& score = m_library.Options().score;
    const double window = score.tolerance * (1.0 + 1e-6) + 1e-6;
    StartSums();
    // The same weight the exact cosine uses; a difference between the two would break the bounds.
    auto weight = [&](double mz, double intensity) {
        return (score.mzPower == 0.0 ? 1.0 : std::pow(mz, score.mzPower)) *
               (score.intensityPower == 1.0 ? intensity : std::pow(intensity, score.intensityPower));
    };
    double queryNorm = 0.0;
    for (const Peak& peak : prepared) {
        const double w = weight(peak.mz, peak.intensity);
        queryNorm += w * w;
    }
    queryNorm = std::sqrt(queryNorm);
    if (!(queryNorm > 0.0))
        return {};
    const bool plain = score.mzPower == 0.0 && score.intensityPower == 1.0;
    for (const Peak& peak : prepared) {
        // Each share over the query's norm, so that the sums stay near 1 in single precision.
        const float w = (float)(weight(peak.mz, peak.intensity) / queryNorm);
        for (const IndexedPeak& entry : m_library.IndexRange(peak.mz - window, peak.mz + window)) {
            const float other = plain ? entry.intensity : (float)weight(entry.mz, entry.intensity);
            float& sum = m_sum[entry.owner];
            if (sum == 0.0f)
                m_touched.push_back(entry.owner);
            sum += w * other + 1e-30f;
        }
    }
    for (std::uint32_t r : m_touched) {
        const double norm = m_library.Norm(r);
        m_bounds.push_back(norm > 0.0 ? (float)(m_sum[r] / norm) : 0.0f);
        m_sum[r] = 0.0f;
    }
    return BestOfBounds(query, prepared, options);
}

std::vector<std::vector<Hit>> SearchAll(const SpectralLibrary& library, std::span<const Query> queries,
                                        const HitOptions& options, int threads) {
    std::vector<std::vector<Hit>> hits(queries.size());
    // The counter gives each query index to one worker, so each hits[i] has a single writer and
    // needs no lock.
    std::atomic<std::size_t> next{0};
    const int workers = std::min<int>(WorkerCount(threads), (int)std::max<std::size_t>(1, queries.size()));
    RunWorkers(workers, [&](int) {
        // The scratch sums serve one search at a time, so workers cannot share a searcher.
        Searcher searcher(library);
        for (std::size_t i = next++; i < queries.size(); i = next++)
            hits[i] = searcher.Search(queries[i], options);
    });
    return hits;
}

} // namespace msnav::search
