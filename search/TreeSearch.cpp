/*
 * Ranks compounds against a multi-stage query. Candidate records are picked by the first precursor
 * of the first stage's chain, or all taken when any precursor is allowed, then grouped by
 * compound. Each group is scored stage by stage against query peaks prepared once beforehand, and
 * the averaged results are filtered, sorted and cut to the requested count.
 */
#include "search/TreeSearch.h"

#include <algorithm>
#include <map>

namespace msnav::search {

std::vector<TreeHit> SearchTree(const SpectralLibrary& library, const TreeQuery& query,
                                const HitOptions& options) {
    std::vector<TreeHit> hits;
    if (query.stages.empty() || query.stages.front().chain.empty() || options.top <= 0)
        return hits;
    const double first = query.stages.front().chain.front();
    std::vector<std::uint32_t> candidates;
    if (options.precursor.any) {
        for (std::uint32_t r = 0; r < library.Size(); ++r)
            candidates.push_back(r);
    } else {
        const double window = options.precursor.Window(first);
        candidates = library.ByPrecursor(first - window, first + window);
    }
    // The library trees: candidate records by compound, in record order.
    std::map<std::string, std::vector<std::uint32_t>> trees;
    for (std::uint32_t r : candidates) {
        const LibraryRecord& record = library.At(r).record;
        trees[record.inchikey.empty() ? record.name : record.inchikey].push_back(r);
    }
    std::vector<std::vector<Peak>> prepared;
    // Keeps one entry per stage, so prepared[s] belongs to query.stages[s]. A stage is prepared
    // with the last precursor of its chain, or the first stage's when its chain is empty.
    for (const Query& stage : query.stages)
        prepared.push_back(library.Prepare(stage.peaks, stage.chain.empty() ? first : stage.chain.back()));

    for (auto& [compound, records] : trees) {
        std::sort(records.begin(), records.end());
        TreeHit hit;
        hit.compound = compound;
        double sum = 0.0;
        for (std::size_t s = 0; s < query.stages.size(); ++s) {
            StageMatch best;
            if (!prepared[s].empty()) {
                for (std::uint32_t r : records) {
                    if (!Accepts(library, r, query.stages[s], options.precursor))
                        continue;
                    const ScoreResult result = ScoreRecord(library, prepared[s], query.stages[s], r);
                    // Written as a negation so that a NaN score is rejected too.
                    if (result.matches < options.minMatches || !(result.score > 0.0))
                        continue;
                    // Strictly greater: on equal scores the lowest record index stays, since the
                    // records were sorted.
                    if (!best.record || result.score > best.score)
                        best = {r, result.score, result.matches};
                }
            }
            if (best.record) {
                sum += best.score;
                ++hit.matchedStages;
            }
            hit.stages.push_back(best);
        }
        // Unmatched stages count in the divisor: 0.9 on one of two stages gives score 0.45 and
        // coverage 0.5.
        hit.score = sum / (double)query.stages.size();
        hit.coverage = (double)hit.matchedStages / (double)query.stages.size();
        if (hit.score > 0.0 && hit.score >= options.minScore)
            hits.push_back(std::move(hit));
    }
    // Compounds are unique map keys, so the last comparison settles every tie and the order is
    // reproducible.
    std::sort(hits.begin(), hits.end(), [](const TreeHit& a, const TreeHit& b) {
        if (a.score != b.score)
            return a.score > b.score;
        if (a.coverage != b.coverage)
            return a.coverage > b.coverage;
        return a.compound < b.compound;
    });
    if (hits.size() > (std::size_t)options.top)
        hits.resize((std::size_t)options.top);
    return hits;
}

} // namespace msnav::search
