// The picture object behind the exports: its defaults and setters, the
// choice of mode, progress aggregation, the caption and the image library.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <thread>
#include <vector>

#include "graphono/automation/tgraphono.h"
#include "graphono/render/caption.h"
#include "graphono/render/png_writer.h"
#include "vorimend/processors.h"

namespace {

using graphono::TGraphono;

TEST(TGraphono, DefaultsAndSetterRules) {
    TGraphono g;
    EXPECT_EQ(g.GraphicsWidth, 1280);
    EXPECT_EQ(g.GraphicsHeight, 720);
    EXPECT_EQ(g.AALevel, 4);
    EXPECT_EQ(g.PenSize, 4.0f);
    EXPECT_EQ(g.AmplitudeScale, 1.0f);
    EXPECT_EQ(g.Mode, 0);
    EXPECT_EQ(g.GraphicsTopColor, 0xFF9999FFu);
    EXPECT_EQ(g.GraphicsBackgroundColor, 0x00FFFFFFu);

    g.SetAmplitudeScale(0.0f);
    EXPECT_EQ(g.AmplitudeScale, 1.0f);
    g.SetAmplitudeScale(-0.5f);
    EXPECT_EQ(g.AmplitudeScale, -0.5f);

    // A colour as a negative 32-bit number and as its unsigned form.
    g.SetColors(-6710785, 4288256511, 0, 0, 0, 0, 0);
    EXPECT_EQ(g.GraphicsTopColor, 0xFF9999FFu);
    EXPECT_EQ(g.GraphicsBottomColor, 0xFF9999FFu);
}

TEST(ShortMode, FallsBackToTheMonoRendererForShortRanges) {
    struct Case {
        int32_t mode;
        int64_t samples;
        int32_t width;
        int32_t threshold;
        int32_t expected;
    };
    const Case cases[] = {
        {7, 1999, 1000, 0, 3},     // fewer than two samples per column
        {7, 2000, 1000, 0, 7},     //
        {7, 0, 1000, 0, 7},        // to the end never switches
        {7, -5, 1000, 0, 7},       //
        {7, 4999, 1000, 5000, 3},  // below the threshold
        {7, 5000, 1000, 5000, 7},  //
        {7, 1999, 1000, 5000, 3},  // the threshold replaces the width rule
        {7, 0, 1000, 5000, 7},     //
        {11, 10, 1000, 0, 3},      // stereo goes to mono mode 3 as well
        {0, 10, 1000, 0, 3},       // and so do the power modes
    };
    for (const Case& c : cases)
        EXPECT_EQ(graphono::ShortMode(c.mode, c.samples, c.width, c.threshold), c.expected)
            << "mode " << c.mode << ", samples " << c.samples << ", threshold " << c.threshold;
}

TEST(WorkerCount, OneForSingleWorkerModesElseBoundedByProcessors) {
    const int processors = static_cast<int>(vm::ProcessorCount());
    for (int32_t mode : {0, 3, 6, 9}) EXPECT_EQ(graphono::WorkerCount(mode, 8), 1);
    EXPECT_EQ(graphono::WorkerCount(4, 0), processors);
    EXPECT_EQ(graphono::WorkerCount(4, 1), 1);
    EXPECT_EQ(graphono::WorkerCount(4, static_cast<uint32_t>(processors) + 1), processors);
}

struct Recorded {
    std::mutex lock;
    std::vector<int32_t> values;
};

void Record(int32_t progress, uint64_t user) {
    auto* r = reinterpret_cast<Recorded*>(user);
    std::lock_guard<std::mutex> guard(r->lock);
    r->values.push_back(progress);
}

TEST(Progress, WorkersReportTheirMeanOnlyWhenItChanges) {
    Recorded recorded;
    TGraphono g;
    g.NativeProgressCallback = Record;
    g.SetUser(reinterpret_cast<uint64_t>(&recorded));

    g.ResetProgress(2);
    g.ThreadProgress(0, 100);
    g.ThreadProgress(1, 100);
    g.ThreadProgress(1, 100);
    EXPECT_EQ(recorded.values, (std::vector<int32_t>{50, 100}));

    // Integer mean; a new request starts from 0 again.
    recorded.values.clear();
    g.ResetProgress(3);
    g.ThreadProgress(0, 50);  // 16
    g.ThreadProgress(1, 1);   // 17
    g.ThreadProgress(2, 0);   // 17: not reported
    g.ReportProgress(17);     // the same again
    g.ThreadProgress(7, 90);  // no such worker
    EXPECT_EQ(recorded.values, (std::vector<int32_t>{16, 17}));
}

TEST(Progress, ConcurrentWorkersReachOneHundredExactlyOnce) {
    Recorded recorded;
    TGraphono g;
    g.NativeProgressCallback = Record;
    g.SetUser(reinterpret_cast<uint64_t>(&recorded));
    constexpr int Workers = 4;
    g.ResetProgress(Workers);
    std::vector<std::thread> threads;
    for (int id = 0; id < Workers; ++id)
        threads.emplace_back([&g, id] {
            for (int32_t p = 0; p <= 100; ++p) g.ThreadProgress(id, p);
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(std::count(recorded.values.begin(), recorded.values.end(), 100), 1);
    for (size_t i = 1; i < recorded.values.size(); ++i) {
        EXPECT_NE(recorded.values[i], recorded.values[i - 1]);
    }
}

TEST(Caption, LowPictureClipsTheTextAtTheTop) {
    constexpr vm::draw::Color32 Ink = 0xFF102030;
    vm::draw::Bitmap32 tall(200, 60);
    graphono::DrawCaption(tall, "Waveform", Ink);
    vm::draw::Bitmap32 low(200, 20);  // lower than the text plus 8 rows
    graphono::DrawCaption(low, "Waveform", Ink);

    // The caption keeps its distance from the bottom edge, so the low
    // picture shows the bottom rows of the tall one's caption.
    int inked = 0;
    bool opaqueInk = false;
    for (int y = 0; y < low.Height(); ++y)
        for (int x = 0; x < low.Width(); ++x) {
            ASSERT_EQ(low.Pixel(x, y), tall.Pixel(x, y + 40)) << x << ", " << y;
            inked += low.Pixel(x, y) != 0;
            opaqueInk = opaqueInk || low.Pixel(x, y) == Ink;
        }
    EXPECT_GT(inked, 0);
    EXPECT_TRUE(opaqueInk);
    // Smoothed edges: partly covered pixels carry the colour at lower alpha.
    bool partial = false;
    for (int y = 0; y < tall.Height(); ++y)
        for (int x = 0; x < tall.Width(); ++x) {
            const vm::draw::Color32 c = tall.Pixel(x, y);
            partial = partial || (c != 0 && c != Ink && (c & 0xFFFFFF) == (Ink & 0xFFFFFF));
        }
    EXPECT_TRUE(partial);
    // Nothing left of x = 10 but what the first glyph's bearing allows.
    for (int y = 0; y < tall.Height(); ++y)
        for (int x = 0; x < 9; ++x) EXPECT_EQ(tall.Pixel(x, y), 0u) << x << ", " << y;
}

TEST(ImageLibrary, MissingLibraryWritesNothing) {
    const graphono::ImageLibrary missing("libno-such-image-library.so.3");
    EXPECT_FALSE(missing.Loaded());
    vm::draw::Bitmap32 picture(4, 4);
    EXPECT_FALSE(missing.SavePng(picture, "/nonexistent/never.png", false));
    EXPECT_TRUE(graphono::TheImageLibrary().Loaded());
}

}  // namespace
