/*
 * Closes the gap left by a skip directly in each channel's buffer and hides the seam by
 * overwriting a few samples around it with a straight line. The record is checked against all
 * channels first; after that each channel is moved, shortened, smoothed and has its records
 * shifted before the next one begins. Reading a channel's own values for a record goes through a
 * bounds check that throws.
 */
#include "app/repair/skip_repair.h"

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

#include "vorimend/numeric.h"

namespace vm {

namespace {

// The join is smoothed from SpliceBefore samples before it to SpliceAfter
// samples after it; the line runs from the first of them toward the sample
// SpliceBefore after the join, a tenth of their difference per sample.
constexpr int64_t SpliceBefore = 3;
constexpr int64_t SpliceLength = 10;
constexpr int64_t SpliceAfter = SpliceLength - SpliceBefore - 1;

float SampleAt(const TVorimendStream& stream, int64_t index) {
    if (index < 0 || index >= stream.SampleCount())
        throw std::out_of_range("sample " + std::to_string(index) + " is outside the channel");
    return stream.SampleData[index];
}

void SmoothSplice(TVorimendStream& stream, int64_t join) {
    if (join - SpliceBefore < 0 || join + SpliceAfter >= stream.SampleCount()) return;
    float* s = stream.SampleData + (join - SpliceBefore);
    // Both ends are read before the loop overwrites them. With a = 0.5 and b = 0.1 the step is
    // 0.04 and the tenth sample becomes 0.14.
    const float a = s[0];
    const float b = s[2 * SpliceBefore];
    const float step = std::fabs(ToSingle((double(a) - b) / SpliceLength));
    for (int64_t j = 0; j < SpliceLength; ++j)
        s[j] = ToSingle(a > b ? a - double(step) * j : a + double(step) * j);
}

}  // namespace

void CutOutSkip(TVorimendFile& File, int32_t ChannelIndex, int32_t SkipIndex) {
    // A copy, since the loop below shifts this very record while its positions are still needed
    // for the remaining channels.
    const TSamplePoints skip = File.Streams.at(size_t(ChannelIndex))->Distortions->Get(SkipIndex);
    const int64_t len = skip.PositionEnd - skip.PositionStart;
    for (const auto& stream : File.Streams)
        if (skip.PositionStart < 0 || len < 0 || skip.PositionEnd > stream->SampleCount())
            throw std::out_of_range("the skip lies outside the channel");

    for (const auto& stream : File.Streams) {
        const int64_t movedBytes = stream->SampleDataSize - skip.PositionEnd * 4;
        if (movedBytes > 0)
            std::memmove(stream->SampleData + skip.PositionStart,
                         stream->SampleData + skip.PositionEnd, size_t(movedBytes));
        // Shortened before smoothing, whose bound check is meant for the new length.
        stream->SampleDataSize -= len * 4;
        SmoothSplice(*stream, skip.PositionStart);

        TSamplePointsList& list = *stream->Distortions;
        // After cutting 1000 to 1500, a record starting at 3000 starts at 2500.
        for (int32_t i = SkipIndex; i < list.Count(); ++i) {
            TSamplePoints moved = list.Get(i);
            moved.PositionStart -= len;
            moved.PositionEnd -= len;
            list.Put(i, moved);
        }
    }
}

TSamplePoints ChannelSamplePoints(const TVorimendStream& Stream, const TSamplePoints& Record) {
    TSamplePoints own = Record;
    own.PositionStartValue = SampleAt(Stream, Record.PositionStart);
    // The end must be an existing sample here, whereas CutOutSkip also accepts an end equal to the
    // sample count.
    own.PositionEndValue = SampleAt(Stream, Record.PositionEnd);
    return own;
}

}  // namespace vm
