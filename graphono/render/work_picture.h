// The picture a waveform or a power picture is drawn on: the target itself,
// or, supersampled, a separate picture that many times wider and higher,
// reduced into the target once drawing is done.
#pragma once

#include "graphono/render/picture.h"
#include "graphono_types.h"

namespace graphono {

class TWorkPicture {
  public:
    // Sizes the work picture for a target of width x height at `aaLevel`
    // (below 2: no separate picture) and clears it with `background`. The
    // clearing and the reduction run in `stripes` (stripes.h).
    TWorkPicture(TPicture& target, int width, int height, int aaLevel, TColor32 background,
                 int stripes = 1);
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
    int stripes_;
    TPicture separate_;
    TPicture& work_;
};

}  // namespace graphono
