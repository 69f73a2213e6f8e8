// `vorimend repair IN…`: the whole job on each file, as the window's user
// does it by hand: load, find distortions (or calibrate), fix them all,
// optionally find and fix skips, and save the result with the input's tags.
// The batch runner does the work; this reads the options, prints each
// file's lines as it is done, and writes the report.
#pragma once

#include <string>
#include <vector>

namespace vm::cli {

class RepairCommand {
  public:
    static constexpr const char* Synopsis =
        "repair IN... [-o OUT | --out-dir DIR] [--format wav|flac|mp3|opus] [--method "
        "specified|predictive] "
        "[--params P.vmpr] [--calibrate TARGET] [--skips cut|reconstruct|reconstruct-all "
        "[--skip-channel N]] "
        "[--no-tags] [--jobs N] [--report FILE.json]";
    static constexpr const char* Summary =
        "find and fix the distortions (and, with --skips, the skips) of each IN and save it";
    // Returns the exit status: 0 every file saved, 1 some file failed (the
    // others are still repaired and saved).
    static int Run(const std::vector<std::string>& args);
};

}  // namespace vm::cli
