#include "formats/PlotRenderer.h"
#include "afx/source_date.h"

#include <algorithm>
#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fontconfig/fontconfig.h>

#include "afx/source_date.h"
#include "formats/FormatTable.h"
#include "formats/PlotAxes.h"
#include "formats/PlotShapes.h"
#include "formats/ReportFormats.h"
#include "session/HostError.h"
#include "session/OutputFile.h"
#include "util/printable.h"

namespace msnav::formats {

using namespace session;
namespace {

// Page size in pixels (PNG) or points (SVG, PDF), and the plot area inside it.
constexpr double kWidth = 1000.0;
constexpr double kHeight = 600.0;
constexpr double kLeft = 90.0;
constexpr double kRight = 30.0;
constexpr double kTop = 70.0;
constexpr double kBottom = 60.0;
constexpr const char* kFont = "DejaVu Sans";
constexpr std::size_t kStrokePiece = 256; // points of a trace stroked at a time

struct Frame {
    AxisRange x;
    AxisRange y;
    double left = kLeft;
    double right = kWidth - kRight;
    double top = kTop;
    double bottom = kHeight - kBottom;

    double X(double mz) const { return left + (mz - x.low) / (x.high - x.low) * (right - left); }
    double Y(double intensity) const {
        return bottom - (intensity - y.low) / (y.high - y.low) * (bottom - top);
    }
};

struct Box {
    double left, top, right, bottom;
    bool Overlaps(const Box& other) const {
        return left < other.right && other.left < right && top < other.bottom && other.top < bottom;
    }
};

bool IsDrawn(const ReportLabel& label) {
    return label.mass > 0.0 || label.intensity > 0.0;
}

Frame FrameFor(const PlotData& plot) {
    double low = HUGE_VAL, high = -HUGE_VAL, top = 0.0;
    for (const ReportPeak& peak : plot.peaks) {
        low = std::min(low, peak.mz);
        high = std::max(high, peak.mz);
        top = std::max(top, peak.intensity);
    }
    for (const ReportLabel& label : plot.labels) {
        if (!IsDrawn(label))
            continue;
        low = std::min(low, label.mass);
        high = std::max(high, label.mass);
        top = std::max(top, label.intensity);
    }
    Frame frame;
    if (low > high) {
        low = 0.0;
        high = 1000.0;
    }
    // A margin on both sides so that the outermost sticks do not sit on the frame.
    double pad = std::max((high - low) * 0.04, 1.0);
    frame.x = {std::max(0.0, low - pad), high + pad};
    // Headroom above the tallest peak for its label.
    frame.y = {0.0, top > 0.0 ? top * 1.2 : 1.0};
    return frame;
}

// Texts come from the run (its file name, filter strings): cairo takes only valid UTF-8 and would fail
// the whole plot on a file name in another encoding, so each is drawn as it is printed, escaped.
void Text(cairo_t* cr, const std::string& text, double x, double y, double alignX, double alignY) {
    const std::string shown = util::PrintableText(text);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, shown.c_str(), &extents);
    cairo_move_to(cr, x - extents.x_advance * alignX - extents.x_bearing * (1.0 - alignX),
                  y - extents.height * alignY - extents.y_bearing);
    cairo_show_text(cr, shown.c_str());
}

double TextWidth(cairo_t* cr, const std::string& text) {
    const std::string shown = util::PrintableText(text);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, shown.c_str(), &extents);
    return extents.x_advance;
}

void DrawTitles(cairo_t* cr, const PlotData& plot) {
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_select_font_face(cr, kFont, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 15);
    Text(cr, plot.title, kLeft, 18, 0.0, 0.0);
    cairo_select_font_face(cr, kFont, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 12);
    Text(cr, plot.subtitle, kLeft, 40, 0.0, 0.0);
}

void DrawAxes(cairo_t* cr, const Frame& frame) {
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 1.0);
    cairo_move_to(cr, frame.left, frame.top);
    cairo_line_to(cr, frame.left, frame.bottom);
    cairo_line_to(cr, frame.right, frame.bottom);
    cairo_stroke(cr);

    cairo_select_font_face(cr, kFont, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 11);
    std::vector<double> xTicks = NiceTicks(frame.x, 10);
    double xStep = xTicks.size() > 1 ? xTicks[1] - xTicks[0] : 1.0;
    for (double tick : xTicks) {
        double x = frame.X(tick);
        cairo_move_to(cr, x, frame.bottom);
        cairo_line_to(cr, x, frame.bottom + 5);
        cairo_stroke(cr);
        Text(cr, TickLabel(tick, xStep), x, frame.bottom + 8, 0.5, 0.0);
    }
    int exponent = IntensityExponent(frame.y.high / 1.2);
    double scale = std::pow(10.0, exponent);
    std::vector<double> yTicks = NiceTicks(frame.y, 8);
    double yStep = yTicks.size() > 1 ? yTicks[1] - yTicks[0] : 1.0;
    for (double tick : yTicks) {
        double y = frame.Y(tick);
        cairo_move_to(cr, frame.left - 5, y);
        cairo_line_to(cr, frame.left, y);
        cairo_stroke(cr);
        Text(cr, TickLabel(tick / scale, yStep / scale), frame.left - 8, y - 5, 1.0, 0.0);
    }

    cairo_set_font_size(cr, 13);
    Text(cr, "m/z", (frame.left + frame.right) / 2, kHeight - 26, 0.5, 0.0);
    std::string yTitle =
        exponent == 0 ? "Intensity" : "Intensity (\u00d710^" + std::to_string(exponent) + ")";
    cairo_save(cr);
    cairo_translate(cr, 22, (frame.top + frame.bottom) / 2);
    cairo_rotate(cr, -M_PI / 2);
    Text(cr, yTitle, 0, -8, 0.5, 0.0);
    cairo_restore(cr);
}

// Traces and sticks go through PlotShapes, which keeps no more points than a column shows: cairo's
// rasteriser takes time that grows faster than the number of segments of one path. A PNG column is a
// pixel (two columns a pixel, see kRasterColumn); vector output keeps finer columns, for viewers that zoom.
void DrawSpectrum(cairo_t* cr, const Frame& frame, const PlotData& plot, PlotFormat format) {
    cairo_save(cr);
    cairo_rectangle(cr, frame.left, frame.top - 40, frame.right - frame.left, frame.bottom - frame.top + 40);
    cairo_clip(cr);
    cairo_set_source_rgb(cr, 0.1, 0.25, 0.6);
    cairo_set_line_width(cr, 1.0);
    const PlotMapping map = [&](double mz, double intensity) {
        return PlotPoint{frame.X(mz), frame.Y(intensity)};
    };
    if (plot.profile) {
        const double column = format == PlotFormat::Png ? kRasterColumn : kVectorColumn;
        // Round joins: the sharp turns of a dense trace would otherwise grow miter points above it.
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        for (const std::vector<PlotPoint>& line : TracePolylines(plot.peaks, map, column)) {
            // Stroked in pieces: cairo's cost for one path grows with the crossings of its lines,
            // which a noisy trace has in every column.
            cairo_move_to(cr, line[0].x, line[0].y);
            for (std::size_t i = 1; i < line.size(); ++i) {
                cairo_line_to(cr, line[i].x, line[i].y);
                if (i % kStrokePiece == 0) {
                    cairo_stroke(cr);
                    cairo_move_to(cr, line[i].x, line[i].y);
                }
            }
        }
    } else {
        for (const PlotStick& stick : StickColumns(plot.peaks, map, frame.bottom)) {
            cairo_move_to(cr, stick.x, stick.bottom);
            cairo_line_to(cr, stick.x, stick.top);
        }
    }
    cairo_stroke(cr);
    cairo_restore(cr);
}

// Labels go over their peaks, the most intense first. One that would cover a label already placed is
// lifted above it (tied to its peak by a thin line); one that still finds no room below the titles is
// left out rather than drawn over the others, and a note says how many were shown.
void DrawLabels(cairo_t* cr, const Frame& frame, const PlotData& plot) {
    std::vector<const ReportLabel*> order;
    for (const ReportLabel& label : plot.labels)
        if (IsDrawn(label))
            order.push_back(&label);
    std::stable_sort(order.begin(), order.end(),
                     [](const ReportLabel* a, const ReportLabel* b) { return a->intensity > b->intensity; });

    cairo_select_font_face(cr, kFont, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 10);
    constexpr double kLine = 12.0;
    constexpr int kMostLifts = 4;
    const double highest = frame.top - 14; // below the subtitle
    std::vector<Box> placed;
    for (const ReportLabel* label : order) {
        char mass[32];
        std::snprintf(mass, sizeof mass, "%.2f", label->mass);
        double width =
            std::max(TextWidth(cr, mass), TextWidth(cr, label->text)) + 8; // with a gap to the next
        double x = frame.X(label->mass);
        double peakTop = frame.Y(label->intensity);
        Box box{x - width / 2, peakTop - 3 - 2 * kLine, x + width / 2, peakTop - 3};
        bool free = false;
        for (int lifts = 0; lifts <= kMostLifts && box.top >= highest; ++lifts) {
            auto hit = std::find_if(placed.begin(), placed.end(),
                                    [&](const Box& other) { return box.Overlaps(other); });
            if (hit == placed.end()) {
                free = true;
                break;
            }
            double lift = box.bottom - hit->top + 2;
            box.top -= lift;
            box.bottom -= lift;
        }
        if (!free || box.top < highest)
            continue;
        placed.push_back(box);
        cairo_set_source_rgb(cr, 0.75, 0.1, 0.1);
        if (box.bottom < peakTop - 4) {
            cairo_set_line_width(cr, 0.5);
            cairo_move_to(cr, x, box.bottom);
            cairo_line_to(cr, x, peakTop - 2);
            cairo_stroke(cr);
        }
        // A light backing keeps the text readable over the sticks it covers.
        cairo_set_source_rgba(cr, 1, 1, 1, 0.85);
        cairo_rectangle(cr, box.left + 2, box.top - 1, box.right - box.left - 4, box.bottom - box.top + 1);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0.75, 0.1, 0.1);
        Text(cr, label->text, x, box.top, 0.5, 0.0);
        Text(cr, mass, x, box.top + kLine, 0.5, 0.0);
    }
    if (placed.size() < order.size()) {
        std::string note =
            std::to_string(placed.size()) + " of " + std::to_string(order.size()) + " labels shown";
        cairo_set_source_rgb(cr, 0.4, 0.4, 0.4);
        Text(cr, note, frame.right, 40, 1.0, 0.0);
    }
}

void Draw(cairo_t* cr, const PlotData& plot, PlotFormat format) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    Frame frame = FrameFor(plot);
    DrawTitles(cr, plot);
    DrawAxes(cr, frame);
    DrawSpectrum(cr, frame, plot, format);
    DrawLabels(cr, frame, plot);
    if (plot.peaks.empty()) {
        cairo_set_source_rgb(cr, 0.4, 0.4, 0.4);
        cairo_set_font_size(cr, 14);
        Text(cr, "no peaks", (frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2, 0.5, 0.5);
    }
}

std::string StatusText(cairo_status_t status) {
    return cairo_status_to_string(status);
}

std::string RenderTo(const PlotData& plot, const std::string& path, PlotFormat format) {
    cairo_surface_t* surface = nullptr;
    switch (format) {
    case PlotFormat::Png:
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, (int)kWidth, (int)kHeight);
        break;
    case PlotFormat::Svg:
        surface = cairo_svg_surface_create(path.c_str(), kWidth, kHeight);
        break;
    case PlotFormat::Pdf:
        surface = cairo_pdf_surface_create(path.c_str(), kWidth, kHeight);
        if (const std::string created = msnav::SourceDateEpochIso8601(); !created.empty())
            cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATE_DATE, created.c_str());
        break;
    }
    cairo_status_t status = cairo_surface_status(surface);
    if (status == CAIRO_STATUS_SUCCESS) {
        cairo_t* cr = cairo_create(surface);
        Draw(cr, plot, format);
        status = cairo_status(cr);
        cairo_destroy(cr);
    }
    if (status == CAIRO_STATUS_SUCCESS && format == PlotFormat::Png)
        status = cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_finish(surface);
    if (status == CAIRO_STATUS_SUCCESS)
        status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    return status == CAIRO_STATUS_SUCCESS ? std::string() : StatusText(status);
}

} // namespace

PlotFormat PlotFormatForPath(const std::string& option, const std::string& path) {
    if (const FormatEntry* entry = FormatOfPath(FormatUse::Plot, path)) {
        switch (entry->format) {
        case Format::Svg:
            return PlotFormat::Svg;
        case Format::Pdf:
            return PlotFormat::Pdf;
        default:
            return PlotFormat::Png;
        }
    }
    throw UsageError(option + ": " + Quoted(path) + " should end in " + FileExtensionList(FormatUse::Plot),
                     option);
}

PlotData PlotDataFromReport(const SpectrumReport& report, const std::string& runName) {
    PlotData plot;
    plot.title = report.item;
    const SpectrumMembers& members = report.members;
    std::string extent = "no scan";
    if (!members.scans.empty()) {
        char times[64];
        std::snprintf(times, sizeof times, "%.2f-%.2f min", members.firstTime, members.lastTime);
        // The list is cut short to leave the line room for the rest (and for the note on the labels
        // shown at its right).
        extent = std::to_string(members.scans.size()) + (members.scans.size() == 1 ? " scan (" : " scans (") +
                 MemberScanList(members.scans, 48) + "), " + times;
    }
    plot.subtitle = runName + ": " + report.kind + " spectrum of " + extent;
    if (members.Mixed())
        plot.subtitle += "; centroid and profile scans, drawn as peaks";
    plot.profile = report.profile;
    plot.peaks = report.peaks;
    plot.labels = report.labels;
    return plot;
}

void RenderPlot(const PlotData& plot, const std::string& path, PlotFormat format) {
    WriteFileAtomically(path, [&](const std::string& temp) { return RenderTo(plot, temp, format); });
}

void ReleaseRendererCaches() {
    cairo_debug_reset_static_data();
    FcFini();
}

} // namespace msnav::formats
