#include "graphono/render/power/power_picture.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "graphono/analysis/power_data.h"
#include "graphono/render/caption.h"
#include "graphono/render/column_painting.h"
#include "graphono/render/sample_column.h"
#include "graphono/render/work_picture.h"
#include "graphono/render/worker_share.h"
#include "graphono/render/worker_thread.h"
#include "graphono/source/audio_source.h"
#include "vorimend/numeric.h"
#include "vorimend/utf.h"

namespace graphono {

namespace {

using vm::draw::Bitmap32;
using vm::draw::Color32;

// A mode 1 worker whose power data fall short of its columns ends with this;
// its remaining columns stay blank and the picture is drawn without them.
class TPowerWorkerError : public std::runtime_error {
  public:
    TPowerWorkerError() : std::runtime_error("Error") {}
};

// A worker that cannot open the source the renderer has just measured would
// leave its share blank as if it were silent: the request fails instead.
class TWorkerSourceError : public std::runtime_error {
  public:
    TWorkerSourceError() : std::runtime_error("A worker could not open the source") {}
};

// A column's reach above and below the centre row, in rows.
struct TPowerRows {
    int64_t up = 0;
    int64_t down = 0;
};

Color32 BlendRepeatedly(Color32 colour, Color32 pixel, int64_t times) {
    for (; times > 0; --times) {
        const Color32 next = vm::draw::Blend(colour, pixel);
        // Once a blend changes nothing, neither will the ones after it.
        if (next == pixel) break;
        pixel = next;
    }
    return pixel;
}

// Mode 1 blends its front centre line across the whole row after every
// column, in the colour of that moment. Each pixel of the row thus takes the
// blends made before its column was painted, then its column, then the
// blends made after; it is given them in that order, run by run, instead of
// blending the row once a column, which would cost the row's width squared.
class TCentreLineAfterEachColumn {
  public:
    // Before column x of the centre row is painted: the blends made after
    // columns 0 to x - 1.
    void BeforeColumn(Color32* row, int x) const {
        for (const TRun& run : runs_) row[x] = BlendRepeatedly(run.colour, row[x], run.count);
    }

    void AfterColumn(Color32 colour) {
        if (!runs_.empty() && runs_.back().colour == colour) {
            ++runs_.back().count;
        } else {
            runs_.push_back({colour, 1});
        }
    }

    // Once every column is painted: the blends made after each column,
    // its own included.
    void Finish(Color32* row, int width) const {
        std::size_t current = 0;
        int64_t before = 0;  // blends of the current run made before column x
        for (int x = 0; x < width && current < runs_.size(); ++x) {
            Color32 pixel = row[x];
            pixel = BlendRepeatedly(runs_[current].colour, pixel, runs_[current].count - before);
            for (std::size_t r = current + 1; r < runs_.size(); ++r)
                pixel = BlendRepeatedly(runs_[r].colour, pixel, runs_[r].count);
            row[x] = pixel;
            if (++before == runs_[current].count) ++current, before = 0;
        }
    }

  private:
    struct TRun {
        Color32 colour;
        int64_t count;
    };
    std::vector<TRun> runs_;
};

// The picture's colours once the host has had its chance to change them for
// the whole picture, before anything is drawn.
TColumnColours PictureColours(const TPictureStyle& style) {
    TColumnColours colours(style);
    colours.Recolour(style, 0);
    return colours;
}

// Paints power columns on a work picture filled with the picture's
// background colour (TWorkBands), in the picture's colours, which the host
// may then change column by column.
class TPowerPainter {
  public:
    TPowerPainter(TWorkBands& work, const TSamplePictureOptions& options,
                  const TColumnColours& colours)
        : work_(work),
          options_(options),
          style_(options.Style),
          colours_(colours),
          background_(colours.Background),
          width_(work.Width()),
          height_(work.Height()),
          mid_(height_ / 2),
          scale_(Scale(height_, options.Amplitude)) {}

    // Mode 0 and the slices of mode 2: column x shows the pair at
    // Trunc(x x step), moved on to the next pair when that falls on a lower
    // entry; columns stop where the pairs run out. Values are rounded before
    // they are scaled.
    void PaintPowerArray(const std::vector<float>& power) {
        const auto last = static_cast<int64_t>(power.size()) - 1;
        const double step = vm::CheckedDivide(static_cast<double>(last), width_);
        std::vector<TPowerRows> rows;
        for (int x = 0; x < width_; ++x) {
            int64_t p = vm::Trunc(x * step);
            if (p % 2 != 0) ++p;
            if (p + 1 > last) break;
            rows.push_back(
                {Limit(vm::Round(static_cast<double>(vm::Round(power[p])) * scale_)),
                 Limit(vm::Round(static_cast<double>(vm::Round(power[p + 1])) * scale_))});
        }
        Paint(rows, false, 1);
    }

    // Mode 1: the columns the workers filled, spread evenly over the width,
    // painted in `stripes` (stripes.h).
    void PaintColumns(const TSampleColumns& columns, int stripes) {
        const double spread = static_cast<double>(width_) - 1;
        std::vector<TPowerRows> rows;
        for (int x = 0; x < width_; ++x) {
            const TSampleColumn& column = columns[static_cast<std::size_t>(vm::Trunc(
                vm::CheckedDivide((static_cast<double>(columns.size()) - 1) * x, spread)))];
            rows.push_back({Limit(vm::Round(static_cast<double>(column.MaxValue) * scale_)),
                            Limit(vm::Round(static_cast<double>(column.MinValue) * scale_))});
        }
        Paint(rows, true, stripes);
    }

  private:
    // A value of 255 reaches 255 / 525 of the height, just short of the
    // centre row's distance from the edge.
    static float Scale(int height, double amplitude) {
        const auto scale = static_cast<float>(height / 525.0);
        return amplitude != 0.0 ? static_cast<float>(scale * amplitude) : scale;
    }

    int64_t Limit(int64_t rows) const { return std::min<int64_t>(rows, mid_); }

    void Recolour(int x) {
        colours_.RecolourColumn(style_, options_.StartSample, options_.Samples, x, width_);
    }

    // The host sees the columns one after another through its colour
    // callback: mode 1 asks for the colours of a column in its main pass only
    // when the column is drawn, and blends its front centre line after every
    // column. Then `stripes` threads share the bands of rows.
    void Paint(const std::vector<TPowerRows>& rows, bool mode1, int stripes) {
        const int count = static_cast<int>(rows.size());
        std::vector<TBarColumn> columns(rows.size());
        // Mode 1's front centre line colour once each column is painted.
        std::vector<TColor32> centreAfter(rows.size());
        const TColor32 centreBehind = colours_.CenterLine;
        const bool frame = style_.Frame > 0;
        if (frame) {
            for (int x = 0; x < count; ++x) {
                const TPowerRows& r = rows[static_cast<std::size_t>(x)];
                TBarColumn& c = columns[static_cast<std::size_t>(x)];
                c.frameTop = ToRow(std::max<int64_t>(mid_ - r.up, 0));
                c.frameBottom = ToRow(std::min<int64_t>(mid_ + r.down, height_ - 1));
                Recolour(x);
                c.frameTopColour = colours_.FrameTop;
                c.frameBottomColour = colours_.FrameBottom;
            }
        }
        for (int x = 0; x < count; ++x) {
            const TPowerRows& r = rows[static_cast<std::size_t>(x)];
            TBarColumn& c = columns[static_cast<std::size_t>(x)];
            c.y1 = ToRow(mid_ - r.up);
            c.y2 = ToRow(mid_ + r.down);
            // A silent column draws nothing: the background shows.
            c.bar = c.y1 != c.y2;
            if (!mode1 || c.bar) Recolour(x);
            c.top = colours_.Top;
            c.bottom = colours_.Bottom;
            c.step = c.bar ? static_cast<float>(100.0 / (static_cast<double>(c.y2 - c.y1) / 0.0104))
                           : 0.0f;
            centreAfter[static_cast<std::size_t>(x)] = colours_.CenterLine;
        }
        const bool lineAfterEachColumn = mode1 && style_.CenterLine == 2;
        const TColumnPasses passes(width_, height_, std::move(columns), frame,
                                   lineAfterEachColumn ? 0 : style_.CenterLine, centreBehind,
                                   colours_.CenterLine, background_);

        work_.Paint(
            [&] {
                auto painter = std::make_shared<TColumnPasses::TRows>(passes);
                return [&, painter](Bitmap32& band, int top) {
                    for (int r = 0; r < band.Height(); ++r) {
                        Color32* row = band.Row(r);
                        if (lineAfterEachColumn && top + r == mid_) {
                            std::fill(row, row + width_, background_);
                            PaintCentreRow(*painter, row, centreAfter);
                        } else {
                            painter->PaintFreshRow(row, top + r);
                        }
                    }
                };
            },
            stripes, true);
    }

    // Mode 1's centre row with its front line blended after every column.
    void PaintCentreRow(TColumnPasses::TRows& painter, Color32* row,
                        const std::vector<TColor32>& centreAfter) const {
        for (int x = 0; x < width_; ++x) row[x] = painter.Behind(x, mid_, row[x]);
        TCentreLineAfterEachColumn line;
        for (std::size_t x = 0; x < centreAfter.size(); ++x) {
            line.BeforeColumn(row, static_cast<int>(x));
            row[x] = painter.Bar(static_cast<int>(x), mid_, row[x]);
            line.AfterColumn(centreAfter[x]);
        }
        line.Finish(row, width_);
    }

    TWorkBands& work_;
    const TSamplePictureOptions& options_;
    const TPictureStyle& style_;
    TColumnColours colours_;
    // The colour the work picture comes filled with.
    TColor32 background_;
    int width_;
    int height_;
    int mid_;
    float scale_;
};

// Draws power data that hold at least one entry: mode 0 without its reading.
void PaintPowerPicture(const std::vector<float>& power, TPicture& target,
                       const TSamplePictureOptions& options) {
    const TColumnColours colours = PictureColours(options.Style);
    TWorkBands work(target, options.Width, options.Height, options.Style.AALevel,
                    colours.Background);
    TPowerPainter(work, options, colours).PaintPowerArray(power);
    if (!options.Caption.empty())
        DrawCaption(target.Bitmap(), vm::Utf16ToUtf8(options.Caption), options.CaptionColor);
}

TPowerRange RangeOf(const TSamplePictureOptions& options) {
    return {options.StartSample, options.Samples, options.Stop};
}

// Waits for every worker in order, then passes on the first failure that
// ends the request; a mode 1 worker's own "Error" ends only that worker.
template <typename Worker>
void WaitForWorkers(std::vector<std::unique_ptr<Worker>>& workers) {
    for (auto& worker : workers) worker->Thread().WaitFor();
    for (auto& worker : workers) {
        if (const std::exception_ptr fatal = worker->Thread().FatalException()) {
            try {
                std::rethrow_exception(fatal);
            } catch (const TPowerWorkerError&) {
            }
        }
    }
}

using TPowerPieces = TSharePieces<std::vector<float>>;

// A mode 1 worker: builds the power data of its share on a thread of its own
// and fills its run of the shared columns, spreading the data's pairs evenly
// over them.
class TGraphonoPowerThread {
  public:
    TGraphonoPowerThread(int32_t id, const std::u16string& fileName,
                         const TSamplePictureOptions& spOptions, const TWorkerShare& share,
                         TSampleColumns& sampleColumns, TPowerPieces& pieces)
        : FID(id),
          FSPOptions(spOptions),
          FFileName(fileName),
          FStartSample(share.StartSample),
          FSamples(share.Samples),
          FSampleColumns(sampleColumns),
          FColumnStart(share.ColumnStart),
          FColumnsTotal(share.Columns),
          pieces_(pieces),
          thread_([this] { Execute(); }) {}

    TWorkerThread& Thread() { return thread_; }

  private:
    void Execute() {
        // A single column has no spread to place it by, no column needs no
        // data, and a share of no samples (a range shorter than the workers
        // are many) must not be read as "to the end": the worker ends with
        // its columns blank.
        if (FColumnsTotal < 2 || FSamples < 1) return;
        // Mode 1 reports no progress while its workers run.
        const std::optional<std::vector<float>> power =
            BuildPowerData(FFileName, {FStartSample, FSamples, FSPOptions.Stop},
                           TPowerShare{.Pieces = &pieces_, .Owner = FID, .Progress = {}});
        if (!power) throw TWorkerSourceError();
        const auto last = static_cast<int64_t>(power->size()) - 1;
        const int64_t pairs = last / 2;
        for (int32_t j = 0; j < FColumnsTotal; ++j) {
            const int64_t e = vm::Trunc(static_cast<double>(pairs * j) / (FColumnsTotal - 1)) * 2;
            if (e + 1 > last) throw TPowerWorkerError();
            FSampleColumns[static_cast<std::size_t>(FColumnStart + j)] = {
                (*power)[static_cast<std::size_t>(e)], (*power)[static_cast<std::size_t>(e + 1)]};
        }
    }

    int32_t FID;
    const TSamplePictureOptions& FSPOptions;
    std::u16string FFileName;
    int64_t FStartSample;
    int64_t FSamples;
    TSampleColumns& FSampleColumns;
    int32_t FColumnStart;
    int32_t FColumnsTotal;
    TPowerPieces& pieces_;
    TWorkerThread thread_;  // last: it ends before the fields it reads go
};

// A mode 2 worker: draws its share into a slice of its own as mode 0 draws a
// picture, without outline, amplitude scaling or caption.
class TPowerThreadBitmap {
  public:
    TPowerThreadBitmap(int32_t id, const std::u16string& fileName,
                       const TSamplePictureOptions& options, const TWorkerShare& share,
                       TWorkerProgress& progress, TPowerPieces& pieces)
        : FID(id),
          FFileName(fileName),
          FProgressCallback(progress),
          slice_(SliceOptions(id, options, share)),
          pieces_(pieces),
          thread_([this] { Execute(); }) {}

    TWorkerThread& Thread() { return thread_; }
    // The slice; empty when the worker drew nothing.
    TPicture Bitmap;

  private:
    static TSamplePictureOptions SliceOptions(int32_t id, const TSamplePictureOptions& options,
                                              const TWorkerShare& share) {
        TSamplePictureOptions slice;
        slice.FileName = options.FileName;
        slice.Width = share.Columns;
        slice.Height = options.Height;
        slice.Style.BackgroundColor = options.Style.BackgroundColor;
        slice.Style.TopColor = options.Style.TopColor;
        slice.Style.BottomColor = options.Style.BottomColor;
        slice.Style.CenterLineColor = options.Style.CenterLineColor;
        slice.Style.CenterLine = options.Style.CenterLine;
        slice.Style.AALevel = std::max(options.Style.AALevel, 1);
        slice.Style.ColorCallback = options.Style.ColorCallback;
        slice.Style.User = options.Style.User;
        slice.StartSample = share.StartSample;
        slice.Samples = share.Samples;
        slice.ThreadID = id;
        slice.Stop = options.Stop;
        return slice;
    }

    void Execute() {
        // A share without columns or without samples has nothing to draw
        // (no samples is not "to the end" here).
        if (slice_.Width > 0 && slice_.Samples > 0) {
            const std::optional<std::vector<float>> power = BuildPowerData(
                FFileName, RangeOf(slice_),
                TPowerShare{.Pieces = &pieces_,
                            .Owner = FID,
                            .Progress = [&receiver = FProgressCallback, id = FID](int32_t percent) {
                                receiver.Progress(id, percent);
                            }});
            if (!power) throw TWorkerSourceError();
            if (!power->empty()) PaintPowerPicture(*power, Bitmap, slice_);
        }
        FProgressCallback.Progress(FID, 100);
    }

    int32_t FID;
    std::u16string FFileName;
    TWorkerProgress& FProgressCallback;
    TSamplePictureOptions slice_;
    TPowerPieces& pieces_;
    TWorkerThread thread_;  // last: it ends before the fields it uses go
};

}  // namespace

bool DrawPowerPicture(const std::u16string& source, TPicture& target,
                      const TSamplePictureOptions& options, vm::ProgressSink& progress) {
    const std::optional<std::vector<float>> power =
        BuildPowerData(source, RangeOf(options), progress);
    if (!power || power->empty()) return false;
    PaintPowerPicture(*power, target, options);
    progress.Progress(100);
    return true;
}

bool DrawPowerPictureThreads(const std::u16string& source, TPicture& target,
                             const TSamplePictureOptions& options) {
    const std::optional<int64_t> frames = MeasureOwnSource(source);
    if (!frames) return false;
    const TColumnColours colours = PictureColours(options.Style);
    // The workers and the stripes that finish the picture share the
    // processors alike.
    const int threads = WorkerThreadCount(options.ThreadCount);
    const int workWidth = options.Width * std::max(options.Style.AALevel, 1);
    // Columns are spread by x / (columns - 1): find a single column out
    // before the workers read anything.
    if (options.Height > 0 && workWidth == 1)
        throw vm::NumericError("Floating point division by zero");

    TSampleColumns columns(static_cast<std::size_t>(std::max(workWidth, 0)));
    {
        const std::vector<TWorkerShare> shares =
            TSharePlan{options.StartSample, options.Samples, workWidth, threads}.Shares(*frames);
        TPowerPieces pieces(threads);
        std::vector<std::unique_ptr<TGraphonoPowerThread>> workers;
        for (int k = 0; k < threads; ++k)
            workers.push_back(std::make_unique<TGraphonoPowerThread>(
                k, source, options, shares[static_cast<std::size_t>(k)], columns, pieces));
        WaitForWorkers(workers);
    }
    TWorkBands work(target, options.Width, options.Height, options.Style.AALevel,
                    colours.Background);
    TPowerPainter(work, options, colours).PaintColumns(columns, threads);
    return true;
}

bool DrawPowerPictureThreadBitmaps(const std::u16string& source, TPicture& target,
                                   const TSamplePictureOptions& options,
                                   TWorkerProgress& progress) {
    const std::optional<int64_t> frames = MeasureOwnSource(source);
    if (!frames) return false;
    const int count = WorkerThreadCount(options.ThreadCount);
    const std::vector<TWorkerShare> shares =
        TSharePlan{options.StartSample, options.Samples, options.Width, count}.Shares(*frames);
    TPowerPieces pieces(count);
    std::vector<std::unique_ptr<TPowerThreadBitmap>> workers;
    for (int k = 0; k < count; ++k)
        workers.push_back(std::make_unique<TPowerThreadBitmap>(
            k, source, options, shares[static_cast<std::size_t>(k)], progress, pieces));
    WaitForWorkers(workers);

    // Each slice stands at its own columns, so one that drew nothing leaves
    // a gap of background rather than moving the later ones.
    target.SetSize(options.Width, options.Height, options.Style.BackgroundColor);
    for (std::size_t k = 0; k < workers.size(); ++k)
        target.Bitmap().Draw(shares[k].ColumnStart, 0, workers[k]->Bitmap.Bitmap());
    return true;
}

}  // namespace graphono
