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
    const std::size_t stages = std::min(StagesOf(record), query.chain.size());
    if (stages == 0)
        return false;
    for (std::size_t i = 0; i < stages; ++i) {
        const double mz = StageOf(record, i);
        if (!(std::fabs(mz - query.chain[i]) <= tolerance.Window(query.chain[i])))
            return false;
    }
    return true;
}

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
    if (prepared.empty() || options.top <= 0)
        return hits;
    const ScoreKind kind = m_library.Options().score.kind;
    if (options.precursor.any && kind != ScoreKind::ModifiedCosine)
        return IsEntropy(kind) ? OpenEntropy(query, prepared, options) : OpenCosine(query, prepared, options);
    if (options.precursor.any)
        return SearchBruteForce(query, options);
    if (query.chain.empty())
        return hits;
    const double first = query.chain.front();
    const double window = options.precursor.Window(first);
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

namespace {

// From bounds (one per touched record, never below the record's exact score) to the exact best hits:
// the records are scored exactly in the order of their bounds, and the walk stops at the first bound
// under the worst hit kept, so the hits are those a brute-force pass keeps.
template <class Exact>
std::vector<Hit> BestByBounds(std::vector<Hit>& bounds, const HitOptions& options, Exact&& exact) {
    std::vector<Hit> kept;
    const std::size_t top = (std::size_t)options.top;
    std::size_t done = 0;
    std::size_t batch = std::max<std::size_t>(4 * top, 64);
    auto byBound = [](const Hit& a, const Hit& b) { return Better(a, b); };
    while (done < bounds.size()) {
        const std::size_t end = std::min(bounds.size(), done + batch);
        std::nth_element(bounds.begin() + (std::ptrdiff_t)done, bounds.begin() + (std::ptrdiff_t)(end - 1),
                         bounds.end(), byBound);
        std::sort(bounds.begin() + (std::ptrdiff_t)done, bounds.begin() + (std::ptrdiff_t)end, byBound);
        for (std::size_t i = done; i < end; ++i) {
            const double bound = bounds[i].score;
            if (bound <= 0.0 || bound < options.minScore)
                return kept;
            if (kept.size() >= top && bound < kept.back().score)
                return kept;
            std::optional<Hit> hit = exact(bounds[i].record);
            if (!hit)
                continue;
            kept.push_back(*hit);
            KeepBest(kept, options);
        }
        done = end;
        batch *= 2;
    }
    KeepBest(kept, options);
    return kept;
}

} // namespace

std::vector<Hit> Searcher::OpenEntropy(const Query& query, std::span<const Peak> prepared,
                                       const HitOptions& options) {
    const double tolerance = m_library.Options().score.tolerance;
    // A window a hair wider than the score's: it may add pairs, never lose one, so the sums stay bounds.
    const double window = tolerance * (1.0 + 1e-9) + 1e-9;
    if (m_sum.size() != m_library.Size()) {
        m_sum.assign(m_library.Size(), 0.0);
        m_count.assign(m_library.Size(), 0);
    }
    m_touched.clear();
    for (const Peak& peak : prepared) {
        for (const IndexedPeak& entry : m_library.IndexRange(peak.mz - window, peak.mz + window)) {
            if (m_count[entry.owner]++ == 0)
                m_touched.push_back(entry.owner);
            m_sum[entry.owner] += EntropyPairTerm(peak.intensity, (double)entry.intensity);
        }
    }
    std::vector<Hit> bounds;
    bounds.reserve(m_touched.size());
    for (std::uint32_t r : m_touched) {
        // Summed in another order than the exact score: a hair's margin keeps it a bound.
        bounds.push_back({r, m_sum[r] * (1.0 + 1e-9) + 1e-15, (int)m_count[r]});
        m_sum[r] = 0.0;
        m_count[r] = 0;
    }
    return BestByBounds(bounds, options, [&](std::uint32_t r) -> std::optional<Hit> {
        if (!Accepts(m_library, r, query, options.precursor))
            return std::nullopt;
        const ScoreResult result = ScoreRecord(m_library, prepared, query, r);
        if (!Passes(result, options))
            return std::nullopt;
        return Hit{r, result.score, result.matches};
    });
}

std::vector<Hit> Searcher::OpenCosine(const Query& query, std::span<const Peak> prepared,
                                      const HitOptions& options) {
    const ScoreOptions& score = m_library.Options().score;
    const double window = score.tolerance * (1.0 + 1e-9) + 1e-9;
    if (m_sum.size() != m_library.Size()) {
        m_sum.assign(m_library.Size(), 0.0);
        m_count.assign(m_library.Size(), 0);
    }
    m_touched.clear();
    double queryNorm = 0.0;
    auto weight = [&](double mz, double intensity) {
        return (score.mzPower == 0.0 ? 1.0 : std::pow(mz, score.mzPower)) *
               (score.intensityPower == 1.0 ? intensity : std::pow(intensity, score.intensityPower));
    };
    for (const Peak& peak : prepared) {
        const double w = weight(peak.mz, peak.intensity);
        queryNorm += w * w;
        for (const IndexedPeak& entry : m_library.IndexRange(peak.mz - window, peak.mz + window)) {
            if (m_count[entry.owner]++ == 0)
                m_touched.push_back(entry.owner);
            m_sum[entry.owner] += w * weight((double)entry.mz, (double)entry.intensity);
        }
    }
    queryNorm = std::sqrt(queryNorm);
    std::vector<Hit> bounds;
    bounds.reserve(m_touched.size());
    for (std::uint32_t r : m_touched) {
        const double norm = queryNorm * m_library.At(r).norm;
        // The sum of every pair's product over-counts the greedy pairs only; rounding is covered by a
        // hair's margin.
        bounds.push_back({r, norm > 0.0 ? m_sum[r] / norm * (1.0 + 1e-9) : 0.0, (int)m_count[r]});
        m_sum[r] = 0.0;
        m_count[r] = 0;
    }
    return BestByBounds(bounds, options, [&](std::uint32_t r) -> std::optional<Hit> {
        if (!Accepts(m_library, r, query, options.precursor))
            return std::nullopt;
        const ScoreResult result = ScoreRecord(m_library, prepared, query, r);
        if (!Passes(result, options))
            return std::nullopt;
        return Hit{r, result.score, result.matches};
    });
}

std::vector<std::vector<Hit>> SearchAll(const SpectralLibrary& library, std::span<const Query> queries,
                                        const HitOptions& options, int threads) {
    std::vector<std::vector<Hit>> hits(queries.size());
    std::atomic<std::size_t> next{0};
    const int workers = std::min<int>(WorkerCount(threads), (int)std::max<std::size_t>(1, queries.size()));
    RunWorkers(workers, [&](int) {
        Searcher searcher(library);
        for (std::size_t i = next++; i < queries.size(); i = next++)
            hits[i] = searcher.Search(queries[i], options);
    });
    return hits;
}

} // namespace msnav::search
