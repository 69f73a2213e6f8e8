// The multi-threaded PCM renderers beside their single-worker twins, the
// stereo bars, and how the workers share and end their work. These tests run
// workers on threads of their own.
#include "graphono/render/waveform/pcm_threads.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "audio_streams.h"
#include "fixtures.h"
#include "graphono/render/waveform/pcm_stereo_picture.h"
#include "graphono/render/worker_share.h"
#include "graphono/source/audio_library.h"
#include "vorimend/numeric.h"
#include "vorimend/processors.h"

namespace {

using graphono::TPCMThreadsOptions;
using graphono::TPicture;

constexpr TColor32 kBackground = 0xFF000000;
constexpr TColor32 kTop = 0xFFFF0000;
constexpr TColor32 kBottom = 0xFF0000FF;
constexpr TColor32 kFrameTop = 0xFF00FF00;
constexpr TColor32 kFrameBottom = 0xFFFFFF00;

using vmtest::U16;

using MemorySource = vmtest::MemoryWavSource;

// `frames` frames alternating +a and -a per channel (one amplitude each).
std::vector<float> Square(std::size_t frames, const std::vector<float>& amplitudes) {
    std::vector<float> s;
    for (std::size_t i = 0; i < frames; ++i)
        for (float a : amplitudes) s.push_back(i % 2 ? -a : a);
    return s;
}

TPCMThreadsOptions Options() {
    TPCMThreadsOptions o;
    o.Style.BackgroundColor = kBackground;
    o.Style.TopColor = kTop;
    o.Style.BottomColor = kBottom;
    o.Style.FrameTopColor = kFrameTop;
    o.Style.FrameBottomColor = kFrameBottom;
    o.Style.CenterLineColor = 0x80FFFFFF;
    o.ThreadCount = 2;
    return o;
}

bool Stereo(int mode) {
    return mode >= 9;
}

// Draws `mode` (3 to 11) as the picture requests choose its renderer.
bool DrawMode(int mode, const std::u16string& source, TPicture& target, int width, int height,
              TPCMThreadsOptions options) {
    options.Average = mode == 6 || mode == 7 || mode == 8;
    vm::NullProgress none;
    switch (mode) {
        case 3:
        case 6:
            return graphono::DrawPCMPicture(source, target, width, height, options, none);
        case 9:
            return graphono::DrawPCMStereoPicture(source, target, width, height, options, none);
        case 4:
        case 7:
            return graphono::DrawPCMPictureThreads(source, target, width, height, options);
        case 10:
            return graphono::DrawPCMStereoPictureThreads(source, target, width, height, options);
        case 11:
            return graphono::DrawPCMStereoPictureThreadBitmaps(source, target, width, height,
                                                               options);
        default:
            return graphono::DrawPCMPictureThreadBitmaps(source, target, width, height, options);
    }
}

// The rows of column x that are not background, as (first, last); (-1, -1)
// for none.
std::pair<int, int> Extent(const TPicture& p, int x) {
    int first = -1, last = -1;
    for (int y = 0; y < p.Height(); ++y) {
        if (p.Bitmap().Pixel(x, y) == kBackground) continue;
        if (first < 0) first = y;
        last = y;
    }
    return {first, last};
}

int Differences(const TPicture& a, const TPicture& b) {
    EXPECT_EQ(a.Width(), b.Width());
    EXPECT_EQ(a.Height(), b.Height());
    int n = 0;
    for (int y = 0; y < std::min(a.Height(), b.Height()); ++y)
        for (int x = 0; x < std::min(a.Width(), b.Width()); ++x)
            n += a.Bitmap().Pixel(x, y) != b.Bitmap().Pixel(x, y);
    return n;
}

class PCMWorkers : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(graphono::LoadBASS());
        ASSERT_TRUE(graphono::LoadBASSmix());
    }
    void SetUp() override {
        // ThreadCount 2 gives two workers only where two processors exist.
        if (vm::ProcessorCount() < 2) GTEST_SKIP() << "needs two processors";
    }
};

TEST(WorkerPartition, SharesColumnsAndSamplesAsTheFloatSplitSays) {
    const struct {
        int32_t columns;
        int workers;
        int64_t start, samples;
        std::vector<graphono::TWorkerShare> shares;
    } cases[] = {
        {1159,
         8,
         0,
         8000,
         {{0, 1000, 0, 144},
          {1000, 1000, 144, 145},
          {2000, 1000, 289, 145},
          {3000, 1000, 434, 145},
          {4000, 1000, 579, 145},
          {5000, 1000, 724, 145},
          {6000, 1000, 869, 145},
          {7000, 1000, 1014, 145}}},
        // 10 / 3 as a float times 3 truncates to 9: column 9 is nobody's.
        // 1001 samples: the remainder sample is nobody's either.
        {10, 3, 50, 1001, {{50, 333, 0, 3}, {383, 333, 3, 3}, {716, 333, 6, 3}}},
        // Fewer columns than workers.
        {1, 2, 0, 10, {{0, 5, 0, 0}, {5, 5, 0, 1}}},
    };
    for (const auto& c : cases) {
        const auto shares = graphono::ShareWork(c.start, c.samples, c.columns, c.workers);
        ASSERT_EQ(shares.size(), c.shares.size()) << c.columns;
        for (std::size_t k = 0; k < shares.size(); ++k) {
            EXPECT_EQ(shares[k].StartSample, c.shares[k].StartSample) << c.columns << " " << k;
            EXPECT_EQ(shares[k].Samples, c.shares[k].Samples) << c.columns << " " << k;
            EXPECT_EQ(shares[k].ColumnStart, c.shares[k].ColumnStart) << c.columns << " " << k;
            EXPECT_EQ(shares[k].Columns, c.shares[k].Columns) << c.columns << " " << k;
        }
    }
}

TEST_F(PCMWorkers, SilenceIsATwoPixelLineInMonoAndOnePixelInStereo) {
    // Silence, or sound at an amplitude scale of 0.
    for (float amplitude : {1.0f, 0.0f}) {
        for (int mode = 3; mode <= 11; ++mode) {
            const MemorySource source(
                2, amplitude == 0.0f ? Square(2000, {0.7f, 0.7f}) : std::vector<float>(4000));
            auto options = Options();
            options.AmplitudeScale = amplitude;
            TPicture picture;
            ASSERT_TRUE(DrawMode(mode, source.Name(), picture, 20, 40, options)) << mode;
            const std::pair<int, int> line = Stereo(mode) ? std::pair{20, 20} : std::pair{19, 20};
            for (int x = 0; x < 20; ++x)
                ASSERT_EQ(Extent(picture, x), line) << "mode " << mode << " column " << x;
        }
    }
}

TEST_F(PCMWorkers, WorkerModesDrawAsTheirSingleWorkerTwins) {
    // 800 frames over 8 columns among 2 workers: each worker's blocks are
    // the single worker's, so only the rules that set the modes apart show.
    const MemorySource mono(1, Square(800, {0.5f}));
    const MemorySource stereo(2, Square(800, {0.5f, 0.25f}));
    const struct {
        int single, workers;
    } twins[] = {{3, 4}, {3, 5}, {6, 7}, {6, 8}, {9, 10}, {9, 11}};
    for (const auto& t : twins) {
        const std::u16string source = Stereo(t.single) ? stereo.Name() : mono.Name();
        auto options = Options();
        options.Style.Frame = 1;
        options.Style.CenterLine = 1;
        TPicture single, workers;
        ASSERT_TRUE(DrawMode(t.workers, source, workers, 8, 40, options));
        // Slices have no outline: their twin is drawn without one.
        const bool slices = t.workers == 5 || t.workers == 8 || t.workers == 11;
        options.Style.Frame = slices ? 0 : 1;
        ASSERT_TRUE(DrawMode(t.single, source, single, 8, 40, options));
        EXPECT_EQ(Differences(single, workers), 0) << t.single << " beside " << t.workers;
        // The outline shows around the bars.
        EXPECT_EQ(single.Bitmap().Pixel(3, 10), slices ? kBackground : kFrameTop);
    }
}

TEST_F(PCMWorkers, ColumnWorkersApplyTheHeadroomInTheScaling) {
    // Full scale, 20 rows from the centre: 0.95 stored as a float and then
    // scaled gives 18.99999...; scaled together it gives 19.
    const MemorySource source(1, Square(800, {1.0f}));
    TPicture single, columns, slices;
    ASSERT_TRUE(DrawMode(3, source.Name(), single, 8, 40, Options()));
    ASSERT_TRUE(DrawMode(4, source.Name(), columns, 8, 40, Options()));
    ASSERT_TRUE(DrawMode(5, source.Name(), slices, 8, 40, Options()));
    for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(Extent(single, x), std::pair(2, 38)) << x;
        EXPECT_EQ(Extent(columns, x), std::pair(1, 39)) << x;
        EXPECT_EQ(Extent(slices, x), std::pair(2, 38)) << x;
    }
}

TEST_F(PCMWorkers, RemainderSamplesAreNotDrawn) {
    // 801 frames: each of 2 workers takes 400, and frame 800, a full-scale
    // spike, is left out. The single worker reads a ninth block of 100 to
    // reach it and shows it in the last column.
    std::vector<float> samples = Square(900, {0.5f});
    samples[800] = 1.0f;
    const MemorySource source(1, samples);
    auto options = Options();
    options.Samples = 801;
    TPicture single, workers;
    ASSERT_TRUE(DrawMode(3, source.Name(), single, 8, 40, options));
    ASSERT_TRUE(DrawMode(5, source.Name(), workers, 8, 40, options));
    EXPECT_EQ(Extent(single, 7).first, 2);
    EXPECT_EQ(Extent(workers, 7).first, 11);
    for (int x = 0; x < 7; ++x) EXPECT_EQ(Extent(single, x), Extent(workers, x)) << x;
}

TEST_F(PCMWorkers, StereoBarsRiseWithTheLeftChannelAndHangWithTheRight) {
    // Left +0.6, right -0.3 throughout; 50 rows from the centre. Left:
    // Trunc(50 x 0.6) = 30, x 0.95 = 28.5; right: 15, 14.25. The bar runs
    // from Mid - Trunc(28.5 x A) to Mid + Trunc(14.25 x A), whatever the
    // channels' signs.
    std::vector<float> samples;
    for (int i = 0; i < 2000; ++i) samples.insert(samples.end(), {0.6f, -0.3f});
    const MemorySource source(2, samples);
    const struct {
        float amplitude;
        int top, bottom;            // the bar's rows
        int frameTop, frameBottom;  // its outline's rows, -1 for none
    } cases[] = {
        {1.0f, 22, 64, 21, 65},
        {2.0f, 0, 78, -1, 79},   // 50 - 57 is clipped, the outline above it too
        {0.0f, 50, 50, 49, 51},  // a single pixel at the centre
    };
    for (int mode : {9, 10, 11}) {
        for (const auto& c : cases) {
            auto options = Options();
            options.Style.Frame = 1;
            options.AmplitudeScale = c.amplitude;
            TPicture picture;
            ASSERT_TRUE(DrawMode(mode, source.Name(), picture, 20, 100, options));
            const bool outline = mode != 11;
            const int x = 10;
            EXPECT_EQ(Extent(picture, x), std::pair(outline && c.frameTop >= 0 ? c.frameTop : c.top,
                                                    outline ? c.frameBottom : c.bottom))
                << mode << " x" << c.amplitude;
            if (c.frameTop >= 0) {
                EXPECT_EQ(picture.Bitmap().Pixel(x, c.top), kTop) << mode << " x" << c.amplitude;
            }
            if (outline && c.frameTop >= 0) {
                EXPECT_EQ(picture.Bitmap().Pixel(x, c.frameTop), kFrameTop) << mode;
            }
            if (outline) {
                EXPECT_EQ(picture.Bitmap().Pixel(x, c.frameBottom), kFrameBottom) << mode;
            }
        }
    }
}

TEST_F(PCMWorkers, AHostChannelIsAFlatLineForColumnWorkersAndNothingForSlices) {
    vmtest::WavStream channel(2, Square(2000, {0.8f, 0.8f}));
    const std::u16string name = U16("BASSCHANNEL:" + std::to_string(channel.handle()));
    for (int mode : {4, 7, 10}) {
        TPicture picture;
        ASSERT_TRUE(DrawMode(mode, name, picture, 20, 40, Options())) << mode;
        EXPECT_EQ(Extent(picture, 10), mode == 10 ? std::pair(20, 20) : std::pair(19, 20));
    }
    for (int mode : {5, 8, 11}) {
        TPicture picture;
        EXPECT_FALSE(DrawMode(mode, name, picture, 20, 40, Options())) << mode;
        EXPECT_TRUE(picture.Empty()) << mode;
    }
}

TEST_F(PCMWorkers, WorkersStartingPastTheEndLeaveTheirColumnsAndTheRestIsDrawn) {
    // 2000 frames asked of a 1000-frame source: the second worker starts at
    // frame 1000 + 500 and its source refuses the position.
    const MemorySource source(1, Square(1000, {0.5f}));
    auto options = Options();
    options.Samples = 3000;
    for (int mode : {4, 5}) {
        TPicture picture;
        ASSERT_TRUE(DrawMode(mode, source.Name(), picture, 20, 40, options)) << mode;
        EXPECT_EQ(Extent(picture, 5), std::pair(11, 29)) << mode;
        EXPECT_EQ(Extent(picture, 15), mode == 4 ? std::pair(19, 20) : std::pair(-1, -1)) << mode;
    }

    graphono::TSampleColumns columns(10, {0.5f, -0.5f});
    graphono::TGraphonoPCMThread worker(0, source.Name(), 10, 40, 1001, 500, 0, 10, false, &columns,
                                        nullptr);
    worker.Start();
    worker.WaitFor();
    EXPECT_EQ(worker.Ended(), "Error BASS_ChannelSetPosition()");
    EXPECT_EQ(worker.Failure(), nullptr);
    EXPECT_EQ(columns[3].MaxValue, 0.5f);
}

TEST_F(PCMWorkers, AWorkerThatCannotOpenItsSourceFailsThePicture) {
    for (bool slice : {false, true}) {
        graphono::TSampleColumns columns(10);
        std::unique_ptr<graphono::TPCMWorker> worker;
        if (slice)
            worker = std::make_unique<graphono::TGraphonoPCMThreadBitmaps>(
                0, u"/no/such/file.wav", 10, 40, 0, 500, 0, 10, false, graphono::TPictureStyle{},
                1.0f, nullptr);
        else
            worker = std::make_unique<graphono::TGraphonoPCMStereoThread>(
                0, u"/no/such/file.wav", 10, 40, 0, 500, 0, 10, &columns, nullptr);
        worker->Start();
        worker->WaitFor();
        ASSERT_NE(worker->Failure(), nullptr);
        EXPECT_THROW(std::rethrow_exception(worker->Failure()), std::runtime_error);
    }
}

TEST_F(PCMWorkers, ASourceThatOpensForNoWorkerDrawsNothing) {
    // The workers open the source themselves, with no measuring before them:
    // one that opens for none of them leaves the target as it was, also for
    // a single column, which would otherwise fail the picture.
    for (int mode : {4, 5, 10, 11}) {
        for (int width : {8, 1}) {
            TPicture picture;
            picture.SetSize(3, 2, 0xFF123456);
            EXPECT_FALSE(DrawMode(mode, u"/no/such/file.wav", picture, width, 40, Options()))
                << mode << " " << width;
            EXPECT_EQ(picture.Width(), 3) << mode;
            EXPECT_EQ(picture.Bitmap().Pixel(2, 1), 0xFF123456u) << mode;
        }
    }
}

TEST_F(PCMWorkers, ASingleColumnFailsThePictureAndEndsAWorker) {
    const MemorySource source(2, Square(1000, {0.5f, 0.5f}));
    for (int mode : {4, 5, 10, 11}) {
        TPicture picture;
        EXPECT_THROW(DrawMode(mode, source.Name(), picture, 1, 40, Options()), vm::NumericError)
            << mode;
    }
    // 3 columns among 2 workers: 1 and 2. The first worker ends; its column
    // stays flat (columns) or background (slices).
    for (int mode : {4, 5, 10, 11}) {
        TPicture picture;
        ASSERT_TRUE(DrawMode(mode, source.Name(), picture, 3, 40, Options())) << mode;
        const bool slices = mode == 5 || mode == 11;
        const std::pair<int, int> line = mode >= 10 ? std::pair(20, 20) : std::pair(19, 20);
        EXPECT_EQ(Extent(picture, 0), slices ? std::pair(-1, -1) : line) << mode;
        EXPECT_EQ(Extent(picture, 2).first, 11) << mode;
    }
}

TEST_F(PCMWorkers, WithoutARangeWorkersShareTheSourceFromTheStartToItsEnd) {
    // A mono source, silent in its first half: the slices measure it in its
    // own frames and reach its end. From frame 800 on, the workers share the
    // 800 frames left, as the single worker reads them.
    std::vector<float> samples(800, 0.0f);
    const std::vector<float> loud = Square(800, {0.5f});
    samples.insert(samples.end(), loud.begin(), loud.end());
    const MemorySource source(1, samples);
    for (int mode : {4, 5}) {
        TPicture whole;
        ASSERT_TRUE(DrawMode(mode, source.Name(), whole, 16, 40, Options())) << mode;
        EXPECT_EQ(Extent(whole, 15), std::pair(11, 29)) << mode;
        EXPECT_EQ(Extent(whole, 0), std::pair(19, 20)) << mode;

        auto options = Options();
        options.StartSample = 800;
        TPicture single, workers;
        ASSERT_TRUE(DrawMode(3, source.Name(), single, 8, 40, options));
        ASSERT_TRUE(DrawMode(mode, source.Name(), workers, 8, 40, options));
        EXPECT_EQ(Differences(single, workers), 0) << mode;
    }
}

TEST_F(PCMWorkers, SharesReadInPiecesDrawAsSharesReadByOneDecoderEach) {
    // The same 16-bit samples as WAV, whose shares are read in pieces that
    // either worker may take, and as FLAC, whose shares are each read by
    // their own worker in one go: the pictures are the same, with the whole
    // source, a range that ends short of a block and a range past its end.
    // The loudness wanders from block to block, so a piece that started a
    // sample early or late would move a bar.
    vmtest::TempDir dir;
    const std::string wav = dir.file("music.wav"), flac = dir.file("music.flac");
    ASSERT_TRUE(vmtest::WriteNoiseAsWavAndFlac(wav, flac, 90001, 12345, 997));
    const struct { int64_t start, samples; } ranges[] = {{0, 0}, {1234, 70001}, {50000, 60000}};
    for (const auto& range : ranges) {
        for (int mode : {4, 5, 7, 8, 10, 11}) {
            auto options = Options();
            options.StartSample = range.start;
            options.Samples = range.samples;
            // Several times, for the pieces go to whichever worker is free.
            for (int run = 0; run < 3; ++run) {
                TPicture pieces, whole;
                ASSERT_TRUE(DrawMode(mode, vmtest::U16(wav), pieces, 120, 60, options));
                ASSERT_TRUE(DrawMode(mode, vmtest::U16(flac), whole, 120, 60, options));
                EXPECT_EQ(Differences(pieces, whole), 0)
                    << "mode " << mode << " from " << range.start << ", run " << run;
            }
        }
    }
}

}  // namespace
