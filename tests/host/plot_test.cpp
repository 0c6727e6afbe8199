/*
 * Renders made-up spectra to real files in the build folder and judges the PNGs by counting pixels
 * of a few colours, so small shifts of text or antialiasing do not fail a test. SyntheticComposite
 * supplies the labelled stick plot that several tests share, and CountColours reads a PNG back
 * through cairo. Other checks need no drawing: the format chosen from a path, the axis ticks and
 * their labels, and the subtitle made from a report. The rendering tests share one folder, so each
 * has to keep to file names of its own.
 */
#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

#include "formats/PlotAxes.h"
#include "formats/PlotRenderer.h"
#include "session/HostError.h"
#include "tests/support/Files.h"

using namespace msnav::session;
using namespace msnav::formats;
namespace fs = std::filesystem;

namespace {

fs::path OutDir() {
    fs::path dir = fs::path(MSNAV_BINARY_DIR) / "test-output" / "host";
    fs::create_directories(dir);
    return dir;
}

PlotData SyntheticComposite() {
    PlotData plot;
    plot.title = "Composite spectrum MS3 445.12,300.10";
    plot.subtitle = "synthetic: composite spectrum of 3 scans";
    // Forty low background sticks from m/z 150 to 481.5; the remainder by 11 varies their heights
    // between 50 and 250, well below the three labelled peaks.
    for (int i = 0; i < 40; ++i)
        plot.peaks.push_back({150.0 + i * 8.5, 50.0 + (i * 37 % 11) * 20.0});
    plot.peaks.push_back({300.1, 800.0});
    plot.peaks.push_back({300.6, 790.0});
    plot.peaks.push_back({445.12, 1500.0});
    // The three labelled peaks were appended after m/z 481.5, so the list is put back into m/z
    // order.
    std::sort(plot.peaks.begin(), plot.peaks.end(), [](auto& a, auto& b) { return a.mz < b.mz; });
    // The first two labels lie 0.5 m/z apart at almost equal heights, so their texts compete for
    // the same space. The last one, at mass 0, belongs to no peak.
    plot.labels = {
        {300.1, 800.0, "PM MS3"}, {300.6, 790.0, "MS3"}, {445.12, 1500.0, "PM MS2"}, {0.0, 0.0, "MS2"}};
    return plot;
}

// Pixel counts by colour class: blue for the data, red for labels, dark for axes and texts.
struct Colours {
    long blue = 0, red = 0, dark = 0;
};

// The size goes back through width and height, which a second call overwrites, so a caller checks
// them before it reads another image.
Colours CountColours(const fs::path& png, int& width, int& height) {
    cairo_surface_t* image = cairo_image_surface_create_from_png(png.c_str());
    EXPECT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
    width = cairo_image_surface_get_width(image);
    height = cairo_image_surface_get_height(image);
    // Rows are stepped by cairo's stride, which may be larger than four bytes times the width.
    int stride = cairo_image_surface_get_stride(image);
    const unsigned char* data = cairo_image_surface_get_data(image);
    Colours c;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned char* p = data + y * stride + x * 4; // B, G, R, A in memory
            int b = p[0], g = p[1], r = p[2];
            // The three classes cannot overlap: blue needs b above 120, red needs r above 150 with
            // b below 90, dark needs all three below 60. White background and pale antialiased
            // edges count in none of them.
            if (b > 120 && r < 100 && g < 130)
                ++c.blue;
            if (r > 150 && g < 90 && b < 90)
                ++c.red;
            if (r < 60 && g < 60 && b < 60)
                ++c.dark;
        }
    cairo_surface_destroy(image);
    return c;
}

using msnavtest::ReadWholeFile;

// Frees cairo's and fontconfig's caches after the last test, for the leak checker.
class RendererCaches : public ::testing::Environment {
public:
    void TearDown() override { ReleaseRendererCaches(); }
};
// The initializer registers the environment before main runs the tests. Googletest takes ownership
// of the object and deletes it, so nothing here may.
const auto* const kRendererCaches = ::testing::AddGlobalTestEnvironment(new RendererCaches);

} // namespace

TEST(HostPlot, PngShowsSticksAxesAndLabels) {
    fs::path png = OutDir() / "synthetic-composite.png";
    RenderPlot(SyntheticComposite(), png.string(), PlotFormat::Png);
    int width = 0, height = 0;
    Colours c = CountColours(png, width, height);
    EXPECT_EQ(width, 1000);
    EXPECT_EQ(height, 600);
    // The limits are lower bounds rather than exact counts, because the fonts installed on a
    // machine change how many pixels the texts cover.
    EXPECT_GT(c.blue, 2000) << "sticks";
    EXPECT_GT(c.red, 100) << "labels";
    EXPECT_GT(c.dark, 1500) << "axes and texts";

    // A plot without peaks must still render to a readable image, with no data or label colour in
    // it.
    PlotData empty;
    empty.title = "nothing";
    fs::path emptyPng = OutDir() / "empty.png";
    RenderPlot(empty, emptyPng.string(), PlotFormat::Png);
    Colours none = CountColours(emptyPng, width, height);
    EXPECT_EQ(none.blue, 0);
    EXPECT_EQ(none.red, 0);
}

TEST(HostPlot, ProfileDataIsDrawnAsATrace) {
    PlotData plot;
    plot.title = "profile";
    plot.profile = true;
    // A Gaussian of height 1000 centred at m/z 410, sampled evenly every 0.05 from 400 to 420; one
    // unit from the centre it has fallen to about 135. Even sampling leaves no gap at which the
    // trace would break.
    for (int i = 0; i <= 400; ++i) {
        double mz = 400.0 + i * 0.05;
        plot.peaks.push_back({mz, 1000.0 * std::exp(-(mz - 410.0) * (mz - 410.0) / 0.5)});
    }
    fs::path png = OutDir() / "profile.png";
    RenderPlot(plot, png.string(), PlotFormat::Png);
    int width = 0, height = 0;
    EXPECT_GT(CountColours(png, width, height).blue, 300);
}

TEST(HostPlot, SvgAndPdfByExtension) {
    // Case does not matter and the last extension decides: the dot in "dir.x" is ignored,
    // "a.png.txt" is refused, and so is "png", which has no dot.
    EXPECT_EQ(PlotFormatForPath("--plot", "a.png"), PlotFormat::Png);
    EXPECT_EQ(PlotFormatForPath("--plot", "dir.x/b.SVG"), PlotFormat::Svg);
    EXPECT_EQ(PlotFormatForPath("--plot", "c.Pdf"), PlotFormat::Pdf);
    for (const char* bad : {"plot", "plot.jpg", "png", "a.png.txt"})
        EXPECT_THROW(PlotFormatForPath("--plot", bad), UsageError) << bad;

    fs::path svg = OutDir() / "synthetic composite ü.svg";
    fs::path pdf = OutDir() / "synthetic composite ü.pdf";
    RenderPlot(SyntheticComposite(), svg.string(), PlotFormat::Svg);
    RenderPlot(SyntheticComposite(), pdf.string(), PlotFormat::Pdf);
    // "<svg" may stand anywhere, since an XML declaration can come before it, while the PDF
    // signature has to be at offset 0.
    EXPECT_NE(ReadWholeFile(svg).find("<svg"), std::string::npos);
    EXPECT_EQ(ReadWholeFile(pdf).rfind("%PDF-", 0), 0u);
}

TEST(HostPlot, UnwritableDestinationIsReportedAndLeavesNothing) {
    // A folder of its own: the other plot tests write their temporary files into OutDir() meanwhile.
    const fs::path dir = OutDir() / "unwritable-case";
    fs::create_directories(dir);
    // The parent folder is deliberately not created, so opening any file beside the target fails.
    fs::path missing = dir / "no such dir" / "p.png";
    try {
        RenderPlot(SyntheticComposite(), missing.string(), PlotFormat::Png);
        ADD_FAILURE() << "no error";
    } catch (const HostError& e) {
        EXPECT_NE(std::string(e.what()).find(missing.string()), std::string::npos) << e.what();
    }
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_TRUE(fs::is_empty(dir)); // no file made on the way is left
}

TEST(HostPlotAxes, TicksAreRoundAndInside) {
    // A span of 868.6 over 10 ticks gives 86.86, rounded up to a step of 100; the multiples of 100
    // inside the range run from 200 to 1000.
    std::vector<double> ticks = NiceTicks({143.7, 1012.3}, 10);
    ASSERT_FALSE(ticks.empty());
    EXPECT_EQ(ticks.front(), 200.0);
    EXPECT_EQ(ticks.back(), 1000.0);
    EXPECT_EQ(ticks[1] - ticks[0], 100.0);
    // Here 1/8 = 0.125 becomes a step of 0.2. The comparison is exact, and 3 * 0.2 in doubles is
    // 0.6000000000000001, the value TickLabel has to print as "0.6" below.
    EXPECT_EQ(NiceTicks({0.0, 1.0}, 8), (std::vector<double>{0.0, 0.2, 0.4, 0.6000000000000001, 0.8, 1.0}));
    EXPECT_TRUE(NiceTicks({5.0, 5.0}, 8).empty());
    // The second argument is the tick step, which sets the decimals: one for 0.2, none for 500,
    // two for 0.05, so 2.5 becomes "2.50" and labels along an axis match.
    EXPECT_EQ(TickLabel(0.6000000000000001, 0.2), "0.6");
    EXPECT_EQ(TickLabel(1500.0, 500.0), "1500");
    EXPECT_EQ(TickLabel(2.5, 0.05), "2.50");
    EXPECT_EQ(IntensityExponent(99999.0), 0);
    EXPECT_EQ(IntensityExponent(2.5e6), 6);
}

// The title names the member scans, not the engine's extent, cut short to stay on its line, and says
// when a sum of both data types is drawn as peaks.
TEST(HostPlot, SubtitleNamesTheMemberScans) {
    SpectrumReport report;
    report.kind = "average";
    report.scans = 60; // the engine's extent, which the title does not show
    report.firstScan = 2;
    report.lastScan = 120;
    struct Case {
        std::vector<int> scans;
        int profile, centroid;
        const char* subtitle;
    };
    // Even scans never form a range, so all 60 are listed singly and the text has to be cut.
    std::vector<int> every2nd;
    for (int scan = 2; scan <= 120; scan += 2)
        every2nd.push_back(scan);
    const Case cases[] = {
        {every2nd, 0, 60,
         "r.mzML: average spectrum of 60 scans (2,4,6,8,10,12,14,16,18,20,22,24,26,28,30,...,120), 1.00-2.00 "
         "min"},
        {{9}, 1, 0, "r.mzML: average spectrum of 1 scan (9), 1.00-2.00 min"},
        {{5, 6, 7, 15},
         1,
         3,
         "r.mzML: average spectrum of 4 scans (5-7,15), 1.00-2.00 min; centroid and profile scans, drawn as "
         "peaks"},
        {{}, 0, 0, "r.mzML: average spectrum of no scan"},
    };
    for (const Case& c : cases) {
        // The last field is true only when no centroid scan is among the members. The times are
        // set in every case, yet the subtitle of no scan leaves them out.
        report.members = {c.scans, 1.0, 2.0, c.profile, c.centroid, c.centroid == 0};
        EXPECT_EQ(PlotDataFromReport(report, "r.mzML").subtitle, c.subtitle);
    }
}
