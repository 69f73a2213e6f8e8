// A decoding stream, splitter or mixer handle that its holder owns: freed
// when the holder goes, however the code that made it ends.
#pragma once

#include <utility>

#include "vorimend_audio.h"

namespace vm {

class OwnedStream {
  public:
    explicit OwnedStream(HSTREAM handle = 0) : FHandle(handle) {}
    ~OwnedStream() { Free(); }
    OwnedStream(OwnedStream&& other) noexcept : FHandle(std::exchange(other.FHandle, 0)) {}
    OwnedStream& operator=(OwnedStream&& other) noexcept {
        if (this != &other) {
            Free();
            FHandle = std::exchange(other.FHandle, 0);
        }
        return *this;
    }
    OwnedStream(const OwnedStream&) = delete;
    OwnedStream& operator=(const OwnedStream&) = delete;

    HSTREAM Get() const { return FHandle; }
    // Frees the handle now, before the holder goes.
    void Free() {
        if (FHandle != 0) BASS_StreamFree(FHandle);
        FHandle = 0;
    }

  private:
    HSTREAM FHandle;
};

}  // namespace vm
