/*
 * Repairs the files of a batch on several threads. RunBatch() sets up the output folder and one
 * result slot per input; workers then draw indexes from a shared counter and run a FileRepair for
 * each. That object loads, repairs distortions, repairs skips if asked and saves, in this order
 * and on one session. A step fails by throwing, which ends that file alone and leaves the text in
 * its result. The threads share the job, the parameters and the observer, which they only read,
 * plus the counter and the mutex around fileDone.
 */
#include "app/batch/batch_runner.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <exception>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "app/detect/bad_sample_error.h"
#include "app/detect/distortion_commands.h"
#include "app/detect/skip_command.h"
#include "app/document/loader.h"
#include "app/export/save.h"
#include "app/export/tags.h"
#include "app/predictive/predictive_repair.h"
#include "app/repair/repair_commands.h"

namespace vm {

namespace {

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
    // The last line has no line feed to push it, so it is added here: "a\r\nb" gives "a" and "b".
    // An empty text gives one empty line.
    result.messages.push_back(line);
}

// A repair that changes more than this share of a channel's samples is
// more likely to flatten the music than to mend it.
constexpr double HeavyRepairShare = 0.01;

std::string Percent(double share) {
    char text[32];
    // to_chars() ignores the locale, so the point stays a point, and it writes no terminating
    // zero, hence the string built up to `end`. A share of 0.01 gives "1.0".
    const auto end =
        std::to_chars(text, text + sizeof text, 100.0 * share, std::chars_format::fixed, 1).ptr;
    return std::string(text, end);
}

// One warning per channel whose detections cover more than
// HeavyRepairShare of its samples, naming what the user can do instead.
std::vector<std::string> HeavyRepairWarnings(RepairMethod method, const TVorimendFile& file) {
    const std::string remedies =
        method == RepairMethod::Specified
            ? "try --method predictive, or fewer detections with --calibrate COUNT or a "
              "parameters file with stricter thresholds (--params)"
            : "the recording may be distorted throughout rather than clicked: listen to it, "
              "or try --method specified with --calibrate COUNT";
    std::vector<std::string> warnings;
    for (size_t c = 0; c < file.Streams.size(); ++c) {
        const TVorimendStream& stream = *file.Streams[c];
        const TSamplePointsList& list = *stream.Distortions;
        int64_t covered = 0;
        for (int32_t i = 0; i < list.Count(); ++i)
            covered += list.Get(i).PositionEnd - list.Get(i).PositionStart;
        const int64_t count = stream.SampleCount();
        // An empty channel is skipped before the division below. Of 1,000,000 samples, 10,000
        // covered is just at the limit and gives no warning; 25,000 gives one that says 2.5 %.
        if (count == 0 || double(covered) <= HeavyRepairShare * double(count)) continue;
        warnings.push_back("the " + MethodName(method) + " method's detections change " +
                           Percent(double(covered) / double(count)) + " % of channel " +
                           std::to_string(c + 1) + "'s samples (more than " +
                           Percent(HeavyRepairShare) + " %); " + remedies);
    }
    return warnings;
}

// A command's outcome: an information box is one of the file's messages;
// an error, or any other box, ends the file's repair.
template <typename Outcome>
void Check(FileResult& result, const Outcome& outcome) {
    // Recorded before the rethrow, so an outcome with both an information text and an error loses
    // neither.
    if (outcome.message.kind == MessageKind::Information) AddMessage(result, outcome.message.text);
    if (outcome.error) std::rethrow_exception(outcome.error);
    if (outcome.message.shown() && outcome.message.kind != MessageKind::Information)
        throw std::runtime_error(outcome.message.text);
}

// One file, start to end. Everything it changes is its own: the session,
// its copy of the parameters, its progress; so files can run side by side.
class FileRepair {
  public:
    // The job and the observer are held by reference and must outlive this object. The controls
    // are a copy because the steps below change them.
    FileRepair(const BatchJob& job, TParameterSet controls, const BatchObserver& observer)
        : FJob(job), FControls(std::move(controls)), FObserver(observer) {}

    void Run(FileResult& result) {
        // Loading comes first because the later steps work on FSession.CurrentFile. The sink is a
        // temporary that lives until the end of the statement, so it is gone before the next step
        // asks for its own. `result` is filled along the way: a later failure leaves the earlier
        // findings and messages in it.
        const LoadOutcome loaded = Load(result.input, FSession, *Bar("Loading"));
        if (loaded.message.shown()) throw std::runtime_error(LoadFailureText(loaded));
        FixDistortions(result);
        if (FJob.skips) FixSkips(result);
        Save(result);
    }

  private:
    // Agrees to whatever FixAllCommand() asks, so that no question holds up a batch.
    static bool Yes(const std::string&) { return true; }

    // With several jobs, FObserver.progress can be called from several threads at once; the mutex
    // in RunBatch() covers fileDone only.
    std::unique_ptr<ProgressSink> Bar(const std::string& step) const {
        if (!FObserver.progress) return std::make_unique<NullProgress>();
        return FObserver.progress(step);
    }

    const std::string& Separator() const { return FControls.DecimalSeparator(); }

    // Fix all on the active page; returns how many repairs it counted. Its
    // message keeps the count and drops the reminder to save.
    int32_t FixAll(FileResult& result) {
        // The session's counter runs on from one fix to the next, so only the difference belongs
        // to this one: from 12 to 15 means 3.
        const int32_t before = FSession.DistortionsFixedCount;
        NullProgress quiet;  // fixing reports no figures
        const TRepairOutcome fixed = FixAllCommand(FSession, FControls, Yes, quiet);
        const int32_t count = FSession.DistortionsFixedCount - before;
        // Added before the rethrow, so a fix that stops on an error still reports the repairs it
        // counted.
        AddMessage(result, FixedCountText(count));
        if (fixed.error) std::rethrow_exception(fixed.error);
        return count;
    }

    void FixDistortions(FileResult& result) {
        // Selects the page that FixAll() will act on; FixSkips() later switches to its own.
        SetActivePage(FControls, TPage::DistortionsFixer);
        if (FJob.method == RepairMethod::Predictive) return FixPredictively(result);
        if (FJob.calibrate)
            Check(result,
                  RunAutoCalibration(FSession, FControls, Separator(), *Bar("Calibrating")));
        else
            Check(result, FindDistortionsCommand(FSession, FControls, Separator(),
                                                 *Bar("Finding distortions")));
        // Copies the findings before the fix, so the result holds them whatever the fix does to
        // the lists.
        ListFound(result);
        result.distortionsFixed = FixAll(result);
        // Reached only when FixAll() didn't throw; the report's fixed count per channel depends on
        // it.
        result.distortionsAllFixed = true;
    }

    void ListFound(FileResult& result) {
        for (const auto& stream : FSession.CurrentFile->Streams)
            result.distortions.push_back(Spans(*stream->Distortions));
        result.warnings = HeavyRepairWarnings(FJob.method, *FSession.CurrentFile);
    }

    void FixPredictively(FileResult& result) {
        const predictive::Settings settings;
        TVorimendFile& file = *FSession.CurrentFile;
        std::vector<predictive::ChannelFindings> findings;
        {
            const auto bar = Bar("Finding distortions");
            // Declared after `bar`, so it is destroyed first and still has a sink to finish. The
            // block closes the step before the repair starts, also when the scan throws.
            FinishOnExit finish(*bar);
            findings = predictive::Scan(file, settings, *bar);
        }
        // Has to come before ListFound(), which reads the channels' Distortions lists and not
        // `findings`.
        predictive::ListFindings(file, findings);
        AddMessage(result, predictive::FoundText(findings));
        ListFound(result);
        const predictive::LongStretchRepair longer{
            IntegerParameter(FControls, TParameter::MAX_SAMPLE_DIFFERENCE_LENGTH),
            IntegerParameter(FControls, TParameter::STEEPNESS_SCAN_LENGTH),
            FFTModulation(FControls)};
        result.distortionsFixed = predictive::Repair(file, findings, longer, settings);
        // The skip search uses the same lists, so the repaired findings are cleared out first. The
        // result already has its own copy.
        for (const auto& stream : file.Streams) stream->Distortions->Clear();
        AddMessage(result, FixedCountText(result.distortionsFixed));
        result.distortionsAllFixed = true;
    }

    void FixSkips(FileResult& result) {
        const int32_t channel = FJob.skipChannel;
        const auto channels = FSession.CurrentFile->Streams.size();
        // The number of channels is known only once the file is loaded. Only the upper end is
        // tested, so skipChannel must be at least 1: in a stereo file 2 selects index 1, and 3
        // throws.
        if (size_t(channel) > channels)
            throw std::runtime_error("channel " + std::to_string(channel) +
                                     " does not exist: the file has " + std::to_string(channels) +
                                     (channels == 1 ? " channel" : " channels"));
        FSession.SelectedChannel = channel - 1;
        SetActivePage(FControls, TPage::SkipSilencesFixer);
        const bool cut = *FJob.skips == SkipMode::Cut;
        FControls.SetChecked(
            cut ? TParameter::CUT_OUT_SKIPS : TParameter::RECONSTRUCT_SKIPPING_PART, true);
        // Written for both reconstructing modes, so a value that came in with the parameters
        // doesn't decide. Cutting leaves it as it was.
        if (!cut)
            FControls.SetChecked(TParameter::ALL_CHANNELS_AT_ONCE,
                                 *FJob.skips == SkipMode::ReconstructAll);
        {
            const auto bar = Bar("Finding skips");
            FinishOnExit finish(*bar);
            Check(result, FindSkipsCommand(FSession, FControls, Separator(), *bar));
        }
        // Skips are found into the Distortions list of the selected channel, and are copied before
        // FixAll() works on them.
        result.skips =
            Spans(*FSession.CurrentFile->Streams[size_t(FSession.SelectedChannel)]->Distortions);
        result.skipsFixed = FixAll(result);
    }

    void Save(FileResult& result) {
        TTagsTransfer tags;
        NoTagTransfer noTags;
        const SaveRequest request{result.input, result.output, FJob.format, FJob.tags};
        // The cast gives both branches the type TagTransfer; two different classes would have no
        // common type. The vm:: is needed because the member Save() hides the function.
        const SaveOutcome saved =
            vm::Save(FSession, request, FJob.tags ? static_cast<TagTransfer&>(tags) : noTags,
                     *Bar("Saving"));
        if (!saved.saved) throw std::runtime_error(MessageWithReason(saved));
        AddMessage(result, saved.message.text);
        result.saved = true;
    }

    const BatchJob& FJob;
    TParameterSet FControls;
    const BatchObserver& FObserver;
    TSession FSession;
};

void MakeOutputFolder(const std::string& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        throw std::runtime_error("cannot create the output folder '" + folder +
                                 "': " + error.message());
}

}  // namespace

std::vector<FileResult> RunBatch(const BatchJob& job, const TParameterSet& parameters,
                                 const BatchObserver& observer) {
    // Comes before CheckSaveTargets(), which would otherwise meet a folder that isn't there yet.
    if (job.outDir) MakeOutputFolder(*job.outDir);
    const std::vector<std::string> outputs = OutputNames(job);
    // A folder that is missing or takes no files fails every file alike:
    // say so before hours of loading and repairing.
    CheckSaveTargets(outputs);
    // Sized in full before a thread starts, so no slot moves, and each worker writes only to the
    // slot it drew. That is why the results need no lock.
    std::vector<FileResult> results(job.inputs.size());
    for (size_t i = 0; i < results.size(); ++i) {
        results[i].input = job.inputs[i];
        results[i].output = outputs[i];
    }

    std::mutex reporting;
    std::atomic<size_t> next = 0;
    const auto worker = [&] {
        // The atomic increment hands each index to one worker. With 3 files and 2 workers, 0 to 2
        // are repaired, and drawing 3 and 4 ends the two loops.
        for (size_t i = next++; i < results.size(); i = next++) {
            FileResult& result = results[i];
            FileRepair repair(job, parameters, observer);
            try {
                repair.Run(result);
            } catch (const std::exception& error) {
                result.error = ErrorTextWithPosition(error);
            }
            const std::lock_guard lock(reporting);
            if (observer.fileDone) observer.fileDone(result);
        }
    };
    std::vector<std::jthread> workers;
    // Zero or negative jobs count as 1, and there are no more threads than files: 8 jobs for 3
    // files make 3. The calling thread is one of them, so the loop starts only 2. With no inputs
    // the count is 0, none is started and worker() returns at once.
    const size_t count = std::min(size_t(std::max(job.jobs, 1)), results.size());
    for (size_t j = 1; j < count; ++j) workers.emplace_back(worker);
    worker();
    // Destroying a jthread joins it. This must happen before the return, while other workers may
    // still be writing to `results`.
    workers.clear();
    return results;
}

}  // namespace vm
