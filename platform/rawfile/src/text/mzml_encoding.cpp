/*
 * Turns values into the text pieces of an mzML document: binary data as Base64, numbers and
 * attribute text in XML form, cvParam elements, and a SHA-1 digest in hex. CvParam and CvParamUnit
 * insert their arguments unchanged, so free text has to pass through XmlAttribute first. Only Sha1
 * keeps state between calls: Update may be called repeatedly with successive pieces, then
 * HexDigest once, since its padding goes into the same state.
 */
#include "rawfile/mzml_encoding.h"

#include "afx/string.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace msnav::rawfile {

std::string Base64(const std::vector<unsigned char>& bytes) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Written as i + 2 < size because size - 2 would wrap around for inputs shorter than two
    // bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        const std::uint32_t n =
            (std::uint32_t)bytes[i] << 16 | (std::uint32_t)bytes[i + 1] << 8 | bytes[i + 2];
        out += alphabet[n >> 18 & 63];
        out += alphabet[n >> 12 & 63];
        out += alphabet[n >> 6 & 63];
        out += alphabet[n & 63];
    }
    // One or two bytes are left over. Their missing bits count as zero and "=" fills the quad: the
    // single byte 0x4D gives "TQ==".
    if (i < bytes.size()) {
        const bool two = i + 1 < bytes.size();
        const std::uint32_t n = (std::uint32_t)bytes[i] << 16 | (two ? (std::uint32_t)bytes[i + 1] << 8 : 0);
        out += alphabet[n >> 18 & 63];
        out += alphabet[n >> 12 & 63];
        out += two ? alphabet[n >> 6 & 63] : '=';
        out += '=';
    }
    return out;
}

namespace {
// The count must be 1 to 31, since shifting a 32-bit value by 32 is undefined.
std::uint32_t Rotate(std::uint32_t v, int bits) {
    return v << bits | v >> (32 - bits);
}
} // namespace

void Sha1::Block(const unsigned char* block) {
    std::uint32_t w[80];
    // SHA-1 reads its words big-endian; assembling them from bytes gives the same result on any
    // host.
    for (int t = 0; t < 16; ++t)
        w[t] = (std::uint32_t)block[4 * t] << 24 | (std::uint32_t)block[4 * t + 1] << 16 |
               (std::uint32_t)block[4 * t + 2] << 8 | block[4 * t + 3];
    for (int t = 16; t < 80; ++t)
        w[t] = Rotate(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
    std::uint32_t a = m_h[0], b = m_h[1], c = m_h[2], d = m_h[3], e = m_h[4];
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
        // Computed before the shifts below, which overwrite the a to e it reads. They run from e
        // up to a so that each takes its neighbour's old value.
        const std::uint32_t next = Rotate(a, 5) + f + e + k + w[t];
        e = d;
        d = c;
        c = Rotate(b, 30);
        b = a;
        a = next;
    }
    // Added to the previous state rather than stored over it, which chains the blocks; the
    // unsigned sums wrap modulo 2^32 as SHA-1 requires.
    m_h[0] += a;
    m_h[1] += b;
    m_h[2] += c;
    m_h[3] += d;
    m_h[4] += e;
}

void Sha1::Update(const char* data, std::size_t size) {
    m_length += size;
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    while (size > 0) {
        const std::size_t take = std::min(size, sizeof m_buffer - m_buffered);
        std::memcpy(m_buffer + m_buffered, p, take);
        m_buffered += take;
        p += take;
        size -= take;
        // A full buffer is hashed at once, so m_buffered is always below the buffer size on return
        // and the next call has room.
        if (m_buffered == sizeof m_buffer) {
            Block(m_buffer);
            m_buffered = 0;
        }
    }
}

std::string Sha1::HexDigest() {
    // Taken before the padding, because Update adds the padding bytes to m_length as well.
    const std::uint64_t bits = m_length * 8;
    const char pad = (char)0x80;
    Update(&pad, 1);
    const char zero = 0;
    // Leaves exactly eight bytes of the 64-byte block for the length. With 60 bytes buffered, the
    // 0x80 makes 61, three zeros complete that block and 56 more fill the next.
    while (m_buffered != 56)
        Update(&zero, 1);
    char length[8];
    for (int i = 0; i < 8; ++i)
        length[i] = (char)(bits >> (56 - 8 * i));
    Update(length, 8);
    // Each snprintf writes eight digits and a terminator, which the next one overwrites; the 41st
    // byte holds the last terminator.
    char hex[41];
    for (int i = 0; i < 5; ++i)
        std::snprintf(hex + 8 * i, 9, "%08x", m_h[i]);
    return std::string(hex, 40);
}

std::string Sha1Hex(const std::string& bytes) {
    Sha1 sha;
    sha.Update(bytes.data(), bytes.size());
    return sha.HexDigest();
}

namespace {
template <typename T> std::string Shortest(T value) {
    // XML Schema spells these NaN, INF and -INF, unlike the "nan" and "inf" of to_chars.
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "INF" : "-INF";
    char text[64];
    // Without a precision, to_chars writes the shortest text that reads back as the same T. It
    // adds no terminator, so result.ptr marks the end.
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}
} // namespace

std::string XmlNumber(double value) {
    return Shortest(value);
}
// A separate overload keeps floats short: 0.1f gives "0.1", but widened to double it would give
// 0.10000000149011612.
std::string XmlNumber(float value) {
    return Shortest(value);
}

namespace {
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
            // A parser turns a literal tab or line break in an attribute into a space; a character
            // reference survives.
            out += "&#9;";
            break;
        case U'\n':
            out += "&#10;";
            break;
        case U'\r':
            out += "&#13;";
            break;
        default:
            // XML 1.0 forbids other control characters even as references, so U+0001, for example,
            // becomes U+FFFD.
            AfxAppendUtf8(out, XmlChar(c) ? c : U'\uFFFD');
        }
    }
    return out;
}

std::string CvParam(const char* accession, const char* name, const std::string& value) {
    return std::string("<cvParam cvRef=\"MS\" accession=\"") + accession + "\" name=\"" + name +
           "\" value=\"" + value + "\"/>\n";
}

// The term itself is tied to the MS vocabulary, while unitCv lets the unit come from another one.
std::string CvParamUnit(const char* accession, const char* name, const std::string& value, const char* unitCv,
                        const char* unitAccession, const char* unitName) {
    return std::string("<cvParam cvRef=\"MS\" accession=\"") + accession + "\" name=\"" + name +
           "\" value=\"" + value + "\" unitCvRef=\"" + unitCv + "\" unitAccession=\"" + unitAccession +
           "\" unitName=\"" + unitName + "\"/>\n";
}

} // namespace msnav::rawfile
