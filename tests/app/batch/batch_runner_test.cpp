// The batch runner on real files: each file's steps reported in order, a
// file that fails leaves the others done, several files at once give what
// one at a time gives, and an output folder that cannot be made stops the
// batch before any file is read.
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/batch/batch_runner.h"
#include "app/document/audio_startup.h"
#include "fixtures.h"

namespace {

namespace fs = std::filesystem;

// Runs vm::RunBatch on small generated WAV files in a temporary folder and checks the returned
// results, the observer's calls and the files on disk. Audio is started once for the suite, before
// the first test. One test follows a good and a missing file through their steps, one compares the
// output bytes of a serial and a parallel run, and one makes the output folder impossible to
// create and expects an exception.
class BatchRunner : public testing::Test {
  protected:
    static void SetUpTestSuite() { vm::StartAudio(); }

    // A stereo float WAV: silence with two clicks on channel 1.
    std::string Clicks(const std::string& name) const {
        // Samples are interleaved, so frame n of channel 1 is at index 2 * n and channel 2 at 2 *
        // n + 1. The clicks are at frames 1000 and 3000 of 6000, and channel 2 stays silent.
        std::vector<float> samples(2 * 6000, 0.0f);
        samples[2 * 1000] = 0.6f;
        samples[2 * 3000] = -0.7f;
        const std::string path = dir.file(name);
        vmtest::WriteFile(path, vmtest::FloatWavImage(44100, 2, samples));
        return path;
    }

    vmtest::TempDir dir;
};

TEST_F(BatchRunner, RunsEachFileAndReportsItsSteps) {
    const std::string good = Clicks("good.wav");
    const std::string missing = dir.file("missing.wav");
    std::vector<std::string> steps, done;
    std::mutex guard;
    vm::BatchObserver observer;
    observer.progress = [&](const std::string& step) -> std::unique_ptr<vm::ProgressSink> {
        const std::lock_guard lock(guard);
        steps.push_back(step);
        return std::make_unique<vm::NullProgress>();
    };
    observer.fileDone = [&](const vm::FileResult& result) { done.push_back(result.input); };
    // The folder "out" does not exist yet; the run has to create it for the good file's output to
    // be found there.
    const vm::BatchJob job{.inputs = {good, missing}, .outDir = dir.file("out")};

    const std::vector<vm::FileResult> results = vm::RunBatch(job, vm::TParameterSet(), observer);

    // The good file gives three steps. The missing one stops at its "Loading", which comes after
    // the first file's "Saving".
    EXPECT_EQ(steps,
              (std::vector<std::string>{"Loading", "Finding distortions", "Saving", "Loading"}));
    EXPECT_EQ(done, (std::vector<std::string>{good, missing}));
    // Fatal, since the checks below index both results.
    ASSERT_EQ(results.size(), 2u);
    EXPECT_TRUE(results[0].saved);
    EXPECT_EQ(results[0].output, dir.file("out/good - Vorimended.wav"));
    EXPECT_TRUE(fs::exists(results[0].output));
    EXPECT_EQ(results[0].distortionsFixed, 2);
    // The batch saves by itself: Fix all's count stays, its reminder goes.
    EXPECT_EQ(results[0].messages,
              (std::vector<std::string>{"2 distortions found on channel 1.",
                                        "0 distortions found on channel 2.", "Fixed 2 distortions.",
                                        "Audio file saved successfully."}));
    EXPECT_FALSE(results[1].saved);
    EXPECT_EQ(results[1].error, "Error: specified file does not exist.");
}

TEST_F(BatchRunner, SeveralFilesAtOnceGiveWhatOneAtATimeGives) {
    vm::BatchJob job{.inputs = {Clicks("one.wav"), Clicks("two.wav"), Clicks("three.wav")}};
    std::vector<std::vector<uint8_t>> outputs[2];
    for (int jobs : {1, 3}) {
        SCOPED_TRACE(jobs);
        job.jobs = jobs;
        // A folder for each run, jobs1 and jobs3, keeps the second run from writing over the first
        // one's outputs.
        job.outDir = dir.file("jobs" + std::to_string(jobs));
        for (const vm::FileResult& result : vm::RunBatch(job, vm::TParameterSet(), {})) {
            EXPECT_TRUE(result.saved) << result.error;
            // The comparison serves as the index: false puts the serial run in outputs[0], true
            // the parallel run in outputs[1].
            outputs[jobs == 3].push_back(vmtest::ReadFile(result.output));
        }
    }
    EXPECT_EQ(outputs[0], outputs[1]);
}

TEST_F(BatchRunner, AnOutputFolderThatCannotBeMadeStopsEverything) {
    // A regular file stands where a parent folder is needed, so creating file/sub fails with "Not
    // a directory".
    vmtest::WriteFile(dir.file("file"), {1});
    const vm::BatchJob job{.inputs = {Clicks("in.wav")}, .outDir = dir.file("file/sub")};
    bool read = false;
    vm::BatchObserver observer;
    observer.fileDone = [&](const vm::FileResult&) { read = true; };
    try {
        vm::RunBatch(job, vm::TParameterSet(), observer);
        // Reached only when RunBatch returns normally; without it, a run that throws nothing would
        // skip the message check unnoticed.
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "cannot create the output folder '" +
                                                 dir.file("file/sub") + "': Not a directory");
    }
    EXPECT_FALSE(read);
}

}  // namespace
