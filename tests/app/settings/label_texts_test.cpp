// The label texts: decibel levels, sample counts of a really loaded file in
// milliseconds, and clock times.
#include <gtest/gtest.h>

#include "app/document/audio_startup.h"
#include "app/document/loader.h"
#include "app/settings/label_texts.h"
#include "fixtures.h"

namespace {

TEST(AmplitudeToDecibelText, LevelsOfTheMagnitude) {
    // Zero of either sign has its own text. 1e-300 shows that small levels are not cut off at some
    // floor: 20 × -300 is -6000.
    const struct {
        double amplitude;
        const char* text;
    } cases[] = {
        {0, "-inf dB"},          {-0.0, "-inf dB"},    {1, "0.00 dB"},        {2, "+6.02 dB"},
        {0.025, "-32.04 dB"},    {0.004, "-47.96 dB"}, {-0.025, "-32.04 dB"}, {-2, "+6.02 dB"},
        {1e-300, "-6000.00 dB"}, {0.99999, "0.00 dB"},  // rounds to zero but is still a (tiny) loss
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(vm::AmplitudeToDecibelText(c.amplitude, "."), c.text);
    }
    EXPECT_EQ(vm::AmplitudeToDecibelText(0.025, ","), "-32,04 dB");
}

TEST(MillisecondsToTimeText, ClockParts) {
    const struct {
        int64_t milliseconds;
        const char* text;
    } cases[] = {
        {62123, "00:01:02.123"},        {0, "00:00:00.000"},       {4294967295, "00:00:00.000"},
        {4294967294, "1193:02:47.294"}, {3599999, "00:59:59.999"}, {36000005, "10:00:00.005"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(vm::MillisecondsToTimeText(c.milliseconds), c.text);
    }
}

// StartAudio runs once, before the tests load anything. Each test then gets its own folder and
// session, and LoadWav hands out a reference to the file the session currently holds, so the tests
// finish with one file before loading the next.
class SamplesToMilliseconds : public testing::Test {
  protected:
    static void SetUpTestSuite() { vm::StartAudio(); }

    const vm::TVorimendFile& LoadWav(uint32_t rate, uint32_t channels) {
        const std::string path = dir.file("tone.wav");
        // The tone supplies the rate and the channel count. The sample counts converted in the
        // tests are arguments and do not come from it.
        vmtest::WriteFile(path,
                          vmtest::FloatWavImage(rate, channels, vmtest::Sines(rate, channels, 64)));
        vm::NullProgress progress;
        EXPECT_FALSE(vm::Load(path, session, progress).message.shown());
        return *session.CurrentFile;
    }

    // Declared before the session, so it is destroyed after it.
    vmtest::TempDir dir;
    vm::TSession session;
};

// The time is count / rate × 1000: 5 / 44100 s is 0.113 ms and 1000 / 44100 s is 22.676 ms.
TEST_F(SamplesToMilliseconds, ThroughTheLoadedFilesDecoder) {
    const vm::TVorimendFile& stereo = LoadWav(44100, 2);
    EXPECT_EQ(vm::SamplesToMillisecondsText(5, stereo, "."), "0.11");
    EXPECT_EQ(vm::SamplesToMillisecondsText(100, stereo, "."), "2.27");
    EXPECT_EQ(vm::SamplesToMillisecondsText(1000, stereo, "."), "22.68");
    EXPECT_EQ(vm::SamplesToMillisecondsText(2000, stereo, ","), "45,35");
    EXPECT_EQ(vm::SamplesToMillisecondsText(0, stereo, "."), "0.00");
    // 2^29 samples × 4 bytes × 2 channels is 2^32 bytes: the 32-bit byte
    // count wraps to 0.
    EXPECT_EQ(vm::SamplesToMillisecondsText(1u << 29, stereo, "."), "0.00");

    // This load changes the session's current file; the stereo reference is not used past this
    // point.
    const vm::TVorimendFile& mono = LoadWav(48000, 1);
    EXPECT_EQ(vm::SamplesToMillisecondsText(1000, mono, "."), "20.83");
    // 1 / 8000 s is exactly 0.125 ms: half rounds away from zero.
    EXPECT_EQ(vm::SamplesToMillisecondsText(1, LoadWav(8000, 1), "."), "0.13");
}

TEST_F(SamplesToMilliseconds, UnitLabelsWithAndWithoutAFile) {
    vm::TParameterSet parameters;
    // The defaults 0.025 and 0.004 supply the two levels. The order counts, because whole vectors
    // are compared.
    const std::vector<std::pair<vm::TParameter, std::string>> withoutFile = {
        {vm::TParameter::START_SAMPLE_MAXIMAL_VALUE, "%, -32.04 dB"},
        {vm::TParameter::NOT_SILENCE_LEVEL, "%, -47.96 dB"},
        {vm::TParameter::FORWARD_CHECK_SAMPLE_COUNT, "samples"},
        {vm::TParameter::MAX_SAMPLE_DIFFERENCE_LENGTH, "samples"},
        {vm::TParameter::MINIMAL_SILENCE_LENGTH, "samples"},
        {vm::TParameter::MAXIMAL_SILENCE_LENGTH, "samples"},
    };
    // Reduces the labels to pairs, which EXPECT_EQ can compare directly.
    auto texts = [](const std::vector<vm::TUnitLabel>& labels) {
        std::vector<std::pair<vm::TParameter, std::string>> out;
        for (const auto& l : labels) out.emplace_back(l.parameter, l.text);
        return out;
    };
    EXPECT_EQ(texts(vm::DisplayParameterValues(parameters, nullptr, ".")), withoutFile);

    // Rows 0 and 1 are levels and stay as they are. The others gain the time of their default
    // counts 5, 100, 1000 and 2000 at 44100 Hz.
    auto withFile = withoutFile;
    withFile[2].second = "samples, 0.11 ms";
    withFile[3].second = "samples, 2.27 ms";
    withFile[4].second = "samples, 22.68 ms";
    withFile[5].second = "samples, 45.35 ms";
    EXPECT_EQ(texts(vm::DisplayParameterValues(parameters, &LoadWav(44100, 2), ".")), withFile);

    // SetText takes the malformed number without complaint; it fails when the label converts it,
    // with or without a file.
    parameters.SetText(vm::TParameter::NOT_SILENCE_LEVEL, "0.0.4");
    EXPECT_THROW(vm::DisplayParameterValues(parameters, nullptr, "."), std::exception);
}

}  // namespace
