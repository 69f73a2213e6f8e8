// The report's text for known results: one file per line, the keys in a
// fixed order, an error only where a file failed, the skips only when the
// job fixed skips, and names of any bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/batch/batch_report.h"
#include "json_bytes.h"

namespace {

// Two hand-built results, one saved and one failed, go through vm::ReportText under two different
// jobs, and the full text is compared byte for byte. The format and the presence of skips come
// from the job, the rest from the results, so both cases can share the same pair. The failed
// file's name is then decoded from the text again to show that its odd byte survives.
vm::FileResult Saved() {
    vm::FileResult r;
    r.input = "in.wav";
    r.output = "in - Vorimended.flac";
    r.saved = true;
    // The outer list has one entry per channel. The empty second entry must still appear in the
    // report, as channel 2 with 0 found; channel numbers there start at 1.
    r.distortions = {{{1000, 1001}, {3000, 3004}}, {}};
    r.distortionsFixed = 2;
    // With this set, the text expects each channel's fixed count to equal its found count: 2 and
    // 0. FailedInFixAll does not set it and expects 0 fixed of 1 found.
    r.distortionsAllFixed = true;
    // Filled in although the first job fixes no skips: that case expects no "skips" key at all, so
    // the job decides, not the result.
    r.skips = {{1998, 3500}};
    r.skipsFixed = 1;
    r.messages = {"2 distortions found on channel 1.", "Fixed 2 distortions."};
    return r;
}

// Found, then Fix all failed: nothing counts as fixed.
vm::FileResult FailedInFixAll() {
    vm::FileResult r;
    r.input = "caf\xe9 \"2\".wav";
    r.output = "caf\xe9 \"2\" - Vorimended.flac";
    r.error = "Floating point division by zero";
    r.distortions = {{{7, 9}}};
    r.messages = {"1 distortions found on channel 1.", "Fixed 0 distortions."};
    return r;
}

TEST(BatchReport, ListsEveryFileOnALineOfItsOwn) {
    const struct {
        std::string name;
        vm::BatchJob job;
        std::string text;
    } cases[] = {
        {"distortions only",
         {.format = vm::SaveFormat::Flac},
         "{\"format\":\"flac\",\"method\":\"specified\",\"files\":[\n"
         R"({"input":"in.wav","output":"in - Vorimended.flac","saved":true,)"
         R"("distortions_fixed":2,"channels":[{"channel":1,"distortions_found":2,)"
         R"("distortions_fixed":2,"distortions":[{"start":1000,"end":1001},)"
         R"({"start":3000,"end":3004}]},{"channel":2,"distortions_found":0,)"
         R"("distortions_fixed":0,"distortions":[]}],"messages":[)"
         R"("2 distortions found on channel 1.","Fixed 2 distortions."]},)"
         "\n"
         R"({"input":"caf\udce9 \"2\".wav","output":"caf\udce9 \"2\" - Vorimended.flac",)"
         R"("saved":false,"error":"Floating point division by zero","distortions_fixed":0,)"
         R"("channels":[{"channel":1,"distortions_found":1,"distortions_fixed":0,)"
         R"("distortions":[{"start":7,"end":9}]}],"messages":[)"
         R"("1 distortions found on channel 1.","Fixed 0 distortions."]})"
         "\n]}\n"},
        {"with skips",
         {.format = vm::SaveFormat::WAV, .skips = vm::SkipMode::ReconstructAll, .skipChannel = 2},
         "{\"format\":\"wav\",\"method\":\"specified\",\"files\":[\n"
         R"({"input":"in.wav","output":"in - Vorimended.flac","saved":true,)"
         R"("distortions_fixed":2,"channels":[{"channel":1,"distortions_found":2,)"
         R"("distortions_fixed":2,"distortions":[{"start":1000,"end":1001},)"
         R"({"start":3000,"end":3004}]},{"channel":2,"distortions_found":0,)"
         R"("distortions_fixed":0,"distortions":[]}],"skips":{"mode":"reconstruct-all",)"
         R"("channel":2,"found":[{"start":1998,"end":3500}],"fixed":1},"messages":[)"
         R"("2 distortions found on channel 1.","Fixed 2 distortions."]},)"
         "\n"
         R"({"input":"caf\udce9 \"2\".wav","output":"caf\udce9 \"2\" - Vorimended.flac",)"
         R"("saved":false,"error":"Floating point division by zero","distortions_fixed":0,)"
         R"("channels":[{"channel":1,"distortions_found":1,"distortions_fixed":0,)"
         R"("distortions":[{"start":7,"end":9}]}],"skips":{"mode":"reconstruct-all",)"
         R"("channel":2,"found":[],"fixed":0},"messages":[)"
         R"("1 distortions found on channel 1.","Fixed 0 distortions."]})"
         "\n]}\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = vm::ReportText(c.job, {Saved(), FailedInFixAll()});
        EXPECT_EQ(text, c.text);
        const size_t second = text.find("{\"input\":\"caf");
        // Fatal, because substr would throw if the position were npos.
        ASSERT_NE(second, std::string::npos);
        // Cutting the text at the second object keeps the lookup from finding the first file's
        // "input" member.
        EXPECT_EQ(vmtest::JsonMemberBytes(text.substr(second), "input"), FailedInFixAll().input);
    }
}

}  // namespace
