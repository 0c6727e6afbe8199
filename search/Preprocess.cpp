/*
 * Reduces a spectrum to the peaks that are scored, and turns a profile trace into centroid peaks.
 * Preprocess filters by validity, precursor window and relative height, then cuts to the strongest
 * peaks and sorts by m/z. Neither function changes its input or keeps state between calls.
 */
#include "search/Preprocess.h"

#include <algorithm>
#include <cmath>

namespace msnav::search {

std::vector<Peak> Preprocess(std::span<const Peak> input, double precursor,
                             const PreprocessOptions& options) {
    std::vector<Peak> peaks;
    peaks.reserve(input.size());
    double highest = 0.0;
    // Taken before the precursor window is applied, so a strong precursor peak still sets the
    // scale: with a highest of 1000 and a fraction of 0.5, a fragment of 499 goes and one of 500
    // stays.
    for (const Peak& peak : input)
        if (std::isfinite(peak.mz) && std::isfinite(peak.intensity) && peak.intensity > 0.0)
            highest = std::max(highest, peak.intensity);
    for (const Peak& peak : input) {
        if (!std::isfinite(peak.mz) || !std::isfinite(peak.intensity) || peak.mz <= 0.0 ||
            peak.intensity <= 0.0)
            continue;
        if (options.precursorWindow > 0.0 && std::isfinite(precursor) &&
            std::fabs(peak.mz - precursor) <= options.precursorWindow)
            continue;
        if (options.minRelativeIntensity > 0.0 && peak.intensity < options.minRelativeIntensity * highest)
            continue;
        peaks.push_back(peak);
    }
    if (options.topPeaks > 0 && peaks.size() > (std::size_t)options.topPeaks) {
        // The most intense ones; of equal ones the lower m/z.
        std::vector<Peak> byIntensity = peaks;
        std::stable_sort(byIntensity.begin(), byIntensity.end(),
                         [](const Peak& a, const Peak& b) { return a.intensity > b.intensity; });
        byIntensity.resize((std::size_t)options.topPeaks);
        peaks.swap(byIntensity);
    }
    // Ranking by intensity breaks the m/z order, so it is restored last.
    std::stable_sort(peaks.begin(), peaks.end(), [](const Peak& a, const Peak& b) { return a.mz < b.mz; });
    return peaks;
}

std::vector<Peak> CentroidProfile(std::span<const Peak> trace) {
    std::vector<Peak> peaks;
    for (std::size_t i = 0; i < trace.size(); ++i) {
        const double here = trace[i].intensity;
        if (!(here > 0.0))
            continue;
        // Strict on the left, equal allowed on the right: 1, 5, 5, 2 gives one peak, the first 5.
        const bool aboveBefore = i == 0 || here > trace[i - 1].intensity;
        const bool notBelowAfter = i + 1 == trace.size() || here >= trace[i + 1].intensity;
        if (aboveBefore && notBelowAfter)
            peaks.push_back(trace[i]);
    }
    return peaks;
}

} // namespace msnav::search
