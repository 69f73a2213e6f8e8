// What the audio library makes of an input file, asked through its public C
// calls and opened as the picture library opens a file source. The command
// asks before a picture is requested, to check a range against the source's
// length, and after one failed, to say whether the input was audio at all.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace graphono::cli {

struct TAudioProbe {
    enum class TKind { LibraryMissing, NotAudio, Audio };
    TKind Kind = TKind::LibraryMissing;
    std::optional<int64_t> Frames;  // the source's length in sample frames, when known
    std::optional<uint32_t> Rate;   // its sample rate, when known
};

// `path` must name a regular file: a pipe or a device is never opened.
TAudioProbe ProbeAudio(const std::string& path);

}  // namespace graphono::cli
