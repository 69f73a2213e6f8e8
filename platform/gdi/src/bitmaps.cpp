// The bitmap table. A handle packs a fixed tag, the slot's generation and the
// slot index: the tag turns away values that never came from here, and the
// generation turns away handles of deleted bitmaps whose slot was reused.

#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "vorimend_gdi.h"

namespace {

constexpr std::uint64_t kTag = 0x4D42;  // sits in the top 16 bits of every handle
constexpr std::uint64_t kIndexBits = 24;
constexpr std::uint64_t kGenerationBits = 24;
constexpr std::uint64_t kIndexMask = (std::uint64_t{1} << kIndexBits) - 1;
constexpr std::uint64_t kGenerationMask = (std::uint64_t{1} << kGenerationBits) - 1;
constexpr std::int64_t kMaxBytes = 0x7FFFFFFF;

struct Slot {
    std::unique_ptr<std::uint32_t[]> pixels;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint64_t generation = 0;
};

class Table {
  public:
    VM_BITMAP Create(std::int32_t width, std::int32_t height) {
        if (width < 1 || height < 1 || static_cast<std::int64_t>(width) * height * 4 > kMaxBytes)
            return 0;
        // Allocate outside the lock: zeroing a large picture takes a while.
        std::unique_ptr<std::uint32_t[]> pixels(
            new (std::nothrow) std::uint32_t[static_cast<std::size_t>(width) * height]());
        if (!pixels) return 0;
        std::lock_guard<std::mutex> lock(mutex_);
        std::size_t index;
        if (!free_.empty()) {
            index = free_.back();
            free_.pop_back();
        } else {
            if (slots_.size() > kIndexMask) return 0;
            index = slots_.size();
            slots_.emplace_back();
        }
        Slot& slot = slots_[index];
        slot.pixels = std::move(pixels);
        slot.width = width;
        slot.height = height;
        return (kTag << 48) | (slot.generation << kIndexBits) | index;
    }

    bool Info(VM_BITMAP handle, VM_BITMAP_INFO* info) {
        if (info == nullptr) return false;
        std::lock_guard<std::mutex> lock(mutex_);
        const Slot* slot = Find(handle);
        if (slot == nullptr) return false;
        info->width = slot->width;
        info->height = slot->height;
        info->stride = slot->width * 4;
        info->pixels = slot->pixels.get();
        return true;
    }

    bool Delete(VM_BITMAP handle) {
        std::unique_ptr<std::uint32_t[]> pixels;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            Slot* slot = Find(handle);
            if (slot == nullptr) return false;
            pixels = std::move(slot->pixels);
            slot->width = slot->height = 0;
            slot->generation = (slot->generation + 1) & kGenerationMask;
            free_.push_back(static_cast<std::size_t>(handle & kIndexMask));
        }
        return true;  // the pixels are freed here, outside the lock
    }

  private:
    Slot* Find(VM_BITMAP handle) {
        if ((handle >> 48) != kTag) return nullptr;
        const std::size_t index = handle & kIndexMask;
        if (index >= slots_.size()) return nullptr;
        Slot& slot = slots_[index];
        if (!slot.pixels || slot.generation != ((handle >> kIndexBits) & kGenerationMask))
            return nullptr;
        return &slot;
    }

    std::mutex mutex_;
    std::vector<Slot> slots_;
    std::vector<std::size_t> free_;
};

// Never destroyed: hosts may delete bitmaps from their own static destructors.
Table& Bitmaps() {
    static Table* table = new Table;
    return *table;
}

}  // namespace

extern "C" {

VM_GDI_API VM_BITMAP vm_bitmap_create(int32_t width, int32_t height) {
    try {
        return Bitmaps().Create(width, height);
    } catch (...) {
        return 0;
    }
}

VM_GDI_API int vm_bitmap_info(VM_BITMAP bitmap, VM_BITMAP_INFO* info) {
    try {
        return Bitmaps().Info(bitmap, info) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

VM_GDI_API int vm_bitmap_delete(VM_BITMAP bitmap) {
    try {
        return Bitmaps().Delete(bitmap) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

}  // extern "C"
