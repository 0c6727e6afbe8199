// Reading the query parameters of a request, each checked before use: a parameter that is too long,
// malformed or out of range is an ApiError 400 naming it.
#pragma once

#include <httplib.h>
#include <string>

#include "session/Discovery.h"

namespace msnav::view {

using namespace session;

// Longer parameter values than this are refused; no label, text or number of the page comes close.
inline constexpr std::size_t kMaxParameterLength = 512;

// The tolerances (m/z) the page may ask for.
inline constexpr double kMinTolerance = 1e-6;
inline constexpr double kMaxTolerance = 100.0;

// The value of a parameter, empty when it is absent.
std::string TextParam(const httplib::Request& request, const char* name);
// "1"/"true" or "0"/"false"; fallback when absent.
bool FlagParam(const httplib::Request& request, const char* name, bool fallback);
// A whole number from 0 to max; fallback when absent.
std::size_t CountParam(const httplib::Request& request, const char* name, std::size_t fallback,
                       std::size_t max);

// A finite number from low to high; fallback when absent.
double NumberParam(const httplib::Request& request, const char* name, double fallback, double low,
                   double high);

// The tree's analysis: mode=mass|experiment, scans, tolerance, time=START:END and mass=LOW:HIGH.
DiscoveryOptions AnalysisParams(const httplib::Request& request);

} // namespace msnav::view
