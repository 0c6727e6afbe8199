#include "afx/source_date.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace msnav {
namespace {

// 9999-12-31T23:59:59Z: the last moment with a four-digit year, as dates are written everywhere.
constexpr long long kLastWritableSecond = 253402300799LL;

// The seconds SOURCE_DATE_EPOCH names, or why it names none. Unset or empty: nothing, no problem.
std::optional<std::time_t> ReadSourceDateEpoch(std::string* problem) {
    const char* text = std::getenv("SOURCE_DATE_EPOCH");
    if (text == nullptr || *text == '\0')
        return std::nullopt;
    const char* end = text + std::strlen(text);
    // Digits only: from_chars alone would take a sign.
    const bool digits = std::strspn(text, "0123456789") == (std::size_t)(end - text);
    long long seconds = 0;
    auto [stop, error] = std::from_chars(text, end, seconds);
    if (!digits || error != std::errc() || stop != end || seconds > kLastWritableSecond) {
        if (problem != nullptr)
            *problem = std::string("SOURCE_DATE_EPOCH must be whole seconds since 1970-01-01 in decimal "
                                   "digits, up to ") +
                       std::to_string(kLastWritableSecond) + " (9999-12-31), got '" + text + "'";
        return std::nullopt;
    }
    return (std::time_t)seconds;
}

} // namespace

std::optional<std::time_t> SourceDateEpoch() {
    return ReadSourceDateEpoch(nullptr);
}

std::string SourceDateEpochProblem() {
    std::string problem;
    ReadSourceDateEpoch(&problem);
    return problem;
}

std::string SourceDateEpochIso8601() {
    std::optional<std::time_t> moment = SourceDateEpoch();
    std::tm date{};
    char text[32];
    // For example, 86400 becomes 1970-01-02T00:00:00Z.
    if (!moment || gmtime_r(&*moment, &date) == nullptr ||
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &date) == 0)
        return std::string();
    return text;
}

} // namespace msnav
