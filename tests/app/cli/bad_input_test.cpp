// The commands on input a careless or hostile user gives them: paths that
// name no file, recordings with broken samples, and settings that make the
// scan list records covering no sample.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "fixtures.h"

namespace {

// `vorimend ARGS`, as a user types it.
vmtest::CommandResult Vorimend(const std::string& args) {
    return vmtest::RunCommand(vmtest::ShellQuote(VORIMEND_PROGRAM) + " " + args);
}

// Every command that loads says what a path names when it is no file, and
// never opens it: a FIFO without a writer would hang the command.
TEST(VorimendBadInput, PathsThatAreNoFileAreNamedForWhatTheyAre) {
    vmtest::TempDir dir;
    const std::string folder = dir.file("folder.wav");
    std::filesystem::create_directory(folder);
    const std::string fifo = dir.file("fifo.wav");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::string path;
        std::string message;
    } paths[] = {
        {folder, "Error: specified path is a folder."},
        {fifo, "Error: specified path is not a regular file."},
        {"/dev/null", "Error: specified path is not a regular file."},
    };
    const std::string output = " -o " + vmtest::ShellQuote(dir.file("out.wav"));
    for (const auto& p : paths) {
        const std::string path = vmtest::ShellQuote(p.path);
        const struct {
            std::string args;
            std::string err;
        } commands[] = {
            {"info " + path, p.message + "\n"},
            {"scan " + path, p.message + "\n"},
            {"repair " + path + output, "vorimend: " + p.path + ": " + p.message + "\n"},
        };
        for (const auto& c : commands) {
            SCOPED_TRACE(c.args);
            const vmtest::CommandResult r = Vorimend(c.args);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, c.err);
        }
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.wav")));
}

// The window shows the numeric error's text alone; the command line adds the
// channel and the time of the sample that ended the scan.
TEST(VorimendBadInput, BrokenSamplesAreNamedByChannelAndTime) {
    vmtest::TempDir dir;
    const struct {
        float value;
        std::string err;
    } samples[] = {
        {std::numeric_limits<float>::quiet_NaN(), "Invalid floating point operation"},
        {std::numeric_limits<float>::infinity(), "Floating point overflow"},
    };
    for (const auto& sample : samples) {
        std::vector<float> interleaved = vmtest::Sines(44100, 2, 44100);
        interleaved[2 * 30000 + 1] = sample.value;
        const std::string wav = vmtest::ShellQuote(dir.file("broken.wav"));
        vmtest::WriteFile(dir.file("broken.wav"), vmtest::FloatWavImage(44100, 2, interleaved));
        const std::string where = sample.err + " on channel 2 at 00:00:00.680 (sample 30000)";
        const struct {
            std::string args;
            std::string err;
        } commands[] = {
            {"scan " + wav, "vorimend: " + where + "\n"},
            {"scan --calibrate 10 " + wav, "vorimend: " + where + "\n"},
            {"repair " + wav + " -o " + vmtest::ShellQuote(dir.file("out.wav")),
             "vorimend: " + dir.file("broken.wav") + ": " + where + "\n"},
        };
        for (const auto& c : commands) {
            SCOPED_TRACE(c.args);
            const vmtest::CommandResult r = Vorimend(c.args);
            EXPECT_EQ(r.status, 1);
            // After what the scan found before it stopped.
            EXPECT_TRUE(r.err.ends_with(c.err)) << r.err;
        }
        EXPECT_FALSE(std::filesystem::exists(dir.file("out.wav")));
    }
}

// A parameters file that holds no text is refused, not read as empty.
TEST(VorimendBadInput, AParametersFileThatIsNoTextIsRefused) {
    vmtest::TempDir dir;
    const std::string wav = dir.file("tone.wav");
    vmtest::WriteFile(wav, vmtest::FloatWavImage(8000, 1, vmtest::Sines(8000, 1, 8000)));
    const std::string params = dir.file("binary.vmpr");
    vmtest::WriteFile(params, std::vector<uint8_t>(64, 0));
    const std::string input = vmtest::ShellQuote(wav) + " --params " + vmtest::ShellQuote(params);
    for (const std::string& args :
         {"scan " + input, "repair " + input + " -o " + vmtest::ShellQuote(dir.file("out.wav"))}) {
        SCOPED_TRACE(args);
        const vmtest::CommandResult r = Vorimend(args);
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.err.find("Unable to read " + params + ": it is not a text file."),
                  std::string::npos)
            << r.err;
        EXPECT_FALSE(std::filesystem::exists(dir.file("out.wav")));
    }
}

// Calibration run down to its most sensitive position lists records whose
// end is their start; Fix all passes over them, fixes the rest and saves.
TEST(VorimendBadInput, RepairsWithCalibrationAtTheMostSensitivePosition) {
    vmtest::TempDir dir;
    const std::string output = dir.file("x.wav");
    const vmtest::CommandResult r = Vorimend(
        "repair " + vmtest::ShellQuote(std::string(VORIMEND_EXAMPLES) + "/damaged-example.flac") +
        " --calibrate 50 -o " + vmtest::ShellQuote(output));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(std::filesystem::exists(output));
}

}  // namespace
