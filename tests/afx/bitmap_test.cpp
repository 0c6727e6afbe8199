/*
 * Checks BMP decoding, bitmap loading, stock objects and fonts. The decoder tests pass raw bytes
 * to AfxDecodeBmp and read the picture back through At(x, y), which counts rows from the top. The
 * loading tests put their bytes on the resource chain through a ScopedModule, which takes them off
 * again when it is destroyed, so it has to outlive the LoadBitmap calls.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "BmpBuilder.h"
#include "afx/afx.h"
#include "afx/bmp.h"

using afx_test::MakeBmp;
using afx_test::Poke32;
using afx_test::ScopedModule;

namespace {

// A colour's position here is its palette index. Four entries leave a 4-bit file with a shorter
// palette than the 16 its depth allows, which some malformed cases rely on.
const std::vector<COLORREF> kFourColours{RGB(0, 0, 0), RGB(255, 0, 0), RGB(0, 128, 128), RGB(255, 0, 255)};

// A 3 by 2 picture in the four colours: a top row 0 1 2, a bottom row 3 2 1.
std::vector<unsigned char> SmallBmp(int bits, bool topDown = false) {
    return MakeBmp(3, 2, bits, kFourColours, {0, 1, 2, 3, 2, 1}, topDown);
}

} // namespace

// The same six indices are stored four ways. At(0, 1) must be index 3 each time; a decoder that
// took a top-down file for a bottom-up one would return index 0 there.
TEST(BmpDecoding, PaletteDepthsAndRowOrdersGiveTheSamePicture) {
    for (int bits : {4, 8})
        for (bool topDown : {false, true}) {
            auto bytes = SmallBmp(bits, topDown);
            AFX_BITMAP_PIXELS p;
            ASSERT_TRUE(AfxDecodeBmp(bytes.data(), bytes.size(), p)) << bits << topDown;
            EXPECT_EQ(p.width, 3);
            EXPECT_EQ(p.height, 2);
            EXPECT_EQ(p.bitsPerPixel, bits);
            EXPECT_EQ(p.At(0, 0), RGB(0, 0, 0));
            EXPECT_EQ(p.At(1, 0), RGB(255, 0, 0));
            EXPECT_EQ(p.At(2, 0), RGB(0, 128, 128));
            EXPECT_EQ(p.At(0, 1), RGB(255, 0, 255));
            EXPECT_EQ(p.At(2, 1), RGB(255, 0, 0));
        }
}

// Nine 1-bit pixels spill into a second byte of the row. In the 24-bit file two pixels take 6
// bytes and the row is padded to 8; unequal components expose a swapped red and blue.
TEST(BmpDecoding, OneBitAndTrueColour) {
    auto mono = MakeBmp(9, 1, 1, {RGB(0, 0, 0), RGB(255, 255, 255)}, {1, 0, 0, 0, 0, 0, 0, 0, 1});
    AFX_BITMAP_PIXELS p;
    ASSERT_TRUE(AfxDecodeBmp(mono.data(), mono.size(), p));
    EXPECT_EQ(p.At(0, 0), RGB(255, 255, 255));
    EXPECT_EQ(p.At(1, 0), RGB(0, 0, 0));
    EXPECT_EQ(p.At(8, 0), RGB(255, 255, 255)); // the first bit of the second byte

    auto colour = MakeBmp(2, 1, 24, {}, {RGB(1, 2, 3), RGB(250, 128, 7)});
    ASSERT_TRUE(AfxDecodeBmp(colour.data(), colour.size(), p));
    EXPECT_EQ(p.At(0, 0), RGB(1, 2, 3));
    EXPECT_EQ(p.At(1, 0), RGB(250, 128, 7));
}

TEST(BmpDecoding, MalformedFilesAreRefusedWithoutReadingOutside) {
    // The good file has 78 bytes: headers up to offset 54, four palette entries up to 70, then two
    // rows of 4 bytes. The cases damage it at fixed offsets: 10 pixel offset, 14 header size, 18
    // width, 22 height, 30 compression, 46 colour count.
    const auto good = SmallBmp(4);
    struct Case {
        const char* what;
        std::function<void(std::vector<unsigned char>&)> spoil;
    };
    // Some values aim at the arithmetic: a width of 0x40000000 at 4 bits makes 2^32 bits per row,
    // which wraps to 0 in 32 bits, and the height 0x80000000 cannot be negated in an int. Sixteen
    // colours would end the palette at 118, past the pixels at 70; three leave pixel index 3
    // without an entry.
    const std::vector<Case> cases{
        {"empty", [](auto& b) { b.clear(); }},
        {"cut inside the header", [](auto& b) { b.resize(30); }},
        {"cut inside the pixels", [](auto& b) { b.resize(b.size() - 1); }},
        {"not BM", [](auto& b) { b[0] = 'X'; }},
        {"header size below 40", [](auto& b) { Poke32(b, 14, 12); }},
        {"header larger than the file", [](auto& b) { Poke32(b, 14, 100000); }},
        {"pixels past the end", [](auto& b) { Poke32(b, 10, 0xFFFFFFF0u); }},
        {"pixels overlapping the palette", [](auto& b) { Poke32(b, 10, 14 + 40 + 4); }},
        {"zero width", [](auto& b) { Poke32(b, 18, 0); }},
        {"negative width", [](auto& b) { Poke32(b, 18, (std::uint32_t)-3); }},
        {"zero height", [](auto& b) { Poke32(b, 22, 0); }},
        {"most negative height", [](auto& b) { Poke32(b, 22, 0x80000000u); }},
        {"huge width", [](auto& b) { Poke32(b, 18, 0x40000000u); }},
        {"two planes", [](auto& b) { b[26] = 2; }},
        {"16 bits per pixel", [](auto& b) { b[28] = 16; }},
        {"run-length compressed", [](auto& b) { Poke32(b, 30, 2); }},
        {"more colours than the depth holds", [](auto& b) { Poke32(b, 46, 17); }},
        {"palette running into the pixels", [](auto& b) { Poke32(b, 46, 16); }},
        {"pixel beyond the palette", [](auto& b) { Poke32(b, 46, 3); }},
    };
    for (const Case& c : cases) {
        auto bytes = good;
        c.spoil(bytes);
        AFX_BITMAP_PIXELS p;
        // A stale value, so that the check for 0 shows that a refusal also resets the output.
        p.width = 99;
        // The decoder reads only from an exact-size copy, so that the sanitizers see any overrun.
        std::vector<unsigned char> exact(bytes.begin(), bytes.end());
        EXPECT_FALSE(AfxDecodeBmp(exact.empty() ? nullptr : exact.data(), exact.size(), p)) << c.what;
        EXPECT_EQ(p.width, 0) << c.what;
        EXPECT_TRUE(p.pixels.empty()) << c.what;
    }
}

TEST(BmpDecoding, TheIconFilesAreSixteenColourTiles) {
    for (int id = 14601; id <= 14613; ++id) {
        std::string name = id == 14613 ? "14613-spectrum.bmp"
                                       : std::to_string(id) + "-ms" + std::to_string(id - 14600) + ".bmp";
        std::ifstream in(std::string(MSNAV_SOURCE_DIR) + "/res/icons/" + name, std::ios::binary);
        ASSERT_TRUE(in) << name;
        std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
        AFX_BITMAP_PIXELS p;
        ASSERT_TRUE(AfxDecodeBmp(bytes.data(), bytes.size(), p)) << name;
        EXPECT_EQ(p.width, 16);
        EXPECT_EQ(p.height, 16);
        EXPECT_EQ(p.bitsPerPixel, 4);
    }
}

TEST(CBitmapLoading, FindsTheBitmapOnTheResourceChain) {
    // Resource 501 can be found but is too short to decode, a different failure from 499, which is
    // in no table.
    ScopedModule module({{500, SmallBmp(4)}, {501, {'B', 'M', 0}}});
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.LoadBitmap(500));
    BITMAP info{};
    EXPECT_EQ(bitmap.GetBitmap(&info), (int)sizeof(BITMAP));
    EXPECT_EQ(info.bmWidth, 3);
    EXPECT_EQ(info.bmHeight, 2);
    EXPECT_EQ(info.bmBitsPixel, 4);
    EXPECT_FALSE(bitmap.LoadBitmap(500)) << "a bitmap object holds one bitmap";
    EXPECT_TRUE(bitmap.DeleteObject());
    EXPECT_EQ(bitmap.GetSafeHandle(), nullptr);
    EXPECT_FALSE(bitmap.DeleteObject());

    CBitmap missing, malformed;
    EXPECT_FALSE(missing.LoadBitmap(499));
    EXPECT_FALSE(malformed.LoadBitmap(501));
    EXPECT_EQ(malformed.GetSafeHandle(), nullptr);
}

// Both modules hold id 600; index 1 in the older and index 2 in the newer let the colour tell
// which was loaded.
TEST(CBitmapLoading, TheMostRecentModuleOnTheChainWins) {
    ScopedModule older({{600, MakeBmp(1, 1, 4, kFourColours, {1})}});
    ScopedModule newer({{600, MakeBmp(1, 1, 4, kFourColours, {2})}});
    EXPECT_EQ(AfxFindResourceHandle(MAKEINTRESOURCE(600), RT_BITMAP), newer.Handle());
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.LoadBitmap(600));
    EXPECT_EQ(AfxGetBitmapPixels(bitmap)->At(0, 0), RGB(0, 128, 128));
}

// DeleteObject reports success on a stock object but leaves it usable. The pitch sits in the low
// two bits of lfPitchAndFamily, hence the mask.
TEST(StockObjects, TheFixedFontDescribesItselfAndSurvivesDeletion) {
    HGDIOBJ stock = GetStockObject(ANSI_FIXED_FONT);
    ASSERT_NE(stock, nullptr);
    LOGFONT lf{};
    EXPECT_EQ(GetObject(stock, (int)sizeof lf, &lf), (int)sizeof lf);
    EXPECT_EQ(lf.lfPitchAndFamily & 0x03, FIXED_PITCH);
    EXPECT_EQ(lf.lfCharSet, ANSI_CHARSET);
    EXPECT_TRUE(DeleteObject(stock));
    LOGFONT again{};
    EXPECT_EQ(GetObject(stock, (int)sizeof again, &again), (int)sizeof again);
    EXPECT_EQ(again.lfHeight, lf.lfHeight);
    EXPECT_EQ(GetStockObject(12345), nullptr);
}

// The name fills its whole array, so the copy must stop by length and keep the last place for the
// zero.
TEST(CFontCreation, CopiesTheDescriptionAndCutsAnOverlongFaceName) {
    LOGFONT lf{};
    lf.lfHeight = -48;
    for (wchar_t& c : lf.lfFaceName)
        c = L'x'; // no terminating zero
    CFont font;
    ASSERT_TRUE(font.CreateFontIndirect(&lf));
    LOGFONT back{};
    EXPECT_EQ(font.GetLogFont(&back), (int)sizeof back);
    EXPECT_EQ(back.lfHeight, -48);
    EXPECT_EQ(std::wstring(back.lfFaceName), std::wstring(LF_FACESIZE - 1, L'x'));
    EXPECT_FALSE(font.CreateFontIndirect(&lf)) << "the object holds a font already";
    CFont none;
    EXPECT_FALSE(none.CreateFontIndirect(nullptr));
    // A deleted handle is refused, not followed.
    HGDIOBJ h = font.GetSafeHandle();
    font.DeleteObject();
    EXPECT_EQ(GetObject(h, (int)sizeof back, &back), 0);
    EXPECT_FALSE(DeleteObject(h));
}
