// `vorimend repair` on the bundled damaged recording.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fixtures.h"

namespace {

// Calibration run down to its most sensitive position lists records whose
// end is their start; Fix all passes over them, fixes the rest and saves.
TEST(VorimendExample, RepairsWithCalibrationAtTheMostSensitivePosition) {
    vmtest::TempDir dir;
    const std::string output = dir.file("x.wav");
    const vmtest::CommandResult r = vmtest::RunCommand(
        vmtest::ShellQuote(VORIMEND_PROGRAM) + " repair " +
        vmtest::ShellQuote(std::string(VORIMEND_EXAMPLES) + "/damaged-example.flac") +
        " --calibrate 50 -o " + vmtest::ShellQuote(output));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(std::filesystem::exists(output));
}

}  // namespace
