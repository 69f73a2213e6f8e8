// Splitters through the C entry points, over in-place float WAV images and
// one decoded FLAC file.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "audio_streams.h"
#include "fixtures.h"
#include "vorimend_audio.h"

namespace {

using vmtest::kDecodeFloat;
using vmtest::ReadFrames;
using vmtest::ReadToEnd;
using vmtest::WavStream;

// Reads chosen channels of a source through splitters and compares them with the same channels
// picked out of the original samples by Pick. Splitters of one source draw on a shared buffer, so
// they can be read in turn or from several threads, but one that falls too far behind loses data.
// A splitter starts where its source stands and can't seek itself; moving or reading the source
// moves what the splitter delivers next. For that reason the loader tests rewind the source before
// they create each splitter.
constexpr uint32_t kRate = 8000;

// The given channels of interleaved samples, interleaved in that order.
std::vector<float> Pick(const std::vector<float>& samples, uint32_t channels,
                        const std::vector<int>& map, size_t fromFrame = 0) {
    // The map may repeat and reorder channels: stereo a b c d with map {1, 0} gives b a d c.
    // fromFrame counts frames of the source, not samples.
    std::vector<float> out;
    for (size_t i = fromFrame; i < samples.size() / channels; ++i)
        for (int c : map) out.push_back(samples[i * channels + size_t(c)]);
    return out;
}

// Offsets and counts are in samples, which equal frames only because the callers pass mono data.
std::vector<float> Slice(const std::vector<float>& v, size_t from, size_t count) {
    return {v.begin() + ptrdiff_t(from), v.begin() + ptrdiff_t(from + count)};
}

// `map` ended by -1, as the entry point takes it.
HSTREAM Split(DWORD source, std::vector<int> map) {
    // The map is taken by value, so the end mark doesn't change the caller's list, whose size is
    // used as the channel count.
    map.push_back(-1);
    return BASS_Split_StreamCreate(source, kDecodeFloat, map.data());
}

TEST(Splitter, DeliversTheMappedChannelsInMapOrder) {
    struct Case {
        uint32_t channels;
        std::vector<int> map;
    };
    // Besides single channels these cover reordering, repeats and maps with more entries than the
    // source has channels.
    const Case cases[] = {
        {2, {0}},       {2, {1}},
        {2, {1, 0}},    {2, {0, 1}},
        {2, {1, 1, 0}}, {6, {5}},
        {6, {3, 0, 5}}, {6, {0, 1, 2, 3, 4, 5}},
        {1, {0, 0}},    {6, {5, 4, 3, 2, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.map) + " of " + std::to_string(c.channels));
        // One frame more than three blocks of 1000, so the last read is a short one.
        const auto samples = vmtest::Sines(kRate, c.channels, 3001);
        WavStream source(c.channels, samples);
        HSTREAM split = Split(source.handle(), c.map);
        ASSERT_NE(split, 0u) << BASS_ErrorGetCode();

        BASS_CHANNELINFO info;
        ASSERT_TRUE(BASS_ChannelGetInfo(split, &info));
        EXPECT_EQ(info.freq, kRate);
        EXPECT_EQ(info.chans, c.map.size());
        EXPECT_STREQ(VmAudio_ChannelCodecName(split), "splitter");
        // Length counts the splitter's own channels: map {1, 1, 0} gives 3001 * 3 * 4 = 36012
        // bytes, whatever the source's width.
        EXPECT_EQ(BASS_ChannelGetLength(split, BASS_POS_BYTE), 3001 * c.map.size() * 4);

        EXPECT_EQ(ReadToEnd(split, info.chans, 1000), Pick(samples, c.channels, c.map));
        EXPECT_EQ(BASS_ChannelGetPosition(split, BASS_POS_BYTE), 3001 * c.map.size() * 4);
        EXPECT_EQ(BASS_ChannelIsActive(split), DWORD(BASS_ACTIVE_STOPPED));
        EXPECT_EQ(ReadFrames(split, info.chans, 10).size(), 0u);
        EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ENDED);
    }
}

TEST(Splitter, StartsWhereTheSourceStandsAndCannotSeek) {
    const auto samples = vmtest::Sines(kRate, 2, 5000);
    WavStream source(2, samples);
    // 1200 stereo float frames of 8 bytes each.
    ASSERT_TRUE(BASS_ChannelSetPosition(source.handle(), 1200 * 8, BASS_POS_BYTE));
    HSTREAM split = Split(source.handle(), {1});
    ASSERT_NE(split, 0u);
    // Only what the source had left counts: 5000 - 1200 = 3800 mono frames. The splitter's own
    // position still starts at 0.
    EXPECT_EQ(BASS_ChannelGetLength(split, BASS_POS_BYTE), 3800u * 4);
    EXPECT_EQ(BASS_ChannelGetPosition(split, BASS_POS_BYTE), 0u);
    EXPECT_FALSE(BASS_ChannelSetPosition(split, 0, BASS_POS_BYTE));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_NOTAVAIL);
    EXPECT_EQ(ReadToEnd(split, 1, 999), Pick(samples, 2, {1}, 1200));
}

TEST(Splitter, SplittersOfOneSourceEachGetAllOfIt) {
    const auto samples = vmtest::Sines(kRate, 3, 10000);
    WavStream source(3, samples);
    const std::vector<std::vector<int>> maps = {{0}, {2, 1}, {0, 1, 2}};
    // Different block sizes keep the splitters at different places, though
    // never further apart than the two seconds a source's splitters share.
    const size_t blocks[] = {700, 1300, 4096};
    std::vector<HSTREAM> splits;
    for (const auto& map : maps) splits.push_back(Split(source.handle(), map));
    std::vector<std::vector<float>> got(maps.size());
    // Goes on until a whole round delivers nothing, because the splitter with large blocks
    // finishes early and returns empty blocks while the others catch up.
    for (bool more = true; more;) {
        more = false;
        for (size_t s = 0; s < splits.size(); ++s) {
            auto block = ReadFrames(splits[s], uint32_t(maps[s].size()), blocks[s]);
            got[s].insert(got[s].end(), block.begin(), block.end());
            more = more || !block.empty();
        }
    }
    for (size_t s = 0; s < maps.size(); ++s) EXPECT_EQ(got[s], Pick(samples, 3, maps[s])) << s;
}

TEST(Splitter, SplittersOfOneSourceCanBeReadFromSeveralThreads) {
    // Shorter than the two seconds the splitters share, so however the
    // threads run, nobody falls behind far enough to lose data.
    const auto samples = vmtest::Sines(kRate, 4, 2 * kRate - 1);
    WavStream source(4, samples);
    std::vector<HSTREAM> splits;
    for (int c = 0; c < 4; ++c) splits.push_back(Split(source.handle(), {c}));
    // Sized before the threads start, so that each one assigns its own element and the vector
    // never moves.
    std::vector<std::vector<float>> got(splits.size());
    std::vector<std::thread> threads;
    for (size_t s = 0; s < splits.size(); ++s)
        threads.emplace_back([&, s] { got[s] = ReadToEnd(splits[s], 1, 100 + 37 * s); });
    for (auto& t : threads) t.join();
    for (int c = 0; c < 4; ++c) EXPECT_EQ(got[size_t(c)], Pick(samples, 4, {c})) << c;
}

TEST(Splitter, FollowsTheSourceWhenItIsMovedOrReadElsewhere) {
    const auto samples = vmtest::Sines(kRate, 2, 6000);
    const auto left = Pick(samples, 2, {0});
    WavStream source(2, samples);
    HSTREAM split = Split(source.handle(), {0});
    EXPECT_EQ(ReadFrames(split, 1, 100), Slice(left, 0, 100));
    ASSERT_TRUE(BASS_ChannelSetPosition(source.handle(), 3000 * 8, BASS_POS_BYTE));
    // The splitter had delivered 100 frames, yet it goes on at frame 3000, where the source was
    // moved.
    EXPECT_EQ(ReadFrames(split, 1, 100), Slice(left, 3000, 100));
    // Takes frames 3100 to 3599 from the source directly, so the splitter never sees them.
    EXPECT_EQ(ReadFrames(source.handle(), 2, 500).size(), 1000u);
    EXPECT_EQ(ReadToEnd(split, 1, 1000), Slice(left, 3600, 2400));
    // Position counts the frames delivered, 100 + 100 + 2400, and not the place in the source.
    EXPECT_EQ(BASS_ChannelGetPosition(split, BASS_POS_BYTE), 2600u * 4);
}

// How the loader takes a file apart: for each channel, rewind the source and
// pull that channel through a new splitter in large blocks.
void ExpectLoaderPatternDeliversEachChannel(HSTREAM source, const std::vector<float>& samples,
                                            uint32_t channels) {
    // 2621440 mono frames, more than either test source holds, so the first read already asks for
    // the whole channel.
    constexpr size_t kLoaderBlockFrames = 10 * 1024 * 1024 / sizeof(float);
    HSTREAM previous = 0;
    for (uint32_t c = 0; c < channels; ++c) {
        SCOPED_TRACE(c);
        // Has to come before the split: the previous splitter left the source at its end, and a
        // new one starts where the source stands.
        ASSERT_TRUE(BASS_ChannelSetPosition(source, 0, BASS_POS_BYTE));
        HSTREAM split = Split(source, {int(c)});
        ASSERT_NE(split, 0u);
        EXPECT_EQ(ReadToEnd(split, 1, kLoaderBlockFrames), Pick(samples, channels, {int(c)}));
        // The rewind for this channel does not revive the splitter before.
        if (previous) {
            EXPECT_EQ(BASS_ChannelIsActive(previous), DWORD(BASS_ACTIVE_STOPPED));
            EXPECT_EQ(ReadFrames(previous, 1, 10).size(), 0u);
        }
        previous = split;
    }
}

TEST(Splitter, LoaderPatternDeliversEachChannelOfAWavImage) {
    const auto samples = vmtest::Sines(kRate, 6, 12345);
    WavStream source(6, samples);
    ExpectLoaderPatternDeliversEachChannel(source.handle(), samples, 6);
}

TEST(Splitter, LoaderPatternDeliversEachChannelOfAFlacFile) {
    vmtest::TempDir dir;
    const std::string wav = dir.file("in.wav"), flac = dir.file("in.flac");
    vmtest::WriteFile(wav, vmtest::Pcm16WavImage(44100, 2, vmtest::Sines(44100, 2, 100000)));
    ASSERT_TRUE(vmtest::FfmpegEncode(wav, flac, "-c:a flac"));
    // The expected samples are decoded from the same FLAC file, since rounding to 16 bits has
    // already changed the sines.
    const vmtest::Decoded decoded = vmtest::FfmpegDecode(flac);
    ASSERT_EQ(decoded.frames(), 100000u);
    HSTREAM source = BASS_StreamCreateFile(FALSE, flac.c_str(), 0, 0, kDecodeFloat);
    ASSERT_NE(source, 0u) << BASS_ErrorGetCode();
    ExpectLoaderPatternDeliversEachChannel(source, decoded.samples, 2);
    BASS_StreamFree(source);
}

TEST(Splitter, ALaggingSplitterSkipsAheadInsteadOfBufferingWithoutBound) {
    // Six seconds, three times what the splitters share, so the unread one is sure to fall out of
    // the buffer.
    constexpr size_t kFrames = 6 * kRate;
    const auto samples = vmtest::Sines(kRate, 2, kFrames);
    WavStream source(2, samples);
    HSTREAM ahead = Split(source.handle(), {0});
    HSTREAM behind = Split(source.handle(), {1});
    // Drains the source completely while the other splitter has read nothing.
    EXPECT_EQ(ReadToEnd(ahead, 1, 500), Pick(samples, 2, {0}));

    // The laggard lost what fell out of the shared buffer and continues with
    // an unbroken tail of the source.
    const auto tail = ReadToEnd(behind, 1, 500);
    // Between 15500 and 16000 frames remain; the slack of 500 is one block of the leading
    // splitter.
    EXPECT_GE(tail.size(), 2 * kRate - 500);
    EXPECT_LE(tail.size(), 2 * kRate);
    // Lined up from the end of the source: a tail of 16000 frames must start at frame 32000 and
    // have no gap.
    EXPECT_EQ(tail, Pick(samples, 2, {1}, kFrames - tail.size()));
}

TEST(Splitter, BadMapsAndFreedSourcesAreRefused) {
    WavStream source(2, vmtest::Sines(kRate, 2, 100));
    // An empty map, a channel one past the last, a good entry before a bad one, and negative
    // numbers other than the end mark.
    for (const auto& map : std::vector<std::vector<int>>{{}, {2}, {0, 2}, {-2}, {1, -5}}) {
        SCOPED_TRACE(::testing::PrintToString(map));
        EXPECT_EQ(Split(source.handle(), map), 0u);
        EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ILLPARAM);
    }
    const HSTREAM freed = source.handle();
    BASS_StreamFree(freed);
    // The map is valid for the old source, so the handle error can only come from the freed
    // handle.
    EXPECT_EQ(Split(freed, {0}), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
}

}  // namespace
