// What the column renderers of every family share while they paint: the
// colours a host may change column by column, and the outline beside a
// column.
#pragma once

#include <cstdint>

#include "graphono/render/picture_style.h"
#include "platform/draw/bitmap32.h"

namespace graphono {

// The six colours of a picture as a renderer holds them while it paints.
// The host's colour callback gets them by reference, so a change it makes
// for one column lasts for the columns that follow.
struct TColumnColours {
    explicit TColumnColours(const TPictureStyle& style)
        : Top(style.TopColor),
          Bottom(style.BottomColor),
          Background(style.BackgroundColor),
          FrameTop(style.FrameTopColor),
          FrameBottom(style.FrameBottomColor),
          CenterLine(style.CenterLineColor) {}

    // Hands the colours to the style's colour callback, when it has one, with
    // the sample `position` and column values of 0.
    void Recolour(const TPictureStyle& style, int64_t position);
    // As Recolour, for column x of `columns` spread over `samples` frames from
    // `startSample`: the first column stands at the range's start, the last
    // at its end. A single column has no such spread and fails with
    // vm::NumericError; nothing is computed without a callback.
    void RecolourColumn(const TPictureStyle& style, int64_t startSample, int64_t samples, int x,
                        int columns);

    TColor32 Top, Bottom, Background, FrameTop, FrameBottom, CenterLine;
};

// A row computed in 64 bits, as the drawing calls take it; a row beyond
// their range fails with vm::NumericError.
int ToRow(int64_t row);

// The outline of column x, which reaches from row `top` down to row
// `bottom` across the centre row `mid`: in the columns beside it, lines in
// the frame top colour from `top` to `mid` and in the frame bottom colour
// from `mid` to `bottom`; in its own column, one pixel of each just beyond
// its ends. The pixels are written, not blended; the column's own bar,
// painted afterwards, covers what lands in its column.
void PaintFrameColumn(vm::draw::Bitmap32& work, int x, int top, int mid, int bottom,
                      const TColumnColours& colours);

// A column's gradient line, as VertLineStippled draws it from row y1 to row
// y2 (either way round) of a picture `height` rows high, drawn a run of rows
// at a time: every run's pixels come out as the whole line colours them.
// Runs taken in the line's own direction cost no more than the whole line;
// a line drawn upwards starts its gradient over for each run.
class TGradientColumn {
  public:
    TGradientColumn(int y1, int y2, int height, TColor32 from, TColor32 to, float step);

    // Draws the line's pixels that fall among the rows of `rows`, whose row 0
    // is row `top` of the picture, in their column x.
    void Paint(vm::draw::Bitmap32& rows, int top, int x);

  private:
    vm::draw::Stipple gradient_;
    int y1_;
    int direction_;
    // The rows the line colours, in its direction; none when last is
    // before first.
    int first_;
    int last_;
    bool started_ = false;
    // How many of those rows the gradient has passed since it started.
    int passed_ = 0;
};

}  // namespace graphono
