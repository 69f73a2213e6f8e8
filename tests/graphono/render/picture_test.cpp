/*
 * Checks pictures and their scaling by building bitmaps in memory, mostly of one colour, and
 * reading back sizes and chosen pixels. Pixels are 32-bit values with alpha in the top byte, then
 * red, green and blue. One group of tests follows a bitmap's handle out of its picture, another
 * the choice of filter by number. The rest cover fitting a size into a box and the two resamplers,
 * which differ in whether source and destination may be the same picture.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "graphono/render/picture.h"
#include "graphono/render/resample_bitmap.h"
#include "vorimend_gdi.h"

namespace {

using graphono::TBackend;
using graphono::TPicture;
using vm::draw::Kernel;

constexpr vm::draw::Color32 kRed = 0xFFFF0000;

// The picture has the default backend, for which ReleaseHandle() gives 0; tests that need a handle
// name TGDIReleaseBackend themselves.
TPicture Solid(int width, int height, vm::draw::Color32 colour) {
    TPicture p;
    p.SetSize(width, height);
    p.Bitmap().Clear(colour);
    return p;
}

TEST(ReleaseHandle, HandsThePixelsOutOnce) {
    TPicture picture(TBackend::TGDIReleaseBackend);
    picture.SetSize(3, 2);
    // Every pixel gets its own value, for example 0x80000012 at (2, 1), so swapped rows or columns
    // would show.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) picture.Bitmap().SetPixel(x, y, 0x80000000u + y * 16 + x);

    const uint64_t handle = picture.ReleaseHandle();
    ASSERT_NE(handle, 0u);
    // Releasing empties the picture and passes the bitmap to the caller, who has to delete it; a
    // second call has nothing left to give and returns 0.
    EXPECT_TRUE(picture.Empty());
    EXPECT_EQ(picture.ReleaseHandle(), 0u);

    VM_BITMAP_INFO info{};
    ASSERT_TRUE(vm_bitmap_info(handle, &info));
    EXPECT_EQ(info.width, 3);
    EXPECT_EQ(info.height, 2);
    for (int y = 0; y < 2; ++y) {
        // The stride counts bytes, so the row offset is added to a char pointer before the cast to
        // pixels.
        const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const char*>(info.pixels) +
                                                            y * info.stride);
        for (int x = 0; x < 3; ++x) EXPECT_EQ(row[x], 0x80000000u + y * 16 + x);
    }
    EXPECT_TRUE(vm_bitmap_delete(handle));
}

TEST(ReleaseHandle, OnlyTheReleasableSurfaceAndOnlyWithPixels) {
    TPicture memory = Solid(4, 4, kRed);
    EXPECT_EQ(memory.ReleaseHandle(), 0u);
    // A refused release leaves the picture as it was.
    EXPECT_EQ(memory.Width(), 4);
    TPicture empty(TBackend::TGDIReleaseBackend);
    EXPECT_EQ(empty.ReleaseHandle(), 0u);
}

TEST(SetKernelResampler, KnowsTheFourteenFilterNumbers) {
    TPicture p;
    for (int number = 1; number <= 14; ++number) {
        EXPECT_TRUE(graphono::SetKernelResampler(p, number));
        EXPECT_EQ(static_cast<int>(p.Resampler()), number);
    }
    // The loop above ended on 14. Starting again from 2, the linear filter, shows that a refused
    // number leaves the earlier choice in place.
    EXPECT_TRUE(graphono::SetKernelResampler(p, 2));
    for (int unknown : {0, 15, -1}) {
        EXPECT_FALSE(graphono::SetKernelResampler(p, unknown));
        EXPECT_EQ(p.Resampler(), Kernel::Linear);
    }
}

TEST(FitSize, KeepsTheAspectWithinTheBox) {
    // `w` and `h` are the box, `fitW` and `fitH` the expected result. For 300 x 100 in a 200 x 200
    // box the width decides: 200 * 100 / 300 is 66.67, cut to 66. With `onlyShrink`, 100 x 50
    // stays as it is in a larger box; without it, it grows to 200 x 100.
    const struct {
        int sw, sh;
        bool onlyShrink;
        int w, h, fitW, fitH;
    } cases[] = {
        {300, 100, false, 200, 200, 200, 66}, {100, 50, true, 200, 100, 100, 50},
        {100, 50, false, 200, 200, 200, 100}, {100, 50, true, 100, 200, 100, 50},
        {400, 400, true, 200, 100, 100, 100},
    };
    for (const auto& c : cases) {
        // FitSize() takes the box and returns the fitted size through the same two variables, so
        // it works on copies.
        int w = c.w, h = c.h;
        graphono::FitSize(c.sw, c.sh, c.onlyShrink, w, h);
        EXPECT_EQ(w, c.fitW) << c.sw << "x" << c.sh;
        EXPECT_EQ(h, c.fitH) << c.sw << "x" << c.sh;
    }
}

TEST(ResampleBitmap, ASmallerSourceWithOnlyShrinkIsCopied) {
    TPicture source = Solid(100, 50, kRed);
    // One odd pixel amid the red: any filtering would blend it with its neighbours, so finding it
    // unchanged proves a plain copy.
    source.Bitmap().SetPixel(7, 9, 0x12345678);
    TPicture dest;
    EXPECT_TRUE(graphono::ResampleBitmap(source, 200, 100, dest, true, true, false, 2));
    EXPECT_EQ(dest.Width(), 100);
    EXPECT_EQ(dest.Height(), 50);
    EXPECT_EQ(dest.Bitmap().Pixel(7, 9), 0x12345678u);
}

TEST(ResampleBitmap, CentringFillsTheBoxWithTransparentBlack) {
    for (TBackend backend : {TBackend::Memory, TBackend::TMemoryBackendTransparent}) {
        TPicture source = Solid(300, 100, kRed);
        TPicture dest(backend);
        dest.SetSize(10, 10);
        // Green in the old 10 x 10 bitmap would show up if the area around the centred picture
        // were not cleared.
        dest.Bitmap().Clear(0xFF00FF00);
        EXPECT_TRUE(graphono::ResampleBitmap(source, 200, 200, dest, true, false, true, 2));
        ASSERT_EQ(dest.Width(), 200);
        ASSERT_EQ(dest.Height(), 200);
        // 200 x 66 at (0, 67).
        EXPECT_EQ(dest.Bitmap().Pixel(100, 66), 0u);
        // The top row is (200 - 66) / 2 = 67 and the last is 67 + 66 - 1 = 132, so rows 66 and 133
        // are the first ones outside.
        EXPECT_EQ(dest.Bitmap().Pixel(0, 67), kRed);
        EXPECT_EQ(dest.Bitmap().Pixel(199, 132), kRed);
        EXPECT_EQ(dest.Bitmap().Pixel(100, 133), 0u);
    }
}

TEST(ResampleBitmap, MayScaleAPictureInPlace) {
    TPicture p = Solid(40, 20, kRed);
    EXPECT_TRUE(graphono::ResampleBitmap(p, 20, 10, p, false, false, false, 2));
    EXPECT_EQ(p.Width(), 20);
    EXPECT_EQ(p.Height(), 10);
    EXPECT_EQ(p.Bitmap().Pixel(10, 5), kRed);
}

TEST(ResampleBitmapFast, RefusesOnePictureAsSourceAndDestination) {
    TPicture p = Solid(40, 20, kRed);
    // Caught by hand because the message is compared too. FAIL() returns from the test and does
    // not throw, so the handler never sees it.
    try {
        graphono::ResampleBitmapFast(p, 20, 10, p, false, false, false, 2);
        FAIL() << "no error";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(),
                     "Error: ResampleBitmapFast() input and output bitmap must not be the same.");
    }
    // The refusal comes before the picture is resized.
    EXPECT_EQ(p.Width(), 40);
}

TEST(ResampleBitmapFast, LinearReductionOfASupersampledPictureIsSmooth) {
    // A work picture four times the final size with an opaque area whose
    // edge falls between two output rows.
    TPicture work = Solid(4000, 1600, 0xFFFFFFFF);
    // 802 / 4 = 200.5: output row 200 covers work rows 800 to 803, two white and two black. Rows
    // 190 and 210 lie well clear of the edge and must keep their pure colours.
    work.Bitmap().FillRect(0, 802, 4000, 1600, 0xFF000000);
    TPicture target(TBackend::TGDIReleaseBackend);
    EXPECT_TRUE(graphono::ResampleBitmapFast(work, 1000, 400, target, false, false, false, 2));
    ASSERT_EQ(target.Width(), 1000);
    ASSERT_EQ(target.Height(), 400);
    EXPECT_EQ(target.Backend(), TBackend::TGDIReleaseBackend);
    EXPECT_EQ(target.Bitmap().Pixel(500, 190), 0xFFFFFFFFu);
    EXPECT_EQ(target.Bitmap().Pixel(500, 210), 0xFF000000u);
    const uint32_t edge = vm::draw::RedOf(target.Bitmap().Pixel(500, 200));
    // Picking a single work row would give 0 or 255. The bounds are wide because the exact grey
    // depends on the filter's weights.
    EXPECT_GT(edge, 20u);
    EXPECT_LT(edge, 235u);

    // Equal sizes: a plain copy.
    TPicture same;
    EXPECT_TRUE(graphono::ResampleBitmapFast(target, 1000, 400, same, false, false, false, 2));
    EXPECT_EQ(same.Bitmap().Pixel(500, 200), target.Bitmap().Pixel(500, 200));
}

}  // namespace
