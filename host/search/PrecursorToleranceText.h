// The precursor tolerance as the user types it and as the hit documents name it.
#pragma once

#include <string>

#include "search/SearchOptions.h"

namespace msnav::host {

// "0.02" (m/z), "10ppm" or "any". Throws UsageError naming --precursor-tolerance.
search::PrecursorTolerance ParsePrecursorTolerance(const std::string& text);
std::string ToleranceText(const search::PrecursorTolerance& tolerance);

} // namespace msnav::host
