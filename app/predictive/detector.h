// Finds clicks and clipping on one channel.
//
// Clicks: each block gets an autoregressive model; where a sample's
// two-sided prediction error (from the samples on both sides) stands out
// from the local noise level (the errors' median absolute deviation around
// it), something was added that the model cannot explain. The forward error
// marks where a click starts, the backward error (predicting each sample
// from the ones after it) where it ends; a margin on both sides covers the
// click's faint edges.
//
// Clipping: runs of equal samples at the channel's extremes.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "app/predictive/settings.h"
#include "app/predictive/stretch.h"

namespace vm::predictive {

// The noise level of prediction errors given as magnitudes (reordered):
// their median as the standard deviation of Gaussian noise with that median,
// and never below the level of the quietest recordings' own quantisation.
double NoiseLevel(std::vector<float>& magnitudes);

// The levels of the runs of at least settings.shortestClipRun equal samples
// at (within 1 % of) the channel's highest and lowest values, when there are
// at least three such runs; otherwise no clipping.
ClipLevels FindClipLevels(std::span<const float> channel, const Settings& settings);

// The stretches that start in channel[from .. to), looking at the samples
// around that part as far as it needs; parts can be searched side by side
// and their results put together with Joined().
std::vector<Stretch> FindStretches(std::span<const float> channel, int64_t from, int64_t to,
                                   const ClipLevels& clip, const Settings& settings);

}  // namespace vm::predictive
