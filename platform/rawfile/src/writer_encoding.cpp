/*
 * Produces the text forms an mzML file needs from raw bytes, numbers and wide strings. Each public
 * function is a pure conversion that returns a new string and shares no state with the others, so
 * they can be called in any order. Both XmlNumber overloads go through Shortest, and XmlAttribute
 * filters each character with XmlChar before AppendUtf8 encodes it. Sha1Hex pads a copy of its
 * whole input, so it needs about that much memory again.
 */
#include "writer_encoding.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace rawfile {

std::string Base64(const std::vector<unsigned char>& bytes) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Every started group of three bytes takes four characters: 4 bytes give (4 + 2) / 3 * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const std::uint32_t n =
            (std::uint32_t)bytes[i] << 16 | (std::uint32_t)bytes[i + 1] << 8 | bytes[i + 2];
        out += alphabet[n >> 18 & 63];
        out += alphabet[n >> 12 & 63];
        out += alphabet[n >> 6 & 63];
        out += alphabet[n & 63];
    }
    if (i < bytes.size()) {
        const bool two = i + 1 < bytes.size();
        // The absent second byte is read as zero, never from the vector, whose end it would pass.
        const std::uint32_t n = (std::uint32_t)bytes[i] << 16 | (two ? (std::uint32_t)bytes[i + 1] << 8 : 0);
        out += alphabet[n >> 18 & 63];
        out += alphabet[n >> 12 & 63];
        out += two ? alphabet[n >> 6 & 63] : '=';
        out += '=';
    }
    return out;
}

namespace {
std::uint32_t Rotate(std::uint32_t v, int bits) {
    return v << bits | v >> (32 - bits);
}
} // namespace

std::string Sha1Hex(const std::string& bytes) {
    std::uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    std::string message = bytes;
    const std::uint64_t bitLength = (std::uint64_t)bytes.size() * 8;
    message += (char)0x80;
    // Pads to 8 bytes short of a full block. A 3-byte message gets the 0x80 and 52 zeros; one of
    // 56 bytes is already past the mark at 57 and runs on to 120, giving two blocks.
    while (message.size() % 64 != 56)
        message += (char)0;
    // The length of the unpadded input in bits, highest byte first; 3 bytes end in 0x18.
    for (int shift = 56; shift >= 0; shift -= 8)
        message += (char)(bitLength >> shift & 0xFF);
    for (std::size_t block = 0; block < message.size(); block += 64) {
        std::uint32_t w[80];
        for (int t = 0; t < 16; ++t) {
            // Read as unsigned char, since a signed char of 0x80 or more would set all the higher
            // bits of the word.
            const auto* p = reinterpret_cast<const unsigned char*>(message.data() + block + 4 * t);
            w[t] = (std::uint32_t)p[0] << 24 | (std::uint32_t)p[1] << 16 | (std::uint32_t)p[2] << 8 | p[3];
        }
        // Each later word depends on the word 3 places back, so the schedule has to be filled in
        // ascending order.
        for (int t = 16; t < 80; ++t)
            w[t] = Rotate(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
        std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
        for (int t = 0; t < 80; ++t) {
            std::uint32_t f, k;
            if (t < 20) {
                f = (b & c) | (~b & d);
                k = 0x5A827999;
            } else if (t < 40) {
                f = b ^ c ^ d;
                k = 0x6ED9EBA1;
            } else if (t < 60) {
                f = (b & c) | (b & d) | (c & d);
                k = 0x8F1BBCDC;
            } else {
                f = b ^ c ^ d;
                k = 0xCA62C1D6;
            }
            const std::uint32_t next = Rotate(a, 5) + f + e + k + w[t];
            e = d;
            d = c;
            c = Rotate(b, 30);
            b = a;
            a = next;
        }
        // Added to the old state, not stored over it, so each block's result depends on all blocks
        // before it. Sums wrap modulo 2^32, as SHA-1 requires.
        h[0] += a;
        h[1] += b;
        h[2] += c;
        h[3] += d;
        h[4] += e;
    }
    char hex[41];
    for (int i = 0; i < 5; ++i)
        std::snprintf(hex + 8 * i, 9, "%08x", h[i]);
    return std::string(hex, 40);
}

namespace {
template <typename T> std::string Shortest(T value) {
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "INF" : "-INF";
    char text[64];
    // to_chars writes no terminating zero; the end of the text comes from result.ptr.
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}
} // namespace

std::string XmlNumber(double value) {
    return Shortest(value);
}
std::string XmlNumber(float value) {
    return Shortest(value);
}

namespace {
// Encodes whatever it is given, surrogates included, so the caller has to filter first. U+00E9
// gives C3 A9, U+20AC gives E2 82 AC and U+1F600 gives F0 9F 98 80.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += (char)c;
    } else if (c < 0x800) {
        out += (char)(0xC0 | c >> 6);
        out += (char)(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += (char)(0xE0 | c >> 12);
        out += (char)(0x80 | (c >> 6 & 0x3F));
        out += (char)(0x80 | (c & 0x3F));
    } else {
        out += (char)(0xF0 | c >> 18);
        out += (char)(0x80 | (c >> 12 & 0x3F));
        out += (char)(0x80 | (c >> 6 & 0x3F));
        out += (char)(0x80 | (c & 0x3F));
    }
}

// Characters of XML 1.0 (tab, line feed and carriage return are kept through character references).
bool XmlChar(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}
} // namespace

std::string XmlAttribute(const std::wstring& text) {
    std::string out;
    for (wchar_t w : text) {
        const char32_t c = (char32_t)w;
        switch (c) {
        case U'&':
            out += "&amp;";
            break;
        case U'<':
            out += "&lt;";
            break;
        case U'>':
            out += "&gt;";
            break;
        case U'"':
            out += "&quot;";
            break;
        case U'\t':
            out += "&#9;";
            break;
        case U'\n':
            out += "&#10;";
            break;
        case U'\r':
            out += "&#13;";
            break;
        default:
            // Replacing the character keeps the document well-formed: XML 1.0 forbids most control
            // characters even as references.
            AppendUtf8(out, XmlChar(c) ? c : U'\uFFFD');
        }
    }
    return out;
}

} // namespace rawfile
