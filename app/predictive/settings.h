// The predictive method's settings, with their defaults beside what each
// one does. They hold for any recording: the method needs no calibration.
#pragma once

#include <cstdint>

namespace vm::predictive {

struct Settings {
    // The model: coefficients, and the samples each block fits them to.
    int32_t order = 32;
    int32_t blockLength = 4096;
    // A sample is suspicious when its two-sided prediction error exceeds
    // this many times the local noise level: those errors' median absolute
    // deviation, scaled to a standard deviation, over a window around it.
    double threshold = 10.0;
    // A click is a suspicious stretch whose two-sided error reaches this
    // many times the noise level, or one with at least this many suspicious
    // samples.
    double peakThreshold = 14.0;
    int32_t fewestSuspicious = 8;
    // Where a click starts and ends: the first sample whose forward error,
    // and the last whose backward error, exceeds this many times the
    // forward errors' noise level.
    double edgeThreshold = 10.0;
    int32_t noiseWindow = 2048;
    int32_t noiseHop = 256;
    // Suspicious samples closer than this belong to one click: the errors
    // of a long click that rings smoothly mark little but its two ends.
    int32_t joinGap = 48;
    // Samples kept as part of a click on either side of what the errors mark.
    int32_t margin = 2;
    // The longest stretch rebuilt by interpolation; longer ones are rebuilt
    // as the specified method rebuilds them.
    int32_t longestInterpolated = 400;
    // Undamaged samples on each side that a stretch's own model is fitted to,
    // at 44.1 kHz: a repair takes as much time's worth at other rates (the
    // search, which knows no rate, takes the samples as they are).
    int32_t context = 1024;
    // The order of the model a clipped stretch is rebuilt with once more,
    // fitted to its surroundings with every stretch there rebuilt once.
    int32_t refitOrder = 96;
    // Runs of at least this many samples held at the channel's extreme are
    // clipping.
    int32_t shortestClipRun = 3;
};

}  // namespace vm::predictive
