// Pictures finished in stripes by several threads: the runs the threads get,
// and pixels equal to those one thread makes. These tests start threads.
#include "graphono/render/stripes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "graphono/render/picture.h"
#include "graphono/render/resample_bitmap.h"
#include "graphono/render/waveform/bar_painter.h"

namespace {

using graphono::TPicture;
using vm::draw::Color32;

// A pseudo-random sequence, the same on every run.
class Noise {
  public:
    uint32_t Next() {
        state_ = state_ * 1664525u + 1013904223u;
        return state_ >> 8;
    }

  private:
    uint32_t state_ = 12345;
};

bool SamePixels(const vm::draw::Bitmap32& a, const vm::draw::Bitmap32& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (a.Pixel(x, y) != b.Pixel(x, y)) return false;
    return true;
}

TEST(RunInStripes, SharesEveryItemOnceInNearEqualRunsInOrder) {
    for (const auto& [stripes, total] : std::vector<std::pair<int, int>>{
             {1, 10}, {2, 10}, {3, 10}, {4, 3}, {7, 1000}, {2, 0}, {0, 5}}) {
        SCOPED_TRACE(std::to_string(stripes) + " stripes of " + std::to_string(total));
        std::mutex mutex;
        std::vector<std::pair<int, int>> runs;
        graphono::RunInStripes(stripes, total, [&](int first, int end) {
            std::lock_guard<std::mutex> lock(mutex);
            runs.push_back({first, end});
        });
        std::sort(runs.begin(), runs.end());
        ASSERT_FALSE(runs.empty());
        EXPECT_LE(static_cast<int>(runs.size()), std::max(stripes, 1));
        EXPECT_EQ(runs.front().first, 0);
        EXPECT_EQ(runs.back().second, total);
        const int count = std::max(stripes, 1);
        for (std::size_t k = 0; k < runs.size(); ++k) {
            if (k > 0) {
                EXPECT_EQ(runs[k].first, runs[k - 1].second);
            }
            const int length = runs[k].second - runs[k].first;
            // Never an empty run where there are items to share.
            if (total > 0) {
                EXPECT_GE(length, std::max(total / count, 1));
            }
            EXPECT_LE(length, total / count + 1);
        }
    }
}

TEST(RunInStripes, EndsEveryRunBeforeThrowingTheFirstFailureInOrder) {
    std::atomic<int> ended{0};
    try {
        graphono::RunInStripes(4, 8, [&](int first, int) {
            ++ended;
            if (first >= 4) throw std::runtime_error("run from " + std::to_string(first));
        });
        FAIL() << "no failure";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "run from 4");
    }
    EXPECT_EQ(ended.load(), 4);
}

// Bars that leave the picture at either edge, silent columns, outlines and
// centre lines in half-transparent colours over a half-transparent
// background: every pass's order shows in the pixels.
TEST(RunInStripes, BarsPaintedInStripesAreThePictureOfOneThread) {
    constexpr int kWidth = 61, kHeight = 50, kMid = kHeight / 2;
    Noise noise;
    std::vector<graphono::TBarRows> bars;
    for (int x = 0; x < kWidth; ++x) {
        const int up = static_cast<int>(noise.Next() % 40);
        const int down = static_cast<int>(noise.Next() % 40);
        bars.push_back(x % 9 == 0 ? graphono::TBarRows{kMid - 1, kMid, 0}
                                  : graphono::TBarRows{kMid - up, kMid + down, up + down});
    }
    for (int centreLine : {1, 2}) {
        graphono::TPictureStyle style;
        style.BackgroundColor = 0x80102030;
        style.TopColor = 0xC0FF0000;
        style.BottomColor = 0x900000FF;
        style.FrameTopColor = 0x8000FF00;
        style.FrameBottomColor = 0xFFFFFF00;
        style.CenterLineColor = 0x80FFFFFF;
        style.CenterLine = centreLine;
        style.Frame = 1;
        auto paint = [&](int stripes) {
            TPicture target;
            graphono::TWorkBands bands(target, kWidth, kHeight, 1, style.BackgroundColor);
            graphono::TBarPainter(
                kWidth, kHeight, style, 0, 1000,
                [&](int x) { return bars[static_cast<std::size_t>(x)]; }, true)
                .Paint(bands, stripes);
            return target.Bitmap();
        };
        const vm::draw::Bitmap32 one = paint(1);
        for (int stripes : {2, 3, 7})
            EXPECT_TRUE(SamePixels(paint(stripes), one))
                << stripes << " stripes, centre line " << centreLine;
    }
}

TEST(RunInStripes, AReductionInStripesIsThePictureOfOneThread) {
    Noise noise;
    TPicture source;
    source.SetSize(4 * 53, 4 * 17);
    for (int y = 0; y < source.Height(); ++y)
        for (int x = 0; x < source.Width(); ++x)
            source.Bitmap().Row(y)[x] = noise.Next() << 8 | 0x7F;
    TPicture one(graphono::TBackend::TGDIReleaseBackend);
    ASSERT_TRUE(graphono::ResampleBitmapFast(source, 53, 17, one, false, false, false, 2, 1));
    for (int stripes : {2, 3, 17}) {
        TPicture striped(graphono::TBackend::TGDIReleaseBackend);
        ASSERT_TRUE(
            graphono::ResampleBitmapFast(source, 53, 17, striped, false, false, false, 2, stripes));
        EXPECT_TRUE(SamePixels(striped.Bitmap(), one.Bitmap())) << stripes << " stripes";
    }
}

TEST(SizeInStripes, FillsEveryPixelOfTheNewSize) {
    vm::draw::Bitmap32 bitmap(5, 5);
    for (int stripes : {1, 3}) {
        graphono::SizeInStripes(bitmap, 37, 11, 0x80402010, stripes);
        ASSERT_EQ(bitmap.Width(), 37);
        ASSERT_EQ(bitmap.Height(), 11);
        for (int y = 0; y < 11; ++y)
            for (int x = 0; x < 37; ++x) ASSERT_EQ(bitmap.Pixel(x, y), 0x80402010u);
    }
}

}  // namespace
