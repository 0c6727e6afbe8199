/*
 * Formats numbers, scan lists and free text for the library writers, without depending on the
 * locale.
 */
#include "host/library/LibraryText.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace msnav::library {

std::string Number(double value) {
    if (value == 0.0)
        return "0";
    // The shortest form of a double takes at most 24 characters, so the conversion always fits.
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

std::string ScanList(std::vector<int> scans) {
    std::sort(scans.begin(), scans.end());
    scans.erase(std::unique(scans.begin(), scans.end()), scans.end());
    std::string out;
    // Sorted input 3,4,5,9: i=0 extends j to 2 and writes "3-5", then i=3 writes "9" alone.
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

} // namespace msnav::library
