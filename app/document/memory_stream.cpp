/*
 * Keeps a byte block at exactly the size asked for: every change of size allocates a new block, so
 * pointers taken from Memory() earlier are no longer valid.
 */
#include "app/document/memory_stream.h"

#include <algorithm>
#include <cstring>

namespace vm {

void TMemoryStream::SetSize(size_t size) {
    if (size == FSize) return;
    auto memory = std::make_unique_for_overwrite<uint8_t[]>(size);
    if (FMemory) std::memcpy(memory.get(), FMemory.get(), std::min(size, FSize));
    FMemory = std::move(memory);
    FSize = size;
}

void TMemoryStream::Write(const void* data, size_t count) {
    if (count == 0) return;
    // Ten bytes at position 8 taking 4 more become 12.
    if (FPosition + count > FSize) SetSize(FPosition + count);
    std::memcpy(FMemory.get() + FPosition, data, count);
    FPosition += count;
}

}  // namespace vm
