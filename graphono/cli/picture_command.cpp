/*
 * Draws one picture of an audio file: the options are matched against the table of picture
 * properties, their values are written into a library request, and the finished request is handed
 * to Graphono_CreatePicture. The same table drives the help text, so parsing and help follow one
 * list. Run fixes the order: parse, check the request, probe the input's length, and only then set
 * the request's string pointers, because the strings they point into can still move while options
 * are being read. Settings owns those strings and must outlive the library call. Mistakes in the
 * arguments leave as UsageError before the library is asked to draw; later failures are explained
 * by ReportFailure and returned as the exit status.
 */
#include "graphono/cli/picture_command.h"

#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "graphono.h"
#include "graphono/cli/audio_probe.h"
#include "graphono/cli/command_support.h"
#include "graphono/properties/picture_properties.h"
#include "platform/files/file_error.h"
#include "platform/files/file_replacement.h"
#include "vorimend/terminal_progress.h"
#include "vorimend/utf.h"

namespace graphono::cli {
namespace {

// The command's picture: the defaults of a new picture object, except the
// mode, which is the single-threaded peak waveform.
constexpr int32_t DefaultMode = 3;
// Shown by the help in place of the property's own meaning, so it must be changed together with
// DefaultMode.
constexpr const char* DefaultModeMeaning = "waveform peaks, mono";

// What each mode draws, by mode number.
constexpr const char* ModeMeanings[] = {
    "power overview: each channel's strength, the left one above the centre, the right below",
    "as 0, with the reading shared among the processors",
    "as 0, with the picture cut into slices that the processors draw side by side",
    "waveform peaks of the channels mixed to one",
    "as 3, with the reading shared among the processors",
    "as 3, with the picture cut into slices that the processors draw side by side",
    "average level of the channels mixed to one, positive above the centre, negative below",
    "as 6, with the reading shared among the processors",
    "as 6, with the picture cut into slices that the processors draw side by side",
    "waveform peaks, the left channel above the centre and the right one below",
    "as 9, with the reading shared among the processors",
    "as 9, with the picture cut into slices that the processors draw side by side",
};
// The help indexes the texts by mode number from 0, so the highest mode plus one must equal their
// count: 12 texts go with a Maximum of 11. A mode added to the property table alone stops the
// build here.
static_assert(std::size(ModeMeanings) == graphono::PictureProperty("Mode").Maximum + 1);

// The state of one run. The request holds bare pointers into `files` and `texts`, so neither may
// change once Run has set them.
struct Settings {
    TGraphonoRequest request = graphono::DefaultRequest();
    TCommandFiles files;
    // The texts the request points to, by field.
    std::vector<std::pair<const GRAPHONO_CHAR16 * TGraphonoRequest::*, std::u16string>> texts;

    // Runs after the request has taken the library's defaults and before options are read, so
    // --mode still overrides it.
    Settings() { request.Mode = DefaultMode; }
};

std::string OptionName(const graphono::TPictureProperty& property) {
    return std::string("--") + property.Option;
}

// A property's value as the option's text, parsed by the property's type.
void Apply(const graphono::TPictureProperty& property, Settings& s, const std::string& option,
           const std::string& text) {
    // The lambda is compiled once for each kind of field the variant can hold, and the type of the
    // request member behind it picks the parser.
    std::visit(
        [&](auto field) {
            auto& target = s.request.*field.Request;
            using T = std::remove_cvref_t<decltype(target)>;
            if constexpr (std::is_same_v<T, const GRAPHONO_CHAR16*>) {
                // Only the text is kept for now. A pointer taken here could dangle when a later
                // option makes the vector grow and move its strings; Run sets the pointers after
                // the last one.
                s.texts.emplace_back(field.Request, vm::Utf8ToUtf16(text));
            } else if constexpr (std::is_same_v<T, float>) {
                target = Number(option, text);
            } else if constexpr (std::is_same_v<T, uint32_t>) {
                // Colours and plain counts share this C++ type, so the property's declared type
                // has to tell them apart.
                target = property.Type == graphono::TPropertyType::Color
                             ? Color(option, text)
                             : static_cast<T>(WholeNumber(option, text, 0, UINT32_MAX));
            } else if constexpr (std::is_integral_v<T> && sizeof(T) <= sizeof(int64_t)) {
                // A switch has no text to parse and simply becomes 1. For a number, the field's
                // own limits are the bounds, so the cast cannot cut the value: an int32_t field
                // refuses 2147483648.
                target =
                    property.Argument == nullptr
                        ? T{1}
                        : static_cast<T>(WholeNumber(option, text, std::numeric_limits<T>::lowest(),
                                                     std::numeric_limits<T>::max()));
            } else {
                // Thrown at run time because this branch must also compile for field types that
                // have no option. It is not a UsageError, so main reports it without pointing to
                // --help.
                throw std::logic_error(option + " has no command-line form");
            }
        },
        property.Field);
}

// "(default 1280)", "(default 00FFFFFF: transparent)"; switches and texts
// show none.
std::string DefaultText(const graphono::TPictureProperty& property) {
    // An empty result lets PrintOptions append this to the help unconditionally.
    if (property.Argument == nullptr || property.Type == graphono::TPropertyType::Text) return "";
    const bool isMode = std::string_view(property.Name) == "Mode";
    // The table holds the library's default mode, but Settings starts from the command's own, and
    // the help has to show the one in effect.
    const double value = isMode ? DefaultMode : property.Default;
    const char* meaning = isMode ? DefaultModeMeaning : property.DefaultMeaning;
    char digits[32];
    if (property.Type == graphono::TPropertyType::Color) {
        // The table keeps defaults as double, which holds any 32-bit colour exactly. The padding
        // keeps a zero alpha visible, as in 00FFFFFF.
        std::snprintf(digits, sizeof digits, "%08X", static_cast<uint32_t>(value));
    } else if (property.Type == graphono::TPropertyType::Float32) {
        // to_chars writes the shortest text that reads back as the same value, and no terminator.
        // The three bytes held back are for ".0" and the terminating null: 2 becomes "2.0", while
        // 0.5 stays as it is.
        const auto end = std::to_chars(digits, digits + sizeof digits - 3, value).ptr;
        *end = '\0';
        if (std::strchr(digits, '.') == nullptr) std::strcat(digits, ".0");
    } else {
        std::snprintf(digits, sizeof digits, "%.0f", value);
    }
    return std::string(" (default ") + digits + (meaning ? std::string(": ") + meaning : "") + ")";
}

// Prints the limits without decimals, so it suits whole-number properties; for Mode it gives "0 to
// 11".
std::string Range(const graphono::TPictureProperty& property) {
    char text[64];
    std::snprintf(text, sizeof text, "%.0f to %.0f", property.Minimum, property.Maximum);
    return text;
}

// A bad mode is worded here, because only this command knows the option it came from.
std::string ResultText(int32_t result) {
    if (result == GRAPHONO_BAD_MODE)
        return OptionName(graphono::PictureProperty("Mode")) + " must lie in " +
               Range(graphono::PictureProperty("Mode"));
    return ResultMeaning(result);
}

// Takes int64_t so that sizes and sample positions go through the same check. A value equal to the
// minimum passes.
void AtLeast(const graphono::TPictureProperty& property, int64_t value, int64_t minimum) {
    if (value < minimum)
        throw UsageError(OptionName(property) + " must be at least " + std::to_string(minimum) +
                         ", not " + std::to_string(value));
}

// What the command can tell wrong with the request before the library is
// asked: a picture file holds at least one pixel, a range starts at or after
// the first frame, and the picture fits the library's memory budget.
void CheckRequest(const TGraphonoRequest& request) {
    // The sizes are checked before the memory estimate, which would let a width of 0 through as 0
    // bytes.
    AtLeast(graphono::PictureProperty("GraphicsWidth"), request.Width, 1);
    AtLeast(graphono::PictureProperty("GraphicsHeight"), request.Height, 1);
    AtLeast(graphono::PictureProperty("StartSample"), request.StartSample, 0);
    AtLeast(graphono::PictureProperty("Samples"), request.Samples, 0);
    CheckPictureMemory(request.Width, request.Height, request.AALevel, "--width, --height or --aa");
}

// A --start at or past the end of the source draws nothing; when the audio
// library can tell the length, that is a mistake in the arguments.
void CheckStart(const std::string& inputName, int64_t startSample) {
    // Start 0 needs no probe. An input with a problem is left for the library to refuse and
    // ReportFailure to explain, which also keeps ProbeAudio away from pipes and devices.
    if (startSample == 0 || !InputProblem(inputName).empty()) return;
    const TAudioProbe probe = ProbeAudio(inputName);
    // Frames count from 0, so a source of 1000 frames can start at 999 at the latest. With an
    // unknown length the check is skipped and the library decides.
    if (probe.Frames && startSample >= *probe.Frames)
        throw UsageError(OptionName(graphono::PictureProperty("StartSample")) + " " +
                         std::to_string(startSample) + " is past the end of '" + inputName + "' (" +
                         std::to_string(*probe.Frames) + " sample frames)");
}

// Says why the library refused or failed, from its result and what the
// command finds out about the input itself.
void ReportFailure(const Settings& s, int32_t result) {
    // Goes first because GRAPHONO_ERROR alone does not tell a bad file from a failed drawing.
    if (ReportFileFailure(s.files, result)) return;
    if (result == GRAPHONO_ERROR) {
        // The size, the range and the input are fine: the mode's drawing
        // failed (a picture of one column, say, has no spread for its
        // samples).
        std::fprintf(stderr, "graphono: the picture could not be drawn in mode %d\n",
                     s.request.Mode);
    } else {
        std::fprintf(stderr, "graphono: %s\n", ResultText(result).c_str());
    }
}

// A text shorter than the prefix compares as different, so no length test is needed.
bool StartsWith(const std::string& text, std::string_view prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Properties without an option are passed over, so such a name counts as unknown. The pointer
// leads into the table itself and stays valid after the call.
const graphono::TPictureProperty* Find(const std::string& option) {
    for (const graphono::TPictureProperty& property : graphono::PictureProperties)
        if (property.Option != nullptr && option == OptionName(property)) return &property;
    return nullptr;
}

}  // namespace

// The -o line is written by hand because ReadCommandLine reads that option itself; it is not in
// the property table.
void PictureCommand::PrintOptions(std::FILE* out) {
    auto line = [out](const std::string& left, const std::string& help) {
        // The width is a minimum: a longer option pushes its help to the right and is not cut.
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
                 Bytes(static_cast<double>(GRAPHONO_PICTURE_MEMORY_BUDGET)).c_str());
}

int PictureCommand::Run(const std::vector<std::string>& args) {
    Settings s;
    const TOptionReader options{[](const std::string& option, const char*& argument) {
                                    const graphono::TPictureProperty* match = Find(option);
                                    // Left null for a switch, which tells ReadCommandLine not to
                                    // consume the next argument.
                                    if (match != nullptr) argument = match->Argument;
                                    return match != nullptr;
                                },
                                [&s](const std::string& option, const std::string& value) {
                                    // Find cannot return null here, since ReadCommandLine calls
                                    // `apply` only after `takes` has accepted the same option.
                                    Apply(*Find(option), s, option, value);
                                }};
    s.files = ReadCommandLine(args, options);
    // The library would read these as a channel handle or a memory address;
    // a file so named is reached as ./NAME.
    if (StartsWith(s.files.InputName, "BASSCHANNEL:") || StartsWith(s.files.InputName, "POINTER:"))
        throw UsageError("'" + s.files.InputName + "' is not read as a file name; write it as ./" +
                         s.files.InputName);

    // This comes before CheckStart, so a negative start is refused without opening the file.
    CheckRequest(s.request);
    CheckStart(s.files.InputName, s.request.StartSample);

    s.request.SourceFileName = s.files.Input.c_str();
    s.request.OutputFileName = s.files.Output.c_str();
    // No more texts are added from here on, so the pointers stay good. They are set in the order
    // given, so the last use of a repeated option wins.
    for (const auto& [field, text] : s.texts) s.request.*field = text.c_str();
    vm::cli::TerminalProgress progress("Drawing");
    // The library hands this number back to ShowTerminalProgress, which turns it into a pointer
    // again; `progress` therefore has to live until the call returns.
    s.request.User = reinterpret_cast<uintptr_t>(&progress);
    s.request.NativeProgressCallback = ShowTerminalProgress;
    const int32_t result = Graphono_CreatePicture(&s.request);
    // Called on success and failure alike, and before ReportFailure prints its message.
    progress.Finished();
    if (result != GRAPHONO_OK) ReportFailure(s, result);
    // main returns this unchanged as the exit status, while a UsageError becomes 2 there.
    return result;
}

}  // namespace graphono::cli
