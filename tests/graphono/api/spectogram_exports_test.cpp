// The spectrogram exports as a host sees them: a request block in, a result
// code and a PNG file or a bitmap handle out.
#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <vector>

#include "bitmap_probe.h"
#include "fixtures.h"
#include "graphono.h"
#include "graphono/properties/spectogram_settings.h"
#include "png_probe.h"
#include "vorimend/utf.h"

namespace {

// A request as a host fills it: the settings of a new spectrogram object.
struct Request {
    // Each Request starts from the defaults, so a test writes only the fields it is about,
    // straight into `block`, before it calls Get().
    TSpectogramRequest block = graphono::SpectogramRequestOf({});
    // The block carries bare pointers into these strings, so the Request has to outlive every call
    // that reads its block.
    std::u16string source, output;

    Request(const std::string& in, const std::string& out = "")
        : source(vm::FileNameToUtf16(in)), output(vm::FileNameToUtf16(out)) {}
    const TSpectogramRequest* Get() {
        // The pointers are set on each Get() and not in the constructor, so they always point into
        // the strings of this very object, even if the Request was copied or the strings were
        // changed.
        block.SourceFileName = source.c_str();
        // No output name is passed as null, not as an empty string; that is how the handle
        // requests below are made.
        block.OutputFileName = output.empty() ? nullptr : output.c_str();
        return &block;
    }
};

// Every test gets its own folder with two sources: one second of stereo sines at 44100 Hz, and
// 5000 letters under a .wav name, which only a look at the content can tell from audio.
class SpectogramExports : public ::testing::Test {
  protected:
    void SetUp() override {
        vmtest::WriteFile(wav_, vmtest::FloatWavImage(44100, 2, vmtest::Sines(44100, 2, 44100)));
        vmtest::WriteFile(text_, std::vector<uint8_t>(5000, 'x'));
    }
    // Declared first because the paths below are initialised from it, in the order of declaration.
    vmtest::TempDir dir_;
    const std::string wav_ = dir_.file("tone.wav");
    const std::string text_ = dir_.file("text.wav");
    const std::string png_ = dir_.file("out.png");
};

TEST_F(SpectogramExports, WritesThePictureAsPngAndHandsItOut) {
    Request file(wav_, png_);
    ASSERT_EQ(Graphono_CreateSpectogram(file.Get()), GRAPHONO_OK);
    const std::vector<uint8_t> rgba = vmtest::PngRgba(png_);
    // PngRgba gives an empty vector if the file cannot be decoded, so this check also guards the
    // indexing into `rgba` further down.
    ASSERT_EQ(rgba.size(), 1280u * 720 * 4);
    EXPECT_NE(vmtest::PngColourType(png_), 3);  // full colour, opaque: RGB or RGBA

    Request handle(wav_);
    uint64_t bitmap = 0;
    ASSERT_EQ(Graphono_CreateSpectogramHandle(handle.Get(), &bitmap), GRAPHONO_OK);
    const vmtest::Picture picture = vmtest::TakePicture(bitmap);
    ASSERT_EQ(picture.width, 1280);
    ASSERT_EQ(picture.height, 720);
    // The same picture both ways: the PNG holds the handle's pixels.
    for (int y : {0, 5, 300, 714})
        for (int x : {0, 5, 640, 1274}) {
            // Four bytes per pixel, rows without padding: x = 640, y = 300 is at (300 * 1280 +
            // 640) * 4 = 1538560.
            const std::size_t at = (static_cast<std::size_t>(y) * 1280 + x) * 4;
            // The handle's pixel has red in bits 16 to 23 and blue in the lowest byte, while the
            // decoded PNG has the bytes in the order R, G, B. Alpha is not compared.
            const uint32_t c = picture.At(x, y);
            EXPECT_EQ(rgba[at], (c >> 16) & 0xFF);
            EXPECT_EQ(rgba[at + 1], (c >> 8) & 0xFF);
            EXPECT_EQ(rgba[at + 2], c & 0xFF);
        }

    // The same request goes out again with one field changed, over the file just written, so the
    // palette can only come from Quantize.
    file.block.Quantize = 1;
    ASSERT_EQ(Graphono_CreateSpectogram(file.Get()), GRAPHONO_OK);
    EXPECT_EQ(vmtest::PngColourType(png_), 3);
}

TEST_F(SpectogramExports, TheBorderFieldKeepsFivePixelsWhenZero) {
    for (int32_t marginPlusOne : {0, 1, 11}) {
        Request r(wav_);
        r.block.Width = 100;
        r.block.Height = 60;
        r.block.BackgroundColor = 0xFF123456;
        r.block.MarginPlusOne = marginPlusOne;
        uint64_t bitmap = 0;
        ASSERT_EQ(Graphono_CreateSpectogramHandle(r.Get(), &bitmap), GRAPHONO_OK);
        const vmtest::Picture p = vmtest::TakePicture(bitmap);
        // The field holds the border plus one, which leaves 0 free to mean the default: 0 gives 5
        // pixels, 1 gives none, 11 gives 10.
        const int border = marginPlusOne == 0 ? 5 : marginPlusOne - 1;
        // The bottom row of the area shows bin 0, which these sines leave
        // near silent but never the background colour.
        EXPECT_NE(p.At(50, 59 - border), 0xFF123456u) << marginPlusOne;
        // Without a border, row 60 would lie outside a picture of 60 rows. With 5 pixels, row 54
        // is the last of the area and row 55 the first of the border.
        if (border > 0) {
            EXPECT_EQ(p.At(50, 60 - border), 0xFF123456u) << marginPlusOne;
        }
    }
}

TEST_F(SpectogramExports, AFileThatIsNotAudioGivesNoPictureAndKeepsTheOldFile) {
    vmtest::WriteFile(png_, {'o', 'l', 'd'});
    Request file(text_, png_);
    EXPECT_EQ(Graphono_CreateSpectogram(file.Get()), GRAPHONO_ERROR);
    EXPECT_EQ(vmtest::ReadFile(png_), (std::vector<uint8_t>{'o', 'l', 'd'}));

    Request handle(text_);
    // Starts at 1, so that the 0 expected below must have been written by the call. Unlike the
    // file export, this one reports OK for a source it cannot decode, and only the zero handle
    // tells the host.
    uint64_t bitmap = 1;
    EXPECT_EQ(Graphono_CreateSpectogramHandle(handle.Get(), &bitmap), GRAPHONO_OK);
    EXPECT_EQ(bitmap, 0u);
}

TEST_F(SpectogramExports, ChecksComeFirst) {
    Request missing(dir_.file("none.wav"), png_);
    EXPECT_EQ(Graphono_CreateSpectogram(missing.Get()), GRAPHONO_NO_SOURCE);
    uint64_t bitmap = 1;
    EXPECT_EQ(Graphono_CreateSpectogramHandle(missing.Get(), &bitmap), GRAPHONO_NO_SOURCE);
    EXPECT_EQ(bitmap, 0u);

    Request async(wav_);
    async.block.Async = 1;
    bitmap = 1;
    EXPECT_EQ(Graphono_CreateSpectogramHandle(async.Get(), &bitmap), GRAPHONO_NO_ASYNC_CALLBACK);
    EXPECT_EQ(bitmap, 0u);

    EXPECT_EQ(Graphono_CreateSpectogram(nullptr), GRAPHONO_ERROR);
    // This request still lacks its callback, so GRAPHONO_ERROR shows that the null out pointer is
    // found before that.
    EXPECT_EQ(Graphono_CreateSpectogramHandle(async.Get(), nullptr), GRAPHONO_ERROR);
}

// Values that would make the drawing read or write outside the picture or a
// frame, or divide by zero, fail the request before anything is drawn or
// written; an asynchronous request fails at once.
TEST_F(SpectogramExports, ValuesThatCannotBeDrawnFailTheRequest) {
    struct Case {
        const char* what;
        void (*change)(TSpectogramRequest&);
    } cases[] = {
        {"FFTSize 0", [](TSpectogramRequest& r) { r.FFTSize = 0; }},
        {"FFTSize 4096", [](TSpectogramRequest& r) { r.FFTSize = 4096; }},
        {"FFTSize 0x80000008", [](TSpectogramRequest& r) { r.FFTSize = 0x80000008u; }},
        {"individual channels", [](TSpectogramRequest& r) { r.FFTSize = 0x80000013u; }},
        {"TopBin 0", [](TSpectogramRequest& r) { r.FrequencyLimit = 10; }},
        {"limit x N overflows",
         [](TSpectogramRequest& r) {
             r.FrequencyLimit = 65536;
             r.FFTSize = 0x80000007u;
         }},
        {"HueDivider 0", [](TSpectogramRequest& r) { r.HueDivider = 0.0f; }},
        {"negative border", [](TSpectogramRequest& r) { r.MarginPlusOne = -1; }},
        {"no columns inside the border", [](TSpectogramRequest& r) { r.Width = 10; }},
        {"one row inside the border", [](TSpectogramRequest& r) { r.Height = 11; }},
        {"over the memory budget",
         [](TSpectogramRequest& r) {
             // 400 million pixels, or 1.6 billion bytes at four bytes each.
             r.Width = 20000;
             r.Height = 20000;
         }},
    };
    // Each case changes two fresh requests, one per export, so no bad value carries over to the
    // next. The border cases build on the default of 5 pixels: a width of 10 leaves 10 - 2 * 5 = 0
    // columns, a height of 11 leaves one row.
    for (const Case& c : cases) {
        vmtest::WriteFile(png_, {'o', 'l', 'd'});
        Request file(wav_, png_);
        c.change(file.block);
        EXPECT_EQ(Graphono_CreateSpectogram(file.Get()), GRAPHONO_ERROR) << c.what;
        EXPECT_EQ(vmtest::ReadFile(png_), (std::vector<uint8_t>{'o', 'l', 'd'})) << c.what;
        Request handle(wav_);
        c.change(handle.block);
        uint64_t bitmap = 1;
        EXPECT_EQ(Graphono_CreateSpectogramHandle(handle.Get(), &bitmap), GRAPHONO_ERROR) << c.what;
        EXPECT_EQ(bitmap, 0u) << c.what;
    }
}

// The callback is a plain function pointer and cannot capture, and User carries the value under
// test, so the promise is reached through this global.
std::promise<std::pair<uint64_t, uint64_t>>* delivered = nullptr;

TEST_F(SpectogramExports, AnAsynchronousRequestDeliversOnAWorker) {
    std::promise<std::pair<uint64_t, uint64_t>> promise;
    delivered = &promise;
    Request r(wav_);
    r.block.Width = 300;
    r.block.Height = 100;
    r.block.Async = 1;
    // A negative value has to arrive with its sign extended to 64 bits, as 0xFFFFFFFFFFFFFFF9.
    r.block.User = -7;
    r.block.AsyncCallback = [](uint64_t handle, uint64_t user) -> int32_t {
        delivered->set_value({handle, user});
        return 0;
    };
    uint64_t bitmap = 1;
    ASSERT_EQ(Graphono_CreateSpectogramHandle(r.Get(), &bitmap), GRAPHONO_OK);
    EXPECT_EQ(bitmap, 0u);
    // Blocks until the callback has run, which keeps the promise and the request's strings alive
    // until then.
    const auto [handle, user] = promise.get_future().get();
    EXPECT_EQ(user, static_cast<uint64_t>(int64_t{-7}));
    EXPECT_EQ(vmtest::TakePicture(handle).width, 300);
}

}  // namespace
