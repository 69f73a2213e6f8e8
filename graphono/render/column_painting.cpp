#include "graphono/render/column_painting.h"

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
                      const TColumnColours& colours, int firstColumn, int endColumn) {
    auto inside = [&](int column) { return column >= firstColumn && column < endColumn; };
    for (int side : {x - 1, x + 1}) {
        if (!inside(side)) continue;
        work.VertLine(side, top, mid, colours.FrameTop);
        work.VertLine(side, mid, bottom, colours.FrameBottom);
    }
    if (!inside(x)) return;
    work.SetPixel(x, top - 1, colours.FrameTop);
    work.SetPixel(x, bottom + 1, colours.FrameBottom);
}

}  // namespace graphono
