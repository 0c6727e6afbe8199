// What the spectrum plot draws, in device units, with no more detail than the device shows: a profile
// trace broken where its data have a gap, down to the baseline on both sides of it, and thinned to the few
// points per column that give the same line; sticks merged to one per column. Drawing then takes time in
// proportion to the plot's width, not to the number of peaks.
#pragma once

#include <functional>
#include <vector>

#include "session/MsnSpectrumReport.h"

namespace msnav::formats {

using namespace session;

struct PlotPoint {
    double x = 0.0;
    double y = 0.0;
};

// A vertical line at x from y0 down to y1 (y1 >= y0: device y grows downwards).
struct PlotStick {
    double x = 0.0;
    double top = 0.0;
    double bottom = 0.0;
};

// The column width for raster output, in pixels: half a pixel. Thinned to whole pixels a dense trace
// loses the antialiased edges that lines of one column cast on the next; in halves it draws the picture
// of every point.
inline constexpr double kRasterColumn = 0.5;
// For vector output, which viewers zoom: a tenth of a unit.
inline constexpr double kVectorColumn = 0.1;

using PlotMapping = std::function<PlotPoint(double mz, double intensity)>;

// A gap between two neighbouring points of a trace wider than this many times the local sampling (the
// steps beside it; see TraceStretches) holds no signal (profiles are often stored without their zero
// stretches), so the trace draws no line across it. The same factor as the summing of profiles uses.
inline constexpr double kTraceGapFactor = 10.0;

// The index ranges [first, last) of the trace's stretches: the points between gaps, and never a point
// whose m/z or intensity is not finite. peaks ascend in m/z. A step is a gap when it is more than
// kTraceGapFactor times both the median of the two steps on each side of it and the narrower of the
// widest of the three steps before it and the widest of the three after it: a point alone between two
// gaps breaks off on both sides, a sampling that grows with m/z keeps its line, and so do the clusters of
// a sum of scans sampled on slightly offset grids.
std::vector<std::pair<std::size_t, std::size_t>> TraceStretches(const std::vector<ReportPeak>& peaks);

// The polylines of a profile trace, one a stretch, each from the baseline (intensity 0) one sampling
// step before its first point to the baseline one step after its last (a point alone: up and down at
// its m/z), so that a stretch between gaps stands on the axis as the peak it was before its zeros were
// left out. Of the points that fall into one column (column device units wide) only the first, the
// lowest, the highest and the last are kept, in their order, so that each column shows the same
// vertical extent and the lines into the next column start where they did. Stretches that lie inside
// one column, several to a column, become one vertical line over all of them.
std::vector<std::vector<PlotPoint>> TracePolylines(const std::vector<ReportPeak>& peaks,
                                                   const PlotMapping& map, double column);

// The sticks of centroid peaks from the baseline, one a pixel column (x rounded to the pixel centre)
// covering every stick of that column: the tallest upward and, for negative intensities, downward.
std::vector<PlotStick> StickColumns(const std::vector<ReportPeak>& peaks, const PlotMapping& map,
                                    double baseline);

} // namespace msnav::formats
