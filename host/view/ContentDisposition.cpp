/*
 * Builds the header value by walking the file name once and growing two forms side by side: a
 * plain ASCII one for the quoted parameter and a percent-encoded one for the extended parameter.
 * Quotes, backslashes, semicolons and line breaks reach neither form raw, so the name stays inside
 * its own parameter.
 */
#include "host/view/ContentDisposition.h"

#include <cctype>
#include <string_view>

#include "util/printable.h"

namespace msnav::view {

namespace {

bool IsPlain(unsigned char c) {
    return std::isalnum(c) || std::string_view(" .-_()+,=@").find((char)c) != std::string_view::npos;
}

// The characters RFC 5987 lets stand unencoded in an extended value (attr-char).
bool IsAttrChar(unsigned char c) {
    return std::isalnum(c) || std::string_view("!#$&+-.^_`|~").find((char)c) != std::string_view::npos;
}

// Two upper-case hex digits, high half first: a space (0x20) becomes %20.
void AppendPercent(std::string& out, unsigned char c) {
    static const char kDigits[] = "0123456789ABCDEF";
    out += '%';
    out += kDigits[c >> 4];
    out += kDigits[c & 0xF];
}

} // namespace

std::string ContentDisposition(const std::string& fileName) {
    std::string plain, encoded;
    for (std::size_t at = 0; at < fileName.size();) {
        const unsigned char c = (unsigned char)fileName[at];
        if (c < 0x80) {
            const bool control = c < 0x20 || c == 0x7F;
            plain += !control && IsPlain(c) ? (char)c : '_';
            if (control)
                encoded += '_';
            else if (IsAttrChar(c))
                encoded += (char)c;
            else
                AppendPercent(encoded, c);
            ++at;
            continue;
        }
        // Beyond ASCII: the plain name has '_', the encoded one the character (a C1 control or a byte
        // that is not UTF-8 as '_').
        const std::size_t length = util::Utf8SequenceLength(fileName, at);
        // U+0080 to U+009F are C2 80 to C2 9F in UTF-8, so the second byte settles it.
        const bool c1 = length == 2 && c == 0xC2 && (unsigned char)fileName[at + 1] <= 0x9F;
        plain += '_';
        if (length == 0 || c1) {
            encoded += '_';
            // A stray byte is skipped alone, and the next one is judged afresh.
            at += length == 0 ? 1 : length;
            continue;
        }
        for (std::size_t k = 0; k < length; ++k)
            AppendPercent(encoded, (unsigned char)fileName[at + k]);
        at += length;
    }
    // Each pass appends to both forms, so only an empty file name gets here.
    if (plain.empty())
        plain = encoded = "download";
    return "attachment; filename=\"" + plain + "\"; filename*=UTF-8''" + encoded;
}

} // namespace msnav::view
