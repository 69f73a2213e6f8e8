// The power description of a range: a compact overview of long recordings
// that the power renderers draw instead of raw peaks. The range is mixed to
// stereo; long ranges give one pair of values per block of 256 frames, from
// the low half of each channel's spectrum, short ones a pair per frame.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "graphono/analysis/share_pieces.h"
#include "vorimend/progress.h"

namespace graphono {

// Ranges of fewer frames are described frame by frame (the short form);
// from this length on, block by block (the long form).
inline constexpr int64_t PowerLongFormFrames = 32000;

struct TPowerRange {
    int64_t StartSample = 0;
    // 0 or less: to the end of the source.
    int64_t Samples = 0;
    // Checked before every read: once stop is requested, reading ends with
    // DrawingStopped.
    std::stop_token Stop;
};

// Reads the range of `source` (a source name, source/audio_source.h) into a
// power array of pairs: entry 2i belongs above the centre line, entry 2i + 1
// below it.
// - Long form, per 256 frames: the sums of the magnitudes of spectrum bins 0
//   to 63 of the left and of the right channel, each times 64.
// - Short form, per frame: with v the mean of left and right, (v x 255, 0)
//   when v is positive, else (0, |v| x 255).
// The array's room follows the range's length (two entries a frame, or a
// quarter more than two a block); reading ends when it is full, when the
// range has been read or when the source ends. Percentages of the range go to
// `progress` when they change, up to the last read. Nothing when the source
// did not open; an empty array when it delivered nothing.
std::optional<std::vector<float>> BuildPowerData(const std::u16string& source,
                                                 const TPowerRange& range,
                                                 vm::ProgressSink& progress);

// A worker's share of a power picture, read in pieces (share_pieces.h).
struct TPowerShare {
    TSharePieces<std::vector<float>>* Pieces = nullptr;
    int Owner = 0;
    // Takes the share's percentages, from whichever worker's thread reads;
    // none when empty.
    std::function<void(int32_t percent)> Progress;
};

// As above, for share `share.Owner` of a worker picture: the long form is
// read in pieces of whole blocks, which another worker may take; the
// percentages go to `share.Progress`.
std::optional<std::vector<float>> BuildPowerData(const std::u16string& source,
                                                 const TPowerRange& range,
                                                 const TPowerShare& share);

}  // namespace graphono
