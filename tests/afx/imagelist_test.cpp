/*
 * Checks that CImageList cuts bitmaps into images, masks one colour and depends on a usable
 * activation context. The bitmaps are built in memory, placed on the resource chain by the
 * fixture's module and loaded by id. Pixels are read back through GetImagePixel, which takes an
 * image index and a position inside that image.
 */
#include <gtest/gtest.h>

#include "BmpBuilder.h"
#include "afx/afx.h"

using afx_test::MakeBmp;
using afx_test::ScopedModule;

namespace {

const COLORREF kMagenta = RGB(255, 0, 255);
const std::vector<COLORREF> kPalette{RGB(0, 0, 0), RGB(192, 192, 192), kMagenta};

// A strip of images of 2 by 2 pixels: image i has colour index (i % 2) except for a magenta
// bottom-right pixel.
std::vector<unsigned char> Strip(int images, int height = 2) {
    // For three images the top row is 0 0 1 1 0 0 and the bottom row 0 2 1 2 0 2.
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < 2 * images; ++x)
            pixels.push_back(x % 2 == 1 && y == height - 1 ? 2u : (std::uint32_t)((x / 2) % 2));
    return MakeBmp(2 * images, height, 4, kPalette, pixels);
}

// Ids 1 and 3 fit a list of 2 by 2 images; 4 is three rows tall and 5 is three pixels wide, which
// is no multiple of 2. The failure switch is shared between tests, so TearDown clears it even when
// an assertion ends a test early.
struct ImageListFixture : ::testing::Test {
    ScopedModule module{{{1, Strip(1)},
                         {3, Strip(3)},
                         {4, Strip(1, 3)},
                         {5, MakeBmp(3, 2, 4, kPalette, {0, 0, 0, 0, 0, 0})}}};
    CImageList list;
    void TearDown() override { AfxSetActivationFailure(FALSE); }
};

} // namespace

TEST_F(ImageListFixture, CreateChecksItsArgumentsAndRunsOnce) {
    CImageList bad;
    EXPECT_FALSE(bad.Create(0, 2, ILC_MASK, 1, 0));
    EXPECT_FALSE(bad.Create(2, 2, ILC_MASK, -1, 0));
    EXPECT_EQ(bad.Add(nullptr, kMagenta), -1);
    EXPECT_EQ(bad.GetImageCount(), 0);
    ASSERT_TRUE(list.Create(2, 2, ILC_MASK, 1, 0));
    EXPECT_FALSE(list.Create(2, 2, ILC_MASK, 1, 0));
    EXPECT_NE(list.GetSafeHandle(), nullptr);
    EXPECT_EQ(list.GetImageWidth(), 2);
    EXPECT_TRUE(list.DeleteImageList());
    EXPECT_EQ(list.GetSafeHandle(), nullptr);
}

// Add returns the index of the first new image: 0 for the single one, then 1 for the strip, which
// fills 1 to 3. Image 2 is therefore the strip's middle one, index 1 in the palette, and its pixel
// (1, 1) is the strip's (3, 1).
TEST_F(ImageListFixture, AddSplitsAStripGrowsPastTheInitialSizeAndMasks) {
    ASSERT_TRUE(list.Create(2, 2, ILC_MASK, 1, 0));
    CBitmap one, three;
    ASSERT_TRUE(one.LoadBitmap(1));
    ASSERT_TRUE(three.LoadBitmap(3));
    EXPECT_EQ(list.Add(&one, kMagenta), 0);
    EXPECT_EQ(list.Add(&three, kMagenta), 1);
    EXPECT_EQ(list.GetImageCount(), 4);

    COLORREF colour = 0;
    BOOL transparent = TRUE;
    ASSERT_TRUE(list.GetImagePixel(2, 0, 0, &colour, &transparent));
    EXPECT_EQ(colour, RGB(192, 192, 192)); // the second image of the strip
    EXPECT_FALSE(transparent);
    ASSERT_TRUE(list.GetImagePixel(2, 1, 1, &colour, &transparent));
    EXPECT_EQ(colour, kMagenta);
    EXPECT_TRUE(transparent);
    EXPECT_FALSE(list.GetImagePixel(4, 0, 0, &colour, &transparent));
    EXPECT_FALSE(list.GetImagePixel(0, 2, 0, &colour, &transparent));
}

TEST_F(ImageListFixture, WithoutAMaskNothingIsTransparent) {
    ASSERT_TRUE(list.Create(2, 2, ILC_COLOR4, 1, 0));
    CBitmap one;
    ASSERT_TRUE(one.LoadBitmap(1));
    ASSERT_EQ(list.Add(&one, kMagenta), 0);
    BOOL transparent = TRUE;
    // The colour pointer may be null when just the transparency is wanted.
    ASSERT_TRUE(list.GetImagePixel(0, 1, 1, nullptr, &transparent));
    EXPECT_FALSE(transparent);
}

// Too tall, not divisible by the image width, and no bitmap at all; the count of 0 shows that no
// part of a refused strip was added.
TEST_F(ImageListFixture, BitmapsOfTheWrongSizeAreRefused) {
    ASSERT_TRUE(list.Create(2, 2, ILC_MASK, 1, 0));
    CBitmap tall, ragged, empty;
    ASSERT_TRUE(tall.LoadBitmap(4));
    ASSERT_TRUE(ragged.LoadBitmap(5));
    EXPECT_EQ(list.Add(&tall, kMagenta), -1);
    EXPECT_EQ(list.Add(&ragged, kMagenta), -1);
    EXPECT_EQ(list.Add(&empty, kMagenta), -1);
    EXPECT_EQ(list.GetImageCount(), 0);
}

TEST_F(ImageListFixture, AFailedActivationMakesAddingFailAndTheCountReadZeroUntilRestored) {
    ASSERT_TRUE(list.Create(2, 2, ILC_MASK, 1, 0));
    CBitmap one;
    ASSERT_TRUE(one.LoadBitmap(1));
    ASSERT_EQ(list.Add(&one, kMagenta), 0);
    {
        CActivationContext context(AfxGetModuleActCtx(module.Handle()));
        ASSERT_TRUE(context.Activate());
        EXPECT_FALSE(context.Activate()) << "one object activates once";
        EXPECT_EQ(list.Add(&one, kMagenta), 1);
        AfxSetActivationFailure(TRUE);
        // A failed activation still changes the state: until inner is deactivated, Add gives -1
        // and the count reads 0, though the two images are kept. Deactivate therefore has to be
        // called after a failure too.
        CActivationContext inner(AfxGetModuleActCtx(module.Handle()));
        EXPECT_FALSE(inner.Activate());
        EXPECT_EQ(list.Add(&one, kMagenta), -1);
        EXPECT_EQ(list.GetImageCount(), 0);
        EXPECT_TRUE(inner.Deactivate());
        EXPECT_EQ(list.GetImageCount(), 2) << "the outer context is active again";
    } // the destructor restores the context it activated
    AfxSetActivationFailure(FALSE);
    EXPECT_TRUE(AfxIsActCtxUsable());
    // Without a handle the activation fails even with the switch off, and hides the images in the
    // same way.
    CActivationContext invalid;
    EXPECT_FALSE(invalid.Activate());
    EXPECT_EQ(list.GetImageCount(), 0);
    invalid.Deactivate();
    EXPECT_EQ(list.GetImageCount(), 2);
    EXPECT_EQ(AfxGetModuleActCtx(nullptr), INVALID_HANDLE_VALUE);
}
