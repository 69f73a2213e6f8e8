// How far a reading loop has come, as the percentage of what it set out to
// read. Progress sinks do not throttle, so only changed percentages are
// passed on.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "vorimend/numeric.h"
#include "vorimend/progress.h"

namespace graphono {

class TReadProgress {
  public:
    // `toRead` is counted in whatever unit the loop reads (samples, bytes).
    TReadProgress(int64_t toRead, vm::ProgressSink& sink) : toRead_(toRead), sink_(sink) {}

    // Counts `amount` more; true once everything to read is in. Until then
    // the percentage goes to the sink whenever it changed; the loop's owner
    // reports the end itself.
    bool Advance(std::size_t amount) {
        total_ += static_cast<int64_t>(amount);
        if (total_ >= toRead_) return true;
        const auto percent = static_cast<int32_t>(std::min<int64_t>(
            vm::Round(static_cast<double>(total_) / static_cast<double>(toRead_) * 100.0), 100));
        if (percent != last_) sink_.Progress(percent);
        last_ = percent;
        return false;
    }

  private:
    int64_t toRead_;
    vm::ProgressSink& sink_;
    int64_t total_ = 0;
    int32_t last_ = 0;
};

}  // namespace graphono
