// What the plot draws: traces broken at gaps in their data, thinned to what a column shows, sticks one a
// column; and the thinned drawing is the picture of the full one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <random>

#include "formats/PlotRenderer.h"
#include "formats/PlotShapes.h"

using namespace msnav::session;
using namespace msnav::formats;
namespace fs = std::filesystem;

namespace {

using Stretches = std::vector<std::pair<std::size_t, std::size_t>>;

std::vector<ReportPeak> Trace(const std::vector<double>& mz) {
    std::vector<ReportPeak> peaks;
    for (double m : mz)
        peaks.push_back({m, 10.0});
    return peaks;
}

// Peaks of 21 points 0.01 apart, their zero stretches between them left out, as converters store them.
std::vector<ReportPeak> PeaksWithoutZeros(const std::vector<double>& centres) {
    std::vector<ReportPeak> peaks;
    for (double c : centres)
        for (int j = -10; j <= 10; ++j)
            peaks.push_back({c + j * 0.01, 1000.0 * std::exp(-j * j / 200.0)}); // edges at 60%
    return peaks;
}

// A sum of scans sampled every 0.01 m/z from 1.0 on grids offset by offsets (points first to last of
// each) and one grid from point 0 to 12: the union of their points.
std::vector<ReportPeak> OffsetGrids(const std::vector<double>& offsets, int first, int last) {
    std::vector<double> mz;
    for (int k = 0; k <= 12; ++k)
        mz.push_back(1.0 + k * 0.01);
    for (double offset : offsets)
        for (int k = first; k <= last; ++k)
            if (offset != 0.0)
                mz.push_back(1.0 + k * 0.01 + offset);
    std::sort(mz.begin(), mz.end());
    return Trace(mz);
}

std::vector<ReportPeak> DenseNoisyTrace(int count, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<ReportPeak> peaks;
    for (int i = 0; i < count; ++i)
        peaks.push_back({200.0 + i * (800.0 / count), std::pow(unit(random), 3) * 1000.0});
    return peaks;
}

fs::path OutDir() {
    const fs::path dir = fs::path(MSNAV_BINARY_DIR) / "test-output" / "host";
    fs::create_directories(dir);
    return dir;
}

// A mapping onto a 1000-unit-wide area with intensity 0 at y = 500 and 1000 at y = 0.
PlotPoint Map(double mz, double intensity) {
    return {(mz - 200.0) * 1.0, 500.0 - intensity * 0.5};
}

// The polylines (or sticks) painted with cairo as the renderer paints them; its pixels.
struct Image {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1000, 520);
    cairo_t* cr = cairo_create(surface);
    Image() {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_set_line_width(cr, 1.0);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND); // as the renderer draws traces
    }
    ~Image() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    void Lines(const std::vector<std::vector<PlotPoint>>& lines) {
        for (const auto& line : lines) {
            cairo_move_to(cr, line[0].x, line[0].y);
            for (std::size_t i = 1; i < line.size(); ++i)
                cairo_line_to(cr, line[i].x, line[i].y);
        }
        cairo_stroke(cr);
    }
    // The darkness of one pixel, 0 (white) to 255.
    int Ink(int x, int y) {
        cairo_surface_flush(surface);
        const unsigned char* p =
            cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface) + x * 4;
        return 255 - p[1];
    }
};

} // namespace

TEST(PlotShapes, TracesBreakAtGapsMuchWiderThanTheirSampling) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        std::vector<ReportPeak> peaks;
        Stretches stretches;
    };
    const Case cases[] = {
        {"even sampling", Trace({1.0, 1.1, 1.2, 1.3}), {{0, 4}}},
        {"a zero stretch left out", Trace({1.0, 1.1, 1.2, 5.0, 5.1, 5.2}), {{0, 3}, {3, 6}}},
        {"wider, but not ten samplings", Trace({1.0, 1.1, 1.2, 2.0, 2.1, 2.2}), {{0, 6}}},
        // Compared with the sampling on both sides: a trace whose sampling grows keeps its line.
        {"coarse on one side", Trace({1.0, 1.1, 1.2, 3.0, 5.0, 7.0}), {{0, 6}}},
        {"a gap beside a gap", Trace({1.0, 1.1, 1.2, 4.0, 7.0, 7.1, 7.2, 7.3}), {{0, 3}, {3, 4}, {4, 8}}},
        {"a point alone between gaps", Trace({1.0, 1.1, 1.2, 4.0, 7.0, 7.1, 7.2}), {{0, 3}, {3, 4}, {4, 7}}},
        {"the last step", Trace({1.0, 1.1, 1.2, 1.3, 9.0}), {{0, 4}, {4, 5}}},
        {"two points: nothing to compare", Trace({1.0, 900.0}), {{0, 2}}},
        // A sum of scans sampled on offset grids: clusters of close points a grid step apart.
        {"two offset grids", OffsetGrids({0.0, 0.0005}, 0, 12), {{0, 26}}},
        {"three grids close together", OffsetGrids({0.0003, 0.0007}, 2, 10), {{0, 31}}},
        {"a point that is not a number", {{1.0, 1.0}, {1.1, nan}, {1.2, 1.0}, {1.3, 1.0}}, {{0, 1}, {2, 4}}},
        {"empty", {}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TraceStretches(c.peaks), c.stretches) << c.what;
}

// Of the points of one column the first, lowest, highest and last stay, in order; nothing else.
TEST(PlotShapes, AThinnedTraceKeepsEachColumnsExtentAndEnds) {
    const std::vector<ReportPeak> peaks = DenseNoisyTrace(100000, 7);
    const auto lines = TracePolylines(peaks, Map, 1.0);
    ASSERT_EQ(lines.size(), 1u);
    const std::vector<PlotPoint>& drawn = lines[0];
    EXPECT_LE(drawn.size(), 4u * 801u + 2u);
    // The stretch rises from the baseline a step before its first point and falls back a step after its
    // last; between those, the trace.
    const double step = peaks[1].mz - peaks[0].mz;
    ASSERT_GE(drawn.size(), 4u);
    EXPECT_NEAR(drawn.front().x, Map(peaks.front().mz - step, 0).x, 1e-9);
    EXPECT_EQ(drawn.front().y, Map(0, 0).y);
    EXPECT_NEAR(drawn.back().x, Map(peaks.back().mz + step, 0).x, 1e-9);
    EXPECT_EQ(drawn.back().y, Map(0, 0).y);
    const std::vector<PlotPoint> line(drawn.begin() + 1, drawn.end() - 1);
    EXPECT_EQ(line.front().x, Map(peaks.front().mz, 0).x);
    EXPECT_EQ(line.back().y, Map(peaks.back().mz, peaks.back().intensity).y);
    std::vector<double> low(1001, HUGE_VAL), high(1001, -HUGE_VAL), keptLow = low, keptHigh = high;
    for (const ReportPeak& p : peaks) {
        const PlotPoint q = Map(p.mz, p.intensity);
        const auto column = (std::size_t)std::floor(q.x);
        low[column] = std::min(low[column], q.y);
        high[column] = std::max(high[column], q.y);
    }
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (i > 0) {
            ASSERT_GE(line[i].x, line[i - 1].x) << "order kept";
        }
        const auto column = (std::size_t)std::floor(line[i].x);
        keptLow[column] = std::min(keptLow[column], line[i].y);
        keptHigh[column] = std::max(keptHigh[column], line[i].y);
    }
    EXPECT_EQ(keptLow, low);
    EXPECT_EQ(keptHigh, high);
}

// Painted, the thinned trace and sticks give the picture of every point painted: a smooth trace pixel
// for pixel, noise so dense that every column holds several spikes all but a few antialiased edges.
TEST(PlotShapes, ThinnedDrawingsArePicturesOfTheFullOnes) {
    struct Case {
        const char* what;
        std::vector<ReportPeak> peaks;
        double differingShare;
    };
    std::vector<ReportPeak> smooth;
    for (int i = 0; i < 50000; ++i) {
        const double mz = 200.0 + i * 0.016;
        smooth.push_back({mz, 1000.0 * std::pow(std::sin(mz * 0.5), 8)});
    }
    const Case cases[] = {{"smooth", smooth, 0.0}, {"noise", DenseNoisyTrace(6000, 11), 0.005}};
    for (const Case& c : cases) {
        Image full, thinned;
        std::vector<PlotPoint> every;
        for (const ReportPeak& p : c.peaks)
            every.push_back(Map(p.mz, p.intensity));
        full.Lines({every});
        const auto lines = TracePolylines(c.peaks, Map, kRasterColumn);
        EXPECT_LE(lines[0].size(), 8u * 801u) << c.what;
        thinned.Lines(lines);
        cairo_surface_write_to_png(thinned.surface,
                                   (OutDir() / (std::string("trace-") + c.what + ".png")).c_str());
        long differing = 0, inked = 0;
        for (int y = 0; y < 520; ++y)
            for (int x = 0; x < 1000; ++x) {
                inked += full.Ink(x, y) > 64;
                differing += std::abs(full.Ink(x, y) - thinned.Ink(x, y)) > 64;
            }
        EXPECT_GT(inked, 20000) << c.what;
        EXPECT_LE(differing, (long)(c.differingShare * (double)inked))
            << c.what << ": of " << inked << " inked";
    }
}

// Sticks thinned to one a column paint exactly what every stick paints.
TEST(PlotShapes, OneStickAColumnIsThePictureOfAll) {
    const std::vector<ReportPeak> peaks = DenseNoisyTrace(6000, 11);
    Image allSticks, columnSticks;
    for (const ReportPeak& p : peaks) {
        const double x = std::round(Map(p.mz, 0).x) + 0.5;
        cairo_move_to(allSticks.cr, x, 500.0);
        cairo_line_to(allSticks.cr, x, Map(p.mz, p.intensity).y);
    }
    cairo_stroke(allSticks.cr);
    const std::vector<PlotStick> sticks = StickColumns(peaks, Map, 500.0);
    EXPECT_LE(sticks.size(), 801u);
    for (const PlotStick& s : sticks) {
        cairo_move_to(columnSticks.cr, s.x, s.bottom);
        cairo_line_to(columnSticks.cr, s.x, s.top);
    }
    cairo_stroke(columnSticks.cr);
    for (int y = 0; y < 520; ++y)
        for (int x = 0; x < 1000; ++x)
            ASSERT_EQ(allSticks.Ink(x, y), columnSticks.Ink(x, y)) << x << "," << y;
}

TEST(PlotShapes, SticksOfAColumnCoverUpAndDown) {
    const std::vector<ReportPeak> peaks = {{300.1, 100.0}, {300.2, 400.0}, {300.3, -50.0}, {305.0, 10.0}};
    const std::vector<PlotStick> sticks = StickColumns(peaks, Map, 500.0);
    ASSERT_EQ(sticks.size(), 2u);
    EXPECT_EQ(sticks[0].x, 100.5);
    EXPECT_EQ(sticks[0].top, 300.0);
    EXPECT_EQ(sticks[0].bottom, 525.0);
    EXPECT_EQ(sticks[1].x, 105.5);
    EXPECT_EQ(sticks[1].top, 495.0);
    EXPECT_EQ(sticks[1].bottom, 500.0);
}

// In the rendered plot no line crosses the stretch between two peaks stored without their zeros.
TEST(PlotShapes, APlotDrawsNothingAcrossAGap) {
    PlotData plot;
    plot.title = "profile with gaps";
    plot.profile = true;
    plot.peaks = PeaksWithoutZeros({300.0, 700.0});
    const fs::path png = OutDir() / "profile-gap.png";
    RenderPlot(plot, png.string(), PlotFormat::Png);
    cairo_surface_t* image = cairo_image_surface_create_from_png(png.c_str());
    ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
    const unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    // The plot area spans x 90 to 970 for m/z about 284 to 716; 400 to 600 lies well inside the gap.
    long blueInGap = 0, blueAtPeaks = 0;
    for (int y = 70; y < 530; ++y)
        for (int x = 90; x < 970; ++x) {
            const unsigned char* p = data + y * stride + x * 4;
            const bool blue = p[0] > 120 && p[2] < 100;
            const double mz = 284.0 + (x - 90) * (432.0 / 880.0);
            if (blue && mz > 400.0 && mz < 600.0)
                ++blueInGap;
            if (blue && (std::abs(mz - 300.0) < 2.0 || std::abs(mz - 700.0) < 2.0))
                ++blueAtPeaks;
        }
    cairo_surface_destroy(image);
    EXPECT_EQ(blueInGap, 0);
    EXPECT_GT(blueAtPeaks, 100);
}

// A stretch between gaps stands on the baseline: it rises from it a sampling step before its first
// point and falls back a step after its last; a point alone is a stick.
TEST(PlotShapes, StretchesBetweenGapsStandOnTheBaseline) {
    std::vector<ReportPeak> peaks = PeaksWithoutZeros({300.0});
    peaks.push_back({500.0, 400.0}); // alone between two gaps
    for (const ReportPeak& p : PeaksWithoutZeros({700.0}))
        peaks.push_back(p);
    const auto lines = TracePolylines(peaks, Map, kRasterColumn);
    ASSERT_EQ(lines.size(), 3u);
    const double base = Map(0, 0).y;
    const double ends[3][2] = {{299.89, 300.11}, {500.0, 500.0}, {699.89, 700.11}};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(lines[i].front().y, base);
        EXPECT_EQ(lines[i].back().y, base);
        EXPECT_NEAR(lines[i].front().x, Map(ends[i][0], 0).x, 1e-9);
        EXPECT_NEAR(lines[i].back().x, Map(ends[i][1], 0).x, 1e-9);
    }
    EXPECT_EQ(lines[1].size(), 3u);
    EXPECT_EQ(lines[1][1].y, Map(500.0, 400.0).y);
}

// Drawn, the edges of a stretch stored without its zeros reach down to the axis.
TEST(PlotShapes, APlottedStretchReachesTheAxisAtItsEdges) {
    PlotData plot;
    plot.title = "profile without its zeros";
    plot.profile = true;
    plot.peaks = PeaksWithoutZeros({300.0, 301.0}); // edges at 60% of the height
    const fs::path png = OutDir() / "profile-edges.png";
    RenderPlot(plot, png.string(), PlotFormat::Png);
    cairo_surface_t* image = cairo_image_surface_create_from_png(png.c_str());
    ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
    const unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    // The plot area spans x 90 to 970 for m/z 298.9 to 302.1 (1 m/z of margin); the axis is at y 540.
    auto xOf = [](double mz) { return (int)std::lround(90.0 + (mz - 298.9) / 3.2 * 880.0); };
    for (double edge : {299.9, 300.1, 300.9, 301.1}) {
        long blueNearAxis = 0;
        for (int x = xOf(edge) - 4; x <= xOf(edge) + 4; ++x)
            for (int y = 525; y < 539; ++y) {
                const unsigned char* p = data + y * stride + x * 4;
                blueNearAxis += p[0] > 120 && p[2] < 100;
            }
        EXPECT_GT(blueNearAxis, 5) << edge;
    }
    cairo_surface_destroy(image);
}
