/*
 * Spectrograms are rendered from sounds synthesised in the test itself, and single pixels are
 * compared with what the chosen bins and colours demand. A signal builder gives float samples, the
 * fixture writes them as a WAV file into its temporary folder, and the renderer turns that file
 * and a set of options into a picture whose bitmap is read. The audio library is loaded once,
 * before the first test that renders. The frequency and colour rules are checked on their own
 * first, because the expected rows and pixels of the later tests are derived from them.
 */
#include "graphono/spectrogram/spectogram_picture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include "fixtures.h"
#include "graphono/source/audio_library.h"
#include "graphono/spectrogram/spectogram_color.h"
#include "vorimend/numeric.h"
#include "vorimend/utf.h"

namespace {

using graphono::TPicture;
using graphono::TSpectogramOptions;
using vm::draw::Argb;
using vm::draw::BlueOf;
using vm::draw::GreenOf;
using vm::draw::RedOf;

// Opaque black is the background of the margin and also the colour of a magnitude of zero, so a
// black pixel alone does not tell the two apart.
constexpr TColor32 kBlack = 0xFF000000;
constexpr TColor32 kWhite = 0xFFFFFFFF;

// A sine of `amplitude` at the centre of bin `bin` of an `fftLength`-point
// transform, so that its frames read `amplitude` in that bin.
std::vector<float> BinTone(uint32_t rate, int bin, int fftLength, std::size_t frames,
                           double amplitude = 1.0) {
    std::vector<float> s(frames);
    // Bin 231 of 2048 points at 44100 Hz gives 4974.17 Hz. Exactly `bin` periods fit into one
    // transform, so successive frames start at the same phase and read alike.
    const double frequency = static_cast<double>(bin) * rate / fftLength;
    for (std::size_t i = 0; i < frames; ++i)
        s[i] = static_cast<float>(
            amplitude * std::sin(2 * std::numbers::pi * frequency * static_cast<double>(i) / rate));
    return s;
}

// A linear sweep from `from` to `to` Hz.
std::vector<float> Sweep(uint32_t rate, double from, double to, std::size_t frames) {
    std::vector<float> s(frames);
    const double seconds = static_cast<double>(frames) / rate;
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        // The phase is the integral of the frequency, hence the 2 in the divisor. Its derivative
        // is from + (to - from) t / seconds, so a sweep from 200 to 3800 Hz over 4 s passes 2000
        // Hz at 2 s.
        s[i] = static_cast<float>(0.9 * std::sin(2 * std::numbers::pi *
                                                 (from * t + (to - from) * t * t / (2 * seconds))));
    }
    return s;
}

// Each test runs on a fixture object of its own and so has its own `dir_`; file names need to be
// unique only within one test.
class SpectogramPicture : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_TRUE(graphono::LoadBASS()); }

    std::u16string Wav(const std::string& name, uint32_t rate, uint32_t channels,
                       const std::vector<float>& samples) {
        const std::string path = dir_.file(name);
        vmtest::WriteFile(path, vmtest::FloatWavImage(rate, channels, samples));
        return vm::FileNameToUtf16(path);
    }

    // The drawing area is the picture less `margin` on each side: 60 x 40 with 5 leaves columns 5
    // to 54 and rows 5 to 34. A width of 0 leaves the number of columns to the length of the
    // sound.
    static TSpectogramOptions Options(int32_t width, int32_t height, int32_t margin = 5) {
        TSpectogramOptions o;
        o.Width = width;
        o.Height = height;
        o.Rect = graphono::MarginRect(width, height, margin);
        return o;
    }

    static TPicture Render(const std::u16string& file, const TSpectogramOptions& o,
                           vm::ProgressSink* progress = nullptr) {
        TPicture picture;
        // EXPECT is used because ASSERT cannot return from a function with a result. After a
        // failed render the picture still goes back to the caller, with the failure recorded.
        EXPECT_EQ(graphono::RenderSpectogram(file, picture, o, progress), 0);
        return picture;
    }

    vmtest::TempDir dir_;
};

// The bin is frequency x fftLength / rate, rounded: 5000 x 2048 / 44100 = 232.2 gives 232. For
// 30000 Hz the quotient is 1393, which is held at fftLength / 2 - 1 = 1023.
TEST(FrequencyToBin, RoundsTiesToEvenAndStopsBelowTheLastBin) {
    struct Case {
        int32_t frequency, fftLength;
        uint32_t rate;
        int32_t bin;
    } cases[] = {
        {5000, 2048, 44100, 232},    // the defaults at 44.1 kHz
        {30000, 2048, 44100, 1023},  // above Nyquist: the last bin but one of 1024
        {5, 256, 512, 2},            // 2.5 rounds to even
        {7, 256, 512, 4},            // 3.5 rounds to even
        {1, 256, 44100, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(graphono::FrequencyToBin(c.frequency, c.fftLength, c.rate), c.bin) << c.frequency;
    // 65 536 x 32 768 leaves 32 bits: an error, never a wrapped negative bin.
    EXPECT_THROW(graphono::FrequencyToBin(65536, 32768, 44100), vm::NumericError);
}

// With m the fourth root of the magnitude, the lightness is m, held at 1, and the hue is the start
// plus m / divider, of which the fraction counts. For 0.0625, m is 0.5 and the hue 0.6 + 0.5 =
// 1.1.
TEST(SpectogramColor, LightnessIsTheFourthRootAndTheHueMovesFromTheStart) {
    EXPECT_EQ(graphono::SpectogramColor(0.0f, 0.6f, 1.0f), kBlack);
    // Hue 1.6 is used as 0.6, at lightness 1: white; beyond full scale too.
    EXPECT_EQ(graphono::SpectogramColor(1.0f, 0.6f, 1.0f), kWhite);
    // The fourth root of 16 is 2, so this fails if the lightness is not held at 1.
    EXPECT_EQ(graphono::SpectogramColor(16.0f, 0.6f, 1.0f), kWhite);
    // m = 0.5: hue 1.1, used as 0.1, at full colour.
    EXPECT_EQ(graphono::SpectogramColor(0.0625f, 0.6f, 1.0f), Argb(255, 255, 153, 0));
    // Quiet components are dark tints of the start hue (0.6, a blue).
    const TColor32 quiet = graphono::SpectogramColor(0.0001f, 0.6f, 1000.0f);
    // The fourth root of 0.0001 is 0.1, and the divider of 1000 moves the hue by only 0.0001, so
    // the start hue shows almost unchanged.
    EXPECT_GT(BlueOf(quiet), RedOf(quiet));
    EXPECT_GT(BlueOf(quiet), GreenOf(quiet));
    EXPECT_THROW(graphono::SpectogramColor(1.0f, 0.6f, 0.0f), vm::NumericError);
    // NaN compares false with every bound, so limiting the range by comparisons would not catch
    // it.
    EXPECT_THROW(graphono::SpectogramColor(NAN, 0.6f, 1.0f), vm::NumericError);
}

TEST_F(SpectogramPicture, DefaultsShowBinsZeroTo231OverTheDrawingArea) {
    // A full-scale tone on bin 231, the top row's bin at the defaults.
    const std::u16string file = Wav("top.wav", 44100, 1, BinTone(44100, 231, 2048, 44100));
    const TPicture p = Render(file, TSpectogramOptions());
    ASSERT_EQ(p.Width(), 1280);
    ASSERT_EQ(p.Height(), 720);
    const auto& b = p.Bitmap();
    // The 1270 x 710 area starts at (5, 5); the margin stays background.
    for (int x : {5, 640, 1274}) {
        // Frequency rises upwards, so row 5 holds the highest bin. The row below lies 708 of 709
        // steps up, at 708 x 231 / 709 = 230.67, and must show bin 230: the fraction is dropped,
        // not rounded.
        EXPECT_EQ(b.Pixel(x, 5), kWhite) << x;
        EXPECT_NE(b.Pixel(x, 6), kWhite) << x;  // bin 230 reads 0.5 under the window
        EXPECT_EQ(b.Pixel(x, 4), kBlack) << x;
        EXPECT_EQ(b.Pixel(x, 714), kBlack) << x;  // bin 0 reads nothing
        EXPECT_EQ(b.Pixel(x, 715), kBlack) << x;
    }
    // Columns 4 and 1275 are the nearest ones outside the area, which ends at 5 + 1270 - 1 = 1274.
    EXPECT_EQ(b.Pixel(4, 5), kBlack);
    EXPECT_EQ(b.Pixel(1275, 5), kBlack);
}

TEST_F(SpectogramPicture, ALimitAboveNyquistShowsTheLastBinButOneAtTheTop) {
    TSpectogramOptions o = Options(40, 30);
    o.FFTSize = 0x80000000u;  // 256 points: 128 magnitudes
    // 20000 x 256 / 8000 would be bin 640. It is held at 127, and the top row shows the bin below
    // that, 126, where the tone lies.
    o.FrequencyLimit = 20000;
    const TPicture p = Render(Wav("nyquist.wav", 8000, 1, BinTone(8000, 126, 256, 8000)), o);
    EXPECT_EQ(p.Bitmap().Pixel(20, 5), kWhite);
}

TEST_F(SpectogramPicture, FewerFramesThanOneTransformFillEveryColumnFromTheFirst) {
    TSpectogramOptions o = Options(60, 40);
    const TPicture p = Render(Wav("short.wav", 44100, 2, vmtest::Sines(44100, 2, 1000)), o);
    const auto& b = p.Bitmap();
    // A wholly black picture would also have equal columns, so at least one pixel of the first
    // column must differ from the background.
    bool drawn = false;
    for (int y = 5; y < 35; ++y) {
        drawn = drawn || b.Pixel(5, y) != kBlack;
        for (int x = 6; x < 55; ++x) ASSERT_EQ(b.Pixel(x, y), b.Pixel(5, y)) << x << "," << y;
    }
    EXPECT_TRUE(drawn);
}

TEST_F(SpectogramPicture, WidthZeroGivesOneColumnPerWholeFrame) {
    // 10 000 whole frames of 256 samples and a part of one more.
    TSpectogramOptions o = Options(0, 12);
    o.FFTSize = 0x80000000u;
    const TPicture p =
        Render(Wav("long.wav", 8000, 1, vmtest::Sines(8000, 1, 10000 * 256 + 100)), o);
    // 10 000 columns and a margin of 5 on either side. The last 100 samples add no column, or the
    // width would be 10 011.
    EXPECT_EQ(p.Width(), 10010);
    EXPECT_EQ(p.Height(), 12);
}

TEST_F(SpectogramPicture, ASweepsBrightestRowFollowsItsFrequency) {
    // 8 kHz, 1024 points, limit 4000 Hz: TopBin 511, rows 0 ... 199 show
    // bins 0 ... 510.
    constexpr uint32_t rate = 8000;
    constexpr int height = 200;
    // Without a margin the pixel coordinates are the rows and columns of the area themselves.
    TSpectogramOptions o = Options(100, height, 0);
    o.FFTSize = 0x80000002u;
    o.FrequencyLimit = 4000;
    constexpr std::size_t frames = 4 * rate;
    const TPicture p = Render(Wav("sweep.wav", rate, 1, Sweep(rate, 200, 3800, frames)), o);
    const std::size_t frameCount = frames / 1024;
    for (int x = 0; x < 100; ++x) {
        int brightest = 0;
        for (int y = 1; y < height; ++y) {
            const TColor32 c = p.Bitmap().Pixel(x, y);
            const TColor32 best = p.Bitmap().Pixel(x, brightest);
            // The sum of the three components stands for brightness, since the hue changes with
            // the magnitude. On a tie the upper row is kept.
            if (RedOf(c) + GreenOf(c) + BlueOf(c) > RedOf(best) + GreenOf(best) + BlueOf(best))
                brightest = y;
        }
        // Column x shows frame F = ceil(Step x (x + 1)), whose middle sample
        // sets the frequency expected.
        const double step = static_cast<double>(frameCount) / 100;
        // Here step is 31 / 100 = 0.31. Column 50 gives ceil(15.81) = 16, whose middle lies at (15
        // x 1024 + 512) / 8000 = 1.984 s, so 1985.6 Hz and row 99.2 from the bottom.
        const double frame = std::ceil(step * (x + 1));
        const double middle = ((frame - 1) * 1024 + 512) / rate;
        const double frequency = 200 + (3800 - 200) * middle / (static_cast<double>(frames) / rate);
        const double row = frequency * 1024 / rate / 510 * (height - 1);
        // Bitmap rows count from the top, hence the reversal. Within one frame the sweep moves 115
        // Hz, about 5.8 rows, so the peak can lie nearly 3 rows from the middle; 4 allows for that
        // and for rounding.
        EXPECT_NEAR(height - 1 - brightest, row, 4.0) << "column " << x;
    }
}

TEST_F(SpectogramPicture, WorkersDrawTheSamePictureAsOne) {
    // Noise and tones in stereo, through FLAC so that every worker seeks in
    // a compressed stream.
    std::vector<float> samples = vmtest::Sines(44100, 2, 5 * 44100);
    uint32_t seed = 1;
    for (float& s : samples) {
        // Unsigned overflow wraps by definition, so the fixed seed gives the same noise on each
        // run.
        seed = seed * 1664525u + 1013904223u;
        // The upper 24 bits fit a float exactly. Divided by 2^24 they lie in [0, 1), and the noise
        // in about -0.1 to 0.1.
        s += static_cast<float>(seed >> 8) / 16777216.0f * 0.2f - 0.1f;
    }
    const std::string wav = dir_.file("mix.wav");
    vmtest::WriteFile(wav, vmtest::Pcm16WavImage(44100, 2, samples));
    const std::string flac = dir_.file("mix.flac");
    ASSERT_TRUE(vmtest::FfmpegEncode(wav, flac, "-c:a flac"));
    for (const std::string& path : {wav, flac}) {
        // 300 columns are spread over the frames; 0 gives one column for each whole frame, so both
        // ways of dividing the work are compared.
        for (int32_t width : {300, 0}) {
            TSpectogramOptions o = Options(width, 80);
            o.FFTSize = 0x80000001u;
            o.ThreadCount = 1;
            const TPicture one = Render(vm::FileNameToUtf16(path), o);
            o.ThreadCount = 3;
            const TPicture three = Render(vm::FileNameToUtf16(path), o);
            // The widths must agree before the pixels are compared, because the size of the first
            // picture bounds the reading of both.
            ASSERT_EQ(one.Width(), three.Width());
            EXPECT_TRUE(one.Bitmap().Pixels() != nullptr &&
                        std::equal(one.Bitmap().Pixels(),
                                   one.Bitmap().Pixels() + one.Width() * one.Height(),
                                   three.Bitmap().Pixels()))
                << path << " width " << width;
        }
    }
}

// The vector has no lock, so calls must not overlap, even when several workers draw.
struct RecordedProgress final : vm::ProgressSink {
    void Progress(int percent) override { values.push_back(percent); }
    std::vector<int> values;
};

TEST_F(SpectogramPicture, ProgressStartsAtZeroAndRises) {
    const std::u16string file = Wav("progress.wav", 8000, 1, vmtest::Sines(8000, 1, 8000 * 20));
    for (uint32_t workers : {1u, 2u}) {
        TSpectogramOptions o = Options(0, 10, 0);
        o.ThreadCount = workers;
        RecordedProgress progress;
        Render(file, o, &progress);
        // 160 000 samples make 78 whole frames of 2048, so there are enough columns for 50
        // different percentages.
        ASSERT_GE(progress.values.size(), 50u);
        EXPECT_EQ(progress.values.front(), 0);
        // Strictly greater: a percentage that has not changed must not be reported again.
        for (std::size_t i = 1; i < progress.values.size(); ++i)
            EXPECT_GT(progress.values[i], progress.values[i - 1]);
        EXPECT_GE(progress.values.back(), 99);
        EXPECT_LE(progress.values.back(), 100);
    }
}

TEST_F(SpectogramPicture, SupersamplingReducesToTheRequestedSize) {
    TSpectogramOptions o = Options(120, 50);
    o.AALevel = 3;
    const TPicture p = Render(Wav("aa.wav", 44100, 1, BinTone(44100, 231, 2048, 44100)), o);
    ASSERT_EQ(p.Width(), 120);
    ASSERT_EQ(p.Height(), 50);
    EXPECT_EQ(p.Bitmap().Pixel(0, 0), kBlack);
    // The top row of the area carries the tone, one supersampled row of
    // three bright: lighter than the rows below, darker than white.
    const TColor32 top = p.Bitmap().Pixel(60, 5);
    // The mean of one white row and two black ones is 85, well inside these bounds. A picture
    // drawn without supersampling would show white here.
    EXPECT_GT(GreenOf(top), 50u);
    EXPECT_LT(GreenOf(top), 200u);
    // Not required to be black, because the fourth root lifts small residues: a magnitude of
    // 0.0001 already has lightness 0.1.
    EXPECT_LT(GreenOf(p.Bitmap().Pixel(60, 25)), 30u);
}

TEST_F(SpectogramPicture, ASourceThatIsNotAudioLeavesThePictureUntouched) {
    const std::string path = dir_.file("text.wav");
    vmtest::WriteFile(path, std::vector<uint8_t>(5000, 'x'));
    TPicture p;
    // A size set beforehand shows whether the failed call changed the picture. An unreadable
    // source is reported by the result 1, whereas bad options throw.
    p.SetSize(3, 3);
    EXPECT_EQ(graphono::RenderSpectogram(vm::FileNameToUtf16(path), p, Options(50, 50), nullptr),
              1);
    EXPECT_EQ(p.Width(), 3);
}

// Each of these would read outside the magnitudes of a frame, write outside
// the picture or divide by zero.
TEST_F(SpectogramPicture, ValuesOutsideThePictureOrTheFrameAreRefused) {
    const std::u16string file = Wav("tone.wav", 44100, 1, vmtest::Sines(44100, 1, 44100));
    struct Case {
        const char* what;
        // The lambdas capture nothing, so they convert to this plain function pointer.
        void (*change)(TSpectogramOptions&);
    } cases[] = {
        {"FFTSize 0", [](TSpectogramOptions& o) { o.FFTSize = 0; }},
        {"FFTSize 4096", [](TSpectogramOptions& o) { o.FFTSize = 4096; }},
        {"FFTSize 0x80000008", [](TSpectogramOptions& o) { o.FFTSize = 0x80000008u; }},
        {"individual channels", [](TSpectogramOptions& o) { o.FFTSize = 0x80000013u; }},
        {"TopBin 0", [](TSpectogramOptions& o) { o.FrequencyLimit = 5; }},
        {"limit 0", [](TSpectogramOptions& o) { o.FrequencyLimit = 0; }},
        {"limit x N overflows",
         [](TSpectogramOptions& o) {
             // With 32 768 points the product is 2^31, one more than a signed 32-bit value holds.
             o.FrequencyLimit = 65536;
             o.FFTSize = 0x80000007u;
         }},
        {"HueDivider 0", [](TSpectogramOptions& o) { o.HueDivider = 0.0f; }},
        {"negative margin",
         [](TSpectogramOptions& o) { o.Rect = graphono::MarginRect(100, 50, -1); }},
        {"no columns",
         [](TSpectogramOptions& o) {
             // 100 - 2 x 50 leaves no column, while the height of 200 still leaves 100 rows, so
             // only the columns are at fault.
             o.Height = 200;
             o.Rect = graphono::MarginRect(100, 200, 50);
         }},
        {"one row",
         [](TSpectogramOptions& o) {
             // A scale over rows - 1, as in the sweep test, would divide by zero here.
             o.Rect = {0, 0, 100, 1};
         }},
        {"AALevel 0", [](TSpectogramOptions& o) { o.AALevel = 0; }},
        {"over the memory budget",
         [](TSpectogramOptions& o) { o.MemoryBudget = 100 * 50 * 4 - 1; }},
    };
    for (const Case& c : cases) {
        // Fresh options for each case, so that one change cannot cause the refusal of the next.
        // Unchanged, they need 100 x 50 x 4 = 20 000 bytes, one more than the budget in the last
        // case.
        TSpectogramOptions o = Options(100, 50);
        c.change(o);
        TPicture p;
        EXPECT_ANY_THROW(graphono::RenderSpectogram(file, p, o, nullptr)) << c.what;
        EXPECT_TRUE(p.Empty()) << c.what;
    }
}

}  // namespace
