// A document with its number columns in binary: what a page that draws a million points reads without
// parsing them as text.
//
// Layout: a 4-byte little-endian length N; N bytes of UTF-8 JSON (the document without its columns,
// with "arrays": [{"name", "length"}, ...] naming them in order); zero bytes up to the next multiple of
// 8 from the start; then each column as little-endian IEEE float64 values, in that order.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace msnav::formats {

inline constexpr const char* kBinaryArraysType = "application/vnd.msnav.arrays";

// A column read in place: count values, stride doubles apart (2 for one field of {mz, intensity} pairs).
struct ColumnView {
    std::string name;
    const double* first = nullptr;
    std::size_t count = 0;
    std::size_t stride = 1;
};

inline ColumnView Column(std::string name, const std::vector<double>& values) {
    return {std::move(name), values.data(), values.size(), 1};
}

std::string BinaryDocument(nlohmann::ordered_json document, const std::vector<ColumnView>& columns);

} // namespace msnav::formats
