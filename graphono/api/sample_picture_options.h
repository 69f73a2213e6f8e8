// The options object of the power renderers and of the real-time displays:
// one per request or display, owned by whoever made it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "graphono.h"

namespace graphono {

struct TSamplePictureOptions {
    std::u16string FileName;  // the source name
    int32_t Width = 0;
    int32_t Height = 0;
    TColor32 SampleLeft = 0;   // colour at the top of the waveform
    TColor32 SampleRight = 0;  // colour at the bottom of the waveform
    TColor32 SampleBackground = 0;
    double Amplitude = 0.0;          // vertical scale factor; 0 means none
    double AntiAliasingLevel = 0.0;  // supersampling factor; below 1 counts as 1
    // Receives (Progress, User) from a renderer that works alone.
    std::function<void(int32_t, uint64_t)> ProgressCallback;
    // Receives (ThreadID, Progress) from a worker.
    std::function<void(int32_t, int32_t)> PowerThreadBitmapProgressCallback;
    uint64_t User = 0;  // passed back to every callback
    // Drawn by the renderers that draw their own caption; the picture
    // requests leave it empty and draw theirs afterwards.
    std::u16string Caption;
    TColor32 CaptionColor = 0;
    int64_t StartSample = 0;
    int64_t Samples = 0;  // 0 or less: to the end of the source
    int32_t ThreadID = 0;
    int32_t Frame = 0;  // 1 or more draws the outline
    TColor32 FrameTopColor = 0;
    TColor32 FrameBottomColor = 0;
    TColor32 CenterLineColor = 0;
    int32_t CenterLine = 0;  // 0 none, 1 behind the waveform, 2 in front
    TColorCallback ColorCallback = nullptr;
    int32_t WASAPIOutputDevice = 0;
    uint32_t ThreadCount = 0;  // upper limit of workers; 0: one per processor
};

}  // namespace graphono
