// Reading back the bitmaps the picture library hands out, as a host that
// owns them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "vorimend_gdi.h"

namespace vmtest {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Copies a handle's pixels and deletes the handle, as a host that owns it.
inline Picture TakePicture(uint64_t handle) {
    Picture picture;
    VM_BITMAP_INFO info{};
    if (vm_bitmap_info(handle, &info) == 0) return picture;
    picture.width = info.width;
    picture.height = info.height;
    for (int y = 0; y < info.height; ++y) {
        const auto* row =
            static_cast<const uint32_t*>(info.pixels) + static_cast<size_t>(y) * info.stride / 4;
        picture.pixels.insert(picture.pixels.end(), row, row + info.width);
    }
    EXPECT_EQ(vm_bitmap_delete(handle), 1);
    return picture;
}

}  // namespace vmtest
