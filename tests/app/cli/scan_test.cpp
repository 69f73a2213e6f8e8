// `vorimend scan` run as a user runs it, on a stereo file with two clicks on
// channel 1 and a dropout on channel 2.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fixtures.h"

namespace {

using RunResult = vmtest::CommandResult;

// Gives each test a fresh directory with a damaged WAV file in it and runs the built program on it
// through the shell, so argument splitting, exit status and both output streams are covered as
// well as the scan. Tests compare the captured text and never look into the scanner's own types.
class VorimendScan : public testing::Test {
  protected:
    // Runs after the members below are initialised, so wav already names a path inside dir.
    void SetUp() override {
        constexpr size_t frames = 6000;
        // Frames are interleaved: index 2 * i is channel 1 and 2 * i + 1 is channel 2. The clicks
        // are therefore single samples at frames 1000 and 3000 of an otherwise silent channel.
        std::vector<float> samples(2 * frames, 0.0f);
        samples[2 * 1000] = 0.6f;
        samples[2 * 3000] = -0.7f;
        // Channel 2 holds a constant 0.3 with zeros from frame 2000 to 3499, so the dropout is
        // 1500 frames long.
        for (size_t i = 0; i < frames; ++i)
            samples[2 * i + 1] = (i >= 2000 && i < 3500) ? 0.0f : 0.3f;
        vmtest::WriteFile(wav, vmtest::FloatWavImage(44100, 2, samples));
    }

    // args goes to the shell as it stands, so several options can be given in one string. Paths in
    // it must already be quoted, as file and the result of Params are.
    RunResult Run(const std::string& args) const {
        return vmtest::RunCommand(vmtest::ShellQuote(VORIMEND_PROGRAM) + " scan " + args);
    }

    // A parameters file of its own for every text.
    std::string Params(const std::string& text) {
        // The counter matters because a test builds its whole case table before the first run.
        // With one shared name, a later text would overwrite an earlier one and both cases would
        // read the last.
        const std::string path = dir.file("p" + std::to_string(++paramsFiles) + ".vmpr");
        vmtest::WriteFile(path, std::vector<uint8_t>(text.begin(), text.end()));
        return vmtest::ShellQuote(path);
    }

    // Declaration order counts here: wav is built from dir and file from wav, so dir must stay
    // first. It is also destroyed last.
    vmtest::TempDir dir;
    int paramsFiles = 0;
    std::string wav = dir.file("damaged.wav");
    // The quoted form is for command lines; wav is the plain path for writing the file.
    std::string file = vmtest::ShellQuote(wav);
};

// The limit of 0.65 lies between the clicks' heights of 0.6 and 0.7, so only the one at frame 3000
// remains. A calibration target of 2 is never exceeded by two clicks, yet the counts of the last
// step are still printed. Without --channel, --skips looks at channel 1, which has no dropout.
TEST_F(VorimendScan, PrintsWhatTheWindowWouldShow) {
    const struct {
        std::string args;
        std::string out;
    } cases[] = {
        {file, "2 distortions found on channel 1.\n0 distortions found on channel 2.\n"},
        {file + " --params " + Params("[Distortions]\nCHECK_SAMPLE_DIFFERENCE=0.65\n"),
         "1 distortions found on channel 1.\n0 distortions found on channel 2.\n"},
        // Both clicks count from position 175 on, where 2 exceed the target 1.
        {file + " --calibrate 1",
         "2 distortions found on channel 1.\n0 distortions found on channel 2.\n"},
        {file + " --calibrate 2",
         "2 distortions found on channel 1.\n0 distortions found on channel 2.\n"},
        {file + " --skips", "0 skips found on channel 1.\n"},
        {file + " --skips --channel 2", "1 skips found on channel 2.\n"},
        {"--skips -- " + file, "0 skips found on channel 1.\n"},
        // The dropout's edges are sound stopping and starting again, not clicks.
        {file + " --method predictive",
         "2 distortions found on channel 1.\n0 distortions found on channel 2.\n"},
        {file + " --method specified",
         "2 distortions found on channel 1.\n0 distortions found on channel 2.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const RunResult r = Run(c.args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
        // The exact comparison also catches stray warnings on a run that succeeds.
        EXPECT_EQ(r.err, "");  // stderr is a file here: no progress bar
    }
}

// Positions count from 0 while channel numbers count from 1. The predictive method reports 998 to
// 1003 for the click at 1000, which is two samples more on either side than the single sample the
// default scan lists. With --skips the channel that was not scanned still appears, with an empty
// list, and only the predictive output has the method and kind keys.
TEST_F(VorimendScan, JsonListsEveryChannel) {
    const struct {
        std::string args;
        std::string out;
    } cases[] = {
        {file + " --json",
         R"({"channels":[{"channel":1,"detections":[{"start":1000,"end":1001,"start_value":0,)"
         R"("end_value":0},{"start":3000,"end":3001,"start_value":0,"end_value":0}]},)"
         R"({"channel":2,"detections":[]}]})"
         "\n"},
        // Each stretch from its first sample to the one after it, with what
        // it was taken for.
        {file + " --method predictive --json",
         R"({"method":"predictive","channels":[{"channel":1,"detections":[{"start":998,)"
         R"("end":1003,"start_value":0,"end_value":0,"kind":"click"},{"start":2998,"end":3003,)"
         R"("start_value":0,"end_value":0,"kind":"click"}]},{"channel":2,"detections":[]}]})"
         "\n"},
        {file + " --skips --channel 2 --json",
         R"({"channels":[{"channel":1,"detections":[]},{"channel":2,"detections":[{"start":1998,)"
         R"("end":3500,"start_value":0.3,"end_value":0.3}]}]})"
         "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const RunResult r = Run(c.args);
        EXPECT_EQ(r.status, 0) << r.err;
        // The text is compared whole, so key order, spacing, number format and the final newline
        // are all fixed by this test.
        EXPECT_EQ(r.out, c.out);
    }
}

// Status 2 stands for a command line that is wrong in itself, status 1 for a failure met while
// loading the file or running the scan. That is why --channel 0 gives 2 but --channel 3 gives 1:
// only the loaded file tells that it has 2 channels. A parameters file that exists but holds an
// unusable value also gives 1.
TEST_F(VorimendScan, BadArgumentsAndFailures) {
    const struct {
        std::string args;
        int status;
        std::string err;  // a part of what stderr says
    } cases[] = {
        {"", 2, "scan needs a FILE"},
        {file + " " + file, 2, "scan takes one FILE"},
        {file + " --bogus", 2, "scan does not know the option '--bogus'"},
        {file + " --params", 2, "--params needs a value"},
        {file + " --channel 2", 2, "--channel goes with --skips"},
        {file + " --skips --channel 0", 2, "--channel takes a channel number from 1, not '0'"},
        {file + " --calibrate ten", 2, "--calibrate: 'ten' is not a valid integer value"},
        {file + " --calibrate -5", 2, "--calibrate takes a number from 0, not '-5'"},
        // The window loads the defaults for a missing file; a command line
        // names the file on purpose.
        {file + " --params " + vmtest::ShellQuote(dir.file("gone.vmpr")), 2,
         "--params: '" + dir.file("gone.vmpr") + "' does not exist"},
        {file + " --skips --calibrate 3", 2, "does not go with --skips"},
        {file + " --skips --channel 3", 1, "channel 3 does not exist: the file has 2 channels"},
        {vmtest::ShellQuote(dir.file("missing.wav")), 1, "Error: specified file does not exist."},
        {file + " --skips --params " + Params("[Skips]\nMINIMAL_SILENCE_LENGTH=3000\n"), 1,
         "Minimal silence length must be lower than Maximal silence length."},
        {file + " --params " + Params("[Distortions]\nMAX_SAMPLE_DIFFERENCE_LENGTH=1.5\n"), 1,
         "'1.5' is not a valid integer value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const RunResult r = Run(c.args);
        EXPECT_EQ(r.status, c.status);
        // Only a part is searched for, since stderr can hold more than the mistake, such as the
        // pointer to --help.
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        // A failed run must leave stdout empty, so a reader of the output never takes half a
        // result for a whole one.
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
