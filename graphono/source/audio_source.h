// Source names and the opening of sources for the renderers.
//
//   "BASSCHANNEL:" n        a decoding float channel of the host (decimal,
//                           0 to 4294967295; anything else opens nothing);
//                           it stays the host's
//   "POINTER:" address "," length
//                           a complete audio file image in the host's memory,
//                           valid during the request
//   anything else           a file name
//
// Everything here needs the bound audio library and mixer (LoadBASS,
// LoadBASSmix); without them nothing opens.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "vorimend_audio.h"

namespace graphono {

// The channel number of a "BASSCHANNEL:" name, 0 for anything else.
DWORD ChannelFromName(const std::u16string& name);
// Whether `name` names a host's channel (valid or not) rather than a file or
// a memory image.
bool IsChannelName(const std::u16string& name);

struct TMemoryImage {
    uint64_t address = 0;
    uint64_t length = 0;
};
// Address and length of a "POINTER:" name (each 0 when not a number).
TMemoryImage MemoryImageFromName(const std::u16string& name);

struct TOpenedSource {
    DWORD Handle = 0;       // 0 when nothing could be opened
    bool Borrowed = false;  // a host's channel: never freed by us
};

// Whether `name` names a regular file, as a file source must.
bool IsRegularFile(const std::u16string& name);

// Tracker music is tried before streams for file names.
TOpenedSource OpenSource(const std::u16string& name);

struct TOpenedFile {
    DWORD Handle = 0;  // 0 when the file is neither music nor a stream we decode
    bool Music = false;
};
// Opens the file `name` (never a channel or memory name) for decoding as
// float samples, as tracker music when it is one, else as a stream.
TOpenedFile OpenFileSource(const std::u16string& name);

// A source as a renderer measures it before its workers start.
struct TMeasuredSource {
    bool Channel = false;  // a host's channel, which workers decoding in parallel cannot share
    int64_t Frames = 0;
};
// Opens the source only to measure its length in frames, and frees what it
// opened. Nothing when the source does not open.
std::optional<TMeasuredSource> MeasureSource(const std::u16string& name);

// The length in frames of a file or memory source, opened only to measure
// it and freed again. Nothing for a source that does not open, and nothing
// for a host's channel: renderers whose workers decode in parallel cannot
// share one.
std::optional<int64_t> MeasureOwnSource(const std::u16string& name);

// Frees a source we opened, stream or music.
void FreeSource(DWORD handle);

// The source's length in frames of 32-bit float samples; 0 when unknown.
int64_t SourceFrames(DWORD handle);

// A decoding float mixer of `outChannels` at the source's rate, downmixing
// the source positioned at `startSample`; an owned source is freed with the
// mixer. The source is moved and not moved back, so a host sees a borrowed
// channel's new position. 0 when no mixer could be made (an owned source is
// then freed). `positioned`, when given, tells whether the source took the
// position; where it did not, reading starts where the source stands.
HSTREAM OpenDecodingMixer(DWORD handle, bool borrowed, int64_t startSample, DWORD outChannels,
                          bool* positioned = nullptr);

}  // namespace graphono
