// What the `graphono` commands share: reading their command lines and option
// values, and saying why a picture could not be made.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "graphono.h"

namespace graphono::cli {

// Arguments that do not fit the command; main prints the usage with it.
class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Option values; each throws a UsageError naming the option.
int64_t WholeNumber(const std::string& option, const std::string& text, int64_t lowest,
                    int64_t highest);
float Number(const std::string& option, const std::string& text);
// RRGGBB (opaque) or AARRGGBB, with or without a leading '#'.
TColor32 Color(const std::string& option, const std::string& text);

// "16 GiB", "343.3 GiB", in the largest binary unit that leaves at least 1.
std::string Bytes(double bytes);

// The memory a picture takes while it is drawn: `aaLevel` times wider and
// higher, 4 bytes a pixel; a level below 2 draws without supersampling.
// Beyond the library's budget: a UsageError naming the options to lower.
void CheckPictureMemory(double width, double height, int32_t aaLevel, const char* optionsToLower);

// The input and the output a command names.
struct TCommandFiles {
    std::string InputName, OutputName;  // as given, for checks and messages
    std::u16string Input, Output;       // as the library takes them
};

// How a command's own options are read: `takes` tells whether an option is
// one of the command's and, if so, the name of its argument (null for a
// switch); `apply` gets the option and its argument ("" for a switch).
struct TOptionReader {
    std::function<bool(const std::string& option, const char*& argument)> takes;
    std::function<void(const std::string& option, const std::string& value)> apply;
};

// Reads "-o OUT.png", exactly one input and the command's options, and
// refuses an output that is the input itself. After "--" every argument is
// an input, so a file whose name starts with '-' can be drawn.
TCommandFiles ReadCommandLine(const std::vector<std::string>& args, const TOptionReader& options);

// Why the input cannot be read as a file, or empty when it can. Only its
// status is asked: a pipe is never opened.
std::string InputProblem(const std::string& name);

// What a result of the library means for a command: a library that is
// missing, or the bare result.
std::string ResultMeaning(int32_t result);

// The library's progress callback for a request whose User points at a
// vm::cli::TerminalProgress.
void ShowTerminalProgress(int32_t percent, uint64_t user);

// Says on stderr why the library could not make the picture, when the cause
// is the output file, the input file or an input that is not audio; false
// when none of these explains `result`.
bool ReportFileFailure(const TCommandFiles& files, int32_t result);

}  // namespace graphono::cli
