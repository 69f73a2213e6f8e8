#include "graphono/render/waveform/pcm_threads.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "graphono/render/waveform/bar_painter.h"
#include "graphono/render/work_picture.h"
#include "graphono/render/worker_share.h"
#include "graphono/source/audio_source.h"
#include "vorimend/numeric.h"

namespace graphono {

namespace {

// The frames the workers share: the range asked for, or the rest of the
// source from the start sample on.
int64_t RangeOf(const TPCMThreadsOptions& options, int64_t frames) {
    return options.Samples > 0 ? options.Samples
                               : std::max<int64_t>(frames - options.StartSample, 0);
}

void CheckColumns(int columns) {
    // The columns' values are spread over the columns by x / (columns - 1).
    if (columns == 1) throw vm::NumericError("Floating point division by zero");
}

// Starts every worker, waits for each in order, and fails the picture with
// the first worker failure once all have ended.
template <typename Worker>
void RunWorkers(const std::vector<std::unique_ptr<Worker>>& workers) {
    for (const auto& w : workers) w->Start();
    std::exception_ptr failure;
    for (const auto& w : workers) {
        w->WaitFor();
        if (!failure) failure = w->Failure();
    }
    if (failure) std::rethrow_exception(failure);
}

bool DrawColumns(const std::u16string& source, TPicture& target, int32_t width, int32_t height,
                 const TPCMThreadsOptions& options, bool stereo) {
    const std::optional<TMeasuredSource> measured = MeasureSource(source);
    if (!measured) return false;
    const int level = options.Style.AALevel >= 2 ? options.Style.AALevel : 1;
    const int columns = width * level;
    const int workHeight = height * level;
    CheckColumns(columns);

    // The workers and the stripes that finish the picture share the
    // processors alike.
    const int threads = WorkerThreadCount(options.ThreadCount);
    TSampleColumns sampleColumns(static_cast<std::size_t>(columns));
    const int64_t range = RangeOf(options, measured->Frames);
    if (!measured->Channel) {
        std::vector<std::unique_ptr<TPCMColumnWorker>> workers;
        int32_t id = 0;
        for (const TWorkerShare& share : ShareWork(options.StartSample, range, columns, threads)) {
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
            ++id;
        }
        RunWorkers(workers);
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
    const std::optional<TMeasuredSource> measured = MeasureSource(source);
    if (!measured || measured->Channel) return false;
    const int level = std::max(options.Style.AALevel, 1);
    CheckColumns(width * level);
    // Columns no slice covers (one the partition leaves over, or the slice
    // of a worker that ended early) show the background.
    target.SetSize(width, height, options.Style.BackgroundColor);

    TPictureStyle style = options.Style;
    style.AALevel = level;
    const std::vector<TWorkerShare> shares =
        ShareWork(options.StartSample, RangeOf(options, measured->Frames), width,
                  WorkerThreadCount(options.ThreadCount));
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
        ++id;
    }
    RunWorkers(workers);
    // Each slice goes where its columns are, so a missing slice leaves a gap
    // of background rather than moving the slices after it.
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
