// `vorimend params`: the default parameters file on standard output.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "fixtures.h"

namespace {

using Output = vmtest::CommandResult;

// `args` reaches the shell unquoted, so "params --defaults x" arrives as three separate arguments.
Output RunParams(const std::string& args) {
    return vmtest::RunCommand(vmtest::ShellQuote(VORIMEND_PROGRAM) + " " + args);
}

TEST(VorimendParams, PrintsTheDefaultFile) {
    // The C locale: a point as the separator.
    const Output r = RunParams("params --defaults");
    EXPECT_EQ(r.status, 0);
    // The whole output is compared, so key order, spelling, number format and the last newline all
    // count: a default changed in the program has to change here too.
    EXPECT_EQ(r.out,
              "[Distortions]\nCHECK_SAMPLE_DIFFERENCE=0.05\nFORWARD_CHECK_SAMPLE_COUNT=5\n"
              "FORWARD_CHECK_SAMPLE_SUM_DIFFERENCE=0.5\nCHECK_SAMPLE_DIFFERENCE_CONTINUE=0.05\n"
              "MAX_SAMPLE_DIFFERENCE_LENGTH=100\nSTEEPNESS_SCAN_LENGTH=200\n[Skips]\n"
              "START_SAMPLE_MAXIMAL_VALUE=0.025\nMINIMAL_SILENCE_LENGTH=1000\n"
              "MAXIMAL_SILENCE_LENGTH=2000\nNOT_SILENCE_LEVEL=0.004\nSILENCE_TRESHOLD=30\n"
              "Cut out skips=1\nReconstruct skipping part=0\nAll channels at once=0\n[Repair]\n"
              "Waveform steepness scan length=200\nFFT modulation=80\n[Global]\nMode=0\n");
}

TEST(VorimendParams, OtherArgumentsAreUsageErrors) {
    // In turn: the option left out, a shortened spelling that must not pass for --defaults, and
    // one argument too many.
    for (const char* args : {"params", "params --default", "params --defaults x"}) {
        SCOPED_TRACE(args);
        const Output r = RunParams(args);
        EXPECT_EQ(r.status, 2);
        // Stdout stays empty on an error, so a redirected file never holds usage text in place of
        // parameters.
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
