/*
 * Turns the arguments into a BatchJob, has RunBatch carry it out and sums the results up in an
 * exit status. Parse gathers the mistakes of the command line first; BatchProblems then checks the
 * finished job, and only after both is the parameter set loaded and the batch started. PrintResult
 * is handed over as an observer callback for each finished file, while the report is written once,
 * from the full list of results.
 */
#include "app/cli/repair_command.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>

#include "app/batch/batch_report.h"
#include "app/batch/batch_runner.h"
#include "app/cli/command_line.h"
#include "app/settings/decimal_separator.h"
#include "platform/files/file_replacement.h"
#include "vorimend/terminal_progress.h"

namespace vm::cli {

namespace {

// `format` stays empty when --format is absent, so that ChosenFormat can fall back on the output's
// extension. skipChannelGiven records that --skip-channel was typed, which Parse needs in order to
// demand --skips with it.
struct Options {
    BatchJob job;
    std::optional<SaveFormat> format;  // --format
    bool skipChannelGiven = false;
    ParameterOptions parameters;
};

// Each choice under the name the report gives it.
const std::map<std::string, SaveFormat> Formats = [] {
    std::map<std::string, SaveFormat> names;
    // A format missing from this list is unknown both to --format and to the extension lookup in
    // ChosenFormat. substr(1) drops the first character, as ChosenFormat does with the dot of -o's
    // extension.
    for (SaveFormat format : {SaveFormat::WAV, SaveFormat::Flac, SaveFormat::MP3, SaveFormat::Opus})
        names[FormatExtension(format).substr(1)] = format;
    return names;
}();
const std::map<std::string, SkipMode> SkipModes = [] {
    std::map<std::string, SkipMode> names;
    // A mode has to be listed here before --skips accepts its name.
    for (SkipMode mode : {SkipMode::Cut, SkipMode::Reconstruct, SkipMode::ReconstructAll})
        names[SkipModeName(mode)] = mode;
    return names;
}();

// The format asked for; else the one -o's extension names; else WAV.
SaveFormat ChosenFormat(const Options& options) {
    if (options.format) return *options.format;
    if (options.job.output) {
        // Lowercased to match the keys: `Song.FLAC` gives ".flac", which is looked up as "flac".
        // The output name itself stays as typed.
        std::string extension = std::filesystem::path(*options.job.output).extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        // substr(1) on an empty string would throw, hence the test for a name without an
        // extension. An extension that names no format ends as WAV.
        const auto found = Formats.find(extension.empty() ? "" : extension.substr(1));
        if (found != Formats.end()) return found->second;
    }
    return SaveFormat::WAV;
}

Options Parse(const std::vector<std::string>& args) {
    Options options;
    BatchJob& job = options.job;
    CommandLine line("repair", args);
    line.Walk(
        [&](const std::string& option) {
            if (options.parameters.Take(option, line)) return;
            if (option == "-o") {
                job.output = line.Value();
            } else if (option == "--out-dir") {
                job.outDir = line.Value();
            } else if (option == "--format") {
                options.format = ChoiceOption(Formats, option, line.Value());
            } else if (option == "--skips") {
                job.skips = ChoiceOption(SkipModes, option, line.Value());
            } else if (option == "--skip-channel") {
                job.skipChannel = ChannelOption(option, line.Value());
                options.skipChannelGiven = true;
            } else if (option == "--no-tags") {
                job.tags = false;
            } else if (option == "--jobs") {
                job.jobs = NumberOption(option, line.Value(), 1);
            } else if (option == "--report") {
                job.report = line.Value();
            } else {
                line.Unknown(option);
            }
        },
        [&](const std::string& input) { job.inputs.push_back(input); });
    // Combinations are judged only after the walk, because the options may come in any order.
    if (job.inputs.empty()) line.Mistake("repair needs at least one IN file");
    if (job.output && job.outDir) line.Mistake("-o and --out-dir exclude each other");
    if (job.output && job.inputs.size() > 1)
        line.Mistake("-o names the output of one IN file; use --out-dir for several");
    if (options.skipChannelGiven && !job.skips) line.Mistake("--skip-channel goes with --skips");
    options.parameters.Check(line);
    // Everything below runs only for a command line without mistakes.
    line.Finish();
    job.method = options.parameters.method;
    // The job only learns that calibration is wanted; the target itself travels in the parameter
    // set that Load builds.
    job.calibrate = options.parameters.calibrationTarget.has_value();
    // Depends on both --format and -o, so it has to wait until the walk has seen them.
    job.format = ChosenFormat(options);
    return options;
}

// Messages and saved names go to stdout, warnings and failures to stderr. The flush makes a file's
// lines visible at once, even when stdout is a pipe.
void PrintResult(const FileResult& result) {
    for (const std::string& line : result.warnings)
        std::fprintf(stderr, "vorimend: %s: warning: %s\n", result.input.c_str(), line.c_str());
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
    const BatchJob& job = options.job;
    // Nothing is read or written while one of the outputs or the report
    // could replace an input or each other.
    const std::vector<std::string> problems = BatchProblems(job);
    // Thrown as usage mistakes, so main prints each of them and returns 2.
    if (!problems.empty()) throw UsageError(problems);
    const TParameterSet parameters = options.parameters.Load(UserDecimalSeparator());

    BatchObserver observer;
    observer.fileDone = PrintResult;
    // Bars only when one file runs at a time: several would overwrite each
    // other's line.
    if (job.jobs == 1 || job.inputs.size() == 1)
        observer.progress = [](const std::string& step) -> std::unique_ptr<ProgressSink> {
            return std::make_unique<TerminalProgress>(step);
        };
    const std::vector<FileResult> results = RunBatch(job, parameters, observer);

    bool allSaved =
        std::all_of(results.begin(), results.end(), [](const FileResult& r) { return r.saved; });
    // Written whether or not every file was saved. A report that cannot be written turns the
    // status to 1 but does not stop the command or undo the saved files.
    if (job.report) {
        try {
            files::ReplaceFile(*job.report, ReportText(job, results));
        } catch (const std::exception& error) {
            std::fprintf(stderr, "vorimend: could not write the report %s\n", error.what());
            allSaved = false;
        }
    }
    return allSaved ? 0 : 1;
}

}  // namespace vm::cli
