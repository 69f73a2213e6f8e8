// Memory for pictures of half a megabyte or more: mapped fresh from the kernel,
// which hands it out zeroed, and laid on 2 MiB pages where the system has
// them. Filling such a picture for the first time then faults once per 2 MiB
// instead of once per 4 KiB page; on a virtual machine every fault costs
// tens of microseconds, which added up to tens of milliseconds a picture.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <new>

namespace vm {

class PixelMemory {
  public:
    static constexpr std::size_t kHugePage = std::size_t{2} << 20;
    // Smaller blocks belong to the ordinary heap: rounding them up to a whole
    // huge page would waste more than it saves.
    static constexpr std::size_t kSmallest = std::size_t{512} << 10;

    static bool Large(std::size_t bytes) { return bytes >= kSmallest; }

    // `bytes` (Large) of zeroed memory on a huge page boundary; throws
    // std::bad_alloc when the kernel has none.
    static void* Allocate(std::size_t bytes) {
        const std::size_t length = Mapped(bytes);
        if (length < bytes) throw std::bad_alloc();
        // Mapped one huge page longer than needed, then trimmed to start on
        // a boundary.
        void* raw = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (raw == MAP_FAILED) throw std::bad_alloc();
        const auto start = reinterpret_cast<std::uintptr_t>(raw);
        const std::uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
        if (aligned > start) munmap(raw, aligned - start);
        const std::uintptr_t end = aligned + length;
        const std::uintptr_t rawEnd = start + length + kHugePage;
        if (rawEnd > end) munmap(reinterpret_cast<void*>(end), rawEnd - end);
        // Only advice: where huge pages are not to be had, small ones serve.
        madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
        return reinterpret_cast<void*>(aligned);
    }

    // Returns memory from Allocate(bytes) to the kernel.
    static void Free(void* p, std::size_t bytes) {
        if (p != nullptr) munmap(p, Mapped(bytes));
    }

  private:
    static std::size_t Mapped(std::size_t bytes) {
        return (bytes + kHugePage - 1) & ~(kHugePage - 1);
    }
};

}  // namespace vm
