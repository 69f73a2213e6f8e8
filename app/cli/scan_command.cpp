/*
 * Loads one file, runs one of four searches on it and prints the result as text or JSON. Parse
 * settles which options go together, so Run can pick the search with simple tests: predictive,
 * skips, calibration, or else the specified distortion scan. The searches work on the shared
 * session, and PrintJson reads the detections from the channels' Distortions lists there, not from
 * the outcome. A failed load, search or write gives status 1; exceptions are left to main.
 */
#include "app/cli/scan_command.h"

#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <stdexcept>

#include "app/cli/command_line.h"
#include "app/detect/distortion_commands.h"
#include "app/detect/skip_command.h"
#include "app/document/loader.h"
#include "app/predictive/predictive_repair.h"
#include "app/settings/decimal_separator.h"
#include "vorimend/terminal_progress.h"

namespace vm::cli {

namespace {

struct Options {
    std::string file;
    ParameterOptions parameters;
    bool skips = false;
    int32_t channel = 1;  // from 1, as the window's selector counts
    // A typed `--channel 1` equals the default, so only this flag lets Parse notice that --skips
    // is missing.
    bool channelGiven = false;
    bool json = false;
};

Options Parse(const std::vector<std::string>& args) {
    Options options;
    std::vector<std::string> files;
    CommandLine line("scan", args);
    line.Walk(
        [&](const std::string& option) {
            if (options.parameters.Take(option, line)) return;
            if (option == "--skips") {
                options.skips = true;
            } else if (option == "--channel") {
                options.channel = ChannelOption(option, line.Value());
                options.channelGiven = true;
            } else if (option == "--json") {
                options.json = true;
            } else {
                line.Unknown(option);
            }
        },
        [&](const std::string& file) { files.push_back(file); });
    if (files.empty()) line.Mistake("scan needs a FILE");
    if (files.size() > 1) line.Mistake("scan takes one FILE");
    if (options.channelGiven && !options.skips)
        line.Mistake("--channel goes with --skips: distortions are looked for on every channel");
    if (options.skips && options.parameters.calibrationTarget)
        line.Mistake("--calibrate tunes the distortion scan and does not go with --skips");
    if (options.skips && options.parameters.method == RepairMethod::Predictive)
        line.Mistake("--method predictive finds distortions and does not go with --skips");
    options.parameters.Check(line);
    // Throws on any mistake noted above, so files.front() is reached only with exactly one file.
    line.Finish();
    options.file = files.front();
    return options;
}

// The window's message with the terminal's line ends.
void PrintLines(std::FILE* out, const std::string& text) {
    for (char c : text)
        if (c != '\r') std::fputc(c, out);
    std::fputc('\n', out);
}

// The shortest text that reads back as the same float.
std::string FloatJson(float value) {
    char text[32];
    // to_chars ignores the locale, so the decimal point is a dot, as JSON demands, whatever
    // separator the user has. It writes no terminating zero, hence the end taken from result.ptr.
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// With `findings`, each detection also says what the predictive method
// took it for.
void PrintJson(const TVorimendFile& file,
               const std::vector<predictive::ChannelFindings>* findings = nullptr) {
    // The text is built whole and written once. One channel without detections gives
    // {"channels":[{"channel":1,"detections":[]}]}; the tests of `c` and `i` put a comma before
    // each entry but the first.
    std::string json = findings ? "{\"method\":\"predictive\",\"channels\":[" : "{\"channels\":[";
    for (size_t c = 0; c < file.Streams.size(); ++c) {
        const TSamplePointsList& list = *file.Streams[c]->Distortions;
        json +=
            (c ? ",{\"channel\":" : "{\"channel\":") + std::to_string(c + 1) + ",\"detections\":[";
        // With `findings`, detection i of this list must correspond to stretch i of the same
        // channel, because the kind is fetched by the same index.
        for (int32_t i = 0; i < list.Count(); ++i) {
            const TSamplePoints& p = list.Get(i);
            json += (i ? ",{\"start\":" : "{\"start\":") + std::to_string(p.PositionStart) +
                    ",\"end\":" + std::to_string(p.PositionEnd) +
                    ",\"start_value\":" + FloatJson(p.PositionStartValue) +
                    ",\"end_value\":" + FloatJson(p.PositionEndValue);
            if (findings)
                json += std::string(",\"kind\":\"") +
                        ((*findings)[c].stretches[size_t(i)].kind == predictive::StretchKind::Clip
                             ? "clip"
                             : "click") +
                        "\"";
            json += "}";
        }
        json += "]}";
    }
    json += "]}\n";
    std::fwrite(json.data(), 1, json.size(), stdout);
}

}  // namespace

int ScanCommand::Run(const std::vector<std::string>& args) {
    const Options options = Parse(args);
    const std::string separator = UserDecimalSeparator();
    TParameterSet controls = options.parameters.Load(separator);

    TSession session;
    {
        TerminalProgress loading("Loading");
        const LoadOutcome loaded = Load(options.file, session, loading);
        if (loaded.message.shown()) {
            std::fprintf(stderr, "%s\n", LoadFailureText(loaded).c_str());
            return 1;
        }
    }
    const auto channels = session.CurrentFile->Streams.size();
    // The channel count is known only once the file is loaded, so a number too high is a runtime
    // error with status 1, not a usage mistake with 2. Channel 2 of a mono file ends here.
    if (size_t(options.channel) > channels)
        throw std::runtime_error("channel " + std::to_string(options.channel) +
                                 " does not exist: the file has " + std::to_string(channels) +
                                 (channels == 1 ? " channel" : " channels"));
    // The session counts from 0: channel 1 is index 0.
    session.SelectedChannel = options.channel - 1;

    if (options.parameters.method == RepairMethod::Predictive && !options.skips) {
        std::vector<predictive::ChannelFindings> findings;
        {
            TerminalProgress progress("Finding distortions");
            // This search is given its own default Settings; `controls` goes to the searches
            // further down.
            findings = predictive::Scan(*session.CurrentFile, predictive::Settings{}, progress);
            progress.Finished();
        }
        // Has to come before PrintJson, which pairs the file's detection lists with `findings`.
        predictive::ListFindings(*session.CurrentFile, findings);
        if (options.json)
            PrintJson(*session.CurrentFile, &findings);
        else
            PrintLines(stdout, predictive::FoundText(findings));
        return std::fflush(stdout) == 0 ? 0 : 1;
    }

    // The three searches below report through one outcome, so their errors and their printing are
    // handled once.
    TDetectOutcome outcome;
    if (options.skips) {
        TerminalProgress progress("Finding skips");
        outcome = FindSkipsCommand(session, controls, separator, progress);
        progress.Finished();
    } else if (options.parameters.calibrationTarget) {
        TerminalProgress progress("Calibrating");
        outcome = RunAutoCalibration(session, controls, separator, progress);
    } else {
        TerminalProgress progress("Finding distortions");
        outcome = FindDistortionsCommand(session, controls, separator, progress);
    }

    // Tested before the message kind, so that an exception carried by the outcome is not lost
    // behind its message. The partial summary goes to stderr and leaves stdout empty.
    if (outcome.error) {
        // What was found before the error, then the error itself.
        if (!outcome.message.text.empty()) PrintLines(stderr, outcome.message.text);
        // main catches it, adds the position if a bad sample caused it, and returns 1.
        std::rethrow_exception(outcome.error);
    }
    // Any other kind counts as a failure: its text goes to stderr, and no JSON is printed for a
    // search that gave no result.
    if (outcome.message.kind != MessageKind::Information) {
        std::fprintf(stderr, "vorimend: %s\n", outcome.message.text.c_str());
        return 1;
    }
    if (options.json)
        PrintJson(*session.CurrentFile);
    else
        PrintLines(stdout, outcome.message.text);
    // A failed write may show up only at the flush, and then the command must not report success.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace vm::cli
