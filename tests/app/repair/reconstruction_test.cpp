// Rebuilding one stretch: the short-stretch line, the staircase curve, the
// sines laid over it and the canvas quantisation, checked on channels with a
// real decoding stream over their memory blocks.
#include "app/repair/reconstruction.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <set>
#include <vector>

#include "document_fixture.h"
#include "vorimend/numeric.h"

namespace {

using vm::BezierValueToSample;
using vm::CalculateBezierValues;
using vm::FixDistortion;
using vm::TBezierValues;
using vm::TSamplePoints;
using vmtest::LoadedChannel;
using vmtest::Music;
using vmtest::Samples;
using vmtest::Stretch;

float RowSample(int32_t row) {
    return float(double(8191 - row) / 8191.5);
}

struct ShortCase {
    int64_t len;
    float startValue, endValue;
    std::vector<int32_t> rows;
};

TEST(Reconstruction, ShortStretchesAreStraightLinesEndingOnTheEndValue) {
    const ShortCase cases[] = {
        {1, 0.1f, 0.5f, {4095}},               // the end value through the canvas
        {2, 0.0f, 0.5f, {6143, 4095}},         // midpoint, then the end value
        {3, 0.0f, 0.75f, {6143, 4095, 2047}},  // thirds
        {1, 0.0f, 1.0f, {0}},                  // +1.0 is row 0
        {2, 1.0f, -1.0f, {8191, 16382}},       // -1.0 is the bottom row
    };
    for (const ShortCase& c : cases) {
        SCOPED_TRACE(c.len);
        const std::vector<float> original = Music(600);
        auto stream = LoadedChannel(original);
        const TSamplePoints record{300, c.startValue, 300 + c.len, c.endValue};
        EXPECT_EQ(CalculateBezierValues(*stream, record, 200, 0.8f), c.rows);

        FixDistortion(*stream, record, 200, 0.8f);
        std::vector<float> expected = original;
        for (size_t i = 0; i < c.rows.size(); ++i) expected[300 + i] = RowSample(c.rows[i]);
        EXPECT_EQ(Samples(*stream), expected);
    }
}

TEST(Reconstruction, FullScaleComesBackSlightlySmaller) {
    EXPECT_EQ(BezierValueToSample(0), float(8191 / 8191.5));
    EXPECT_EQ(BezierValueToSample(8191), 0.0f);
    EXPECT_EQ(BezierValueToSample(16382), float(-8191 / 8191.5));
}

TEST(Reconstruction, EmptyStretchAndZeroScanLengthAreErrorsThatFixSwallows) {
    const std::vector<float> original = Music(2000);
    auto stream = LoadedChannel(original);
    const TSamplePoints empty = Stretch(original, 500, 500);
    const TSamplePoints long_ = Stretch(original, 500, 600);
    EXPECT_THROW(CalculateBezierValues(*stream, empty, 200, 0.8f), vm::NumericError);
    EXPECT_THROW(CalculateBezierValues(*stream, long_, 0, 0.8f), vm::NumericError);
    EXPECT_THROW(CalculateBezierValues(*stream, Stretch(original, 10, 12), 0, 0.8f),
                 vm::NumericError);

    FixDistortion(*stream, empty, 200, 0.8f);
    FixDistortion(*stream, long_, 0, 0.8f);
    EXPECT_EQ(Samples(*stream), original);
}

TEST(Reconstruction, StretchOutsideTheChannelIsRefused) {
    const std::vector<float> original = Music(300);
    auto stream = LoadedChannel(original);
    EXPECT_THROW(CalculateBezierValues(*stream, {250, 0, 301, 0}, 10, 0.8f), std::out_of_range);
    EXPECT_THROW(CalculateBezierValues(*stream, {200, 0, 100, 0}, 10, 0.8f), std::out_of_range);
    FixDistortion(*stream, {250, 0, 301, 0}, 10, 0.8f);
    EXPECT_EQ(Samples(*stream), original);
}

// Silence around the stretch: both slopes are 0, the curve runs from 0.5
// down to -0.5 on flat handles.
TEST(Reconstruction, CurveIsAStaircaseOfAtMostAHundredLevelsWithoutItsEndPoint) {
    std::vector<float> silence(2000, 0.0f);
    auto stream = LoadedChannel(silence);
    const TBezierValues rows = CalculateBezierValues(*stream, {10, 0.5f, 1010, -0.5f}, 200, 0.8f);
    ASSERT_EQ(rows.size(), 1000u);
    // The point at t = 0.01 still rounds to x = 0 and replaces P0's row.
    EXPECT_EQ(rows.front(), 4097);
    EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end()));
    EXPECT_LE(std::set<int32_t>(rows.begin(), rows.end()).size(), 100u);
    // t = 1 is never evaluated: the last level stops short of the end row.
    EXPECT_GT(rows.back(), 12200);
    EXPECT_LT(rows.back(), 12286);
}

// Rising from below the canvas top (a handle above +1.0) to +1.0 and back
// down: two steps of the staircase land on row 0, the second takes the
// average of the first's patched row and the next one.
TEST(Reconstruction, RowZeroTakesItsNeighboursRows) {
    std::vector<float> samples(400, 0.0f);
    samples[100] = 1.0f;  // slope 1 before the stretch: its handle sits on row -1638
    samples[200] = 0.5f;  // slope 0.5 after it: its handle sits on row 0
    auto stream = LoadedChannel(samples);
    const TBezierValues rows = CalculateBezierValues(*stream, {100, 1.0f, 200, 0.9f}, 10, 0.8f);
    EXPECT_EQ(std::vector<int32_t>(rows.begin() + 77, rows.begin() + 81),
              (std::vector<int32_t>{-29, -14, 7, 28}));
}

// From 4 to 9 samples the end handle lies left of the start handle (at -1
// for 4 samples); the points are used as they are. Silence around: flat
// handles on the rows of 0.5 and -0.5.
TEST(Reconstruction, ShortCurvesWithCrossedHandles) {
    const std::vector<float> silence(400, 0.0f);
    auto stream = LoadedChannel(silence);
    const std::pair<int64_t, std::vector<int32_t>> cases[] = {
        {4, {4117, 4474, 11849, 12248}},
        {5, {4117, 4474, 8191, 11849, 12248}},
        {9, {4117, 4371, 5027, 6292, 8068, 9978, 11271, 11960, 12248}},
    };
    for (const auto& [len, rows] : cases)
        EXPECT_EQ(CalculateBezierValues(*stream, {100, 0.5f, 100 + len, -0.5f}, 50, 0.8f), rows)
            << len;
}

// A sine of period 100 repeats every 100 samples: the stretches at 100 and
// at 1000 have the same surroundings, but only the second has 256 samples
// before it.
TEST(Reconstruction, SinesAreLaidOverOnlyFromSample256AndScaleWithTheModulation) {
    std::vector<float> periodic(3000);
    for (size_t i = 0; i < periodic.size(); ++i)
        periodic[i] = float(0.6 * std::sin(2 * std::numbers::pi * double(i % 100) / 100));
    auto stream = LoadedChannel(periodic);
    const TSamplePoints early = Stretch(periodic, 100, 150);
    const TSamplePoints late = Stretch(periodic, 1000, 1050);

    const TBezierValues bare = CalculateBezierValues(*stream, early, 50, 0.0f);
    EXPECT_EQ(CalculateBezierValues(*stream, early, 50, 1.5f), bare);
    EXPECT_EQ(CalculateBezierValues(*stream, late, 50, 0.0f), bare);
    EXPECT_NE(CalculateBezierValues(*stream, late, 50, 0.8f), bare);

    // The boundary: a stretch at 255 is the curve alone, one at 256 is not.
    const std::vector<float> music = Music(2000);
    auto other = LoadedChannel(music);
    for (int64_t start : {255, 256}) {
        const TSamplePoints record = Stretch(music, start, start + 40);
        const bool same = CalculateBezierValues(*other, record, 50, 1.5f) ==
                          CalculateBezierValues(*other, record, 50, 0.0f);
        EXPECT_EQ(same, start == 255) << start;
    }
}

// The sines of bins lowestBin to 127 of the 256 samples before the stretch,
// faded in and out over `fade` samples, each cut into the rows on its own.
TBezierValues WithSines(TBezierValues rows, const std::array<float, 128>& m, int lowestBin,
                        int fade, float modulation) {
    const int len = int(rows.size());
    for (int b = lowestBin; b < 128; ++b) {
        const double fb = std::nearbyint(b * double(vmtest::Rate) / 256);
        const float a = float(m[size_t(b)] * 0.25);
        std::vector<float> wave(rows.size());
        for (int k = 0; k < len; ++k)
            wave[size_t(k)] =
                float(std::sin((fb / 2 + k) / (vmtest::Rate / fb / 2) * 3.141592653589793) *
                      (double(a) * 16383 * modulation));
        if (fade > 0) {
            for (int j = len - 1; j >= len - 1 - fade; --j)
                wave[size_t(j)] *= float(1 - double(j - len + 1 + fade) / fade);
            for (int j = 0; j <= fade; ++j) wave[size_t(j)] *= float(double(j) / fade);
        }
        for (int k = 0; k < len; ++k)
            rows[size_t(k)] = int32_t(std::trunc(rows[size_t(k)] + double(wave[size_t(k)])));
    }
    return rows;
}

struct BinCase {
    int64_t len;
    int lowestBin;
    int fade;
};

TEST(Reconstruction, SinesFromTheLowestBinThatFitsTheStretch) {
    const BinCase cases[] = {
        {4, 127, 0},       // 22050 Hz is bin 128: lowered to 127, no fade
        {100, 5, 10},      // 882 Hz
        {10000, 1, 1000},  // 8 Hz rounds to bin 0: raised to 1
    };
    const std::vector<float> music = Music(12000);
    for (const BinCase& c : cases) {
        SCOPED_TRACE(c.len);
        auto stream = LoadedChannel(music);
        const int64_t start = 1000;
        const TSamplePoints record = Stretch(music, start, start + c.len);
        std::array<float, 128> m{};
        ASSERT_TRUE(BASS_ChannelSetPosition(stream->Channel, (start - 256) * 4, BASS_POS_BYTE));
        ASSERT_NE(BASS_ChannelGetData(stream->Channel, m.data(), BASS_DATA_FFT256), DWORD(-1));

        const TBezierValues bare = CalculateBezierValues(*stream, record, 200, 0.0f);
        EXPECT_EQ(CalculateBezierValues(*stream, record, 200, 0.8f),
                  WithSines(bare, m, c.lowestBin, c.fade, 0.8f));
    }
}

TEST(Reconstruction, FixWritesTheStretchAndLeavesItsEndSample) {
    const std::vector<float> original = Music(12000);
    auto stream = LoadedChannel(original);
    const TSamplePoints record{1000, 0.25f, 11000, -0.25f};
    const TBezierValues rows = CalculateBezierValues(*stream, record, 200, 0.8f);
    FixDistortion(*stream, record, 200, 0.8f);

    std::vector<float> expected = original;
    for (size_t i = 0; i < rows.size(); ++i) expected[1000 + i] = BezierValueToSample(rows[i]);
    EXPECT_EQ(Samples(*stream), expected);
    // The sines fade in from nothing: the first sample is the start value
    // through the canvas.
    EXPECT_EQ(stream->SampleData[1000], RowSample(int32_t(std::trunc(8191 - 0.25 * 8191))));
}

// Index 0 is never measured, and nothing lies after the last sample: both
// slopes are 0 whatever the scan length.
TEST(Reconstruction, NoSlopeAtTheChannelsEnds) {
    std::vector<float> ramp(1000);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = float(i) / 1000.0f - 0.5f;
    auto stream = LoadedChannel(ramp);
    const TSamplePoints whole{1, 0.1f, 999, -0.1f};
    const TBezierValues reference = CalculateBezierValues(*stream, whole, 1, 0.8f);
    EXPECT_EQ(CalculateBezierValues(*stream, whole, 7, 0.8f), reference);
    EXPECT_EQ(CalculateBezierValues(*stream, whole, 200, 0.8f), reference);
    stream->SampleData[0] = 0.9f;
    EXPECT_EQ(CalculateBezierValues(*stream, whole, 200, 0.8f), reference);

    // Away from the ends the ramp's slope does shape the curve.
    const TSamplePoints inner{20, 0.1f, 980, -0.1f};
    EXPECT_NE(CalculateBezierValues(*stream, inner, 1, 0.8f),
              CalculateBezierValues(*stream, inner, 15, 0.8f));
}

}  // namespace
