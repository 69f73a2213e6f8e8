// The options value of the power renderers and of the real-time displays:
// one per request or display, owned by whoever made it. Their look is the
// shared picture style: its top, bottom and background colours are the
// power renderers' SampleLeft, SampleRight and SampleBackground, its AALevel
// their AntiAliasingLevel (below 1 counts as 1). Progress goes to the
// progress sink the renderer is given, not through these options.
#pragma once

#include <cstdint>
#include <stop_token>
#include <string>

#include "graphono/render/picture_style.h"

namespace graphono {

struct TSamplePictureOptions {
    std::u16string FileName;  // the source name
    int32_t Width = 0;
    int32_t Height = 0;
    TPictureStyle Style;
    double Amplitude = 0.0;  // vertical scale factor; 0 means none
    // Drawn by the renderers that draw their own caption; the picture
    // requests leave it empty and draw theirs afterwards.
    std::u16string Caption;
    TColor32 CaptionColor = 0;
    int64_t StartSample = 0;
    int64_t Samples = 0;  // 0 or less: to the end of the source
    int32_t ThreadID = 0;
    int32_t WASAPIOutputDevice = 0;
    uint32_t ThreadCount = 0;  // upper limit of workers; 0: one per processor
    // Checked between blocks, by the workers too: once stop is requested the
    // drawing ends with DrawingStopped.
    std::stop_token Stop;
};

}  // namespace graphono
