// One channel of the loaded file: its samples, held in a memory block laid out
// as a complete mono 32-bit float WAV file, the decoding stream that reads that
// block, and the channel's detections.
#pragma once

#include <cstdint>
#include <memory>

#include "app/document/memory_stream.h"
#include "app/document/sample_points.h"
#include "vorimend_audio.h"

namespace vm {

class TVorimendStream {
  public:
    TVorimendStream();
    // Frees Channel, then MemoryStream, then Distortions: the decoding stream
    // reads the block in place and must never outlive it.
    ~TVorimendStream();
    TVorimendStream(const TVorimendStream&) = delete;
    TVorimendStream& operator=(const TVorimendStream&) = delete;

    HSTREAM Channel = 0;  // mono float decoding stream over MemoryStream; 0 until loaded
    int32_t ChannelNumber = 0;
    int32_t ChannelsTotal = 0;
    std::unique_ptr<TMemoryStream> MemoryStream;
    float* SampleData = nullptr;  // MemoryStream's memory + 44 bytes of header
    int64_t SampleDataSize = 0;   // current length in bytes: 4 per sample
    std::unique_ptr<TSamplePointsList> Distortions;

    // The channel's current length in samples: SampleDataSize div 4.
    int64_t SampleCount() const { return SampleDataSize / 4; }
};

}  // namespace vm
