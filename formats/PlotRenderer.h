// Draws a spectrum with cairo: sticks for centroided peaks or a trace for profile data, axes in m/z and
// intensity, and the peak labels over their peaks. PNG, SVG or PDF by the file's extension.
#pragma once

#include <string>
#include <vector>

#include "session/MsnSpectrumReport.h"

namespace msnav::formats {

using namespace session;

enum class PlotFormat { Png, Svg, Pdf };

// From the extension of path (case-insensitive); anything else throws UsageError naming the option.
PlotFormat PlotFormatForPath(const std::string& option, const std::string& path);

struct PlotData {
    std::string title;    // first line above the plot
    std::string subtitle; // second line, smaller
    bool profile = false;
    std::vector<ReportPeak> peaks; // ascending m/z
    std::vector<ReportLabel> labels;
};

PlotData PlotDataFromReport(const SpectrumReport& report, const std::string& runName);

// Renders the plot into path; throws HostError naming the file when it cannot be written.
void RenderPlot(const PlotData& plot, const std::string& path, PlotFormat format);

// Frees the font caches that cairo and fontconfig keep for the life of the process, so that leak
// checkers see a clean exit. Call once, when no more drawing follows.
void ReleaseRendererCaches();

} // namespace msnav::formats
