// The bitmap table. A handle packs a fixed tag, the slot's generation and the
// slot index: the tag turns away values that never came from here, and the
// generation turns away handles of deleted bitmaps whose slot was reused.

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "vorimend/pixel_memory.h"
#include "vorimend_gdi.h"

namespace {

constexpr std::uint64_t kTag = 0x4D42;  // sits in the top 16 bits of every handle
constexpr std::uint64_t kIndexBits = 24;
constexpr std::uint64_t kGenerationBits = 24;
constexpr std::uint64_t kIndexMask = (std::uint64_t{1} << kIndexBits) - 1;
constexpr std::uint64_t kGenerationMask = (std::uint64_t{1} << kGenerationBits) - 1;
constexpr std::int64_t kMaxBytes = 0x7FFFFFFF;

// Pixels that start out 0: large pictures from the kernel on huge pages
// (vm::PixelMemory), which also saves writing the zeros, and small ones from
// the heap.
class Pixels {
  public:
    Pixels() = default;
    explicit Pixels(std::size_t count) : bytes_(count * sizeof(std::uint32_t)) {
        pixels_ = static_cast<std::uint32_t*>(vm::PixelMemory::Large(bytes_)
                                                  ? vm::PixelMemory::Allocate(bytes_)
                                                  : std::calloc(count, sizeof(std::uint32_t)));
        if (pixels_ == nullptr) throw std::bad_alloc();
    }
    Pixels(Pixels&& other) noexcept
        : pixels_(std::exchange(other.pixels_, nullptr)), bytes_(other.bytes_) {}
    Pixels& operator=(Pixels&& other) noexcept {
        std::swap(pixels_, other.pixels_);
        std::swap(bytes_, other.bytes_);
        return *this;
    }
    ~Pixels() {
        if (vm::PixelMemory::Large(bytes_))
            vm::PixelMemory::Free(pixels_, bytes_);
        else
            std::free(pixels_);
    }

    std::uint32_t* get() const { return pixels_; }
    explicit operator bool() const { return pixels_ != nullptr; }

  private:
    std::uint32_t* pixels_ = nullptr;
    std::size_t bytes_ = 0;
};

struct Slot {
    Pixels pixels;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint64_t generation = 0;
};

class Table {
  public:
    VM_BITMAP Create(std::int32_t width, std::int32_t height) {
        if (width < 1 || height < 1 || static_cast<std::int64_t>(width) * height * 4 > kMaxBytes)
            return 0;
        // Allocate outside the lock: the memory of a large picture takes a
        // while to come.
        Pixels pixels;
        try {
            pixels = Pixels(static_cast<std::size_t>(width) * height);
        } catch (const std::bad_alloc&) {
            return 0;
        }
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
        Pixels pixels;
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
