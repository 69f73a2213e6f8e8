/*
 * Turns per-column sample values into pixel rows around the centre row mid, then into bars ready
 * to paint. The mono and stereo helpers supply those rows through the geometry callback, and the
 * constructor settles them with the colours into passes_. Paint afterwards only reads passes_, so
 * threads can share it without calling back to the host.
 */
#include "graphono/render/waveform/bar_painter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "vorimend/numeric.h"

namespace graphono {

namespace {

TBarRows WidenSilence(TBarRows r, int mid) {
    // Taken before widening, so a silent column keeps height 0, which BarPasses tests before
    // dividing. Values too small to leave the centre row count as silent too.
    r.height = r.bottom - r.top;
    // A silent column still shows as a two-pixel line at the centre.
    if (r.top == r.bottom) r.top = mid - 1, r.bottom = mid;
    return r;
}

}  // namespace

float Headroom(float v) {
    return static_cast<float>(static_cast<double>(v) * 0.95);
}

// With mid 100 and amplitude 1, max 0.5 and min -0.25 give rows 50 to 125, height 75.
TBarRows MonoBarRows(float max, float min, int mid, float amplitude) {
    TBarRows r{};
    r.top = ToRow(mid - vm::Trunc(static_cast<double>(max) * mid * amplitude));
    r.bottom = ToRow(mid - vm::Trunc(static_cast<double>(min) * mid * amplitude));
    return WidenSilence(r, mid);
}

TBarRows MonoColumnRows(float max, float min, int mid, float amplitude) {
    TBarRows r{};
    r.top = ToRow(mid - vm::Trunc(static_cast<double>(max) * mid * 0.95 * amplitude));
    r.bottom = ToRow(mid - vm::Trunc(static_cast<double>(min) * mid * 0.95 * amplitude));
    return WidenSilence(r, mid);
}

float StereoEntry(float sample, int mid) {
    return static_cast<float>(static_cast<double>(vm::Trunc(static_cast<double>(mid) * sample)) *
                              0.95);
}

TBarRows StereoBarRows(float left, float right, int mid, float amplitude) {
    const int64_t up = std::llabs(vm::Trunc(static_cast<double>(left) * amplitude));
    const int64_t down = std::llabs(vm::Trunc(static_cast<double>(right) * amplitude));
    return {ToRow(mid - up), ToRow(mid + down), ToRow(up + down)};
}

// Needs at least one entry, as entries - 1 is unsigned. Column 3 of 9 over 5 entries gives 4 x 3 /
// 8 = 1.5, so entry 1.
std::size_t EntryOfColumn(std::size_t entries, int x, int columns) {
    return static_cast<std::size_t>(vm::Trunc(
        vm::CheckedDivide(static_cast<double>(entries - 1) * x, static_cast<double>(columns - 1))));
}

namespace {

// Every column's rows and colours, the host's colour callback asked for the
// columns one after another: the outline pass's, then the bars'.
TColumnPasses BarPasses(int width, int height, const TPictureStyle& style, int64_t startSample,
                        int64_t samples, const TBarPainter::Geometry& geometry, bool frame) {
    std::vector<TBarColumn> columns(static_cast<std::size_t>(std::max(width, 0)));
    TColumnColours colours(style);
    // Copied before the first callback can change it; the line in front takes the colour left
    // after the last one.
    const TColor32 centreBehind = colours.CenterLine;
    std::vector<TBarRows> bars;
    for (int x = 0; x < width; ++x) bars.push_back(geometry(x));
    if (frame) {
        for (int x = 0; x < width; ++x) {
            TBarColumn& c = columns[static_cast<std::size_t>(x)];
            const TBarRows& bar = bars[static_cast<std::size_t>(x)];
            // Only the outline is clipped to the picture; the bar keeps its real top for the
            // gradient.
            c.frameTop = std::max(bar.top, 0);
            c.frameBottom = std::min(bar.bottom, height - 1);
            colours.RecolourColumn(style, startSample, samples, x, width);
            c.frameTopColour = colours.FrameTop;
            c.frameBottomColour = colours.FrameBottom;
        }
    }
    for (int x = 0; x < width; ++x) {
        TBarColumn& c = columns[static_cast<std::size_t>(x)];
        const TBarRows& bar = bars[static_cast<std::size_t>(x)];
        colours.RecolourColumn(style, startSample, samples, x, width);
        c.y1 = bar.top;
        c.y2 = bar.bottom;
        c.top = colours.Top;
        // A height of 104 steps 0.01 a row, reaching the bottom colour after 100 rows.
        c.bottom = colours.Bottom;
        // The gradient runs 4 % past the bottom colour back toward the top
        // one, anchored to the unclipped top of the bar.
        c.step = bar.height == 0 ? 1.0f : static_cast<float>(1.04 / bar.height);
    }
    return TColumnPasses(width, height, std::move(columns), frame, style.CenterLine, centreBehind,
                         colours.CenterLine, style.BackgroundColor);
}

}  // namespace

TBarPainter::TBarPainter(int width, int height, const TPictureStyle& style, int64_t startSample,
                         int64_t samples, const Geometry& geometry, bool frame)
    : passes_(BarPasses(width, height, style, startSample, samples, geometry,
                        frame && style.Frame >= 1)) {}

void TBarPainter::Paint(TWorkBands& work, int stripes) const {
    Paint(work, OwnThreads(stripes));
}

void TBarPainter::Paint(TWorkBands& work, const TStripeRunner& runner) const {
    work.Paint(
        [this] {
            // Each call makes separate row state; the shared pointer lets copies of the returned
            // function keep using the same one.
            auto rows = std::make_shared<TColumnPasses::TRows>(passes_);
            return [rows](vm::draw::Bitmap32& band, int top) { rows->PaintFresh(band, top); };
        },
        runner, true);
}

}  // namespace graphono
