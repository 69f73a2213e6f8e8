// The 44-byte header that makes a channel's memory block a mono 32-bit float
// WAV file.
#pragma once

#include <cstdint>

#include "app/document/memory_stream.h"
#include "vorimend_audio.h"

namespace vm {

inline constexpr int64_t WaveHeaderSize = 44;

// Writes the header at the stream's position: sample rate from info.freq, one
// channel, 32-bit float, DataSize bytes of samples. A failure to write (no
// memory to grow the block) is swallowed; the block is then simply not a WAV
// image.
void WriteWaveHeader(TMemoryStream& stream, const BASS_CHANNELINFO& info, uint32_t DataSize);

}  // namespace vm
