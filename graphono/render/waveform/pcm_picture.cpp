/*
 * Turns a range of one source into either a joined line or a row of bars. The reader is opened
 * first, so a failure returns before the target is used. The work width then sets the samples per
 * block, and the length of the range picks the form. Each form does its own reading: an empty read
 * leaves the background and returns false, a drawn picture reports 100 and returns true.
 */
#include "graphono/render/waveform/pcm_picture.h"

#include <algorithm>
#include <vector>

#include "graphono/analysis/block_statistics.h"
#include "graphono/analysis/sample_reader.h"
#include "graphono/render/waveform/bar_painter.h"
#include "graphono/render/work_picture.h"
#include "platform/draw/polygon.h"
#include "vorimend/numeric.h"

namespace graphono {

namespace {

using vm::draw::Bitmap32;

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
    // The samples are spread evenly from the first pixel column to the last: with lastX at 100,
    // five samples stand at 0, 25, 50, 75 and 100.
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

    // The bars are painted and reduced in bands; the line form is drawn on
    // the whole work picture.
    TWorkBands bands(target, width, height, style.AALevel, style.BackgroundColor);
    const int64_t samples = options.Samples > 0 ? options.Samples : reader.SourceFrames();
    const double samplesPerColumn =
        std::max(vm::CheckedDivide(static_cast<double>(samples), bands.Width()), 1.0);

    // A threshold other than 0 decides alone, whatever Average says. With 0 the halving is a
    // whole-number division, so a width of 500 draws up to 999 samples as a line and 1000 as bars.
    // The width is the picture's own, before supersampling.
    const bool lineForm = options.ShortModeSamplesTreshold != 0
                              ? samples <= options.ShortModeSamplesTreshold
                              : samples / 2 < width && !options.Average;

    // Line form: every sample, as many as the range holds; bar form: two
    // statistics per block, as many blocks as twice the columns.
    if (lineForm) {
        TWorkPicture workPicture(target, width, height, style.AALevel, style.BackgroundColor);
        const std::vector<float> values =
            ReadSampleValues(reader,
                             {.Capacity = static_cast<std::size_t>(std::max<int64_t>(samples, 0)),
                              .SamplesToRead = samples,
                              .Stop = options.Stop},
                             progress);
        if (values.empty()) {
            workPicture.Finish();
            return false;
        }
        // The pen is measured in work pixels, so one as wide as the level comes out about one
        // pixel wide in the finished picture.
        PaintLine(workPicture.Bitmap(), values,
                  options.PenSize >= 0.1f ? options.PenSize : workPicture.Level(),
                  style.BottomColor);
        progress.Progress(100);
        workPicture.Finish();
        return true;
    }
    const int columns = bands.Width();
    // Cutting samplesPerColumn to a whole number takes away less than half of it, so twice the
    // columns has room for the whole range: 1999 samples over 1000 columns make blocks of 1 and
    // 1999 entries.
    const TBlockStatistics blocks = ReadBlockStatistics(
        reader, options.Average ? TBlockStatistic::Average : TBlockStatistic::Peak,
        vm::Trunc(samplesPerColumn),
        {.Capacity = 2 * static_cast<std::size_t>(columns),
         .SamplesToRead = samples,
         .Stop = options.Stop},
        progress);
    if (blocks.MaxValues.empty()) {
        bands.PaintBackground();
        return false;
    }
    const int mid = bands.Height() / 2;
    TBarPainter(
        columns, bands.Height(), style, options.StartSample, samples,
        [&](int x) {
            // The index follows the number of blocks read, not the capacity. MinValues is read at
            // the same index, so it must be as long as MaxValues.
            const std::size_t block = EntryOfColumn(blocks.MaxValues.size(), x, columns);
            return MonoBarRows(Headroom(blocks.MaxValues[block]), Headroom(blocks.MinValues[block]),
                               mid, options.AmplitudeScale);
        },
        true)
        .Paint(bands);
    progress.Progress(100);
    return true;
}

}  // namespace graphono
