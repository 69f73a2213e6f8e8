// The single-worker mono PCM waveform (modes 3 and 6): every column a bar
// from the highest to the lowest value of its run of samples, shaded from the
// top to the bottom colour; for short ranges the samples themselves as an
// anti-aliased line.
#pragma once

#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>

#include "graphono.h"
#include "graphono/render/picture.h"

namespace graphono {

struct TPCMPictureArgs {
    TColor32 BackgroundColor = 0;
    TColor32 TopColor = 0;
    TColor32 BottomColor = 0;
    // 2 or more: drawn this many times larger and reduced at the end.
    int32_t AALevel = 1;
    int64_t StartSample = 0;
    // 0 or less: to the end of the source.
    int64_t Samples = 0;
    // Receives percentages 0 to 100 as reading advances; may be empty.
    std::function<void(int32_t percent)> Progress;
    // Checked between blocks: once stop is requested the drawing ends with
    // DrawingStopped.
    std::stop_token Stop;
    uint64_t User = 0;
    // Mean of the positive and of the negative samples instead of the peaks.
    bool Average = false;
    // Line width of the line form; below 0.1 the supersampling factor is used.
    float PenSize = 0.0f;
    TColor32 FrameTopColor = 0;
    TColor32 FrameBottomColor = 0;
    // 1 or more: outline the waveform in the frame colours.
    int32_t Frame = 0;
    float AmplitudeScale = 1.0f;
    TColor32 CenterLineColor = 0;
    // 0 none, 1 behind the bars, 2 in front of them.
    int32_t CenterLine = 0;
    // Ranges up to this many samples are drawn as a line; 0 lets the range
    // and the width decide.
    int32_t ShortModeSamplesTreshold = 0;
    TColorCallback ColorCallback = nullptr;
};

// Opens `source` (a source name: "BASSCHANNEL:n", "POINTER:address,length"
// or a file), reads the range as a mono downmix and draws it into `target`,
// sized width x height. False when the source did not open (the target is
// left untouched) or delivered no samples (the target shows the background).
// Throws vm::NumericError when a bar picture would have a single column, and
// DrawingStopped when asked to stop.
bool DrawPCMPicture(const std::u16string& source, TPicture& target, int32_t width, int32_t height,
                    const TPCMPictureArgs& args);

}  // namespace graphono
