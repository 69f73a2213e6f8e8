// The `vorimend` command run as a user runs it: exit status and what it
// prints.
#include <gtest/gtest.h>

#include <cstdio>

#include "fixtures.h"

namespace {

using RunResult = vmtest::CommandResult;

// The shell splits `args` into words, so a path in it has to pass through ShellQuote first; an
// empty `args` runs the command bare.
RunResult RunVorimend(const std::string& args) {
    return vmtest::RunCommand(vmtest::ShellQuote(VORIMEND_PROGRAM) + " " + args);
}

TEST(VorimendInfo, DescribesAndLoadsAWavFile) {
    vmtest::TempDir dir;
    const std::string wav = dir.file("tone.wav");
    // 33075 samples per channel at 22050 Hz last 33075 / 22050 = 1.5 s, the 0:00:01.500 expected
    // below; both channels together hold 66150 values.
    vmtest::WriteFile(wav, vmtest::Pcm16WavImage(22050, 2, vmtest::Sines(22050, 2, 33075)));

    const RunResult r = RunVorimend("info " + vmtest::ShellQuote(wav));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Sample rate: 22050 Hz"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Channels:    2"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("33075 samples (0:00:01.500)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Loaded:      2 channels x 33075 samples"), std::string::npos) << r.out;
    // stderr is a file here: no progress bar.
    EXPECT_EQ(r.err, "");
}

TEST(VorimendInfo, LoadFailuresExitWithTheMessage) {
    vmtest::TempDir dir;
    const std::string garbage = dir.file("noise.wav");
    // The file exists but has no RIFF header, so it gets past the missing-file message and fails
    // in the loading itself.
    vmtest::WriteFile(garbage, std::vector<uint8_t>(3000, 0x5a));
    const struct {
        std::string path;
        std::string message;
    } cases[] = {
        {dir.file("missing.wav"), "Error: specified file does not exist.\n"},
        {garbage, "Error while loading specified file.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const RunResult r = RunVorimend("info " + vmtest::ShellQuote(c.path));
        EXPECT_EQ(r.status, 1);
        // Compared whole: the message stands alone on stderr, without a "vorimend: " prefix.
        EXPECT_EQ(r.err, c.message);
    }
}

TEST(VorimendInfo, UsageErrorsPrintTheUsage) {
    vmtest::TempDir dir;
    const struct {
        std::string args;
        // Status 2 marks a misused command line, 1 a file that failed to load. The names here need
        // no file behind them, as the arguments are refused before loading.
        int status;
    } cases[] = {{"", 2},       {"info", 2},       {"info a.wav b.wav", 2}, {"polish x.wav", 2},
                 {"--help", 0}, {"info --help", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const RunResult r = RunVorimend(c.args);
        EXPECT_EQ(r.status, c.status);
        // Help that was asked for goes to stdout; after a mistake the same usage text goes to
        // stderr.
        const std::string& usage = c.status == 0 ? r.out : r.err;
        EXPECT_NE(usage.find("Usage: vorimend COMMAND"), std::string::npos) << usage;
        EXPECT_NE(usage.find("info FILE"), std::string::npos) << usage;
    }
}

}  // namespace
