// The precursor tolerance as the user types it (formats/SearchReport.h writes it back).
#pragma once

#include <string>

#include "search/SearchOptions.h"

namespace msnav::session {

// "0.02" (m/z), "10ppm" or "any". Throws UsageError naming --precursor-tolerance.
search::PrecursorTolerance ParsePrecursorTolerance(const std::string& text);

} // namespace msnav::session
