// `graphono spectrogram` end to end: the command run as a user runs it, on a
// WAV file made for the test, its PNG read back.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fixtures.h"
#include "png_probe.h"

namespace {

// The status starts at -1, so an Outcome that no run has filled in cannot pass for a clean exit of
// 0.
struct Outcome {
    int status = -1;
    std::string error;  // stderr
};

// Only the command's own path is quoted here. `arguments` reaches the shell as it stands, so a
// caller has to quote each path in it, as Io() does.
Outcome Graphono(const std::string& arguments) {
    const vmtest::CommandResult run =
        vmtest::RunCommand(vmtest::ShellQuote(GRAPHONO_COMMAND) + " " + arguments);
    return Outcome{run.status, run.err};
}

class SpectrogramCommandTest : public ::testing::Test {
  protected:
    SpectrogramCommandTest() {
        vmtest::WriteFile(wav_, vmtest::FloatWavImage(44100, 2, vmtest::Sines(44100, 2, 44100)));
    }
    std::string Io() const { return vmtest::ShellQuote(wav_) + " -o " + vmtest::ShellQuote(png_); }

    // Must stay declared before `wav_` and `png_`: members are initialised in declaration order,
    // and both paths come from dir_.file().
    vmtest::TempDir dir_;
    const std::string wav_ = dir_.file("tone.wav");
    const std::string png_ = dir_.file("tone.png");
};

TEST_F(SpectrogramCommandTest, WritesTheSpectrogramAsAskedFor) {
    const Outcome run = Graphono("spectrogram " + Io() +
                                 " --width 200 --height 100 --fft 1024 --limit 8000 --hue 0.3"
                                 " --divider 2 --margin 0 --aa 2 --background 102030");
    ASSERT_EQ(run.status, 0) << run.error;
    // Not a terminal: no progress bar on stderr.
    EXPECT_EQ(run.error, "");
    const std::vector<uint8_t> rgba = vmtest::PngRgba(png_);
    // Four bytes a pixel, 80000 in all: the picture has the size asked for, even though --aa 2 is
    // given.
    ASSERT_EQ(rgba.size(), 200u * 100u * 4u);
    // Writes over the first picture, so the colour type read next belongs to this run. A width of
    // 0 is accepted, while the test below has a width of 10 refused.
    ASSERT_EQ(Graphono("spectrogram " + Io() + " --width 0 --height 40 --quantize").status, 0);
    // In PNG, colour type 3 means palette indices, not direct colour.
    EXPECT_EQ(vmtest::PngColourType(png_), 3);
}

// Values the library would refuse are mistakes in the arguments: exit 2,
// one line, nothing written.
TEST_F(SpectrogramCommandTest, RefusesValuesThatCannotBeDrawn) {
    struct Case {
        const char* options;
        // A fragment looked for anywhere in stderr, so the text around it is free to change.
        const char* says;
    } cases[] = {
        {"--fft 1000", "--fft needs one of 256"},
        {"--fft 4096x", "--fft needs a whole number"},
        {"--divider 0", "hue divider must not be 0"},
        {"--margin -1", "margin must not be negative"},
        {"--width 10", "at least 1 column"},
        {"--height 11", "at least 2 rows"},
        {"--limit 10", "--limit 10 lies below the first FFT bin"},
        {"--limit 65536 --fft 32768", "frequency limit must lie between"},
        {"--aa 0", "--aa needs a whole number"},
        {"--width 30000 --height 30000", "the picture would need"},
    };
    for (const Case& c : cases) {
        const Outcome run = Graphono("spectrogram " + Io() + " " + c.options);
        EXPECT_EQ(run.status, 2) << c.options;
        EXPECT_NE(run.error.find(c.says), std::string::npos) << c.options << ": " << run.error;
        // Holds for each case only because none before it wrote the file; one wrongly accepted
        // case can make the later ones fail here too.
        EXPECT_FALSE(std::filesystem::exists(png_)) << c.options;
    }
}

TEST_F(SpectrogramCommandTest, FailuresExitWithTheLibrarysResult) {
    const Outcome missing = Graphono("spectrogram " + vmtest::ShellQuote(dir_.file("none.wav")) +
                                     " -o " + vmtest::ShellQuote(png_));
    EXPECT_EQ(missing.status, 9);
    EXPECT_NE(missing.error.find("no such file"), std::string::npos) << missing.error;

    const std::string text = dir_.file("text.wav");
    // The file exists and has content but no RIFF header, so the run gets past the missing-file
    // error and fails in decoding, with status 1 instead of 9.
    vmtest::WriteFile(text, std::vector<uint8_t>(4000, 'x'));
    const Outcome notAudio =
        Graphono("spectrogram " + vmtest::ShellQuote(text) + " -o " + vmtest::ShellQuote(png_));
    EXPECT_EQ(notAudio.status, 1);
    EXPECT_NE(notAudio.error.find("could not be decoded as audio"), std::string::npos)
        << notAudio.error;
}

}  // namespace
