/*
 * Turns command-line text into checked values and file names, and a failed drawing into a message
 * for the user. Bad arguments leave by a thrown UsageError, so a caller that gets a value back
 * needs no error test. ReadCommandLine walks the arguments once and hands a command's own options
 * to the callbacks it is given, which can use the value parsers here. After a failure,
 * ReportFileFailure looks at the output, then the input's status, then its audio content;
 * ResultMeaning words a result that these do not explain.
 */
#include "graphono/cli/command_support.h"

#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "graphono/cli/audio_probe.h"
#include "platform/files/file_error.h"
#include "platform/files/file_replacement.h"
#include "vorimend/terminal_progress.h"
#include "vorimend/utf.h"

namespace graphono::cli {

int64_t WholeNumber(const std::string& option, const std::string& text, int64_t lowest,
                    int64_t highest) {
    int64_t value = 0;
    // from_chars reports a value too large for int64_t as an error and takes no leading space or
    // '+'. The end test refuses leftovers: "12x" stops at the 'x' and is rejected. Both bounds are
    // inclusive.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty() ||
        value < lowest || value > highest)
        throw UsageError(option + " needs a whole number, not '" + text + "'");
    return value;
}

float Number(const std::string& option, const std::string& text) {
    char* end = nullptr;
    const float value = std::strtof(text.c_str(), &end);
    // strtof reports no error for an empty text and returns an infinity on overflow, so both are
    // tested here. isfinite also refuses a typed "nan" or "inf".
    if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(value))
        throw UsageError(option + " needs a number, not '" + text + "'");
    return value;
}

TColor32 Color(const std::string& option, const std::string& text) {
    const std::string_view digits =
        std::string_view(text).substr(!text.empty() && text[0] == '#' ? 1 : 0);
    uint32_t value = 0;
    // Parsing into an unsigned type refuses a '-', and base 16 takes no "0x". The length is tested
    // as well, because a short text such as "FFF" would parse.
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    if (error != std::errc() || end != digits.data() + digits.size() ||
        (digits.size() != 6 && digits.size() != 8))
        throw UsageError(option + " needs a colour as RRGGBB or AARRGGBB, not '" + text + "'");
    // Six digits leave the alpha byte clear, so it is filled in: "336699" gives 0xFF336699, while
    // "80336699" stays 0x80336699.
    return digits.size() == 6 ? 0xFF000000u | value : value;
}

std::string Bytes(double bytes) {
    static constexpr const char* Units[] = {"bytes", "KiB", "MiB", "GiB", "TiB",
                                            "PiB",   "EiB", "ZiB", "YiB"};
    std::size_t unit = 0;
    // Stops at the last unit, so a huge value prints as many YiB instead of indexing past the
    // table. 1536 becomes 1.5 KiB.
    for (; bytes >= 1024 && unit + 1 < std::size(Units); ++unit) bytes /= 1024;
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", bytes);
    std::string number = text;
    if (number.ends_with(".0")) number.resize(number.size() - 2);
    return number + " " + Units[unit];
}

void CheckPictureMemory(double width, double height, int32_t aaLevel, const char* optionsToLower) {
    constexpr double budget = static_cast<double>(GRAPHONO_PICTURE_MEMORY_BUDGET);
    const double level = aaLevel >= 2 ? aaLevel : 1;
    // Worked in double, since sizes multiplied by the squared level can overflow an integer. 1000
    // by 500 at level 4 gives 4000 * 2000 * 4 = 32,000,000 bytes. A picture of exactly the budget
    // passes.
    const double bytes = width * level * height * level * 4;
    if (bytes > budget)
        throw UsageError("the picture would need " + Bytes(bytes) + " to draw; the limit is " +
                         Bytes(budget) + ": lower " + optionsToLower);
}

TCommandFiles ReadCommandLine(const std::vector<std::string>& args, const TOptionReader& options) {
    TCommandFiles files;
    bool haveInput = false;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
            continue;
        }
        // A lone "-" is too short to be an option and is taken as an input name.
        if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            if (arg == "-o") {
                if (i + 1 >= args.size()) throw UsageError(arg + " needs OUT.png");
                // A second -o replaces the first, unlike a second input, which is refused.
                files.OutputName = args[++i];
                files.Output = vm::FileNameToUtf16(files.OutputName);
                continue;
            }
            const char* argument = nullptr;
            if (!options.takes(arg, argument)) throw UsageError("unknown option '" + arg + "'");
            if (argument != nullptr && i + 1 >= args.size())
                throw UsageError(arg + " needs " + argument);
            // The argument is consumed even when it starts with '-', so a negative number reaches
            // the command's own checks.
            options.apply(arg, argument != nullptr ? args[++i] : std::string());
            continue;
        }
        if (haveInput) throw UsageError("more than one input file: '" + arg + "'");
        files.Input = vm::FileNameToUtf16(arg);
        files.InputName = arg;
        haveInput = true;
    }
    if (!haveInput) throw UsageError("no input file given");
    // Testing the name itself also catches -o followed by an empty argument.
    if (files.Output.empty()) throw UsageError("no output file given (-o OUT.png)");
    if (vm::files::SameFile(files.InputName, files.OutputName))
        throw UsageError("refusing to write the picture over the input '" + files.InputName + "'");
    return files;
}

std::string InputProblem(const std::string& name) {
    std::error_code error;
    // status follows symbolic links, so a link is judged by its target. The overload with an error
    // code reports a failed query without throwing.
    const std::filesystem::file_status status = std::filesystem::status(name, error);
    using vm::files::Reason;
    auto says = [](Reason reason) { return vm::files::FileError{reason, 0}.Text(); };
    switch (status.type()) {
        case std::filesystem::file_type::regular:
            return access(name.c_str(), R_OK) == 0 ? "" : "no permission to read it";
        case std::filesystem::file_type::not_found:
            return "no such file";
        case std::filesystem::file_type::directory:
            return says(Reason::IsFolder);
        case std::filesystem::file_type::block:
        case std::filesystem::file_type::character:
            return says(Reason::IsDevice);
        case std::filesystem::file_type::fifo:
        case std::filesystem::file_type::socket:
            return says(Reason::IsPipe);
        default:
            // A status query that failed for a reason other than a missing file ends here, with
            // the system's message in `error`.
            return error ? error.message() : "it is not a regular file";
    }
}

std::string ResultMeaning(int32_t result) {
    switch (result) {
        case GRAPHONO_NO_AUDIO:
            return "the audio library (libvorimend_audio.so.1) is not available";
        case GRAPHONO_NO_MIXER:
            return "the audio library's mixer is not available";
        case GRAPHONO_NO_IMAGE_LIBRARY:
            return "the image library (libfreeimage.so.3) is not available";
        default:
            return "the picture library failed with result " + std::to_string(result);
    }
}

void ShowTerminalProgress(int32_t percent, uint64_t user) {
    // `user` is the object's address carried as an integer, so the object must outlive the
    // request.
    reinterpret_cast<vm::cli::TerminalProgress*>(user)->Progress(percent);
}

bool ReportFileFailure(const TCommandFiles& files, int32_t result) {
    // Asked before the input is examined, because a failed write explains the result whatever the
    // input is like.
    const vm::files::FileError failure{vm::files::Reason(Graphono_LastWriteFailure()), 0};
    if (failure.Failed()) {
        std::fprintf(stderr, "graphono: the picture could not be written to '%s': %s\n",
                     files.OutputName.c_str(), failure.Text().c_str());
        return true;
    }
    const std::string inputProblem = InputProblem(files.InputName);
    if (result == GRAPHONO_NO_SOURCE || (result == GRAPHONO_ERROR && !inputProblem.empty())) {
        std::fprintf(stderr, "graphono: cannot read '%s': %s\n", files.InputName.c_str(),
                     inputProblem.c_str());
        return true;
    }
    // For GRAPHONO_ERROR this is reached only when InputProblem found nothing, so the name is a
    // regular file, as ProbeAudio requires. A missing audio library gives LibraryMissing rather
    // than NotAudio and falls through to false.
    if (result == GRAPHONO_ERROR &&
        ProbeAudio(files.InputName).Kind == TAudioProbe::TKind::NotAudio) {
        std::fprintf(stderr, "graphono: '%s' could not be decoded as audio\n",
                     files.InputName.c_str());
        return true;
    }
    return false;
}

}  // namespace graphono::cli
