// Raised by a command whose arguments do not fit it: one line per mistake.
// main prints each and points to --help.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace vm::cli {

class UsageError : public std::runtime_error {
  public:
    explicit UsageError(const std::string& mistake) : UsageError(std::vector{mistake}) {}
    explicit UsageError(std::vector<std::string> mistakes)
        : std::runtime_error(mistakes.empty() ? std::string() : mistakes.front()),
          FMistakes(std::move(mistakes)) {}

    const std::vector<std::string>& Mistakes() const { return FMistakes; }

  private:
    std::vector<std::string> FMistakes;
};

}  // namespace vm::cli
