/*
 * Turns a picture into a bitmap handle by copying its pixels row by row into a newly created
 * bitmap, emptying the picture only after the last row.
 */
#include "graphono/render/picture.h"

#include <cstring>

#include "vorimend_gdi.h"

namespace graphono {

std::uint64_t TPicture::ReleaseHandle() {
    if (backend_ != TBackend::TGDIReleaseBackend || bitmap_.Empty()) return 0;
    const VM_BITMAP handle = vm_bitmap_create(bitmap_.Width(), bitmap_.Height());
    VM_BITMAP_INFO info{};
    if (handle == 0 || !vm_bitmap_info(handle, &info)) return 0;
    const std::size_t rowBytes = static_cast<std::size_t>(bitmap_.Width()) * 4;
    for (int y = 0; y < bitmap_.Height(); ++y) {
        // Rows go one at a time because the new bitmap's stride may differ from rowBytes, which is
        // 12 for a width of 3.
        std::memcpy(
            static_cast<unsigned char*>(info.pixels) + static_cast<std::size_t>(y) * info.stride,
            bitmap_.Row(y), rowBytes);
    }
    // The receiver owns the pixels now; this picture keeps nothing to free.
    bitmap_.SetSize(0, 0);
    return handle;
}

}  // namespace graphono
