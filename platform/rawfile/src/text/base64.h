// Base64 decoding of binary arrays (the standard alphabet with "=" padding).
#pragma once

#include <cstddef>
#include <string_view>

namespace msnav::rawfile {

// The most bytes that text can decode to.
inline std::size_t Base64DecodedBound(std::size_t textLength) {
    return textLength / 4 * 3 + 3;
}

// Decodes text into out, which holds at least Base64DecodedBound(text.size()) bytes; sets length to
// the bytes written. Blanks (space, tab, line ends) between characters are skipped, as XML allows for
// line-wrapped data. False for any other character outside the alphabet, padding anywhere but at the
// end, or a number of characters that is not a multiple of four.
bool DecodeBase64(std::string_view text, unsigned char* out, std::size_t& length);

} // namespace msnav::rawfile
