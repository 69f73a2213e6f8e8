// The exported functions as a host sees them: a request block in, a result
// code and a bitmap handle or a PNG file out.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "bitmap_probe.h"
#include "fixtures.h"
#include "graphono.h"
#include "png_probe.h"
#include "vorimend_gdi.h"

// The in-process server entry point; hosts look it up by name.
extern "C" int32_t DllCanUnloadNow();

namespace {

using vmtest::Picture;
using vmtest::TakePicture;

using vmtest::U16;

// A request as a host fills it: the defaults of a new picture object, a
// small picture, the single-threaded peak waveform.
struct Request {
    // Zeroed first, so a field the constructor leaves alone reads as absent: no channel, no
    // callbacks, Async and Quantize off.
    TGraphonoRequest block{};
    // These own the text that the block's two name pointers refer to, so a request has to outlive
    // the call it is passed to.
    std::u16string source, output;

    Request() {
        block.Width = 200;
        block.Height = 100;
        block.TopColor = 0xFF9999FF;
        block.BottomColor = 0xFF0000FF;
        block.BackgroundColor = 0x00FFFFFF;
        block.CaptionColor = 0xFF888888;
        block.FrameTopColor = 0xFF000000;
        block.FrameBottomColor = 0xFF000000;
        block.AALevel = 1;
        block.Mode = 3;
        block.AmplitudeScale = 1.0f;
        block.PenSize = 4.0f;
    }
    // The pointers are set anew on each call, not when a name is assigned. That lets a test return
    // a Request by value or change its names between calls without leaving a pointer to old text
    // in the block. An empty name becomes null, which is how a test asks for "no source" or "no
    // output".
    const TGraphonoRequest* Get() {
        block.SourceFileName = source.empty() ? nullptr : source.c_str();
        block.OutputFileName = output.empty() ? nullptr : output.c_str();
        return &block;
    }
};

// The percentages a request's host receives, from whichever thread the
// library reports on.
struct RecordedProgress {
    // Reports may come from a library thread, so each push takes the lock. The tests read the
    // values without it, once the export has returned.
    std::mutex lock;
    std::vector<int32_t> values;

    // The callback is a plain function pointer and can capture nothing, so the recorder travels as
    // an address in User. It must stay where it is until the last report, and the request's User
    // is then taken: an AsyncCallback in the same request would receive this same address.
    void Attach(Request& request) {
        request.block.User = reinterpret_cast<uint64_t>(this);
        request.block.NativeProgressCallback = [](int32_t progress, uint64_t user) {
            auto* self = reinterpret_cast<RecordedProgress*>(user);
            std::lock_guard<std::mutex> hold(self->lock);
            self->values.push_back(progress);
        };
    }
};

// Any channel other than zero turns the request into a channel request; this is the largest number
// the field can hold.
constexpr uint32_t NoSuchChannel = 4294967295u;

// Gives each test a folder of its own holding just tone.wav, so tests can write pictures beside it
// and count what is left without disturbing one another.
class ExportsTest : public ::testing::Test {
  protected:
    ExportsTest() : wav_(dir_.file("tone.wav")) {
        vmtest::WriteFile(wav_, vmtest::FloatWavImage(8000, 1, vmtest::Sines(8000, 1, 16000)));
    }

    // Only the string is set here. The block's pointer waits for Get() on the caller's copy, so
    // returning the request by value leaves nothing dangling.
    Request ForTone() {
        Request request;
        request.source = U16(wav_);
        return request;
    }

    // Has to be declared before wav_: members are initialised in declaration order, and wav_ gets
    // its path from this folder.
    vmtest::TempDir dir_;
    std::string wav_;
};

// Writes at literal offsets instead of through the struct's fields. If a field moved, code that
// uses the struct would follow it silently, while this block would then put its values in the
// wrong places and fail.
TEST(GraphonoRequest, IsReadAtTheDocumentedOffsets) {
    ASSERT_EQ(sizeof(TGraphonoRequest), 176u);
    vmtest::TempDir dir;
    const std::string wav = dir.file("tone.wav");
    vmtest::WriteFile(wav, vmtest::FloatWavImage(8000, 1, vmtest::Sines(8000, 1, 8000)));
    const std::u16string source = U16(wav);

    // Filled byte by byte, as a host in another language lays it out.
    alignas(8) unsigned char block[176] = {};
    // Copies exactly as many bytes as the argument's type has, which is why the numbers below
    // spell out their types: int32_t{64} at 24 fills bytes 24 to 27 and leaves Height at 28
    // untouched.
    auto put = [&block](size_t offset, const auto& value) {
        std::memcpy(block + offset, &value, sizeof value);
    };
    struct Seen {
        int calls = 0;
        uint64_t user = 0;
    } seen;
    // Leaves all the colours as they are and only records the call. A count above zero shows that
    // the pointer at 160 was read, and the returned address shows the same for User at 168.
    const TColorCallback colors = [](int64_t, float, float, TColor32*, TColor32*, TColor32*,
                                     TColor32*, TColor32*, TColor32*, uint64_t user) -> int32_t {
        auto* s = reinterpret_cast<Seen*>(user);
        ++s->calls;
        s->user = user;
        return 0;
    };
    put(0, source.c_str());
    put(24, int32_t{64});                         // Width
    put(28, int32_t{32});                         // Height
    put(32, uint32_t{0xFFFF0000});                // TopColor
    put(36, uint32_t{0xFF00FF00});                // BottomColor
    put(40, uint32_t{0xFF102030});                // BackgroundColor
    put(72, int32_t{1});                          // AALevel
    put(80, int32_t{3});                          // Mode
    put(92, 1.0f);                                // AmplitudeScale
    put(112, 4.0f);                               // PenSize
    put(160, colors);                             // ColorCallback
    put(168, reinterpret_cast<uint64_t>(&seen));  // User

    uint64_t handle = 0;
    ASSERT_EQ(
        Graphono_CreatePictureHandle(reinterpret_cast<const TGraphonoRequest*>(block), &handle),
        GRAPHONO_OK);
    const Picture picture = TakePicture(handle);
    EXPECT_EQ(picture.width, 64);
    EXPECT_EQ(picture.height, 32);
    // The corner lies outside the waveform, so it shows the colour put at offset 40.
    EXPECT_EQ(picture.At(0, 0), 0xFF102030u);
    EXPECT_GT(seen.calls, 0);
    EXPECT_EQ(seen.user, reinterpret_cast<uint64_t>(&seen));

    // Changing these four bytes alone turns an accepted block into a refused one, which ties
    // offset 80 to the mode. The highest mode is 11.
    put(80, int32_t{12});
    EXPECT_EQ(
        Graphono_CreatePictureHandle(reinterpret_cast<const TGraphonoRequest*>(block), &handle),
        GRAPHONO_BAD_MODE);
}

// The order is source, then mode, then receiver. The cases named "before" break two rules at once
// and expect the code of the earlier one, so swapping two checks in the library fails here even
// though each check still works.
TEST_F(ExportsTest, ChecksRunInOrderAndFailWithoutAHandle) {
    struct Case {
        const char* name;
        bool source;  // the tone file, else no source at all
        int32_t mode;
        bool async;
        int32_t expected;
    };
    const Case cases[] = {
        {"no source", false, 3, false, GRAPHONO_NO_SOURCE},
        {"no source before a bad mode", false, 12, false, GRAPHONO_NO_SOURCE},
        {"mode 12", true, 12, false, GRAPHONO_BAD_MODE},
        {"mode -1", true, -1, false, GRAPHONO_BAD_MODE},
        {"bad mode before a missing receiver", true, 12, true, GRAPHONO_BAD_MODE},
        {"asynchronous without a receiver", true, 3, true, GRAPHONO_NO_ASYNC_CALLBACK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Request request = c.source ? ForTone() : Request();
        request.block.Mode = c.mode;
        request.block.Async = c.async;
        // Starts as a value that is not zero, so the check below proves that the failing call
        // cleared the handle itself.
        uint64_t handle = 0xDEAD;
        EXPECT_EQ(Graphono_CreatePictureHandle(request.Get(), &handle), c.expected);
        EXPECT_EQ(handle, 0u);
    }

    // A named file that does not exist gets the same code as no name at all, from both exports.
    Request missing;
    missing.source = U16(dir_.file("missing.wav"));
    uint64_t handle = 0;
    EXPECT_EQ(Graphono_CreatePictureHandle(missing.Get(), &handle), GRAPHONO_NO_SOURCE);
    missing.output = U16(dir_.file("out.png"));
    EXPECT_EQ(Graphono_CreatePicture(missing.Get()), GRAPHONO_NO_SOURCE);
    // The file export does not read Async.
    Request file = ForTone();
    file.output = U16(dir_.file("out.png"));
    // No AsyncCallback is set, so the handle export would answer GRAPHONO_NO_ASYNC_CALLBACK to
    // this same block.
    file.block.Async = 1;
    EXPECT_EQ(Graphono_CreatePicture(file.Get()), GRAPHONO_OK);
}

TEST_F(ExportsTest, HandleBelongsToTheHost) {
    Request request = ForTone();
    request.block.BackgroundColor = 0xFF204060;
    uint64_t handle = 0;
    ASSERT_EQ(Graphono_CreatePictureHandle(request.Get(), &handle), GRAPHONO_OK);
    ASSERT_NE(handle, 0u);
    VM_BITMAP_INFO info{};
    ASSERT_EQ(vm_bitmap_info(handle, &info), 1);
    EXPECT_EQ(info.width, 200);
    EXPECT_EQ(info.height, 100);
    // Index 0 is the top left pixel whatever the stride is, so no row arithmetic is needed here.
    EXPECT_EQ(static_cast<const uint32_t*>(info.pixels)[0], 0xFF204060u);
    EXPECT_EQ(vm_bitmap_delete(handle), 1);
    // The first delete returns 1 and the second 0: the bitmap was still alive after the export
    // returned, and it ended with the host's one delete.
    EXPECT_EQ(vm_bitmap_delete(handle), 0);
}

TEST_F(ExportsTest, ChannelNamedByNumberIsNotLookedUpAsAFile) {
    // No such channel exists: nothing opens and nothing is drawn, but the
    // request is a channel request, not a missing file.
    Request request;
    request.block.Channel = NoSuchChannel;
    uint64_t handle = 0xDEAD;
    // Success with a zero handle is a possible answer, so a host has to look at the handle as well
    // as at the result code.
    EXPECT_EQ(Graphono_CreatePictureHandle(request.Get(), &handle), GRAPHONO_OK);
    EXPECT_EQ(handle, 0u);
}

TEST_F(ExportsTest, AmplitudeScaleZeroDrawsUnscaled) {
    auto draw = [this](float scale) {
        Request request = ForTone();
        request.block.AmplitudeScale = scale;
        uint64_t handle = 0;
        EXPECT_EQ(Graphono_CreatePictureHandle(request.Get(), &handle), GRAPHONO_OK);
        return TakePicture(handle).pixels;
    };
    const std::vector<uint32_t> unscaled = draw(1.0f);
    // TakePicture returns no pixels for a handle it cannot read, and two empty pictures would
    // compare equal. The draw at 0.5 closes the other gap: it shows that the scale does change
    // this picture.
    ASSERT_FALSE(unscaled.empty());
    EXPECT_EQ(draw(0.0f), unscaled);
    EXPECT_NE(draw(0.5f), unscaled);
}

TEST_F(ExportsTest, ShortRangeOfAnyModeIsDrawnByTheMonoRenderer) {
    auto draw = [this](int32_t mode) {
        Request request = ForTone();
        request.block.Mode = mode;
        request.block.StartSample = 1000;
        request.block.Samples = 300;  // 150 < 200 columns
        uint64_t handle = 0;
        EXPECT_EQ(Graphono_CreatePictureHandle(request.Get(), &handle), GRAPHONO_OK);
        return TakePicture(handle).pixels;
    };
    const std::vector<uint32_t> mono = draw(3);
    // Without this check the comparisons below would also hold if every mode failed to draw, since
    // empty pixel lists are equal.
    ASSERT_FALSE(mono.empty());
    for (int32_t mode : {0, 6, 9, 11}) EXPECT_EQ(draw(mode), mono) << "mode " << mode;
}

TEST_F(ExportsTest, PngIsPaletteWhenQuantizedElse32BitWithAlpha) {
    Request request = ForTone();
    request.output = U16(dir_.file("full.png"));
    ASSERT_EQ(Graphono_CreatePicture(request.Get()), GRAPHONO_OK);
    // In the PNG format colour type 6 is truecolour with alpha and type 3 is a palette.
    EXPECT_EQ(vmtest::PngColourType(dir_.file("full.png")), 6);
    const std::vector<uint8_t> rgba = vmtest::PngRgba(dir_.file("full.png"));
    ASSERT_EQ(rgba.size(), 200u * 100u * 4u);
    // The default background is transparent white; the waveform crosses the
    // middle row opaquely.
    EXPECT_EQ(rgba[3], 0);
    // Row 50, column 100, fourth byte: (50 * 200 + 100) * 4 + 3 = 40403.
    EXPECT_EQ(rgba[(50 * 200 + 100) * 4 + 3], 255);

    // The same request serves again: Get() picks up the new path, and Quantize is the only other
    // change between the two files.
    request.output = U16(dir_.file("palette.png"));
    request.block.Quantize = 1;
    ASSERT_EQ(Graphono_CreatePicture(request.Get()), GRAPHONO_OK);
    EXPECT_EQ(vmtest::PngColourType(dir_.file("palette.png")), 3);
    EXPECT_EQ(vmtest::PngRgba(dir_.file("palette.png")).size(), 200u * 100u * 4u);
}

// A supersampled picture is reduced with all four channels filtered alike:
// where nothing was drawn the transparent background keeps its colour, and
// the partly covered pixels at a bar's top fade from the top colour into it.
TEST_F(ExportsTest, SupersampledPictureOnATransparentBackgroundKeepsItsColour) {
    Request request = ForTone();
    request.block.AALevel = 4;
    uint64_t handle = 0;
    ASSERT_EQ(Graphono_CreatePictureHandle(request.Get(), &handle), GRAPHONO_OK);
    const Picture picture = TakePicture(handle);
    ASSERT_EQ(picture.width, 200);
    // Rows 0 and 99 are beyond the tone's reach. Their pixels have zero alpha but must still be
    // white underneath; a filter that multiplied colour by alpha first would leave 0x00000000
    // here.
    for (int x = 0; x < picture.width; ++x) {
        EXPECT_EQ(picture.At(x, 0), 0x00FFFFFFu) << x;
        EXPECT_EQ(picture.At(x, picture.height - 1), 0x00FFFFFFu) << x;
    }
    // The tone's peaks of 0.5 reach row 26.25: row 26 is partly covered.
    int edges = 0;
    for (int x = 0; x < picture.width; ++x) {
        // Walks down to the first pixel with any alpha, which is the top of the bar in this
        // column. The middle row ends the search, so y stays inside the picture.
        int y = 0;
        while (y < picture.height / 2 && picture.At(x, y) >> 24 == 0) ++y;
        const uint32_t c = picture.At(x, y);
        const double cover = (c >> 24) / 255.0;
        // A bar that starts with a fully opaque pixel has no soft edge to measure.
        if (cover == 1.0) continue;
        ++edges;
        // Mixes the top colour with the white background by coverage. For red and green, 0x99 is
        // 153, so a cover of 0.25 gives 0.25 * 153 + 0.75 * 255 = 229.5. Blue is 255 in both
        // colours and so does not move, hence the tighter tolerance on it below.
        auto faded = [cover](uint32_t colour) { return cover * colour + (1.0 - cover) * 255.0; };
        EXPECT_NEAR((c >> 16) & 0xFF, faded(0x99), 6) << x << "," << y;
        EXPECT_NEAR((c >> 8) & 0xFF, faded(0x99), 6) << x << "," << y;
        EXPECT_NEAR(c & 0xFF, 255, 1) << x << "," << y;
    }
    // The colour checks run only for soft edges, so more than 100 columns must have had one for
    // the loop to mean anything.
    EXPECT_GT(edges, picture.width / 2);
}

TEST_F(ExportsTest, QuantizedSupersampledPictureKeepsTheBackgroundAndSoftEdges) {
    Request request = ForTone();
    request.block.AALevel = 4;
    request.block.Quantize = 1;
    request.output = U16(dir_.file("palette.png"));
    ASSERT_EQ(Graphono_CreatePicture(request.Get()), GRAPHONO_OK);
    const std::vector<uint8_t> rgba = vmtest::PngRgba(dir_.file("palette.png"));
    ASSERT_EQ(rgba.size(), 200u * 100u * 4u);
    auto at = [&rgba](int x, int y, int channel) { return rgba[(y * 200 + x) * 4 + channel]; };
    // Near white is accepted as white, because a palette entry need not match the background
    // exactly.
    auto white = [&](int x, int y) {
        return at(x, y, 0) >= 250 && at(x, y, 1) >= 250 && at(x, y, 2) >= 250;
    };
    // Without alpha the background is the background colour, not black.
    for (int x = 0; x < 200; ++x) EXPECT_TRUE(white(x, 0)) << x;
    // The first pixel below the background in a column is lighter than the
    // top colour where the bar covers only part of it.
    int soft = 0;
    for (int x = 0; x < 200; ++x) {
        int y = 0;
        while (y < 50 && white(x, y)) ++y;
        // Adds one for each column whose edge has a red above 173. A pixel fully covered by the
        // top colour has 153 and does not count, while one a quarter covered, at about 229, does.
        soft += at(x, y, 0) > 0x99 + 20;
    }
    EXPECT_GT(soft, 100);
}

TEST_F(ExportsTest, FailedSaveKeepsTheOldFileAndReturnsError) {
    const std::string target = dir_.file("out.png");
    const std::vector<uint8_t> old = {'o', 'l', 'd'};
    vmtest::WriteFile(target, old);

    Request nothingDrawn;  // a channel that does not exist: no picture to save
    nothingDrawn.block.Channel = NoSuchChannel;
    nothingDrawn.output = U16(target);
    // The handle export answers GRAPHONO_OK with a zero handle to such a request; with a file to
    // write, having no picture is an error.
    EXPECT_EQ(Graphono_CreatePicture(nothingDrawn.Get()), GRAPHONO_ERROR);
    EXPECT_EQ(vmtest::ReadFile(target), old);

    Request noFolder = ForTone();
    // The folder "missing" is never created, so the save has nowhere to go.
    noFolder.output = U16(dir_.file("missing/out.png"));
    EXPECT_EQ(Graphono_CreatePicture(noFolder.Get()), GRAPHONO_ERROR);

    // The target still holds the old bytes at this point, so this save also shows that an existing
    // file is replaced.
    Request good = ForTone();
    good.output = U16(target);
    ASSERT_EQ(Graphono_CreatePicture(good.Get()), GRAPHONO_OK);
    EXPECT_EQ(vmtest::PngColourType(target), 6);
    // Nothing but the source and the picture is left in the folder.
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir_.path()))
        ++files;
    // Folders count as entries too: a temporary file left by any of the three saves, or a
    // "missing" folder made by the second, would raise this to 3.
    EXPECT_EQ(files, 2);
}

// Written by the callback's thread and read by the test's without a lock. The promise orders the
// two: whatever was stored before set_value is visible once the future is ready. One object serves
// one delivery, as a promise can be fulfilled only once.
struct Delivery {
    std::promise<void> done;
    std::thread::id thread;
    uint64_t handle = 0;
    int calls = 0;
};

int32_t Deliver(uint64_t handle, uint64_t user) {
    auto* delivery = reinterpret_cast<Delivery*>(user);
    delivery->thread = std::this_thread::get_id();
    delivery->handle = handle;
    ++delivery->calls;
    // Comes after the other fields are stored, because the test reads them as soon as this is set.
    delivery->done.set_value();
    return 0;
}

TEST_F(ExportsTest, AsynchronousPictureArrivesOnAnotherThread) {
    struct Case {
        const char* name;
        bool drawn;
    };
    for (const Case c : {Case{"picture", true}, Case{"nothing drawn", false}}) {
        SCOPED_TRACE(c.name);
        Delivery delivery;
        Request request = ForTone();
        // The tone's file name stays in the request, but a channel number takes precedence over
        // it.
        if (!c.drawn) request.block.Channel = NoSuchChannel;
        request.block.Async = 1;
        request.block.AsyncCallback = Deliver;
        request.block.User = reinterpret_cast<uint64_t>(&delivery);
        uint64_t handle = 0xDEAD;
        ASSERT_EQ(Graphono_CreatePictureHandle(request.Get(), &handle), GRAPHONO_OK);
        // The handle is cleared when the call returns; the picture itself comes only through the
        // callback.
        EXPECT_EQ(handle, 0u);
        // The time limit makes a lost delivery fail the test instead of hanging it.
        ASSERT_EQ(delivery.done.get_future().wait_for(std::chrono::minutes(1)),
                  std::future_status::ready);
        EXPECT_EQ(delivery.calls, 1);
        EXPECT_NE(delivery.thread, std::this_thread::get_id());
        if (c.drawn) {
            const Picture picture = TakePicture(delivery.handle);
            EXPECT_EQ(picture.width, 200);
            EXPECT_EQ(picture.height, 100);
        } else {
            // A request that draws nothing is still delivered, once and with a zero handle, so a
            // host waiting for its callback is not left waiting.
            EXPECT_EQ(delivery.handle, 0u);
        }
    }
}

TEST_F(ExportsTest, ProgressReachesTheHostOnlyWhenItChangesAndEndsAt100) {
    // The worker modes report the mean of their two workers' percentages.
    for (int32_t mode : {3, 4, 5, 6, 7, 8, 9, 10, 11}) {
        Request request = ForTone();
        request.block.Mode = mode;
        // With workers at 40 and 60 percent, for example, the host should see 50.
        request.block.ThreadCount = 2;
        RecordedProgress reports;
        reports.Attach(request);
        uint64_t handle = 0;
        ASSERT_EQ(Graphono_CreatePictureHandle(request.Get(), &handle), GRAPHONO_OK) << mode;
        const Picture picture = TakePicture(handle);
        EXPECT_EQ(picture.width, 200) << mode;
        ASSERT_FALSE(reports.values.empty()) << mode;
        EXPECT_EQ(reports.values.back(), 100) << mode;
        // Each report must be above the one before: 0, 50, 100 passes, while 0, 50, 50, 100 fails
        // on the repeat. Together with the last value being 100, this also rules out anything
        // larger.
        for (size_t i = 1; i < reports.values.size(); ++i)
            EXPECT_GT(reports.values[i], reports.values[i - 1]) << mode;
    }
}

TEST_F(ExportsTest, PowerModesReportProgressEachTheirOwnWay) {
    // Mode 0 reports as it reads and mode 2 the mean of its workers; mode 1's
    // workers report nothing while they run.
    for (int32_t mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        Request request = ForTone();
        request.block.Mode = mode;
        RecordedProgress reports;
        reports.Attach(request);
        uint64_t handle = 0;
        ASSERT_EQ(Graphono_CreatePictureHandle(request.Get(), &handle), GRAPHONO_OK);
        EXPECT_EQ(TakePicture(handle).width, 200);
        // Mode 1 does not even send a closing 100, so a host cannot take that report as the sign
        // that a picture is finished.
        if (mode == 1) {
            EXPECT_TRUE(reports.values.empty());
        } else {
            ASSERT_FALSE(reports.values.empty());
            EXPECT_EQ(reports.values.back(), 100);
        }
    }
    // Columns spread over a single column would divide by zero.
    Request single = ForTone();
    single.block.Mode = 1;
    single.block.Width = 1;
    uint64_t handle = 0xDEAD;
    EXPECT_EQ(Graphono_CreatePictureHandle(single.Get(), &handle), GRAPHONO_ERROR);
    EXPECT_EQ(handle, 0u);
}

TEST_F(ExportsTest, PicturesOverTheMemoryBudgetFailBeforeDrawing) {
    // The supersampling level multiplies both sides before the four bytes a pixel takes. 16384 x
    // 16385 at level 1 is 1,073,807,360 bytes, and 4097 x 4096 at level 4 is drawn as 16388 x
    // 16384, or 1,074,003,968 bytes. Both lie just above 2^30, which is 1,073,741,824, so the
    // second case fails only if the level is counted.
    struct Case {
        int32_t width;
        int32_t height;
        int32_t aaLevel;
    };
    // Each just over the budget: drawn, it would take a whole gigabyte.
    for (const Case c : {Case{16384, 16385, 1}, Case{4097, 4096, 4}}) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " at " +
                     std::to_string(c.aaLevel));
        Request request = ForTone();
        request.block.Width = c.width;
        request.block.Height = c.height;
        request.block.AALevel = c.aaLevel;
        uint64_t handle = 0xDEAD;
        EXPECT_EQ(Graphono_CreatePictureHandle(request.Get(), &handle), GRAPHONO_ERROR);
        EXPECT_EQ(handle, 0u);

        // Asynchronous requests fail at once, starting nothing.
        request.block.Async = 1;
        request.block.AsyncCallback = [](uint64_t, uint64_t) -> int32_t {
            ADD_FAILURE() << "an oversized picture was delivered";
            return 0;
        };
        EXPECT_EQ(Graphono_CreatePictureHandle(request.Get(), &handle), GRAPHONO_ERROR);
        EXPECT_EQ(handle, 0u);

        // Async is still 1 here, which the file export ignores. The refusal must also come before
        // the output file is created.
        request.output = U16(dir_.file("big.png"));
        EXPECT_EQ(Graphono_CreatePicture(request.Get()), GRAPHONO_ERROR);
        EXPECT_FALSE(std::filesystem::exists(dir_.file("big.png")));

        // The checks with codes of their own come first.
        request.block.Mode = 12;
        EXPECT_EQ(Graphono_CreatePicture(request.Get()), GRAPHONO_BAD_MODE);
    }
}

// Deliveries of many requests at once. Each callback waits until all have
// arrived, so that every worker is busy in a callback at the same time.
struct Crowd {
    // The library has to run this many callbacks side by side, since none returns before all have
    // arrived.
    static constexpr int Requests = 16;
    std::mutex lock;
    std::condition_variable changed;
    uint64_t handles[Requests] = {};
    std::thread::id threads[Requests];
    int arrived = 0;
    bool released = false;
    // Callbacks that are finished with this object. The test waits for all of them before the
    // crowd, a local of the test, goes out of scope.
    int left = 0;
};

// A callback receives a single 64-bit value, so the crowd and the request's own slot travel
// together behind one pointer.
struct CrowdMember {
    Crowd* crowd;
    int index;
};

// Stores the delivery in its slot, reports its arrival and then holds the worker until the test
// releases the crowd. The wait gives up the lock, which is what lets the other callbacks in.
int32_t JoinCrowd(uint64_t handle, uint64_t user) {
    const auto* member = reinterpret_cast<const CrowdMember*>(user);
    Crowd& crowd = *member->crowd;
    std::unique_lock<std::mutex> held(crowd.lock);
    crowd.handles[member->index] = handle;
    crowd.threads[member->index] = std::this_thread::get_id();
    ++crowd.arrived;
    // The test and the callbacks already here wait on the same condition, so waking just one might
    // wake another callback and leave the test asleep.
    crowd.changed.notify_all();
    crowd.changed.wait(held, [&crowd] { return crowd.released; });
    ++crowd.left;
    // Signalled with the lock still held: the test cannot go on until this callback has let go of
    // it on returning.
    crowd.changed.notify_all();
    return 0;
}

TEST_F(ExportsTest, ManyAsynchronousRequestsAtOnceEachGetTheirOwnPicture) {
    // Drawn on its own first, as the picture that each concurrent request must match pixel for
    // pixel.
    Request synchronous = ForTone();
    uint64_t handle = 0;
    ASSERT_EQ(Graphono_CreatePictureHandle(synchronous.Get(), &handle), GRAPHONO_OK);
    const Picture expected = TakePicture(handle);
    ASSERT_FALSE(expected.pixels.empty());

    Crowd crowd;
    CrowdMember members[Crowd::Requests];
    // Four host threads ask at the same time.
    constexpr int Hosts = 4;
    std::vector<std::thread> hosts;
    for (int h = 0; h < Hosts; ++h)
        hosts.emplace_back([&, h] {
            // Each host thread steps through its own slots, host 1 taking 1, 5, 9 and 13, so the
            // threads share the array without a lock.
            for (int i = h; i < Crowd::Requests; i += Hosts) {
                // Filled in before the call, since the callback may run before the call returns.
                // The array belongs to the test body because the callbacks outlast this loop and
                // its thread.
                members[i] = {&crowd, i};
                Request request = ForTone();
                request.block.Async = 1;
                request.block.AsyncCallback = JoinCrowd;
                request.block.User = reinterpret_cast<uint64_t>(&members[i]);
                uint64_t none = 0xDEAD;
                EXPECT_EQ(Graphono_CreatePictureHandle(request.Get(), &none), GRAPHONO_OK);
                EXPECT_EQ(none, 0u);
            }
        });
    // Can finish only because asynchronous calls return without waiting for their callbacks, which
    // are all held until the release below.
    for (std::thread& h : hosts) h.join();
    {
        std::unique_lock<std::mutex> held(crowd.lock);
        // There is no time limit here: with fewer than 16 callbacks running at once, this wait
        // would not end.
        crowd.changed.wait(held, [&crowd] { return crowd.arrived == Crowd::Requests; });
    }
    // Every worker is inside its callback: the library must stay loaded.
    EXPECT_EQ(DllCanUnloadNow(), 1);
    {
        std::unique_lock<std::mutex> held(crowd.lock);
        crowd.released = true;
        crowd.changed.notify_all();
        // Past this wait no callback touches the crowd any more, so the loop below reads it
        // without the lock.
        crowd.changed.wait(held, [&crowd] { return crowd.left == Crowd::Requests; });
    }
    for (int i = 0; i < Crowd::Requests; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NE(crowd.threads[i], std::this_thread::get_id());
        // A handle given out twice would be deleted by the first TakePicture and be useless to its
        // second owner.
        for (int j = 0; j < i; ++j) EXPECT_NE(crowd.handles[j], crowd.handles[i]);
        const Picture picture = TakePicture(crowd.handles[i]);
        EXPECT_EQ(picture.width, expected.width);
        EXPECT_EQ(picture.pixels, expected.pixels);
    }
}

// Each part gets its own bits: 1.2.3 would be 65536 + 512 + 3 = 66051, or 0x010203. Minor and
// patch must stay below 256 for the packing to be unique.
TEST(GraphonoVersion, IsTheProjectVersionPacked) {
    EXPECT_EQ(Graphono_GetVersion(),
              uint32_t{VM_VERSION_MAJOR} * 65536u + VM_VERSION_MINOR * 256u + VM_VERSION_PATCH);
}

}  // namespace
