/*
 * Turns a command line into spectrogram settings, checks them and has the library draw the PNG.
 * The table Options drives both sides: Run looks its rows up through Find and applies them, and
 * PrintOptions lists the same rows, so parsing and help stay in step. Run first gathers the
 * settings, then CheckRequest judges them together, and only then is the request block built and
 * passed on. Bad values leave as a UsageError before the library is called, while a failure in the
 * library comes back as its result code.
 */
#include "graphono/cli/spectrogram_command.h"

#include <cstdint>
#include <string>

#include "graphono.h"
#include "graphono/cli/audio_probe.h"
#include "graphono/cli/command_support.h"
#include "graphono/properties/spectogram_settings.h"
#include "vorimend/terminal_progress.h"

namespace graphono::cli {
namespace {

using graphono::TSpectogramSettings;

// The bounds handed to WholeNumber are those of the target type, which is what keeps the narrowing
// cast from losing bits.
int32_t Int32(const std::string& option, const std::string& text) {
    return static_cast<int32_t>(WholeNumber(option, text, INT32_MIN, INT32_MAX));
}

// Six significant digits hide the float's rounding: the default hue, stored as about 0.60000002,
// prints as 0.6.
std::string Text(double value) {
    char digits[32];
    std::snprintf(digits, sizeof digits, "%g", value);
    return digits;
}

// Zero padding keeps the alpha digits in place, so 0x00FFFFFF prints as 00FFFFFF, a form that
// reads as AARRGGBB.
std::string Hex(uint32_t value) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%08X", value);
    return digits;
}

// The command's options, with the defaults of a new spectrogram.
struct TOption {
    // Default and Apply are plain function pointers, which lets the table be constexpr. Its
    // lambdas therefore capture nothing and get the settings as a parameter. A null Default leaves
    // the default out of the help.
    const char* Name;      // without "--"
    const char* Argument;  // null: a switch
    const char* Help;
    std::string (*Default)(const TSpectogramSettings&);
    void (*Apply)(TSpectogramSettings&, const std::string& option, const std::string& value);
};

// clang-format off
constexpr TOption Options[] = {
    {"width", "PX", "picture width; 0: one column per FFT frame",
     [](const TSpectogramSettings& s) { return Text(s.Width); },
     [](TSpectogramSettings& s, const std::string& o, const std::string& v) { s.Width = Int32(o, v); }},
    {"height", "PX", "picture height",
     [](const TSpectogramSettings& s) { return Text(s.Height); },
     [](TSpectogramSettings& s, const std::string& o, const std::string& v) { s.Height = Int32(o, v); }},
    {"fft", "N", "FFT length: 256, 512, 1024 ... 32768 samples",
     [](const TSpectogramSettings& s) { return Text(graphono::SpectogramFFTLength(s.FFTSize)); },
     [](TSpectogramSettings& s, const std::string& o, const std::string& v) {
         // The full 64-bit range is allowed here because the flag table decides: 4096 is 256 << 4
         // and gives 0x80000004, while 3000 matches no flag and is refused.
         const auto flag = graphono::SpectogramFFTSizeOfLength(WholeNumber(o, v, INT64_MIN, INT64_MAX));
         if (!flag) throw UsageError(o + " needs one of 256, 512, 1024 ... 32768, not '" + v + "'");
         s.FFTSize = *flag;
     }},
    {"limit", "HZ", "highest frequency shown",
     [](const TSpectogramSettings& s) { return Text(s.FrequencyLimit); },
     [](TSpectogramSettings& s, const std::string& o, const std::string& v) { s.FrequencyLimit = Int32(o, v); }},
    {"hue", "H", "hue of silence, 0 to 1 round the colour circle",
     [](const TSpectogramSettings& s) { return Text(s.StartHue); },
     [](TSpectogramSettings& s, const std::string& o, const std::string& v) { s.StartHue = Number(o, v); }},
    {"divider", "D", "louder components move the hue by their fourth root / D",
     [](const TSpectogramSettings& s) { return Text(s.HueDivider); },
     [](TSpectogramSettings& s, const std::string& o, const std::string& v) { s.HueDivider = Number(o, v); }},
    {"margin", "PX", "border in the background colour",
     [](const TSpectogramSettings& s) { return Text(s.Margin); },
     [](TSpectogramSettings& s, const std::string& o, const std::string& v) { s.Margin = Int32(o, v); }},
    {"aa", "N", "anti-aliasing: drawn N times larger, then reduced",
     [](const TSpectogramSettings& s) { return Text(s.AALevel); },
     [](TSpectogramSettings& s, const std::string& o, const std::string& v) {
         s.AALevel = static_cast<int32_t>(WholeNumber(o, v, 1, INT32_MAX));
     }},
    {"background", "COLOR", "background, RRGGBB or AARRGGBB",
     [](const TSpectogramSettings& s) { return Hex(s.BackgroundColor); },
     [](TSpectogramSettings& s, const std::string& o, const std::string& v) { s.BackgroundColor = Color(o, v); }},
    {"quantize", nullptr, "write an 8-bit palette PNG instead of 32-bit with alpha", nullptr,
     [](TSpectogramSettings& s, const std::string&, const std::string&) { s.Quantize = 1; }},
};
// clang-format on

const TOption* Find(const std::string& option) {
    // The dashes are added for the comparison, so an option matches only when spelled in full, and
    // -o never matches a row.
    for (const TOption& o : Options)
        if (option == std::string("--") + o.Name) return &o;
    return nullptr;
}

// What the command can tell wrong before the library is asked: the values
// the library refuses, a limit below the first bin at the input's rate, and
// a picture beyond the memory budget.
void CheckRequest(const TSpectogramSettings& s, const std::string& inputName) {
    // This comes first because FrequencyToBin below throws on a product beyond 32 bits, and a
    // limit that passes here cannot cause one.
    if (const std::string problem = graphono::SpectogramProblem(s); !problem.empty())
        throw UsageError(problem);
    // The remaining checks need the audio file. With an unusable input they are skipped, and the
    // library call gives the result code.
    if (!InputProblem(inputName).empty()) return;
    const TAudioProbe probe = ProbeAudio(inputName);
    const int32_t fftLength = graphono::SpectogramFFTLength(s.FFTSize);
    // At 44100 Hz and 2048 samples a limit of 10 Hz gives 20480 / 44100 = 0.46, which rounds to
    // bin 0 and is refused; 11 Hz gives 0.51 and bin 1. Without a known rate the test is left out.
    if (probe.Rate && graphono::FrequencyToBin(s.FrequencyLimit, fftLength, *probe.Rate) < 1)
        throw UsageError("--limit " + std::to_string(s.FrequencyLimit) +
                         " lies below the first FFT bin of '" + inputName + "' (" +
                         std::to_string(*probe.Rate) + " Hz)");
    // A width of 0 is estimated from the source: 441000 frames at 2048 per column make 215
    // columns, plus two margins of 5, so 225. If the length is unknown too, 0 is passed on.
    const double width = s.Width != 0 ? s.Width
                         : probe.Frames
                             ? 2.0 * s.Margin + static_cast<double>(*probe.Frames / fftLength)
                             : 0.0;
    CheckPictureMemory(width, s.Height, s.AALevel, "--width, --height, --aa or raise --fft");
}

}  // namespace

void SpectrogramCommand::PrintOptions(std::FILE* out) {
    const TSpectogramSettings defaults;
    std::fprintf(out, "  %-26s %s\n", "-o OUT.png", "the picture file to write (required)");
    for (const TOption& o : Options) {
        const std::string left =
            std::string("--") + o.Name + (o.Argument ? std::string(" ") + o.Argument : "");
        // The default passes through the row's own formatter, so the FFT flag 0x80000003 shows as
        // 2048 rather than as a flag.
        const std::string help =
            std::string(o.Help) + (o.Default ? " (default " + o.Default(defaults) + ")" : "");
        std::fprintf(out, "  %-26s %s\n", left.c_str(), help.c_str());
    }
    std::fprintf(out,
                 "\nExit status: 0 written, 2 bad arguments (among them values that would\n"
                 "leave no drawing area, a --divider of 0, a --limit below the first FFT\n"
                 "bin), else the library's result code (1 failed or not audio, 3 audio\n"
                 "library missing, 6 image library missing, 9 input missing).\n");
}

int SpectrogramCommand::Run(const std::vector<std::string>& args) {
    TSpectogramSettings s;
    // The first callback says whether an option exists and hands back its argument name, null for
    // a switch. The second dereferences Find's result unchecked, so it may only be given options
    // the first one accepted.
    const TOptionReader options{[](const std::string& option, const char*& argument) {
                                    const TOption* match = Find(option);
                                    if (match != nullptr) argument = match->Argument;
                                    return match != nullptr;
                                },
                                [&s](const std::string& option, const std::string& value) {
                                    Find(option)->Apply(s, option, value);
                                }};
    const TCommandFiles files = ReadCommandLine(args, options);
    // Checked after all options are in, since the rules combine them: --height 8 fails with the
    // default margin of 5, but passes with --margin 2 in either order.
    CheckRequest(s, files.InputName);

    vm::cli::TerminalProgress progress("Drawing");
    TSpectogramRequest request = graphono::SpectogramRequestOf(s);
    // The block only borrows these pointers, so files must stay alive and unchanged until the call
    // returns.
    request.SourceFileName = files.Input.c_str();
    request.OutputFileName = files.Output.c_str();
    // The progress object travels as an integer in User, so it must outlive the drawing. No option
    // sets Async, so the request never asks for a worker that could outlast this function.
    request.User = static_cast<int64_t>(reinterpret_cast<uintptr_t>(&progress));
    request.NativeProgressCallback = ShowTerminalProgress;
    const int32_t result = Graphono_CreateSpectogram(&request);
    progress.Finished();
    // Success skips ReportFileFailure, and a failure it has reported gets no second message.
    if (result == GRAPHONO_OK || ReportFileFailure(files, result)) return result;
    std::fprintf(stderr, "graphono: %s\n", ResultMeaning(result).c_str());
    return result;
}

}  // namespace graphono::cli
