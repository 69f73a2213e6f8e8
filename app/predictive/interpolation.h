// Least-squares autoregressive interpolation: the samples of a damaged
// stretch are replaced by the values that make the prediction errors of an
// autoregressive model, over the stretch and the model's reach on both
// sides, as small as they can be. The model is fitted to the undamaged
// samples around the stretch.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "app/predictive/settings.h"
#include "app/predictive/stretch.h"

namespace vm::predictive {

// The rebuilt values of every sample of `group` (stretches in order, each
// closer to the next than the model's reach, so that they are solved
// together), in that order. `damaged` lists every stretch of the channel in
// order: their samples are left out of the model's fit. A sample that was
// clipped (`clip`) is kept at or beyond its clip level. Where no model can be
// fitted, the samples keep their values. Nothing when the solve gives no
// values to trust: it fails, or what it rebuilds peaks far above the samples
// around the group (and above the level of its clipped samples) — a
// near-singular system gives values far off the true signal.
std::optional<std::vector<float>> Interpolate(std::span<const float> channel,
                                              std::span<const Stretch> group,
                                              std::span<const Stretch> damaged,
                                              const ClipLevels& clip, const Settings& settings);

// The group rebuilt once more, from a model fitted to the whole of its
// surroundings in `estimate` (the channel with every stretch rebuilt once by
// Interpolate), which reads the samples around the group there too; the
// group's samples as found, and the clip levels, come from `channel`, and
// `damaged` lists every stretch of the channel, as for Interpolate. A
// first rebuild of clipping is fitted to what survived of the peaks, which
// leaves the model short of their strength; with the rebuilt peaks in its
// fit, and a higher order for the long runs of heavy clipping, the model
// follows them better. Nothing where the first rebuild should stand: no
// model, a failed solve, or a runaway as Interpolate judges one.
std::optional<std::vector<float>> InterpolateAgain(
    std::span<const float> channel, std::span<const float> estimate, std::span<const Stretch> group,
    std::span<const Stretch> damaged, const ClipLevels& clip, const Settings& settings);

// The click `s` with its end moved on past a tail that rings on after what
// the detector marked: a damped ringing is predictable by itself, so its
// errors fade out before the click does. With the marked part rebuilt, what
// is left of the tail stands out in the prediction errors after it, and is
// taken in; a few rounds follow a long tail.
Stretch WithTail(std::span<const float> channel, const Stretch& s, std::span<const Stretch> damaged,
                 const ClipLevels& clip, const Settings& settings);

}  // namespace vm::predictive
