/*
 * Drives a scrolling, zooming viewport by wheel, drag and direct calls, and checks which samples
 * it then shows and how often it asks for a redraw. The scroll range is the zoom times PageSize,
 * and the position in it sets the first visible sample. CountingViewport supplies the callback and
 * calls Reset with the file's length, which brings no redraw.
 */
#include "app/view/viewport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

using vm::TWaveformViewport;

constexpr int32_t Width = 1000;

struct CountingViewport {
    int redraws = 0;
    // The callback holds this, so a CountingViewport must stay where it was built; a copy would
    // count into the old object. redraws is declared first so that it is initialised before view
    // exists.
    TWaveformViewport view{[this] { ++redraws; }};
    explicit CountingViewport(int64_t total) { view.Reset(total); }
};

TEST(Viewport, AtZoomOneEveryChangeResetsThePosition) {
    CountingViewport v(1'000'000);
    EXPECT_EQ(v.view.Maximum(), TWaveformViewport::PageSize);
    v.view.SetPosition(4000);
    EXPECT_EQ(v.view.Position(), 0);
    EXPECT_EQ(v.view.State().ViewStartSample, 0);
    EXPECT_EQ(v.view.State().ViewSamples, 1'000'000);
    EXPECT_EQ(v.redraws, 1);
}

TEST(Viewport, WheelDownAtZoomOneStaysAtOneAndWheelUpZoomsBy125) {
    CountingViewport v(1'000'000);
    v.view.Wheel(-120, 500, Width);
    EXPECT_EQ(v.view.State().Zoom, 1.0);
    EXPECT_EQ(v.view.Position(), 0);
    EXPECT_EQ(v.redraws, 1);

    v.redraws = 0;
    v.view.Wheel(120, 500, Width);
    EXPECT_DOUBLE_EQ(v.view.State().Zoom, 1.25);
    EXPECT_EQ(v.view.Maximum(), 12500);
    // 1'000'000 / 1.25 = 800'000. Sample 500'000 has to stay halfway across at column 500, so the
    // view starts near 100'000.
    EXPECT_EQ(v.view.State().ViewSamples, 800'000);
    EXPECT_GE(v.redraws, 2);
    EXPECT_LE(v.redraws, 12);
    // The sample under the pointer stays under it.
    EXPECT_NEAR(v.view.MousePosition2XValue(500, Width), 500'000, 1000);
}

TEST(Viewport, DraggingUpZoomsAroundTheStartColumnAndSidewaysScrolls) {
    CountingViewport v(1'000'000);
    v.view.MouseDown(250, 300);
    v.view.MouseMove(250, 200, Width);
    EXPECT_DOUBLE_EQ(v.view.State().Zoom, 6.0);
    EXPECT_EQ(v.view.Maximum(), 60000);
    EXPECT_EQ(v.view.State().ViewSamples, 166'666);
    EXPECT_NEAR(v.view.MousePosition2XValue(250, Width), 250'000, 200);

    // Each pixel to the right moves maximum div 1000 scroll units: a
    // thousandth of the file, whatever the zoom.
    const int64_t start = v.view.State().ViewStartSample;
    v.view.MouseMove(350, 200, Width);
    // The maximum is 60000, so 100 pixels move 100 * 60 = 6000 units, a tenth of the range and of
    // the samples. y stays at 200, which leaves the zoom alone.
    EXPECT_EQ(v.view.State().ViewStartSample - start, 100'000);
    v.view.MouseUp();
    EXPECT_FALSE(v.view.Dragging());
}

TEST(Viewport, MousePositionMapsColumnsOntoTheVisibleRange) {
    CountingViewport v(1'000'000);
    v.view.ShowRange(200'000, 100'000, 10.0);
    EXPECT_EQ(v.view.Maximum(), 100'000);
    EXPECT_EQ(v.view.Position(), 20'000);
    EXPECT_EQ(v.redraws, 0);
    for (uint32_t x : {0u, 250u, 999u})
        EXPECT_NEAR(v.view.MousePosition2XValue(x, Width), 200'000 + x * 100.0, 1e-6) << x;
}

TEST(Viewport, TenHourFileZoomedToTheLimitAndScrolledToItsEnd) {
    const int64_t total = int64_t(10) * 3600 * 8000;  // 288 million samples
    CountingViewport v(total);
    // 1.25 to the power 80 is far past the limit, which keeps zoom times PageSize within int32_t.
    for (int notch = 0; notch < 80; ++notch) v.view.Wheel(120, Width - 1, Width);
    const auto& s = v.view.State();
    EXPECT_EQ(s.Zoom, v.view.MaximumZoom());
    EXPECT_LE(int64_t(s.Zoom * TWaveformViewport::PageSize), std::numeric_limits<int32_t>::max());
    EXPECT_GE(s.ViewSamples, 1);

    v.view.SetPosition(std::numeric_limits<int32_t>::max());
    EXPECT_EQ(v.view.Position(), v.view.Maximum() - TWaveformViewport::PageSize);
    EXPECT_LE(s.ViewStartSample + s.ViewSamples, total);
    EXPECT_GE(s.ViewStartSample + s.ViewSamples, total - 2);
    // Dragging further up cannot pass the limit either.
    v.view.MouseDown(10, 500);
    v.view.MouseMove(10, 0, Width);
    EXPECT_EQ(s.Zoom, v.view.MaximumZoom());
    EXPECT_GE(s.ViewSamples, 1);
}

TEST(Viewport, ShortFileZoomStopsAtOneSamplePerView) {
    CountingViewport v(50);
    // The limit here is the file's length, 50. 1.25 to the power 18 is already 55.5, so 40 notches
    // are enough to reach it.
    for (int notch = 0; notch < 40; ++notch) v.view.Wheel(120, 0, Width);
    EXPECT_EQ(v.view.State().Zoom, 50.0);
    EXPECT_EQ(v.view.State().ViewSamples, 1);
}

}  // namespace
