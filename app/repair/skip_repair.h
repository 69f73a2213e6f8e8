// Repairing skips by cutting them out of every channel, and the per-channel
// view of a skip that the reconstruction on all channels uses.
#pragma once

#include <cstdint>

#include "app/document/sample_points.h"
#include "app/document/vorimend_file.h"
#include "app/document/vorimend_stream.h"

namespace vm {

// Removes the stretch of the skip at SkipIndex of channel ChannelIndex's list
// from every channel of the file, at that record's positions, and lowers
// every SampleDataSize by its length; the memory blocks, their headers and
// the decoding streams stay as they are. The join is smoothed with a straight
// line over the ten samples around it where all of them lie inside the
// shortened channel (a skip at the very start or end has nothing to join).
// In every channel's list the records from SkipIndex on move left by the
// skip's length, the cut record itself included; the caller deletes it.
// Throws std::out_of_range for an index outside the lists or a record
// outside the channels, before anything changes.
void CutOutSkip(TVorimendFile& File, int32_t ChannelIndex, int32_t SkipIndex);

// Record with its two values replaced by the channel's current samples at
// PositionStart and PositionEnd.
TSamplePoints ChannelSamplePoints(const TVorimendStream& Stream, const TSamplePoints& Record);

}  // namespace vm
