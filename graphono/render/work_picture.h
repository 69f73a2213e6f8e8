// The picture a waveform or a power picture is drawn on: the target itself,
// or, supersampled, a separate picture that many times wider and higher,
// reduced into the target once drawing is done.
#pragma once

#include <functional>

#include "graphono/render/picture.h"
#include "graphono/render/stripes.h"
#include "graphono_types.h"

namespace graphono {

// The supersampling factor an AALevel asks for: below 2, none (1).
int WorkLevel(int aaLevel);

class TWorkPicture {
  public:
    // Sizes the work picture for a target of width x height at `aaLevel`
    // (below 2: no separate picture) and clears it with `background`.
    TWorkPicture(TPicture& target, int width, int height, int aaLevel, TColor32 background);
    TWorkPicture(const TWorkPicture&) = delete;
    TWorkPicture& operator=(const TWorkPicture&) = delete;

    vm::draw::Bitmap32& Bitmap() { return work_.Bitmap(); }
    // The supersampling factor in force: 1 when drawing on the target.
    int Level() const { return level_; }

    // Reduces a separate work picture into the target (linear kernel, no
    // aspect keeping, no centring); nothing to do otherwise.
    void Finish();

  private:
    TPicture& target_;
    int width_;
    int height_;
    int level_;
    TPicture separate_;
    TPicture& work_;
};

// Paints `rows`, a run of rows of a work picture filled with its background:
// row 0 of `rows` is row `top` of the work picture. One painter is given the
// runs of one thread, top to bottom, each row once.
using TRowPainter = std::function<void(vm::draw::Bitmap32& rows, int top)>;

// The work picture of TWorkPicture painted and reduced a band of rows at a
// time, so that it never exists whole: the pixels of the target are those
// TWorkPicture gives, painted whole and reduced with Finish, as long as each
// row's pixels come out as they would on the whole picture.
class TWorkBands {
  public:
    // `bandRows`: work rows painted at a time (0 or less: a size that keeps a
    // band in the processor's cache).
    TWorkBands(TPicture& target, int width, int height, int aaLevel, TColor32 background,
               int bandRows = 0);

    int Level() const { return level_; }
    // The work picture's size, as TWorkPicture's bitmap would have it (none
    // at all when either side is empty).
    int Width() const { return workWidth_; }
    int Height() const { return workHeight_; }

    // Sizes the target and paints it: `stripes` threads (stripes.h) share the
    // target's rows, each with a painter of its own from `newPainter` (called
    // on that thread) for the work rows its runs of rows need, band after
    // band; a painter is given its runs in order, each run's rows in order.
    // With `fresh` the painters write every pixel of the rows they are
    // given, as over the background, and the bands are not filled with it
    // first.
    void Paint(const std::function<TRowPainter()>& newPainter, int stripes = 1, bool fresh = false);
    // The same with the target's rows shared out by `runner`.
    void Paint(const std::function<TRowPainter()>& newPainter, const TStripeRunner& runner,
               bool fresh);
    // Paints nothing on the background.
    void PaintBackground();

  private:
    // What a thread keeps from one run of rows to the next.
    struct TStripeState;
    void PaintStripe(TStripeState& state, bool fresh, int first, int end);

    TPicture& target_;
    int width_;
    int height_;
    int level_;
    int workWidth_;
    int workHeight_;
    TColor32 background_;
    int bandRows_;
};

}  // namespace graphono
