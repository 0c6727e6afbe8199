// Builds BMP files in memory for the bitmap tests, and puts resource tables on the resource chain.
#pragma once

#include <cstdint>
#include <vector>

#include "afx/module.h"
#include "afx/types.h"

namespace afx_test {

// An uncompressed BMP file of the given depth (1, 4, 8 or 24 bits). For palette depths, pixels are
// palette indices, top row first; for 24 bits, COLORREFs.
inline std::vector<unsigned char> MakeBmp(int width, int height, int bits,
                                          const std::vector<COLORREF>& palette,
                                          const std::vector<std::uint32_t>& pixels, bool topDown = false) {
    std::vector<unsigned char> out;
    auto put16 = [&](std::uint32_t v) {
        out.push_back((unsigned char)(v & 0xFF));
        out.push_back((unsigned char)((v >> 8) & 0xFF));
    };
    auto put32 = [&](std::uint32_t v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    const std::uint32_t stride = (std::uint32_t)(((width * bits + 31) / 32) * 4);
    const std::uint32_t offset = 14 + 40 + (std::uint32_t)palette.size() * 4;
    out.push_back('B');
    out.push_back('M');
    put32(offset + stride * (std::uint32_t)height);
    put32(0);
    put32(offset);
    put32(40);
    put32((std::uint32_t)width);
    put32((std::uint32_t)(topDown ? -height : height));
    put16(1);
    put16((std::uint32_t)bits);
    put32(0);
    put32(stride * (std::uint32_t)height);
    put32(2835);
    put32(2835);
    put32((std::uint32_t)palette.size());
    put32(0);
    for (COLORREF c : palette) {
        out.push_back(GetBValue(c));
        out.push_back(GetGValue(c));
        out.push_back(GetRValue(c));
        out.push_back(0);
    }
    for (int row = 0; row < height; ++row) {
        const int y = topDown ? row : height - 1 - row;
        std::vector<unsigned char> line(stride, 0);
        for (int x = 0; x < width; ++x) {
            std::uint32_t v = pixels[(size_t)(y * width + x)];
            if (bits == 24) {
                line[(size_t)x * 3] = GetBValue(v);
                line[(size_t)x * 3 + 1] = GetGValue(v);
                line[(size_t)x * 3 + 2] = GetRValue(v);
            } else {
                const int bit = x * bits;
                line[(size_t)bit / 8] |= (unsigned char)(v << (8 - bits - bit % 8));
            }
        }
        out.insert(out.end(), line.begin(), line.end());
    }
    return out;
}

inline void Poke32(std::vector<unsigned char>& bmp, size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        bmp[at + (size_t)i] = (unsigned char)((v >> (8 * i)) & 0xFF);
}

// A module with the given bitmaps on the resource chain for the life of the object.
class ScopedModule {
public:
    struct Bitmap {
        UINT id;
        std::vector<unsigned char> bytes;
    };
    explicit ScopedModule(std::vector<Bitmap> bitmaps) : m_bitmaps(std::move(bitmaps)) {
        for (const Bitmap& b : m_bitmaps)
            m_table.push_back({b.id, 2, b.bytes.data(), b.bytes.size()});
        m_module = {"test module", m_table.data(), m_table.size()};
        if (AfxInitExtensionModule(m_state, &m_module))
            new CDynLinkLibrary(m_state); // owned by the chain until AfxTermExtensionModule
    }
    ~ScopedModule() { AfxTermExtensionModule(m_state); }
    ScopedModule(const ScopedModule&) = delete;
    ScopedModule& operator=(const ScopedModule&) = delete;
    HINSTANCE Handle() const { return &m_module; }

private:
    std::vector<Bitmap> m_bitmaps;
    std::vector<AFX_RESOURCE> m_table;
    AFX_MODULE_RESOURCES m_module{};
    AFX_EXTENSION_MODULE m_state;
};

} // namespace afx_test
