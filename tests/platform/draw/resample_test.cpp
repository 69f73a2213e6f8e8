/*
 * Checks the filter kernels and the two ways of applying them: Resample, which scales a whole
 * bitmap into a rectangle of another, and RowResampler, which is fed source rows one at a time.
 * The early tests compare pixels with values worked out by hand. The later ones compare
 * RowResampler with itself on generated pictures: the paired methods against PerOutput, and a
 * restarted object against one that drew the whole. A RowResampler is used in a fixed order:
 * construct or restart it for a run of output rows, ask for its source row range, then push those
 * rows ascending.
 */
#include "platform/draw/resample.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <utility>
#include <vector>

namespace vm::draw {
namespace {

// Loops over kernels run from 1 to this number inclusive, since 0 is not a kernel.
constexpr int kKernels = 14;

// Dereferences the result unchecked, so the number must be one that KernelFromNumber accepts; the
// callers here pass 1 to 14.
Kernel KernelAt(int number) {
    return *KernelFromNumber(number);
}

TEST(Kernel, NumbersOneToFourteenAreKernelsWithFiniteSupport) {
    EXPECT_FALSE(KernelFromNumber(0));
    EXPECT_FALSE(KernelFromNumber(15));
    EXPECT_FALSE(KernelFromNumber(-2));
    for (int n = 1; n <= kKernels; ++n) {
        const Kernel k = KernelAt(n);
        const double support = KernelSupport(k);
        EXPECT_GT(KernelValue(k, 0.0), 0.5) << n;
        // Compared without tolerance: a hundredth beyond the support the value must be exactly
        // zero, or a filter that stops at the support would drop a real weight.
        EXPECT_EQ(KernelValue(k, support + 0.01), 0.0) << n;
        EXPECT_EQ(KernelValue(k, -support - 0.01), 0.0) << n;
        // The four distances fall in different unit intervals, so a kernel defined piece by piece
        // has its symmetry checked in each piece it reaches.
        for (double x : {0.3, 0.9, 1.7, 2.6})
            EXPECT_DOUBLE_EQ(KernelValue(k, x), KernelValue(k, -x)) << n;
    }
    // Interpolating kernels: 1 at the centre, 0 at the other pixel centres.
    for (Kernel k :
         {Kernel::Linear, Kernel::Cosine, Kernel::Cubic, Kernel::Hermite, Kernel::Lanczos,
          Kernel::Albrecht, Kernel::Blackman, Kernel::Hann, Kernel::Hamming, Kernel::Sinsh}) {
        EXPECT_NEAR(KernelValue(k, 0.0), 1.0, 1e-12);
        EXPECT_NEAR(KernelValue(k, 1.0), 0.0, 1e-12);
        EXPECT_NEAR(KernelValue(k, 2.0), 0.0, 1e-12);
    }
    // A cubic B-spline weighs 2/3 at the centre and 1/6 at each neighbour. The three sum to 1, but
    // neighbours mix in even at a pixel centre, so it cannot join the list above.
    EXPECT_NEAR(KernelValue(Kernel::Spline, 0.0), 2.0 / 3.0, 1e-12);  // a smoothing kernel
}

TEST(Resample, ConstantPicturesStayConstantForEveryKernel) {
    // The second colour is translucent, so its channels must also survive weighting by alpha and
    // the division that undoes it.
    const Color32 colours[] = {Argb(255, 200, 100, 30), Argb(128, 10, 250, 77)};
    // From 37x23, these shrink both sides, enlarge both sides, and keep the width while shrinking
    // the height.
    const std::pair<int, int> sizes[] = {{11, 7}, {60, 41}, {37, 5}};
    for (Color32 colour : colours)
        for (int n = 1; n <= kKernels; ++n)
            for (auto [w, h] : sizes) {
                Bitmap32 source(37, 23), dest(w, h);
                source.Clear(colour);
                Resample(source, dest, {0, 0, w, h}, KernelAt(n));
                // Equality is exact: weights that summed to slightly more or less than one after
                // rounding would shift a flat colour by a step. ASSERT stops at the first wrong
                // pixel instead of reporting thousands.
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        ASSERT_EQ(dest.Pixel(x, y), colour)
                            << "kernel " << n << " to " << w << "x" << h << " at " << x << "," << y;
            }
}

TEST(Resample, LinearHalvingOfACheckerboardIsMidGrey) {
    Bitmap32 source(16, 12), dest(8, 6);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x) source.SetPixel(x, y, (x + y) % 2 ? 0xFFFFFFFF : 0xFF000000);
    // The centre of an output pixel falls midway between two source columns. A symmetric kernel
    // weighs mirrored columns alike, and these have opposite parity, one white and one black, so
    // the mean is 255 / 2 = 127.5. The tolerance of 0.5 admits both 127 and 128.
    Resample(source, dest, {0, 0, 8, 6}, Kernel::Linear);
    // Away from the border, where the edge pixels stand in for those beyond.
    for (int y = 1; y < 5; ++y)
        for (int x = 1; x < 7; ++x) {
            const Color32 p = dest.Pixel(x, y);
            EXPECT_EQ(AlphaOf(p), 255u);
            EXPECT_NEAR(RedOf(p), 127.5, 0.5) << x << "," << y;
            EXPECT_EQ(RedOf(p), GreenOf(p));
            EXPECT_EQ(RedOf(p), BlueOf(p));
        }
}

TEST(Resample, EnlargingKeepsTheCorners) {
    const Color32 corners[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    Bitmap32 source(2, 2);
    source.SetPixel(0, 0, corners[0]);
    source.SetPixel(1, 0, corners[1]);
    source.SetPixel(0, 1, corners[2]);
    source.SetPixel(1, 1, corners[3]);
    for (Kernel k : {Kernel::Box, Kernel::Linear, Kernel::Cosine, Kernel::Hermite}) {
        Bitmap32 dest(8, 8);
        // The centre of output 0 maps to 0.5 * 2 / 8 = 0.125 in the source, outside the centre of
        // pixel 0 at 0.5. Pixel 1 has its centre at 1.5, which is 1.375 away, so a kernel reaching
        // no more than one pixel sees the corner colour alone and must return it exactly.
        Resample(source, dest, {0, 0, 8, 8}, k);
        EXPECT_EQ(dest.Pixel(0, 0), corners[0]);
        EXPECT_EQ(dest.Pixel(7, 0), corners[1]);
        EXPECT_EQ(dest.Pixel(0, 7), corners[2]);
        EXPECT_EQ(dest.Pixel(7, 7), corners[3]);
    }
    // Linear enlarging blends between the pixels: the middle is their mean.
    Bitmap32 line(2, 1), wide(4, 1);
    line.SetPixel(0, 0, 0xFF000000);
    line.SetPixel(1, 0, 0xFFC8C8C8);
    // Output 1 has its centre at 1.5 * 2 / 4 = 0.75, a quarter of the way from the centre at 0.5
    // to that at 1.5: 0.25 * 200 = 50, or 0x32. Output 2 lies at 1.25 and gives 0.75 * 200 = 150,
    // or 0x96.
    Resample(line, wide, {0, 0, 4, 1}, Kernel::Linear);
    EXPECT_EQ(wide.Pixel(1, 0), 0xFF323232u);  // a quarter of the way
    EXPECT_EQ(wide.Pixel(2, 0), 0xFF969696u);
}

TEST(Resample, WritesOnlyTheVisiblePartOfTheArea) {
    Bitmap32 source(4, 4);
    source.Clear(0xFF00FF00);
    Bitmap32 dest(10, 10);
    dest.Clear(0xFF123456);
    Resample(source, dest, {2, 1, 3, 5}, Kernel::Linear);
    // This area spans columns 8 to 13 and rows -3 to 2. Only columns 8 and 9 and rows 0 to 2 lie
    // in the 10x10 bitmap, which is what `second` below describes.
    Resample(source, dest, {8, -3, 6, 6}, Kernel::Linear);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            const bool first = x >= 2 && x < 5 && y >= 1 && y < 6;
            const bool second = x >= 8 && y < 3;
            EXPECT_EQ(dest.Pixel(x, y), first || second ? 0xFF00FF00u : 0xFF123456u)
                << x << "," << y;
        }
}

TEST(Resample, TransparentNeighboursDoNotDarkenColours) {
    Bitmap32 source(8, 1), dest(3, 1);
    // Columns 4 to 7 are left as the constructor made them and serve as the transparent half.
    for (int x = 0; x < 4; ++x) source.SetPixel(x, 0, 0xFFFF0000);
    Resample(source, dest, {0, 0, 3, 1}, Kernel::Linear);
    // Output 1 is centred at 1.5 * 8 / 3 = 4.0, right on the border between red and transparent,
    // so its alpha must be partial.
    const Color32 edge = dest.Pixel(1, 0);
    EXPECT_GT(AlphaOf(edge), 0u);
    EXPECT_LT(AlphaOf(edge), 255u);
    // The colour must stay pure red while only alpha drops. Averaging the channels without regard
    // to alpha would mix in the black of the transparent pixels.
    EXPECT_EQ(edge & 0x00FFFFFF, 0x00FF0000u);
    // Output 2 is centred at 6.67. Even stretched by 8/3, the linear kernel starts at 4.0 there,
    // past the centre of the last red column at 3.5, so nothing red may leak in.
    EXPECT_EQ(dest.Pixel(2, 0), 0u);
}

// Rows of runs of a few colours, translucent and transparent among them,
// often repeating the row before whole or in part: the shapes the shortcuts
// look for, and their edges.
Bitmap32 RunsPicture(int width, int height, std::mt19937& random) {
    // Two entries have zero alpha, one with colour bits set and one without, and two lie one step
    // from the ends of the alpha range. Code that tests for opaque or transparent pixels meets its
    // near misses here.
    const Color32 palette[] = {0xFF102030, 0xFFF0E0D0, 0x80FF0000, 0x00000000,
                               0x01FFFFFF, 0xFE00FF80, 0x00FFFFFF};
    // The colour range must match the seven palette entries, as the index is used unchecked.
    std::uniform_int_distribution<int> colour(0, 6), runLength(1, 40), kind(0, 3);
    Bitmap32 picture(width, height);
    for (int y = 0; y < height; ++y) {
        const int k = kind(random);
        for (int x = 0; x < width;) {
            // A run is cut at the right border. The inner loop advances x, which is why the outer
            // one has no step of its own; a run is at least one pixel long, so it ends.
            const int end = std::min(width, x + runLength(random));
            const Color32 c = palette[colour(random)];
            for (; x < end; ++x) picture.SetPixel(x, y, c);
        }
        // The first row has no row above to copy, and kind 3 keeps the fresh row as drawn.
        if (y == 0 || k == 3) continue;
        // Otherwise the row before, whole or with one short stretch of this one.
        const int keepFrom =
            k == 0 ? width : std::uniform_int_distribution<int>(0, width - 1)(random);
        // For kind 0 keepFrom equals the width, so the kept stretch is empty and the whole row is
        // copied. Otherwise pixels from keepFrom up to keepTo stay: in a row of 160, a start of
        // 150 and a length of 30 keep columns 150 to 159.
        const int keepTo = std::min(width, keepFrom + runLength(random));
        for (int x = 0; x < width; ++x)
            if (x < keepFrom || x >= keepTo) picture.SetPixel(x, y, picture.Pixel(x, y - 1));
    }
    return picture;
}

TEST(RowResampler, EveryMethodGivesThePixelsOfTheOneOutputAtATimeFiltering) {
    using resample_detail::Method;
    // The rows from firstRow up to but not including endRow count from the top of the area, not of
    // the destination. In the Lanczos case the area starts at row 2 of a destination 9 high, so
    // its rows 7 to 9 fall below the bitmap.
    struct Case {
        int sourceWidth, sourceHeight;
        Rect area;
        Kernel kernel;
        int firstRow, endRow;
        int destWidth, destHeight;
    };
    const Case cases[] = {
        {160, 64, {0, 0, 40, 16}, Kernel::Linear, 0, 16, 40, 16},   // the work picture's 4x
        {150, 60, {0, 0, 50, 20}, Kernel::Linear, 3, 11, 50, 20},   // 3x, a stripe of rows
        {66, 34, {0, 0, 33, 17}, Kernel::Linear, 0, 17, 33, 17},    // 2x, odd width
        {64, 40, {-3, 2, 16, 10}, Kernel::Lanczos, 0, 10, 11, 9},   // area beyond dest
        {97, 53, {0, 0, 23, 13}, Kernel::Mitchell, 0, 13, 23, 13},  // not a whole factor
        {17, 9, {0, 0, 40, 21}, Kernel::Cubic, 0, 21, 40, 21},      // enlarging
        {1, 7, {0, 0, 5, 3}, Kernel::Box, 0, 3, 5, 3},              // one column
    };
    std::vector<Method> methods = {Method::Paired};
    // PairedWide joins only where FastestMethod picks it; elsewhere Paired alone is compared.
    if (resample_detail::FastestMethod() == Method::PairedWide)
        methods.push_back(Method::PairedWide);
    // A fixed seed makes failures repeatable. The generator runs on across the cases, so each case
    // and weighting gets a picture of its own.
    std::mt19937 random(13);
    for (const Case& c : cases)
        for (AlphaWeighting weighting : {AlphaWeighting::Straight, AlphaWeighting::Premultiplied}) {
            const Bitmap32 source = RunsPicture(c.sourceWidth, c.sourceHeight, random);
            auto draw = [&](Method method) {
                Bitmap32 dest(c.destWidth, c.destHeight);
                // The same fill under every method lets the comparison cover pixels outside the
                // area or the stripe of rows as well: a write there by one method alone shows up
                // as a difference.
                dest.Clear(0xFF0000FF);
                RowResampler rows(c.sourceWidth, c.sourceHeight, dest, c.area, c.kernel, weighting,
                                  c.firstRow, c.endRow);
                rows.SetMethod(method);
                // Push is given no row number, so the rows must come in ascending order and
                // without gaps over exactly this range.
                for (int y = rows.FirstSourceRow(); y < rows.EndSourceRow(); ++y)
                    rows.Push(source.Row(y));
                return dest;
            };
            // PerOutput is the reference; the other methods must match it bit for bit, not merely
            // closely.
            const Bitmap32 expected = draw(Method::PerOutput);
            for (Method method : methods) {
                const Bitmap32 dest = draw(method);
                for (int y = 0; y < c.destHeight; ++y)
                    for (int x = 0; x < c.destWidth; ++x)
                        ASSERT_EQ(dest.Pixel(x, y), expected.Pixel(x, y))
                            << c.sourceWidth << "x" << c.sourceHeight << " method "
                            << static_cast<int>(method) << " weighting "
                            << static_cast<int>(weighting) << " at " << x << "," << y;
            }
        }
}

// One resampler restarted on runs of rows, in any order, writes each run as
// the resampler of the whole picture does: nothing of a run carries over to
// the next.
TEST(RowResampler, RestartedOnRunsOfRowsGivesThePixelsOfTheWhole) {
    struct Case {
        int sourceWidth, sourceHeight;
        Rect area;
        Kernel kernel;
    };
    const Case cases[] = {{160, 64, {0, 0, 40, 16}, Kernel::Linear},
                          {97, 53, {0, 0, 23, 13}, Kernel::Mitchell}};
    // The runs are out of order, {4, 4} is empty, and {13, 30} reaches past the end: only rows 13
    // to 15 exist in the area 16 high, and none in the one 13 high. Together they still cover
    // every output row, so the final comparison needs no gaps.
    const std::vector<std::pair<int, int>> runs = {{9, 13}, {0, 4}, {4, 4}, {13, 30}, {4, 9}};
    // Also bands of rows of one colour: a run then often begins with a row
    // like the last one the run before it took, which must not be taken for
    // the row above it.
    auto bands = [](int width, int height, int rowsPerBand) {
        const Color32 palette[] = {0xFF102030, 0x80FF0000, 0xFFF0E0D0};
        Bitmap32 picture(width, height);
        // Needs rowsPerBand above zero because of the division. With 3, rows 0 to 2 take the first
        // colour, 3 to 5 the second, and row 9 the first again.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) picture.SetPixel(x, y, palette[y / rowsPerBand % 3]);
        return picture;
    };
    std::mt19937 random(29);
    for (const Case& c : cases)
        for (const int rowsPerBand : {0, 1, 2, 3, 5}) {
            const Bitmap32 source = rowsPerBand == 0
                                        ? RunsPicture(c.sourceWidth, c.sourceHeight, random)
                                        : bands(c.sourceWidth, c.sourceHeight, rowsPerBand);
            // Both areas start at 0,0, so a bitmap of the area's size holds them exactly.
            const int width = c.area.width, height = c.area.height;
            Bitmap32 whole(width, height), pieces(width, height);
            RowResampler all(c.sourceWidth, c.sourceHeight, whole, c.area, c.kernel,
                             AlphaWeighting::Straight, 0, height);
            for (int y = all.FirstSourceRow(); y < all.EndSourceRow(); ++y) all.Push(source.Row(y));
            // Empty until the first run constructs the resampler; later runs restart that same
            // object, so anything it wrongly remembered would reach the pixels.
            std::optional<RowResampler> rows;
            for (const auto& [first, end] : runs) {
                if (rows)
                    rows->Restart(first, end);
                else
                    rows.emplace(c.sourceWidth, c.sourceHeight, pieces, c.area, c.kernel,
                                 AlphaWeighting::Straight, first, end);
                // The range is asked for anew after each restart. Runs that touch in the output
                // can still need some of the same source rows, which are then pushed again.
                for (int y = rows->FirstSourceRow(); y < rows->EndSourceRow(); ++y)
                    rows->Push(source.Row(y));
            }
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    ASSERT_EQ(pieces.Pixel(x, y), whole.Pixel(x, y))
                        << c.sourceWidth << "x" << c.sourceHeight << " bands of " << rowsPerBand
                        << " at " << x << "," << y;
        }
}

}  // namespace
}  // namespace vm::draw
