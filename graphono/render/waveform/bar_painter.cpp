#include "graphono/render/waveform/bar_painter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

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

// The bars of one thread's runs of rows; each column keeps where its
// gradient stands from one run to the next.
class TBarPainter::TRows {
  public:
    explicit TRows(const TBarPainter& painter) : painter_(painter), colours_(painter.style_) {
        gradients_.reserve(painter.columns_.size());
        // The gradient runs 4 % past the bottom colour back toward the top
        // one, anchored to the unclipped top of the bar.
        for (const TColumn& c : painter.columns_)
            gradients_.emplace_back(
                c.bar.top, c.bar.bottom, painter.height_, c.top, c.bottom,
                c.bar.height == 0 ? 1.0f : static_cast<float>(1.04 / c.bar.height));
    }

    // Each pixel goes through the passes in the order of the whole picture.
    void Paint(vm::draw::Bitmap32& rows, int top) {
        const TBarPainter& p = painter_;
        const int mid = p.mid_ - top;
        const int right = p.width_ - 1;
        if (p.style_.CenterLine == 1) rows.HorzLineBlend(0, mid, right, p.centreBehind_);
        if (p.frame_) {
            for (int x = 0; x < p.width_; ++x) {
                const TColumn& c = p.columns_[static_cast<std::size_t>(x)];
                colours_.FrameTop = c.frameTopColour;
                colours_.FrameBottom = c.frameBottomColour;
                PaintFrameColumn(rows, x, c.frameTop - top, mid, c.frameBottom - top, colours_);
            }
        }
        for (int x = 0; x < p.width_; ++x)
            gradients_[static_cast<std::size_t>(x)].Paint(rows, top, x);
        if (p.style_.CenterLine == 2) rows.HorzLineBlend(0, mid, right, p.centreInFront_);
    }

  private:
    const TBarPainter& painter_;
    TColumnColours colours_;
    std::vector<TGradientColumn> gradients_;
};

TBarPainter::TBarPainter(int width, int height, const TPictureStyle& style, int64_t startSample,
                         int64_t samples, const Geometry& geometry, bool frame)
    : width_(width),
      height_(height),
      mid_(height / 2),
      style_(style),
      frame_(frame && style.Frame >= 1),
      columns_(static_cast<std::size_t>(std::max(width, 0))) {
    TColumnColours colours(style);
    centreBehind_ = colours.CenterLine;
    for (int x = 0; x < width_; ++x) columns_[static_cast<std::size_t>(x)].bar = geometry(x);
    if (frame_) {
        for (int x = 0; x < width_; ++x) {
            TColumn& c = columns_[static_cast<std::size_t>(x)];
            c.frameTop = std::max(c.bar.top, 0);
            c.frameBottom = std::min(c.bar.bottom, height_ - 1);
            colours.RecolourColumn(style, startSample, samples, x, width_);
            c.frameTopColour = colours.FrameTop;
            c.frameBottomColour = colours.FrameBottom;
        }
    }
    for (int x = 0; x < width_; ++x) {
        TColumn& c = columns_[static_cast<std::size_t>(x)];
        colours.RecolourColumn(style, startSample, samples, x, width_);
        c.top = colours.Top;
        c.bottom = colours.Bottom;
    }
    centreInFront_ = colours.CenterLine;
}

void TBarPainter::Paint(TWorkBands& work, int stripes) const {
    work.Paint(
        [this] {
            auto rows = std::make_shared<TRows>(*this);
            return [rows](vm::draw::Bitmap32& band, int top) { rows->Paint(band, top); };
        },
        stripes);
}

}  // namespace graphono
