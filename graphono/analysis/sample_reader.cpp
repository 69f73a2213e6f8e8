/*
 * Pulls decoded floats or spectra from one mixer, which the constructor builds over the source.
 * The constructor opens the source, measures its length, lets the caller derive a start from that
 * length and only then creates the mixer there. Read and ReadSpectrum advance the same mixer, so
 * each call continues where the last one ended. A source that does not open leaves the mixer
 * handle 0, so Opened() must be checked before reading.
 */
#include "graphono/analysis/sample_reader.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>

#include "graphono/source/audio_library.h"
#include "graphono/source/audio_source.h"

namespace graphono {

TSampleReader::TSampleReader(const std::u16string& source, int64_t startSample, DWORD channels)
    : TSampleReader(
          source, [startSample](int64_t) { return startSample; }, channels) {}

TSampleReader::TSampleReader(const std::u16string& source,
                             const std::function<int64_t(int64_t sourceFrames)>& startOf,
                             DWORD channels)
    : channels_(channels) {
    const TOpenedSource opened = OpenSource(source);
    if (opened.Handle == 0) return;
    frames_ = graphono::SourceFrames(opened.Handle);
    const auto codecName = AudioCore()->ChannelCodecName;
    const char* codec = codecName != nullptr ? codecName(opened.Handle) : nullptr;
    exactAnywhere_ = codec != nullptr && std::string_view(codec).starts_with("pcm_");
    int64_t start = 0;
    // No mixer owns the source yet, and a constructor that throws never reaches the destructor, so
    // a source opened here has to be freed by hand.
    try {
        start = startOf(frames_);
    } catch (...) {
        if (!opened.Borrowed) FreeSource(opened.Handle);
        throw;
    }
    mixer_ = OpenDecodingMixer(opened.Handle, opened.Borrowed, start, channels, &positioned_);
}

void OpenAt(std::optional<TSampleReader>& reader, const std::u16string& source, int64_t start,
            DWORD channels) {
    reader.emplace(source, start, channels);
    if (!reader->Opened()) throw std::runtime_error("A worker could not open the source");
    if (!reader->Positioned()) throw std::runtime_error("A worker could not position the source");
}

TSampleReader::~TSampleReader() {
    // The mixer frees a source we opened along with itself.
    if (mixer_ != 0) AudioCore()->StreamFree(mixer_);
}

bool TSampleReader::Active() const {
    return AudioCore()->ChannelIsActive(mixer_) != 0;
}

std::size_t TSampleReader::Read(float* buffer, std::size_t count) {
    const auto bytes = static_cast<DWORD>(std::min(count, MostPerRead) * sizeof(float));
    const DWORD got = AudioCore()->ChannelGetData(mixer_, buffer, bytes);
    // The error value is all bits set; divided by 4 it would pass for 1073741823 floats read.
    if (got == static_cast<DWORD>(-1)) return 0;
    return got / sizeof(float);
}

std::size_t TSampleReader::ReadSpectrum(float* magnitudes) {
    const DWORD got = AudioCore()->ChannelGetData(mixer_, magnitudes,
                                                  BASS_DATA_FFT256 | BASS_DATA_FFT_INDIVIDUAL);
    if (got == static_cast<DWORD>(-1)) return 0;
    // The library returns the bytes it consumed, not the bytes of magnitudes written: 2048 bytes
    // of stereo floats are 2048 / (2 x 4) = 256 frames.
    return got / (channels_ * sizeof(float));
}

}  // namespace graphono
