// Anti-aliased polygon filling and the outlines of stroked lines.
//
// Coverage is the exact area of each pixel inside the polygon (edges are
// accumulated as signed areas per pixel and summed along each row), so a pixel
// half covered by an edge gets half the colour's alpha. Pixel (x, y) is the
// square from (x, y) to (x + 1, y + 1).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/draw/bitmap32.h"

namespace vm::draw {

struct PointF {
    double x = 0.0;
    double y = 0.0;
};

// Closed contours; the last point connects back to the first.
using Contour = std::vector<PointF>;
using Polygons = std::vector<Contour>;

enum class FillRule { NonZero, EvenOdd };

// 8-bit coverage (0 none, 255 full) of a width x height block whose top-left
// pixel sits at (x, y).
struct CoverageMask {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> values;

    std::uint8_t At(int column, int row) const {
        return values[static_cast<std::size_t>(row) * width + column];
    }
};

// Coverage of `polygons` within the clip box (0, 0) - (clipWidth, clipHeight);
// the mask covers only the polygons' bounding box inside it.
CoverageMask Rasterize(const Polygons& polygons, FillRule rule, int clipWidth, int clipHeight);

// Blends `color` onto `target` with its alpha scaled by the mask's coverage;
// the mask is placed at (mask.x + dx, mask.y + dy).
void DrawMask(Bitmap32& target, const CoverageMask& mask, int dx, int dy, Color32 color);

void FillPolygons(Bitmap32& target, const Polygons& polygons, Color32 color,
                  FillRule rule = FillRule::NonZero);

// The outline of `path` stroked with `width`: butt ends (the outline stops
// flush with the end points), mitre joins that fall back to a bevel where the
// mitre would reach further than `mitreLimit` x width / 2 from the joint. An
// open path gives one contour, a closed path two (outer and inner). Fill the
// result with the non-zero rule: overlaps at inner joins wind the same way.
Polygons StrokeOutline(const Contour& path, bool closed, double width, double mitreLimit = 4.0);

}  // namespace vm::draw
