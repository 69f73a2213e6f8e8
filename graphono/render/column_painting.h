// What the column renderers of every family share while they paint: the
// colours a host may change column by column, and the passes that paint
// bars, outlines and centre lines.
#pragma once

#include <climits>
#include <cstdint>
#include <vector>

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

// What one column of a picture of bars paints, settled before any painting.
struct TBarColumn {
    // The outline beside the column: its ends, kept inside the picture, and
    // its colours above and below the centre.
    int frameTop = 0;
    int frameBottom = 0;
    TColor32 frameTopColour = 0;
    TColor32 frameBottomColour = 0;
    // The bar: a gradient line from row y1 to row y2 (either way round),
    // through the cyclic palette [top, bottom] `step` entries a row, anchored
    // to y1 wherever the picture cuts it; none when `bar` is false.
    bool bar = true;
    int y1 = 0;
    int y2 = 0;
    TColor32 top = 0;
    TColor32 bottom = 0;
    float step = 0.0f;
};

// A picture of bar columns as these passes paint it whole, one column after
// another: the centre line behind (`centreLine` 1); with `frame`, the
// outlines, written, not blended: in the columns beside a column, lines in
// its frame top colour from its frame top to the centre and in its frame
// bottom colour from the centre to its frame bottom, and in its own column
// one pixel of each just beyond those ends; the bars, blended; the centre
// line in front (`centreLine` 2).
//
// It is painted a row at a time instead, every pixel going through the
// passes in that order, so that painting walks the picture's memory in order
// and each column's gradient moves on a row at a time.
class TColumnPasses {
  public:
    // `columns` stand at the left of a picture of width x height; there may
    // be fewer than the picture is wide. `background`: the colour the rows
    // come filled with, whose blends are worked out once.
    TColumnPasses(int width, int height, std::vector<TBarColumn> columns, bool frame,
                  int centreLine, TColor32 centreBehind, TColor32 centreInFront,
                  TColor32 background);

    // Paints the rows of one thread, top to bottom, each row once (a
    // TRowPainter's runs); each column keeps where its gradient stands.
    class TRows {
      public:
        explicit TRows(const TColumnPasses& passes);

        // The rows of `band`, filled with the background; its row 0 is row
        // `top` of the picture.
        void Paint(vm::draw::Bitmap32& band, int top);
        // Row y of the picture, filled with the background.
        void PaintRow(vm::draw::Color32* row, int y);
        // The same for rows that hold anything at all: each pixel comes out
        // as over the background, without filling the rows with it first.
        void PaintFresh(vm::draw::Bitmap32& band, int top);
        void PaintFreshRow(vm::draw::Color32* row, int y);

        // For a painter with passes of its own: the pixel at (x, y) after the
        // centre line behind and the outlines, from the pixel beneath...
        vm::draw::Color32 Behind(int x, int y, vm::draw::Color32 pixel) const;
        // ...and after column x's bar, where it reaches row y.
        vm::draw::Color32 Bar(int x, int y, vm::draw::Color32 pixel);

      private:
        // Column x's bar at row y: its colour, and that colour blended over
        // the background where it was worked out once.
        struct TShade {
            vm::draw::Color32 colour;
            const vm::draw::Color32* overBackground;
        };
        TShade Shade(int x, int y);
        template <bool kFresh>
        void PaintRowOver(vm::draw::Color32* row, int y);
        void SeekRow(int y);
        vm::draw::Stipple::Point PointUpwards(int x, int k);
        void MoveTo(int x, int k);
        int StepsTo(int x, int k);

        // A line drawn upwards meets the rows in the opposite order to its
        // gradient: the counter is kept at every kMark-th pixel, and the
        // points of one run of kMark pixels at a time.
        struct TBackwards {
            std::vector<float> marks;
            int run = -1;
            std::vector<vm::draw::Stipple::Point> points;
        };

        const TColumnPasses& passes_;
        std::vector<vm::draw::Stipple> gradients_;
        // The pixel of its line each gradient stands before; -1 before the
        // first.
        std::vector<int> next_;
        std::vector<TBackwards> backwards_;
        // The row after the last one painted here.
        int nextRow_ = -1;
    };

  private:
    // What the passes paint in one picture column: the rows of its bar and
    // of any outline that may land there (none when lo > hi), and the bar's
    // gradient line.
    struct TCell {
        int barLo = 1;
        int barHi = 0;
        int frameLo = 1;
        int frameHi = 0;
        int first = 0;  // the first row the line paints, in its direction
        int direction = 1;
        int skipped = 0;  // its pixels before `first`, clipped away
        int length = 0;   // its pixels from `first` to the last it paints
        // Where its palette's colours start in mixed_ (kMixSize of them, by
        // MixIndex), -1 when they are mixed per pixel.
        int mix = -1;
    };
    static constexpr int kMixSize = 2 * 256;
    static int MixIndex(vm::draw::Stipple::Point point) {
        return static_cast<int>(point.index * 256 + point.weight);
    }

    // Where the outlines of the `count` columns may land.
    void ReachOutlines(int count);
    vm::draw::Color32 Outline(int x, int y, vm::draw::Color32 pixel) const;

    int width_;
    int mid_;
    std::vector<TBarColumn> columns_;
    bool frame_;
    int centreLine_;
    TColor32 centreBehind_;
    TColor32 centreInFront_;
    TColor32 background_;
    std::vector<TCell> cells_;
    // The colours of every point of the palettes worked out once, alone and
    // over the background.
    std::vector<vm::draw::Color32> mixed_;
    std::vector<vm::draw::Color32> mixedOverBackground_;
    bool upwards_ = false;
    // The rows any bar or outline reaches: the others keep their background.
    int firstReached_ = INT_MAX;
    int lastReached_ = INT_MIN;
};

}  // namespace graphono
