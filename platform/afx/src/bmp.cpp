/*
 * Decodes an uncompressed bitmap of 1, 4, 8 or 24 bits per pixel from memory into one COLORREF per
 * pixel, top row first. The headers are read and range-checked before the palette, and the palette
 * before the rows, because each step relies on sizes the earlier one has bounded. The output is
 * reset at the start and filled only on success, so a failed call leaves it empty.
 */
#include "afx/bmp.h"

#include <cstdint>

namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::uint32_t kInfoHeaderSize = 40; // BITMAPINFOHEADER; later versions only add fields
// Together with the 24-bit limit this keeps a row within 49152 bytes, so the size products below
// cannot overflow 64 bits.
constexpr std::int64_t kMaxDimension = 1 << 14;

// Assembles the value bytewise, so neither alignment nor the host's byte order matters: 0x34, 0x12
// gives 0x1234.
std::uint32_t U16(const unsigned char* p) {
    return (std::uint32_t)p[0] | ((std::uint32_t)p[1] << 8);
}
std::uint32_t U32(const unsigned char* p) {
    return U16(p) | (U16(p + 2) << 16);
}
std::int32_t S32(const unsigned char* p) {
    return (std::int32_t)U32(p);
}

} // namespace

bool AfxDecodeBmp(const unsigned char* data, std::size_t size, AFX_BITMAP_PIXELS& out) {
    out = AFX_BITMAP_PIXELS();
    // The size test comes before the signature bytes are read, and covers every fixed header field
    // used below.
    if (data == nullptr || size < kFileHeaderSize + kInfoHeaderSize || data[0] != 'B' || data[1] != 'M')
        return false;
    const std::uint64_t pixelOffset = U32(data + 10);
    const unsigned char* info = data + kFileHeaderSize;
    const std::uint64_t infoSize = U32(info);
    if (infoSize < kInfoHeaderSize || kFileHeaderSize + infoSize > size)
        return false;
    const std::int64_t width = S32(info + 4);
    const std::int64_t signedHeight = S32(info + 8);
    const std::uint32_t planes = U16(info + 12), bits = U16(info + 14), compression = U32(info + 16);
    std::uint64_t colours = U32(info + 32);
    const bool topDown = signedHeight < 0;
    // A negative height marks rows stored top first. Negating in 64 bits also works for the
    // smallest 32-bit value.
    const std::int64_t height = topDown ? -signedHeight : signedHeight;
    if (width <= 0 || height <= 0 || width > kMaxDimension || height > kMaxDimension || planes != 1)
        return false;
    if (compression != 0 || (bits != 1 && bits != 4 && bits != 8 && bits != 24))
        return false;

    // The palette follows the header and must end before the pixels begin.
    const std::uint64_t paletteOffset = kFileHeaderSize + infoSize;
    if (bits == 24) {
        colours = 0;
    } else {
        const std::uint64_t maxColours = 1ull << bits;
        // Zero stands for a full palette, for example 16 entries at 4 bits.
        if (colours == 0)
            colours = maxColours;
        if (colours > maxColours)
            return false;
    }
    if (paletteOffset + colours * 4 > pixelOffset)
        return false;
    // Rows are padded to 4 bytes: 3 pixels at 24 bits need 9 bytes and take 12.
    const std::uint64_t stride = (((std::uint64_t)width * bits + 31) / 32) * 4;
    // The offset is compared first so that the subtraction cannot wrap.
    if (pixelOffset > size || stride * (std::uint64_t)height > size - pixelOffset)
        return false;

    std::vector<COLORREF> palette((size_t)colours);
    for (std::uint64_t i = 0; i < colours; ++i) {
        const unsigned char* entry = data + paletteOffset + i * 4; // blue, green, red, reserved
        palette[(size_t)i] = RGB(entry[2], entry[1], entry[0]);
    }

    AFX_BITMAP_PIXELS decoded;
    decoded.width = (int)width;
    decoded.height = (int)height;
    decoded.bitsPerPixel = (int)bits;
    decoded.pixels.resize((size_t)(width * height));
    for (std::int64_t row = 0; row < height; ++row) {
        const unsigned char* line = data + pixelOffset + (std::uint64_t)row * stride;
        // In a bottom-up image of height 3, stored row 0 becomes y 2.
        const std::int64_t y = topDown ? row : height - 1 - row;
        for (std::int64_t x = 0; x < width; ++x) {
            COLORREF colour;
            if (bits == 24) {
                const unsigned char* p = line + x * 3;
                colour = RGB(p[2], p[1], p[0]);
            } else {
                const std::uint64_t bit = (std::uint64_t)x * bits;
                // The leftmost pixel is in the highest bits: at 4 bits, x 0 shifts by 4 and x 1 by
                // 0.
                const unsigned shift = (unsigned)(8 - bits - bit % 8);
                const std::uint32_t index = (line[bit / 8] >> shift) & ((1u << bits) - 1);
                if (index >= colours)
                    return false; // a pixel naming a colour the palette does not have
                colour = palette[index];
            }
            decoded.pixels[(size_t)(y * width + x)] = colour;
        }
    }
    out = std::move(decoded);
    return true;
}
