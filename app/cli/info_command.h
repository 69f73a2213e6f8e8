// `vorimend info FILE`: what the file holds, then the file loaded into the
// document as the window would load it.
#pragma once

#include <string>
#include <vector>

namespace vm::cli {

class InfoCommand {
  public:
    static constexpr const char* Synopsis = "info FILE";
    static constexpr const char* Summary =
        "show format, sample rate, channels and length, then load FILE";
    // Returns the exit status: 0 loaded, 1 the load failed.
    static int Run(const std::vector<std::string>& args);
};

}  // namespace vm::cli
