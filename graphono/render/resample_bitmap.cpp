#include "graphono/render/resample_bitmap.h"

#include <algorithm>
#include <stdexcept>

#include "graphono/render/stripes.h"
#include "vorimend/numeric.h"

namespace graphono {

namespace {

// A picture that needs no scaling is copied as it is.
bool IsPlainCopy(const TPicture& source, int width, int height, bool onlyShrink, bool center) {
    if (onlyShrink && !center && source.Width() < width && source.Height() < height) return true;
    return source.Width() == width && source.Height() == height;
}

bool Scale(TPicture& source, int width, int height, TPicture& dest, bool keepAspect,
           bool onlyShrink, bool center, int filterNumber, int stripes) {
    SetKernelResampler(source, filterNumber);
    int w = width;
    int h = height;
    if (keepAspect) FitSize(source.Width(), source.Height(), onlyShrink, w, h);
    vm::draw::Rect area{0, 0, w, h};
    if (center) {
        // Sizing leaves every pixel transparent black, for every kind of
        // surface, so the margins around the picture need no clearing.
        dest.SetSize(width, height);
        area.left = vm::Div(width - w, 2);
        area.top = vm::Div(height - h, 2);
    } else {
        dest.SetSize(w, h);
    }
    // Straight filtering keeps a picture's background colour where its alpha
    // is 0 and fades edges into it, as drawing at the final size would.
    RunInStripes(stripes, area.height, [&](int first, int end) {
        vm::draw::ResampleRows(source.Bitmap(), dest.Bitmap(), area, source.Resampler(),
                               vm::draw::AlphaWeighting::Straight, first, end);
    });
    return true;
}

}  // namespace

bool SetKernelResampler(TPicture& bitmap, int filterNumber) {
    const auto kernel = vm::draw::KernelFromNumber(filterNumber);
    if (!kernel) return false;
    bitmap.SetResampler(*kernel);
    return true;
}

bool CopyBitmap(const TPicture& source, TPicture& dest) {
    if (&source != &dest) dest.Bitmap() = source.Bitmap();
    return true;
}

void FitSize(int sourceWidth, int sourceHeight, bool onlyShrink, int& width, int& height) {
    if (onlyShrink && sourceWidth < width && sourceHeight < height) {
        width = sourceWidth;
        height = sourceHeight;
        return;
    }
    const double scale =
        std::min(vm::CheckedDivide(width, sourceWidth), vm::CheckedDivide(height, sourceHeight));
    width = static_cast<int>(vm::Trunc(scale * sourceWidth));
    height = static_cast<int>(vm::Trunc(scale * sourceHeight));
}

bool ResampleBitmap(const TPicture& source, int width, int height, TPicture& dest, bool keepAspect,
                    bool onlyShrink, bool center, int filterNumber) {
    if (IsPlainCopy(source, width, height, onlyShrink, center)) return CopyBitmap(source, dest);
    // Working from a private copy lets `dest` be the source itself.
    TPicture copy(TBackend::TMemoryBackendNoInit);
    CopyBitmap(source, copy);
    copy.SetResampler(source.Resampler());
    return Scale(copy, width, height, dest, keepAspect, onlyShrink, center, filterNumber, 1);
}

bool ResampleBitmapFast(TPicture& source, int width, int height, TPicture& dest, bool keepAspect,
                        bool onlyShrink, bool center, int filterNumber, int stripes) {
    if (&source == &dest) {
        throw std::invalid_argument(
            "Error: ResampleBitmapFast() input and output bitmap must not be the same.");
    }
    if (IsPlainCopy(source, width, height, onlyShrink, center)) return CopyBitmap(source, dest);
    return Scale(source, width, height, dest, keepAspect, onlyShrink, center, filterNumber,
                 stripes);
}

}  // namespace graphono
