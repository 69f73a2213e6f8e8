// The distortion scanner on small hand-made channels, where every step of the
// walk can be followed by hand, and on clicks put into a real file.
#include "app/detect/distortion_scanner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "app/detect/bad_sample_error.h"
#include "app/document/audio_startup.h"
#include "app/document/loader.h"
#include "channel_fixture.h"
#include "fixtures.h"
#include "vorimend/numeric.h"

namespace {

using vm::TSamplePoints;

struct Parameters {
    float checkSampleDifference = 0.05f;
    int32_t forwardCheckSampleCount = 5;
    float forwardCheckSampleSumDifference = 0.5f;
    float checkSampleDifferenceContinue = 0.05f;
    int32_t maxDistortionLength = 100;
};

std::vector<TSamplePoints> Scan(vm::TVorimendStream& stream, const Parameters& p) {
    vm::NullProgress progress;
    vm::FindDistortions(stream, p.checkSampleDifference, p.forwardCheckSampleCount,
                        p.forwardCheckSampleSumDifference, p.checkSampleDifferenceContinue,
                        p.maxDistortionLength, progress);
    return vmtest::Records(*stream.Distortions);
}

std::vector<TSamplePoints> Scan(const std::vector<float>& samples, const Parameters& p) {
    auto stream = vmtest::Channel(samples);
    return Scan(*stream, p);
}

Parameters With(float checkDifference, int32_t forwardCount, float forwardSum,
                float continueDifference, int32_t maxLength) {
    return {checkDifference, forwardCount, forwardSum, continueDifference, maxLength};
}

const Parameters Defaults;

struct Case {
    const char* name;
    std::vector<float> samples;
    Parameters parameters;
    std::vector<TSamplePoints> expected;
};

TEST(FindDistortions, HandMadeChannels) {
    const Case cases[] = {
        // The jump must be larger than Check sample difference.
        {"jump equal to the threshold",
         {0, 0.75f, 0.75f, 0, 0, 0},
         With(0.75f, 5, 0.5f, 0.05f, 100),
         {}},
        {"jump just above the threshold",
         {0, 0.75f, 0.75f, 0, 0, 0},
         With(0.7499f, 5, 0.5f, 0.05f, 100),
         {{1, 0, 3, 0}}},
        // The listed length is PositionEnd - PositionStart and must stay below the maximum.
        {"stretch exactly the maximal length",
         {0, 0.75f, 0.75f, 0, 0, 0},
         With(0.05f, 5, 0.5f, 0.05f, 2),
         {}},
        {"stretch one below the maximal length",
         {0, 0.75f, 0.75f, 0, 0, 0},
         With(0.05f, 5, 0.5f, 0.05f, 3),
         {{1, 0, 3, 0}}},
        // Above 0.5 the forward check is not made: a perfectly smooth tail
        // still counts. At 0.5 (below three times 0.2) it is made, and fails.
        {"jump above 0.5 with a smooth tail",
         {0, 0.6f, 0.6f, 0.6f, 0.6f, 0.6f, 0.6f, 0, 0, 0},
         With(0.2f, 5, 0.5f, 0.05f, 100),
         {{1, 0, 7, 0}}},
        {"jump of 0.5 with a smooth tail",
         {0, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0, 0, 0},
         With(0.2f, 5, 0.5f, 0.05f, 100),
         {}},
        // With no differences to add the forward sum is 0.
        {"forward check count 0", {0, 0.1f, 0.1f, 0, 0, 0}, With(0.05f, 0, 0.5f, 0.05f, 100), {}},
        {"forward check count 0, sum limit 0",
         {0, 0.1f, 0.1f, 0, 0, 0},
         With(0.05f, 0, 0.0f, 0.05f, 100),
         {{1, 0, 3, 0}}},
        // After a passed forward check the end search starts one sample later,
        // so the first damaged sample cannot end the stretch...
        {"checked jump ends no earlier than its second sample",
         {0, 0.1f, 0.3f, 0.3f, 0, 0, 0},
         With(0.05f, 0, 0.0f, 0.2f, 100),
         {{1, 0, 4, 0}}},
        // ...while an unchecked jump may end on its own first sample.
        {"unchecked jump ending at once",
         {0, 0.16f, 0.9f, 0, 0, 0},
         With(0.05f, 0, 0.0f, 0.2f, 100),
         {{1, 0, 1, 0.9f}}},
        // The jump back inside the stretch is part of it, listed or not.
        {"second jump inside a stretch",
         {0.1f, 0.9f, 0.9f, -0.8f, -0.8f, 0.1f, 0.1f, 0.1f, 0.1f},
         Defaults,
         {{1, 0.1f, 5, 0.1f}}},
        {"second jump inside a too long stretch",
         {0.1f, 0.9f, 0.9f, -0.8f, -0.8f, 0.1f, 0.1f, 0.1f, 0.1f},
         With(0.05f, 5, 0.5f, 0.05f, 4),
         {}},
        // A candidate that never comes back moves the scan on by one sample
        // only: the next jump is still examined.
        {"candidate that never comes back",
         {0, 0.9f, 0.9f, 0.2f, 0.9f, 0.9f, 0.9f},
         Defaults,
         {{3, 0.9f, 4, 0.9f}}},
        // The forward sum near the end is cut at the channel's last sample:
        // steps 0.6, 0.7 and 0 are all there is, and they pass.
        {"forward check cut at the last sample", {0, 0.1f, 0.7f, 0, 0}, Defaults, {{1, 0, 3, 0}}},
        {"the last pair's step counts in the forward sum",
         {0, 0.1f, 0.1f, 0, 0.6f},
         Defaults,
         {{1, 0, 3, 0.6f}}},
        {"forward check cut short and failing", {0, 0.1f, 0.1f, 0.1f, 0.1f}, Defaults, {}},
        // Channels too short to hold a jump and a sample after it.
        {"no samples", {}, Defaults, {}},
        {"one sample", {0.9f}, Defaults, {}},
        {"two samples", {0, 0.9f}, Defaults, {}},
        {"three samples: the end search has nowhere to go", {0, 0.9f, 0}, Defaults, {}},
        {"four samples: the end value is the last sample",
         {0, 0.9f, 0, 0.25f},
         Defaults,
         {{1, 0, 2, 0.25f}}},
        // The last pair is never a candidate.
        {"jump between the last two samples", {0, 0, 0, 0.9f}, Defaults, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Scan(c.samples, c.parameters), c.expected);
    }
}

TEST(FindDistortions, ReplacesWhatTheListHeld) {
    auto stream = vmtest::Channel({0, 0, 0, 0});
    stream->Distortions->Add({0, 0, 3, 0});
    stream->Distortions->Add({1, 0, 2, 0});
    EXPECT_EQ(Scan(*stream, Defaults), std::vector<TSamplePoints>{});
}

// The error keeps the numeric error's text and names the sample to blame,
// on the channel scanned: the NaN, or the one of a pair whose step or
// forward sum overflows that lies farther from zero.
TEST(FindDistortions, InvalidSamplesEndTheScanAtTheSample) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float huge = std::numeric_limits<float>::max();
    const float inf = std::numeric_limits<float>::infinity();
    const char* const invalid = "Invalid floating point operation";
    const char* const overflow = "Floating point overflow";
    const struct {
        std::vector<float> samples;
        const char* text;
        int64_t sample;
    } cases[] = {
        {{0, nan, 0, 0, 0}, invalid, 1},
        {{nan, 0, 0, 0, 0}, invalid, 0},
        {{0, 0.9f, 0.9f, nan, 0, 0}, invalid, 3},  // met by the end search
        {{huge, -huge, 0, 0, 0}, overflow, 0},     // a step beyond the float range
        {{-huge, -huge, 0.9f * huge, 0, 0}, overflow, 1},
        {{0, inf, 0, 0, 0}, overflow, 1},
        // A moderate jump whose forward sum passes the float range at the
        // step from sample 2 to 3.
        {{0, 0.1f, 2e38f, 0, 2e38f, 0, 0}, overflow, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.samples));
        auto stream = vmtest::Channel(c.samples);
        stream->ChannelNumber = 2;
        stream->ChannelsTotal = 3;
        try {
            Scan(*stream, Defaults);
            ADD_FAILURE() << "the scan went through";
        } catch (const vm::TBadSampleError& error) {
            EXPECT_STREQ(error.what(), c.text);
            EXPECT_EQ(error.Channel, 2);
            EXPECT_EQ(error.Sample, c.sample);
        }
    }
}

// Clicks put into a slow sine, written as a float WAV file and loaded as the
// program loads it: each click is found from its first damaged sample to the
// sample where the waveform is back.
TEST(FindDistortions, FindsClicksInALoadedFile) {
    vm::StartAudio();
    constexpr uint32_t rate = 44100;
    constexpr size_t frames = 20000;
    const size_t clicks[2][3] = {{1000, 7000, 15000}, {3000, 12000, 19000}};
    std::vector<float> interleaved(frames * 2);
    for (size_t i = 0; i < frames; ++i)
        for (size_t c = 0; c < 2; ++c)
            interleaved[2 * i + c] =
                float(0.4 * std::sin(2 * std::numbers::pi * (100.0 + 30.0 * double(c)) * double(i) /
                                     rate));
    for (size_t c = 0; c < 2; ++c)
        for (size_t at : clicks[c])
            for (size_t k = at; k < at + 3; ++k) interleaved[2 * k + c] += 0.5f;

    vmtest::TempDir dir;
    const std::string path = dir.file("clicks.wav");
    vmtest::WriteFile(path, vmtest::FloatWavImage(rate, 2, interleaved));
    vm::TSession session;
    vm::NullProgress progress;
    ASSERT_FALSE(vm::Load(path, session, progress).message.shown());

    for (size_t c = 0; c < 2; ++c) {
        SCOPED_TRACE(c);
        const auto& s = interleaved;
        std::vector<TSamplePoints> expected;
        for (size_t at : clicks[c])
            expected.push_back(
                {int64_t(at), s[2 * (at - 1) + c], int64_t(at + 3), s[2 * (at + 4) + c]});
        EXPECT_EQ(Scan(*session.CurrentFile->Streams[c], Defaults), expected);
    }
}

}  // namespace
