// The skip scanner: finds short runs of near-silence inside the audio, as
// dropouts leave them.
#pragma once

#include <cstdint>

#include "app/document/vorimend_stream.h"
#include "vorimend/progress.h"

namespace vm {

// Replaces Stream's detection list with the skips found on its samples. A
// silence starts at a sample quieter than SampleMaximalValue and ends at the
// first sample louder than it; it is listed when its length (counted from two
// samples before its first quiet sample, or from 0 near the channel's start)
// lies strictly between the two lengths and IsSilentEnough holds for it.
// SilenceThreshold is a fraction from 0 to 1. Reports its progress at most
// every 250 ms and then lets the adapter service its messages. A NaN sample
// throws TBadSampleError (a NumericError) naming it.
void FindSkips(TVorimendStream& Stream, float SampleMaximalValue, int32_t MinimalSilenceLength,
               int32_t MaximalSilenceLength, double NotSilenceLevel, double SilenceThreshold,
               ProgressSink& progress);

// True when at most Trunc((End - Start) * SilenceThreshold) of the samples
// Start .. End - 1 are louder than NotSilenceLevel; an empty or reversed range
// holds. A range reaching outside the channel is a programming error and
// throws std::out_of_range.
bool IsSilentEnough(const TVorimendStream& Stream, int64_t Start, int64_t End,
                    double NotSilenceLevel, double SilenceThreshold);

}  // namespace vm
