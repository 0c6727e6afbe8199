// The scores against the open scoring libraries' own test cases.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "search/Scores.h"

namespace msnav::search {
namespace {

// Checks the cosine, modified cosine and entropy scores on small hand-written spectra. The two
// cosine tests list index pairs, from which ExpectedCosine works out the score independently of
// the code under test; the entropy test compares with fixed numbers instead. Spectrum turns
// parallel m/z and intensity lists into peaks in the order given, so the pairs are zero-based
// positions in those lists. The last two tests cover the ends of the range: identical, disjoint,
// empty and all-zero spectra.
std::vector<Peak> Spectrum(std::vector<double> mz, std::vector<double> intensity) {
    std::vector<Peak> peaks;
    for (std::size_t i = 0; i < mz.size(); ++i)
        peaks.push_back({mz[i], intensity[i]});
    return peaks;
}

// The peers' tests give the pairs a correct matching takes and the score as the closed form over them:
// sum of matched products over both norms.
double ExpectedCosine(const std::vector<Peak>& a, const std::vector<Peak>& b,
                      const std::vector<std::pair<int, int>>& matched, double mzPower,
                      double intensityPower) {
    // With powers 0 and 1 the weight is the plain intensity; the m/z counts only when mzPower is
    // not zero.
    auto w = [&](const Peak& p) { return std::pow(p.mz, mzPower) * std::pow(p.intensity, intensityPower); };
    double sum = 0.0;
    for (auto [i, j] : matched)
        sum += w(a[(std::size_t)i]) * w(b[(std::size_t)j]);
    // The norms run over every peak, matched or not, so unmatched peaks lower the score. For a1
    // and b1 with plain intensities the matched sum is 0.01 + 0.04 + 0.16 = 0.21 and each norm
    // 1.30, giving 0.21 / 1.30, about 0.16.
    double na = 0.0;
    double nb = 0.0;
    for (const Peak& p : a)
        na += w(p) * w(p);
    for (const Peak& p : b)
        nb += w(p) * w(p);
    return sum / std::sqrt(na * nb);
}

// matchms, tests/similarity/test_cosine_greedy.py (test_cosine_greedy_pair): spectra, tolerance, m/z
// and intensity powers and the matched pairs its test expects.
TEST(CosineGreedy, MatchesThePeersTestCases) {
    const auto a1 = Spectrum({100, 200, 300, 500, 510}, {0.1, 0.2, 1.0, 0.3, 0.4});
    const auto b1 = Spectrum({100, 200, 290, 490, 510}, {0.1, 0.2, 1.0, 0.3, 0.4});
    const auto a2 = Spectrum({100, 299, 300, 301, 510}, {0.1, 1.0, 0.2, 0.3, 0.4});
    const auto b2 = Spectrum({100, 300, 301, 511}, {0.1, 1.0, 0.3, 0.4});
    struct Case {
        std::vector<Peak> a, b;
        double tolerance, mzPower, intensityPower;
        std::vector<std::pair<int, int>> matched;
    };
    // The third case shows that the largest product wins, not the nearest m/z. At tolerance 2.0
    // the 300 peak of b2 goes to 299 (1.0 * 1.0) rather than to 300 (0.2 * 1.0), and 301 pairs
    // with 301 (0.09 against 0.06), which leaves 300 of a2 without a partner.
    const std::vector<Case> cases = {
        {a1, b1, 0.1, 0.0, 1.0, {{0, 0}, {1, 1}, {4, 4}}},
        {a2, b2, 0.2, 0.0, 1.0, {{0, 0}, {2, 1}, {3, 2}}},
        {a2, b2, 2.0, 0.0, 1.0, {{0, 0}, {1, 1}, {3, 2}, {4, 3}}},
        {a1, b1, 1.0, 0.5, 2.0, {{0, 0}, {1, 1}, {4, 4}}},
    };
    for (std::size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE("case " + std::to_string(k));
        const Case& c = cases[k];
        const ScoreResult result = CosineGreedy(c.a, c.b, c.tolerance, c.mzPower, c.intensityPower);
        EXPECT_NEAR(result.score, ExpectedCosine(c.a, c.b, c.matched, c.mzPower, c.intensityPower), 1e-6);
        EXPECT_EQ(result.matches, (int)c.matched.size());
    }
}

// matchms, tests/similarity/test_modified_cosine.py (test_modified_cosine_with_mass_shift): the
// spectra normalised to a highest peak of 1 as its test does, precursors and the expected pairs.
TEST(ModifiedCosine, MatchesThePeersTestCases) {
    auto normalized = [](std::vector<double> mz, std::vector<double> intensity) {
        // Needs at least one positive intensity, since top is the divisor. The scaling cancels out
        // in the cosine.
        double top = 0.0;
        for (double v : intensity)
            top = std::max(top, v);
        for (double& v : intensity)
            v /= top;
        return Spectrum(mz, intensity);
    };
    struct Case {
        std::vector<Peak> a, b;
        double tolerance, precursorA, precursorB;
        std::vector<std::pair<int, int>> matched;
    };
    // Peaks may match directly or shifted by the precursor difference. In the first case the shift
    // is 5: 100 meets 105, but 300 against 304.5 misses by 0.5. In the second, 510 + 5 lies
    // exactly 2.0 from 517, so the tolerance is inclusive. In the third, 300 could take 300 or 310
    // with equal products, so score and count are the same either way. In the last, the peaks are
    // 20 apart and the shift is 10, so nothing matches.
    const std::vector<Case> cases = {
        {normalized({100, 150, 200, 300, 500, 510, 1100}, {700, 200, 100, 1000, 200, 5, 500}),
         normalized({55, 105, 205, 304.5, 494.5, 515.5, 1045}, {700, 200, 100, 1000, 200, 5, 500}),
         0.1,
         1000.0,
         1005.0,
         {{0, 1}, {2, 2}}},
        {normalized({100, 299, 300, 301, 500, 510}, {10, 500, 100, 200, 20, 100}),
         normalized({105, 305, 306, 505, 517}, {10, 500, 100, 20, 100}),
         2.0,
         1000.0,
         1005.0,
         {{0, 0}, {1, 1}, {3, 2}, {4, 3}, {5, 4}}},
        {normalized({100, 110, 200, 300, 400, 500, 600}, {100, 50, 1, 80, 1, 1, 50}),
         normalized({110, 200, 300, 310, 700, 800}, {100, 1, 90, 90, 1, 100}),
         0.1,
         1000.0,
         1010.0,
         {{0, 0}, {2, 1}, {3, 3}}},
        {normalized({100, 200, 300}, {10, 10, 500}),
         normalized({120, 220, 320}, {10, 10, 500}),
         0.1,
         1000.0,
         1010.0,
         {}},
    };
    for (std::size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE("case " + std::to_string(k));
        const Case& c = cases[k];
        const ScoreResult result = ModifiedCosine(c.a, c.precursorA, c.b, c.precursorB, c.tolerance);
        const double expected = c.matched.empty() ? 0.0 : ExpectedCosine(c.a, c.b, c.matched, 0.0, 1.0);
        EXPECT_NEAR(result.score, expected, 1e-6);
        EXPECT_EQ(result.matches, (int)c.matched.size());
        // The order of the two spectra does not matter.
        EXPECT_NEAR(ModifiedCosine(c.b, c.precursorB, c.a, c.precursorA, c.tolerance).score, result.score,
                    1e-12);
    }
}

// MSEntropy (ms_entropy), tests/test_entropy.py: TestEntropySimilarity and TestSpectralEntropy. Its
// inputs are single-precision arrays; they are rounded the same way here.
TEST(EntropySimilarity, MatchesThePeersPublishedValues) {
    auto single = [](std::vector<double> mz, std::vector<double> intensity) {
        for (double& v : mz)
            v = (double)(float)v;
        for (double& v : intensity)
            v = (double)(float)v;
        return Spectrum(mz, intensity);
    };
    // The peaks at 86.066 and 86.0969 are about 0.031 apart, inside the tolerance of 0.05 but
    // outside 0.015.
    const auto query = single({69.071, 86.066, 86.0969}, {7.917962, 1.021589, 100.0});
    const auto reference = single({41.04, 69.07, 86.1}, {37.16, 66.83, 999.0});
    struct Case {
        double tolerance;
        bool weighted;
        double expected;
    };
    const std::vector<Case> cases = {
        {0.05, false, 0.9826668790176113},
        {0.015, false, 0.9780402849658875},
        {0.05, true, 0.8984397722577456},
        {0.015, true, 0.8380874603833756},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("tolerance " + std::to_string(c.tolerance) + (c.weighted ? " weighted" : " unweighted"));
        // The peer computes in single precision; its printed values agree with double precision to
        // about 1e-7.
        EXPECT_NEAR(EntropySimilarity(query, reference, c.tolerance, c.weighted).score, c.expected, 1e-6);
    }
    // The expected entropy holds only after the two peaks near 86 are merged: shares of 7.92 and
    // 101.02 in 108.94 give about 0.26 with natural logarithms, while three separate peaks would
    // give about 0.31.
    const std::vector<Peak> cleaned = CleanForEntropy(query, 0.05);
    EXPECT_NEAR(SpectralEntropy(cleaned), 0.2605222463607788, 1e-6);
}

TEST(EntropySimilarity, IdenticalSpectraScoreOneAndDisjointOnesZero) {
    const auto a = Spectrum({100, 200, 300}, {0.2, 0.5, 0.3});
    const auto b = Spectrum({150, 250, 350}, {0.2, 0.5, 0.3});
    for (bool weighted : {false, true}) {
        EXPECT_NEAR(EntropySimilarity(a, a, 0.5, weighted).score, 1.0, 1e-12);
        // The nearest peaks are 50 apart, far beyond the tolerance, so exactly zero is expected.
        EXPECT_EQ(EntropySimilarity(a, b, 1.0, weighted).score, 0.0);
    }
}

TEST(Scores, EmptyAndZeroSpectraScoreZeroWithoutDividingByZero) {
    const auto a = Spectrum({100, 200}, {1, 2});
    const std::vector<Peak> none;
    const auto zeros = Spectrum({100, 200}, {0, 0});
    // A NaN from 0 / 0 would fail these exact comparisons, because NaN equals nothing.
    EXPECT_EQ(CosineGreedy(a, none, 0.1).score, 0.0);
    EXPECT_EQ(CosineGreedy(a, zeros, 0.1).score, 0.0);
    // Any shift computed from the NaN precursor is NaN too, and the score must still be zero.
    EXPECT_EQ(ModifiedCosine(a, NAN, zeros, 500.0, 0.1).score, 0.0);
    EXPECT_EQ(EntropySimilarity(a, zeros, 0.1, true).score, 0.0);
    EXPECT_EQ(EntropySimilarity(none, none, 0.1, false).score, 0.0);
}

} // namespace
} // namespace msnav::search
