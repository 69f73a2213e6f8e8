// A 32-bit float WAV image in the caller's memory, read where it lies: no
// copy is made, so samples written into the block after the stream was
// created are delivered as they are at the time of reading. The repair
// program edits its channels this way while streams over them exist.
#include <cstring>

#include "factories.h"

namespace vmaudio {
namespace {

uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;

class FloatWavImage final : public Channel {
public:
    FloatWavImage(Format format, uint32_t flags, const uint8_t* samples, int64_t frames)
        : Channel(format, flags), samples_(samples), frames_(frames) {}

    size_t Read(float* out, size_t frames) override {
        size_t n = size_t(std::min<int64_t>(int64_t(frames), frames_ - position_));
        std::memcpy(out, samples_ + size_t(position_) * frameBytes(), n * frameBytes());
        position_ += int64_t(n);
        return n;
    }
    int64_t LengthFrames() override { return frames_; }
    int64_t PositionFrames() override { return position_; }
    void Seek(int64_t frame) override {
        if (frame < 0 || frame > frames_) throw AudioError(BASS_ERROR_POSITION);
        position_ = frame;
    }
    bool Active() override { return position_ < frames_; }
    std::string CodecName() const override { return "pcm_f32le (in place)"; }

private:
    const uint8_t* samples_;
    int64_t frames_;
    int64_t position_ = 0;
};

}  // namespace

ChannelPtr OpenFloatWavImage(const void* data, uint64_t size, uint32_t flags) {
    const auto* base = static_cast<const uint8_t*>(data);
    if (size < 12 || std::memcmp(base, "RIFF", 4) != 0 || std::memcmp(base + 8, "WAVE", 4) != 0)
        return nullptr;

    Format format;
    bool haveFormat = false;
    uint64_t at = 12;
    while (at + 8 <= size) {
        const uint8_t* chunk = base + at;
        uint64_t chunkSize = Le32(chunk + 4);
        uint64_t body = at + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (chunkSize < 16 || body + 16 > size) return nullptr;
            const uint8_t* f = base + body;
            uint16_t tag = Le16(f);
            // WAVE_FORMAT_EXTENSIBLE names the real format in the first two
            // bytes of its sub-format GUID.
            if (tag == kFormatExtensible && chunkSize >= 40 && body + 26 <= size)
                tag = Le16(f + 24);
            format.channels = Le16(f + 2);
            format.rate = Le32(f + 4);
            uint16_t blockAlign = Le16(f + 12);
            uint16_t bits = Le16(f + 14);
            if (tag != kFormatFloat || bits != 32 || format.channels == 0 || format.rate == 0 ||
                blockAlign != format.channels * 4)
                return nullptr;
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat) return nullptr;
            // A streamed image states 0 or 0xFFFFFFFF; a cut-short one states
            // more than is there. Either way the block's end bounds the data.
            uint64_t available = size - body;
            uint64_t dataSize = chunkSize;
            if (dataSize == 0 || dataSize == 0xFFFFFFFFu || dataSize > available)
                dataSize = available;
            int64_t frames = int64_t(dataSize / (uint64_t(format.channels) * 4));
            return std::make_shared<FloatWavImage>(format, flags, base + body, frames);
        }
        at = body + chunkSize + (chunkSize & 1);
    }
    return nullptr;
}

}  // namespace vmaudio
