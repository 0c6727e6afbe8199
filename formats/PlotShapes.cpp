#include "formats/PlotShapes.h"

#include <algorithm>
#include <cmath>

namespace msnav::formats {

using namespace session;
namespace {

bool Finite(const ReportPeak& peak) {
    return std::isfinite(peak.mz) && std::isfinite(peak.intensity);
}

// Whether the step from point i to i + 1 (both in one finite run from first to last) is a gap: wider
// than kTraceGapFactor times the local sampling on both counts below. A step with no neighbour has
// nothing to be compared with and is drawn.
//  - The median of the (up to four) steps beside it, two on each side: the median is not moved by one
//    coarse step, so a point alone between two gaps still breaks off on both sides, while a trace whose
//    sampling grows keeps its line.
//  - The widest of the three steps before it or of the three after it, whichever is narrower: a sum of
//    scans sampled on slightly offset grids has clusters of close points with a grid step between
//    them, which is no gap (this holds for up to three grids clustered together; more spread out).
//    A stretch of four points on one side is enough to show a real gap; a side of one step, where the
//    trace ends, counts only when the other side has no more.
bool IsGap(const std::vector<ReportPeak>& peaks, std::size_t first, std::size_t last, std::size_t i) {
    auto step = [&](std::size_t k) { return peaks[k + 1].mz - peaks[k].mz; };
    // The steps beside: their count, sum, least and most give the median of up to four.
    int n = 0;
    double sum = 0.0, least = HUGE_VAL, most = -HUGE_VAL;
    double widestBefore = -1.0, widestAfter = -1.0; // -1: no step on that side
    int stepsBefore = 0, stepsAfter = 0;
    auto beside = [&](double s) {
        ++n;
        sum += s;
        least = std::min(least, s);
        most = std::max(most, s);
    };
    for (std::size_t back = 1; back <= 3 && i >= first + back; ++back) {
        if (back <= 2)
            beside(step(i - back));
        widestBefore = std::max(widestBefore, step(i - back));
        ++stepsBefore;
    }
    for (std::size_t ahead = 1; ahead <= 3 && i + 1 + ahead < last; ++ahead) {
        if (ahead <= 2)
            beside(step(i + ahead));
        widestAfter = std::max(widestAfter, step(i + ahead));
        ++stepsAfter;
    }
    if (n == 0)
        return false;
    const double median = n == 4 ? (sum - least - most) / 2.0 : n == 3 ? sum - least - most : sum / n;
    // One step between this one and the end of the trace may be the inside of a cluster (two grids
    // start with a pair of close points): it says nothing of the sampling while the other side has more.
    if (stepsBefore == 1 && stepsAfter > 1)
        widestBefore = -1.0;
    if (stepsAfter == 1 && stepsBefore > 1)
        widestAfter = -1.0;
    const double widest = widestBefore < 0.0  ? widestAfter
                          : widestAfter < 0.0 ? widestBefore
                                              : std::min(widestBefore, widestAfter);
    const double width = step(i);
    return median > 0.0 && width > kTraceGapFactor * median && width > kTraceGapFactor * widest;
}

} // namespace

std::vector<std::pair<std::size_t, std::size_t>> TraceStretches(const std::vector<ReportPeak>& peaks) {
    std::vector<std::pair<std::size_t, std::size_t>> stretches;
    std::size_t i = 0;
    while (i < peaks.size()) {
        if (!Finite(peaks[i])) {
            ++i;
            continue;
        }
        // The finite run from i, then its stretches between gaps.
        std::size_t end = i;
        while (end < peaks.size() && Finite(peaks[end]))
            ++end;
        std::size_t start = i;
        for (std::size_t k = i; k + 1 < end; ++k)
            if (IsGap(peaks, i, end, k)) {
                stretches.push_back({start, k + 1});
                start = k + 1;
            }
        stretches.push_back({start, end});
        i = end;
    }
    return stretches;
}

std::vector<std::vector<PlotPoint>> TracePolylines(const std::vector<ReportPeak>& peaks,
                                                   const PlotMapping& map, double column) {
    std::vector<std::vector<PlotPoint>> lines;
    bool lastNarrow = false;
    double lastCell = 0.0;
    for (const auto& [first, last] : TraceStretches(peaks)) {
        // Each stretch rises from the baseline and falls back to it one sampling step beyond its ends,
        // where the zeros left out of the data stood: a stretch never floats above the axis. A point
        // alone stands on the baseline as a stick.
        const double before = last - first > 1 ? peaks[first + 1].mz - peaks[first].mz : 0.0;
        const double after = last - first > 1 ? peaks[last - 1].mz - peaks[last - 2].mz : 0.0;
        std::vector<PlotPoint> line = {map(peaks[first].mz - before, 0.0)};
        std::size_t i = first;
        while (i < last) {
            const PlotPoint start = map(peaks[i].mz, peaks[i].intensity);
            const double cell = std::floor(start.x / column);
            PlotPoint low = start, high = start, end = start;
            std::size_t lowAt = i, highAt = i, endAt = i;
            std::size_t k = i + 1;
            for (; k < last; ++k) {
                const PlotPoint p = map(peaks[k].mz, peaks[k].intensity);
                if (std::floor(p.x / column) != cell)
                    break;
                if (p.y < low.y) {
                    low = p;
                    lowAt = k;
                }
                if (p.y > high.y) {
                    high = p;
                    highAt = k;
                }
                end = p;
                endAt = k;
            }
            // The kept points in the order of the trace, each once.
            std::pair<std::size_t, PlotPoint> kept[] = {
                {i, start}, {lowAt, low}, {highAt, high}, {endAt, end}};
            std::sort(std::begin(kept), std::end(kept),
                      [](const auto& a, const auto& b) { return a.first < b.first; });
            for (std::size_t n = 0; n < 4; ++n)
                if (n == 0 || kept[n].first != kept[n - 1].first)
                    line.push_back(kept[n].second);
            i = k;
        }
        line.push_back(map(peaks[last - 1].mz + after, 0.0));
        // Stretches narrower than a column (the peaks of a profile stored without its zeros, seen from
        // afar) that share a column become one vertical line over all of them: that is what the
        // column shows, and a run of a million points stays a few thousand lines.
        const double cell = std::floor(line.front().x / column);
        const bool narrow = std::floor(line.back().x / column) == cell;
        if (narrow && lastNarrow && cell == lastCell) {
            std::vector<PlotPoint>& merged = lines.back();
            double top = merged.front().y, bottom = merged.front().y;
            for (const PlotPoint& p : merged) {
                top = std::min(top, p.y);
                bottom = std::max(bottom, p.y);
            }
            for (const PlotPoint& p : line) {
                top = std::min(top, p.y);
                bottom = std::max(bottom, p.y);
            }
            const double x = merged.front().x;
            merged = {{x, bottom}, {x, top}};
            continue;
        }
        lastNarrow = narrow;
        lastCell = cell;
        lines.push_back(std::move(line));
    }
    return lines;
}

std::vector<PlotStick> StickColumns(const std::vector<ReportPeak>& peaks, const PlotMapping& map,
                                    double baseline) {
    std::vector<PlotStick> sticks;
    for (const ReportPeak& peak : peaks) {
        if (!Finite(peak))
            continue;
        const PlotPoint p = map(peak.mz, peak.intensity);
        const double x = std::round(p.x) + 0.5;
        const double top = std::min(p.y, baseline), bottom = std::max(p.y, baseline);
        // Peaks ascend in m/z, so a column's sticks follow one another.
        if (!sticks.empty() && sticks.back().x == x) {
            sticks.back().top = std::min(sticks.back().top, top);
            sticks.back().bottom = std::max(sticks.back().bottom, bottom);
        } else {
            sticks.push_back({x, top, bottom});
        }
    }
    return sticks;
}

} // namespace msnav::formats
