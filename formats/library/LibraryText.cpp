#include "formats/library/LibraryText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <system_error>

namespace msnav::formats::library {

std::string Number(double value) {
    if (value == 0.0)
        return "0";
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

namespace {

// to_chars rather than printf: a library writes millions of numbers, and printf's are several times
// slower for the same digits.
std::string Printed(double value, std::chars_format format, int precision) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value, format, precision);
    return result.ec == std::errc() ? std::string(text, result.ptr) : Number(value);
}

// Fixed notation without the zeros at the end of its decimals (and without a point left alone).
std::string Trimmed(std::string text) {
    if (text.find('.') == std::string::npos)
        return text;
    while (text.back() == '0')
        text.pop_back();
    if (text.back() == '.')
        text.pop_back();
    return text == "-0" ? "0" : text;
}

} // namespace

namespace {

constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5};

// The whole number nearest to scaled (not negative), the product of a value and a power of ten that
// double holds exactly, when that is also the number nearest to the exact product: the product is
// within half a unit of its last place of the exact one, so one farther than that from the midpoint
// between two whole numbers rounds as the exact product does. False near a midpoint (a tie included),
// where only the exact digits tell.
bool SurelyRounded(double scaled, std::uint64_t& rounded) {
    if (!(scaled >= 0.0 && scaled < 9007199254740992.0))
        return false;
    const double nearest = std::nearbyint(scaled);
    const double unit = std::nextafter(scaled, 2.0 * scaled + 1.0) - scaled;
    if (!(std::fabs(std::fabs(scaled - nearest) - 0.5) > 2.0 * unit))
        return false;
    rounded = (std::uint64_t)nearest;
    return true;
}

// Writes whole, then the `decimals` digits of fraction (zero-padded; trailing zeros dropped when trim,
// with the point when none is left).
char* WriteFixed(char* at, bool negative, std::uint64_t whole, std::uint64_t fraction, int decimals,
                 bool trim) {
    if (negative)
        *at++ = '-';
    at = std::to_chars(at, at + 24, whole).ptr;
    if (decimals == 0)
        return at;
    char digits[8];
    for (int i = decimals - 1; i >= 0; --i) {
        digits[i] = char('0' + fraction % 10);
        fraction /= 10;
    }
    int kept = decimals;
    while (trim && kept > 0 && digits[kept - 1] == '0')
        --kept;
    if (kept == 0)
        return at;
    *at++ = '.';
    std::memcpy(at, digits, (std::size_t)kept);
    return at + kept;
}

char* WriteText(char* at, const std::string& text) {
    std::memcpy(at, text.data(), text.size());
    return at + text.size();
}

// The texts of MzNumber and IntensityNumber written at `at` (64 bytes are enough): to_chars' digits,
// worked out directly where the rounding is sure.
char* WriteMz(char* at, double value) {
    if (value == 0.0)
        value = 0.0; // no "-0.00000"
    if (!(std::fabs(value) < 1e9))
        return WriteText(at, Number(value));
    std::uint64_t scaled = 0;
    if (SurelyRounded(std::fabs(value) * 1e5, scaled))
        return WriteFixed(at, value < 0.0, scaled / 100000, scaled % 100000, 5, false);
    return WriteText(at, Printed(value, std::chars_format::fixed, 5));
}

char* WriteIntensity(char* at, double value) {
    const double magnitude = std::fabs(value);
    if (value == 0.0)
        return WriteText(at, "0");
    if (!(magnitude >= 1e-4 && magnitude < 1e15))
        return WriteText(at, Number(value));
    if (magnitude < 999999.5) { // what six significant digits write without an exponent
        if (magnitude >= 1.0) {
            int exponent = 0; // of the leading digit
            while (exponent < 5 && magnitude >= kPowersOfTen[exponent + 1])
                ++exponent;
            const int decimals = 5 - exponent;
            std::uint64_t digits = 0;
            if (SurelyRounded(magnitude * kPowersOfTen[decimals], digits)) {
                const std::uint64_t unit = (std::uint64_t)kPowersOfTen[decimals];
                if (digits < 1000000)
                    return WriteFixed(at, value < 0.0, digits / unit, digits % unit, decimals, true);
                if (exponent < 5) // rounded up to the next power of ten: no decimals left
                    return WriteFixed(at, value < 0.0, (std::uint64_t)kPowersOfTen[exponent + 1], 0, 0, true);
            }
        }
        return WriteText(at, Printed(value, std::chars_format::general, 6));
    }
    // Six significant digits written out in full: 12345678 as 12345700, not 1.23457e+07.
    const double scale = std::pow(10.0, std::floor(std::log10(magnitude)) - 5.0);
    return WriteText(at, Printed(std::round(value / scale) * scale, std::chars_format::fixed, 0));
}

} // namespace

std::string MzNumber(double value) {
    char text[64];
    return std::string(text, WriteMz(text, value));
}

std::string IntensityNumber(double value) {
    char text[64];
    return std::string(text, WriteIntensity(text, value));
}

void AppendPeakLine(std::string& out, double mz, double intensity) {
    char text[130];
    char* at = WriteMz(text, mz);
    *at++ = ' ';
    at = WriteIntensity(at, intensity);
    *at++ = '\n';
    out.append(text, at);
}

std::string SecondsNumber(double value) {
    if (!(std::fabs(value) < 1e12))
        return Number(value);
    return Trimmed(Printed(value, std::chars_format::fixed, 3));
}

std::string ScanList(std::vector<int> scans) {
    std::sort(scans.begin(), scans.end());
    scans.erase(std::unique(scans.begin(), scans.end()), scans.end());
    std::string out;
    for (std::size_t i = 0; i < scans.size();) {
        std::size_t j = i;
        while (j + 1 < scans.size() && scans[j + 1] == scans[j] + 1)
            ++j;
        if (!out.empty())
            out += ',';
        out += std::to_string(scans[i]);
        if (j > i)
            out += '-' + std::to_string(scans[j]);
        i = j + 1;
    }
    return out;
}

std::string OneLine(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if ((unsigned char)c < 0x20 || c == 0x7f)
            c = ' ';
    return out;
}

} // namespace msnav::formats::library
