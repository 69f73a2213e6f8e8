// The single-worker mono PCM waveform (modes 3 and 6): every column a bar
// from the highest to the lowest value of its run of samples, shaded from the
// top to the bottom colour; for short ranges the samples themselves as an
// anti-aliased line.
#pragma once

#include <cstdint>
#include <stop_token>
#include <string>

#include "graphono/render/picture.h"
#include "graphono/render/picture_style.h"
#include "vorimend/progress.h"

namespace graphono {

// The options value of the PCM renderers.
struct TPCMPictureOptions {
    TPictureStyle Style;
    int64_t StartSample = 0;
    // 0 or less: to the end of the source.
    int64_t Samples = 0;
    // Checked between blocks: once stop is requested the drawing ends with
    // DrawingStopped.
    std::stop_token Stop;
    // Mean of the positive and of the negative samples instead of the peaks.
    bool Average = false;
    // Line width of the line form; below 0.1 the supersampling factor is used.
    float PenSize = 0.0f;
    float AmplitudeScale = 1.0f;
    // Ranges up to this many samples are drawn as a line; 0 lets the range
    // and the width decide.
    int32_t ShortModeSamplesTreshold = 0;
};

// Opens `source` (a source name: "BASSCHANNEL:n", "POINTER:address,length"
// or a file), reads the range as a mono downmix and draws it into `target`,
// sized width x height. Percentages 0 to 100 go to `progress` as reading
// advances. False when the source did not open (the target is left
// untouched) or delivered no samples (the target shows the background).
// Throws vm::NumericError when a bar picture would have a single column, and
// DrawingStopped when asked to stop.
bool DrawPCMPicture(const std::u16string& source, TPicture& target, int32_t width, int32_t height,
                    const TPCMPictureOptions& options, vm::ProgressSink& progress);

}  // namespace graphono
