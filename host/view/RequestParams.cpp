/*
 * Turns query parameters into typed values. The readers fetch their text through TextParam, so its
 * checks for repetition, length and NUL come before any parsing. Empty text counts as absent, and
 * a fallback is returned as given, without a range check. AnalysisParams combines these readers
 * with the session's parsers into the options that select a tree.
 */
#include "host/view/RequestParams.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "host/view/ApiError.h"
#include "session/Ranges.h"

namespace msnav::view {

using namespace session;

std::string TextParam(const httplib::Request& request, const char* name) {
    if (!request.has_param(name))
        return {};
    // With two values it would be open which one counts, so neither is picked.
    if (request.get_param_value_count(name) > 1)
        throw ApiError(400, std::string("parameter '") + name + "' is given more than once");
    std::string value = request.get_param_value(name);
    if (value.size() > kMaxParameterLength)
        throw ApiError(400, std::string("parameter '") + name + "' is longer than " +
                                std::to_string(kMaxParameterLength) + " characters");
    // A label may later be read as a C string (RunHits does so with sscanf), where a NUL would cut
    // it short.
    if (value.find('\0') != std::string::npos)
        throw ApiError(400, std::string("parameter '") + name + "' holds a NUL character");
    return value;
}

bool FlagParam(const httplib::Request& request, const char* name, bool fallback) {
    std::string value = TextParam(request, name);
    if (value.empty())
        return fallback;
    // The match is exact: "True" or "yes" is refused below, not taken for false.
    if (value == "1" || value == "true")
        return true;
    if (value == "0" || value == "false")
        return false;
    throw ApiError(400, std::string("parameter '") + name + "' must be 1 or 0, not '" + value + "'");
}

std::size_t CountParam(const httplib::Request& request, const char* name, std::size_t fallback,
                       std::size_t max) {
    std::string value = TextParam(request, name);
    if (value.empty())
        return fallback;
    std::size_t count = 0;
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), count);
    // from_chars stops at the first character it cannot use, so the end check refuses "12a". A
    // sign is an error for an unsigned type, and so is a number too large for it.
    if (error != std::errc() || end != value.data() + value.size() || count > max)
        throw ApiError(400, std::string("parameter '") + name + "' must be a whole number from 0 to " +
                                std::to_string(max) + ", not '" + value + "'");
    return count;
}

double NumberParam(const httplib::Request& request, const char* name, double fallback, double low,
                   double high) {
    std::string value = TextParam(request, name);
    if (value.empty())
        return fallback;
    double number = 0.0;
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    // from_chars also reads "inf" and "nan". The finite test is needed for nan above all, since
    // both range comparisons are false for it.
    if (error != std::errc() || end != value.data() + value.size() || !std::isfinite(number) ||
        number < low || number > high) {
        char range[96];
        std::snprintf(range, sizeof range, "%g to %g", low, high);
        throw ApiError(400, std::string("parameter '") + name + "' must be a number from " + range +
                                ", not '" + value + "'");
    }
    return number;
}

DiscoveryOptions AnalysisParams(const httplib::Request& request) {
    DiscoveryOptions options;
    std::string mode = TextParam(request, "mode");
    if (mode == "experiment")
        options.byExperiment = true;
    else if (!mode.empty() && mode != "mass")
        throw ApiError(400, "parameter 'mode' must be mass or experiment, not '" + mode + "'");
    options.includeScans = FlagParam(request, "scans", false);
    // The range parsers name what they were given in their messages.
    try {
        // An absent parameter leaves its option as DiscoveryOptions sets it, so "not given" stays
        // distinct from any given value.
        if (std::string text = TextParam(request, "tolerance"); !text.empty())
            options.tolerance = ParseTolerance("tolerance", text);
        // The engine keeps the tolerance as a float; outside these bounds it would round to 0 or
        // infinity, and no run is grouped sensibly with either.
        if (options.tolerance && (*options.tolerance < kMinTolerance || *options.tolerance > kMaxTolerance))
            throw ApiError(400, "parameter 'tolerance' must lie from 0.000001 to 100 m/z");
        if (std::string text = TextParam(request, "time"); !text.empty())
            options.time = ParseTimeWindow("time", text);
        if (std::string text = TextParam(request, "mass"); !text.empty())
            options.mass = ParseMassWindow("mass", text);
    } catch (const UsageError& e) {
        throw ApiError(400, e.what());
    }
    return options;
}

} // namespace msnav::view
