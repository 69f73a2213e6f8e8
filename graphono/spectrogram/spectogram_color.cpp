#include "graphono/spectrogram/spectogram_color.h"

#include <cmath>

#include "platform/draw/bitmap32.h"
#include "vorimend/numeric.h"

namespace graphono {

namespace {

// One of red, green, blue of the HSL model: `t` is the hue shifted by a third
// of the circle for red, not at all for green, back by a third for blue.
double HueChannel(double p, double q, double t) {
    if (t < 0.0) t += 1.0;
    if (t > 1.0) t -= 1.0;
    if (t < 1.0 / 6.0) return p + (q - p) * 6.0 * t;
    if (t < 1.0 / 2.0) return q;
    if (t < 2.0 / 3.0) return p + (q - p) * (2.0 / 3.0 - t) * 6.0;
    return p;
}

uint32_t Byte(double value) {
    return static_cast<uint32_t>(vm::Round(value * 255.0));
}

}  // namespace

TColor32 SpectogramColor(float magnitude, float startHue, float hueDivider) {
    const double m = vm::CheckedFinite(std::sqrt(std::sqrt(static_cast<double>(magnitude))));
    double hue = static_cast<double>(startHue) + vm::CheckedDivide(m, hueDivider);
    // Modulo 1: the integer part is dropped. Flooring rather than cutting
    // toward zero keeps a hue below 0 (a negative start or divider) on the
    // circle as well.
    hue -= std::floor(hue);
    // Lightness beyond 1 (a magnitude above full scale, which sums of
    // components reach) is white, where the model would leave 0 to 255.
    const double lightness = m < 1.0 ? m : 1.0;
    constexpr double saturation = 1.0;
    const double q = lightness < 0.5 ? lightness * (1.0 + saturation)
                                     : lightness + saturation - lightness * saturation;
    const double p = 2.0 * lightness - q;
    return vm::draw::Argb(255, Byte(HueChannel(p, q, hue + 1.0 / 3.0)), Byte(HueChannel(p, q, hue)),
                          Byte(HueChannel(p, q, hue - 1.0 / 3.0)));
}

}  // namespace graphono
