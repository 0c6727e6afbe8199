/*
 * Reads the SOURCE_DATE_EPOCH environment variable and formats it as a UTC timestamp, giving no
 * value or an empty string when it is unset or unusable.
 */
#include "afx/source_date.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace msnav {

std::optional<std::time_t> SourceDateEpoch() {
    const char* text = std::getenv("SOURCE_DATE_EPOCH");
    if (text == nullptr || *text == '\0')
        return std::nullopt;
    long long seconds = 0;
    const char* end = text + std::strlen(text);
    auto [stop, error] = std::from_chars(text, end, seconds);
    // The whole text must be a number from 0 up, so "12x", "-1" and " 5" are refused.
    if (error != std::errc() || stop != end || seconds < 0)
        return std::nullopt;
    return (std::time_t)seconds;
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
