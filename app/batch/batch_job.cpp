/*
 * Decides, from the job's names and the state of the disk, where each result goes and what speaks
 * against starting. BatchProblems() derives the output names once through OutputNames() and hands
 * that list to the checks of the outputs and of the report. Both append to one vector, so the user
 * sees the reasons together and not one per attempt. The checks rely on outputs[i] belonging to
 * job.inputs[i], the order OutputNames() keeps.
 */
#include "app/batch/batch_job.h"

#include <filesystem>
#include <system_error>

#include "platform/files/file_replacement.h"

namespace vm {

namespace {

namespace fs = std::filesystem;

using files::SameFile;

// A name that can only mean a folder: empty, ending in "/", ".", "..", or
// an existing folder. Saving to it would write a hidden ".wav" inside.
bool NamesAFolder(const std::string& name) {
    const fs::path path(name);
    std::error_code error;
    // empty() has to be asked first, since back() on an empty string is undefined. is_directory()
    // with an error code gives false, not an exception, for a name it can't look up.
    return name.empty() || name.back() == '/' || path.filename() == "." ||
           path.filename() == ".." || fs::is_directory(path, error);
}

bool IsFolder(const std::string& name) {
    std::error_code error;
    return fs::is_directory(name, error);
}

void OutputProblems(const BatchJob& job, const std::vector<std::string>& outputs,
                    std::vector<std::string>& problems) {
    // Judges the name as the user gave it: the names in `outputs` already carry the format's
    // extension and may no longer look like a folder.
    const bool outputNamesAFolder = job.output && NamesAFolder(*job.output);
    if (outputNamesAFolder)
        problems.push_back("the output '" + *job.output + "' names a folder, not a file");
    std::error_code error;
    // A folder that doesn't exist yet is no problem here, because RunBatch() creates it.
    if (job.outDir && fs::exists(*job.outDir, error) && !IsFolder(*job.outDir))
        problems.push_back("the output folder '" + *job.outDir + "' is not a folder");
    for (size_t i = 0; i < outputs.size(); ++i) {
        // Skipped when the name as given was already refused, so one mistake doesn't give two
        // lines.
        if (IsFolder(outputs[i]) && !outputNamesAFolder)
            problems.push_back("the output '" + outputs[i] + "' is a folder");
        for (const std::string& input : job.inputs)
            if (SameFile(outputs[i], input))
                problems.push_back("refusing to overwrite the input '" + input + "'");
        // Looking only at earlier outputs reports a clashing pair once. With `outDir` set, inputs
        // from different folders can clash, since their own folders are dropped from the names.
        for (size_t j = 0; j < i; ++j)
            if (SameFile(outputs[i], outputs[j]))
                problems.push_back("'" + job.inputs[j] + "' and '" + job.inputs[i] +
                                   "' would both be saved as '" + outputs[i] + "'");
    }
}

// Needs job.report to hold a value; BatchProblems() tests that before the call.
void ReportProblems(const BatchJob& job, const std::vector<std::string>& outputs,
                    std::vector<std::string>& problems) {
    const std::string& report = *job.report;
    std::error_code error;
    const fs::file_status status = fs::status(report, error);
    if (NamesAFolder(report)) {
        problems.push_back("the report '" + report + "' names a folder, not a file");
        return;
    }
    // A report that doesn't exist yet passes; an existing device or pipe, such as /dev/null, is
    // refused.
    if (fs::exists(status) && !fs::is_regular_file(status))
        problems.push_back("the report '" + report + "' is not a regular file");
    const fs::path folder = fs::path(report).parent_path();
    // A bare name like "report.json" has an empty parent path, which means the current folder.
    if (!IsFolder(folder.empty() ? "." : folder.string()))
        problems.push_back("the folder of the report '" + report + "' does not exist");
    for (const std::string& input : job.inputs)
        if (SameFile(report, input))
            problems.push_back("refusing to overwrite the input '" + input + "' with the report");
    for (size_t i = 0; i < outputs.size(); ++i)
        if (SameFile(report, outputs[i]))
            problems.push_back("the report '" + report + "' would replace the output of '" +
                               job.inputs[i] + "'");
}

}  // namespace

std::string MethodName(RepairMethod method) {
    return method == RepairMethod::Predictive ? "predictive" : "specified";
}

std::string SkipModeName(SkipMode mode) {
    switch (mode) {
        case SkipMode::Cut:
            return "cut";
        case SkipMode::Reconstruct:
            return "reconstruct";
        case SkipMode::ReconstructAll:
            return "reconstruct-all";
    }
    return "cut";
}

std::vector<std::string> OutputNames(const BatchJob& job) {
    std::vector<std::string> names;
    for (const std::string& input : job.inputs) {
        if (job.output) {
            names.push_back(ReplaceExtension(*job.output, FormatExtension(job.format)));
            continue;
        }
        const std::string name = DefaultOutputName(input, job.format);
        // Keeps only the last part of the default name: "out" and "a/b/x.wav" give "out/x.wav".
        names.push_back(job.outDir ? (fs::path(*job.outDir) / fs::path(name).filename()).string()
                                   : name);
    }
    return names;
}

std::vector<std::string> BatchProblems(const BatchJob& job) {
    const std::vector<std::string> outputs = OutputNames(job);
    std::vector<std::string> problems;
    OutputProblems(job, outputs, problems);
    if (job.report) ReportProblems(job, outputs, problems);
    return problems;
}

}  // namespace vm
