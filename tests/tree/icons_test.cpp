/*
 * Checks the icons of the tree: twelve 16 by 16 images, loaded from bitmap resources numbered from
 * 14602 on, whose index is the image number of a tree item. InitImageList makes the list once,
 * attaches it to the tree set at that time and empties that tree, so it has to run before
 * FillTree. Later calls keep the list as it is, even when the first attempt left it incomplete.
 * The remaining tests read single pixels back to check the drawing, and the last one writes all
 * images to a PNG file for viewing.
 */
#include <gtest/gtest.h>

#include <cairo.h>
#include <filesystem>
#include <set>
#include <string>

#include "../afx/BmpBuilder.h"
#include "HandTree.h"

using tree_test::HandTree;
using tree_test::SummaryEngine;

namespace {

constexpr COLORREF kFace = RGB(192, 192, 192), kWhite = RGB(255, 255, 255), kShadow = RGB(128, 128, 128);
constexpr COLORREF kBlack = RGB(0, 0, 0), kTeal = RGB(0, 128, 128), kMagenta = RGB(255, 0, 255);

// The checks here do not stop the test. If the image cannot be read the result stays 0, which
// equals kBlack, but the failed expectation has already marked the test as failed.
COLORREF Pixel(const CImageList& list, int image, int x, int y) {
    COLORREF colour = 0;
    BOOL transparent = FALSE;
    EXPECT_TRUE(list.GetImagePixel(image, x, y, &colour, &transparent));
    EXPECT_FALSE(transparent) << "image " << image << " at " << x << "," << y;
    return colour;
}

// Ink pixels of one colour in rows [top, bottom).
int Count(const CImageList& list, int image, COLORREF colour, int top, int bottom) {
    int n = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < 16; ++x)
            n += Pixel(list, image, x, y) == colour;
    return n;
}

// The twelve images side by side, eight times their size, with their index and resource below.
void WriteContactSheet(const CImageList& list, const std::filesystem::path& file) {
    constexpr int scale = 8, cell = 16 * scale + 24, columns = 6;
    // Rounds up, so a partly filled last row still gets its space: 12 images give (12 + 5) / 6 = 2
    // rows, 13 would give 3.
    const int rows = (list.GetImageCount() + columns - 1) / columns;
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, columns * cell + 24, rows * (cell + 20) + 24);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0.25, 0.31, 0.38); // dark, so that the tiles' white edges show
    cairo_paint(cr);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 13);
    for (int i = 0; i < list.GetImageCount(); ++i) {
        // A cell is 16 * 8 + 24 = 152 wide, and a row is 20 higher for the caption. Image 7 stands
        // in column 1, row 1, at left 24 + 152 = 176 and top 24 + 172 = 196.
        const int left = 24 + (i % columns) * cell, top = 24 + (i / columns) * (cell + 20);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                COLORREF c = 0;
                BOOL transparent = FALSE;
                list.GetImagePixel(i, x, y, &c, &transparent);
                if (transparent) // a checker pattern would show through; no icon should have any
                    c = ((x + y) % 2) ? RGB(255, 255, 255) : RGB(204, 204, 204);
                cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
                cairo_rectangle(cr, left + x * scale, top + y * scale, scale, scale);
                cairo_fill(cr);
            }
        const std::string caption = std::to_string(i) + "  (" + std::to_string(14602 + i) + ")";
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_move_to(cr, left, top + 16 * scale + 18);
        cairo_show_text(cr, caption.c_str());
    }
    // The context is released first; the surface has its own reference and lives on until the file
    // is written.
    cairo_destroy(cr);
    EXPECT_EQ(cairo_surface_write_to_png(surface, file.c_str()), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(surface);
}

// The engine keeps a pointer to the tree inside hand, so hand must be declared first: it is then
// built before the engine and destroyed after it.
struct IconsFixture : ::testing::Test {
    HandTree hand;
    SummaryEngine engine{&hand.tree};
    // The failure switch lies outside the fixture and would carry over into later tests. Resetting
    // it here works even when an ASSERT leaves a test early.
    void TearDown() override { AfxSetActivationFailure(FALSE); }
};

} // namespace

TEST(InitImageList, WithoutATreeNothingIsMade) {
    SummaryEngine engine;
    EXPECT_FALSE(engine.InitImageList());
    EXPECT_EQ(engine.ImageList(), nullptr);
}

// Emptying the tree is part of the call and not of making the list, so it must also happen the
// second time, when the list already exists.
TEST_F(IconsFixture, MakesTwelveImagesAttachesThemAndEmptiesTheTree) {
    hand.BuildExample(true);
    ASSERT_TRUE(engine.InitImageList());
    CImageList* list = engine.ImageList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetImageCount(), 12);
    EXPECT_EQ(list->GetImageWidth(), 16);
    EXPECT_EQ(list->GetImageHeight(), 16);
    EXPECT_EQ(hand.tree.GetImageList(TVSIL_NORMAL), list);
    // Only the normal image slot is used; the slot for state images stays empty.
    EXPECT_EQ(hand.tree.GetImageList(TVSIL_STATE), nullptr);
    EXPECT_EQ(hand.tree.GetCount(), 0u);

    // Again: the tree is emptied, the same list stays with its twelve images.
    hand.BuildExample(false);
    EXPECT_TRUE(engine.InitImageList());
    EXPECT_EQ(hand.tree.GetCount(), 0u);
    EXPECT_EQ(engine.ImageList(), list);
    EXPECT_EQ(list->GetImageCount(), 12);
}

TEST_F(IconsFixture, ACallAfterFillTreeEmptiesTheFilledTree) {
    engine.SetAnalysisInfo(static_cast<CRawfile*>(nullptr), 0.5f, 0, 0.0, 0.0);
    auto* experiment = new MSnExperimentInfo;
    experiment->nMSOrder = 2;
    experiment->dPrecursorMass[0] = 445.12;
    experiment->Spectra.Add(new MSnSpectraInfo{1.0, 7});
    engine.Experiments()->Add(experiment);
    engine.FillTree();
    // Makes sure the fill put items into the tree; otherwise the count of 0 below would prove
    // nothing.
    ASSERT_GT(hand.tree.GetCount(), 0u);
    EXPECT_TRUE(engine.InitImageList());
    EXPECT_EQ(hand.tree.GetCount(), 0u);
}

// The images are attached when the list is made. SetTree does not hand them on, and a later call
// finds the list present, returns TRUE and attaches nothing to the new tree.
TEST_F(IconsFixture, AnotherTreeSetLaterGetsNoImages) {
    ASSERT_TRUE(engine.InitImageList());
    HandTree other;
    engine.SetTree(&other.tree);
    EXPECT_TRUE(engine.InitImageList());
    EXPECT_EQ(other.tree.GetImageList(TVSIL_NORMAL), nullptr);
}

// The list is created and attached before the bitmaps are loaded, so a failed activation leaves a
// valid list with no images. A return of TRUE later means that a list exists, not that it is
// complete.
TEST_F(IconsFixture, AFailedActivationLeavesAnEmptyListThatLaterCallsKeep) {
    AfxSetActivationFailure(TRUE);
    EXPECT_FALSE(engine.InitImageList());
    AfxSetActivationFailure(FALSE);
    ASSERT_NE(engine.ImageList(), nullptr);
    EXPECT_EQ(engine.ImageList()->GetImageCount(), 0);
    EXPECT_EQ(hand.tree.GetImageList(TVSIL_NORMAL), engine.ImageList());
    EXPECT_TRUE(engine.InitImageList()) << "the list exists; it is not made again";
    EXPECT_EQ(engine.ImageList()->GetImageCount(), 0);
}

TEST_F(IconsFixture, ABitmapThatCannotBeLoadedIsLeftOut) {
    // A module put on the chain later is searched first: its broken 14605 hides the library's.
    afx_test::ScopedModule broken({{14605, {'B', 'M', 1, 2, 3}}});
    // One missing bitmap makes the result FALSE, yet the other eleven are still added and the list
    // is attached. With eleven images the highest index is 10, so index 11, used for spectrum
    // items, has no picture.
    EXPECT_FALSE(engine.InitImageList());
    EXPECT_EQ(engine.ImageList()->GetImageCount(), 11);
    EXPECT_EQ(hand.tree.GetImageList(TVSIL_NORMAL), engine.ImageList());
    EXPECT_TRUE(engine.InitImageList());
}

TEST_F(IconsFixture, TheImagesAreRaisedTilesAsDescribed) {
    ASSERT_TRUE(engine.InitImageList());
    const CImageList& list = *engine.ImageList();
    // Collects each tile as its full row of 256 pixels; two equal tiles would fall together and
    // leave fewer than twelve entries.
    std::set<std::vector<COLORREF>> distinct;
    for (int i = 0; i < 12; ++i) {
        std::vector<COLORREF> pixels;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                COLORREF c = Pixel(list, i, x, y);
                EXPECT_NE(c, kMagenta);
                pixels.push_back(c);
            }
        distinct.insert(pixels);
        // Edges of a raised button; the corners top right and bottom left belong to the shadow.
        for (int k = 0; k < 15; ++k) {
            EXPECT_EQ(Pixel(list, i, k, 0), kWhite) << i;
            EXPECT_EQ(Pixel(list, i, 0, k), kWhite) << i;
            EXPECT_EQ(Pixel(list, i, k + 1, 15), kShadow) << i;
            EXPECT_EQ(Pixel(list, i, 15, k + 1), kShadow) << i;
        }
        EXPECT_EQ(Pixel(list, i, 1, 1), kFace);
        // Tiles 0 to 10 carry black lettering, and tile 11, the spectrum, is drawn in teal. Inside
        // the edges no colour but the face and this ink may appear.
        const COLORREF ink = i < 11 ? kBlack : kTeal;
        for (int y = 1; y < 15; ++y)
            for (int x = 1; x < 15; ++x) {
                COLORREF c = Pixel(list, i, x, y);
                EXPECT_TRUE(c == kFace || c == ink) << i << " at " << x << "," << y;
            }
    }
    EXPECT_EQ(distinct.size(), 12u) << "every image is its own picture";

    for (int i = 0; i < 11; ++i) {
        // "MS" in the upper half, the digits below, none of either in the other half.
        EXPECT_GT(Count(list, i, kBlack, 1, 8), 15) << i;
        // Row 1 stays free of ink, so the lettering keeps a gap to the white edge; the letters
        // begin in row 2.
        EXPECT_EQ(Count(list, i, kBlack, 1, 2), 0) << i;
        EXPECT_GT(Count(list, i, kBlack, 8, 15), 8) << i;
        // The M is the same letter in every tile.
        EXPECT_EQ(Pixel(list, i, 3, 2), kBlack);
        EXPECT_EQ(Pixel(list, i, 7, 2), kBlack);
        // Two digits from MS10 on use both sides of the lower half.
        int leftInk = 0, rightInk = 0;
        // The conditional picks one of the two counters, and each black pixel adds 1 to it.
        // Columns 1 to 6 count as left, 7 to 14 as right.
        for (int y = 8; y < 15; ++y)
            for (int x = 1; x < 15; ++x)
                (x < 7 ? leftInk : rightInk) += Pixel(list, i, x, y) == kBlack;
        // Tile i belongs to order i + 2, so tile 8 is MS10, the first with two digits.
        if (i >= 8) {
            EXPECT_GT(leftInk, 4) << i;
            EXPECT_GT(rightInk, 4) << i;
        }
    }

    // The spectrum tile: a baseline across the lower part, sticks of several heights, the tallest
    // reaching into the upper third.
    const int spectrum = 11;
    int baseline = -1;
    // Keeps the lowest row with at least 10 teal pixels among the 14 inside the edges. If there is
    // none, baseline stays -1 and the ASSERT stops the test before the value is used as a row.
    for (int y = 8; y < 15; ++y)
        if (Count(list, spectrum, kTeal, y, y + 1) >= 10)
            baseline = y;
    ASSERT_GE(baseline, 10);
    std::set<int> heights;
    int tallestTop = 16;
    for (int x = 1; x < 15; ++x) {
        int top = baseline;
        // Climbs from the baseline as long as the pixel above is teal, and stops at row 1 to stay
        // off the edge. With the baseline in row 12 and teal up to row 4, the stick has height 8
        // and its top is 4. Columns with nothing above the baseline are not counted.
        while (top > 1 && Pixel(list, spectrum, x, top - 1) == kTeal)
            --top;
        if (top < baseline) {
            heights.insert(baseline - top);
            tallestTop = std::min(tallestTop, top);
        }
    }
    // The set holds different heights, so several sticks of the same height count once.
    EXPECT_GE(heights.size(), 4u);
    EXPECT_LE(tallestTop, 5);
}

TEST_F(IconsFixture, ContactSheetOfTheTwelveIcons) {
    ASSERT_TRUE(engine.InitImageList());
    const auto dir = std::filesystem::path(MSNAV_BINARY_DIR) / "test-output";
    // Creates missing parent directories too and accepts existing ones; cairo itself does not
    // create the directory for its file.
    std::filesystem::create_directories(dir);
    const auto file = dir / "contact-sheet.png";
    WriteContactSheet(*engine.ImageList(), file);
    ASSERT_TRUE(std::filesystem::exists(file));
    // A plain lower limit that catches an empty or cut-off file; the look of the sheet is left to
    // the eye.
    EXPECT_GT(std::filesystem::file_size(file), 1000u);
}
