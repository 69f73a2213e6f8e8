// Painting a waveform as one bar per column, shared by every PCM renderer:
// where each bar's values put it, and the passes that draw the centre line,
// the outline and the shaded bars.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "graphono/render/column_painting.h"
#include "graphono/render/picture_style.h"
#include "graphono/render/work_picture.h"
#include "platform/draw/bitmap32.h"

namespace graphono {

// The rows a column's bar runs between, both included.
struct TBarRows {
    int top;
    int bottom;
    int height;  // bottom - top before a silent column is widened
};

// Stored values keep a little headroom below the picture's edges.
float Headroom(float v);

// A mono bar from values that keep their headroom already; a silent column
// still shows as a two-pixel line at the centre (rows mid - 1 and mid).
TBarRows MonoBarRows(float max, float min, int mid, float amplitude);

// A mono bar from plain values, the headroom applied in the scaling itself
// (value x mid x 0.95 x amplitude), as the columns computed by workers are
// drawn; the same silent-column rule.
TBarRows MonoColumnRows(float max, float min, int mid, float amplitude);

// A stereo peak as the stereo renderers keep it: the sample in pixels from
// the centre (Trunc(mid x sample)), with the headroom.
float StereoEntry(float sample, int mid);

// A stereo bar: the left channel's envelope above the centre, the right
// one's below it, each as an absolute value; silence is the single pixel at
// the centre.
TBarRows StereoBarRows(float left, float right, int mid, float amplitude);

// The entry of `entries` that column x of a picture of `columns` columns
// shows: spread evenly, the first column the first entry, the last column
// the last one. A single column has no spread and throws vm::NumericError.
std::size_t EntryOfColumn(std::size_t entries, int x, int columns);

// Paints the bars of a work picture: centre line behind, outline (with
// `frame`), bars shaded from the top to the bottom colour, centre line in
// front. The host's colour callback sees the sample each column starts at,
// counted from `startSample` over `samples`.
class TBarPainter {
  public:
    using Geometry = std::function<TBarRows(int x)>;

    // A work picture of width x height. Every column's rows and colours are
    // settled here, once: the host's colour callback sees the columns one
    // after another (the outline pass's, then the bars'), and a colour it
    // changes lasts for the columns that follow.
    // `frame`: whether the outline pass runs (when the style asks for it).
    TBarPainter(int width, int height, const TPictureStyle& style, int64_t startSample,
                int64_t samples, const Geometry& geometry, bool frame);

    // Paints and reduces `work` (as wide and high as given above), its rows
    // shared among `stripes` threads.
    void Paint(TWorkBands& work, int stripes = 1) const;
    // The same with its rows shared out by `runner`.
    void Paint(TWorkBands& work, const TStripeRunner& runner) const;

  private:
    TColumnPasses passes_;
};

}  // namespace graphono
