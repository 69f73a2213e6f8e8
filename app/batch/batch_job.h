// A batch: the same repair, done by itself, on each of several files. The
// job says what to do; BatchProblems() refuses, before anything is read, a
// job that would lose an original, a result or the report.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/export/output_name.h"

namespace vm {

// What Fix all does to the skips, as the skip fixing mode's controls say.
enum class SkipMode { Cut, Reconstruct, ReconstructAll };

// "cut", "reconstruct" or "reconstruct-all".
std::string SkipModeName(SkipMode mode);

// How distortions are found and rebuilt: the window's scanner and
// reconstruction, or the predictive detector and interpolation.
enum class RepairMethod { Specified, Predictive };

// "specified" or "predictive".
std::string MethodName(RepairMethod method);

// The method `repair` and `scan` use when none is named.
inline constexpr RepairMethod DefaultMethod = RepairMethod::Specified;

// Every member has a default, so a job can name only what it changes.
struct BatchJob {
    std::vector<std::string> inputs{};
    std::optional<std::string> output{};  // the one input's output name
    std::optional<std::string> outDir{};  // where the outputs go, under their default names
    SaveFormat format = SaveFormat::WAV;
    RepairMethod method = DefaultMethod;
    bool calibrate = false;  // auto calibration instead of Find distortions
    std::optional<SkipMode> skips{};
    int32_t skipChannel = 1;  // from 1, as the window's selector counts
    bool tags = true;
    int32_t jobs = 1;  // files repaired at once
    std::optional<std::string> report{};
};

// The name each input is saved as, in the order of the inputs: `output`
// with the format's extension, else the input's default name, moved into
// `outDir` when there is one.
std::vector<std::string> OutputNames(const BatchJob& job);

// One line for each reason not to start the job: an output that is an
// input, a folder or another input's output; an output folder that is a
// file; a report that would replace an input or an output, is a folder or
// no regular file, or has no folder to go into. Empty when the job can run.
std::vector<std::string> BatchProblems(const BatchJob& job);

}  // namespace vm
