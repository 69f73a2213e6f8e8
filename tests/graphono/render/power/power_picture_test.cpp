// The power renderers on sources made for each case: levels that stay the
// same across each run of frames one picture column shows, so every mode
// picks the same values and the pictures differ only where a mode's own rules
// say so.
#include "graphono/render/power/power_picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

#include "audio_streams.h"
#include "fixtures.h"
#include "graphono/analysis/drawing_stopped.h"
#include "graphono/render/worker_share.h"
#include "graphono/source/audio_library.h"
#include "vorimend/numeric.h"

namespace {

using graphono::TPicture;
using graphono::TSamplePictureOptions;
using vm::draw::Color32;

constexpr Color32 kBackground = 0xFF000000;
constexpr Color32 kTop = 0xFFFF0000;
constexpr Color32 kBottom = 0xFF0000FF;
constexpr int kRegionFrames = 1000;

using vmtest::U16;

// Stereo frames, both channels at one level per region of 1000 frames.
std::vector<float> Levels(const std::vector<float>& levels) {
    std::vector<float> s;
    for (float level : levels) s.insert(s.end(), 2 * kRegionFrames, level);
    return s;
}

struct WorkerReports final : graphono::TWorkerProgress {
    void Progress(int32_t id, int32_t percent) override {
        std::lock_guard<std::mutex> lock(mutex);
        reports.push_back({id, percent});
    }
    std::mutex mutex;
    std::vector<std::pair<int32_t, int32_t>> reports;
};

struct Percentages final : vm::ProgressSink {
    void Progress(int percent) override { values.push_back(percent); }
    std::vector<int> values;
};

class PowerPicture : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(graphono::LoadBASS());
        ASSERT_TRUE(graphono::LoadBASSmix());
    }

    static TSamplePictureOptions Options(int width, int height) {
        TSamplePictureOptions o;
        o.Width = width;
        o.Height = height;
        o.Style.BackgroundColor = kBackground;
        o.Style.TopColor = kTop;
        o.Style.BottomColor = kBottom;
        o.Style.FrameTopColor = 0xFF00FF00;
        o.Style.FrameBottomColor = 0xFFFFFF00;
        o.ThreadCount = 2;
        return o;
    }

    // Draws in `mode`; false when the renderer drew nothing.
    static bool Draw(int mode, const std::u16string& source, TPicture& target,
                     const TSamplePictureOptions& options) {
        vm::NullProgress none;
        graphono::TNoWorkerProgress noWorkers;
        switch (mode) {
            case 0:
                return graphono::DrawPowerPicture(source, target, options, none);
            case 1:
                return graphono::DrawPowerPictureThreads(source, target, options);
            default:
                return graphono::DrawPowerPictureThreadBitmaps(source, target, options, noWorkers);
        }
    }
    static TPicture Drawn(int mode, const std::u16string& source,
                          const TSamplePictureOptions& options) {
        TPicture picture;
        EXPECT_TRUE(Draw(mode, source, picture, options)) << "mode " << mode;
        return picture;
    }
};

// What a column shows: rows reached above and below the centre row.
struct Reach {
    int up;
    int down;
};

TEST_F(PowerPicture, ColumnsRiseForPositiveAndHangForNegativeValuesScaledByTheAmplitude) {
    // Short form: a value of v becomes v x 255 above or below the centre.
    // At a height of 105 the scale is 0.2 (as a float), times the amplitude;
    // no column reaches beyond the centre row's distance from the edge, 52.
    const vmtest::MemoryWavSource source(2, Levels({0.4f, -0.2f, 0.0f, 1.0f}));
    struct Case {
        int mode;
        double amplitude;
        Reach reach[4];
    };
    const Case cases[] = {
        // 102 x 0.2, 51 x 0.2, silence, 255 x 0.2
        {0, 0.0, {{20, 0}, {0, 10}, {0, 0}, {51, 0}}},
        {1, 0.0, {{20, 0}, {0, 10}, {0, 0}, {51, 0}}},
        {2, 0.0, {{20, 0}, {0, 10}, {0, 0}, {51, 0}}},
        // 102 x 0.4, 51 x 0.4, silence, 255 x 0.4 held at 52
        {0, 2.0, {{41, 0}, {0, 20}, {0, 0}, {52, 0}}},
        {1, 2.0, {{41, 0}, {0, 20}, {0, 0}, {52, 0}}},
        // the slices ignore the amplitude
        {2, 2.0, {{20, 0}, {0, 10}, {0, 0}, {51, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + ", amplitude " +
                     std::to_string(c.amplitude));
        TSamplePictureOptions options = Options(4, 105);
        options.Amplitude = c.amplitude;
        const TPicture picture = Drawn(c.mode, source.Name(), options);
        ASSERT_EQ(picture.Width(), 4);
        ASSERT_EQ(picture.Height(), 105);
        const auto& b = picture.Bitmap();
        const int mid = 52;
        for (int x = 0; x < 4; ++x) {
            const Reach r = c.reach[x];
            for (int y = 0; y < 105; ++y) {
                const bool inBar = (r.up > 0 || r.down > 0) && y >= mid - r.up && y <= mid + r.down;
                EXPECT_EQ(b.Pixel(x, y) != kBackground, inBar) << x << ", " << y;
            }
            if (r.up > 0) {
                EXPECT_EQ(b.Pixel(x, mid - r.up), kTop) << x;
            }
            if (r.down > 0) {
                EXPECT_EQ(b.Pixel(x, mid), kTop) << x;
            }
        }
    }
}

TEST_F(PowerPicture, SlicesAreTheSingleWorkerPictureOfEachShareSideBySide) {
    // The slices draw no outline and ignore the amplitude: asked for both,
    // they still give mode 0's picture without them. A range that starts
    // later and runs to the end is shared from its start.
    const vmtest::MemoryWavSource source(
        2, Levels({0.3f, -0.3f, 0.0f, 0.5f, -0.7f, 0.9f, 0.1f, -0.05f}));
    struct Range {
        int64_t start;
        int64_t samples;
    };
    // Where one slice ends and the next begins, inside the picture.
    std::vector<int> edges;
    for (const graphono::TWorkerShare& share :
         graphono::ShareWork(0, 0, 8, graphono::WorkerThreadCount(2)))
        if (share.ColumnStart > 0) edges.push_back(share.ColumnStart);
    auto besideAnEdge = [&edges](int x) {
        return std::any_of(edges.begin(), edges.end(), [x](int e) { return x == e - 1 || x == e; });
    };
    for (const Range range : {Range{0, 0}, Range{4000, 0}, Range{2000, 4000}}) {
        SCOPED_TRACE(std::to_string(range.start) + " + " + std::to_string(range.samples));
        for (int aa : {1, 3}) {
            TSamplePictureOptions plain = Options(8, 60);
            plain.StartSample = range.start;
            plain.Samples = range.samples;
            plain.Style.AALevel = aa;
            plain.Style.CenterLine = 2;
            plain.Style.CenterLineColor = 0x80FFFFFF;
            TSamplePictureOptions asked = plain;
            asked.Style.Frame = 1;
            asked.Amplitude = 2.0;
            const TPicture single = Drawn(0, source.Name(), plain);
            const TPicture slices = Drawn(2, source.Name(), asked);
            ASSERT_EQ(slices.Width(), 8);
            ASSERT_EQ(slices.Height(), 60);
            // Each slice is reduced on its own, so with supersampling the
            // columns either side of a slice's edge miss their neighbour's
            // share of the reduction; nothing else differs.
            for (int x = 0; x < 8; ++x) {
                int differing = 0;
                for (int y = 0; y < 60; ++y)
                    differing += slices.Bitmap().Pixel(x, y) != single.Bitmap().Pixel(x, y);
                if (aa > 1 && besideAnEdge(x)) {
                    EXPECT_GT(differing, 0) << x;
                } else {
                    EXPECT_EQ(differing, 0) << x;
                }
            }
        }
    }
}

int32_t CountColumns(int64_t, float, float, TColor32*, TColor32*, TColor32*, TColor32*, TColor32*,
                     TColor32*, uint64_t user) {
    ++*reinterpret_cast<int*>(user);
    return 0;
}

// `times` blends, one after the other, as drawing a line that often would.
Color32 BlendTimes(Color32 colour, Color32 pixel, int times) {
    for (int i = 0; i < times; ++i) pixel = vm::draw::Blend(colour, pixel);
    return pixel;
}

TEST_F(PowerPicture, ColumnWorkersDifferFromTheSingleWorkerOnlyWhereTheirRulesDo) {
    // Mode 0 rounds each value before scaling it, mode 1 only after; at a
    // height of 1050 (scale 2) a value of x.5 that rounds to even, or one of
    // x.3, ends a row apart. Mode 1 blends its front centre line after every
    // column, and asks for the colours of a column in its main pass only when
    // the column is drawn.
    const std::vector<float> levels = {0.3f, -0.3f, 0.0f, 0.5f, -0.7f, 0.9f, 0.1f, -0.05f};
    const vmtest::MemoryWavSource source(2, Levels(levels));
    constexpr int kWidth = 8, kHeight = 1050, kMid = 525;
    constexpr Color32 kLine = 0x80FFFFFF;
    int calls[2] = {0, 0};
    TPicture pictures[2], unlined;
    for (int mode : {0, 1}) {
        TSamplePictureOptions options = Options(kWidth, kHeight);
        options.Style.CenterLine = 2;
        options.Style.CenterLineColor = kLine;
        options.Style.ColorCallback = CountColumns;
        options.Style.User = reinterpret_cast<uint64_t>(&calls[mode]);
        pictures[mode] = Drawn(mode, source.Name(), options);
        if (mode == 1) {
            options.Style.CenterLine = 0;
            unlined = Drawn(1, source.Name(), options);
        }
    }
    EXPECT_EQ(calls[0], 1 + kWidth);
    EXPECT_EQ(calls[1], 1 + kWidth - 1 + 1 + kWidth - 1);  // the silent column is not asked for
    const auto& single = pictures[0].Bitmap();
    const auto& columns = pictures[1].Bitmap();
    for (int x = 0; x < kWidth; ++x) {
        SCOPED_TRACE("column " + std::to_string(x));
        const float v = levels[static_cast<std::size_t>(x)];
        const auto value = static_cast<float>(std::abs(double(v)) * 255);
        const int64_t rounded = vm::Round(static_cast<double>(vm::Round(value)) * 2);
        const int64_t unrounded = vm::Round(static_cast<double>(value) * 2);
        // The bar's far end, the row where each mode's rule puts it.
        const int sign = v > 0 ? -1 : 1;
        for (int y = 0; y < kHeight; ++y) {
            if (y == kMid) continue;
            const int reach = (y - kMid) * sign;
            EXPECT_EQ(single.Pixel(x, y) != kBackground, v != 0 && reach > 0 && reach <= rounded)
                << y;
            EXPECT_EQ(columns.Pixel(x, y) != kBackground, v != 0 && reach > 0 && reach <= unrounded)
                << y;
            // Where the rules agree the bars are alike; where they do not,
            // a bar a row longer also spreads its gradient over one row more.
            if (rounded == unrounded) {
                EXPECT_EQ(columns.Pixel(x, y), single.Pixel(x, y)) << y;
            }
        }
        // The centre row: blended once by mode 0, after each column by mode
        // 1, a silent column's background included.
        const Color32 under = unlined.Bitmap().Pixel(x, kMid);
        EXPECT_EQ(columns.Pixel(x, kMid), BlendTimes(kLine, under, v != 0 ? kWidth - x : kWidth));
        if (v == 0) {
            EXPECT_EQ(single.Pixel(x, kMid), vm::draw::Blend(kLine, kBackground));
        }
    }
}

int32_t KeepColours(int64_t, float, float, TColor32*, TColor32*, TColor32*, TColor32*, TColor32*,
                    TColor32*, uint64_t) {
    return 0;
}

TEST_F(PowerPicture, ColumnWorkersPaintTheSamePictureInStripesAsInOne) {
    // A colour callback has the columns painted one after another; one that
    // changes nothing must leave the picture as the stripes paint it, outline,
    // centre line behind and reduction included.
    std::vector<float> levels;
    for (int i = 0; i < 40; ++i) levels.push_back(static_cast<float>((i * 7) % 11 - 5) / 6.0f);
    const vmtest::MemoryWavSource source(2, Levels(levels));
    TSamplePictureOptions options = Options(37, 60);
    options.Style.Frame = 1;
    options.Style.CenterLine = 1;
    options.Style.CenterLineColor = 0x80FFFFFF;
    options.Style.TopColor = 0xC0FF0000;
    options.Style.AALevel = 3;
    const TPicture striped = Drawn(1, source.Name(), options);
    options.Style.ColorCallback = KeepColours;
    const TPicture one = Drawn(1, source.Name(), options);
    ASSERT_EQ(striped.Width(), one.Width());
    ASSERT_EQ(striped.Height(), one.Height());
    int differences = 0;
    for (int y = 0; y < one.Height(); ++y)
        for (int x = 0; x < one.Width(); ++x)
            differences += striped.Bitmap().Pixel(x, y) != one.Bitmap().Pixel(x, y);
    EXPECT_EQ(differences, 0);
}

TEST_F(PowerPicture, AHostsChannelIsDrawnOnlyByTheSingleWorker) {
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        vmtest::WavStream stream(2, Levels({0.5f, -0.5f}));
        const std::u16string name = U16("BASSCHANNEL:" + std::to_string(stream.handle()));
        TPicture picture;
        EXPECT_EQ(Draw(mode, name, picture, Options(20, 40)), mode == 0);
        EXPECT_EQ(picture.Empty(), mode != 0);
    }
}

TEST_F(PowerPicture, ASingleColumnIsRefusedWhereColumnsAreSpreadAndLeftBlankByItsWorker) {
    const vmtest::MemoryWavSource source(2, Levels({0.5f, 0.5f, 0.5f, 0.5f}));
    TPicture picture;
    // Mode 0 spreads its data over the columns, not columns over the range:
    // one column is drawn, until a colour callback needs its sample position.
    TSamplePictureOptions options = Options(1, 40);
    EXPECT_TRUE(Draw(0, source.Name(), picture, options));
    int calls = 0;
    options.Style.ColorCallback = CountColumns;
    options.Style.User = reinterpret_cast<uint64_t>(&calls);
    EXPECT_THROW(Draw(0, source.Name(), picture, options), vm::NumericError);
    EXPECT_THROW(Draw(1, source.Name(), picture, Options(1, 40)), vm::NumericError);

    // Three columns for two workers: the first worker's single column stays
    // blank, the other worker's two are drawn.
    if (graphono::WorkerThreadCount(2) < 2) GTEST_SKIP() << "one processor";
    const TPicture shared = Drawn(1, source.Name(), Options(3, 40));
    EXPECT_EQ(shared.Bitmap().Pixel(0, 19), kBackground);
    EXPECT_NE(shared.Bitmap().Pixel(1, 19), kBackground);
    EXPECT_NE(shared.Bitmap().Pixel(2, 19), kBackground);
}

TEST_F(PowerPicture, WorkersWithoutSamplesDrawNothing) {
    // One frame for two workers: each share holds none, which is no range
    // rather than the rest of the source.
    if (graphono::WorkerThreadCount(2) < 2) GTEST_SKIP() << "one processor";
    const vmtest::MemoryWavSource source(2, Levels({0.5f, 0.5f}));
    TSamplePictureOptions options = Options(20, 40);
    options.Samples = 1;
    for (int mode : {1, 2}) {
        const TPicture picture = Drawn(mode, source.Name(), options);
        const auto& b = picture.Bitmap();
        EXPECT_EQ(std::count(b.Pixels(), b.Pixels() + 20 * 40, kBackground), 20 * 40) << mode;
    }
}

// Removes the file named by `user` when the host is first asked for
// colours, between the renderer measuring the source and its workers
// opening it.
int32_t RemoveTheSource(int64_t, float, float, TColor32*, TColor32*, TColor32*, TColor32*,
                        TColor32*, TColor32*, uint64_t user) {
    std::remove(reinterpret_cast<const std::string*>(user)->c_str());
    return 0;
}

TEST_F(PowerPicture, AWorkerThatCannotOpenTheSourceFailsThePicture) {
    vmtest::TempDir dir;
    const std::string path = dir.file("gone.wav");
    vmtest::WriteFile(path, vmtest::FloatWavImage(8000, 2, Levels({0.5f, 0.5f})));
    TSamplePictureOptions options = Options(20, 40);
    options.Style.ColorCallback = RemoveTheSource;
    options.Style.User = reinterpret_cast<uint64_t>(&path);
    TPicture picture;
    EXPECT_THROW(Draw(1, U16(path), picture, options), std::runtime_error);
}

TEST_F(PowerPicture, ProgressGoesWhereEachModeReportsIt) {
    const vmtest::MemoryWavSource source(2, Levels(std::vector<float>(40, 0.25f)));  // long form
    const TSamplePictureOptions options = Options(100, 40);
    TPicture picture;
    Percentages direct;
    ASSERT_TRUE(graphono::DrawPowerPicture(source.Name(), picture, options, direct));
    ASSERT_GT(direct.values.size(), 2u);
    for (std::size_t i = 1; i < direct.values.size(); ++i)
        EXPECT_LE(direct.values[i - 1], direct.values[i]);
    EXPECT_EQ(direct.values.back(), 100);

    // Every slice worker reports under its own number and ends at 100.
    WorkerReports workers;
    ASSERT_TRUE(graphono::DrawPowerPictureThreadBitmaps(source.Name(), picture, options, workers));
    const int count = graphono::WorkerThreadCount(options.ThreadCount);
    std::vector<int32_t> last(static_cast<std::size_t>(count), -1);
    for (const auto& [id, percent] : workers.reports) {
        ASSERT_GE(id, 0);
        ASSERT_LT(id, count);
        EXPECT_GE(percent, last[static_cast<std::size_t>(id)]);
        last[static_cast<std::size_t>(id)] = percent;
    }
    for (int32_t percent : last) EXPECT_EQ(percent, 100);
}

TEST_F(PowerPicture, EveryModeStopsWhenAsked) {
    const vmtest::MemoryWavSource source(2, Levels({0.5f, -0.5f}));
    std::stop_source stop;
    stop.request_stop();
    TSamplePictureOptions options = Options(20, 40);
    options.Stop = stop.get_token();
    for (int mode : {0, 1, 2}) {
        TPicture picture;
        EXPECT_THROW(Draw(mode, source.Name(), picture, options), graphono::DrawingStopped) << mode;
    }
}

TEST_F(PowerPicture, TheSingleWorkerDrawsTheCaptionItsOptionsCarry) {
    const vmtest::MemoryWavSource source(2, Levels({0.0f, 0.0f}));
    TSamplePictureOptions options = Options(120, 60);
    const TPicture plain = Drawn(0, source.Name(), options);
    options.Caption = u"Power";
    options.CaptionColor = 0xFFFFFFFF;
    const TPicture captioned = Drawn(0, source.Name(), options);
    int lit = 0;
    for (int y = 30; y < 60; ++y)
        for (int x = 0; x < 60; ++x)
            lit += captioned.Bitmap().Pixel(x, y) != plain.Bitmap().Pixel(x, y);
    EXPECT_GT(lit, 20);
}

TEST_F(PowerPicture, SharesReadInPiecesDrawAsSharesReadByOneDecoderEach) {
    // The same 16-bit samples as WAV, whose shares are read in pieces that
    // either worker may take, and as FLAC, whose shares are each read by
    // their own worker in one go: the pictures are the same, with the whole
    // source and with ranges that end part way through a block.
    if (graphono::WorkerThreadCount(2) < 2) GTEST_SKIP() << "one processor";
    vmtest::TempDir dir;
    const std::string wav = dir.file("music.wav"), flac = dir.file("music.flac");
    ASSERT_TRUE(vmtest::WriteNoiseAsWavAndFlac(wav, flac, 300001, 54321, 4099));
    const struct { int64_t start, samples; } ranges[] = {{0, 0}, {1234, 200001}, {100000, 250000}};
    for (const auto& range : ranges) {
        for (int mode : {1, 2}) {
            TSamplePictureOptions options = Options(90, 1000);
            options.StartSample = range.start;
            options.Samples = range.samples;
            // Several times, for the pieces go to whichever worker is free.
            for (int run = 0; run < 3; ++run) {
                const TPicture pieces = Drawn(mode, U16(wav), options);
                const TPicture whole = Drawn(mode, U16(flac), options);
                ASSERT_EQ(pieces.Width(), whole.Width());
                ASSERT_EQ(pieces.Height(), whole.Height());
                int differing = 0;
                for (int y = 0; y < whole.Height(); ++y)
                    for (int x = 0; x < whole.Width(); ++x)
                        differing += pieces.Bitmap().Pixel(x, y) != whole.Bitmap().Pixel(x, y);
                EXPECT_EQ(differing, 0)
                    << "mode " << mode << " from " << range.start << ", run " << run;
            }
        }
    }
}

}  // namespace
