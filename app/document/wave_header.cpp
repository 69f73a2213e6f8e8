/*
 * Builds the header in a fixed array, low byte first whatever the machine's own byte order, then
 * hands it to the stream in one write.
 */
#include "app/document/wave_header.h"

#include <array>
#include <new>

namespace vm {

namespace {

// Nothing here checks bounds: the calls in WriteWaveHeader must add up to exactly WaveHeaderSize
// bytes.
class HeaderWriter {
  public:
    // The array of five includes the terminating zero, which is not written.
    void Tag(const char (&tag)[5]) {
        for (int i = 0; i < 4; ++i) FBytes[FAt++] = static_cast<uint8_t>(tag[i]);
    }
    void U16(uint16_t v) {
        FBytes[FAt++] = static_cast<uint8_t>(v);
        FBytes[FAt++] = static_cast<uint8_t>(v >> 8);
    }
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) FBytes[FAt++] = static_cast<uint8_t>(v >> (8 * i));
    }
    const std::array<uint8_t, WaveHeaderSize>& Bytes() const { return FBytes; }

  private:
    std::array<uint8_t, WaveHeaderSize> FBytes{};
    size_t FAt = 0;
};

}  // namespace

void WriteWaveHeader(TMemoryStream& stream, const BASS_CHANNELINFO& info, uint32_t DataSize) {
    constexpr uint16_t IeeeFloat = 3;
    constexpr uint16_t BytesPerFrame = 4;
    HeaderWriter w;
    w.Tag("RIFF");
    // The RIFF size omits its own tag and size field: 44 - 8 = 36, plus the samples.
    w.U32(DataSize + 36);
    w.Tag("WAVE");
    w.Tag("fmt ");
    w.U32(16);
    w.U16(IeeeFloat);
    w.U16(1);
    w.U32(info.freq);
    w.U32(info.freq * BytesPerFrame);
    w.U16(BytesPerFrame);
    w.U16(32);
    w.Tag("data");
    w.U32(DataSize);
    try {
        stream.Write(w.Bytes().data(), w.Bytes().size());
    } catch (const std::bad_alloc&) {
    }
}

}  // namespace vm
