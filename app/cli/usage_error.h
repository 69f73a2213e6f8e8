// Raised by a command whose arguments do not fit it; main prints the usage.
#pragma once

#include <stdexcept>

namespace vm::cli {

class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace vm::cli
