// `vorimend params --defaults`: the parameters file the window would save
// with every parameter at its default, in the user's number notation.
#pragma once

#include <string>
#include <vector>

namespace vm::cli {

class ParamsCommand {
  public:
    static constexpr const char* Synopsis = "params --defaults";
    static constexpr const char* Summary = "print the default parameters file (.vmpr)";
    static int Run(const std::vector<std::string>& args);
};

}  // namespace vm::cli
