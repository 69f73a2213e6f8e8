// The spectrogram object's settings and the checks its requests make before
// anything is drawn.
#include <gtest/gtest.h>

#include <string>

#include "bitmap_probe.h"
#include "fixtures.h"
#include "graphono/automation/tspectogram.h"

namespace {

using graphono::TSpectogram;

// One object runs through the whole test, so each step starts from what the last one left. The
// defaults must be read first, before a setter changes them.
TEST(TSpectogram, DefaultsAndSetterRules) {
    TSpectogram s;
    EXPECT_EQ(s.Width, 1280);
    EXPECT_EQ(s.Height, 720);
    EXPECT_EQ(s.BackgroundColor, 0xFF000000u);
    EXPECT_EQ(s.FrequencyLimit, 5000);
    EXPECT_EQ(s.FFTSize, 0x80000003u);
    EXPECT_EQ(s.Margin, 5);
    EXPECT_EQ(s.AALevel, 1);
    EXPECT_EQ(s.RealTimeSleepBetweenFrames, 10);

    // A level below 1 answers 1 and leaves the level as it was. That is why 3 is still there after
    // the call with -1.
    EXPECT_EQ(s.SetAALevel(0), 1);
    EXPECT_EQ(s.AALevel, 1);
    EXPECT_EQ(s.SetAALevel(3), 0);
    EXPECT_EQ(s.AALevel, 3);
    EXPECT_EQ(s.SetAALevel(-1), 1);
    EXPECT_EQ(s.AALevel, 3);

    // The colour keeps its low 32 bits: -16777216 is 0xFF000000 in two's complement, and
    // 0x1FF00FF00 loses its 33rd bit and becomes 0xFF00FF00.
    EXPECT_EQ(s.SetColors(-16777216, 0.25f, 2.0f), 0);
    EXPECT_EQ(s.BackgroundColor, 0xFF000000u);
    EXPECT_EQ(s.SetColors(0x1FF00FF00, 0.25f, 2.0f), 0);
    EXPECT_EQ(s.BackgroundColor, 0xFF00FF00u);
    // The FFT setting has its top bit set, so it passes through a signed parameter as a negative
    // number and must come back with the same bits.
    EXPECT_EQ(s.SetParameters(8000, static_cast<int32_t>(0x80000005u)), 0);
    EXPECT_EQ(s.FFTSize, 0x80000005u);
}

TEST(TSpectogram, RequestsCheckTheirSourceAndReceiverFirst) {
    vmtest::TempDir dir;
    const std::string wav = dir.file("tone.wav");
    vmtest::WriteFile(wav, vmtest::FloatWavImage(8000, 1, vmtest::Sines(8000, 1, 8000)));
    const std::u16string source(wav.begin(), wav.end());
    auto s = std::make_shared<TSpectogram>();
    // Starts at 5 so that the 0 expected below can only come from the failed request.
    uint64_t handle = 5;
    EXPECT_EQ(s->CreateSpectogramHandle(u"/nonexistent.wav", handle), GRAPHONO_NO_SOURCE);
    EXPECT_EQ(handle, 0u);
    // Spectrograms are drawn from files only.
    EXPECT_EQ(s->CreateSpectogramHandle(u"BASSCHANNEL:1", handle), GRAPHONO_NO_SOURCE);
    EXPECT_EQ(s->CreateSpectogram(u"", u"out.png"), GRAPHONO_NO_SOURCE);
    s->SetAsync(1);
    // The source is readable here, so the missing callback is the one thing left to refuse.
    EXPECT_EQ(s->CreateSpectogramHandle(source, handle), GRAPHONO_NO_ASYNC_CALLBACK);
    // Past its checks the object draws with its own settings.
    s->SetAsync(0);
    ASSERT_EQ(s->CreateSpectogramHandle(source, handle), GRAPHONO_OK);
    const vmtest::Picture picture = vmtest::TakePicture(handle);
    EXPECT_EQ(picture.width, 1280);
    EXPECT_EQ(picture.height, 720);
    EXPECT_EQ(s->CreateRealTimeNative(1, false), GRAPHONO_NO_REALTIME_CALLBACK);
}

}  // namespace
