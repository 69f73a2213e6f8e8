// The single-worker stereo PCM waveform (mode 9): every column a bar whose
// upper half is the left channel's peak and whose lower half is the right
// channel's, shaded from the top to the bottom colour.
#pragma once

#include <cstdint>
#include <string>

#include "graphono/render/picture.h"
#include "graphono/render/waveform/pcm_picture.h"
#include "vorimend/progress.h"

namespace graphono {

// Opens `source`, reads the range as a two-channel mix and draws it into
// `target`, sized width x height; percentages go to `progress` as reading
// advances. Reads the options' style, range, stop token and amplitude scale
// (there is no line form and no average). False when the source did not
// open (the target is left untouched) or delivered no samples (the target
// shows the background). Throws vm::NumericError for a work picture of a
// single column, and DrawingStopped when asked to stop.
bool DrawPCMStereoPicture(const std::u16string& source, TPicture& target, int32_t width,
                          int32_t height, const TPCMPictureOptions& options,
                          vm::ProgressSink& progress);

}  // namespace graphono
