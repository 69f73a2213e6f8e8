/*
 * Reads and draws the shares of a waveform on threads, each worker opening the source for itself.
 * Start runs Run on a new thread, which calls the Execute of the column or slice worker; both get
 * their block values from ReadValues. A column worker then stores them in the array shared by the
 * workers, from its own start column on, while a slice worker paints them into its own BitmapOut.
 * The renderer waits for a worker before it looks at its failure, its opening state, the source
 * length or the slice.
 */
#include "graphono/render/waveform/pcm_workers.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include "graphono/analysis/block_statistics.h"
#include "graphono/analysis/sample_reader.h"
#include "graphono/render/waveform/bar_painter.h"
#include "graphono/render/work_picture.h"
#include "vorimend/numeric.h"

namespace graphono {

namespace {

// A worker whose source refuses its start position ends without touching
// its columns or its slice; the picture carries on without them.
class TWorkerEnded : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace

// A plan set later replaces the start and the sample count given here once the source is open. The
// progress receiver is kept as a bare pointer, so it must outlive the worker's thread.
TPCMWorker::TPCMWorker(int32_t id, std::u16string fileName, int32_t width, int32_t height,
                       int64_t startSample, int64_t samples, int32_t columnStart,
                       int32_t columnsTotal, TWorkerProgress* progress, std::stop_token stop)
    : FID(id),
      FFileName(std::move(fileName)),
      FWidth(width),
      FHeight(height),
      FStartSample(startSample),
      FSamples(samples),
      FColumnStart(columnStart),
      FColumnsTotal(columnsTotal),
      FProgress(progress),
      stop_(std::move(stop)) {}

TPCMWorker::~TPCMWorker() {
    WaitFor();
}

// The thread reads the plan, the pieces and the board without a lock, so they must be set before
// this call.
void TPCMWorker::Start() {
    thread_.emplace([this] { Run(); });
}

// Does nothing for a worker that was never started, for example because starting an earlier one
// threw.
void TPCMWorker::WaitFor() {
    if (thread_) thread_->WaitFor();
}

// Null before Start, and also for a worker that ended on a refused start position, since Run keeps
// that from leaving the thread. Ask only after WaitFor.
std::exception_ptr TPCMWorker::Failure() const {
    return thread_ ? thread_->FatalException() : nullptr;
}

// Only TWorkerEnded is held back here, with its text kept in ended_. Other exceptions, such as a
// source that did not open or a requested stop, leave Run and become the worker's failure.
void TPCMWorker::Run() {
    try {
        Execute();
    } catch (const TWorkerEnded& e) {
        ended_ = e.what();
    }
}

// Runs on the worker's own thread. Workers given the same receiver can call it at the same time
// and are told apart by FID.
void TPCMWorker::ReportProgress(int32_t progress) const {
    if (FProgress != nullptr) FProgress->Progress(FID, progress);
}

// Opens the source, settles the share, and reads one pair of values per block, either in one go or
// in pieces. The two vectors are assigned at the very end, so they stay as they were when anything
// throws.
void TPCMWorker::ReadValues(TWorkerValues values, std::vector<float>& maxValues,
                            std::vector<float>& minValues) {
    const bool stereo = values == TWorkerValues::StereoPeak;
    TSampleReader reader(
        FFileName,
        [this](int64_t sourceFrames) {
            // The reader hands over the source length while it opens and takes the start position
            // in return. The share can thus be worked out from the real length without opening the
            // source twice. FStartSample and FSamples are final only once the reader is
            // constructed.
            sourceFrames_ = sourceFrames;
            if (plan_ != nullptr) {
                const TWorkerShare share = plan_->ShareOf(FID, sourceFrames);
                FStartSample = share.StartSample;
                FSamples = share.Samples;
            }
            return FStartSample;
        },
        stereo ? 2 : 1);
    // Stored before the throw below, so that the renderer can tell a source that opened for no
    // worker from one that failed for this worker alone.
    opening_ = reader.Opened() ? TSourceOpening::Opened : TSourceOpening::Failed;
    // Its renderer judges whether that fails the picture.
    if (!reader.Opened()) throw std::runtime_error("A worker could not open the source");
    if (!reader.Positioned()) throw TWorkerEnded("Error BASS_ChannelSetPosition()");

    samplesRead_ = FSamples >= 1 ? FSamples : reader.SourceFrames();
    // FWidth must not be 0 here; both Execute methods return earlier for a share without columns.
    // For example, 1050 samples over a width of 100 give 10.5, cut to blocks of 10.
    const int64_t block =
        vm::Trunc(std::max(vm::CheckedDivide(static_cast<double>(samplesRead_), FWidth), 1.0));
    const auto capacity = 2 * static_cast<int64_t>(FWidth);
    // A piece may be read on another worker's thread, even after this one
    // has given up: it keeps copies of what it needs, and only this worker's
    // own pieces use this worker's reader.
    auto progress = std::make_shared<TSharedReadProgress>(samplesRead_);
    // A piece is counted in blocks from the start of the share: with blocks of 10, first = 40
    // begins 400 samples in. The owners pointer leads to the local reader above, so ownersReader
    // may be true only while ReadValues is still running.
    TPieceRead<TBlockStatistics> readPiece =
        [source = FFileName, start = FStartSample, samples = samplesRead_, block, capacity, values,
         stereo, stop = stop_, receiver = FProgress, id = FID, progress,
         owners = &reader](int64_t first, int64_t count, bool last, bool ownersReader) {
            std::optional<TSampleReader> opened;
            if (!ownersReader) OpenAt(opened, source, start + first * block, stereo ? 2 : 1);
            TSampleReader& standing = ownersReader ? *owners : *opened;
            // SamplesToRead runs to the end of the share, so it is the capacity that stops a piece
            // in the middle after its count. The last piece takes all the capacity that is left. A
            // single piece covering the whole share needs no shared progress.
            const TReadLimits limits{
                .Capacity = static_cast<std::size_t>(last ? capacity - first : count),
                .SamplesToRead = samples - first * block,
                .Stop = stop,
                .SharedProgress = first == 0 && last ? nullptr : progress.get()};
            // The sink needs a receiver to refer to even when none was given; this one lives as
            // long as the sink.
            TNoWorkerProgress none;
            TWorkerProgressSink sink(receiver != nullptr ? *receiver : none, id);
            return stereo ? ReadStereoPeaks(standing, block, limits, sink)
                          : ReadBlockStatistics(standing,
                                                values == TWorkerValues::MonoAverage
                                                    ? TBlockStatistic::Average
                                                    : TBlockStatistic::Peak,
                                                block, limits, sink);
        };
    TBlockStatistics read;
    if (pieces_ == nullptr) {
        read = readPiece(0, capacity, true, true);
    } else {
        // The entries the share's reading gives: a block for each `block`
        // samples begun, as far as the capacity and the source go.
        const int64_t available = std::max<int64_t>(reader.SourceFrames() - FStartSample, 0);
        // Both divisions round up, so a block that is only begun counts. With blocks of 10 and a
        // capacity of 200, 1050 samples make 105 entries, but only 100 if the source has 1000
        // frames left after the start.
        const int64_t entries =
            std::min({capacity, vm::Div<int64_t>(samplesRead_ + block - 1, block),
                      vm::Div<int64_t>(available + block - 1, block)});
        read = pieces_->ReadShare(FID, entries, reader.ExactAnywhere(), std::move(readPiece));
    }
    maxValues = std::move(read.MaxValues);
    minValues = std::move(read.MinValues);
}

TPCMColumnWorker::TPCMColumnWorker(int32_t id, std::u16string fileName, int32_t width,
                                   int32_t height, int64_t startSample, int64_t samples,
                                   int32_t columnStart, int32_t columnsTotal, TWorkerValues values,
                                   PSampleColumns sampleColumns, TWorkerProgress* progress,
                                   std::stop_token stop)
    : TPCMWorker(id, std::move(fileName), width, height, startSample, samples, columnStart,
                 columnsTotal, progress, std::move(stop)),
      values_(values),
      FSampleColumns(sampleColumns) {}

void TPCMColumnWorker::Execute() {
    // A single column has no spread for the values, and no column has
    // nothing to show: either way the columns stay as they are.
    if (FColumnsTotal < 2) return;
    std::vector<float> maxValues, minValues;
    ReadValues(values_, maxValues, minValues);
    const int mid = FHeight / 2;
    // Stereo values are converted before they are stored, because the columns renderer passes them
    // on to StereoBarRows as they are. Mono values are stored raw. FHeight is the supersampled
    // height here, so mid fits the work picture.
    auto stored = [&](float v) {
        return values_ == TWorkerValues::StereoPeak ? StereoEntry(v, mid) : v;
    };
    if (!maxValues.empty()) {
        for (int32_t j = 0; j < FColumnsTotal; ++j) {
            // Entries are spread over the share's own columns, counted from 0, and only the target
            // index is shifted: with FColumnStart 300 and 100 columns, j = 99 writes column 399.
            // No lock is taken, so the shares must not overlap.
            const std::size_t entry = EntryOfColumn(maxValues.size(), j, FColumnsTotal);
            (*FSampleColumns)[static_cast<std::size_t>(FColumnStart + j)] = {
                stored(maxValues[entry]), stored(minValues[entry])};
        }
    }
    // Also sent when nothing was read, but not after the early return above or an exception.
    ReportProgress(100);
}

TGraphonoPCMThread::TGraphonoPCMThread(int32_t id, std::u16string fileName, int32_t width,
                                       int32_t height, int64_t startSample, int64_t samples,
                                       int32_t columnStart, int32_t columnsTotal, bool averageMode,
                                       PSampleColumns sampleColumns, TWorkerProgress* progress,
                                       std::stop_token stop)
    : TPCMColumnWorker(id, std::move(fileName), width, height, startSample, samples, columnStart,
                       columnsTotal,
                       averageMode ? TWorkerValues::MonoAverage : TWorkerValues::MonoPeak,
                       sampleColumns, progress, std::move(stop)) {}

TGraphonoPCMStereoThread::TGraphonoPCMStereoThread(int32_t id, std::u16string fileName,
                                                   int32_t width, int32_t height,
                                                   int64_t startSample, int64_t samples,
                                                   int32_t columnStart, int32_t columnsTotal,
                                                   PSampleColumns sampleColumns,
                                                   TWorkerProgress* progress, std::stop_token stop)
    : TPCMColumnWorker(id, std::move(fileName), width, height, startSample, samples, columnStart,
                       columnsTotal, TWorkerValues::StereoPeak, sampleColumns, progress,
                       std::move(stop)) {}

TPCMSliceWorker::TPCMSliceWorker(int32_t id, std::u16string fileName, int32_t width, int32_t height,
                                 int64_t startSample, int64_t samples, int32_t columnStart,
                                 int32_t columnsTotal, TWorkerValues values,
                                 const TPictureStyle& style, float amplitudeScale,
                                 TWorkerProgress* progress, std::stop_token stop)
    : TPCMWorker(id, std::move(fileName), width, height, startSample, samples, columnStart,
                 columnsTotal, progress, std::move(stop)),
      values_(values),
      style_(style),
      FAmplitudeScale(amplitudeScale) {
    // The style is the worker's own copy, so it can be changed. A level of 0 would make the count
    // of work columns 0 and leave the slice undrawn.
    style_.AALevel = std::max(style_.AALevel, 1);
    // The slices are pasted side by side, where a frame around each of them would leave lines
    // inside the picture.
    style_.FrameTopColor = 0;
    style_.FrameBottomColor = 0;
}

namespace {

// A slice worker's place on its board, which it leaves unless it painted
// there: the others wait for every owner to paint or leave.
class TBoardSeat {
  public:
    explicit TBoardSeat(TStripeBoard* board) : board_(board) {}
    // Covers early returns and exceptions too; without it the other workers would go on waiting
    // for this owner.
    ~TBoardSeat() { Leave(); }
    TBoardSeat(const TBoardSeat&) = delete;
    TBoardSeat& operator=(const TBoardSeat&) = delete;

    // Where the slice is painted: on the board, or on this thread alone.
    TStripeRunner Runner() {
        if (board_ == nullptr) return OwnThreads(1);
        // The seat is given up before Run is called, so the destructor does not leave the board a
        // second time, even if Run throws. The runner therefore works for one call only, and the
        // seat must outlive it.
        return [this](int total, const std::function<TStripeWork()>& newWork) {
            std::exchange(board_, nullptr)->Run(total, newWork);
        };
    }
    // A second call does nothing, so Execute may leave early and the destructor can still run.
    void Leave() {
        if (board_ != nullptr) std::exchange(board_, nullptr)->Leave();
    }

  private:
    TStripeBoard* board_;
};

}  // namespace

void TPCMSliceWorker::Execute() {
    // Taken before the first return and before the reading, so that the seat is given up on every
    // way out.
    TBoardSeat seat(board_);
    // As a column worker: a slice of a single work column has no spread for
    // its values, and one of no columns nothing to show.
    const int64_t workColumns = static_cast<int64_t>(FWidth) * style_.AALevel;
    // The test counts work columns: a slice one pixel wide is skipped at level 1 but painted at
    // level 2.
    if (workColumns < 2) return;
    std::vector<float> maxValues, minValues;
    ReadValues(values_, maxValues, minValues);

    // Set up only after the reading, so a worker that failed or ended there has not touched
    // BitmapOut, and the renderer leaves its place as background.
    TWorkBands slice(BitmapOut, FWidth, FHeight, style_.AALevel, style_.BackgroundColor);
    // A slice that read nothing shows the background.
    if (maxValues.empty()) {
        slice.PaintBackground();
    } else {
        const int mid = slice.Height() / 2;
        const int columns = slice.Width();
        const bool stereo = values_ == TWorkerValues::StereoPeak;
        // The start and the sample count are those of this share as ReadValues settled them, so
        // the painter must be built after it. Stereo values are converted here, since they do not
        // leave the worker.
        TBarPainter(
            columns, slice.Height(), style_, FStartSample, samplesRead_,
            [&](int x) {
                const std::size_t entry = EntryOfColumn(maxValues.size(), x, columns);
                return stereo
                           ? StereoBarRows(StereoEntry(maxValues[entry], mid),
                                           StereoEntry(minValues[entry], mid), mid, FAmplitudeScale)
                           : MonoBarRows(Headroom(maxValues[entry]), Headroom(minValues[entry]),
                                         mid, FAmplitudeScale);
            },
            false)
            .Paint(slice, seat.Runner());
    }
    ReportProgress(100);
    // Its own slice done, the worker paints runs of the others' slices.
    seat.Leave();
    if (board_ != nullptr) board_->Help();
}

// Only picks the kind of values; the reading and the painting are those of TPCMSliceWorker.
TGraphonoPCMThreadBitmaps::TGraphonoPCMThreadBitmaps(
    int32_t id, std::u16string fileName, int32_t width, int32_t height, int64_t startSample,
    int64_t samples, int32_t columnStart, int32_t columnsTotal, bool averageMode,
    const TPictureStyle& style, float amplitudeScale, TWorkerProgress* progress,
    std::stop_token stop)
    : TPCMSliceWorker(id, std::move(fileName), width, height, startSample, samples, columnStart,
                      columnsTotal,
                      averageMode ? TWorkerValues::MonoAverage : TWorkerValues::MonoPeak, style,
                      amplitudeScale, progress, std::move(stop)) {}

TGraphonoPCMStereoThreadBitmaps::TGraphonoPCMStereoThreadBitmaps(
    int32_t id, std::u16string fileName, int32_t width, int32_t height, int64_t startSample,
    int64_t samples, int32_t columnStart, int32_t columnsTotal, const TPictureStyle& style,
    float amplitudeScale, TWorkerProgress* progress, std::stop_token stop)
    : TPCMSliceWorker(id, std::move(fileName), width, height, startSample, samples, columnStart,
                      columnsTotal, TWorkerValues::StereoPeak, style, amplitudeScale, progress,
                      std::move(stop)) {}

}  // namespace graphono
