// The workers of the multi-threaded PCM renderers. Each opens its own
// decoder and mixer for the source (a file or a memory image), reads its own
// range and either fills its columns of a shared array (the column workers)
// or draws its own slice of the picture (the slice workers). A worker is not
// freed when it ends: its renderer waits for it, takes what it made and
// frees it.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "graphono/analysis/share_pieces.h"
#include "graphono/render/picture.h"
#include "graphono/render/picture_style.h"
#include "graphono/render/sample_column.h"
#include "graphono/render/stripes.h"
#include "graphono/render/worker_progress.h"
#include "graphono/render/worker_share.h"
#include "graphono/render/worker_thread.h"
#include "graphono_types.h"

namespace graphono {

using PSampleColumns = TSampleColumns*;

// Whether a worker opened its source: it does not when it has no columns to
// fill.
enum class TSourceOpening { NotTried, Opened, Failed };

// What a worker reads from each block of its range.
enum class TWorkerValues {
    MonoPeak,
    MonoAverage,
    // Per channel of a two-channel mix, the peak in pixels from the centre.
    StereoPeak,
};

// The thread and the outcome that every worker has. A worker ends in one of
// three ways: it finished; it ended early, leaving its columns or its slice
// as they were (a start position its source refused, or a single column to
// spread its values over); or it failed, which fails the whole picture
// (its source did not open, a numeric error, a stop request). A source
// that opens for no worker at all draws no picture: its renderer tells
// that from every worker's Opening().
class TPCMWorker {
  public:
    virtual ~TPCMWorker();
    TPCMWorker(const TPCMWorker&) = delete;
    TPCMWorker& operator=(const TPCMWorker&) = delete;

    // Lets the worker open its source at once and take its start and
    // samples from `plan` (its share as worker FID) by the length it finds,
    // instead of as they were given. Call before Start; `plan` must outlive
    // the worker's run.
    void ShareFromSource(const TSharePlan& plan) { plan_ = &plan; }
    // Lets the worker read its share in pieces on `pieces`, taking pieces
    // of the other workers' shares once its own are taken. Call before
    // Start; `pieces` must outlive every worker that uses it.
    void ReadInPieces(TSharePieces<TBlockStatistics>& pieces) { pieces_ = &pieces; }
    void Start();
    void WaitFor();
    // After WaitFor: how the worker's opening of its source went, and the
    // source's length in frames it found there.
    TSourceOpening Opening() const { return opening_; }
    int64_t SourceFrames() const { return sourceFrames_; }
    // After WaitFor: why the worker ended early ("Error
    // BASS_ChannelSetPosition()" for a refused start), empty otherwise.
    const std::string& Ended() const { return ended_; }
    // After WaitFor: the failure that must end the picture, or null.
    std::exception_ptr Failure() const;

  protected:
    TPCMWorker(int32_t id, std::u16string fileName, int32_t width, int32_t height,
               int64_t startSample, int64_t samples, int32_t columnStart, int32_t columnsTotal,
               TWorkerProgress* progress, std::stop_token stop);

    // Reads the worker's range: one entry per block, at most 2 x FWidth of
    // them, blocks of FSamples / FWidth frames (the source's frames when
    // FSamples < 1). Stereo entries are each channel's peak sample.
    void ReadValues(TWorkerValues values, std::vector<float>& maxValues,
                    std::vector<float>& minValues);
    void ReportProgress(int32_t progress) const;
    virtual void Execute() = 0;

    int32_t FID;
    std::u16string FFileName;
    int32_t FWidth;
    int32_t FHeight;
    int64_t FStartSample;
    int64_t FSamples;
    int32_t FColumnStart;
    int32_t FColumnsTotal;
    // Receives the worker's percentages; none when null.
    TWorkerProgress* FProgress;
    std::stop_token stop_;
    // The frames the worker's blocks were measured against.
    int64_t samplesRead_ = 0;

  private:
    void Run();

    const TSharePlan* plan_ = nullptr;
    TSharePieces<TBlockStatistics>* pieces_ = nullptr;
    TSourceOpening opening_ = TSourceOpening::NotTried;
    int64_t sourceFrames_ = 0;
    std::string ended_;
    std::optional<TWorkerThread> thread_;
};

// Fills columns FColumnStart .. FColumnStart + FColumnsTotal - 1 of a shared
// array: mono peaks or averages as read, stereo peaks as pixels from the
// centre of a picture FHeight high, with the headroom.
class TPCMColumnWorker : public TPCMWorker {
  protected:
    TPCMColumnWorker(int32_t id, std::u16string fileName, int32_t width, int32_t height,
                     int64_t startSample, int64_t samples, int32_t columnStart,
                     int32_t columnsTotal, TWorkerValues values, PSampleColumns sampleColumns,
                     TWorkerProgress* progress, std::stop_token stop);
    void Execute() override;

  private:
    TWorkerValues values_;
    PSampleColumns FSampleColumns;
};

class TGraphonoPCMThread final : public TPCMColumnWorker {
  public:
    TGraphonoPCMThread(int32_t id, std::u16string fileName, int32_t width, int32_t height,
                       int64_t startSample, int64_t samples, int32_t columnStart,
                       int32_t columnsTotal, bool averageMode, PSampleColumns sampleColumns,
                       TWorkerProgress* progress, std::stop_token stop = {});
};

class TGraphonoPCMStereoThread final : public TPCMColumnWorker {
  public:
    TGraphonoPCMStereoThread(int32_t id, std::u16string fileName, int32_t width, int32_t height,
                             int64_t startSample, int64_t samples, int32_t columnStart,
                             int32_t columnsTotal, PSampleColumns sampleColumns,
                             TWorkerProgress* progress, std::stop_token stop = {});
};

// Draws a slice FWidth x FHeight of the picture into BitmapOut: centre line
// behind, bars, centre line in front, no outline; supersampled by the
// style's AALevel (at least 1) and reduced. The frame colours are never set
// (a slice has no outline), so a colour callback sees them as 0; its sample
// numbers count from the worker's own start.
class TPCMSliceWorker : public TPCMWorker {
  public:
    // After WaitFor: the finished slice (empty when the worker ended early).
    TPicture BitmapOut;

    // Lets the worker paint its slice on `board` with the other slice
    // workers, helping with theirs once its own is painted. Call before
    // Start; `board` must outlive every worker that uses it, and every one
    // of its owners must be a worker started with it.
    void PaintOn(TStripeBoard& board) { board_ = &board; }

  protected:
    TPCMSliceWorker(int32_t id, std::u16string fileName, int32_t width, int32_t height,
                    int64_t startSample, int64_t samples, int32_t columnStart, int32_t columnsTotal,
                    TWorkerValues values, const TPictureStyle& style, float amplitudeScale,
                    TWorkerProgress* progress, std::stop_token stop);
    void Execute() override;

  private:
    TWorkerValues values_;
    TPictureStyle style_;
    float FAmplitudeScale;
    TStripeBoard* board_ = nullptr;
};

class TGraphonoPCMThreadBitmaps final : public TPCMSliceWorker {
  public:
    TGraphonoPCMThreadBitmaps(int32_t id, std::u16string fileName, int32_t width, int32_t height,
                              int64_t startSample, int64_t samples, int32_t columnStart,
                              int32_t columnsTotal, bool averageMode, const TPictureStyle& style,
                              float amplitudeScale, TWorkerProgress* progress,
                              std::stop_token stop = {});
};

class TGraphonoPCMStereoThreadBitmaps final : public TPCMSliceWorker {
  public:
    TGraphonoPCMStereoThreadBitmaps(int32_t id, std::u16string fileName, int32_t width,
                                    int32_t height, int64_t startSample, int64_t samples,
                                    int32_t columnStart, int32_t columnsTotal,
                                    const TPictureStyle& style, float amplitudeScale,
                                    TWorkerProgress* progress, std::stop_token stop = {});
};

}  // namespace graphono
