// The loaded audio file: the decoder of the source file and one
// TVorimendStream per channel, in channel order.
#pragma once

#include <memory>
#include <vector>

#include "app/document/vorimend_stream.h"
#include "vorimend_audio.h"

namespace vm {

class TVorimendFile {
  public:
    TVorimendFile() = default;
    // Frees the streams in index order, then the source decoder.
    ~TVorimendFile();
    TVorimendFile(const TVorimendFile&) = delete;
    TVorimendFile& operator=(const TVorimendFile&) = delete;

    // Appends a new, empty stream; the caller fills in its fields.
    TVorimendStream& AddStream();

    HSTREAM Channel = 0;  // decoder of the source file
    BASS_CHANNELINFO ChannelInfo{};
    std::vector<std::unique_ptr<TVorimendStream>> Streams;  // Streams[i] is channel i
};

}  // namespace vm
