// The names a batch saves under, and the jobs it refuses before reading
// anything: outputs or a report that would replace an input, each other, or
// that name folders, pipes or folders that do not exist.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/batch/batch_job.h"
#include "fixtures.h"

namespace {

namespace fs = std::filesystem;

// Table-driven checks of vm::OutputNames and vm::BatchProblems. The naming cases create no files
// and compare plain path strings. The problem cases run in a fixture that fills a temporary folder
// with two files, a subfolder and a pipe, since the expected answers turn on what exists on disk.
// Results are compared as whole lists, so the wording, number and order of the messages are pinned
// too.
TEST(BatchJob, OutputNames) {
    // With neither output nor outDir, a name stays in its input's folder: d/b.mp3 gives d/b -
    // Vorimended.wav. An outDir replaces that folder, so the d/ is gone in the second case. An
    // explicit output gets no suffix, but its extension follows the format: x.flac saved as Opus
    // becomes x.opus.
    const struct {
        std::vector<std::string> inputs;
        std::optional<std::string> output, outDir;
        vm::SaveFormat format;
        std::vector<std::string> names;
    } cases[] = {
        {{"a.wav", "d/b.mp3"},
         {},
         {},
         vm::SaveFormat::WAV,
         {"a - Vorimended.wav", "d/b - Vorimended.wav"}},
        {{"a.wav", "d/b.mp3"},
         {},
         "out",
         vm::SaveFormat::Flac,
         {"out/a - Vorimended.flac", "out/b - Vorimended.flac"}},
        {{"a.wav"}, "x.flac", {}, vm::SaveFormat::Opus, {"x.opus"}},
        {{"a.wav"}, "noextension", {}, vm::SaveFormat::MP3, {"noextension.mp3"}},
    };
    for (const auto& c : cases) {
        vm::BatchJob job;
        job.inputs = c.inputs;
        job.output = c.output;
        job.outDir = c.outDir;
        job.format = c.format;
        EXPECT_EQ(vm::OutputNames(job), c.names);
    }
}

// Shares its name with the function under test, so the tests must call vm::BatchProblems
// qualified; the bare name would mean this class.
class BatchProblems : public testing::Test {
  protected:
    void SetUp() override {
        vmtest::WriteFile(a, {1});
        vmtest::WriteFile(b, {1});
        fs::create_directory(sub);
        ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    }

    // Has to stay declared above the paths: members are initialised in declaration order, and
    // their initialisers call dir.file.
    vmtest::TempDir dir;
    std::string a = dir.file("a.wav"), b = dir.file("b.wav"), sub = dir.file("sub"),
                pipe = dir.file("pipe");
};

TEST_F(BatchProblems, OneLinePerReasonNotToStart) {
    const std::string aOut = dir.file("a - Vorimended.wav");
    // Paths count by the file they reach, not by spelling: sub/../a.wav is a.wav. A missing outDir
    // is accepted even two levels deep, while a missing report folder is a problem. In the last
    // case one path is input, output and report at once, which gives three messages.
    const struct {
        std::string name;
        vm::BatchJob job;
        std::vector<std::string> problems;
    } cases[] = {
        {"fine", {.inputs = {a, b}, .report = dir.file("r.json")}, {}},
        {"fine in a new folder", {.inputs = {a}, .outDir = dir.file("new/deeper")}, {}},
        {"output is the input",
         {.inputs = {a}, .output = dir.file("sub/../a.wav")},
         {"refusing to overwrite the input '" + a + "'"}},
        {"two inputs, one output",
         {.inputs = {a, a}},
         {"'" + a + "' and '" + a + "' would both be saved as '" + aOut + "'"}},
        {"output names a folder",
         {.inputs = {a}, .output = sub + "/"},
         {"the output '" + sub + "/' names a folder, not a file"}},
        {"output is a folder",
         {.inputs = {a}, .output = sub},
         {"the output '" + sub + "' names a folder, not a file"}},
        {"empty output",
         {.inputs = {a}, .output = ""},
         {"the output '' names a folder, not a file"}},
        {"output folder is a file",
         {.inputs = {a}, .outDir = b},
         {"the output folder '" + b + "' is not a folder"}},
        {"report is an input",
         {.inputs = {a, b}, .report = b},
         {"refusing to overwrite the input '" + b + "' with the report"}},
        {"report is an output",
         {.inputs = {a}, .report = dir.file("./a - Vorimended.wav")},
         {"the report '" + dir.file("./a - Vorimended.wav") + "' would replace the output of '" +
          a + "'"}},
        {"report names a folder",
         {.inputs = {a}, .report = sub},
         {"the report '" + sub + "' names a folder, not a file"}},
        {"report is a pipe",
         {.inputs = {a}, .report = pipe},
         {"the report '" + pipe + "' is not a regular file"}},
        {"report has no folder",
         {.inputs = {a}, .report = dir.file("gone/r.json")},
         {"the folder of the report '" + dir.file("gone/r.json") + "' does not exist"}},
        {"several at once",
         {.inputs = {a}, .output = a, .report = a},
         {"refusing to overwrite the input '" + a + "'",
          "refusing to overwrite the input '" + a + "' with the report",
          "the report '" + a + "' would replace the output of '" + a + "'"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vm::BatchProblems(c.job), c.problems);
    }
}

TEST_F(BatchProblems, AnOutputThatIsAFolderIsRefused) {
    // Made here and not in SetUp, because a folder at the default output name of a would also
    // spoil cases of the other test, such as "fine".
    fs::create_directory(dir.file("a - Vorimended.wav"));
    const vm::BatchJob job{.inputs = {a}};
    EXPECT_EQ(vm::BatchProblems(job),
              std::vector<std::string>{"the output '" + dir.file("a - Vorimended.wav") +
                                       "' is a folder"});
}

}  // namespace
