// Pieces shared by the scan loops: the progress display and the search for
// the next sample that needs a closer look.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "app/document/vorimend_stream.h"
#include "vorimend/numeric.h"
#include "vorimend/progress.h"

namespace vm {

// Room reserved in a detection list before a scan: typical results need no
// regrowth.
inline constexpr size_t DetectionReserve = 1000;

// Progress of a scan loop. Reading the clock for every sample would cost more
// than the sample's own work, so the loop hands in the amount of work done and
// the clock is read only once every few thousand samples of it; a display is
// due when more than 250 ms passed since the last one.
class TScanTicker {
  public:
    explicit TScanTicker(ProgressSink& sink);

    // Samples of work left before the next clock read; always at least 1.
    int64_t Budget() const { return FUntilClock; }
    // Counts `samples` samples of work; true when a display is due now.
    bool Due(int64_t samples) {
        FUntilClock -= samples;
        return FUntilClock <= 0 && ClockDue();
    }
    // Shows the percentage, remembers the time and services the message queue.
    void Show(int64_t percent);

  private:
    bool ClockDue();

    ProgressSink& FSink;
    int64_t FUntilClock;
    uint32_t FLastDisplay;
    uint32_t FNow = 0;
};

// The first k in [from, to) for which hit(k) holds, or `to`. Most samples are
// no hit, so blocks of them are tested without a branch per sample, which
// lets the compiler use vector instructions; hit must be cheap and free of
// side effects.
template <typename Hit>
inline int64_t FirstHit(int64_t from, int64_t to, Hit hit) {
    constexpr int64_t Block = 16;
    int64_t k = from;
    for (; k + Block <= to; k += Block) {
        bool any = false;
        for (int64_t m = 0; m < Block; ++m) any |= hit(k + m);
        if (any) break;
    }
    for (; k < to; ++k)
        if (hit(k)) return k;
    return to;
}

// Ends the scan of `stream` with `error`'s text, at sample `sample`.
[[noreturn]] void ThrowBadSample(const NumericError& error, const TVorimendStream& stream,
                                 int64_t sample);

// A NaN compares as neither quiet nor loud, near nor far: such a sample ends
// the scan with an invalid-operation error instead of a silent guess.
[[noreturn]] void ThrowInvalidSample(const TVorimendStream& stream, int64_t sample);

// Passes over the samples from `at` on that need no closer look, up to the
// next one that does or the next clock read, and shows the progress of the
// new position when a display is due. Returns that position: `at` itself
// when sample `at` needs a look.
template <typename Hit, typename PercentAt>
inline int64_t PassOver(TScanTicker& ticker, int64_t at, int64_t end, Hit hit,
                        PercentAt percentAt) {
    const int64_t next = FirstHit(at, std::min(end, at + ticker.Budget()), hit);
    if (next > at && ticker.Due(next - at)) ticker.Show(percentAt(next));
    return next;
}

}  // namespace vm
