// Encoders: attached to a mixer, they write every block the mixer delivers
// into a file, and finish the file when their handle is freed.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "channel.h"
#include "handles.h"

namespace vmaudio {

enum class EncodeFormat {
    Wav16,   // WAV, 16-bit integer PCM
    Wav32,   // WAV, 32-bit integer PCM
    Flac24,  // FLAC, 24-bit
    Mp3,     // MPEG layer III, at one of the nine MPEG rates
    Opus,    // Ogg Opus, always 48 kHz
};

class Encoder : public Attachment {
  public:
    // Creates the file for frames of `input`. `options` is the encoder's
    // options text: empty for its defaults; MP3 also takes "-b 320" (constant
    // 320 kbit/s). Throws AudioError: BASS_ERROR_ILLPARAM for options it does
    // not know, BASS_ERROR_FORMAT for a shape the format cannot hold,
    // BASS_ERROR_FILEOPEN when the file cannot be created.
    static std::shared_ptr<Encoder> Open(const std::string& path, EncodeFormat format,
                                         const std::string& options, const Format& input);

    // Writes a block the mixer delivered. A block that is not written in
    // full marks the encoder failed; nothing is written after that.
    virtual void Write(const float* frames, size_t count) noexcept = 0;
    // Finishes and closes the file; later writes are ignored.
    void Close() noexcept override = 0;
    // Whether a block or the file's end could not be written.
    virtual bool Failed() const noexcept = 0;
    // The system's error number of the first write that failed; 0 when no
    // system call failed.
    virtual int SystemError() const noexcept = 0;
    // Whether the file has been closed.
    virtual bool Closed() const noexcept = 0;
};

using EncoderPtr = std::shared_ptr<Encoder>;

}  // namespace vmaudio
