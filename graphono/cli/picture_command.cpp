#include "graphono/cli/picture_command.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string_view>

#include "graphono.h"
#include "vorimend/utf.h"
#include "platform/files/file_replacement.h"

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

struct Settings {
    TGraphonoRequest request{};
    std::u16string input, output, caption;
    std::string inputName, outputName;  // as given, for checks and messages
};

struct Option {
    const char* name;
    const char* argument;  // null: a switch
    const char* help;
    std::function<void(Settings&, const std::string& name, const std::string& value)> apply;
};

// One row per option; the defaults are those of a new picture object, except
// the mode, which is the single-threaded peak waveform.
const Option Options[] = {
    {"-o", "OUT.png", "the picture file to write (required)",
     [](Settings& s, const std::string&, const std::string& v) {
         s.output = vm::FileNameToUtf16(v);
         s.outputName = v;
     }},
    {"--mode", "N", "rendering mode 0 to 11 (default 3: waveform peaks, mono)",
     [](Settings& s, const std::string& n, const std::string& v) {
         s.request.Mode = Integer<int32_t>(n, v);
     }},
    {"--width", "PX", "picture width (default 1280)",
     [](Settings& s, const std::string& n, const std::string& v) {
         s.request.Width = Integer<int32_t>(n, v);
     }},
    {"--height", "PX", "picture height (default 720)",
     [](Settings& s, const std::string& n, const std::string& v) {
         s.request.Height = Integer<int32_t>(n, v);
     }},
    {"--start", "FRAME", "first sample frame drawn (default 0)",
     [](Settings& s, const std::string& n, const std::string& v) {
         s.request.StartSample = Integer<int64_t>(n, v);
     }},
    {"--samples", "N", "sample frames drawn; 0: to the end (default)",
     [](Settings& s, const std::string& n, const std::string& v) {
         s.request.Samples = Integer<int64_t>(n, v);
     }},
    {"--aa", "N", "anti-aliasing: drawn N times larger, then reduced (default 4)",
     [](Settings& s, const std::string& n, const std::string& v) {
         s.request.AALevel = Integer<int32_t>(n, v);
     }},
    {"--top", "COLOR", "colour at the top of the waveform (default FF9999FF)",
     [](Settings& s, const std::string& n, const std::string& v) {
         s.request.TopColor = Color(n, v);
     }},
    {"--bottom", "COLOR", "colour at the bottom of the waveform (default FF0000FF)",
     [](Settings& s, const std::string& n, const std::string& v) {
         s.request.BottomColor = Color(n, v);
     }},
    {"--background", "COLOR", "background (default 00FFFFFF: transparent)",
     [](Settings& s, const std::string& n, const std::string& v) {
         s.request.BackgroundColor = Color(n, v);
     }},
    {"--caption", "TEXT", "text in the lower left corner",
     [](Settings& s, const std::string&, const std::string& v) { s.caption = vm::Utf8ToUtf16(v); }},
    {"--caption-color", "COLOR", "caption colour (default FF888888)",
     [](Settings& s, const std::string& n, const std::string& v) {
         s.request.CaptionColor = Color(n, v);
     }},
    {"--frame", nullptr, "outline the waveform",
     [](Settings& s, const std::string&, const std::string&) { s.request.Frame = 1; }},
    {"--frame-top", "COLOR", "outline colour above the centre (default FF000000)",
     [](Settings& s, const std::string& n, const std::string& v) {
         s.request.FrameTopColor = Color(n, v);
     }},
    {"--frame-bottom", "COLOR", "outline colour below the centre (default FF000000)",
     [](Settings& s, const std::string& n, const std::string& v) {
         s.request.FrameBottomColor = Color(n, v);
     }},
    {"--center-line", "0|1|2", "centre line: none, behind or in front (default 0)",
     [](Settings& s, const std::string& n, const std::string& v) {
         s.request.CenterLine = Integer<int32_t>(n, v);
     }},
    {"--center-line-color", "COLOR", "centre line colour (default 00000000)",
     [](Settings& s, const std::string& n, const std::string& v) {
         s.request.CenterLineColor = Color(n, v);
     }},
    {"--amplitude", "F", "vertical scale (default 1.0)",
     [](Settings& s, const std::string& n, const std::string& v) {
         s.request.AmplitudeScale = Number(n, v);
     }},
    {"--pen-size", "F", "line width of the sample-by-sample line (default 4.0)",
     [](Settings& s, const std::string& n, const std::string& v) {
         s.request.PenSize = Number(n, v);
     }},
    {"--short-threshold", "N",
     "ranges shorter than N samples draw the samples themselves (default 0: by width)",
     [](Settings& s, const std::string& n, const std::string& v) {
         s.request.ShortModeSamplesTreshold = Integer<int32_t>(n, v);
     }},
    {"--threads", "N", "at most N workers; 0: one per processor (default)",
     [](Settings& s, const std::string& n, const std::string& v) {
         s.request.ThreadCount = Integer<uint32_t>(n, v);
     }},
    {"--quantize", nullptr, "write an 8-bit palette PNG instead of 32-bit with alpha",
     [](Settings& s, const std::string&, const std::string&) { s.request.Quantize = 1; }},
};

Settings Defaults() {
    Settings s;
    TGraphonoRequest& r = s.request;
    r.Mode = 3;
    r.Width = 1280;
    r.Height = 720;
    r.TopColor = 0xFF9999FF;
    r.BottomColor = 0xFF0000FF;
    r.BackgroundColor = 0x00FFFFFF;
    r.CaptionColor = 0xFF888888;
    r.FrameTopColor = 0xFF000000;
    r.FrameBottomColor = 0xFF000000;
    r.AALevel = 4;
    r.AmplitudeScale = 1.0f;
    r.PenSize = 4.0f;
    return s;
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
    for (const Option& option : Options) {
        const std::string left =
            std::string(option.name) + (option.argument ? std::string(" ") + option.argument : "");
        std::fprintf(out, "  %-26s %s\n", left.c_str(), option.help);
    }
    std::fprintf(out,
                 "\nIN is always a file: a name that starts with BASSCHANNEL: or POINTER: is\n"
                 "refused; write it as ./NAME. Exit status: 0 written, 2 bad arguments, else\n"
                 "the library's result code (1 failed, 3 or 4 audio library missing, 5 bad\n"
                 "mode, 6 image library missing, 9 no such file).\n");
}

int PictureCommand::Run(const std::vector<std::string>& args) {
    Settings s = Defaults();
    bool haveInput = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.size() > 1 && arg[0] == '-') {
            const Option* match = nullptr;
            for (const Option& option : Options)
                if (arg == option.name) match = &option;
            if (match == nullptr) throw UsageError("unknown option '" + arg + "'");
            if (match->argument != nullptr && i + 1 >= args.size())
                throw UsageError(arg + " needs " + match->argument);
            match->apply(s, arg, match->argument != nullptr ? args[++i] : std::string());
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
    s.request.Caption = s.caption.c_str();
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
