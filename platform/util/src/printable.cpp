/*
 * Turns arbitrary bytes into text for one terminal line, in a single pass from left to right.
 * PrintableText copies printable ASCII, writes control characters as escapes and asks
 * Utf8SequenceLength about each byte from 0x80 up: a valid sequence is copied whole unless it is a
 * C1 control, and a byte that starts none is escaped. No state is kept between calls.
 */
#include "util/printable.h"

namespace msnav::util {
namespace {

void AppendHex(std::string& out, unsigned char byte) {
    static const char kDigits[] = "0123456789ABCDEF";
    out += "\\x";
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0xF];
}

} // namespace

std::size_t Utf8SequenceLength(std::string_view text, std::size_t at) {
    // at must lie inside text, as operator[] checks nothing. The cast keeps bytes from 0x80 up
    // positive in the comparisons.
    const unsigned char first = (unsigned char)text[at];
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF; // the range of the second byte
    if (first >= 0xC2 && first <= 0xDF) {
        length = 2;
    } else if (first >= 0xE0 && first <= 0xEF) {
        length = 3;
        // Some lead bytes narrow the second byte's range: E0 80 80 would be overlong, and ED A0 80
        // the surrogate U+D800.
        if (first == 0xE0)
            low = 0xA0;
        else if (first == 0xED)
            high = 0x9F;
    } else if (first >= 0xF0 && first <= 0xF4) {
        length = 4;
        if (first == 0xF0)
            low = 0x90;
        else if (first == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    if (at + length > text.size())
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const unsigned char byte = (unsigned char)text[at + k];
        if (byte < (k == 1 ? low : 0x80) || byte > (k == 1 ? high : 0xBF))
            return 0;
    }
    return length;
}

std::string PrintableText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const unsigned char byte = (unsigned char)text[at];
        if (byte >= 0x20 && byte < 0x7F) {
            out += (char)byte;
            ++at;
            continue;
        }
        switch (byte) {
        case '\n':
            out += "\\n";
            ++at;
            continue;
        case '\r':
            out += "\\r";
            ++at;
            continue;
        case '\t':
            out += "\\t";
            ++at;
            continue;
        default:
            break;
        }
        // Below 0x80 only control characters get this far, and length 0 sends them to the escape.
        const std::size_t length = byte < 0x80 ? 0 : Utf8SequenceLength(text, at);
        // U+0080 to U+009F are the C1 controls, written C2 80 to C2 9F.
        const bool c1 = length == 2 && byte == 0xC2 && (unsigned char)text[at + 1] <= 0x9F;
        if (length == 0 || c1) {
            const std::size_t escaped = c1 ? 2 : 1;
            // A bad byte is escaped alone and reading resumes at the next one: C3 41 gives
            // "\xC3A".
            for (std::size_t k = 0; k < escaped; ++k)
                AppendHex(out, (unsigned char)text[at + k]);
            at += escaped;
            continue;
        }
        out.append(text.substr(at, length));
        at += length;
    }
    return out;
}

} // namespace msnav::util
