// Axis scales of the spectrum plot: ranges from the data and round tick values.
#pragma once

#include <string>
#include <vector>

namespace msnav::formats {

struct AxisRange {
    double low = 0.0;
    double high = 1.0;
};

// Round tick values (1, 2 or 5 times a power of ten apart) inside range, at most about maxTicks.
std::vector<double> NiceTicks(AxisRange range, int maxTicks);

// The tick label of value on an axis whose ticks are step apart, with just enough decimals.
std::string TickLabel(double value, double step);

// Power of ten by which intensity ticks are divided so that their labels stay short (0 below 10^5).
int IntensityExponent(double maximum);

} // namespace msnav::formats
