#include "graphono/cli/picture_command.h"

#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "graphono.h"
#include "graphono/cli/audio_probe.h"
#include "graphono/properties/picture_properties.h"
#include "platform/files/file_error.h"
#include "platform/files/file_replacement.h"
#include "vorimend/utf.h"

namespace graphono::cli {
namespace {

template <typename T>
T Integer(const std::string& option, const std::string& text) {
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        throw UsageError(option + " needs a whole number, not '" + text + "'");
    return value;
}

float Number(const std::string& option, const std::string& text) {
    char* end = nullptr;
    const float value = std::strtof(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(value))
        throw UsageError(option + " needs a number, not '" + text + "'");
    return value;
}

// RRGGBB (opaque) or AARRGGBB, with or without a leading '#'.
TColor32 Color(const std::string& option, const std::string& text) {
    const std::string_view digits =
        std::string_view(text).substr(!text.empty() && text[0] == '#' ? 1 : 0);
    uint32_t value = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    if (error != std::errc() || end != digits.data() + digits.size() ||
        (digits.size() != 6 && digits.size() != 8))
        throw UsageError(option + " needs a colour as RRGGBB or AARRGGBB, not '" + text + "'");
    return digits.size() == 6 ? 0xFF000000u | value : value;
}

// The command's picture: the defaults of a new picture object, except the
// mode, which is the single-threaded peak waveform.
constexpr int32_t DefaultMode = 3;
constexpr const char* DefaultModeMeaning = "waveform peaks, mono";

// What each mode draws, by mode number.
constexpr const char* ModeMeanings[] = {
    "power overview: each channel's strength, the left one above the centre, the right below",
    "as 0, with the reading shared among the processors",
    "as 0, with the picture cut into slices that the processors draw side by side",
    "waveform peaks of the channels mixed to one",
    "as 3, with the reading shared among the processors",
    "as 3, with the picture cut into slices that the processors draw side by side",
    "average level of the channels mixed to one, positive samples above the centre, negative "
    "below",
    "as 6, with the reading shared among the processors",
    "as 6, with the picture cut into slices that the processors draw side by side",
    "waveform peaks, the left channel above the centre and the right one below",
    "as 9, with the reading shared among the processors",
    "as 9, with the picture cut into slices that the processors draw side by side",
};
static_assert(std::size(ModeMeanings) == graphono::PictureProperty("Mode").Maximum + 1);

struct Settings {
    TGraphonoRequest request = graphono::DefaultRequest();
    std::u16string input, output;
    std::string inputName, outputName;  // as given, for checks and messages
    // The texts the request points to, by field.
    std::vector<std::pair<const GRAPHONO_CHAR16 * TGraphonoRequest::*, std::u16string>> texts;

    Settings() { request.Mode = DefaultMode; }
};

std::string OptionName(const graphono::TPictureProperty& property) {
    return std::string("--") + property.Option;
}

// A property's value as the option's text, parsed by the property's type.
void Apply(const graphono::TPictureProperty& property, Settings& s, const std::string& option,
           const std::string& text) {
    std::visit(
        [&](auto field) {
            auto& target = s.request.*field.Request;
            using T = std::remove_cvref_t<decltype(target)>;
            if constexpr (std::is_same_v<T, const GRAPHONO_CHAR16*>) {
                s.texts.emplace_back(field.Request, vm::Utf8ToUtf16(text));
            } else if constexpr (std::is_same_v<T, float>) {
                target = Number(option, text);
            } else if constexpr (std::is_same_v<T, uint32_t>) {
                target = property.Type == graphono::TPropertyType::Color
                             ? Color(option, text)
                             : Integer<uint32_t>(option, text);
            } else if constexpr (std::is_integral_v<T>) {
                target = property.Argument == nullptr ? T{1} : Integer<T>(option, text);
            } else {
                throw std::logic_error(option + " has no command-line form");
            }
        },
        property.Field);
}

// "(default 1280)", "(default 00FFFFFF: transparent)"; switches and texts
// show none.
std::string DefaultText(const graphono::TPictureProperty& property) {
    if (property.Argument == nullptr || property.Type == graphono::TPropertyType::Text) return "";
    const bool isMode = std::string_view(property.Name) == "Mode";
    const double value = isMode ? DefaultMode : property.Default;
    const char* meaning = isMode ? DefaultModeMeaning : property.DefaultMeaning;
    char digits[32];
    if (property.Type == graphono::TPropertyType::Color) {
        std::snprintf(digits, sizeof digits, "%08X", static_cast<uint32_t>(value));
    } else if (property.Type == graphono::TPropertyType::Float32) {
        const auto end = std::to_chars(digits, digits + sizeof digits - 3, value).ptr;
        *end = '\0';
        if (std::strchr(digits, '.') == nullptr) std::strcat(digits, ".0");
    } else {
        std::snprintf(digits, sizeof digits, "%.0f", value);
    }
    return std::string(" (default ") + digits + (meaning ? std::string(": ") + meaning : "") + ")";
}

std::string Range(const graphono::TPictureProperty& property) {
    char text[64];
    std::snprintf(text, sizeof text, "%.0f to %.0f", property.Minimum, property.Maximum);
    return text;
}

std::string ResultText(int32_t result) {
    switch (result) {
        case GRAPHONO_NO_AUDIO:
            return "the audio library (libvorimend_audio.so.1) is not available";
        case GRAPHONO_NO_MIXER:
            return "the audio library's mixer is not available";
        case GRAPHONO_BAD_MODE:
            return OptionName(graphono::PictureProperty("Mode")) + " must lie in " +
                   Range(graphono::PictureProperty("Mode"));
        case GRAPHONO_NO_IMAGE_LIBRARY:
            return "the image library (libfreeimage.so.3) is not available";
        default:
            return "the picture library failed with result " + std::to_string(result);
    }
}

// "16 GiB", "343.3 GiB", in the largest binary unit that leaves at least 1.
std::string Bytes(double bytes) {
    static constexpr const char* Units[] = {"bytes", "KiB", "MiB", "GiB", "TiB",
                                            "PiB",   "EiB", "ZiB", "YiB"};
    std::size_t unit = 0;
    for (; bytes >= 1024 && unit + 1 < std::size(Units); ++unit) bytes /= 1024;
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", bytes);
    std::string number = text;
    if (number.ends_with(".0")) number.resize(number.size() - 2);
    return number + " " + Units[unit];
}

constexpr double PictureMemoryBudget = static_cast<double>(GRAPHONO_PICTURE_MEMORY_BUDGET);

// The memory the picture takes while it is drawn: --aa times wider and
// higher, 4 bytes a pixel; an --aa below 2 draws without supersampling.
double PictureBytes(const TGraphonoRequest& request) {
    const double level = request.AALevel >= 2 ? request.AALevel : 1;
    return static_cast<double>(request.Width) * level * request.Height * level * 4;
}

void AtLeast(const graphono::TPictureProperty& property, int64_t value, int64_t minimum) {
    if (value < minimum)
        throw UsageError(OptionName(property) + " must be at least " + std::to_string(minimum) +
                         ", not " + std::to_string(value));
}

// What the command can tell wrong with the request before the library is
// asked: a picture file holds at least one pixel, a range starts at or after
// the first frame, and the picture fits the library's memory budget.
void CheckRequest(const TGraphonoRequest& request) {
    AtLeast(graphono::PictureProperty("GraphicsWidth"), request.Width, 1);
    AtLeast(graphono::PictureProperty("GraphicsHeight"), request.Height, 1);
    AtLeast(graphono::PictureProperty("StartSample"), request.StartSample, 0);
    AtLeast(graphono::PictureProperty("Samples"), request.Samples, 0);
    if (PictureBytes(request) > PictureMemoryBudget)
        throw UsageError("the picture would need " + Bytes(PictureBytes(request)) +
                         " to draw; the limit is " + Bytes(PictureMemoryBudget) +
                         ": lower --width, --height or --aa");
}

// Why the input cannot be read as a file, or empty when it can. Only its
// status is asked: a pipe is never opened.
std::string InputProblem(const std::string& name) {
    std::error_code error;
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
            return error ? error.message() : "it is not a regular file";
    }
}

// A --start at or past the end of the source draws nothing; when the audio
// library can tell the length, that is a mistake in the arguments.
void CheckStart(const std::string& inputName, int64_t startSample) {
    if (startSample == 0 || !InputProblem(inputName).empty()) return;
    const TAudioProbe probe = ProbeAudio(inputName);
    if (probe.Frames && startSample >= *probe.Frames)
        throw UsageError(OptionName(graphono::PictureProperty("StartSample")) + " " +
                         std::to_string(startSample) + " is past the end of '" + inputName + "' (" +
                         std::to_string(*probe.Frames) + " sample frames)");
}

// Says why the library refused or failed, from its result and what the
// command finds out about the input itself.
void ReportFailure(const Settings& s, int32_t result) {
    const vm::files::FileError failure{vm::files::Reason(Graphono_LastWriteFailure()), 0};
    if (failure.Failed()) {
        std::fprintf(stderr, "graphono: the picture could not be written to '%s': %s\n",
                     s.outputName.c_str(), failure.Text().c_str());
        return;
    }
    const std::string inputProblem = InputProblem(s.inputName);
    if (result == GRAPHONO_NO_SOURCE || (result == GRAPHONO_ERROR && !inputProblem.empty())) {
        std::fprintf(stderr, "graphono: cannot read '%s': %s\n", s.inputName.c_str(),
                     inputProblem.c_str());
    } else if (result == GRAPHONO_ERROR &&
               ProbeAudio(s.inputName).Kind == TAudioProbe::TKind::NotAudio) {
        std::fprintf(stderr, "graphono: '%s' could not be decoded as audio\n", s.inputName.c_str());
    } else if (result == GRAPHONO_ERROR) {
        // The size, the range and the input are fine: the mode's drawing
        // failed (a picture of one column, say, has no spread for its
        // samples).
        std::fprintf(stderr, "graphono: the picture could not be drawn in mode %d\n",
                     s.request.Mode);
    } else {
        std::fprintf(stderr, "graphono: %s\n", ResultText(result).c_str());
    }
}

bool StartsWith(const std::string& text, std::string_view prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

void PictureCommand::PrintOptions(std::FILE* out) {
    auto line = [out](const std::string& left, const std::string& help) {
        std::fprintf(out, "  %-26s %s\n", left.c_str(), help.c_str());
    };
    line("-o OUT.png", "the picture file to write (required)");
    for (const graphono::TPictureProperty& property : graphono::PictureProperties) {
        if (property.Option == nullptr) continue;
        line(OptionName(property) + (property.Argument ? std::string(" ") + property.Argument : ""),
             property.Help + DefaultText(property));
    }
    std::fprintf(out, "\nModes (--mode N):\n");
    for (std::size_t mode = 0; mode < std::size(ModeMeanings); ++mode)
        std::fprintf(out, "  %2zu  %s\n", mode, ModeMeanings[mode]);
    std::fprintf(out,
                 "A range of fewer than two samples a column (with --short-threshold N, of\n"
                 "fewer than N samples) is drawn in mode 3, as a line through its samples.\n");
    std::fprintf(out,
                 "\nThe picture is drawn --aa times wider and higher, then reduced; drawn, it\n"
                 "may take at most %s (4 bytes a pixel).\n"
                 "IN is always a file: a name that starts with BASSCHANNEL: or POINTER: is\n"
                 "refused; write it as ./NAME. Exit status: 0 written, 2 bad arguments, else\n"
                 "the library's result code (1 failed, 3 or 4 audio library missing, 5 bad\n"
                 "mode, 6 image library missing, 9 input missing or not a regular file).\n",
                 Bytes(PictureMemoryBudget).c_str());
}

int PictureCommand::Run(const std::vector<std::string>& args) {
    Settings s;
    bool haveInput = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.size() > 1 && arg[0] == '-') {
            if (arg == "-o") {
                if (i + 1 >= args.size()) throw UsageError(arg + " needs OUT.png");
                s.outputName = args[++i];
                s.output = vm::FileNameToUtf16(s.outputName);
                continue;
            }
            const graphono::TPictureProperty* match = nullptr;
            for (const graphono::TPictureProperty& property : graphono::PictureProperties)
                if (property.Option != nullptr && arg == OptionName(property)) match = &property;
            if (match == nullptr) throw UsageError("unknown option '" + arg + "'");
            if (match->Argument != nullptr && i + 1 >= args.size())
                throw UsageError(arg + " needs " + match->Argument);
            Apply(*match, s, arg, match->Argument != nullptr ? args[++i] : std::string());
            continue;
        }
        if (haveInput) throw UsageError("more than one input file: '" + arg + "'");
        // The library would read these as a channel handle or a memory
        // address; a file so named is reached as ./NAME.
        if (StartsWith(arg, "BASSCHANNEL:") || StartsWith(arg, "POINTER:"))
            throw UsageError("'" + arg + "' is not read as a file name; write it as ./" + arg);
        s.input = vm::FileNameToUtf16(arg);
        s.inputName = arg;
        haveInput = true;
    }
    if (!haveInput) throw UsageError("no input file given");
    if (s.output.empty()) throw UsageError("no output file given (-o OUT.png)");
    if (vm::files::SameFile(s.inputName, s.outputName))
        throw UsageError("refusing to write the picture over the input '" + s.inputName + "'");

    CheckRequest(s.request);
    CheckStart(s.inputName, s.request.StartSample);

    s.request.SourceFileName = s.input.c_str();
    s.request.OutputFileName = s.output.c_str();
    for (const auto& [field, text] : s.texts) s.request.*field = text.c_str();
    const int32_t result = Graphono_CreatePicture(&s.request);
    if (result != GRAPHONO_OK) ReportFailure(s, result);
    return result;
}

}  // namespace graphono::cli
