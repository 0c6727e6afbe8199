/*
 * Scores two peak lists by cosine or by entropy similarity. The cosine path collects candidate
 * pairs with FindPairs, once or twice, then Greedy picks among them and divides by the norms. The
 * entropy path cleans each spectrum, reweights it when asked, and walks the two cleaned lists
 * together. FindPairs and EntropyOfCleaned rely on ascending m/z. Nothing is kept between calls.
 */
#include "search/Scores.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace msnav::search {
namespace {

struct Pair {
    int a;
    int b;
    double product;
};

double Weight(const Peak& peak, double mzPower, double intensityPower) {
    const double mz = mzPower == 0.0 ? 1.0 : std::pow(peak.mz, mzPower);
    const double intensity =
        intensityPower == 1.0 ? peak.intensity : std::pow(peak.intensity, intensityPower);
    return mz * intensity;
}

// Pairs (i, j) with b[j].mz + shift within tolerance of a[i].mz, in the order a walk over both lists
// finds them.
void FindPairs(std::span<const Peak> a, std::span<const Peak> b, double tolerance, double shift,
               double mzPower, double intensityPower, std::vector<Pair>& pairs) {
    // The last b peak seen below the window is where the next a peak starts. Since a ascends, its
    // window does not move down, so peaks before that one cannot match any more.
    std::size_t lowest = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const double low = a[i].mz - tolerance;
        const double high = a[i].mz + tolerance;
        for (std::size_t j = lowest; j < b.size(); ++j) {
            const double mz = b[j].mz + shift;
            if (mz > high)
                break;
            if (mz < low) {
                lowest = j;
            } else {
                pairs.push_back(
                    {(int)i, (int)j,
                     Weight(a[i], mzPower, intensityPower) * Weight(b[j], mzPower, intensityPower)});
            }
        }
    }
}

// Turns the candidates into a score, reordering pairs on the way. If a has peaks 100 and 200 of
// weights 3 and 4, and b has one at 100 of weight 1, the one pair has product 3, the norms are 5
// and 1, and the score is 0.6.
ScoreResult Greedy(std::span<const Peak> a, std::span<const Peak> b, std::vector<Pair>& pairs, double mzPower,
                   double intensityPower) {
    // A stable ascending sort read from its end: equal products in the reverse of the found order.
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const Pair& x, const Pair& y) { return x.product < y.product; });
    std::vector<char> usedA(a.size(), 0);
    std::vector<char> usedB(b.size(), 0);
    ScoreResult result;
    double sum = 0.0;
    for (auto it = pairs.rbegin(); it != pairs.rend(); ++it) {
        // A pair is taken only when both its peaks are still free, so a peak listed in several
        // candidates, or a pair that ModifiedCosine found twice, counts once.
        if (usedA[(std::size_t)it->a] || usedB[(std::size_t)it->b])
            continue;
        usedA[(std::size_t)it->a] = 1;
        usedB[(std::size_t)it->b] = 1;
        sum += it->product;
        ++result.matches;
    }
    double normA = 0.0;
    for (const Peak& peak : a)
        normA += std::pow(Weight(peak, mzPower, intensityPower), 2.0);
    double normB = 0.0;
    for (const Peak& peak : b)
        normB += std::pow(Weight(peak, mzPower, intensityPower), 2.0);
    const double norm = std::sqrt(normA) * std::sqrt(normB);
    result.score = norm > 0.0 ? sum / norm : 0.0;
    return result;
}

// x log2 x tends to 0 as x does, but computed directly 0 * log2(0) would be NaN.
double XLog2X(double x) {
    return x > 0.0 ? x * std::log2(x) : 0.0;
}

} // namespace

ScoreResult CosineGreedy(std::span<const Peak> a, std::span<const Peak> b, double tolerance, double mzPower,
                         double intensityPower) {
    std::vector<Pair> pairs;
    FindPairs(a, b, tolerance, 0.0, mzPower, intensityPower, pairs);
    return Greedy(a, b, pairs, mzPower, intensityPower);
}

ScoreResult ModifiedCosine(std::span<const Peak> a, double precursorA, std::span<const Peak> b,
                           double precursorB, double tolerance, double mzPower, double intensityPower) {
    std::vector<Pair> pairs;
    FindPairs(a, b, tolerance, 0.0, mzPower, intensityPower, pairs);
    const double shift = precursorA - precursorB;
    // An unknown precursor given as NaN makes the shift NaN, and the score falls back to the plain
    // cosine. A shift of 0 would only list the same pairs again. With precursors 500 and 486 the
    // shift is 14, so a library peak at 186 can pair with a query peak at 200.
    if (std::isfinite(shift) && shift != 0.0)
        FindPairs(a, b, tolerance, shift, mzPower, intensityPower, pairs);
    return Greedy(a, b, pairs, mzPower, intensityPower);
}

std::vector<Peak> CleanForEntropy(std::span<const Peak> input, double mergeDistance, double noise) {
    std::vector<Peak> peaks;
    peaks.reserve(input.size());
    for (const Peak& peak : input)
        if (peak.mz > 0.0 && peak.intensity > 0.0 && std::isfinite(peak.mz) && std::isfinite(peak.intensity))
            peaks.push_back(peak);
    std::stable_sort(peaks.begin(), peaks.end(), [](const Peak& x, const Peak& y) { return x.mz < y.mz; });
    // The merging pass repeats until this holds, because a merged peak sits at a new m/z that may
    // be close to another one.
    auto centroided = [&] {
        for (std::size_t i = 1; i < peaks.size(); ++i)
            if (peaks[i].mz - peaks[i - 1].mz < mergeDistance)
                return false;
        return true;
    };
    while (!centroided()) {
        // The most intense peak takes every peak within the distance on either side; then the next.
        std::vector<std::size_t> order(peaks.size());
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
            return peaks[x].intensity > peaks[y].intensity;
        });
        std::vector<Peak> merged;
        for (std::size_t index : order) {
            if (peaks[index].intensity <= 0.0)
                break;
            std::size_t left = index;
            while (left > 0 && peaks[index].mz - peaks[left - 1].mz <= mergeDistance)
                --left;
            std::size_t right = index + 1;
            while (right < peaks.size() && peaks[right].mz - peaks[index].mz <= mergeDistance)
                ++right;
            double sum = 0.0;
            double weighted = 0.0;
            for (std::size_t k = left; k < right; ++k) {
                sum += peaks[k].intensity;
                weighted += peaks[k].intensity * peaks[k].mz;
            }
            // Peaks at 100.00 with intensity 3 and 100.04 with intensity 1 become one peak at
            // 100.01 with intensity 4.
            merged.push_back({weighted / sum, sum});
            // Zeroed peaks add nothing if a later peak's run covers them again, so no intensity is
            // counted twice.
            for (std::size_t k = left; k < right; ++k)
                peaks[k].intensity = 0.0;
        }
        std::stable_sort(merged.begin(), merged.end(),
                         [](const Peak& x, const Peak& y) { return x.mz < y.mz; });
        peaks.swap(merged);
    }
    double highest = 0.0;
    for (const Peak& peak : peaks)
        highest = std::max(highest, peak.intensity);
    std::erase_if(peaks, [&](const Peak& peak) { return peak.intensity < noise * highest; });
    double sum = 0.0;
    for (const Peak& peak : peaks)
        sum += peak.intensity;
    if (!(sum > 0.0))
        return {};
    for (Peak& peak : peaks)
        peak.intensity /= sum;
    return peaks;
}

double SpectralEntropy(std::span<const Peak> cleaned) {
    double entropy = 0.0;
    for (const Peak& peak : cleaned)
        if (peak.intensity > 0.0)
            entropy -= peak.intensity * std::log(peak.intensity);
    return entropy;
}

void WeightByEntropy(std::vector<Peak>& cleaned) {
    if (cleaned.empty())
        return;
    const double entropy = SpectralEntropy(cleaned);
    if (entropy >= 3.0)
        return;
    const double power = 0.25 + 0.25 * entropy;
    double sum = 0.0;
    for (Peak& peak : cleaned) {
        peak.intensity = std::pow(peak.intensity, power);
        sum += peak.intensity;
    }
    for (Peak& peak : cleaned)
        peak.intensity /= sum;
}

// Two intensities of 0.5 give (0 + 0.5 + 0.5) / 2 = 0.5, so two identical spectra of two such
// peaks total 1. A zero on either side gives 0.
double EntropyPairTerm(double a, double b) {
    return (XLog2X(a + b) - XLog2X(a) - XLog2X(b)) * 0.5;
}

ScoreResult EntropyOfCleaned(std::span<const Peak> a, std::span<const Peak> b, double tolerance) {
    ScoreResult result;
    std::size_t i = 0;
    std::size_t j = 0;
    // One pass is enough when both lists were merged at twice the tolerance: apart from exact
    // edges, a peak then has at most one partner, and stepping past a matched pair loses nothing.
    while (i < a.size() && j < b.size()) {
        const double difference = a[i].mz - b[j].mz;
        if (difference < -tolerance) {
            ++i;
        } else if (difference > tolerance) {
            ++j;
        } else {
            result.score += EntropyPairTerm(a[i].intensity, b[j].intensity);
            ++result.matches;
            ++i;
            ++j;
        }
    }
    return result;
}

ScoreResult EntropySimilarity(std::span<const Peak> a, std::span<const Peak> b, double tolerance,
                              bool weighted) {
    std::vector<Peak> cleanA = CleanForEntropy(a, 2.0 * tolerance);
    std::vector<Peak> cleanB = CleanForEntropy(b, 2.0 * tolerance);
    if (weighted) {
        WeightByEntropy(cleanA);
        WeightByEntropy(cleanB);
    }
    return EntropyOfCleaned(cleanA, cleanB, tolerance);
}

} // namespace msnav::search
