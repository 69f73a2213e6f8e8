#include "graphono/analysis/power_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "fixtures.h"
#include "graphono/source/audio_library.h"

namespace {

using vmtest::U16;

// Stereo sines of amplitude 0.5 on the centres of spectrum bins of 256
// frames: bin 8 on the left, in the low half that counts, and bin 100 on the
// right, in the high half that does not.
std::vector<float> LowLeftHighRight(std::size_t frames) {
    std::vector<float> s(2 * frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const double phase = 2 * std::numbers::pi * double(i) / 256;
        s[2 * i] = static_cast<float>(0.5 * std::sin(8 * phase));
        s[2 * i + 1] = static_cast<float>(0.5 * std::sin(100 * phase));
    }
    return s;
}

class PowerData : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(graphono::LoadBASS());
        ASSERT_TRUE(graphono::LoadBASSmix());
    }
    std::u16string File(const std::vector<float>& stereo) {
        const std::string path = dir_.file("power" + std::to_string(files_++) + ".wav");
        vmtest::WriteFile(path, vmtest::FloatWavImage(8000, 2, stereo));
        return U16(path);
    }
    vmtest::TempDir dir_;
    int files_ = 0;
};

struct Percentages final : vm::ProgressSink {
    void Progress(int percent) override { values.push_back(percent); }
    std::vector<int> values;
};

TEST_F(PowerData, FewerThan32000FramesAreDescribedFrameByFrame) {
    struct Case {
        std::size_t sourceFrames;
        int64_t samples;
        bool longForm;
    };
    const Case cases[] = {
        {31999, 0, false},      // the whole source decides
        {32000, 0, true},       //
        {40000, 31999, false},  // a range decides
        {40000, 32000, true},   //
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sourceFrames) + " frames, range " +
                     std::to_string(c.samples));
        const std::vector<float> stereo = LowLeftHighRight(c.sourceFrames);
        Percentages progress;
        const auto power = graphono::BuildPowerData(File(stereo), {0, c.samples, {}}, progress);
        ASSERT_TRUE(power.has_value());
        const std::size_t frames = c.samples > 0 ? std::size_t(c.samples) : c.sourceFrames;
        if (c.longForm) {
            // A pair per 256 frames. The left sine reads 1.0 x 0.5 in its bin
            // and half that in each neighbour: (0.5 + 2 x 0.25) x 64.
            ASSERT_EQ(power->size(), 2 * frames / 256);
            for (std::size_t i = 0; i < power->size(); i += 2) {
                EXPECT_NEAR((*power)[i], 64.0f, 1e-3f) << i;
                EXPECT_NEAR((*power)[i + 1], 0.0f, 1e-3f) << i;
            }
        } else {
            // A pair per frame: the mean of both channels, times 255, above
            // the centre when positive and below it when not.
            ASSERT_EQ(power->size(), 2 * frames);
            for (std::size_t i = 0; i < frames; ++i) {
                const auto v = static_cast<float>((double(stereo[2 * i]) + stereo[2 * i + 1]) / 2);
                const float expected = static_cast<float>(std::abs(double(v)) * 255);
                EXPECT_EQ((*power)[2 * i], v > 0 ? expected : 0.0f) << i;
                EXPECT_EQ((*power)[2 * i + 1], v > 0 ? 0.0f : expected) << i;
            }
        }
        ASSERT_FALSE(progress.values.empty());
        for (std::size_t i = 1; i < progress.values.size(); ++i)
            EXPECT_LT(progress.values[i - 1], progress.values[i]);
        EXPECT_LE(progress.values.back(), 100);
    }
}

TEST_F(PowerData, NothingForASourceThatDoesNotOpenEmptyForOneThatDeliversNothing) {
    vm::NullProgress none;
    EXPECT_FALSE(graphono::BuildPowerData(U16(dir_.file("none.wav")), {}, none).has_value());
    EXPECT_FALSE(graphono::BuildPowerData(u"BASSCHANNEL:abc", {}, none).has_value());
    const auto past = graphono::BuildPowerData(File(LowLeftHighRight(1000)), {1000, 0, {}}, none);
    ASSERT_TRUE(past.has_value());
    EXPECT_TRUE(past->empty());
}

}  // namespace
