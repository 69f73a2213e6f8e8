/*
 * Turns a batch's results into one JSON document: the job's format and method, then an object per
 * file in the order of the results. The ordered JSON type keeps keys as they were inserted, so the
 * order of statements here is the order a reader sees. An error, warnings and skips get a key only
 * when there is something to tell or the job asked for them.
 */
#include "app/batch/batch_report.h"

#include "app/batch/json_text.h"

namespace vm {

namespace {

using Json = nlohmann::ordered_json;

Json SpansJson(const std::vector<Span>& spans) {
    // Made an array from the start, so that no spans give [] and not null.
    Json list = Json::array();
    for (const Span& span : spans) list.push_back({{"start", span.start}, {"end", span.end}});
    return list;
}

Json FileJson(const BatchJob& job, const FileResult& result) {
    Json file = {{"input", result.input}, {"output", result.output}, {"saved", result.saved}};
    if (!result.error.empty()) file["error"] = result.error;
    file["distortions_fixed"] = result.distortionsFixed;
    Json channels = Json::array();
    for (size_t c = 0; c < result.distortions.size(); ++c) {
        const size_t found = result.distortions[c].size();
        // Channels are numbered from 1. The fixed count is all or nothing: 5 findings give 5 once
        // the fix has gone through, else 0.
        channels.push_back({{"channel", c + 1},
                            {"distortions_found", found},
                            {"distortions_fixed", result.distortionsAllFixed ? found : 0},
                            {"distortions", SpansJson(result.distortions[c])}});
    }
    file["channels"] = channels;
    if (job.skips)
        file["skips"] = {{"mode", SkipModeName(*job.skips)},
                         {"channel", job.skipChannel},
                         {"found", SpansJson(result.skips)},
                         {"fixed", result.skipsFixed}};
    if (!result.warnings.empty()) file["warnings"] = result.warnings;
    file["messages"] = result.messages;
    return file;
}

}  // namespace

std::string ReportText(const BatchJob& job, const std::vector<FileResult>& results) {
    Json files = Json::array();
    for (const FileResult& result : results) files.push_back(FileJson(job, result));
    // substr(1) drops the extension's dot: ".wav" becomes "wav".
    const Json report = {{"format", FormatExtension(job.format).substr(1)},
                         {"method", MethodName(job.method)},
                         {"files", files}};
    // Depth 1 is the list of files.
    return JsonText(report, 1) + "\n";
}

}  // namespace vm
