#include "graphono/render/waveform/pcm_threads.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "graphono/render/waveform/bar_painter.h"
#include "graphono/render/work_picture.h"
#include "graphono/render/worker_share.h"
#include "graphono/source/audio_source.h"
#include "vorimend/numeric.h"

namespace graphono {

namespace {

void CheckColumns(int columns) {
    // The columns' values are spread over the columns by x / (columns - 1).
    if (columns == 1) throw vm::NumericError("Floating point division by zero");
}

// As CheckColumns, for a file or memory source that the workers open later:
// one that does not open draws nothing, whatever the columns.
bool CheckColumnsOfOwnSource(const std::u16string& source, int columns) {
    if (columns == 1 && !MeasureOwnSource(source)) return false;
    CheckColumns(columns);
    return true;
}

// Starts every worker and waits for each in order. Returns the source's
// length as the workers found it on opening it; nothing when it opened for
// none of them, so that the picture draws nothing. Otherwise the first
// worker failure fails the picture once all have ended: among them a worker
// that could not open a source that opened for others, whose share would
// be left blank without a word. Where no worker had a share to open the
// source for, it is measured here.
template <typename Worker>
std::optional<int64_t> RunWorkers(const std::vector<std::unique_ptr<Worker>>& workers,
                                  const std::u16string& source) {
    for (const auto& w : workers) w->Start();
    std::exception_ptr failure;
    std::optional<int64_t> frames;
    bool tried = false;
    for (const auto& w : workers) {
        w->WaitFor();
        if (!failure) failure = w->Failure();
        tried = tried || w->Opening() != TSourceOpening::NotTried;
        if (w->Opening() == TSourceOpening::Opened && !frames) frames = w->SourceFrames();
    }
    if (tried && !frames) return std::nullopt;
    if (failure) std::rethrow_exception(failure);
    return frames ? frames : MeasureOwnSource(source);
}

bool DrawColumns(const std::u16string& source, TPicture& target, int32_t width, int32_t height,
                 const TPCMThreadsOptions& options, bool stereo) {
    const int level = options.Style.AALevel >= 2 ? options.Style.AALevel : 1;
    const int columns = width * level;
    const int workHeight = height * level;
    // The workers and the stripes that finish the picture share the
    // processors alike.
    const int threads = WorkerThreadCount(options.ThreadCount);
    const TSharePlan plan{options.StartSample, options.Samples, columns, threads};
    TSampleColumns sampleColumns(static_cast<std::size_t>(std::max(columns, 0)));
    int64_t range = 0;
    if (IsChannelName(source)) {
        // A host's channel cannot be shared by workers decoding in parallel:
        // the picture shows silence.
        const std::optional<TMeasuredSource> measured = MeasureSource(source);
        if (!measured) return false;
        CheckColumns(columns);
        range = plan.Range(measured->Frames);
    } else {
        if (!CheckColumnsOfOwnSource(source, columns)) return false;
        // Each worker opens its own decoder at once and measures the source
        // itself: the range is shared out as soon as each knows its length.
        TSharePieces<TBlockStatistics> pieces(threads);
        std::vector<std::unique_ptr<TPCMColumnWorker>> workers;
        int32_t id = 0;
        for (const TWorkerShare& share : plan.Shares()) {
            if (stereo)
                workers.push_back(std::make_unique<TGraphonoPCMStereoThread>(
                    id, source, share.Columns, workHeight, share.StartSample, share.Samples,
                    share.ColumnStart, share.Columns, &sampleColumns, options.ThreadProgress,
                    options.Stop));
            else
                workers.push_back(std::make_unique<TGraphonoPCMThread>(
                    id, source, share.Columns, workHeight, share.StartSample, share.Samples,
                    share.ColumnStart, share.Columns, options.Average, &sampleColumns,
                    options.ThreadProgress, options.Stop));
            workers.back()->ShareFromSource(plan);
            workers.back()->ReadInPieces(pieces);
            ++id;
        }
        const std::optional<int64_t> frames = RunWorkers(workers, source);
        if (!frames) return false;
        range = plan.Range(*frames);
    }

    TWorkBands bands(target, width, height, options.Style.AALevel, options.Style.BackgroundColor);
    const int mid = bands.Height() / 2;
    TBarPainter(
        bands.Width(), bands.Height(), options.Style, options.StartSample, range,
        [&](int x) {
            const TSampleColumn& c = sampleColumns[static_cast<std::size_t>(x)];
            return stereo ? StereoBarRows(c.MaxValue, c.MinValue, mid, options.AmplitudeScale)
                          : MonoColumnRows(c.MaxValue, c.MinValue, mid, options.AmplitudeScale);
        },
        true)
        .Paint(bands, threads);
    return true;
}

bool DrawSlices(const std::u16string& source, TPicture& target, int32_t width, int32_t height,
                const TPCMThreadsOptions& options, bool stereo) {
    // Slices are drawn by workers decoding in parallel, which cannot share a
    // host's channel.
    if (IsChannelName(source)) return false;
    const int level = std::max(options.Style.AALevel, 1);
    if (!CheckColumnsOfOwnSource(source, width * level)) return false;

    TPictureStyle style = options.Style;
    style.AALevel = level;
    const TSharePlan plan{options.StartSample, options.Samples, width,
                          WorkerThreadCount(options.ThreadCount)};
    const std::vector<TWorkerShare> shares = plan.Shares();
    TSharePieces<TBlockStatistics> pieces(plan.Workers);
    TStripeBoard board(static_cast<int>(shares.size()));
    std::vector<std::unique_ptr<TPCMSliceWorker>> workers;
    int32_t id = 0;
    for (const TWorkerShare& share : shares) {
        if (stereo)
            workers.push_back(std::make_unique<TGraphonoPCMStereoThreadBitmaps>(
                id, source, share.Columns, height, share.StartSample, share.Samples,
                share.ColumnStart, share.Columns, style, options.AmplitudeScale,
                options.ThreadProgress, options.Stop));
        else
            workers.push_back(std::make_unique<TGraphonoPCMThreadBitmaps>(
                id, source, share.Columns, height, share.StartSample, share.Samples,
                share.ColumnStart, share.Columns, options.Average, style, options.AmplitudeScale,
                options.ThreadProgress, options.Stop));
        workers.back()->ShareFromSource(plan);
        workers.back()->ReadInPieces(pieces);
        workers.back()->PaintOn(board);
        ++id;
    }
    // Should a worker not start, the others stop waiting for its slice
    // before they are waited for.
    struct TRelease {
        TStripeBoard& board;
        ~TRelease() { board.Release(); }
    } release{board};
    const std::optional<int64_t> frames = RunWorkers(workers, source);
    if (!frames) return false;
    // Columns no slice covers (one the partition leaves over, or the slice
    // of a worker that ended early) show the background. Each slice goes
    // where its columns are, so a missing slice leaves a gap of background
    // rather than moving the slices after it.
    target.SetSize(width, height, options.Style.BackgroundColor);
    for (std::size_t k = 0; k < workers.size(); ++k) {
        if (!workers[k]->BitmapOut.Empty())
            target.Bitmap().Draw(shares[k].ColumnStart, 0, workers[k]->BitmapOut.Bitmap());
    }
    return true;
}

}  // namespace

bool DrawPCMPictureThreads(const std::u16string& source, TPicture& target, int32_t width,
                           int32_t height, const TPCMThreadsOptions& options) {
    return DrawColumns(source, target, width, height, options, false);
}

bool DrawPCMStereoPictureThreads(const std::u16string& source, TPicture& target, int32_t width,
                                 int32_t height, const TPCMThreadsOptions& options) {
    return DrawColumns(source, target, width, height, options, true);
}

bool DrawPCMPictureThreadBitmaps(const std::u16string& source, TPicture& target, int32_t width,
                                 int32_t height, const TPCMThreadsOptions& options) {
    return DrawSlices(source, target, width, height, options, false);
}

bool DrawPCMStereoPictureThreadBitmaps(const std::u16string& source, TPicture& target,
                                       int32_t width, int32_t height,
                                       const TPCMThreadsOptions& options) {
    return DrawSlices(source, target, width, height, options, true);
}

}  // namespace graphono
