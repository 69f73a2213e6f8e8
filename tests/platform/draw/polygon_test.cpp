/*
 * Checks how polygons become coverage masks, how a mask blends a colour into a bitmap, and how a
 * path is widened into an outline. Expected values come from geometry: single pixels are compared
 * with their exact covered share as a byte, whole shapes by summing the mask and comparing areas.
 * Outlines go through the same area check, so the stroke tests also depend on the rasterizer and
 * its non-zero fill rule.
 */
#include "platform/draw/polygon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace vm::draw {
namespace {

// Covered area in pixels of `polygons` drawn inside a size x size box.
double CoveredArea(const Polygons& polygons, FillRule rule = FillRule::NonZero, int size = 64) {
    // The mask holds 255 for a fully covered pixel, so the sum divided by 255 is an area. Parts
    // outside the box are not counted, and a shape must fit in it for its full area to show.
    const CoverageMask mask = Rasterize(polygons, rule, size, size);
    double sum = 0.0;
    for (std::uint8_t v : mask.values) sum += v;
    return sum / 255.0;
}

// Half the sum of the cross products of neighbouring corners; the modulo joins the last corner to
// the first. The absolute value makes the result the same for both directions of travel. It holds
// for contours that do not cross themselves.
double ShoelaceArea(const Contour& c) {
    double twice = 0.0;
    for (std::size_t i = 0; i < c.size(); ++i) {
        const PointF a = c[i], b = c[(i + 1) % c.size()];
        twice += a.x * b.y - b.x * a.y;
    }
    return std::fabs(twice) / 2.0;
}

// A mask has its own origin and size and need not fill the clip box, so picture coordinates are
// shifted first. A pixel outside the mask counts as uncovered.
std::uint8_t CoverageAt(const CoverageMask& m, int x, int y) {
    if (x < m.x || y < m.y || x >= m.x + m.width || y >= m.y + m.height) return 0;
    return m.At(x - m.x, y - m.y);
}

TEST(Rasterize, EdgesCoverPixelsByTheirExactArea) {
    struct Case {
        const char* name;
        Contour contour;
        int x, y;
        int expected;  // coverage byte
    };
    // Coverage is the covered share times 255, rounded. The diagonal x + y = 4 halves pixel (1,
    // 2), giving 127.5 and so 128. A width of 2.25 leaves a quarter of column 2, 63.75 and so 64,
    // and the sliver is an eighth of a pixel wide, 31.875 and so 32.
    const Case cases[] = {
        {"diagonal halves its pixel", {{0, 0}, {4, 0}, {0, 4}}, 1, 2, 128},
        {"inside", {{0, 0}, {4, 0}, {0, 4}}, 0, 0, 255},
        {"beyond the diagonal", {{0, 0}, {4, 0}, {0, 4}}, 3, 3, 0},
        {"quarter column", {{0, 0}, {2.25, 0}, {2.25, 3}, {0, 3}}, 2, 1, 64},
        {"quarter row", {{0, 0}, {3, 0}, {3, 1.75}, {0, 1.75}}, 1, 1, 191},
        {"corner of two partial edges", {{0.5, 0.5}, {3, 0.5}, {3, 3}, {0.5, 3}}, 0, 0, 64},
        {"thin sliver inside one pixel",
         {{1.25, 1.0}, {1.375, 1.0}, {1.375, 2.0}, {1.25, 2.0}},
         1,
         1,
         32},
    };
    for (const Case& c : cases) {
        const CoverageMask m = Rasterize({c.contour}, FillRule::NonZero, 8, 8);
        EXPECT_EQ(CoverageAt(m, c.x, c.y), c.expected) << c.name;
    }
}

TEST(Rasterize, FilledAreaMatchesTheGeometricArea) {
    Contour circle, triangle = {{3.3, 50.1}, {60.7, 41.9}, {20.2, 2.6}};
    for (int i = 0; i < 256; ++i) {
        const double t = 2.0 * std::numbers::pi * i / 256;
        circle.push_back({32.3 + 20.0 * std::cos(t), 31.8 + 20.0 * std::sin(t)});
    }
    for (const Contour& c : {circle, triangle}) {
        // The circle is compared with its own 256-sided polygon and not with pi r squared, so the
        // tolerance of half a percent is left for the rasterizer.
        const double expected = ShoelaceArea(c);
        EXPECT_NEAR(CoveredArea({c}), expected, expected * 0.005);
    }
}

TEST(Rasterize, ShapesCutByTheClipKeepTheirVisiblePart) {
    // A square from (-10, -10) to (5.5, 5) in an 8 x 8 box.
    const CoverageMask m =
        Rasterize({{{-10, -10}, {5.5, -10}, {5.5, 5}, {-10, 5}}}, FillRule::NonZero, 8, 8);
    EXPECT_EQ(m.x, 0);
    EXPECT_EQ(m.y, 0);
    // The square's left and top edges lie outside the box, yet they must still count towards the
    // winding, or the pixels at the border would come out empty.
    EXPECT_EQ(CoverageAt(m, 0, 0), 255);
    EXPECT_EQ(CoverageAt(m, 4, 4), 255);
    // The right edge at 5.5 cuts column 5 in half, 127.5 and so 128.
    EXPECT_EQ(CoverageAt(m, 5, 2), 128);
    EXPECT_EQ(CoverageAt(m, 6, 2), 0);
    EXPECT_EQ(CoverageAt(m, 2, 5), 0);
    // A shape wholly to the left of the box gives a mask without values.
    EXPECT_TRUE(Rasterize({{{-9, 0}, {-1, 0}, {-1, 5}}}, FillRule::NonZero, 8, 8).values.empty());
}

TEST(Rasterize, FillRulesDifferOnASelfIntersectingStar) {
    Contour star;
    for (int i = 0; i < 5; ++i) {
        // Stepping by two corners of five (0, 2, 4, 1, 3) makes the edges cross, and the quarter
        // turn puts the first corner at (32, 4).
        const double t = 2.0 * std::numbers::pi * (i * 2 % 5) / 5 - std::numbers::pi / 2;
        star.push_back({32.0 + 28.0 * std::cos(t), 32.0 + 28.0 * std::sin(t)});
    }
    const CoverageMask nonZero = Rasterize({star}, FillRule::NonZero, 64, 64);
    const CoverageMask evenOdd = Rasterize({star}, FillRule::EvenOdd, 64, 64);
    EXPECT_EQ(CoverageAt(nonZero, 32, 32), 255);  // the centre pentagon is wound twice
    EXPECT_EQ(CoverageAt(evenOdd, 32, 32), 0);
    EXPECT_EQ(CoverageAt(nonZero, 32, 10), 255);  // the top tip is wound once
    EXPECT_EQ(CoverageAt(evenOdd, 32, 10), 255);
    // The even-odd star loses exactly the centre pentagon.
    const double inner = 28.0 * std::cos(0.4 * std::numbers::pi) / std::cos(0.2 * std::numbers::pi);
    const double pentagon = 2.5 * inner * inner * std::sin(0.4 * std::numbers::pi);
    EXPECT_NEAR(CoveredArea({star}, FillRule::NonZero) - CoveredArea({star}, FillRule::EvenOdd),
                pentagon, 1.0);
}

TEST(Rasterize, HolesFollowTheWindingOfTheInnerContour) {
    const Contour outer = {{4, 4}, {40, 4}, {40, 40}, {4, 40}};
    const Contour sameWay = {{14, 14}, {30, 14}, {30, 30}, {14, 30}};
    // The same corners in reverse order. Non-zero filling leaves a hole (1296 - 256 = 1040) when
    // the inner contour runs against the outer one; even-odd filling does so even when both run
    // the same way.
    const Contour otherWay(sameWay.rbegin(), sameWay.rend());
    EXPECT_NEAR(CoveredArea({outer, otherWay}, FillRule::NonZero), 36 * 36 - 16 * 16, 1.0);
    EXPECT_NEAR(CoveredArea({outer, sameWay}, FillRule::NonZero), 36 * 36, 1.0);
    EXPECT_NEAR(CoveredArea({outer, sameWay}, FillRule::EvenOdd), 36 * 36 - 16 * 16, 1.0);
}

TEST(FillPolygons, BlendsTheColourByCoverage) {
    Bitmap32 b(4, 4);
    b.Clear(0xFFFFFFFF);
    FillPolygons(b, {{{0, 0}, {4, 0}, {0, 4}}}, 0xFFFF0000);
    EXPECT_EQ(b.Pixel(0, 0), 0xFFFF0000u);
    // The pixel is half covered, so red goes over white at 128: red stays 255, green and blue drop
    // to 127.
    EXPECT_EQ(b.Pixel(1, 2), Argb(255, 255, 127, 127));
    EXPECT_EQ(b.Pixel(3, 3), 0xFFFFFFFFu);
}

TEST(StrokeOutline, ButtEndsStopFlushWithTheEndPoints) {
    const Polygons outline = StrokeOutline({{2, 5}, {12, 5}}, false, 4.0);
    ASSERT_EQ(outline.size(), 1u);
    double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
    for (PointF p : outline[0]) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    // The outline ends at the x of the end points, without half a width added, and reaches 2 to
    // each side of y = 5.
    EXPECT_DOUBLE_EQ(minX, 2.0);
    EXPECT_DOUBLE_EQ(maxX, 12.0);
    EXPECT_DOUBLE_EQ(minY, 3.0);
    EXPECT_DOUBLE_EQ(maxY, 7.0);
    EXPECT_NEAR(CoveredArea(outline), 40.0, 0.2);
}

TEST(StrokeOutline, JoinsMitreUpToTheLimitThenBevel) {
    // A right angle stroked 2 wide: two 10 x 2 arms overlapping in one unit
    // square, plus the corner the join adds (a unit square mitred, half of it
    // bevelled).
    const Contour corner = {{5, 5}, {15, 5}, {15, 15}};
    EXPECT_NEAR(CoveredArea(StrokeOutline(corner, false, 2.0)), 40.0, 0.2);
    // A right angle has a mitre ratio of 1 / sin 45°, about 1.41: under the default limit, but
    // over 1.2, so this one is bevelled.
    EXPECT_NEAR(CoveredArea(StrokeOutline(corner, false, 2.0, 1.2)), 39.5, 0.2);
    // A sharp turn would mitre 13 widths out; the default limit of 4 bevels it.
    auto farthest = [](const Polygons& p) {
        double x = -1e9;
        for (PointF q : p[0]) x = std::max(x, q.x);
        return x;
    };
    // A bevel stays within half the width, 1, of the corner at x = 40. With a limit of 20 the
    // mitre is allowed, and its tip reaches about 13 beyond the corner.
    EXPECT_LT(farthest(StrokeOutline({{5, 5}, {40, 5}, {5, 10.3}}, false, 2.0)), 41.0);
    EXPECT_GT(farthest(StrokeOutline({{5, 5}, {40, 5}, {5, 10.3}}, false, 2.0, 20.0)), 50.0);
}

TEST(StrokeOutline, ClosedPathGivesARing) {
    const Polygons ring = StrokeOutline({{10, 10}, {30, 10}, {30, 30}, {10, 30}}, true, 2.0);
    // One contour lies outside the path and one inside. The area of 484 - 324 = 160 comes out
    // under the non-zero rule only if the two run in opposite directions.
    ASSERT_EQ(ring.size(), 2u);
    EXPECT_NEAR(CoveredArea(ring), 22 * 22 - 18 * 18, 0.5);
}

TEST(StrokeOutline, DegeneratePathsGiveNothing) {
    // A single point, two equal points and a width of zero all leave nothing to outline, and the
    // result is empty instead of an error.
    EXPECT_TRUE(StrokeOutline({{1, 1}}, false, 2.0).empty());
    EXPECT_TRUE(StrokeOutline({{1, 1}, {1, 1}}, false, 2.0).empty());
    EXPECT_TRUE(StrokeOutline({{1, 1}, {5, 1}}, false, 0.0).empty());
    // Repeated points are dropped, not turned into joins.
    EXPECT_NEAR(CoveredArea(StrokeOutline({{5, 5}, {10, 5}, {10, 5}, {20, 5}}, false, 2.0)), 30.0,
                0.2);
}

}  // namespace
}  // namespace vm::draw
