// Reading channels of the audio library in tests: an in-place float WAV
// stream that frees itself, and block reads through BASS_ChannelGetData.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fixtures.h"
#include "vorimend_audio.h"

namespace vmtest {

constexpr DWORD kDecodeFloat = BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT;

// A float WAV image in memory and the stream reading it in place.
class WavStream {
  public:
    WavStream(uint32_t channels, const std::vector<float>& samples, uint32_t rate = 8000)
        : image_(FloatWavImage(rate, channels, samples)),
          handle_(BASS_StreamCreateFile(TRUE, image_.data(), 0, image_.size(), kDecodeFloat)) {}
    ~WavStream() { BASS_StreamFree(handle_); }
    WavStream(const WavStream&) = delete;
    WavStream& operator=(const WavStream&) = delete;
    HSTREAM handle() const { return handle_; }

  private:
    std::vector<uint8_t> image_;
    HSTREAM handle_;
};

// A float WAV image in memory, under the name the picture library reads a
// memory source by ("POINTER:" address "," length).
class MemoryWavSource {
  public:
    MemoryWavSource(uint32_t channels, const std::vector<float>& samples, uint32_t rate = 8000)
        : image_(FloatWavImage(rate, channels, samples)) {}
    std::u16string Name() const {
        return U16("POINTER:" + std::to_string(reinterpret_cast<uintptr_t>(image_.data())) + "," +
                   std::to_string(image_.size()));
    }

  private:
    std::vector<uint8_t> image_;
};

// Up to `frames` frames in one call; empty once the channel has ended.
inline std::vector<float> ReadFrames(DWORD handle, uint32_t channels, size_t frames) {
    std::vector<float> buf(frames * channels);
    DWORD got = BASS_ChannelGetData(handle, buf.data(), DWORD(buf.size() * sizeof(float)));
    buf.resize(got == DWORD(-1) ? 0 : got / sizeof(float));
    return buf;
}

// Everything left, read in blocks of `blockFrames`.
inline std::vector<float> ReadToEnd(DWORD handle, uint32_t channels, size_t blockFrames = 4096) {
    std::vector<float> out;
    for (;;) {
        std::vector<float> block = ReadFrames(handle, channels, blockFrames);
        if (block.empty()) return out;
        out.insert(out.end(), block.begin(), block.end());
    }
}

}  // namespace vmtest
