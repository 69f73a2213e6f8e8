/*
 * Draws one bar per column, with a peak of each channel on its own side of the middle. The range
 * is cut into blocks, their peaks are read, and the painter asks the callback for the rows of a
 * column. A read that gives no blocks paints the background instead, and 100 is then not reported
 * here.
 */
#include "graphono/render/waveform/pcm_stereo_picture.h"

#include <algorithm>

#include "graphono/analysis/block_statistics.h"
#include "graphono/analysis/sample_reader.h"
#include "graphono/render/waveform/bar_painter.h"
#include "graphono/render/work_picture.h"
#include "vorimend/numeric.h"

namespace graphono {

bool DrawPCMStereoPicture(const std::u16string& source, TPicture& target, int32_t width,
                          int32_t height, const TPCMPictureOptions& options,
                          vm::ProgressSink& progress) {
    TSampleReader reader(source, options.StartSample, 2);
    if (!reader.Opened()) return false;
    TWorkBands bands(target, width, height, options.Style.AALevel, options.Style.BackgroundColor);
    const int columns = bands.Width();
    // Spreading the blocks over the columns divides by columns - 1. The test stands after the
    // opening, so a source that does not open returns false whatever the width.
    if (columns == 1) throw vm::NumericError("Floating point division by zero");

    const int64_t samples = options.Samples > 0 ? options.Samples : reader.SourceFrames();
    // At least 1, so that a range shorter than the columns still has blocks of one sample: 300
    // samples over 400 columns make 300 blocks.
    const double samplesPerColumn =
        std::max(vm::CheckedDivide(static_cast<double>(samples), columns), 1.0);
    const TBlockStatistics peaks =
        ReadStereoPeaks(reader, vm::Trunc(samplesPerColumn),
                        {.Capacity = 2 * static_cast<std::size_t>(columns),
                         .SamplesToRead = samples,
                         .Stop = options.Stop},
                        progress);
    if (peaks.MaxValues.empty()) {
        bands.PaintBackground();
        return false;
    }
    const int mid = bands.Height() / 2;
    TBarPainter(
        columns, bands.Height(), options.Style, options.StartSample, samples,
        [&](int x) {
            const std::size_t block = EntryOfColumn(peaks.MaxValues.size(), x, columns);
            return StereoBarRows(StereoEntry(peaks.MaxValues[block], mid),
                                 StereoEntry(peaks.MinValues[block], mid), mid,
                                 options.AmplitudeScale);
        },
        true)
        .Paint(bands);
    progress.Progress(100);
    return true;
}

}  // namespace graphono
