// The distortion scanner: finds short stretches where the waveform jumps away
// sharply between two samples and later comes back near where it was.
#pragma once

#include <cstdint>

#include "app/document/vorimend_stream.h"
#include "vorimend/progress.h"

namespace vm {

// Replaces Stream's detection list with the distortions found on its samples,
// in the order of their positions. Each record holds the first damaged sample
// and the sample before it, the sample that came back near that one and the
// sample after it. Reports its progress (running across all channels of the
// file) at most every 250 ms and then lets the adapter service its messages.
// A NaN sample, or a jump or forward sum too large for a 32-bit float, throws
// TBadSampleError (a NumericError) naming the sample.
void FindDistortions(TVorimendStream& Stream, float CheckSampleDifference,
                     int32_t ForwardCheckSampleCount, float ForwardCheckSampleSumDifference,
                     float CheckSampleDifferenceContinue, int32_t MaxDistortionLength,
                     ProgressSink& progress);

}  // namespace vm
