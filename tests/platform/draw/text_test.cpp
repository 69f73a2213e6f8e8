/*
 * Checks how Font picks a face, measures and renders text, and how DrawText blends it into a
 * bitmap. Most tests render to a coverage mask and reduce it with InkOf to a bounding box and an
 * amount of ink, then compare these with the measured extent or with another rendering. Bounds are
 * ranges rather than exact pixels, so they tolerate small differences between faces and hinting.
 */
#include "platform/draw/text.h"

#include <gtest/gtest.h>

#include <string>

namespace vm::draw {
namespace {

struct Ink {
    // The box starts inside out, so the first inked pixel replaces all four sides. Without ink it
    // stays so, and bottom - top is negative.
    int left = 1 << 20, top = 1 << 20, right = -(1 << 20), bottom = -(1 << 20);
    // Ink in units of fully covered pixels: a coverage of 51 adds 51 / 255 = 0.2.
    double total = 0.0;
};

Ink InkOf(const CoverageMask& m) {
    Ink ink;
    for (int y = 0; y < m.height; ++y)
        for (int x = 0; x < m.width; ++x)
            if (const int v = m.At(x, y); v > 0) {
                // Adding the mask's own offset puts the box in the coordinates of the text,
                // comparable with its extent. Right and bottom are exclusive, hence the + 1.
                ink.left = std::min(ink.left, m.x + x);
                ink.right = std::max(ink.right, m.x + x + 1);
                ink.top = std::min(ink.top, m.y + y);
                ink.bottom = std::max(ink.bottom, m.y + y + 1);
                ink.total += v / 255.0;
            }
    return ink;
}

TEST(Font, TahomaBoldTenPointResolvesToABoldSansAtThirteenPixels) {
    Font font;
    EXPECT_FALSE(font.FilePath().empty());
    // Only the weight is asked of the name, so a substitute for the named face passes as long as
    // it is bold.
    EXPECT_NE(font.FamilyName().find("Bold"), std::string::npos) << font.FamilyName();
    // Ten points at 96 pixels per inch are 10 * 96 / 72 = 13.33 pixels; the range admits that and
    // a size rounded to 13.
    EXPECT_GE(font.PixelsPerEm(), 12.9);
    EXPECT_LE(font.PixelsPerEm(), 13.4);
    const TextExtent extent = font.Measure("Vorimend");
    EXPECT_GE(extent.height, 14);
    EXPECT_LE(extent.height, 17);
}

TEST(Font, TextRendersInsideItsExtentBox) {
    Font font;
    const TextExtent extent = font.Measure("Hxg");
    const Ink ink = InkOf(font.Render("Hxg"));
    EXPECT_GT(ink.total, 20.0);
    // Cap height plus descender of a 13-pixel em.
    EXPECT_GE(ink.bottom - ink.top, 11);
    EXPECT_LE(ink.bottom - ink.top, extent.height);
    EXPECT_GE(ink.top, 0);
    EXPECT_LE(ink.bottom, extent.height);
    // One pixel of slack at the sides, as a glyph may lean slightly over its advance; the vertical
    // bounds have none.
    EXPECT_GE(ink.left, -1);
    EXPECT_LE(ink.right, extent.width + 1);
}

TEST(Font, ExtentGrowsWithTheText) {
    Font font;
    const int empty = font.Measure("").width, one = font.Measure("W").width;
    const int two = font.Measure("WW").width, four = font.Measure("WWWW").width;
    EXPECT_EQ(empty, 0);
    EXPECT_GT(one, 5);
    // Exact only if each letter advances by whole pixels. With an advance of 13.4 rounded once per
    // text, one letter would measure 13 and two 27 instead of 26.
    EXPECT_EQ(two, 2 * one);
    EXPECT_EQ(four, 4 * one);
    EXPECT_TRUE(font.Render("").values.empty());
    // Blank text must give a mask without values, not one filled with zeros.
    EXPECT_TRUE(font.Render("   ").values.empty());
}

TEST(Font, SupersampledTextLandsWhereTheDirectTextDoes) {
    Font font;
    const Ink direct = InkOf(font.Render("Caption 42"));
    const Ink fine = InkOf(font.Render("Caption 42", 16));
    const Ink coarse = InkOf(font.Render("Caption 42", 4));
    // Both supersampled forms are unhinted outlines: the same ink to within
    // the rounding of their coverage.
    EXPECT_NEAR(fine.total, coarse.total, fine.total * 0.03);
    // Hinting only moves edges by a fraction of a pixel.
    EXPECT_NEAR(fine.total, direct.total, direct.total * 0.25);
    EXPECT_NEAR(fine.top, direct.top, 1);
    EXPECT_NEAR(fine.bottom, direct.bottom, 1);
    EXPECT_NEAR(fine.left, direct.left, 1);
    // The right edge gets a pixel more slack than the others, since small differences in advance
    // can add up over the ten characters.
    EXPECT_NEAR(fine.right, direct.right, 2);
}

TEST(Font, MalformedUtf8StillRenders) {
    Font font;
    // Holds a two-byte lead without its continuation, a broken four-byte sequence with stray
    // continuation bytes, a byte that never occurs in UTF-8, and an encoded surrogate.
    const std::string bad = "a\xC3(\xF0\x28\x8C\xBC\xFF\xED\xA0\x80z";
    // Cutting the text at the first bad byte would leave only the "a", narrower than "az".
    EXPECT_GT(font.Measure(bad).width, font.Measure("az").width);
    EXPECT_GT(InkOf(font.Render(bad)).total, InkOf(font.Render("az")).total);
}

TEST(DrawText, BlendsTheColourByCoverage) {
    Font font;
    Bitmap32 b(80, 24);
    b.Clear(0xFFFFFFFF);
    DrawText(b, font, 3, 4, "Test", 0xFF0000FF);
    int solid = 0, touched = 0;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) {
            const Color32 p = b.Pixel(x, y);
            if (p == 0xFFFFFFFF) continue;
            ++touched;
            solid += p == 0xFF0000FF;
            // Blue over white lowers red and green together and leaves blue at 255, so any other
            // mix means a channel was blended wrongly.
            EXPECT_EQ(RedOf(p), GreenOf(p));  // only mixes of white and blue
            EXPECT_EQ(BlueOf(p), 255u);
            EXPECT_GE(y, 4);
            EXPECT_GE(x, 3);
        }
    EXPECT_GT(solid, 10);
    // Some touched pixels must be mixes, which shows that partial coverage is blended and not
    // rounded to all or nothing.
    EXPECT_GT(touched, solid);
}

}  // namespace
}  // namespace vm::draw
