/*
 * Turns polygons into 8-bit coverage, blends a colour through that coverage, and builds the
 * polygons that outline a stroked path. FillPolygons chains the first two: Rasterize finds the
 * clipped bounding box, feeds the edges to an Accumulator sized to it, then integrates each row
 * into a CoverageMask that DrawMask blends onto the picture. All edges must be added before any
 * cell is read, because a cell holds only a change in winding. StrokeOutline draws nothing; its
 * contours are meant for the same filling path. Nothing is kept between calls.
 */
#include "platform/draw/polygon.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/draw/rounding.h"

namespace vm::draw {
namespace {

// Signed coverage accumulator over a block of rows: each edge adds, per pixel it
// crosses, the area of that pixel lying to its right, and the remainder of its
// height to the next cell, so a running sum along a row gives every pixel's
// signed covered area.
class Accumulator {
  public:
    // Each row has one cell more than it has pixels, so that an edge in the last pixel column can
    // still write its remainder to the next cell. The cells start at zero, as edges only add to
    // them.
    Accumulator(int width, int height)
        : width_(width), height_(height), cells_(static_cast<std::size_t>(width + 1) * height) {}

    // Takes coordinates relative to the block. Downward edges count positive and upward ones
    // negative, so the two sides of a shape cancel to the right of it. Horizontal edges span no
    // height and add nothing.
    void AddEdge(PointF a, PointF b) {
        if (a.y == b.y) return;
        float direction = 1.0f;
        if (a.y > b.y) {
            std::swap(a, b);
            direction = -1.0f;
        }
        if (b.y <= 0.0 || a.y >= height_) return;
        const double slope = (b.x - a.x) / (b.y - a.y);
        // Parts above or below the block are cut off here, since they affect no row in it. An edge
        // ending at y = 2.5 or at y = 3 has row 2 as its last.
        const int firstRow = static_cast<int>(std::max(0.0, std::floor(a.y)));
        const int lastRow = static_cast<int>(std::min<double>(height_, std::ceil(b.y))) - 1;
        for (int row = firstRow; row <= lastRow; ++row) {
            const double top = std::max(a.y, static_cast<double>(row));
            const double bottom = std::min(b.y, static_cast<double>(row + 1));
            if (bottom <= top) continue;
            AddRowPiece(row, a.x + (top - a.y) * slope, a.x + (bottom - a.y) * slope, bottom - top,
                        direction);
        }
    }

    // The change in winding at this pixel, not its coverage: the caller has to sum from column 0.
    float Cell(int column, int row) const { return cells_[Index(column, row)]; }

  private:
    std::size_t Index(int column, int row) const {
        return static_cast<std::size_t>(row) * (width_ + 1) + column;
    }

    // One edge's piece within a row: from x0 to x1 (either order) over `height`.
    void AddRowPiece(int row, double x0, double x1, double height, float direction) {
        double lo = std::min(x0, x1);
        const double hi = std::max(x0, x1);
        // No pixel of the block lies to the right of such a piece, so it can be dropped, unlike
        // one on the left.
        if (lo >= width_) return;
        if (hi <= 0.0) {
            // Left of the block: every pixel of the row lies to its right.
            cells_[Index(0, row)] += direction * static_cast<float>(height);
            return;
        }
        // A vertical piece would divide by zero below, so it goes into its column whole.
        if (hi - lo < 1e-12) {
            AddInColumn(row, lo, height, direction);
            return;
        }
        const double heightPerX = height / (hi - lo);
        if (lo < 0.0) {
            // The part left of x = 0 counts in full for column 0, and the walk starts at the
            // border. With x from -1 to 3 over height 1, a quarter goes here.
            cells_[Index(0, row)] += direction * static_cast<float>(-lo * heightPerX);
            lo = 0.0;
        }
        // Split at pixel borders: within one column the edge is straight, so its mean x gives the
        // exact area.
        while (lo < hi && lo < width_) {
            const double end = std::min(hi, std::floor(lo) + 1.0);
            AddInColumn(row, 0.5 * (lo + end), (end - lo) * heightPerX, direction);
            lo = end;
        }
    }

    // A piece inside one pixel column, represented by its mean x.
    void AddInColumn(int row, double meanX, double height, float direction) {
        const int column = static_cast<int>(std::floor(meanX));
        // Reached only by a nearly vertical piece that straddles x = 0.
        if (column < 0) {
            cells_[Index(0, row)] += direction * static_cast<float>(height);
            return;
        }
        if (column >= width_) return;
        // At x = 2.25 over a full row, cell 2 gets 0.75 and cell 3 gets 0.25; the running sum is
        // then 0.75 in pixel 2 and 1 from pixel 3 on.
        const double right = height * (column + 1 - meanX);
        cells_[Index(column, row)] += direction * static_cast<float>(right);
        cells_[Index(column + 1, row)] += direction * static_cast<float>(height - right);
    }

    int width_;
    int height_;
    std::vector<float> cells_;
};

// The sign of the winding is dropped, so contour direction alone does not matter. Even-odd folds
// the value with period 2: 1.25 becomes 0.75 and 2 becomes 0, where non-zero caps both at 1.
std::uint8_t CoverageByte(float winding, FillRule rule) {
    float coverage = std::fabs(winding);
    if (rule == FillRule::EvenOdd) {
        coverage = std::fmod(coverage, 2.0f);
        if (coverage > 1.0f) coverage = 2.0f - coverage;
    }
    coverage = std::min(coverage, 1.0f);
    return static_cast<std::uint8_t>(RoundSmall(coverage * 255.0f));
}

PointF operator+(PointF a, PointF b) {
    return {a.x + b.x, a.y + b.y};
}
PointF operator-(PointF a, PointF b) {
    return {a.x - b.x, a.y - b.y};
}
PointF operator*(PointF a, double s) {
    return {a.x * s, a.y * s};
}
double Dot(PointF a, PointF b) {
    return a.x * b.x + a.y * b.y;
}
// Positive when b is turned from a in the direction from the x axis to the y axis; join tells the
// inner side from the outer by this sign.
double Cross(PointF a, PointF b) {
    return a.x * b.y - a.y * b.x;
}

}  // namespace

CoverageMask Rasterize(const Polygons& polygons, FillRule rule, int clipWidth, int clipHeight) {
    double minX = std::numeric_limits<double>::infinity(), minY = minX;
    double maxX = -minX, maxY = -minX;
    for (const Contour& contour : polygons)
        for (const PointF& p : contour) {
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
    CoverageMask mask;
    // Without a finite point the minimum is still infinite, and the empty mask makes DrawMask do
    // nothing.
    if (!(minX <= maxX)) return mask;
    // Clamped while still a double, because converting a value outside the range of int is
    // undefined.
    const auto clamp = [](double v, int limit) {
        return static_cast<int>(std::clamp(v, 0.0, static_cast<double>(limit)));
    };
    const int left = clamp(std::floor(minX), clipWidth), right = clamp(std::ceil(maxX), clipWidth);
    const int top = clamp(std::floor(minY), clipHeight),
              bottom = clamp(std::ceil(maxY), clipHeight);
    if (left >= right || top >= bottom) return mask;

    Accumulator accumulator(right - left, bottom - top);
    for (const Contour& contour : polygons)
        for (std::size_t i = 0; i < contour.size(); ++i) {
            const PointF a = contour[i];
            const PointF b = contour[(i + 1) % contour.size()];
            if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) ||
                !std::isfinite(b.y))
                continue;
            // Edges outside the clip box are passed on too: those to its left still set the
            // winding of the pixels inside.
            accumulator.AddEdge({a.x - left, a.y - top}, {b.x - left, b.y - top});
        }

    mask.x = left;
    mask.y = top;
    mask.width = right - left;
    mask.height = bottom - top;
    mask.values.resize(static_cast<std::size_t>(mask.width) * mask.height);
    for (int row = 0; row < mask.height; ++row) {
        // Restarts for each row, as every row's cells are complete in themselves.
        float winding = 0.0f;
        std::uint8_t* out = mask.values.data() + static_cast<std::size_t>(row) * mask.width;
        for (int column = 0; column < mask.width; ++column) {
            winding += accumulator.Cell(column, row);
            out[column] = CoverageByte(winding, rule);
        }
    }
    return mask;
}

void DrawMask(Bitmap32& target, const CoverageMask& mask, int dx, int dy, Color32 color) {
    const std::uint32_t alpha = AlphaOf(color);
    const Color32 rgb = color & 0x00FFFFFF;
    const int x0 = mask.x + dx, y0 = mask.y + dy;
    // Mask columns that land inside the target: with x0 = -3 the first is column 3.
    const int firstColumn = std::max(0, -x0),
              lastColumn = std::min(mask.width, target.Width() - x0);
    const int firstRow = std::max(0, -y0), lastRow = std::min(mask.height, target.Height() - y0);
    for (int row = firstRow; row < lastRow; ++row) {
        Color32* pixels = target.Row(y0 + row) + x0;
        for (int column = firstColumn; column < lastColumn; ++column) {
            const std::uint32_t coverage = mask.At(column, row);
            if (coverage == 0) continue;
            // Rounded to nearest; full coverage gives back the colour's own alpha, and 128 with
            // coverage 128 gives 64.
            const std::uint32_t a = (alpha * coverage + 127) / 255;
            pixels[column] = Blend(rgb | (a << 24), pixels[column]);
        }
    }
}

void FillPolygons(Bitmap32& target, const Polygons& polygons, Color32 color, FillRule rule) {
    DrawMask(target, Rasterize(polygons, rule, target.Width(), target.Height()), 0, 0, color);
}

Polygons StrokeOutline(const Contour& path, bool closed, double width, double mitreLimit) {
    Contour points;
    for (const PointF& p : path) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
        // Repeated points would make a segment of length zero, whose offset below divides by that
        // length.
        if (points.empty() || p.x != points.back().x || p.y != points.back().y) points.push_back(p);
    }
    if (closed && points.size() > 1 && points.front().x == points.back().x &&
        points.front().y == points.back().y)
        points.pop_back();
    // Written as a negation so that a NaN width is refused as well.
    if (points.size() < 2 || !(width > 0.0)) return {};

    const double half = width / 2.0;
    const std::size_t n = points.size();
    const std::size_t segments = closed ? n : n - 1;
    // Offset of each segment's left side (its direction turned a quarter).
    std::vector<PointF> offsets(segments);
    for (std::size_t i = 0; i < segments; ++i) {
        const PointF d = points[(i + 1) % n] - points[i];
        // For a segment along (10, 0) and width 4 the offset is (0, 2).
        offsets[i] = PointF{-d.y, d.x} * (half / std::hypot(d.x, d.y));
    }

    // The stroke is the union of one rectangle per segment plus a wedge on the
    // outer side of each joint. Walking the inner side through the joint point
    // itself keeps every piece wound the same way, so non-zero filling gives
    // exactly that union.
    auto join = [&](Contour& out, PointF p, PointF before, PointF after, double side) {
        const PointF a = before * side, b = after * side;
        const double turn = Cross(before, after) * side;
        // The segments run straight on, so one point serves both. The dot product keeps out a full
        // reversal, whose cross product is zero too.
        if (std::fabs(Cross(a, b)) <= 1e-12 * half * half && Dot(a, b) > 0.0) {
            out.push_back(p + a);
        } else if (turn > 0.0 || (turn == 0.0 && side > 0.0)) {
            // Inner side (a full reversal counts as inner on the left).
            out.insert(out.end(), {p + a, p, p + b});
        } else {
            // The mitre tip is where the two offset lines meet. With half = 2, a = (0, -2) and b =
            // (2, 0) it is (2, -2), about 2.83 from the joint and within the default limit of 8. A
            // full reversal makes the denominator zero, which the maximum shields from division
            // and the test below turns into a bevel.
            const double denominator = half * half + Dot(a, b);
            const PointF mitre = (a + b) * (half * half / std::max(denominator, 1e-300));
            if (denominator > 0.0 && std::hypot(mitre.x, mitre.y) <= mitreLimit * half)
                out.push_back(p + mitre);
            else
                out.insert(out.end(), {p + a, p + b});
        }
    };
    auto side = [&](double sign) {
        Contour out;
        if (closed) {
            // Joint i lies between segments i - 1 and i; adding segments - 1 wraps joint 0 to the
            // last segment without going below zero.
            for (std::size_t i = 0; i < n; ++i)
                join(out, points[i], offsets[(i + segments - 1) % segments], offsets[i], sign);
        } else {
            out.push_back(points[0] + offsets[0] * sign);
            for (std::size_t i = 1; i + 1 < n; ++i)
                join(out, points[i], offsets[i - 1], offsets[i], sign);
            out.push_back(points[n - 1] + offsets[segments - 1] * sign);
        }
        return out;
    };

    Contour left = side(1.0);
    Contour right = side(-1.0);
    // Reversed, the right side leads back from the end to the start, closing an open path into one
    // contour. For a closed path it makes the two contours wind opposite ways, so they cancel in
    // the hole between them.
    std::reverse(right.begin(), right.end());
    if (closed) return {left, right};
    left.insert(left.end(), right.begin(), right.end());
    return {left};
}

}  // namespace vm::draw
