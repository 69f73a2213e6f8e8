// How far a reading loop has come, as the percentage of what it set out to
// read. Progress sinks do not throttle, so only changed percentages are
// passed on.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "vorimend/numeric.h"
#include "vorimend/progress.h"

namespace graphono {

// How far several loops reading parts of one range have come together, from
// any thread: the percentage of the whole range, passed on only when it grew.
class TSharedReadProgress {
  public:
    explicit TSharedReadProgress(int64_t toRead) : toRead_(toRead) {}

    void Advance(std::size_t amount, vm::ProgressSink& sink) {
        const int64_t total =
            total_.fetch_add(static_cast<int64_t>(amount)) + static_cast<int64_t>(amount);
        if (total >= toRead_) return;
        const int32_t percent = Percent(total, toRead_);
        if (percent <= last_.load()) return;
        // Passed on under the lock, so that no smaller figure overtakes it.
        std::lock_guard lock(passing_);
        if (percent <= last_.load()) return;
        last_.store(percent);
        sink.Progress(percent);
    }

    static int32_t Percent(int64_t total, int64_t toRead) {
        return static_cast<int32_t>(std::min<int64_t>(
            vm::Round(static_cast<double>(total) / static_cast<double>(toRead) * 100.0), 100));
    }

  private:
    const int64_t toRead_;
    std::atomic<int64_t> total_{0};
    std::atomic<int32_t> last_{0};
    std::mutex passing_;
};

class TReadProgress {
  public:
    // `toRead` is counted in whatever unit the loop reads (samples, bytes).
    // With `shared`, the loop reads a part of a larger range, and progress
    // is that range's, as `shared` counts it.
    TReadProgress(int64_t toRead, vm::ProgressSink& sink, TSharedReadProgress* shared = nullptr)
        : toRead_(toRead), sink_(sink), shared_(shared) {}

    // Counts `amount` more; true once everything to read is in. Until then
    // the percentage goes to the sink whenever it changed; the loop's owner
    // reports the end itself.
    bool Advance(std::size_t amount) {
        total_ += static_cast<int64_t>(amount);
        if (total_ >= toRead_) return true;
        if (shared_ != nullptr) {
            shared_->Advance(amount, sink_);
            return false;
        }
        const int32_t percent = TSharedReadProgress::Percent(total_, toRead_);
        if (percent != last_) sink_.Progress(percent);
        last_ = percent;
        return false;
    }

  private:
    int64_t toRead_;
    vm::ProgressSink& sink_;
    TSharedReadProgress* shared_;
    int64_t total_ = 0;
    int32_t last_ = 0;
};

}  // namespace graphono
