// How a library is prepared and searched: the score and its tolerance, the preprocessing, the
// precursor window and what counts as a hit.
#pragma once

#include <optional>
#include <string>

#include "search/Preprocess.h"

namespace msnav::search {

enum class ScoreKind { Entropy, UnweightedEntropy, Cosine, ModifiedCosine };

// "entropy", "unweighted-entropy", "cosine", "modified-cosine".
std::string ScoreName(ScoreKind kind);
std::optional<ScoreKind> ParseScoreName(const std::string& name);

struct ScoreOptions {
    ScoreKind kind = ScoreKind::Entropy;
    double tolerance = 0.02; // fragment m/z tolerance
    double mzPower = 0.0;    // cosine scores only
    double intensityPower = 1.0;
};

// The precursor window: value in m/z or in ppm of the query's precursor; any: every precursor (an
// open search, by fragments alone).
struct PrecursorTolerance {
    double value = 0.02;
    bool ppm = false;
    bool any = false;
    double Window(double mz) const { return ppm ? mz * value * 1e-6 : value; }
};

struct LibraryOptions {
    ScoreOptions score;
    PreprocessOptions preprocess;
};

struct HitOptions {
    PrecursorTolerance precursor;
    int top = 5;
    double minScore = 0.0;
    int minMatches = 1;
};

} // namespace msnav::search
