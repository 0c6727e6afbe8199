/*
 * Picks round tick positions for an axis, derives label decimals from the tick step, and gives the
 * power of ten that shortens large intensity labels.
 */
#include "formats/PlotAxes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace msnav::formats {

std::vector<double> NiceTicks(AxisRange range, int maxTicks) {
    std::vector<double> ticks;
    double span = range.high - range.low;
    // The negated test also turns away a NaN span.
    if (!(span > 0.0) || !std::isfinite(span) || maxTicks < 1)
        return ticks;
    double rough = span / maxTicks;
    double power = std::pow(10.0, std::floor(std::log10(rough)));
    // Stays when no factor reaches rough: 600 gives 1000, while 125 stops at 200.
    double step = power * 10.0;
    for (double factor : {1.0, 2.0, 5.0}) {
        if (power * factor >= rough) {
            step = power * factor;
            break;
        }
    }
    // Ticks are computed as multiples of the step, not by repeated addition, so that they stay round.
    for (double k = std::ceil(range.low / step); k * step <= range.high + step * 1e-9; k += 1.0)
        ticks.push_back(k * step == 0.0 ? 0.0 : k * step);
    return ticks;
}

std::string TickLabel(double value, double step) {
    // A step of 0.05 gives 2 decimals; the 1e-9 keeps rounding error from adding one at exact
    // powers of ten.
    int decimals = step >= 1.0 ? 0 : std::min(9, (int)std::ceil(-std::log10(step) - 1e-9));
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return buffer;
}

int IntensityExponent(double maximum) {
    if (!(maximum >= 1e5) || !std::isfinite(maximum))
        return 0;
    return (int)std::floor(std::log10(maximum));
}

} // namespace msnav::formats
