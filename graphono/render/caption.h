// The caption of a waveform picture: a line of text in its lower left corner.
#pragma once

#include <string_view>

#include "platform/draw/bitmap32.h"

namespace graphono {

// Draws `text` (UTF-8) 10 pixels from the left edge with its box's bottom 8
// pixels above the picture's bottom edge, in 10-point bold "Tahoma" (or the
// closest face there is), smoothed by drawing it 16 times larger and blending
// the reduced coverage in `color` with the colour's alpha. On a picture lower
// than the text plus 8 pixels the text starts above the top and is clipped.
void DrawCaption(vm::draw::Bitmap32& picture, std::string_view text, vm::draw::Color32 color);

}  // namespace graphono
