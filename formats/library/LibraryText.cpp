#include "formats/library/LibraryText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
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

std::string MzNumber(double value) {
    if (value == 0.0)
        value = 0.0; // no "-0.00000"
    if (!(std::fabs(value) < 1e9))
        return Number(value);
    return Printed(value, std::chars_format::fixed, 5);
}

std::string IntensityNumber(double value) {
    const double magnitude = std::fabs(value);
    if (value == 0.0)
        return "0";
    if (!(magnitude >= 1e-4 && magnitude < 1e15))
        return Number(value);
    if (magnitude < 999999.5) // what six significant digits write without an exponent
        return Printed(value, std::chars_format::general, 6);
    // Six significant digits written out in full: 12345678 as 12345700, not 1.23457e+07.
    const double scale = std::pow(10.0, std::floor(std::log10(magnitude)) - 5.0);
    return Printed(std::round(value / scale) * scale, std::chars_format::fixed, 0);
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
