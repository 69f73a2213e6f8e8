// The power renderers (modes 0, 1 and 2): an overview of a range drawn from
// its power data (analysis/power_data.h). The left channel's values rise
// above the centre line and the right channel's hang below it, each column
// shaded from the top to the bottom colour; a column whose values are both 0
// shows the background. Pictures are options.Width x options.Height, drawn
// AALevel times larger (2 or more) and reduced.
#pragma once

#include <string>

#include "graphono/render/picture.h"
#include "graphono/render/power/sample_picture_options.h"
#include "graphono/render/worker_progress.h"
#include "vorimend/progress.h"

namespace graphono {

// Mode 0: builds the power data on the calling thread, draws them and, when
// the options carry one, the caption. Reading's percentages and a final 100
// go to `progress`. False, with `target` untouched, when the source did not
// open or delivered nothing. Throws DrawingStopped when asked to stop, and
// vm::NumericError when a colour callback would have to place a picture of a
// single column.
bool DrawPowerPicture(const std::u16string& source, TPicture& target,
                      const TSamplePictureOptions& options, vm::ProgressSink& progress);

// Mode 1: workers build the power data of consecutive shares of the range
// (worker_share.h) and fill the picture's columns from them; the calling
// thread then draws. No progress is reported. A worker whose data fall short
// of its columns, or that has a single column, leaves its columns blank.
// Only files and memory sources: a host's channel or a source that does not
// open draws nothing and gives false. Throws when a worker could not open
// the source, when the work picture has a single column, and as mode 0.
bool DrawPowerPictureThreads(const std::u16string& source, TPicture& target,
                             const TSamplePictureOptions& options);

// Mode 2: each worker draws its share as mode 0 draws a picture, without
// outline or amplitude scaling, into a slice as wide as its columns; the
// slices stand side by side at their columns, and columns no slice covers
// show the background. Each worker's percentages go to `progress` under its
// number, a final 100 included. Sources and failures as mode 1.
bool DrawPowerPictureThreadBitmaps(const std::u16string& source, TPicture& target,
                                   const TSamplePictureOptions& options, TWorkerProgress& progress);

}  // namespace graphono
