#include "graphono/render/column_painting.h"

#include <algorithm>
#include <climits>

#include "vorimend/numeric.h"

namespace graphono {

int ToRow(int64_t row) {
    if (row < INT_MIN || row > INT_MAX) throw vm::NumericError("Integer overflow");
    return static_cast<int>(row);
}

void TColumnColours::Recolour(const TPictureStyle& style, int64_t position) {
    if (style.ColorCallback == nullptr) return;
    style.ColorCallback(position, 0.0f, 0.0f, &Top, &Bottom, &Background, &FrameTop, &FrameBottom,
                        &CenterLine, style.User);
}

void TColumnColours::RecolourColumn(const TPictureStyle& style, int64_t startSample,
                                    int64_t samples, int x, int columns) {
    if (style.ColorCallback == nullptr) return;
    Recolour(style, startSample + vm::Trunc(vm::CheckedDivide(static_cast<double>(samples) * x,
                                                              static_cast<double>(columns) - 1)));
}

void PaintFrameColumn(vm::draw::Bitmap32& work, int x, int top, int mid, int bottom,
                      const TColumnColours& colours) {
    for (int side : {x - 1, x + 1}) {
        work.VertLine(side, top, mid, colours.FrameTop);
        work.VertLine(side, mid, bottom, colours.FrameBottom);
    }
    work.SetPixel(x, top - 1, colours.FrameTop);
    work.SetPixel(x, bottom + 1, colours.FrameBottom);
}

TGradientColumn::TGradientColumn(int y1, int y2, int height, TColor32 from, TColor32 to, float step)
    : gradient_({from, to}, step),
      y1_(y1),
      direction_(y2 >= y1 ? 1 : -1),
      first_(direction_ > 0 ? std::max(y1, 0) : std::min(y1, height - 1)),
      last_(direction_ > 0 ? std::min(y2, height - 1) : std::max(y2, 0)) {}

void TGradientColumn::Paint(vm::draw::Bitmap32& rows, int top, int x) {
    if ((last_ - first_) * direction_ < 0) return;
    const int lo = std::max(std::min(first_, last_), top);
    const int hi = std::min(std::max(first_, last_), top + rows.Height() - 1);
    if (lo > hi) return;
    const int begin = direction_ > 0 ? lo : hi;
    const int before = (begin - first_) * direction_;
    if (!started_ || passed_ > before) {
        gradient_.counter = 0.0f;
        gradient_.Skip((first_ - y1_) * direction_);
        started_ = true;
        passed_ = 0;
    }
    gradient_.Advance(before - passed_);
    rows.VertLineStippled(x, begin - top, (direction_ > 0 ? hi : lo) - top, gradient_);
    passed_ = before + hi - lo + 1;
}

}  // namespace graphono
