#include "session/Ranges.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>

#include "session/HostError.h"

namespace msnav::session {
namespace {

// The whole text as a finite number, or nothing. from_chars reads the C locale's form whatever the
// process locale is, so "2.5" means the same everywhere.
std::optional<double> ParseNumber(const std::string& text) {
    std::size_t begin = text.find_first_not_of(' ');
    std::size_t end = text.find_last_not_of(' ');
    if (begin == std::string::npos)
        return std::nullopt;
    const char* first = text.data() + begin;
    const char* last = text.data() + end + 1;
    if (*first == '+')
        ++first;
    double value = 0.0;
    auto [ptr, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || ptr != last || !std::isfinite(value))
        return std::nullopt;
    return value;
}

[[noreturn]] void Fail(const std::string& option, const std::string& text, const std::string& why) {
    throw UsageError(option + ": " + why + ", got " + Quoted(text), option);
}

struct Sides {
    std::string left;
    std::string right;
};

Sides Split(const std::string& option, const std::string& text, const char* shape) {
    std::size_t colon = text.find(':');
    if (colon == std::string::npos || text.find(':', colon + 1) != std::string::npos)
        Fail(option, text, std::string("expected ") + shape);
    return {text.substr(0, colon), text.substr(colon + 1)};
}

bool IsBlank(const std::string& text) {
    return text.find_first_not_of(' ') == std::string::npos;
}

} // namespace

double ParseTolerance(const std::string& option, const std::string& text) {
    // A tolerance in ppm would have to widen with the mass wherever precursors are grouped and looked
    // up, while the grouping, the tree and the labels all work with one tolerance in m/z: such a value
    // is refused, with the m/z it comes to at m/z 1,000, rather than taken for something it is not.
    std::string lower = text;
    for (char& c : lower)
        c = (char)std::tolower((unsigned char)c);
    const std::size_t unit = lower.rfind("ppm");
    if (unit != std::string::npos && IsBlank(lower.substr(unit + 3))) {
        const std::optional<double> ppm = ParseNumber(text.substr(0, unit));
        std::string given = "10", mz = "0.01";
        if (ppm && *ppm > 0.0) {
            char buffer[64];
            std::snprintf(buffer, sizeof buffer, "%.6g", *ppm);
            given = buffer;
            std::snprintf(buffer, sizeof buffer, "%.6g", *ppm * 1e-3);
            mz = buffer;
        }
        Fail(option, text,
             "the tolerance is one number of m/z for every mass, not ppm (at m/z 1,000, " + given +
                 " ppm is " + option + (option.starts_with("--") ? " " : "=") + mz + ")");
    }
    std::optional<double> value = ParseNumber(text);
    if (!value || *value <= 0.0)
        Fail(option, text, "expected a positive number of m/z");
    return *value;
}

Window ParseTimeWindow(const std::string& option, const std::string& text) {
    Sides sides = Split(option, text, "START:END in minutes");
    Window window;
    if (!IsBlank(sides.left)) {
        std::optional<double> start = ParseNumber(sides.left);
        if (!start || *start < 0.0)
            Fail(option, text, "START must be a number of minutes, 0 or more");
        window.low = *start;
    }
    if (!IsBlank(sides.right)) {
        std::optional<double> end = ParseNumber(sides.right);
        if (!end || *end <= 0.0)
            Fail(option, text,
                 "END must be a positive number of minutes (leave it out for the end of the run)");
        window.high = *end;
        if (window.high < window.low)
            Fail(option, text, "END lies before START");
    }
    return window;
}

Window ParseMassWindow(const std::string& option, const std::string& text) {
    Sides sides = Split(option, text, "LOW:HIGH in m/z");
    std::optional<double> low = ParseNumber(sides.left);
    std::optional<double> high = ParseNumber(sides.right);
    if (!low || *low <= 0.0 || !high || *high <= 0.0)
        Fail(option, text, "LOW and HIGH must both be positive numbers of m/z");
    if (*high < *low)
        Fail(option, text, "HIGH lies below LOW");
    return {*low, *high};
}

} // namespace msnav::session
