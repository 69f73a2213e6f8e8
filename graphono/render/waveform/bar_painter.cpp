#include "graphono/render/waveform/bar_painter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "graphono/render/stripes.h"
#include "vorimend/numeric.h"

namespace graphono {

namespace {

TBarRows WidenSilence(TBarRows r, int mid) {
    r.height = r.bottom - r.top;
    // A silent column still shows as a two-pixel line at the centre.
    if (r.top == r.bottom) r.top = mid - 1, r.bottom = mid;
    return r;
}

}  // namespace

float Headroom(float v) {
    return static_cast<float>(static_cast<double>(v) * 0.95);
}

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

std::size_t EntryOfColumn(std::size_t entries, int x, int columns) {
    return static_cast<std::size_t>(vm::Trunc(
        vm::CheckedDivide(static_cast<double>(entries - 1) * x, static_cast<double>(columns - 1))));
}

TBarPainter::TBarPainter(vm::draw::Bitmap32& work, const TPictureStyle& style, int64_t startSample,
                         int64_t samples, Geometry geometry)
    : work_(work),
      style_(style),
      startSample_(startSample),
      samples_(samples),
      geometry_(std::move(geometry)),
      colours_(style),
      mid_(work.Height() / 2) {}

void TBarPainter::Paint(bool frame, int stripes) {
    RunInStripes(style_.ColorCallback != nullptr ? 1 : stripes, work_.Width(),
                 [&](int first, int end) { PaintColumns(frame, first, end); });
}

// Each pixel of the stripe goes through the passes in the same order as
// when the whole picture is painted at once; the outline pass also visits
// the columns on either side, whose outlines reach into the stripe.
void TBarPainter::PaintColumns(bool frame, int first, int end) {
    const int last = end - 1;
    if (style_.CenterLine == 1) work_.HorzLineBlend(first, mid_, last, colours_.CenterLine);
    if (frame && style_.Frame >= 1) {
        const int rightmost = std::min(end, work_.Width() - 1);
        for (int x = std::max(first - 1, 0); x <= rightmost; ++x) FrameColumn(x, first, end);
    }
    for (int x = first; x <= last; ++x) BarColumn(x);
    if (style_.CenterLine == 2) work_.HorzLineBlend(first, mid_, last, colours_.CenterLine);
}

// Outlines beside each bar; the bar pass then covers them in the bar's own
// column, leaving them visible where a neighbour is shorter.
void TBarPainter::FrameColumn(int x, int first, int end) {
    TBarRows r = geometry_(x);
    r.top = std::max(r.top, 0);
    r.bottom = std::min(r.bottom, work_.Height() - 1);
    colours_.RecolourColumn(style_, startSample_, samples_, x, work_.Width());
    PaintFrameColumn(work_, x, r.top, mid_, r.bottom, colours_, first, end);
}

// The gradient runs 4 % past the bottom colour back toward the top one,
// anchored to the unclipped top of the bar.
void TBarPainter::BarColumn(int x) {
    const TBarRows r = geometry_(x);
    colours_.RecolourColumn(style_, startSample_, samples_, x, work_.Width());
    vm::draw::Stipple gradient({colours_.Top, colours_.Bottom},
                               r.height == 0 ? 1.0f : static_cast<float>(1.04 / r.height));
    work_.VertLineStippled(x, r.top, r.bottom, gradient);
}

}  // namespace graphono
