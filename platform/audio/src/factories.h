// Where each kind of channel comes from. The C entry points (api.cpp) pick
// among these; each is implemented in the file named beside it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "channel.h"

namespace vmaudio {

// ffmpeg_stream.cpp: any audio file FFmpeg decodes. `length` 0 means to the
// end of the file. Throws AudioError (BASS_ERROR_FILEOPEN, BASS_ERROR_FILEFORM,
// BASS_ERROR_CODEC, BASS_ERROR_MEM) when nothing decodable is there.
ChannelPtr OpenFfmpegFile(const std::string& path, uint64_t offset, uint64_t length,
                          uint32_t flags);
// The same over a complete file image in memory, read where it lies (the
// caller keeps the block alive as long as the channel).
ChannelPtr OpenFfmpegMemory(const void* data, uint64_t size, uint32_t flags);

// wav_memory.cpp: a 32-bit float WAV image read in place; nullptr when the
// image is not one (the caller then tries the decoders).
ChannelPtr OpenFloatWavImage(const void* data, uint64_t size, uint32_t flags);

// music.cpp: tracker modules; nullptr when the data is no module.
ChannelPtr OpenMusicFile(const std::string& path, uint64_t offset, uint64_t length, uint32_t flags,
                         uint32_t rate);
ChannelPtr OpenMusicMemory(const void* data, uint64_t size, uint32_t flags, uint32_t rate);

// plugins.cpp: decoder modules loaded with BASS_PluginLoad, tried in load
// order after the built-in decoders; nullptr when none takes the data.
ChannelPtr OpenWithPlugins(const std::string& path, const void* data, uint64_t size,
                           uint32_t flags);

// splitter.cpp: `map` holds source channel indexes, one per output channel.
ChannelPtr CreateSplitter(const ChannelPtr& source, uint32_t flags, std::vector<int> map);

}  // namespace vmaudio
