#include "graphono/render/waveform/pcm_picture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stop_token>
#include <string>
#include <vector>

#include "audio_streams.h"
#include "graphono/analysis/drawing_stopped.h"
#include "graphono/source/audio_library.h"
#include "vorimend/numeric.h"

namespace {

using graphono::TPCMPictureOptions;
using graphono::TPicture;
using vm::draw::BlueOf;
using vm::draw::RedOf;

constexpr TColor32 kBackground = 0xFF000000;
constexpr TColor32 kTop = 0xFFFF0000;
constexpr TColor32 kBottom = 0xFF0000FF;
constexpr TColor32 kFrameTop = 0xFF00FF00;
constexpr TColor32 kFrameBottom = 0xFFFFFF00;

class PCMPicture : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(graphono::LoadBASS());
        ASSERT_TRUE(graphono::LoadBASSmix());
    }

    static TPCMPictureOptions Args() {
        TPCMPictureOptions a;
        a.Style.BackgroundColor = kBackground;
        a.Style.TopColor = kTop;
        a.Style.BottomColor = kBottom;
        a.Style.FrameTopColor = kFrameTop;
        a.Style.FrameBottomColor = kFrameBottom;
        return a;
    }

    // Draws `samples` (mono) through a channel of the host, as the repair
    // program hands its channels over.
    static bool Draw(const std::vector<float>& samples, TPicture& target, int width, int height,
                     const TPCMPictureOptions& args, vm::ProgressSink& progress) {
        vmtest::WavStream stream(1, samples);
        std::u16string name = u"BASSCHANNEL:";
        for (char c : std::to_string(stream.handle())) name += static_cast<char16_t>(c);
        return graphono::DrawPCMPicture(name, target, width, height, args, progress);
    }
    static bool Draw(const std::vector<float>& samples, TPicture& target, int width, int height,
                     const TPCMPictureOptions& args) {
        vm::NullProgress none;
        return Draw(samples, target, width, height, args, none);
    }
};

std::vector<float> Square(std::size_t count) {
    std::vector<float> s(count);
    for (std::size_t i = 0; i < count; ++i) s[i] = (i % 2) ? -1.0f : 1.0f;
    return s;
}

std::vector<float> Sine(std::size_t count) {
    std::vector<float> s(count);
    for (std::size_t i = 0; i < count; ++i) s[i] = 0.8f * std::sin(0.05 * i);
    return s;
}

struct RecordedProgress final : vm::ProgressSink {
    void Progress(int percent) override { values.push_back(percent); }
    std::vector<int32_t> values;
};

bool AnyRedChannel(const TPicture& p) {
    for (int y = 0; y < p.Height(); ++y)
        for (int x = 0; x < p.Width(); ++x)
            if (RedOf(p.Bitmap().Pixel(x, y)) != 0) return true;
    return false;
}

TEST_F(PCMPicture, ASilentSourceIsATwoPixelLineAtTheCentre) {
    for (int aa : {1, 4}) {
        TPicture picture;
        RecordedProgress recorded;
        const std::vector<int32_t>& progress = recorded.values;
        auto args = Args();
        args.Style.AALevel = aa;
        ASSERT_TRUE(Draw(std::vector<float>(1000), picture, 100, 50, args, recorded));
        ASSERT_EQ(picture.Width(), 100);
        ASSERT_EQ(picture.Height(), 50);
        for (int x = 0; x < 100; ++x) {
            EXPECT_EQ(picture.Bitmap().Pixel(x, 23), kBackground) << x;
            EXPECT_EQ(picture.Bitmap().Pixel(x, 26), kBackground) << x;
            if (aa == 1) {
                EXPECT_EQ(picture.Bitmap().Pixel(x, 24), kTop) << x;
                EXPECT_EQ(picture.Bitmap().Pixel(x, 25), kBottom) << x;
            } else {
                EXPECT_NE(picture.Bitmap().Pixel(x, 24), kBackground) << x;
            }
        }
        ASSERT_FALSE(progress.empty());
        EXPECT_EQ(progress.back(), 100);
        for (std::size_t i = 1; i + 1 < progress.size(); ++i)
            EXPECT_LT(progress[i - 1], progress[i]);
    }
}

TEST_F(PCMPicture, TheGradientTurnsBackFourPercentAtTheBottom) {
    TPicture picture;
    ASSERT_TRUE(Draw(Square(2000), picture, 50, 101, Args()));
    // Peaks of +-1 are kept at 0.95: rows 50 - 47 to 50 + 47.
    const auto& b = picture.Bitmap();
    EXPECT_EQ(b.Pixel(10, 2), kBackground);
    EXPECT_EQ(b.Pixel(10, 3), kTop);
    EXPECT_EQ(b.Pixel(10, 98), kBackground);
    const auto bottom = b.Pixel(10, 97);
    EXPECT_NEAR(RedOf(bottom), 10, 1);  // 255 x 0.04 back toward the top colour
    EXPECT_NEAR(BlueOf(bottom), 245, 1);
    EXPECT_LE(RedOf(b.Pixel(10, 3 + 90)), 2u);        // the turning point is nearly pure
    EXPECT_NEAR(RedOf(b.Pixel(10, 3 + 47)), 122, 1);  // halfway: t = 0.52
}

struct CallbackLog {
    int calls = 0;
    std::vector<int64_t> positions;
    uint64_t user = 0;
};

int32_t RecolourAtColumnTen(int64_t position, float top, float bottom, TColor32* topColour,
                            TColor32*, TColor32*, TColor32*, TColor32*, TColor32*, uint64_t user) {
    auto* log = reinterpret_cast<CallbackLog*>(user);
    EXPECT_EQ(top, 0.0f);
    EXPECT_EQ(bottom, 0.0f);
    if (log->calls++ == 10) *topColour = 0xFF00FFFF;
    log->positions.push_back(position);
    log->user = user;
    return 0;
}

TEST_F(PCMPicture, AColourChangedByTheCallbackLastsForTheFollowingColumns) {
    CallbackLog log;
    auto args = Args();
    args.Style.ColorCallback = RecolourAtColumnTen;
    args.Style.User = reinterpret_cast<uint64_t>(&log);
    args.StartSample = 200;
    args.Samples = 800;
    TPicture picture;
    ASSERT_TRUE(Draw(Square(1000), picture, 100, 40, args));
    ASSERT_EQ(log.calls, 100);
    EXPECT_EQ(log.positions[0], 200);
    EXPECT_EQ(log.positions[10], 200 + 80);  // 800 x 10 / 99 = 80.8
    EXPECT_EQ(log.positions[99], 1000);
    const int top = 20 - 18;  // 0.95 as a float x 20 = 18.99999...
    for (int x = 0; x < 100; ++x)
        EXPECT_EQ(picture.Bitmap().Pixel(x, top), x < 10 ? kTop : 0xFF00FFFFu) << x;

    // With a frame the callback runs in both passes.
    log = {};
    args.Style.Frame = 1;
    ASSERT_TRUE(Draw(Square(1000), picture, 100, 40, args));
    EXPECT_EQ(log.calls, 200);
}

TEST_F(PCMPicture, FramesAreClampedToThePictureWhileBarsKeepTheirGradient) {
    // Full scale in the first half, silence in the second: 100 blocks of 20.
    std::vector<float> samples = Square(1000);
    samples.resize(2000, 0.0f);
    auto args = Args();
    args.AmplitudeScale = 2.0f;
    args.Style.Frame = 1;
    TPicture picture;
    ASSERT_TRUE(Draw(samples, picture, 100, 100, args));
    const auto& b = picture.Bitmap();
    // Column 49's bar runs from row 50 - 94 to 50 + 94; its gradient is
    // anchored there, 44 rows above the picture (t = 44 x 1.04 / 188).
    EXPECT_NEAR(RedOf(b.Pixel(49, 0)), 193, 1);
    EXPECT_NEAR(BlueOf(b.Pixel(49, 99)), 202, 1);  // t = 143 x 1.04 / 188
    // Beside it the silent column 50 shows column 49's frame from the first
    // row to the last, around its own two-pixel line.
    EXPECT_EQ(b.Pixel(50, 0), kFrameTop);
    EXPECT_EQ(b.Pixel(50, 48), kFrameTop);
    EXPECT_EQ(b.Pixel(50, 49), kTop);
    EXPECT_EQ(b.Pixel(50, 50), kBottom);
    EXPECT_EQ(b.Pixel(50, 51), kFrameBottom);
    EXPECT_EQ(b.Pixel(50, 99), kFrameBottom);
    // Further on, silent columns frame each other only next to their line.
    EXPECT_EQ(b.Pixel(60, 47), kBackground);
    EXPECT_EQ(b.Pixel(60, 48), kFrameTop);
    EXPECT_EQ(b.Pixel(60, 51), kFrameBottom);
    EXPECT_EQ(b.Pixel(60, 52), kBackground);
}

TEST_F(PCMPicture, ShortRangesAreDrawnAsALine) {
    const struct {
        int32_t threshold;
        int64_t samples;
        bool average;
        bool line;
    } cases[] = {
        {0, 199, false, true},     // 199 div 2 < 100 columns
        {0, 200, false, false},    //
        {0, 199, true, false},     // averages always make bars here
        {5000, 4999, true, true},  // a threshold decides alone
        {5000, 5000, false, true}, {5000, 5001, false, false},
    };
    for (const auto& c : cases) {
        auto args = Args();
        args.ShortModeSamplesTreshold = c.threshold;
        args.Samples = c.samples;
        args.Average = c.average;
        TPicture picture;
        ASSERT_TRUE(Draw(Sine(6000), picture, 100, 60, args));
        // Only bars use the top colour.
        EXPECT_EQ(AnyRedChannel(picture), !c.line) << c.threshold << " " << c.samples;
    }
}

TEST_F(PCMPicture, AverageBarsShowTheMeansOfEachSign) {
    // Two whole periods per column, so every column sees the same block, and
    // no sample on the zero line.
    std::vector<float> samples(20000);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] =
            0.8f * static_cast<float>(std::sin(2 * M_PI * (static_cast<double>(i) + 0.5) / 100));
    double positive = 0, negative = 0;
    int positives = 0, negatives = 0;
    for (int i = 0; i < 200; ++i) {
        if (samples[i] > 0) positive += samples[i], ++positives;
        if (samples[i] < 0) negative += samples[i], ++negatives;
    }
    auto args = Args();
    args.Average = true;
    TPicture picture;
    ASSERT_TRUE(Draw(samples, picture, 100, 100, args));
    const int top = 50 - static_cast<int>(positive / positives * 0.95 * 50);
    const int bottom = 50 - static_cast<int>(negative / negatives * 0.95 * 50);
    for (int x : {0, 50, 99}) {
        EXPECT_EQ(picture.Bitmap().Pixel(x, top - 1), kBackground);
        EXPECT_EQ(picture.Bitmap().Pixel(x, top), kTop);
        EXPECT_NE(picture.Bitmap().Pixel(x, bottom), kBackground);
        EXPECT_EQ(picture.Bitmap().Pixel(x, bottom + 1), kBackground);
    }
    EXPECT_LT(top, 50 - 20);  // about 2/pi of the peak, not the whole of it
    EXPECT_GT(top, 50 - 30);
}

TEST_F(PCMPicture, ASingleColumnOfBarsFails) {
    TPicture picture;
    EXPECT_THROW(Draw(Sine(1000), picture, 1, 40, Args()), vm::NumericError);
    // Supersampled, the work picture has columns enough.
    auto args = Args();
    args.Style.AALevel = 2;
    EXPECT_TRUE(Draw(Sine(1000), picture, 1, 40, args));
    EXPECT_EQ(picture.Width(), 1);
}

TEST_F(PCMPicture, ASingleValueIsALevelLineAcrossThePicture) {
    auto args = Args();
    args.Samples = 1;
    args.PenSize = 2.0f;
    TPicture picture;
    ASSERT_TRUE(Draw(std::vector<float>(1000, 0.5f), picture, 100, 100, args));
    // 0.5 x 0.95 of 50 rows above the centre: y = 26.25, the pen covering
    // 25.25 to 27.25.
    for (int x = 0; x < 99; ++x) {
        EXPECT_EQ(picture.Bitmap().Pixel(x, 26), kBottom) << x;
        EXPECT_NEAR(BlueOf(picture.Bitmap().Pixel(x, 25)), 191, 2) << x;
        EXPECT_EQ(picture.Bitmap().Pixel(x, 28), kBackground) << x;
    }
}

TEST_F(PCMPicture, MemoryImagesDrawAsChannelsDo) {
    const std::vector<float> samples = Sine(5000);
    auto args = Args();
    args.Style.Frame = 1;
    args.Style.CenterLine = 2;
    args.Style.CenterLineColor = 0x80FFFFFF;
    TPicture fromChannel;
    ASSERT_TRUE(Draw(samples, fromChannel, 120, 60, args));

    // The image is opened and freed by the renderer itself.
    const vmtest::MemoryWavSource image(1, samples);
    TPicture fromMemory;
    vm::NullProgress none;
    ASSERT_TRUE(graphono::DrawPCMPicture(image.Name(), fromMemory, 120, 60, args, none));
    ASSERT_EQ(fromMemory.Width(), 120);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 120; ++x)
            ASSERT_EQ(fromMemory.Bitmap().Pixel(x, y), fromChannel.Bitmap().Pixel(x, y))
                << x << "," << y;
}

TEST_F(PCMPicture, ARangeFarBeyondTheSourceIsOneBlockOfAllItsSamples) {
    // 100 columns of 1e11 samples each hold the whole source in the first
    // block, as a range of the source's length times the columns does.
    const std::vector<float> samples = Sine(5000);
    auto args = Args();
    args.Samples = 10'000'000'000'000;
    TPicture huge;
    ASSERT_TRUE(Draw(samples, huge, 100, 40, args));
    args.Samples = 5000 * 100;
    TPicture oneBlock;
    ASSERT_TRUE(Draw(samples, oneBlock, 100, 40, args));
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 100; ++x)
            ASSERT_EQ(huge.Bitmap().Pixel(x, y), oneBlock.Bitmap().Pixel(x, y)) << x << "," << y;
    // Every column shows the source's peaks: 0.8 x 0.95 of 20 rows.
    EXPECT_EQ(huge.Bitmap().Pixel(50, 20 - 15), kTop);
    EXPECT_EQ(huge.Bitmap().Pixel(50, 20 - 16), kBackground);
}

// Stops the drawing once it has reported `at` percent.
struct StoppingProgress final : vm::ProgressSink {
    StoppingProgress(std::stop_source& source, int32_t at) : stop(source), stopAt(at) {}
    void Progress(int percent) override {
        values.push_back(percent);
        if (percent == stopAt) stop.request_stop();
    }
    std::stop_source& stop;
    int32_t stopAt;
    std::vector<int32_t> values;
};

TEST_F(PCMPicture, AStopRequestEndsTheDrawingBeforeTheNextBlock) {
    // 1000 samples over 100 columns: each block of 10 samples is 1 %.
    std::stop_source stop;
    auto args = Args();
    args.Stop = stop.get_token();
    StoppingProgress progress(stop, 50);
    TPicture picture;
    EXPECT_THROW(Draw(Sine(1000), picture, 100, 50, args, progress), graphono::DrawingStopped);
    ASSERT_FALSE(progress.values.empty());
    EXPECT_EQ(progress.values.back(), 50);

    // Asked before it starts, it reads nothing.
    progress.values.clear();
    EXPECT_THROW(Draw(Sine(1000), picture, 100, 50, args, progress), graphono::DrawingStopped);
    EXPECT_TRUE(progress.values.empty());
}

TEST_F(PCMPicture, NothingToReadDrawsNothing) {
    TPicture picture;
    picture.SetSize(7, 7);
    vm::NullProgress none;
    EXPECT_FALSE(graphono::DrawPCMPicture(u"BASSCHANNEL:abc", picture, 100, 50, Args(), none));
    EXPECT_EQ(picture.Width(), 7);  // untouched
    EXPECT_FALSE(graphono::DrawPCMPicture(u"/no/such/file.wav", picture, 100, 50, Args(), none));
    EXPECT_EQ(picture.Width(), 7);

    // Opened but empty: the background only.
    auto args = Args();
    args.Style.AALevel = 2;
    EXPECT_FALSE(Draw({}, picture, 100, 50, args));
    EXPECT_EQ(picture.Width(), 100);
    EXPECT_EQ(picture.Bitmap().Pixel(50, 25), kBackground);
}

}  // namespace
