// Documents built the way the loader builds them: each channel a memory
// block holding a mono float WAV header and exactly its samples, with a
// decoding stream that reads the block in place.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <random>
#include <vector>

#include "app/document/session.h"
#include "app/document/wave_header.h"
#include "vorimend_audio.h"

namespace vm {

inline void PrintTo(const TSamplePoints& p, std::ostream* out) {
    *out << "{" << p.PositionStart << ", " << p.PositionStartValue << ", " << p.PositionEnd << ", "
         << p.PositionEndValue << "}";
}

}  // namespace vm

namespace vmtest {

inline constexpr uint32_t Rate = 44100;

inline std::unique_ptr<vm::TVorimendStream> LoadedChannel(const std::vector<float>& samples) {
    auto stream = std::make_unique<vm::TVorimendStream>();
    const size_t bytes = samples.size() * sizeof(float);
    BASS_CHANNELINFO info{Rate, 1, BASS_SAMPLE_FLOAT};
    vm::TMemoryStream& block = *stream->MemoryStream;
    vm::WriteWaveHeader(block, info, uint32_t(bytes));
    block.SetSize(size_t(vm::WaveHeaderSize) + bytes);
    stream->SampleData = reinterpret_cast<float*>(block.Memory() + vm::WaveHeaderSize);
    if (bytes) std::memcpy(stream->SampleData, samples.data(), bytes);
    stream->SampleDataSize = int64_t(bytes);
    stream->ChannelsTotal = 1;
    stream->Channel = BASS_StreamCreateFile(TRUE, block.Memory(), 0, block.Size(),
                                            BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT);
    return stream;
}

// A session holding one channel per sample vector, channel 1 selected.
inline std::unique_ptr<vm::TSession> Document(const std::vector<std::vector<float>>& channels) {
    auto session = std::make_unique<vm::TSession>();
    session->CurrentFile = std::make_unique<vm::TVorimendFile>();
    for (size_t c = 0; c < channels.size(); ++c) {
        auto stream = LoadedChannel(channels[c]);
        stream->ChannelNumber = int32_t(c);
        stream->ChannelsTotal = int32_t(channels.size());
        session->CurrentFile->Streams.push_back(std::move(stream));
    }
    session->SelectedChannel = 0;
    return session;
}

inline std::vector<float> Samples(const vm::TVorimendStream& stream) {
    return {stream.SampleData, stream.SampleData + stream.SampleDataSize / 4};
}

// Music-like material: a few sines and some seeded noise, well inside +-1.
inline std::vector<float> Music(size_t count, uint32_t seed = 1) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> noise(-0.05f, 0.05f);
    std::vector<float> samples(count);
    for (size_t i = 0; i < count; ++i)
        samples[i] = float(0.4 * std::sin(2 * M_PI * 440.0 * double(i) / Rate) +
                           0.2 * std::sin(2 * M_PI * 3150.0 * double(i) / Rate)) +
                     noise(random);
    return samples;
}

// A record of the stretch start .. end - 1 carrying the samples at its two
// positions.
inline vm::TSamplePoints Stretch(const std::vector<float>& samples, int64_t start, int64_t end) {
    return {start, samples[size_t(start)], end, samples[size_t(end)]};
}

}  // namespace vmtest
