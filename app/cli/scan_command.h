// `vorimend scan FILE`: Find distortions, auto calibration or Find skips on a
// file, with the parameters of a parameters file or the defaults; prints the
// summary the window shows, or every detection as JSON.
#pragma once

#include <string>
#include <vector>

namespace vm::cli {

class ScanCommand {
  public:
    static constexpr const char* Synopsis =
        "scan FILE [--method specified|predictive] [--params P.vmpr] [--calibrate TARGET] [--skips "
        "[--channel N]] [--json]";
    static constexpr const char* Summary =
        "find distortions (or, with --skips, skips) in FILE and print what was found";
    // Returns the exit status: 0 scanned, 1 the load or the scan failed.
    static int Run(const std::vector<std::string>& args);
};

}  // namespace vm::cli
