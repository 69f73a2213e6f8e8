// The skip scanner on channels made of loud and quiet pieces, and the
// validity test of a found silence.
#include "app/detect/skip_scanner.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <limits>
#include <stdexcept>
#include <vector>

#include "app/detect/bad_sample_error.h"
#include "channel_fixture.h"
#include "vorimend/numeric.h"

namespace {

using vm::TSamplePoints;

struct Parameters {
    float sampleMaximalValue = 0.025f;
    int32_t minimalSilenceLength = 1000;
    int32_t maximalSilenceLength = 2000;
    double notSilenceLevel = 0.004;
    double silenceThreshold = 0.3;
};

const Parameters Defaults;

std::vector<TSamplePoints> Scan(const std::vector<float>& samples, const Parameters& p = Defaults) {
    auto stream = vmtest::Channel(samples);
    stream->Distortions->Add({1, 0, 2, 0});  // a scan replaces whatever the list held
    vm::NullProgress progress;
    vm::FindSkips(*stream, p.sampleMaximalValue, p.minimalSilenceLength, p.maximalSilenceLength,
                  p.notSilenceLevel, p.silenceThreshold, progress);
    return vmtest::Records(*stream->Distortions);
}

// Music stands in as full-scale-ish samples of alternating sign.
constexpr float Loud = 0.5f;
std::vector<float> Louds(size_t count) {
    std::vector<float> samples(count);
    for (size_t i = 0; i < count; ++i) samples[i] = i % 2 ? -Loud : Loud;
    return samples;
}
std::vector<float> Quiet(size_t count, float value = 0.0f) {
    return std::vector<float>(count, value);
}
std::vector<float> Join(std::initializer_list<std::vector<float>> pieces) {
    std::vector<float> all;
    for (const auto& piece : pieces) all.insert(all.end(), piece.begin(), piece.end());
    return all;
}
// A dropout of `quiet` samples after ten loud ones: listed, it starts two
// samples before its first quiet sample (at 8, after the loud -0.5 at 9) and
// ends at the loud sample after it.
TSamplePoints Dropout(int64_t quiet) {
    return {8, -Loud, 10 + quiet, Loud};
}
std::vector<float> WithDropout(size_t quiet) {
    return Join({Louds(10), Quiet(quiet), Louds(10)});
}

// A 1500-sample dropout whose first `noisy` quiet samples lie between the
// silence level 0.004 and the sample maximal value 0.025.
std::vector<float> NoisyDropout(size_t noisy) {
    return Join({Louds(10), Quiet(noisy, 0.01f), Quiet(1500 - noisy), Louds(10)});
}

struct Case {
    const char* name;
    std::vector<float> samples;
    Parameters parameters;
    std::vector<TSamplePoints> expected;
};

TEST(FindSkips, LengthsAndPlaces) {
    Parameters reversed = Defaults;
    reversed.minimalSilenceLength = 2000;
    reversed.maximalSilenceLength = 1000;
    const Case cases[] = {
        // The length counts the quiet samples and the two loud ones before them.
        {"length 1000", WithDropout(998), Defaults, {}},
        {"length 1001", WithDropout(999), Defaults, {Dropout(999)}},
        {"length 1999", WithDropout(1997), Defaults, {Dropout(1997)}},
        {"length 2000", WithDropout(1998), Defaults, {}},
        // Length 1502 allows Trunc(1502 * 0.3) = 450 samples above 0.004; the
        // two loud samples in front count too.
        {"1502 with 450 loud samples", NoisyDropout(448), Defaults, {Dropout(1500)}},
        {"1502 with 451 loud samples", NoisyDropout(449), Defaults, {}},
        {"digital silence at the channel's start",
         Join({Quiet(1, 0.001f), Quiet(1499), Louds(10)}),
         Defaults,
         {{0, 0.001f, 1500, Loud}}},
        // Two samples before sample 1 lie outside the channel: such a silence
        // starts at 0 and so counts one sample more than its quiet ones.
        {"silence from sample 1",
         Join({Louds(1), Quiet(1500), Louds(10)}),
         Defaults,
         {{0, Loud, 1501, Loud}}},
        // A sample exactly at the sample maximal value neither ends a silence...
        {"sample at the limit inside a silence",
         Join({Louds(10), Quiet(700), Quiet(1, 0.025f), Quiet(799), Louds(10)}),
         Defaults,
         {Dropout(1500)}},
        // ...nor starts one.
        {"samples at the limit", Join({Louds(10), Quiet(1500, 0.025f), Louds(10)}), Defaults, {}},
        // A silence longer than the window is never listed, not even its
        // tail; the scan goes on after it.
        {"long silence, then a dropout",
         Join({Louds(10), Quiet(5000), Louds(10), Quiet(1500), Louds(10)}),
         Defaults,
         {{5018, -Loud, 6520, Loud}}},
        {"silence running to the channel's end", Join({Louds(10), Quiet(1500)}), Defaults, {}},
        {"minimal length above the maximal one", WithDropout(1500), reversed, {}},
        {"no samples", {}, Defaults, {}},
        {"two samples", Quiet(2), Defaults, {}},
        {"three samples", Quiet(3), Defaults, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Scan(c.samples, c.parameters), c.expected);
    }
}

TEST(FindSkips, FindsEveryDropoutInTurn) {
    const auto samples = Join({Louds(100), Quiet(1200), Louds(50), Quiet(1800), Louds(3)});
    EXPECT_EQ(Scan(samples),
              (std::vector<TSamplePoints>{{98, -Loud, 1300, Loud}, {1348, -Loud, 3150, Loud}}));
}

TEST(FindSkips, NaNSamplesEndTheScanAtTheSample) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        std::vector<float> samples;
        int64_t sample;
    } cases[] = {
        {Join({Louds(10), Quiet(100), {nan}, Quiet(100), Louds(10)}), 110},  // inside a silence
        {Join({Louds(10), {nan}, Louds(10)}), 10},  // where a silence would start
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sample);
        try {
            Scan(c.samples);
            ADD_FAILURE() << "the scan went through";
        } catch (const vm::TBadSampleError& error) {
            EXPECT_STREQ(error.what(), "Invalid floating point operation");
            EXPECT_EQ(error.Channel, 0);
            EXPECT_EQ(error.Sample, c.sample);
        }
    }
}

TEST(IsSilentEnough, CountsSamplesAboveTheLevel) {
    auto stream = vmtest::Channel({0.5f, -0.5f, 0, 0, 0.01f, 0, 0.004f, 0, 0, 0});
    const struct {
        int64_t start, end;
        double level, threshold;
        bool expected;
    } cases[] = {
        {0, 10, 0.004, 0.3, false},  // 0.5, -0.5, 0.01 and 0.004f: 4 above, 3 allowed
        {0, 10, 0.0041, 0.3, true},  // 0.004f is below 0.0041: 3 above, 3 allowed
        {0, 10, 0.0041, 0.29, false},
        {5, 10, 0.004, 0.0, false},  // the float 0.004 lies above the double 0.004
        {7, 10, 0.0, 0.0, true},
        {0, 10, 0.5, 0.0, true},  // a sample at the level does not count
        {4, 4, 0.0, 0.0, true},   // empty
        {6, 3, 0.0, 0.0, true},   // reversed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << ".." << c.end << " level " << c.level
                                        << " threshold " << c.threshold);
        EXPECT_EQ(vm::IsSilentEnough(*stream, c.start, c.end, c.level, c.threshold), c.expected);
    }
    EXPECT_THROW(vm::IsSilentEnough(*stream, -1, 5, 0.0, 0.0), std::out_of_range);
    EXPECT_THROW(vm::IsSilentEnough(*stream, 5, 11, 0.0, 0.0), std::out_of_range);
}

}  // namespace
