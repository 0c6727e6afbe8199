// MSn tree search: a query tree (the spectra measured under one MS2 precursor: its MS2 spectrum and
// those of its MS3, MS4 ... chains) against library trees (the records of one compound, by InChIKey or
// else by name, whose first precursor matches).
//
// The tree score is the mean of the stage scores over the query's stages: each query stage scores the
// best of the compound's records at the same MS level and precursor chain, and 0 when the compound has
// none that matches (at least minMatches peaks). The coverage is the share of the query's stages that
// found one. A compound whose MS2 spectrum is as good as another's is told apart by its MS3 spectra:
// the MS3 stage adds its score to one tree and nothing to the other.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "search/Searcher.h"

namespace msnav::search {

struct TreeQuery {
    std::vector<Query> stages;       // the MS2 stage first; every chain starts with its precursor
    std::vector<std::string> labels; // what each stage is called, for the report
};

struct StageMatch {
    std::optional<std::uint32_t> record;
    double score = 0.0;
    int matches = 0;
};

struct TreeHit {
    std::string compound; // the InChIKey, else the name, the records share
    double score = 0.0;   // the tree score
    double coverage = 0.0;
    int matchedStages = 0;
    std::vector<StageMatch> stages; // one per query stage
};

// The best library trees for the query, best first (equal tree scores: the higher coverage, then the
// compound's text): at most options.top, each with a tree score of at least options.minScore and above 0.
std::vector<TreeHit> SearchTree(const SpectralLibrary& library, const TreeQuery& query,
                                const HitOptions& options);

} // namespace msnav::search
