// What the commands' argument parsing shares: walking options and operands
// ("--" ends the options), the readers of option values, and the two
// options that set the parameters (--params, --calibrate). Mistakes are
// gathered, one line each, so that the user learns of all of them at once.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/batch/batch_job.h"
#include "app/cli/usage_error.h"
#include "app/settings/parameters.h"

namespace vm::cli {

class CommandLine {
  public:
    CommandLine(std::string command, const std::vector<std::string>& args);

    // Calls `option` for each option (an argument that starts with "-", is
    // not "-" itself, and comes before "--") and `operand` for every other
    // argument. A UsageError from either is noted and the walk goes on.
    void Walk(const std::function<void(const std::string& option)>& option,
              const std::function<void(const std::string& operand)>& operand);
    // The value of the option being walked: the next argument, whatever it
    // looks like ("--calibrate -5" reads "-5"). Throws "OPTION needs a value".
    const std::string& Value();
    // Throws "COMMAND does not know the option 'OPTION'".
    [[noreturn]] void Unknown(const std::string& option) const;
    // Notes a mistake found outside the walk (a missing operand, options
    // that exclude each other).
    void Mistake(std::string line);
    // Throws a UsageError with every mistake noted, if there was one.
    void Finish() const;

  private:
    std::string FCommand;
    const std::vector<std::string>& FArgs;
    size_t FNext = 0;
    std::string FOption;  // the option being walked
    std::vector<std::string> FMistakes;
};

// An integer option converted as the window converts its integer fields,
// from `least` on. `what` names the value in the message ("a number").
int32_t NumberOption(const std::string& option, const std::string& text, int32_t least,
                     const std::string& what = "a number");
// A channel number from 1, as the window's channel selectors count.
int32_t ChannelOption(const std::string& option, const std::string& text);

// One of the names of `choices`.
template <typename T>
T ChoiceOption(const std::map<std::string, T>& choices, const std::string& option,
               const std::string& text) {
    const auto found = choices.find(text);
    if (found != choices.end()) return found->second;
    std::string known;
    for (const auto& [name, value] : choices) known += (known.empty() ? "" : ", ") + name;
    throw UsageError(option + " takes one of " + known + ", not '" + text + "'");
}

// --method specified|predictive, --params FILE and --calibrate TARGET, as
// scan and repair take them.
struct ParameterOptions {
    RepairMethod method = DefaultMethod;
    std::optional<std::string> params;
    std::optional<std::string> calibrationTarget;  // checked, kept as typed

    // Takes `option` when it is one of the three; false for any other. A
    // parameters file that cannot be read is a mistake on the command line
    // (the window loads the defaults instead).
    bool Take(const std::string& option, CommandLine& line);
    // Notes the mistakes of the three together: calibration tunes the
    // specified scanner only.
    void Check(CommandLine& line) const;
    // The state of the controls to run with: the defaults, the parameters
    // file loaded over them (its warnings printed), the calibration target.
    TParameterSet Load(const std::string& decimalSeparator) const;
};

}  // namespace vm::cli
