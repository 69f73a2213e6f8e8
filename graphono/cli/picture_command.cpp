#include "graphono/cli/picture_command.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "graphono.h"
#include "graphono/properties/picture_properties.h"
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

const char* ResultText(int32_t result) {
    switch (result) {
        case GRAPHONO_ERROR:
            return "the picture could not be drawn or written";
        case GRAPHONO_NO_AUDIO:
            return "the audio library (libvorimend_audio.so.1) is not available";
        case GRAPHONO_NO_MIXER:
            return "the audio library's mixer is not available";
        case GRAPHONO_BAD_MODE:
            return "the mode must lie in 0 to 11";
        case GRAPHONO_NO_IMAGE_LIBRARY:
            return "the image library (libfreeimage.so.3) is not available";
        case GRAPHONO_NO_SOURCE:
            return "no such file";
        default:
            return "the picture library failed";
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
    std::fprintf(out,
                 "\nIN is always a file: a name that starts with BASSCHANNEL: or POINTER: is\n"
                 "refused; write it as ./NAME. Exit status: 0 written, 2 bad arguments, else\n"
                 "the library's result code (1 failed, 3 or 4 audio library missing, 5 bad\n"
                 "mode, 6 image library missing, 9 no such file).\n");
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

    s.request.SourceFileName = s.input.c_str();
    s.request.OutputFileName = s.output.c_str();
    for (const auto& [field, text] : s.texts) s.request.*field = text.c_str();
    const int32_t result = Graphono_CreatePicture(&s.request);
    if (result == GRAPHONO_OK) return 0;
    const vm::files::FileError failure{vm::files::Reason(Graphono_LastWriteFailure()), 0};
    if (failure.Failed())
        std::fprintf(stderr, "graphono: the picture could not be written to '%s': %s\n",
                     s.outputName.c_str(), failure.Text().c_str());
    else
        std::fprintf(stderr, "graphono: %s\n", ResultText(result));
    return result;
}

}  // namespace graphono::cli
