// The `vorimend` command run as a user runs it: exit status and what it
// prints.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

#include "fixtures.h"

namespace {

using RunResult = vmtest::CommandResult;

RunResult RunVorimend(const std::string& args) {
    return vmtest::RunCommand(vmtest::ShellQuote(VORIMEND_PROGRAM) + " " + args);
}

TEST(VorimendInfo, DescribesAndLoadsAWavFile) {
    vmtest::TempDir dir;
    const std::string wav = dir.file("tone.wav");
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
        EXPECT_EQ(r.err, c.message);
    }
}

// Every command that loads says what a path names when it is no file, and
// never opens it: a FIFO without a writer would hang the command.
TEST(VorimendLoad, PathsThatAreNoFileAreNamedForWhatTheyAre) {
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
            const RunResult r = RunVorimend(c.args);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, c.err);
        }
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.wav")));
}

TEST(VorimendInfo, UsageErrorsPrintTheUsage) {
    vmtest::TempDir dir;
    const struct {
        std::string args;
        int status;
    } cases[] = {{"", 2},       {"info", 2},       {"info a.wav b.wav", 2}, {"polish x.wav", 2},
                 {"--help", 0}, {"info --help", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const RunResult r = RunVorimend(c.args);
        EXPECT_EQ(r.status, c.status);
        const std::string& usage = c.status == 0 ? r.out : r.err;
        EXPECT_NE(usage.find("Usage: vorimend COMMAND"), std::string::npos) << usage;
        EXPECT_NE(usage.find("info FILE"), std::string::npos) << usage;
    }
}

}  // namespace
