// Reading a source into the values a waveform is painted from: per block of
// samples its peaks or its averages, or, for short ranges, the samples
// themselves. The buffers stay small whatever range is asked for: at most
// `capacity` entries, and blocks are read in bounded pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stop_token>
#include <vector>

#include "graphono/analysis/read_progress.h"
#include "graphono/analysis/sample_reader.h"
#include "vorimend/progress.h"

namespace graphono {

enum class TBlockStatistic {
    // Largest positive and most negative sample; 0 where there is none.
    Peak,
    // Means of the positive and of the negative samples; zeros count for
    // neither, and a mean over no samples is 0.
    Average,
};

// One entry per block read, in reading order; both arrays have one length.
struct TBlockStatistics {
    std::vector<float> MaxValues;
    std::vector<float> MinValues;
};

// What a reading loop needs to know besides the reader.
struct TReadLimits {
    // Entries to fill at most.
    std::size_t Capacity = 0;
    // Reading stops once this many samples have come in; progress is
    // measured against it.
    int64_t SamplesToRead = 0;
    // Checked before every read: once stop is requested, reading ends with
    // DrawingStopped.
    std::stop_token Stop;
    // When set, the loop reads a part of a larger range and reports that
    // range's progress, as counted here.
    TSharedReadProgress* SharedProgress = nullptr;
};

// Reads consecutive blocks of `blockSamples` mono samples (the last one
// shorter at the source's end) until the arrays hold `Capacity` entries, the
// samples to read have come in or the source ends. After each block the
// percentage of the samples to read goes to `progress` when it changed.
TBlockStatistics ReadBlockStatistics(TSampleReader& reader, TBlockStatistic statistic,
                                     int64_t blockSamples, const TReadLimits& limits,
                                     vm::ProgressSink& progress);

// Reads consecutive blocks of `blockFrames` interleaved left/right frames
// from a two-channel reader. Each block yields, per channel, the sample of
// largest magnitude with its sign: MaxValues holds the left channel's,
// MinValues the right one's. The last block is cut to the frames still
// missing from `SamplesToRead` (counted in frames), so nothing past the
// range is read; otherwise as ReadBlockStatistics.
TBlockStatistics ReadStereoPeaks(TSampleReader& reader, int64_t blockFrames,
                                 const TReadLimits& limits, vm::ProgressSink& progress);

// Reads the samples themselves, at most `Capacity` of them, with progress as
// above after each piece read.
std::vector<float> ReadSampleValues(TSampleReader& reader, const TReadLimits& limits,
                                    vm::ProgressSink& progress);

}  // namespace graphono
