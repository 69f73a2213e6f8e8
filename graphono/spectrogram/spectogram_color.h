// The colour rule of spectrograms, pictures and real-time displays alike:
// a magnitude's fourth root is the lightness, and it moves the hue round the
// circle from the start hue.
#pragma once

#include "graphono_types.h"

namespace graphono {

// The opaque colour of a bin of `magnitude`: m = the fourth root of the
// magnitude (double precision), hue = startHue + m / hueDivider taken modulo
// 1, saturation 1 and lightness m in the standard HSL model, each of red,
// green and blue rounded from its 0-to-1 value x 255. Silence is black, a
// magnitude of 1 white. Throws vm::NumericError for a hue divider of 0 and
// for a magnitude that is not a finite number.
TColor32 SpectogramColor(float magnitude, float startHue, float hueDivider);

}  // namespace graphono
