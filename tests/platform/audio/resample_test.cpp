// Mixers with sources at another rate: each such source passes through a
// resampler of its own on its way into the mix.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "audio_streams.h"
#include "fixtures.h"
#include "vorimend_audio.h"

namespace {

using vmtest::kDecodeFloat;
using vmtest::ReadToEnd;
using vmtest::WavStream;

// Mono tone of `amplitude` at `hz`, starting at phase 0.
std::vector<float> Tone(double hz, uint32_t rate, size_t frames, double amplitude = 0.5) {
    std::vector<float> out(frames);
    for (size_t i = 0; i < frames; ++i)
        out[i] = float(amplitude * std::sin(2.0 * M_PI * hz * double(i) / rate));
    return out;
}

// Amplitude and phase of the `hz` component of samples [from, to) of one
// channel, measured against sin(2 pi hz t) with t counted from frame 0.
struct Component {
    double amplitude, phase;
};
Component Measure(const std::vector<float>& samples, uint32_t channels, uint32_t channel, double hz,
                  uint32_t rate, size_t from, size_t to) {
    double s = 0, c = 0;
    for (size_t i = from; i < to; ++i) {
        const double w = 2.0 * M_PI * hz * double(i) / rate;
        s += samples[i * channels + channel] * std::sin(w);
        c += samples[i * channels + channel] * std::cos(w);
    }
    const double n = double(to - from);
    return {2.0 * std::hypot(s, c) / n, std::atan2(c, s)};
}

double Decibels(double ratio) {
    return 20.0 * std::log10(ratio);
}

class Mixer {
  public:
    Mixer(uint32_t rate, uint32_t channels)
        : handle_(BASS_Mixer_StreamCreate(rate, channels, BASS_MIXER_END | kDecodeFloat)) {}
    ~Mixer() { BASS_StreamFree(handle_); }
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;
    HSTREAM handle() const { return handle_; }

  private:
    HSTREAM handle_;
};

TEST(Resample, LengthIsTheRoundedRatioWhateverTheBlockSize) {
    // N source frames give floor(N x out / in + 0.5) mixer frames, then the
    // mixer ends: it reports itself stopped and the next read fails.
    struct Case {
        uint32_t from, to, channels;
        size_t frames;
    };
    const Case cases[] = {
        {44100, 48000, 2, 44100 * 3 + 17},                            // 144018.503... -> 144019
        {48000, 44100, 1, 48000 + 5},      {96000, 48000, 2, 12345},  // 6172.5 -> 6173
        {11000, 11025, 1, 11000},          {8000, 44100, 1, 333},    {44100, 48000, 1, 1},
    };
    for (const Case& c : cases)
        for (size_t block : {size_t(777), size_t(4096), size_t(100000)}) {
            SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to) + ", " +
                         std::to_string(c.frames) + " frames, blocks of " + std::to_string(block));
            WavStream source(c.channels, vmtest::Sines(c.from, c.channels, c.frames), c.from);
            Mixer mixer(c.to, c.channels);
            ASSERT_TRUE(BASS_Mixer_StreamAddChannel(mixer.handle(), source.handle(), 0));
            const auto mixed = ReadToEnd(mixer.handle(), c.channels, block);
            const auto expected = size_t(std::floor(double(c.frames) * c.to / c.from + 0.5));
            EXPECT_EQ(mixed.size() / c.channels, expected);
            EXPECT_EQ(BASS_ChannelIsActive(mixer.handle()), DWORD(BASS_ACTIVE_STOPPED));
            EXPECT_EQ(BASS_ChannelGetData(mixer.handle(), std::vector<float>(8).data(), 32),
                      DWORD(-1));
            EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ENDED);
            EXPECT_EQ(BASS_ChannelGetPosition(mixer.handle(), BASS_POS_BYTE),
                      QWORD(expected) * c.channels * 4);
        }
}

TEST(Resample, AMixerReadToItsLastFrameIsNoLongerActive) {
    // Asking for exactly what is left must not leave the mixer claiming more.
    WavStream source(1, std::vector<float>(44100, 0.25f), 44100);
    Mixer mixer(48000, 1);
    ASSERT_TRUE(BASS_Mixer_StreamAddChannel(mixer.handle(), source.handle(), 0));
    size_t total = 0;
    while (BASS_ChannelIsActive(mixer.handle()) != BASS_ACTIVE_STOPPED) {
        const auto block = vmtest::ReadFrames(mixer.handle(), 1, 48000 - total);
        ASSERT_FALSE(block.empty());
        total += block.size();
    }
    EXPECT_EQ(total, 48000u);
}

TEST(Resample, TonesKeepTheirFrequencyLevelAndPhase) {
    // 20 kHz is near the top of what 44.1 kHz holds; a wide transition band
    // would cost it tens of dB. Phase 0 at frame 0 on the way out shows that
    // the resampler adds no delay.
    struct Case {
        double hz;
        uint32_t from, to;
    };
    for (const Case& c : {Case{20000, 44100, 48000}, Case{1000, 44100, 48000},
                          Case{15000, 48000, 44100}, Case{440, 96000, 48000}}) {
        SCOPED_TRACE(std::to_string(c.hz) + " Hz, " + std::to_string(c.from) + " -> " +
                     std::to_string(c.to));
        WavStream source(1, Tone(c.hz, c.from, c.from), c.from);
        Mixer mixer(c.to, 1);
        ASSERT_TRUE(BASS_Mixer_StreamAddChannel(mixer.handle(), source.handle(), 0));
        const auto mixed = ReadToEnd(mixer.handle(), 1);
        ASSERT_EQ(mixed.size(), c.to);
        // Away from the edges, where the filter sees the signal start and stop.
        const Component out = Measure(mixed, 1, 0, c.hz, c.to, c.to / 10, c.to - c.to / 10);
        EXPECT_GT(Decibels(out.amplitude / 0.5), -1.0);
        EXPECT_LT(Decibels(out.amplitude / 0.5), 0.1);
        EXPECT_NEAR(out.phase, 0.0, 0.01);
    }
}

TEST(Resample, SourcesAtDifferentRatesStayAligned) {
    // A click at one second of a 44.1 kHz source lands on the click at one
    // second of a 48 kHz source, each on its own mixer channel.
    std::vector<float> slow(44100 * 2, 0.0f), fast(48000 * 2, 0.0f);
    slow[44100] = 1.0f;
    fast[48000] = 1.0f;
    WavStream a(1, slow, 44100), b(1, fast, 48000);
    Mixer mixer(48000, 2);
    ASSERT_TRUE(BASS_Mixer_StreamAddChannel(mixer.handle(), a.handle(), BASS_MIXER_CHAN_MATRIX));
    ASSERT_TRUE(BASS_Mixer_StreamAddChannel(mixer.handle(), b.handle(), BASS_MIXER_CHAN_MATRIX));
    const float left[] = {1.0f, 0.0f}, right[] = {0.0f, 1.0f};
    ASSERT_TRUE(BASS_Mixer_ChannelSetMatrix(a.handle(), left));
    ASSERT_TRUE(BASS_Mixer_ChannelSetMatrix(b.handle(), right));
    const auto mixed = ReadToEnd(mixer.handle(), 2);
    ASSERT_EQ(mixed.size(), 2u * 96000);
    auto peak = [&](uint32_t channel) {
        size_t best = 0;
        for (size_t i = 0; i < mixed.size() / 2; ++i)
            if (std::fabs(mixed[i * 2 + channel]) > std::fabs(mixed[best * 2 + channel])) best = i;
        return best;
    };
    EXPECT_EQ(peak(0), 48000u);
    EXPECT_EQ(peak(1), 48000u);
}

}  // namespace
