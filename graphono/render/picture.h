// The pictures the renderers draw on: a 32-bit ARGB bitmap, the kind of
// surface it stands for, and the resampling kernel attached to it.
//
// A picture is used by one thread at a time; the renderers hand pictures
// between threads only after the thread that drew them has finished.
#pragma once

#include <cstdint>

#include "platform/draw/bitmap32.h"
#include "platform/draw/resample.h"

namespace graphono {

enum class TBackend {
    // Plain heap pixels.
    Memory,
    // Heap pixels for pictures whose every pixel is written at once.
    TMemoryBackendNoInit,
    // Heap pixels that read as transparent black after sizing, so scaling
    // into them needs no separate clearing.
    TMemoryBackendTransparent,
    // Pixels that can be handed out as a libvorimend_gdi bitmap handle which
    // outlives the picture (ReleaseHandle).
    TGDIReleaseBackend,
};

class TPicture {
  public:
    explicit TPicture(TBackend backend = TBackend::Memory) : backend_(backend) {}

    TBackend Backend() const { return backend_; }
    vm::draw::Bitmap32& Bitmap() { return bitmap_; }
    const vm::draw::Bitmap32& Bitmap() const { return bitmap_; }

    int Width() const { return bitmap_.Width(); }
    int Height() const { return bitmap_.Height(); }
    bool Empty() const { return bitmap_.Empty(); }
    // Every pixel becomes `fill` (transparent black unless given).
    void SetSize(int width, int height, vm::draw::Color32 fill = 0) {
        bitmap_.SetSize(width, height, fill);
    }

    // The kernel that scaled drawing from this picture uses (SetKernelResampler).
    vm::draw::Kernel Resampler() const { return resampler_; }
    void SetResampler(vm::draw::Kernel kernel) { resampler_ = kernel; }

    // With the TGDIReleaseBackend: hands the pixels out as a new bitmap handle
    // (vorimend_gdi.h) that belongs to the caller, and leaves the picture
    // empty. 0 for an empty picture, for another backend, or when the handle
    // table has no room; a second call therefore gives 0.
    std::uint64_t ReleaseHandle();

  private:
    TBackend backend_;
    // A new picture scales like the plainest filter until one is chosen.
    vm::draw::Kernel resampler_ = vm::draw::Kernel::Box;
    vm::draw::Bitmap32 bitmap_;
};

}  // namespace graphono
