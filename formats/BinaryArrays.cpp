/*
 * Packs a JSON document and its number columns into one byte string. BinaryDocument first
 * describes the columns in the JSON, then writes length, JSON and padding, and has
 * AppendLittleEndian grow the same string by one column at a time. The columns are read through
 * their pointers during the call, so the vectors behind them must still be alive and unchanged.
 */
#include "formats/BinaryArrays.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace msnav::formats {

namespace {

void AppendLittleEndian(std::string& out, const ColumnView& column) {
    const std::size_t at = out.size();
    out.resize(at + column.count * sizeof(double));
    char* to = out.data() + at;
    if constexpr (std::endian::native == std::endian::little) {
        // An empty column may have a null first, which memcpy must not be given even for zero
        // bytes; it falls through to the loop, which then does nothing.
        if (column.stride == 1 && column.count > 0) {
            std::memcpy(to, column.first, column.count * sizeof(double));
            return;
        }
        for (std::size_t i = 0; i < column.count; ++i)
            std::memcpy(to + i * sizeof(double), column.first + i * column.stride, sizeof(double));
    } else {
        for (std::size_t i = 0; i < column.count; ++i) {
            std::uint64_t bits = 0;
            std::memcpy(&bits, column.first + i * column.stride, sizeof bits);
            for (int b = 0; b < 8; ++b)
                to[i * 8 + b] = (char)((bits >> (8 * b)) & 0xff);
        }
    }
}

} // namespace

std::string BinaryDocument(nlohmann::ordered_json document, const std::vector<ColumnView>& columns) {
    nlohmann::ordered_json arrays = nlohmann::ordered_json::array();
    std::size_t bytes = 0;
    for (const ColumnView& column : columns) {
        arrays.push_back({{"name", column.name}, {"length", column.count}});
        bytes += column.count * sizeof(double);
    }
    document["arrays"] = std::move(arrays);
    // With the replace handler, invalid UTF-8 in a name or text becomes a replacement character
    // instead of making dump throw.
    const std::string header =
        document.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    std::string out;
    out.reserve(8 + header.size() + 8 + bytes);
    const std::uint32_t length = (std::uint32_t)header.size();
    for (int b = 0; b < 4; ++b)
        out.push_back((char)((length >> (8 * b)) & 0xff));
    out += header;
    // The outer modulo gives no padding when already aligned: a 21-byte header makes 25 bytes, so
    // 7 zeros follow; a 20-byte one makes 24 and gets none.
    out.append((8 - out.size() % 8) % 8, '\0');
    for (const ColumnView& column : columns)
        AppendLittleEndian(out, column);
    return out;
}

} // namespace msnav::formats
