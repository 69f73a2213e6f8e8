// The inside of a channel handle: anything that delivers interleaved float
// frames. Decoders, in-place memory images, tracker music, splitters and
// mixers all derive from Channel.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include "vorimend_audio.h"

namespace vmaudio {

// Internal failures carry the code that the calling thread will read from
// BASS_ErrorGetCode(); the C entry points turn them into return values.
class AudioError : public std::runtime_error {
public:
    explicit AudioError(int code, const std::string& what = "audio error")
        : std::runtime_error(what), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

struct Format {
    uint32_t rate = 0;
    uint32_t channels = 0;
};

// fft.cpp: the buffers a channel's spectra are worked out in.
class FftScratch;
struct FftScratchDeleter {
    void operator()(FftScratch* scratch) const;
};

class Channel {
public:
    virtual ~Channel() = default;
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    // Held by whoever calls the virtual functions below. Readers that pull
    // from other channels (splitters, mixers) lock those in turn; a source
    // never locks what reads it, so the order is always reader -> source.
    std::mutex mutex;

    const Format& format() const { return format_; }
    uint32_t flags() const { return flags_; }
    size_t frameBytes() const { return size_t(format_.channels) * sizeof(float); }

    // Fills up to `frames` frames. Returns fewer than asked only when the end
    // has been reached; 0 means nothing is left.
    virtual size_t Read(float* out, size_t frames) = 0;
    // Length in frames; -1 when this kind of channel has no length.
    virtual int64_t LengthFrames() = 0;
    // Frames delivered from the start of the channel.
    virtual int64_t PositionFrames() = 0;
    // Moves so that the next Read starts at `frame`. Throws AudioError
    // (BASS_ERROR_POSITION, BASS_ERROR_NOTAVAIL) when it cannot.
    virtual void Seek(int64_t frame) = 0;
    // True while a Read would deliver at least one more frame.
    virtual bool Active() = 0;
    // A short human-readable name of what decodes this channel.
    virtual std::string CodecName() const = 0;

    // Set once the handle has been freed. Readers holding a reference treat
    // a freed channel as ended.
    std::atomic<bool> freed{false};

    // Made on the first spectrum asked of this channel and used under
    // `mutex`. Buffers of the channel's own rather than of each thread: a
    // thread-local object with a destructor registers it through the
    // dynamic loader's lock on first use, which a host unloading a library
    // holds while that library's threads finish, so a thread taking its
    // first spectrum then would never finish.
    std::unique_ptr<FftScratch, FftScratchDeleter> fftScratch;

protected:
    Channel(Format format, uint32_t flags) : format_(format), flags_(flags) {}

    Format format_;
    uint32_t flags_;
};

using ChannelPtr = std::shared_ptr<Channel>;

}  // namespace vmaudio
