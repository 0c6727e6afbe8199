// Parsing and checking of the numeric options: tolerances and START:END / LOW:HIGH windows.
#pragma once

#include <string>

#include "msnav/run_options.h"

namespace msnav::session {

using Window = msnav::Window;

// A positive, finite number of m/z. Throws UsageError naming the option.
double ParseTolerance(const std::string& option, const std::string& text);

// "START:END" in minutes. Either side may be left empty for the start or the end of the run, which the
// engine writes as 0.0; both given need START <= END.
Window ParseTimeWindow(const std::string& option, const std::string& text);

// "LOW:HIGH" in m/z, both given, positive and LOW <= HIGH (the engine applies a mass window only when
// both bounds are non-zero, so an open side could not be expressed).
Window ParseMassWindow(const std::string& option, const std::string& text);

} // namespace msnav::session
