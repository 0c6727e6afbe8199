// Four characters at a time through tables that hold each character's six bits already shifted into
// place; an invalid character sets a bit above the 24 data bits, so one comparison checks a quad.
#include "text/base64.h"

#include <array>
#include <cstdint>

namespace msnav::rawfile {
namespace {

constexpr std::uint32_t kBad = 0x01000000u;

constexpr int Value(unsigned char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

constexpr std::array<std::uint32_t, 256> Table(int shift) {
    std::array<std::uint32_t, 256> t{};
    for (int c = 0; c < 256; ++c) {
        int v = Value((unsigned char)c);
        t[(std::size_t)c] = v < 0 ? kBad : (std::uint32_t)v << shift;
    }
    return t;
}

constexpr auto kT0 = Table(18);
constexpr auto kT1 = Table(12);
constexpr auto kT2 = Table(6);
constexpr auto kT3 = Table(0);

inline bool Blank(unsigned char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// The slow path: blanks, padding and errors, one character at a time.
bool DecodeCareful(const unsigned char* in, const unsigned char* end, unsigned char* out,
                   std::size_t& length) {
    std::uint32_t quad = 0;
    int have = 0, padding = 0;
    for (; in < end; ++in) {
        unsigned char c = *in;
        if (Blank(c))
            continue;
        if (c == '=') {
            // Padding fills the third and fourth places of the last quad only.
            if (have < 2)
                return false;
            ++padding;
            ++have;
            quad <<= 6;
        } else {
            int v = Value(c);
            if (v < 0 || padding > 0)
                return false;
            quad = (quad << 6) | (std::uint32_t)v;
            ++have;
        }
        if (have == 4) {
            out[length++] = (unsigned char)(quad >> 16);
            if (padding < 2)
                out[length++] = (unsigned char)(quad >> 8);
            if (padding < 1)
                out[length++] = (unsigned char)quad;
            quad = 0;
            have = 0;
            if (padding > 0) {
                // Only blanks may follow the padded quad.
                for (++in; in < end; ++in)
                    if (!Blank(*in))
                        return false;
                return true;
            }
        }
    }
    return have == 0;
}

} // namespace

bool DecodeBase64(std::string_view text, unsigned char* out, std::size_t& length) {
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* end = in + text.size();
    length = 0;
    // The fast loop stops before the last quad, which may carry padding.
    while (end - in > 4) {
        std::uint32_t v = kT0[in[0]] | kT1[in[1]] | kT2[in[2]] | kT3[in[3]];
        if (v >= kBad)
            return DecodeCareful(in, end, out, length);
        out[length] = (unsigned char)(v >> 16);
        out[length + 1] = (unsigned char)(v >> 8);
        out[length + 2] = (unsigned char)v;
        length += 3;
        in += 4;
    }
    return DecodeCareful(in, end, out, length);
}

} // namespace msnav::rawfile
