// The spectrum plot's drawing time against the number of points: profile traces (dense noise, and
// peaks stored without their zero stretches) and centroid sticks, into PNG, SVG and PDF. Each size
// should draw in well under a second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <string>

#include "formats/PlotRenderer.h"

namespace {

using msnav::formats::PlotData;
using msnav::formats::PlotFormat;

PlotData Spectrum(long points, bool profile, bool gaps) {
    std::mt19937 random(1);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    PlotData plot;
    plot.title = "benchmark";
    plot.profile = profile;
    if (gaps) { // peaks of 20 points, as far apart as they are wide, the stretches between them left out
        const double step = 1700.0 / (double)points / 2.0;
        for (long k = 0; k < points / 20; ++k) {
            const double start = 150.0 + (double)k * 40.0 * step, height = std::pow(unit(random), 3) * 1e5;
            for (int j = 0; j < 20; ++j)
                plot.peaks.push_back({start + j * step, height * std::exp(-(j - 10) * (j - 10) / 9.0)});
        }
    } else {
        for (long i = 0; i < points; ++i)
            plot.peaks.push_back(
                {150.0 + 1700.0 * (double)i / (double)points, std::pow(unit(random), 3) * 1e5});
    }
    return plot;
}

void Draw(benchmark::State& state, bool profile, bool gaps, PlotFormat format, const char* extension) {
    const PlotData plot = Spectrum(state.range(0), profile, gaps);
    const std::string path =
        (std::filesystem::temp_directory_path() / (std::string("msnav-plot-bench") + extension)).string();
    for (auto _ : state)
        msnav::formats::RenderPlot(plot, path, format);
    std::filesystem::remove(path);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void NoisyTracePng(benchmark::State& state) {
    Draw(state, true, false, PlotFormat::Png, ".png");
}
void GappedTracePng(benchmark::State& state) {
    Draw(state, true, true, PlotFormat::Png, ".png");
}
void SticksPng(benchmark::State& state) {
    Draw(state, false, false, PlotFormat::Png, ".png");
}
void NoisyTraceSvg(benchmark::State& state) {
    Draw(state, true, false, PlotFormat::Svg, ".svg");
}
void SticksPdf(benchmark::State& state) {
    Draw(state, false, false, PlotFormat::Pdf, ".pdf");
}

} // namespace

BENCHMARK(NoisyTracePng)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(GappedTracePng)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(SticksPng)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(NoisyTraceSvg)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(SticksPdf)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
