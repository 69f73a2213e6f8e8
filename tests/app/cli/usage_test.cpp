// Arguments that do not fit a command: every mistake gets a line of its own,
// in the order of the arguments, then a pointer to --help; nothing else is
// printed and the status is 2.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures.h"

namespace {

// Mistakes found while walking the arguments come first, those that need the whole command line
// after them. In the repair case with four options, the unknown option, the format and the job
// count are listed before the absent IN file and the --skip-channel that lacks --skips. One
// mistake does not stop the walk, so each case lists all that are expected.
TEST(VorimendUsage, OneLinePerMistakeAndAPointerToHelp) {
    // Nothing is written here, so gone.vmpr does not exist. Neither does a.wav, but no case
    // expects a complaint about it: the arguments are judged before any input file is opened.
    vmtest::TempDir dir;
    const struct {
        std::string args;
        std::vector<std::string> mistakes;
    } cases[] = {
        {"polish x.wav", {"unknown command 'polish'"}},
        {"info", {"info takes exactly one FILE"}},
        {"info a.wav b.wav", {"info takes exactly one FILE"}},
        {"info --bogus a.wav", {"info does not know the option '--bogus'"}},
        {"params", {"params takes --defaults"}},
        {"params --defaults x", {"params takes only --defaults, not 'x'"}},
        {"scan", {"scan needs a FILE"}},
        {"scan a.wav --params", {"--params needs a value"}},
        {"scan a.wav --channel 0 --calibrate x --bogus",
         {"--channel takes a channel number from 1, not '0'",
          "--calibrate: 'x' is not a valid integer value",
          "scan does not know the option '--bogus'"}},
        {"scan a.wav --skips --calibrate 3",
         {"--calibrate tunes the distortion scan and does not go with --skips"}},
        {"scan a.wav --calibrate -1 --params gone.vmpr",
         {"--calibrate takes a number from 0, not '-1'", "--params: 'gone.vmpr' does not exist"}},
        {"repair --bogus --format ogg --jobs 0 --skip-channel 2",
         {"repair does not know the option '--bogus'",
          "--format takes one of flac, mp3, opus, wav, not 'ogg'",
          "--jobs takes a number from 1, not '0'", "repair needs at least one IN file",
          "--skip-channel goes with --skips"}},
        {"repair a.wav -o x.wav --out-dir d b.wav",
         {"-o and --out-dir exclude each other",
          "-o names the output of one IN file; use --out-dir for several"}},
        {"scan a.wav --method fast", {"--method takes one of predictive, specified, not 'fast'"}},
        {"scan a.wav --method predictive --skips",
         {"--method predictive finds distortions and does not go with --skips"}},
        {"repair a.wav --method predictive --calibrate 3",
         {"--calibrate tunes the specified method's scan; the predictive method needs no "
          "calibration"}},
        {"repair a.wav --method", {"--method needs a value"}},
        {"repair a.wav --calibrate -5 --jobs",
         {"--calibrate takes a number from 0, not '-5'", "--jobs needs a value"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        // The change of directory makes the relative names in the cases resolve inside the
        // temporary directory, wherever the tests are started. The arguments stay unquoted so that
        // the shell splits them.
        const vmtest::CommandResult r =
            vmtest::RunCommand("cd " + vmtest::ShellQuote(dir.path().string()) + " && " +
                               vmtest::ShellQuote(VORIMEND_PROGRAM) + " " + c.args);
        std::string err;
        // Each mistake is expected with the program's name in front; the closing pointer to --help
        // has no such prefix.
        for (const std::string& mistake : c.mistakes) err += "vorimend: " + mistake + "\n";
        EXPECT_EQ(r.status, 2);
        // Comparing all of stderr proves the order and also that no further mistake is reported,
        // which a search for parts would miss.
        EXPECT_EQ(r.err, err + "Run 'vorimend --help' for the usage.\n");
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
