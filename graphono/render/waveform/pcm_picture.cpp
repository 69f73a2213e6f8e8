#include "graphono/render/waveform/pcm_picture.h"

#include <algorithm>
#include <vector>

#include "graphono/analysis/block_statistics.h"
#include "graphono/analysis/sample_reader.h"
#include "graphono/render/column_painting.h"
#include "graphono/render/resample_bitmap.h"
#include "platform/draw/polygon.h"
#include "vorimend/numeric.h"

namespace graphono {

namespace {

using vm::draw::Bitmap32;

// Stored values keep a little headroom below the picture's edges.
float Headroom(float v) {
    return static_cast<float>(static_cast<double>(v) * 0.95);
}

struct TBarRows {
    int top;
    int bottom;
    int height;  // bottom - top before a silent column is widened
};

TBarRows BarRows(float max, float min, int mid, float amplitude) {
    TBarRows r;
    r.top = ToRow(mid - vm::Trunc(static_cast<double>(max) * mid * amplitude));
    r.bottom = ToRow(mid - vm::Trunc(static_cast<double>(min) * mid * amplitude));
    r.height = r.bottom - r.top;
    // A silent column still shows as a two-pixel line at the centre.
    if (r.top == r.bottom) r.top = mid - 1, r.bottom = mid;
    return r;
}

// Paints the bars of the blocks' statistics, which keep a little headroom
// below the picture's edges.
class TBarPainter {
  public:
    TBarPainter(Bitmap32& work, const TBlockStatistics& blocks, int64_t samples,
                const TPCMPictureOptions& options)
        : work_(work),
          blocks_(blocks),
          samples_(samples),
          options_(options),
          style_(options.Style),
          colours_(style_),
          mid_(work.Height() / 2) {}

    void Paint() {
        const int last = work_.Width() - 1;
        if (style_.CenterLine == 1) work_.HorzLineBlend(0, mid_, last, colours_.CenterLine);
        if (style_.Frame >= 1) {
            for (int x = 0; x <= last; ++x) FrameColumn(x);
        }
        for (int x = 0; x <= last; ++x) BarColumn(x);
        if (style_.CenterLine == 2) work_.HorzLineBlend(0, mid_, last, colours_.CenterLine);
    }

  private:
    // Blocks are spread evenly: the first column shows the first block, the
    // last column the last one. A single column has no spread and fails.
    TBarRows Geometry(int x) const {
        const double columns = work_.Width() - 1;
        const auto block = static_cast<std::size_t>(vm::Trunc(
            vm::CheckedDivide(static_cast<double>(blocks_.MaxValues.size() - 1) * x, columns)));
        return BarRows(Headroom(blocks_.MaxValues[block]), Headroom(blocks_.MinValues[block]), mid_,
                       options_.AmplitudeScale);
    }

    void CallColorCallback(int x) {
        colours_.RecolourColumn(style_, options_.StartSample, samples_, x, work_.Width());
    }

    // Outlines beside each bar; the bar pass then covers them in the bar's
    // own column, leaving them visible where a neighbour is shorter.
    void FrameColumn(int x) {
        TBarRows r = Geometry(x);
        r.top = std::max(r.top, 0);
        r.bottom = std::min(r.bottom, work_.Height() - 1);
        CallColorCallback(x);
        PaintFrameColumn(work_, x, r.top, mid_, r.bottom, colours_);
    }

    // The gradient runs 4 % past the bottom colour back toward the top one,
    // anchored to the unclipped top of the bar.
    void BarColumn(int x) {
        const TBarRows r = Geometry(x);
        CallColorCallback(x);
        vm::draw::Stipple gradient({colours_.Top, colours_.Bottom},
                                   r.height == 0 ? 1.0f : static_cast<float>(1.04 / r.height));
        work_.VertLineStippled(x, r.top, r.bottom, gradient);
    }

    Bitmap32& work_;
    const TBlockStatistics& blocks_;
    int64_t samples_;
    const TPCMPictureOptions& options_;
    const TPictureStyle& style_;
    TColumnColours colours_;
    int mid_;
};

// Consecutive samples joined by anti-aliased segments of the pen width, kept
// a little below the picture's edges. A single value has nothing to join and
// is drawn level across the picture.
void PaintLine(Bitmap32& work, const std::vector<float>& values, double penWidth, TColor32 colour) {
    const double mid = work.Height() / 2;
    const double lastX = work.Width() - 1;
    auto y = [&](std::size_t i) { return mid - static_cast<double>(Headroom(values[i])) * mid; };
    auto segment = [&](vm::draw::PointF from, vm::draw::PointF to) {
        vm::draw::FillPolygons(work, vm::draw::StrokeOutline({from, to}, false, penWidth, 4.0),
                               colour);
    };
    const std::size_t n = values.size();
    if (n == 1) {
        segment({0.0, y(0)}, {lastX, y(0)});
        return;
    }
    const double last = static_cast<double>(n - 1);
    for (std::size_t i = 1; i < n; ++i) {
        segment({lastX * static_cast<double>(i - 1) / last, y(i - 1)},
                {lastX * static_cast<double>(i) / last, y(i)});
    }
}

}  // namespace

bool DrawPCMPicture(const std::u16string& source, TPicture& target, int32_t width, int32_t height,
                    const TPCMPictureOptions& options, vm::ProgressSink& progress) {
    TSampleReader reader(source, options.StartSample, 1);
    if (!reader.Opened()) return false;
    const TPictureStyle& style = options.Style;

    const bool supersampled = style.AALevel >= 2;
    const int level = supersampled ? style.AALevel : 1;
    TPicture separate;
    TPicture& workPicture = supersampled ? separate : target;
    workPicture.SetSize(width * level, height * level);
    Bitmap32& work = workPicture.Bitmap();
    work.Clear(style.BackgroundColor);
    auto finish = [&] {
        if (supersampled)
            ResampleBitmapFast(separate, width, height, target, false, false, false, 2);
    };

    const int64_t samples = options.Samples > 0 ? options.Samples : reader.SourceFrames();
    const double samplesPerColumn =
        std::max(vm::CheckedDivide(static_cast<double>(samples), work.Width()), 1.0);

    const bool lineForm = options.ShortModeSamplesTreshold != 0
                              ? samples <= options.ShortModeSamplesTreshold
                              : samples / 2 < width && !options.Average;

    // Line form: every sample, as many as the range holds; bar form: two
    // statistics per block, as many blocks as twice the columns.
    if (lineForm) {
        const std::vector<float> values =
            ReadSampleValues(reader,
                             {.Capacity = static_cast<std::size_t>(std::max<int64_t>(samples, 0)),
                              .SamplesToRead = samples,
                              .Stop = options.Stop},
                             progress);
        if (values.empty()) {
            finish();
            return false;
        }
        PaintLine(work, values, options.PenSize >= 0.1f ? options.PenSize : level,
                  style.BottomColor);
    } else {
        const TBlockStatistics blocks = ReadBlockStatistics(
            reader, options.Average ? TBlockStatistic::Average : TBlockStatistic::Peak,
            vm::Trunc(samplesPerColumn),
            {.Capacity = 2 * static_cast<std::size_t>(work.Width()),
             .SamplesToRead = samples,
             .Stop = options.Stop},
            progress);
        if (blocks.MaxValues.empty()) {
            finish();
            return false;
        }
        TBarPainter(work, blocks, samples, options).Paint();
    }
    progress.Progress(100);
    finish();
    return true;
}

}  // namespace graphono
