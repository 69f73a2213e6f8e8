#include "app/detect/scan_loop.h"

#include <time.h>

#include "app/detect/bad_sample_error.h"

namespace vm {

namespace {

constexpr int64_t ClockEvery = 4096;  // samples of work between two clock reads
constexpr uint32_t DisplayEveryMs = 250;

// Milliseconds since an arbitrary start, as a 32-bit count that wraps; only
// differences of two counts are used.
uint32_t Ticks() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000u +
                                 static_cast<uint64_t>(now.tv_nsec) / 1000000u);
}

}  // namespace

TScanTicker::TScanTicker(ProgressSink& sink)
    : FSink(sink), FUntilClock(ClockEvery), FLastDisplay(Ticks()) {}

bool TScanTicker::ClockDue() {
    FUntilClock = ClockEvery;
    FNow = Ticks();
    // Unsigned difference, so that the wrap of the count does no harm.
    return static_cast<uint32_t>(FNow - FLastDisplay) > DisplayEveryMs;
}

void TScanTicker::Show(int64_t percent) {
    FSink.Progress(static_cast<int>(percent));
    FLastDisplay = FNow;
    FSink.ServiceMessages();
}

void ThrowBadSample(const NumericError& error, const TVorimendStream& stream, int64_t sample) {
    throw TBadSampleError(error.what(), stream.ChannelNumber, sample);
}

void ThrowInvalidSample(const TVorimendStream& stream, int64_t sample) {
    ThrowBadSample(NumericError("Invalid floating point operation"), stream, sample);
}

}  // namespace vm
