// Runs a batch: each file loaded, scanned for distortions (or the
// sensitivity calibrated first), every distortion fixed, optionally its
// skips found and fixed, and saved with its tags, as the window's user does
// it by hand, with what each step found and did kept per file.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/batch/batch_job.h"
#include "app/settings/parameters.h"
#include "vorimend/progress.h"

namespace vm {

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
    // Channels whose repair changes so many samples that it may do more harm
    // than good, one line each with what to do about it.
    std::vector<std::string> warnings;
    // What the steps reported, one line each, in order. Fix all's reminder
    // to save is left out: the batch saves by itself.
    std::vector<std::string> messages;
};

// How the runner tells its caller how far it has come. Either may be left
// empty.
struct BatchObserver {
    // A sink for one step of one file ("Loading", "Calibrating", "Finding
    // distortions", "Finding skips", "Saving"), called on the thread that
    // runs the file. Without it the steps report nothing.
    std::function<std::unique_ptr<ProgressSink>(const std::string& step)> progress;
    // Called once per file when it is done, saved or not; never for two
    // files at the same time.
    std::function<void(const FileResult&)> fileDone;
};

// Runs `job` with `parameters` as the controls' state (the fields, the
// sensitivity, the calibration target), repairing up to job.jobs files at
// once; each file gets its own session and its own copy of the parameters.
// A file that fails keeps its error in its result and the others go on.
// Creates job.outDir first; throws std::runtime_error, before any file is
// read, when that folder cannot be made. Check BatchProblems() first.
std::vector<FileResult> RunBatch(const BatchJob& job, const TParameterSet& parameters,
                                 const BatchObserver& observer);

}  // namespace vm
