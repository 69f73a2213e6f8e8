// Decoding mixers through the C entry points, with in-place float WAV images
// (and splitters of them) as sources.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "audio_streams.h"
#include "fixtures.h"
#include "vorimend_audio.h"

namespace {

using vmtest::kDecodeFloat;
using vmtest::ReadFrames;
using vmtest::WavStream;

// Builds mixers from small sources with known samples, reads the mix back and compares it with
// values worked out by hand. Reading a mixer pulls frames from its sources, and the flags given
// when a source is added choose between the default routing and a matrix, which is set afterwards.
// BASS_MIXER_END decides whether the mix stops with its sources or goes on as silence. The later
// tests cover lifetime: what happens when a source or a mixer is freed first, and which additions
// are refused.
constexpr uint32_t kRate = 8000;

// Owns one mixer handle and frees it at the end of the scope, which also releases its sources for
// another mixer. Copying is deleted because two owners would free the same handle. Creation isn't
// checked here, so a failure shows up when the first source is added.
class Mixer {
  public:
    Mixer(uint32_t channels, DWORD flags, uint32_t rate = kRate)
        : handle_(BASS_Mixer_StreamCreate(rate, channels, flags | kDecodeFloat)) {}
    ~Mixer() { BASS_StreamFree(handle_); }
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;
    HSTREAM handle() const { return handle_; }

  private:
    HSTREAM handle_;
};

// Source frame k holds 1 in channel k and 0 elsewhere, so mixer frame k shows
// column k of the routing.
std::vector<float> Impulses(uint32_t channels) {
    // One frame per channel, so 6 channels give 6 frames of 6 samples.
    std::vector<float> samples(size_t(channels) * channels, 0.0f);
    for (uint32_t k = 0; k < channels; ++k) samples[size_t(k) * channels + k] = 1.0f;
    return samples;
}

TEST(Mixer, DefaultRouting) {
    const float h = 0.70710678f;  // -3 dB
    // Each factor is one over the sum of the gains in an output row, so a fold-down of full-scale
    // input can't exceed full scale. For 5.1 that is 1 / (1 + 0.7071 + 0.7071) = 0.4142. LFE gets
    // no gain and is not in the sum.
    const float s51 = 1.0f / (1.0f + 2 * h), s40 = 1.0f / (1.5f + h);
    const float s61 = 1.0f / (1.0f + h + h + 0.5f), s71 = 1.0f / (1.0f + 3 * h);
    struct Case {
        uint32_t in, out;
        std::vector<std::vector<float>> rows;  // one per mixer channel
    };
    // Each row lists the gains of all source channels for one mixer channel; {2, 1, {{0.5f,
    // 0.5f}}} is the mean of left and right.
    const Case cases[] = {
        {2, 2, {{1, 0}, {0, 1}}},
        {3, 3, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
        {1, 1, {{1}}},
        {1, 2, {{1}, {1}}},
        {1, 6, {{1}, {1}, {1}, {1}, {1}, {1}}},
        {2, 1, {{0.5f, 0.5f}}},
        {6, 1, {std::vector<float>(6, 1 / 6.0f)}},
        // 2.1: FL FR LFE
        {3, 2, {{1, 0, 0}, {0, 1, 0}}},
        // 4.0: FL FR FC BC
        {4, 2, {{s40, 0, h * s40, .5f * s40}, {0, s40, h * s40, .5f * s40}}},
        // 5.1: FL FR FC LFE BL BR
        {6, 2, {{s51, 0, h * s51, 0, h * s51, 0}, {0, s51, h * s51, 0, 0, h * s51}}},
        // 6.1: FL FR FC LFE BC SL SR
        {7,
         2,
         {{s61, 0, h * s61, 0, .5f * s61, h * s61, 0},
          {0, s61, h * s61, 0, .5f * s61, 0, h * s61}}},
        // 7.1: FL FR FC LFE BL BR SL SR
        {8,
         2,
         {{s71, 0, h * s71, 0, h * s71, 0, h * s71, 0},
          {0, s71, h * s71, 0, 0, h * s71, 0, h * s71}}},
        // No layout to fold by: channel k to output k.
        {2, 4, {{1, 0}, {0, 1}, {0, 0}, {0, 0}}},
        {6, 4, {{1, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0}, {0, 0, 1, 0, 0, 0}, {0, 0, 0, 1, 0, 0}}},
        {10, 2, {{1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0, 0, 0, 0, 0}}},
    };
    // Without routing flags, with DOWNMIX, and with MATRIX before any matrix is set.
    for (DWORD flags : {DWORD(0), DWORD(BASS_MIXER_CHAN_DOWNMIX), DWORD(BASS_MIXER_CHAN_MATRIX)})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.in) + " -> " + std::to_string(c.out) + " flags " +
                         std::to_string(flags));
            WavStream source(c.in, Impulses(c.in));
            // END stops the mix after the c.in impulse frames although 100 are asked for; without
            // it silence would fill the rest and the size check would fail.
            Mixer mixer(c.out, BASS_MIXER_END);
            ASSERT_TRUE(BASS_Mixer_StreamAddChannel(mixer.handle(), source.handle(), flags));
            const auto mixed = ReadFrames(mixer.handle(), c.out, 100);
            ASSERT_EQ(mixed.size(), size_t(c.in) * c.out);
            // The source channel selects the frame and the mixer channel the place within it. For
            // 6 -> 2, the gain from channel 2 to the right is sample 2 * 2 + 1 = 5.
            for (uint32_t row = 0; row < c.out; ++row)
                for (uint32_t col = 0; col < c.in; ++col)
                    EXPECT_NEAR(mixed[size_t(col) * c.out + row], c.rows[row][col], 1e-6)
                        << "to " << row << " from " << col;
        }
}

TEST(Mixer, MonoSplittersWithOneHotMatricesRebuildTheInterleavedFile) {
    // How a file is saved: every channel as a mono stream, each routed to its
    // own mixer channel, read back in 1 MiB blocks.
    constexpr uint32_t kChannels = 5;
    const auto samples = vmtest::Sines(kRate, kChannels, 70000);
    WavStream source(kChannels, samples);
    Mixer mixer(kChannels, BASS_MIXER_END);
    for (int c = 0; c < int(kChannels); ++c) {
        // One channel number, then the -1 that ends the list.
        const int map[] = {c, -1};
        HSTREAM split = BASS_Split_StreamCreate(source.handle(), kDecodeFloat, map);
        ASSERT_NE(split, 0u);
        ASSERT_TRUE(BASS_Mixer_StreamAddChannel(mixer.handle(), split,
                                                BASS_MIXER_CHAN_MATRIX | BASS_STREAM_AUTOFREE));
        // A matrix has one row per mixer channel and one column per source channel, so a mono
        // source takes five values here. Channel 2 gives {0, 0, 1, 0, 0}.
        std::vector<float> oneHot(kChannels, 0.0f);
        oneHot[size_t(c)] = 1.0f;
        // Has to follow the add: a source that is in no mixer is refused a matrix.
        ASSERT_TRUE(BASS_Mixer_ChannelSetMatrix(split, oneHot.data()));
    }
    std::vector<float> mixed;
    for (;;) {
        // A block is 1048576 / 20 = 52428 frames, so the 70000 arrive as one full block, a short
        // one of 17572 and then an empty one that ends the loop.
        const auto block = ReadFrames(mixer.handle(), kChannels, 1024 * 1024 / (4 * kChannels));
        if (block.empty()) break;
        mixed.insert(mixed.end(), block.begin(), block.end());
    }
    // Exact equality, since weights of 1 and 0 must not alter a sample.
    EXPECT_EQ(mixed, samples);
}

TEST(Mixer, MatrixWeightsScaleAndSum) {
    WavStream a(1, std::vector<float>(50, 0.5f));
    WavStream b(2, std::vector<float>(100, 0.25f));  // 50 frames of (0.25, 0.25)
    Mixer mixer(2, 0);
    ASSERT_TRUE(BASS_Mixer_StreamAddChannel(mixer.handle(), a.handle(), BASS_MIXER_CHAN_MATRIX));
    ASSERT_TRUE(BASS_Mixer_StreamAddChannel(mixer.handle(), b.handle(), BASS_MIXER_CHAN_MATRIX));
    const float toRightOnly[] = {0.0f, 2.0f};
    // By rows, left = 0.5 * right input and right = -1 * left input, which gives 0.125 and -0.25.
    const float swapAndHalve[] = {0.0f, 0.5f, /**/ -1.0f, 0.0f};
    ASSERT_TRUE(BASS_Mixer_ChannelSetMatrix(a.handle(), toRightOnly));
    ASSERT_TRUE(BASS_Mixer_ChannelSetMatrix(b.handle(), swapAndHalve));
    const auto mixed = ReadFrames(mixer.handle(), 2, 10);
    for (size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(mixed[2 * i], 0.125f);
        // Both sources add up here: 2 * 0.5 from the mono one and -0.25 from the stereo one. These
        // values are exact in binary, so no tolerance is needed.
        EXPECT_EQ(mixed[2 * i + 1], 1.0f - 0.25f);
    }
}

TEST(Mixer, ReadsEachSourceFromWhereItStands) {
    std::vector<float> ramp(100);
    // Dividing by a power of two keeps each step exact, so the mix can be compared without a
    // tolerance.
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = float(i) / 128.0f;
    WavStream source(1, ramp);
    // Positions are in bytes: 60 mono frames of 4 bytes. Adding the source must not rewind it, so
    // 40 frames remain to be mixed.
    ASSERT_TRUE(BASS_ChannelSetPosition(source.handle(), 60 * 4, BASS_POS_BYTE));
    Mixer mixer(1, BASS_MIXER_END);
    ASSERT_TRUE(BASS_Mixer_StreamAddChannel(mixer.handle(), source.handle(), 0));
    EXPECT_EQ(ReadFrames(mixer.handle(), 1, 100),
              std::vector<float>(ramp.begin() + 60, ramp.end()));
}

TEST(Mixer, SetMatrixNeedsASourceAddedForIt) {
    WavStream loose(1, std::vector<float>(10));
    WavStream plain(1, std::vector<float>(10));
    Mixer mixer(2, 0);
    ASSERT_TRUE(
        BASS_Mixer_StreamAddChannel(mixer.handle(), plain.handle(), BASS_MIXER_CHAN_DOWNMIX));
    // The right shape for a mono source in a stereo mixer, so the refusals below can only come
    // from the handle.
    const float matrix[] = {1.0f, 0.0f};
    struct Case {
        DWORD handle;
        int error;
    };
    // A source in no mixer and a null handle both give a handle error, while one added without the
    // MATRIX flag is known but has no matrix to set.
    for (const Case& c : {Case{loose.handle(), BASS_ERROR_HANDLE},
                          Case{plain.handle(), BASS_ERROR_NOTAVAIL}, Case{0, BASS_ERROR_HANDLE}}) {
        EXPECT_FALSE(BASS_Mixer_ChannelSetMatrix(c.handle, matrix));
        EXPECT_EQ(BASS_ErrorGetCode(), c.error);
    }
}

TEST(Mixer, EndsWithItsSourcesOnlyWhenAskedTo) {
    // Sources of 100 and 250 frames: the short one adds silence after its end.
    WavStream shorter(1, std::vector<float>(100, 0.25f));
    WavStream longer(1, std::vector<float>(250, 0.5f));
    {
        // The inner scope frees this mixer, so that both sources can join the next one.
        Mixer mixer(1, BASS_MIXER_END);
        ASSERT_TRUE(BASS_Mixer_StreamAddChannel(mixer.handle(), shorter.handle(), 0));
        ASSERT_TRUE(BASS_Mixer_StreamAddChannel(mixer.handle(), longer.handle(), 0));
        const auto mixed = ReadFrames(mixer.handle(), 1, 400);
        ASSERT_EQ(mixed.size(), 250u);
        // Frame 99 is the last with both sources, 0.25 + 0.5; from frame 100 only the longer one
        // is heard.
        EXPECT_EQ(mixed[99], 0.75f);
        EXPECT_EQ(mixed[100], 0.5f);
        EXPECT_EQ(mixed[249], 0.5f);
        EXPECT_EQ(BASS_ChannelGetPosition(mixer.handle(), BASS_POS_BYTE), 250u * 4);
        EXPECT_EQ(BASS_ChannelIsActive(mixer.handle()), DWORD(BASS_ACTIVE_STOPPED));
        EXPECT_TRUE(ReadFrames(mixer.handle(), 1, 10).empty());
        EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ENDED);
    }
    // The first mixer read both sources to their end, and a new mixer starts from where they
    // stand.
    ASSERT_TRUE(BASS_ChannelSetPosition(shorter.handle(), 0, BASS_POS_BYTE));
    ASSERT_TRUE(BASS_ChannelSetPosition(longer.handle(), 0, BASS_POS_BYTE));
    {
        Mixer mixer(1, 0);
        ASSERT_TRUE(BASS_Mixer_StreamAddChannel(mixer.handle(), shorter.handle(), 0));
        ASSERT_TRUE(BASS_Mixer_StreamAddChannel(mixer.handle(), longer.handle(), 0));
        const auto mixed = ReadFrames(mixer.handle(), 1, 400);
        ASSERT_EQ(mixed.size(), 400u);
        EXPECT_EQ(mixed[249], 0.5f);
        EXPECT_EQ(mixed[250], 0.0f);
        EXPECT_EQ(mixed[399], 0.0f);
        // Without END the mixer counts as playing even though both sources have run out.
        EXPECT_EQ(BASS_ChannelIsActive(mixer.handle()), DWORD(BASS_ACTIVE_PLAYING));
        EXPECT_EQ(ReadFrames(mixer.handle(), 1, 10), std::vector<float>(10, 0.0f));
    }
    // Without sources: ended at once with END, endless silence without.
    Mixer emptyEnding(2, BASS_MIXER_END);
    // Reported as stopped before any read, so a caller that polls the state need not read first.
    EXPECT_EQ(BASS_ChannelIsActive(emptyEnding.handle()), DWORD(BASS_ACTIVE_STOPPED));
    EXPECT_TRUE(ReadFrames(emptyEnding.handle(), 2, 10).empty());
    Mixer emptySilent(2, 0);
    EXPECT_EQ(ReadFrames(emptySilent.handle(), 2, 10), std::vector<float>(20, 0.0f));
}

TEST(Mixer, AFreedSourceCountsAsEnded) {
    // Held by pointer so that the source can be freed while the mixer is still using it.
    auto a = std::make_unique<WavStream>(1, std::vector<float>(1000, 0.25f));
    WavStream b(1, std::vector<float>(1000, 0.5f));
    Mixer mixer(1, BASS_MIXER_END);
    ASSERT_TRUE(BASS_Mixer_StreamAddChannel(mixer.handle(), a->handle(), 0));
    ASSERT_TRUE(BASS_Mixer_StreamAddChannel(mixer.handle(), b.handle(), 0));
    EXPECT_EQ(ReadFrames(mixer.handle(), 1, 10), std::vector<float>(10, 0.75f));
    // The mix carries on with the other source alone, dropping from 0.75 to 0.5.
    a.reset();
    EXPECT_EQ(ReadFrames(mixer.handle(), 1, 10), std::vector<float>(10, 0.5f));
    BASS_CHANNELINFO info;
    ASSERT_TRUE(BASS_ChannelGetInfo(b.handle(), &info));
    ASSERT_TRUE(BASS_StreamFree(b.handle()));
    // The mixer still holds the source, but its handle is gone.
    EXPECT_FALSE(BASS_ChannelGetInfo(b.handle(), &info));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
    // Only 20 of the 1000 frames have been read, so the mixer stops because its sources are freed
    // and not because their data ran out.
    EXPECT_EQ(BASS_ChannelIsActive(mixer.handle()), DWORD(BASS_ACTIVE_STOPPED));
    EXPECT_TRUE(ReadFrames(mixer.handle(), 1, 10).empty());
}

TEST(Mixer, AutoFreeSourcesGoWithTheMixer) {
    for (DWORD flags : {DWORD(0), DWORD(BASS_STREAM_AUTOFREE)}) {
        SCOPED_TRACE(flags);
        WavStream source(1, std::vector<float>(10));
        // A bare handle, because the mixer has to be freed before the source is examined.
        HSTREAM mixer = BASS_Mixer_StreamCreate(kRate, 1, kDecodeFloat);
        ASSERT_TRUE(BASS_Mixer_StreamAddChannel(mixer, source.handle(), flags));
        ASSERT_TRUE(BASS_StreamFree(mixer));
        BASS_CHANNELINFO info;
        // Without the flag the source outlives the mixer and its handle still works; with it the
        // handle is gone.
        EXPECT_EQ(BASS_ChannelGetInfo(source.handle(), &info), flags ? FALSE : TRUE);
    }
}

TEST(Mixer, RefusesWhatItCannotMix) {
    WavStream source(2, std::vector<float>(20));
    WavStream other(2, std::vector<float>(20));
    Mixer outer(2, 0), inner(2, 0), third(2, 0);
    // Builds the chain source -> inner -> outer that the loop cases below try to close.
    ASSERT_TRUE(BASS_Mixer_StreamAddChannel(inner.handle(), source.handle(), 0));
    ASSERT_TRUE(BASS_Mixer_StreamAddChannel(outer.handle(), inner.handle(), 0));
    const int left[] = {0, -1};
    // Reads from outer, which reads from inner, so adding it to inner would make a loop through a
    // splitter.
    HSTREAM splitOfOuter = BASS_Split_StreamCreate(outer.handle(), kDecodeFloat, left);
    ASSERT_NE(splitOfOuter, 0u);
    struct Case {
        const char* what;
        DWORD mixer, source;
        int error;
    };
    // In the middle three ALREADY cases a read of the mixer would end up asking the same mixer for
    // data. Handle errors are kept apart from these.
    const Case cases[] = {
        {"in a mixer already", third.handle(), source.handle(), BASS_ERROR_ALREADY},
        {"itself", third.handle(), third.handle(), BASS_ERROR_ALREADY},
        {"its own container", inner.handle(), outer.handle(), BASS_ERROR_ALREADY},
        {"a splitter of its container", inner.handle(), splitOfOuter, BASS_ERROR_ALREADY},
        {"not a mixer", source.handle(), other.handle(), BASS_ERROR_HANDLE},
        {"no source", third.handle(), 0, BASS_ERROR_HANDLE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(BASS_Mixer_StreamAddChannel(c.mixer, c.source, 0));
        EXPECT_EQ(BASS_ErrorGetCode(), c.error);
    }
    struct Shape {
        DWORD freq, chans;
    };
    // A rate of zero, no channels, and 33 channels.
    for (const Shape& s : {Shape{0, 2}, Shape{kRate, 0}, Shape{kRate, 33}}) {
        EXPECT_EQ(BASS_Mixer_StreamCreate(s.freq, s.chans, 0), 0u);
        EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ILLPARAM);
    }
    // A source at another rate is resampled rather than refused.
    WavStream otherRate(2, std::vector<float>(20), kRate * 2);
    EXPECT_TRUE(BASS_Mixer_StreamAddChannel(third.handle(), otherRate.handle(), 0));
    // Once its mixer is gone a source may join another.
    HSTREAM again = BASS_Mixer_StreamCreate(kRate, 2, kDecodeFloat);
    WavStream freeAgain(2, std::vector<float>(20));
    ASSERT_TRUE(BASS_Mixer_StreamAddChannel(again, freeAgain.handle(), 0));
    // The source was added without AUTOFREE, so it survives this call and is free to join another
    // mixer.
    ASSERT_TRUE(BASS_StreamFree(again));
    EXPECT_TRUE(BASS_Mixer_StreamAddChannel(third.handle(), freeAgain.handle(), 0));
    EXPECT_STREQ(VmAudio_ChannelCodecName(third.handle()), "mixer");
    // A mixer refuses to seek, even to 0; a new pass needs its sources rewound and a new mixer.
    EXPECT_FALSE(BASS_ChannelSetPosition(third.handle(), 0, BASS_POS_BYTE));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_NOTAVAIL);
}

}  // namespace
