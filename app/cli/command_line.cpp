/*
 * Reads a command's arguments and gathers the mistakes, so the user can be told of several at
 * once. Walk() hands each argument to one of two callbacks; an option's callback fetches its value
 * with Value(), and a UsageError thrown on the way is stored while the reading goes on. Nothing is
 * thrown for the stored mistakes until Finish(), so a caller must call it before acting on the
 * options. ParameterOptions takes the options on method, parameters file and calibration, and its
 * Load() turns them into a parameter set.
 */
#include "app/cli/command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "app/settings/number_text.h"
#include "app/settings/parameters_file.h"

namespace vm::cli {

namespace {

namespace fs = std::filesystem;

// A parameters file is read whole, so it has to be a readable regular file;
// a pipe or a device would hang or never end.
void CheckParametersFile(const std::string& path) {
    const std::string named = "--params: '" + path + "' ";
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    // Tested before `error`, which may be set for a missing file too and would give the less plain
    // message.
    if (status.type() == fs::file_type::not_found) throw UsageError(named + "does not exist");
    if (error) throw UsageError(named + "cannot be read: " + error.message());
    if (fs::is_directory(status)) throw UsageError(named + "is a folder");
    if (!fs::is_regular_file(status)) throw UsageError(named + "is not a regular file");
    // Opening shows whether the file may be read, which its status doesn't tell. It comes after
    // the type checks because opening a pipe would wait for a writer.
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) throw UsageError(named + "cannot be read: " + std::strerror(errno));
    std::fclose(file);
}

}  // namespace

CommandLine::CommandLine(std::string command, const std::vector<std::string>& args)
    : FCommand(std::move(command)), FArgs(args) {}

void CommandLine::Walk(const std::function<void(const std::string& option)>& option,
                       const std::function<void(const std::string& operand)>& operand) {
    bool optionsEnded = false;
    while (FNext < FArgs.size()) {
        // FNext moves on before the callback runs, so Value() finds the argument after the option.
        // In "--params p x", the callback takes "p" and "x" arrives as an operand.
        const std::string& arg = FArgs[FNext++];
        try {
            // After "--", even "-x" is an operand. A lone "-" is one anywhere.
            if (!optionsEnded && arg == "--") {
                optionsEnded = true;
            } else if (!optionsEnded && arg.starts_with("-") && arg != "-") {
                FOption = arg;
                option(arg);
            } else {
                operand(arg);
            }
        } catch (const UsageError& error) {
            FMistakes.insert(FMistakes.end(), error.Mistakes().begin(), error.Mistakes().end());
        }
    }
}

const std::string& CommandLine::Value() {
    // The next argument is taken even if it starts with "-", so "--calibrate -1" fails on its
    // number and not as an unknown option.
    if (FNext >= FArgs.size()) throw UsageError(FOption + " needs a value");
    return FArgs[FNext++];
}

void CommandLine::Unknown(const std::string& option) const {
    throw UsageError(FCommand + " does not know the option '" + option + "'");
}

void CommandLine::Mistake(std::string line) {
    FMistakes.push_back(std::move(line));
}

void CommandLine::Finish() const {
    if (!FMistakes.empty()) throw UsageError(FMistakes);
}

int32_t NumberOption(const std::string& option, const std::string& text, int32_t least,
                     const std::string& what) {
    int32_t value = 0;
    try {
        value = ParseInteger(text);
    } catch (const ConversionError& error) {
        // Turned into a UsageError because that is the type Walk() collects; a ConversionError
        // would end the reading.
        throw UsageError(option + ": " + error.what());
    }
    if (value < least)
        throw UsageError(option + " takes " + what + " from " + std::to_string(least) + ", not '" +
                         text + "'");
    return value;
}

int32_t ChannelOption(const std::string& option, const std::string& text) {
    return NumberOption(option, text, 1, "a channel number");
}

// False means that the option isn't one of these and no value was used up, so the caller can still
// try it elsewhere. An option given twice keeps its last value.
bool ParameterOptions::Take(const std::string& option, CommandLine& line) {
    static const std::map<std::string, RepairMethod> Methods = {
        {MethodName(RepairMethod::Specified), RepairMethod::Specified},
        {MethodName(RepairMethod::Predictive), RepairMethod::Predictive}};
    if (option == "--method") {
        method = ChoiceOption(Methods, option, line.Value());
    } else if (option == "--params") {
        params = line.Value();
        CheckParametersFile(*params);
    } else if (option == "--calibrate") {
        // A count of findings: 0 is a target, a negative number is none.
        const std::string& target = line.Value();
        // Called only for its checks; the text itself is kept, since Load() sets the parameter as
        // text.
        NumberOption(option, target, 0);
        calibrationTarget = target;
    } else {
        return false;
    }
    return true;
}

void ParameterOptions::Check(CommandLine& line) const {
    // Can't be decided in Take(), as either option may come first; call it after the whole line is
    // read.
    if (calibrationTarget && method == RepairMethod::Predictive)
        line.Mistake(
            "--calibrate tunes the specified method's scan; the predictive method needs no "
            "calibration");
}

TParameterSet ParameterOptions::Load(const std::string& decimalSeparator) const {
    TParametersFile parameters{TParameterSet(decimalSeparator), {}};
    if (params) {
        parameters = ReadParametersFile(*params, decimalSeparator);
        for (const std::string& warning : parameters.Warnings)
            std::fprintf(stderr, "vorimend: %s\n", warning.c_str());
    }
    // Set after the file is read, so the command line wins over a target in the file.
    if (calibrationTarget)
        parameters.Parameters.SetText(TParameter::CALIBRATION_TARGET_COUNT, *calibrationTarget);
    return parameters.Parameters;
}

}  // namespace vm::cli
