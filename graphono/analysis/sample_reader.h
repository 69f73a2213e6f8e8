// A source opened for reading: positioned at its first frame and read as a
// float downmix of one or two channels, freed (when it is ours) however
// reading ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "vorimend_audio.h"

namespace graphono {

class TSampleReader;

// Opens `reader` on `source` standing at `start`, for a piece of a share that
// another worker's reader had stood at before: throws when the source no
// longer opens or refuses the position.
void OpenAt(std::optional<TSampleReader>& reader, const std::u16string& source, int64_t start,
            DWORD channels);

class TSampleReader {
  public:
    // Opens the source name (source/audio_source.h), positions it at
    // `startSample` and mixes it down to `channels`. Opened() tells whether
    // that worked; a host's channel is borrowed and stays the host's.
    TSampleReader(const std::u16string& source, int64_t startSample, DWORD channels);
    // As above, with the start worked out from the source's length in frames
    // once it is open.
    TSampleReader(const std::u16string& source,
                  const std::function<int64_t(int64_t sourceFrames)>& startOf, DWORD channels);
    ~TSampleReader();
    TSampleReader(const TSampleReader&) = delete;
    TSampleReader& operator=(const TSampleReader&) = delete;

    bool Opened() const { return mixer_ != 0; }
    // Whether the source took the start position; where it did not, reading
    // starts where the source stood.
    bool Positioned() const { return positioned_; }
    // The whole source's length in frames, measured before positioning.
    int64_t SourceFrames() const { return frames_; }
    // Whether the source holds plain PCM samples, which read the same
    // wherever reading starts: a decoder started part way through may give
    // other values than one that ran up to there.
    bool ExactAnywhere() const { return exactAnywhere_; }
    // Whether the downmix may deliver more.
    bool Active() const;
    // Reads up to `count` floats (frames x channels), at most MostPerRead,
    // into `buffer`; fewer only at the end, 0 at the end or on an error.
    std::size_t Read(float* buffer, std::size_t count);
    // Consumes the next 256 frames and writes the magnitudes of their
    // spectrum, each channel transformed on its own: bins 0 to 127, bin k of
    // channel c at k x channels + c (SpectrumValues floats in all). Frames
    // missing at the source's end count as silence. Returns the frames
    // consumed; 0 at the end or on an error.
    std::size_t ReadSpectrum(float* magnitudes);

    static constexpr std::size_t SpectrumFrames = 256;
    std::size_t SpectrumValues() const { return SpectrumFrames / 2 * channels_; }

    // Large reads go in pieces of this many floats, so no request comes near
    // the size limit of one read and buffers stay small.
    static constexpr std::size_t MostPerRead = 65536;

  private:
    HSTREAM mixer_ = 0;
    DWORD channels_;
    int64_t frames_ = 0;
    bool positioned_ = false;
    bool exactAnywhere_ = false;
};

}  // namespace graphono
