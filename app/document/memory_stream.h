// A growable block of memory with a read/write position: the in-memory image
// of one channel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vm {

class TMemoryStream {
  public:
    // Resizes the block, keeping the bytes both sizes share. New bytes are left
    // uninitialised: a channel can take gigabytes, and the loader writes every
    // byte of it anyway.
    void SetSize(size_t size);
    size_t Size() const { return FSize; }

    uint8_t* Memory() { return FMemory.get(); }
    const uint8_t* Memory() const { return FMemory.get(); }

    size_t Position() const { return FPosition; }
    void SetPosition(size_t position) { FPosition = position; }

    // Writes at the position, growing the block when the bytes do not fit, and
    // moves the position past them.
    void Write(const void* data, size_t count);

  private:
    std::unique_ptr<uint8_t[]> FMemory;
    size_t FSize = 0;
    size_t FPosition = 0;
};

}  // namespace vm
