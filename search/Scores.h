// Spectrum similarity scores, each computed the way the open scoring libraries define it, so that a
// score msnav reports is the score a scientist gets from those tools for the same two peak lists.
//
// Peaks come in ascending m/z.
#pragma once

#include <span>
#include <vector>

#include "search/LibraryRecord.h"

namespace msnav::search {

struct ScoreResult {
    double score = 0.0;
    int matches = 0;
};

// Cosine with greedy peak matching: every pair of peaks within tolerance (inclusive, in m/z) is a
// candidate, weighted by (mz^mzPower * intensity^intensityPower) of both peaks; pairs are taken
// from the largest product down, each peak in at most one pair, and the sum of the taken products is
// divided by both spectra's norms (over all their peaks). Equal products are taken in the reverse of
// the order they are found in (query peak, then library peak, ascending).
ScoreResult CosineGreedy(std::span<const Peak> a, std::span<const Peak> b, double tolerance,
                         double mzPower = 0.0, double intensityPower = 1.0);

// The same, where a library peak also pairs with a query peak when it lies within tolerance once
// shifted by the precursor difference (precursorA - precursorB): the pairs without shift come first,
// then the shifted ones.
ScoreResult ModifiedCosine(std::span<const Peak> a, double precursorA, std::span<const Peak> b,
                           double precursorB, double tolerance, double mzPower = 0.0,
                           double intensityPower = 1.0);

// The cleaning entropy similarity does first: peaks of m/z or intensity 0 or less dropped, peaks closer
// than mergeDistance merged (the most intense first, at their intensity-weighted m/z, until none are
// closer), peaks under noise times the highest dropped, intensities scaled to sum to 1.
std::vector<Peak> CleanForEntropy(std::span<const Peak> peaks, double mergeDistance, double noise = 0.01);

// The entropy weighting: a cleaned spectrum of spectral entropy S under 3 has its intensities raised to
// the power 0.25 + 0.25 S and scaled to sum to 1 again.
void WeightByEntropy(std::vector<Peak>& cleaned);

// Shannon entropy of a cleaned spectrum (intensities summing to 1), natural logarithm.
double SpectralEntropy(std::span<const Peak> cleaned);

// Entropy similarity of two spectra already cleaned (and weighted, for the weighted score): each pair of
// peaks within tolerance, found by walking both lists together, adds
// ((a+b) log2(a+b) - a log2 a - b log2 b) / 2.
ScoreResult EntropyOfCleaned(std::span<const Peak> a, std::span<const Peak> b, double tolerance);

// The whole entropy similarity of two raw spectra: cleaned with a merge distance of twice the
// tolerance, weighted when asked, compared.
ScoreResult EntropySimilarity(std::span<const Peak> a, std::span<const Peak> b, double tolerance,
                              bool weighted);

// One matched pair's share of the entropy similarity, for intensities of cleaned spectra.
double EntropyPairTerm(double a, double b);

} // namespace msnav::search
