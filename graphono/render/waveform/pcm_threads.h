// The multi-threaded PCM waveforms. The columns renderers (modes 4 and 7
// mono, 10 stereo) let workers compute the columns and draw the picture
// themselves; the slice renderers (modes 5 and 8 mono, 11 stereo) let each
// worker draw a slice of the picture and paste the slices together. Workers
// read files and memory images only, each with a decoder of its own.
#pragma once

#include <cstdint>
#include <string>

#include "graphono/render/picture.h"
#include "graphono/render/waveform/pcm_picture.h"
#include "graphono/render/waveform/pcm_workers.h"

namespace graphono {

// The options of the multi-threaded renderers: the PCM options without the
// line form (PenSize and ShortModeSamplesTreshold are not read), the upper
// limit of workers, and where the workers' percentages go.
struct TPCMThreadsOptions : TPCMPictureOptions {
    // 0: one worker per processor.
    uint32_t ThreadCount = 0;
    // Receives each worker's percentage; none when null.
    TWorkerProgress* ThreadProgress = nullptr;
};

// Each draws the range into `target`, sized width x height. The workers
// share the samples and the columns as ShareWork says; with `Samples` 0
// or less they share the source from `StartSample` to its end. A host's
// channel is not read by the workers: the columns renderers then draw a flat
// line, the slice renderers nothing. False when the source did not open (the
// target is left untouched) or was a host's channel for a slice renderer.
// Throws vm::NumericError for a picture of a single work column, the
// failure of a worker that could not open the source, and DrawingStopped
// when asked to stop.
bool DrawPCMPictureThreads(const std::u16string& source, TPicture& target, int32_t width,
                           int32_t height, const TPCMThreadsOptions& options);
bool DrawPCMStereoPictureThreads(const std::u16string& source, TPicture& target, int32_t width,
                                 int32_t height, const TPCMThreadsOptions& options);
// No outline: the frame colours are not read.
bool DrawPCMPictureThreadBitmaps(const std::u16string& source, TPicture& target, int32_t width,
                                 int32_t height, const TPCMThreadsOptions& options);
bool DrawPCMStereoPictureThreadBitmaps(const std::u16string& source, TPicture& target,
                                       int32_t width, int32_t height,
                                       const TPCMThreadsOptions& options);

}  // namespace graphono
