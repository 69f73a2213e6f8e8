// The readers and writers of the single tag formats, over the tag library,
// and the recognition of a file's audio type by its content.
#pragma once

#include <string>

#include "app/export/tags.h"

namespace vm {

class TagFileStream;

// Audio types told apart by their first bytes; each calls for its own tag
// formats.
enum class TContent {
    Unknown,
    Riff,       // RIFF WAVE
    Rf64,       // RIFF WAVE past 4 GiB
    Mpeg,       // MPEG audio frames
    Aiff,       // AIFF, AIFC
    Dsd,        // DSF, DFF
    Flac,       // native FLAC
    OggFlac,    // FLAC in Ogg
    Ogg,        // any other Ogg stream (Vorbis, Opus, Speex)
    Mp4,        // ISO media
    ApeFamily,  // Monkey's Audio, OptimFROG, Musepack, WavPack
};

TContent RecognizeContent(TagFileStream& stream);

// Reads one format's tag from the file; not Loaded when the file has none
// or the reader failed.
TTagFormat ReadTagFormat(TTagType type, const std::string& fileName, TContent content,
                         bool withPictures);

// The groups of tag formats that one kind of target takes, written in one go.
enum class TTagWriter {
    None,
    WavChunks,  // ID3v2 and RIFF INFO chunks in a WAV (or RF64) file
    Id3v2,      // ID3v2 at the start of the file (MPEG audio)
    AiffId3v2,  // ID3v2 chunk of AIFF
    Flac,       // Vorbis comments and picture blocks
    Ogg,        // Vorbis/Opus/Speex comments with pictures
    Mp4,
    APEv2,
    Wma,
};

TTagWriter WriterForContent(TContent content);
TTagWriter WriterForExtension(const std::string& fileName);

// Writes the set with the given writer; false when the file could not take
// it (not of that type, not writable, or a write fell short).
bool WriteTags(TTagWriter writer, const std::string& fileName, TContent content, const TTags& tags);

}  // namespace vm
