// Texts shared by the library writers: numbers, scan lists, one-line values.
#pragma once

#include <string>
#include <vector>

namespace msnav::formats::library {

// The shortest text that reads back as the same double ("788.9", "0.1", "1e+300"); "0" for -0, and
// "nan" or "inf" never reach a library since the writers skip what is not finite.
std::string Number(double value);

// An m/z in fixed notation with five decimals ("788.90310"): enough for any analyzer, and columns of
// one width. Shortest-exact (Number) for values beyond 1e9, which no m/z reaches.
std::string MzNumber(double value);

// An intensity to six significant digits, without an exponent from 1e-4 up to 1e15 ("14203.9",
// "51.0333", "12345700"); shortest-exact beyond.
std::string IntensityNumber(double value);

// A retention time in seconds with up to three decimals, trailing zeros dropped ("850.2").
std::string SecondsNumber(double value);

// Ascending scan numbers with runs of consecutive numbers as ranges: "3-5,9,12-13". Input in any order
// and with repeats.
std::string ScanList(std::vector<int> scans);

// The text on one line: line breaks, tabs and other control characters become blanks, so that a value
// cannot start a field or a block of its own.
std::string OneLine(const std::string& text);

} // namespace msnav::formats::library
