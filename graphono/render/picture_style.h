// How a waveform looks, whichever renderer family draws it: its colours, the
// outline and centre line, the supersampling, and the host's chance to
// recolour each column.
#pragma once

#include <cstdint>

#include "graphono_types.h"

namespace graphono {

struct TPictureStyle {
    TColor32 BackgroundColor = 0;
    TColor32 TopColor = 0;     // at the top of each column
    TColor32 BottomColor = 0;  // at its bottom
    TColor32 FrameTopColor = 0;
    TColor32 FrameBottomColor = 0;
    TColor32 CenterLineColor = 0;
    // 1 or more: outline the waveform in the frame colours.
    int32_t Frame = 0;
    // 0 none, 1 behind the waveform, 2 in front of it.
    int32_t CenterLine = 0;
    // 2 or more: drawn this many times larger and reduced at the end.
    int32_t AALevel = 1;
    // May change the six colours per column; null for none.
    TColorCallback ColorCallback = nullptr;
    // Passed back to the colour callback.
    uint64_t User = 0;
};

}  // namespace graphono
