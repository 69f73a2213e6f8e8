#include "app/cli/repair_command.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include "app/cli/terminal_progress.h"
#include "app/cli/usage_error.h"
#include "app/detect/distortion_commands.h"
#include "app/detect/skip_command.h"
#include "app/document/loader.h"
#include "app/export/save.h"
#include "app/export/tags.h"
#include "app/repair/repair_commands.h"
#include "app/settings/decimal_separator.h"
#include "app/settings/number_text.h"
#include "app/settings/parameters_file.h"
#include "platform/files/file_replacement.h"

namespace vm::cli {

namespace {

namespace fs = std::filesystem;

constexpr int32_t DistortionPage = 0;
constexpr int32_t SkipPage = 1;

enum class SkipMode { Cut, Reconstruct, ReconstructAll };

struct Options {
    std::vector<std::string> inputs;
    std::optional<std::string> output;  // -o
    std::optional<std::string> outDir;  // --out-dir
    std::optional<SaveFormat> format;
    std::optional<std::string> params;
    std::optional<std::string> calibrationTarget;
    std::optional<SkipMode> skips;
    std::optional<int32_t> skipChannel;  // from 1, as the window's selector counts
    bool tags = true;
    int32_t jobs = 1;
    std::optional<std::string> report;
};

const std::map<std::string, SaveFormat> Formats = {{"wav", SaveFormat::WAV},
                                                   {"flac", SaveFormat::Flac},
                                                   {"mp3", SaveFormat::MP3},
                                                   {"opus", SaveFormat::Opus}};
const std::map<std::string, SkipMode> SkipModes = {{"cut", SkipMode::Cut},
                                                   {"reconstruct", SkipMode::Reconstruct},
                                                   {"reconstruct-all", SkipMode::ReconstructAll}};

std::string FormatName(SaveFormat format) {
    return FormatExtension(format).substr(1);
}

template <typename T>
T Choice(const std::map<std::string, T>& choices, const std::string& option,
         const std::string& text) {
    const auto found = choices.find(text);
    if (found != choices.end()) return found->second;
    std::string known;
    for (const auto& [name, value] : choices) known += (known.empty() ? "" : ", ") + name;
    throw UsageError(option + " takes one of " + known + ", not '" + text + "'");
}

// A count from 1; converted as the window converts its integer fields.
int32_t Positive(const std::string& option, const std::string& text) {
    int32_t value = 0;
    try {
        value = ParseInteger(text);
    } catch (const ConversionError& error) {
        throw UsageError(option + ": " + error.what());
    }
    if (value < 1) throw UsageError(option + " takes a number from 1, not '" + text + "'");
    return value;
}

Options Parse(const std::vector<std::string>& args) {
    Options options;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw UsageError(arg + " needs a value");
            return args[++i];
        };
        if (arg == "-o") {
            options.output = value();
        } else if (arg == "--out-dir") {
            options.outDir = value();
        } else if (arg == "--format") {
            options.format = Choice(Formats, arg, value());
        } else if (arg == "--params") {
            options.params = value();
        } else if (arg == "--calibrate") {
            options.calibrationTarget = value();
            try {
                ParseInteger(*options.calibrationTarget);
            } catch (const ConversionError& error) {
                throw UsageError(std::string("--calibrate: ") + error.what());
            }
        } else if (arg == "--skips") {
            options.skips = Choice(SkipModes, arg, value());
        } else if (arg == "--skip-channel") {
            options.skipChannel = Positive(arg, value());
        } else if (arg == "--no-tags") {
            options.tags = false;
        } else if (arg == "--jobs") {
            options.jobs = Positive(arg, value());
        } else if (arg == "--report") {
            options.report = value();
        } else if (arg.starts_with("-") && arg != "-") {
            throw UsageError("repair does not know the option '" + arg + "'");
        } else {
            options.inputs.push_back(arg);
        }
    }
    if (options.inputs.empty()) throw UsageError("repair needs at least one IN file");
    if (options.output && options.outDir) throw UsageError("-o and --out-dir exclude each other");
    if (options.output && options.inputs.size() > 1)
        throw UsageError("-o names the output of one IN file; use --out-dir for several");
    if (options.skipChannel && !options.skips) throw UsageError("--skip-channel goes with --skips");
    return options;
}

// The format asked for; else the one -o's extension names; else WAV.
SaveFormat ChosenFormat(const Options& options) {
    if (options.format) return *options.format;
    if (options.output) {
        std::string extension = fs::path(*options.output).extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        const auto found = Formats.find(extension.empty() ? "" : extension.substr(1));
        if (found != Formats.end()) return found->second;
    }
    return SaveFormat::WAV;
}

// The name Save will write for `input`.
std::string OutputName(const Options& options, const std::string& input, SaveFormat format) {
    if (options.output) return ReplaceExtension(*options.output, FormatExtension(format));
    const std::string name = DefaultOutputName(input, format);
    if (!options.outDir) return name;
    return (fs::path(*options.outDir) / fs::path(name).filename()).string();
}

// Refuses, before anything is read, outputs that would replace an input or
// each other: a batch must never lose the originals or half of its results.
void CheckOutputs(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs) {
    for (size_t i = 0; i < outputs.size(); ++i) {
        for (const std::string& input : inputs)
            if (files::SameFile(outputs[i], input))
                throw UsageError("refusing to overwrite the input '" + input + "'");
        for (size_t j = 0; j < i; ++j)
            if (files::SameFile(outputs[i], outputs[j]))
                throw UsageError("'" + inputs[j] + "' and '" + inputs[i] +
                                 "' would both be saved as '" + outputs[i] + "'");
    }
}

struct Span {
    int64_t start, end;
};

struct FileResult {
    std::string input, output;
    bool saved = false;
    std::string error;                           // why the file was not saved
    std::vector<std::vector<Span>> distortions;  // found, per channel
    int32_t distortionsFixed = 0;
    bool distortionsAllFixed = false;  // Fix all went through every channel
    std::vector<Span> skips;           // found on the skip channel
    int32_t skipsFixed = 0;
    std::vector<std::string> messages;  // the program's messages, in order
};

std::vector<Span> Spans(const TSamplePointsList& list) {
    std::vector<Span> spans;
    for (int32_t i = 0; i < list.Count(); ++i)
        spans.push_back({list.Get(i).PositionStart, list.Get(i).PositionEnd});
    return spans;
}

// Keeps a message box's text as lines: the terminal and the report show one
// line at a time.
void AddMessage(FileResult& result, const std::string& text) {
    std::string line;
    for (char c : text) {
        if (c == '\r') continue;
        if (c == '\n') {
            result.messages.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    result.messages.push_back(line);
}

// A command's outcome: an information box is one of the file's messages;
// an error, or any other box, ends the file's repair.
template <typename Outcome>
void Check(FileResult& result, const Outcome& outcome) {
    if (outcome.message.kind == MessageKind::Information) AddMessage(result, outcome.message.text);
    if (outcome.error) std::rethrow_exception(outcome.error);
    if (outcome.message.shown() && outcome.message.kind != MessageKind::Information)
        throw std::runtime_error(outcome.message.text);
}

// One file, start to end. Everything it changes is its own: the session,
// its copy of the parameters, its progress; so files can run side by side.
class FileRepair {
  public:
    FileRepair(const Options& options, TParameterSet controls, std::string decimalSeparator,
               bool bars)
        : FOptions(options),
          FControls(std::move(controls)),
          FSeparator(std::move(decimalSeparator)),
          FBars(bars) {}

    void Run(FileResult& result, SaveFormat format) {
        const LoadOutcome loaded = Load(result.input, FSession, *Bar("Loading"));
        if (loaded.message.shown()) throw std::runtime_error(loaded.message.text);
        FixDistortions(result);
        if (FOptions.skips) FixSkips(result);
        Save(result, format);
    }

  private:
    static bool Yes(const std::string&) { return true; }

    std::unique_ptr<ProgressSink> Bar(const std::string& step) const {
        if (!FBars) return std::make_unique<NullProgress>();
        return std::make_unique<TerminalProgress>(step);
    }

    void FixDistortions(FileResult& result) {
        FControls.SetPosition(TParameter::MODE, DistortionPage);
        if (FOptions.calibrationTarget)
            Check(result, RunAutoCalibration(FSession, FControls, FSeparator, *Bar("Calibrating")));
        else
            Check(result, FindDistortionsCommand(FSession, FControls, FSeparator,
                                                 *Bar("Finding distortions")));
        for (const auto& stream : FSession.CurrentFile->Streams)
            result.distortions.push_back(Spans(*stream->Distortions));
        const int32_t before = FSession.DistortionsFixedCount;
        NullProgress quiet;  // fixing reports no figures
        Check(result, FixAllCommand(FSession, FControls, Yes, quiet));
        result.distortionsFixed = FSession.DistortionsFixedCount - before;
        result.distortionsAllFixed = true;
    }

    void FixSkips(FileResult& result) {
        const int32_t channel = FOptions.skipChannel.value_or(1);
        const auto channels = FSession.CurrentFile->Streams.size();
        if (size_t(channel) > channels)
            throw std::runtime_error("channel " + std::to_string(channel) +
                                     " does not exist: the file has " + std::to_string(channels) +
                                     (channels == 1 ? " channel" : " channels"));
        FSession.SelectedChannel = channel - 1;
        FControls.SetPosition(TParameter::MODE, SkipPage);
        const bool cut = *FOptions.skips == SkipMode::Cut;
        FControls.SetChecked(
            cut ? TParameter::CUT_OUT_SKIPS : TParameter::RECONSTRUCT_SKIPPING_PART, true);
        if (!cut)
            FControls.SetChecked(TParameter::ALL_CHANNELS_AT_ONCE,
                                 *FOptions.skips == SkipMode::ReconstructAll);
        {
            const auto bar = Bar("Finding skips");
            FinishOnExit finish(*bar);
            Check(result, FindSkipsCommand(FSession, FControls, FSeparator, *bar));
        }
        result.skips =
            Spans(*FSession.CurrentFile->Streams[size_t(FSession.SelectedChannel)]->Distortions);
        const int32_t before = FSession.DistortionsFixedCount;
        NullProgress quiet;
        Check(result, FixAllCommand(FSession, FControls, Yes, quiet));
        result.skipsFixed = FSession.DistortionsFixedCount - before;
    }

    void Save(FileResult& result, SaveFormat format) {
        TTagsTransfer tags;
        NoTagTransfer noTags;
        const SaveRequest request{result.input, result.output, format, FOptions.tags};
        const SaveOutcome saved =
            vm::Save(FSession, request, FOptions.tags ? static_cast<TagTransfer&>(tags) : noTags,
                     *Bar("Saving"));
        if (!saved.saved) throw std::runtime_error(MessageWithReason(saved));
        AddMessage(result, saved.message.text);
        result.saved = true;
    }

    const Options& FOptions;
    TParameterSet FControls;
    std::string FSeparator;
    bool FBars;  // progress bars on the terminal
    TSession FSession;
};

std::string JsonString(const std::string& text) {
    std::string json = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            json += '\\';
            json += char(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            json += escaped;
        } else {
            json += char(c);
        }
    }
    return json + "\"";
}

std::string JsonSpans(const std::vector<Span>& spans) {
    std::string json = "[";
    for (size_t i = 0; i < spans.size(); ++i)
        json += (i ? ",{\"start\":" : "{\"start\":") + std::to_string(spans[i].start) +
                ",\"end\":" + std::to_string(spans[i].end) + "}";
    return json + "]";
}

std::string ReportJson(const Options& options, SaveFormat format,
                       const std::vector<FileResult>& results) {
    std::string json = "{\"format\":" + JsonString(FormatName(format)) + ",\"files\":[";
    for (size_t f = 0; f < results.size(); ++f) {
        const FileResult& r = results[f];
        json += (f ? ",\n" : "\n") + std::string("{\"input\":") + JsonString(r.input) +
                ",\"output\":" + JsonString(r.output) +
                ",\"saved\":" + (r.saved ? "true" : "false");
        if (!r.error.empty()) json += ",\"error\":" + JsonString(r.error);
        json += ",\"distortions_fixed\":" + std::to_string(r.distortionsFixed) + ",\"channels\":[";
        for (size_t c = 0; c < r.distortions.size(); ++c)
            json += (c ? ",{\"channel\":" : "{\"channel\":") + std::to_string(c + 1) +
                    ",\"distortions_found\":" + std::to_string(r.distortions[c].size()) +
                    ",\"distortions_fixed\":" +
                    std::to_string(r.distortionsAllFixed ? r.distortions[c].size() : 0) +
                    ",\"distortions\":" + JsonSpans(r.distortions[c]) + "}";
        json += "]";
        if (options.skips) {
            const auto mode = std::find_if(SkipModes.begin(), SkipModes.end(), [&](const auto& m) {
                return m.second == *options.skips;
            });
            json += ",\"skips\":{\"mode\":" + JsonString(mode->first) +
                    ",\"channel\":" + std::to_string(options.skipChannel.value_or(1)) +
                    ",\"found\":" + JsonSpans(r.skips) +
                    ",\"fixed\":" + std::to_string(r.skipsFixed) + "}";
        }
        json += ",\"messages\":[";
        for (size_t m = 0; m < r.messages.size(); ++m)
            json += (m ? "," : "") + JsonString(r.messages[m]);
        json += "]}";
    }
    return json + "\n]}\n";
}

void PrintResult(const FileResult& result) {
    for (const std::string& line : result.messages)
        std::printf("%s: %s\n", result.input.c_str(), line.c_str());
    if (result.saved)
        std::printf("%s: saved as %s\n", result.input.c_str(), result.output.c_str());
    else
        std::fprintf(stderr, "vorimend: %s: %s\n", result.input.c_str(), result.error.c_str());
    std::fflush(stdout);
}

}  // namespace

int RepairCommand::Run(const std::vector<std::string>& args) {
    const Options options = Parse(args);
    const SaveFormat format = ChosenFormat(options);
    std::vector<FileResult> results(options.inputs.size());
    std::vector<std::string> outputs;
    for (size_t i = 0; i < results.size(); ++i) {
        results[i].input = options.inputs[i];
        results[i].output = OutputName(options, options.inputs[i], format);
        outputs.push_back(results[i].output);
    }
    CheckOutputs(options.inputs, outputs);
    if (options.outDir) fs::create_directories(*options.outDir);
    CheckSaveTargets(outputs);

    const std::string separator = UserDecimalSeparator();
    TParametersFile parameters{TParameterSet(separator), {}};
    if (options.params) {
        parameters = ReadParametersFile(*options.params, separator);
        for (const std::string& warning : parameters.Warnings)
            std::fprintf(stderr, "vorimend: %s\n", warning.c_str());
    }
    if (options.calibrationTarget)
        parameters.Parameters.SetText(TParameter::CALIBRATION_TARGET_COUNT,
                                      *options.calibrationTarget);

    // Bars only when one file runs at a time: several would overwrite each
    // other's line.
    const bool bars = options.jobs == 1 || results.size() == 1;
    std::mutex printing;
    std::atomic<size_t> next = 0;
    const auto worker = [&] {
        for (size_t i = next++; i < results.size(); i = next++) {
            FileResult& result = results[i];
            FileRepair repair(options, parameters.Parameters, separator, bars);
            try {
                repair.Run(result, format);
            } catch (const std::exception& error) {
                result.error = error.what();
            }
            const std::lock_guard lock(printing);
            PrintResult(result);
        }
    };
    std::vector<std::jthread> workers;
    const size_t count = std::min(size_t(options.jobs), results.size());
    for (size_t j = 1; j < count; ++j) workers.emplace_back(worker);
    worker();
    workers.clear();

    bool allSaved =
        std::all_of(results.begin(), results.end(), [](const FileResult& r) { return r.saved; });
    if (options.report) {
        std::ofstream report(*options.report, std::ios::binary | std::ios::trunc);
        report << ReportJson(options, format, results);
        report.close();
        if (!report) {
            std::fprintf(stderr, "vorimend: could not write the report '%s'\n",
                         options.report->c_str());
            allSaved = false;
        }
    }
    return allSaved ? 0 : 1;
}

}  // namespace vm::cli
