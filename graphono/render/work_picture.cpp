#include "graphono/render/work_picture.h"

#include "graphono/render/resample_bitmap.h"
#include "graphono/render/stripes.h"

namespace graphono {

TWorkPicture::TWorkPicture(TPicture& target, int width, int height, int aaLevel,
                           TColor32 background, int stripes)
    : target_(target),
      width_(width),
      height_(height),
      level_(aaLevel >= 2 ? aaLevel : 1),
      stripes_(stripes),
      work_(level_ >= 2 ? separate_ : target) {
    SizeInStripes(work_.Bitmap(), width * level_, height * level_, background, stripes_);
}

void TWorkPicture::Finish() {
    if (level_ >= 2)
        ResampleBitmapFast(separate_, width_, height_, target_, false, false, false, 2, stripes_);
}

}  // namespace graphono
