/*
 * Checks 32-bit pixel blending, clipped drawing on a bitmap, and a stipple that walks a colour
 * palette as pixels are taken. Most bitmap tests clear a small picture to a known colour, draw,
 * then compare either the list of changed pixels or single pixels with worked values. The stipple
 * carries state between pixels in its counter, so its tests look at that counter as well as at the
 * colours. One test holds the jump made by Advance to the result of taking the same number of
 * colours singly, down to the last bit.
 */
#include "platform/draw/bitmap32.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace vm::draw {
namespace {

// Colours are packed as 0xAARRGGBB, so the top byte is the alpha, and Argb takes its arguments in
// that same order.
constexpr Color32 kWhite = 0xFFFFFFFF;
constexpr Color32 kBlack = 0xFF000000;
constexpr Color32 kRed = 0xFFFF0000;
constexpr Color32 kBlue = 0xFF0000FF;

TEST(Blend, OverUsesTheSourceAlpha) {
    struct Case {
        Color32 source, dest, expected;
    };
    // In the last case the result alpha is 128 + 128 x 127 / 255 = 191.75, rounded to 192. Red is
    // then 255 x 128 / 191.75 = 170 and blue takes the remaining share, 85, because the colours
    // are divided by the resulting alpha.
    const Case cases[] = {
        {kRed, kBlue, kRed},                                       // opaque replaces
        {0x00FF0000, kBlue, kBlue},                                // transparent leaves
        {Argb(128, 255, 0, 0), kBlue, Argb(255, 128, 0, 127)},     // half over opaque
        {Argb(128, 255, 0, 0), 0x00000000, Argb(128, 255, 0, 0)},  // keeps colour over nothing
        {Argb(128, 255, 0, 0), Argb(128, 0, 0, 255), Argb(192, 170, 0, 85)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Blend(c.source, c.dest), c.expected)
            << std::hex << c.source << " over " << c.dest;
}

TEST(Blend, CombineMixesAllChannelsByEightBitWeight) {
    EXPECT_EQ(Combine(kWhite, kBlack, 255), kWhite);
    EXPECT_EQ(Combine(kWhite, kBlack, 0), kBlack);
    // The weight belongs to the first colour, and alpha is mixed like the other channels: 255 x
    // 128 / 255 gives 128 in all four. Blend would treat alpha differently.
    EXPECT_EQ(Combine(kWhite, 0x00000000, 128), Argb(128, 128, 128, 128));
}

// Pixels that differ from the background, as a list of (x, y).
std::vector<std::pair<int, int>> Painted(const Bitmap32& b, Color32 background) {
    std::vector<std::pair<int, int>> out;
    // Rows are the outer loop here and in Block, so both lists come out in the same order and can
    // be compared directly.
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
            if (b.Pixel(x, y) != background) out.emplace_back(x, y);
    return out;
}

// Both corners are included. A fill whose right and bottom edges are excluded therefore needs a
// block one smaller each way: FillRect(1, 2, 4, 3) matches Block(1, 2, 3, 2).
std::vector<std::pair<int, int>> Block(int x1, int y1, int x2, int y2) {
    std::vector<std::pair<int, int>> out;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) out.emplace_back(x, y);
    return out;
}

TEST(Bitmap32, LinesIncludeBothEndsAndClip) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing; each gets
        // its bitmap as an argument.
        void (*draw)(Bitmap32&);
        std::vector<std::pair<int, int>> expected;
    };
    const Case cases[] = {
        {"vertical", [](Bitmap32& b) { b.VertLine(2, 1, 5, kRed); }, Block(2, 1, 2, 5)},
        {"vertical reversed", [](Bitmap32& b) { b.VertLine(2, 5, 1, kRed); }, Block(2, 1, 2, 5)},
        {"vertical clipped", [](Bitmap32& b) { b.VertLine(0, -3, 100, kRed); }, Block(0, 0, 0, 7)},
        {"vertical outside", [](Bitmap32& b) { b.VertLine(-1, 0, 7, kRed); }, {}},
        {"horizontal", [](Bitmap32& b) { b.HorzLine(6, 3, 1, kRed); }, Block(1, 3, 6, 3)},
        {"horizontal clipped", [](Bitmap32& b) { b.HorzLine(-5, 7, 50, kRed); }, Block(0, 7, 7, 7)},
        {"single point", [](Bitmap32& b) { b.VertLine(4, 4, 4, kRed); }, Block(4, 4, 4, 4)},
        {"fill excludes right and bottom", [](Bitmap32& b) { b.FillRect(1, 2, 4, 3, kRed); },
         Block(1, 2, 3, 2)},
        {"fill clipped", [](Bitmap32& b) { b.FillRect(-2, 6, 3, 20, kRed); }, Block(0, 6, 2, 7)},
        {"blended vertical", [](Bitmap32& b) { b.VertLineBlend(7, 7, 6, kRed); },
         Block(7, 6, 7, 7)},
        {"blended horizontal", [](Bitmap32& b) { b.HorzLineBlend(0, 0, 1, kRed); },
         Block(0, 0, 1, 0)},
        {"pixel outside", [](Bitmap32& b) { b.SetPixel(8, 0, kRed); }, {}},
    };
    for (const Case& c : cases) {
        Bitmap32 b(8, 8);
        b.Clear(kWhite);
        c.draw(b);
        EXPECT_EQ(Painted(b, kWhite), c.expected) << c.name;
        // The list above shows only that these pixels are no longer white; this makes sure they
        // hold the drawn colour. The blended lines pass too, since an opaque source replaces what
        // is there.
        for (auto [x, y] : c.expected) EXPECT_EQ(b.Pixel(x, y), kRed) << c.name;
    }
}

TEST(Bitmap32, BlendedLinesAndPixelsMixWithWhatIsThere) {
    Bitmap32 b(3, 3);
    b.Clear(kBlue);
    b.VertLineBlend(0, 0, 2, Argb(128, 255, 0, 0));
    b.BlendPixel(1, 1, Argb(128, 255, 0, 0));
    b.SetPixel(2, 2, Argb(128, 255, 0, 0));  // written as it is
    EXPECT_EQ(b.Pixel(0, 2), Argb(255, 128, 0, 127));
    EXPECT_EQ(b.Pixel(1, 1), Argb(255, 128, 0, 127));
    EXPECT_EQ(b.Pixel(2, 2), Argb(128, 255, 0, 0));
    // The neighbour above the blended pixel and beside the blended line must stay untouched.
    EXPECT_EQ(b.Pixel(1, 0), kBlue);
}

TEST(Stipple, WalksTheCyclicPaletteWithEightBitWeights) {
    const Color32 a = Argb(255, 200, 0, 0), z = Argb(255, 0, 0, 100);
    Stipple s({a, z}, 0.25f);
    // The whole part of the counter picks the palette entry and the fraction mixes in the next
    // one, the last entry being followed by the first. At 1.25 the pair is z and a with weight 255
    // - 64 = 191, and at 2.0 the counter is back at the start.
    const Color32 expected[] = {a,
                                Combine(a, z, 191),  // 255 - Round(255 x 0.25)
                                Combine(a, z, 127),  // 255 - Round(127.5), ties to even
                                Combine(a, z, 64),
                                z,
                                Combine(z, a, 191),  // on the way back to the first colour
                                Combine(z, a, 127),
                                Combine(z, a, 64),
                                a};
    for (Color32 e : expected) EXPECT_EQ(s.Next(), e);
}

TEST(Stipple, ClippedPixelsStillAdvanceTheCounter) {
    const Color32 palette[] = {kBlack,
                               Argb(255, 10, 10, 10),
                               Argb(255, 20, 20, 20),
                               Argb(255, 30, 30, 30),
                               Argb(255, 40, 40, 40),
                               Argb(255, 50, 50, 50),
                               Argb(255, 60, 60, 60)};
    // Draws one stippled line on a fresh 2 x 4 picture and returns a column with the final
    // counter. For a negative x it reads column 0, which shows whether the clipped line leaked
    // into the picture.
    auto run = [&](int x, int y1, int y2) {
        Bitmap32 b(2, 4);
        b.Clear(kWhite);
        // A step of 1 lands on whole palette entries, so each pixel's colour tells how many steps
        // came before it.
        Stipple s({std::begin(palette), std::end(palette)}, 1.0f);
        b.VertLineStippled(x, y1, y2, s);
        std::vector<Color32> column;
        for (int y = 0; y < 4; ++y) column.push_back(b.Pixel(x < 0 ? 0 : x, y));
        return std::pair(column, s.counter);
    };
    // From -2 down to 5: rows 0..3 take palette entries 2..5; all 8 counted.
    auto [down, downCounter] = run(0, -2, 5);
    EXPECT_EQ(down, (std::vector<Color32>{palette[2], palette[3], palette[4], palette[5]}));
    EXPECT_FLOAT_EQ(downCounter, 1.0f);  // 8 steps wrap once around 7 entries
    // Upwards from row 3: the first colour lands at the bottom.
    auto [up, upCounter] = run(0, 3, 1);
    EXPECT_EQ(up, (std::vector<Color32>{kWhite, palette[2], palette[1], palette[0]}));
    EXPECT_FLOAT_EQ(upCounter, 3.0f);
    // A column outside the picture draws nothing and still counts.
    auto [outside, outsideCounter] = run(-1, 0, 3);
    EXPECT_EQ(outside, (std::vector<Color32>(4, kWhite)));
    EXPECT_FLOAT_EQ(outsideCounter, 4.0f);
}

// Where taking `pixels` colours one at a time leaves the counter.
float CounterAfterEachColour(Stipple s, int pixels) {
    // The stipple is taken by value, so the caller's counter stays at its starting point and can
    // be advanced separately. A negative count takes no colours and leaves the counter as it was.
    for (int i = 0; i < pixels; ++i) s.NextPoint();
    return s.counter;
}

void ExpectSameCounter(float moved, float expected) {
    // NaN does not equal itself and has many bit patterns, so any NaN will do. Other values are
    // compared bit by bit, which catches a difference in the last place and even the sign of a
    // zero.
    if (std::isnan(expected))
        EXPECT_TRUE(std::isnan(moved));
    else
        EXPECT_EQ(std::memcmp(&moved, &expected, sizeof expected), 0)
            << std::hexfloat << moved << " instead of " << expected;
}

TEST(Stipple, AdvancingEndsWhereTakingEachColourEnds) {
    // Counters inside and outside their palettes, not numbers, steps that
    // wrap often or never, steps of a gradient down a tall bar, and steps
    // that round differently from one addition to the next: below half the
    // spacing of the counter's floats, or exactly half way between two of
    // its multiples (1 + 1.5 * 2^-23, 2^-24 at 1).
    const float counters[] = {0.0f, 0.3f, 1.99f, -0.7f, 5.5f,     INFINITY,
                              NAN,  1e9f, 2.0f,  1.0f,  0x1p-140f};
    const float steps[] = {0.001f, 0.0137f,        0.26f,      1.0f,     -0.05f,   3.7f,
                           1e-7f,  1.0f / 3000.0f, 0x1.8p-23f, 0x1p-24f, 0x1p-25f, 0x1.000002p-10f};
    const int pixels[] = {0, 1, 3, 17, 250, 1999, -4, 64, 5000};
    std::size_t n = 0;
    for (float counter : counters)
        for (float step : steps) {
            SCOPED_TRACE(testing::Message() << counter << " by " << step);
            for (std::size_t entries : {0, 1, 2, 3, 7}) {
                Stipple s(std::vector<Color32>(entries, Argb(255, 1, 2, 3)), step);
                s.counter = counter;
                // The counts rotate instead of being multiplied with everything else. The first
                // step meets 0, 1, 3, 17 and 250 for its five palette sizes, the second 1999, -4,
                // 64, 5000 and 0.
                const int count = pixels[n++ % std::size(pixels)];
                // With no palette entries Advance must leave the counter alone, so the starting
                // value is expected and no colours are taken.
                const float expected = entries == 0 ? counter : CounterAfterEachColour(s, count);
                s.Advance(count);
                ExpectSameCounter(s.counter, expected);
            }
        }
    // Steps of every size from far below a counter's spacing to beyond its
    // palette, from counters anywhere in it, a long way on.
    std::mt19937 random(7);
    for (int i = 0; i < 3000; ++i) {
        const float step = std::ldexp(std::uniform_real_distribution<float>(1.0f, 2.0f)(random),
                                      std::uniform_int_distribution<int>(-34, 1)(random));
        // Every fourth lies half way between multiples of some spacing.
        const float tie = std::ldexp(
            static_cast<float>(std::uniform_int_distribution<int>(1, 1000)(random)) + 0.5f,
            -std::uniform_int_distribution<int>(21, 27)(random));
        // Palettes have one to three entries while the counter is drawn from 0 up to 3, so it can
        // start beyond the end of the shorter ones.
        Stipple s(std::vector<Color32>(1 + i % 3, Argb(255, 1, 2, 3)), i % 4 == 0 ? tie : step);
        s.counter = std::uniform_real_distribution<float>(0.0f, 3.0f)(random);
        const int count = std::uniform_int_distribution<int>(0, 4000)(random);
        SCOPED_TRACE(testing::Message()
                     << std::hexfloat << s.counter << " by " << s.step << " x" << count);
        const float expected = CounterAfterEachColour(s, count);
        s.Advance(count);
        ExpectSameCounter(s.counter, expected);
    }
}

TEST(Stipple, ColoursAreBlendedWithTheirAlpha) {
    Bitmap32 b(1, 1);
    b.Clear(kBlue);
    Stipple s({Argb(128, 255, 0, 0)}, 1.0f);
    b.VertLineStippled(0, 0, 0, s);
    EXPECT_EQ(b.Pixel(0, 0), Argb(255, 128, 0, 127));
}

TEST(Bitmap32, RollMovesContentAndFillsWhatItUncovers) {
    const int w = 5, h = 4;
    const Color32 fill = 0xFF123456;
    Bitmap32 original(w, h);
    // Each pixel gets a distinct value, such as 21 at (1, 2), so one taken from the wrong place
    // shows up.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) original.SetPixel(x, y, static_cast<Color32>(y * 10 + x));
    // Moves of a full width or height, (5, 0) and (0, -4), leave nothing but fill, and (0, 0) must
    // change nothing.
    const std::pair<int, int> moves[] = {{-1, 0}, {1, 0}, {0, -1}, {0, 2}, {2, -1},
                                         {-3, 3}, {5, 0}, {0, -4}, {0, 0}};
    for (auto [dx, dy] : moves) {
        Bitmap32 b = original;
        b.Roll(dx, dy, fill);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // A pixel comes from (x - dx, y - dy). For the move (2, -1), (2, 0) takes the
                // value 10 from (0, 1), while (1, 0) would come from column -1 and gets the fill.
                const bool inside = x - dx >= 0 && x - dx < w && y - dy >= 0 && y - dy < h;
                EXPECT_EQ(b.Pixel(x, y), inside ? original.Pixel(x - dx, y - dy) : fill)
                    << "roll " << dx << "," << dy << " at " << x << "," << y;
            }
    }
}

TEST(Bitmap32, DrawCopiesAClippedRectangle) {
    Bitmap32 source(3, 3);
    source.Clear(kRed);
    source.SetPixel(2, 2, kBlue);
    Bitmap32 b(4, 4);
    b.Clear(kWhite);
    // The source covers columns -1 to 1 and rows 2 to 4, so two columns and two rows remain. Its
    // blue corner would land at (1, 4), below the picture.
    b.Draw(-1, 2, source);
    EXPECT_EQ(Painted(b, kWhite), Block(0, 2, 1, 3));
    EXPECT_EQ(b.Pixel(1, 3), kRed);
    b.Draw(2, 2, source);
    EXPECT_EQ(b.Pixel(2, 2), kRed);
    // Now the blue corner at source (2, 2) falls on (3, 3), the last pixel inside.
    b.Draw(1, 1, source);
    EXPECT_EQ(b.Pixel(3, 3), kBlue);
}

TEST(Bitmap32, SetSizeZeroesAndEmptyIsSafe) {
    Bitmap32 b(2, 2);
    b.Clear(kRed);
    b.SetSize(3, 1);
    EXPECT_EQ(b.Pixel(2, 0), 0u);
    b.SetSize(0, 5);
    EXPECT_TRUE(b.Empty());
    // Drawing on an empty picture must do nothing, and reading a pixel from it gives 0.
    b.Roll(1, 1, kRed);
    b.VertLine(0, 0, 3, kRed);
    EXPECT_EQ(b.Pixel(0, 0), 0u);
}

// Large pictures come zeroed when their memory is new; memory kept from an
// earlier size is cleared like any other.
TEST(Bitmap32, SetSizeZeroesLargePicturesWhetherTheirMemoryIsNewOrKept) {
    Bitmap32 b;
    // The sizes shrink, grow back, exceed the first and shrink again, to cover both kinds of
    // memory.
    for (const auto& [width, height] :
         {std::pair{1024, 1024}, {1000, 512}, {1024, 1024}, {2048, 1024}, {1024, 1024}}) {
        b.SetSize(width, height);
        EXPECT_TRUE(Painted(b, 0u).empty()) << width << " x " << height;
        // Leaves non-zero pixels behind, so memory kept for the next size would show if it were
        // not cleared.
        b.Clear(kRed);
    }
    b.SetSize(1024, 1024, kBlue);
    EXPECT_TRUE(Painted(b, kBlue).empty());
}

}  // namespace
}  // namespace vm::draw
