#include "app/detect/skip_scanner.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "app/detect/scan_loop.h"
#include "vorimend/numeric.h"

namespace vm {

namespace {

int64_t Percent(int64_t i, int64_t N) {
    return Round(CheckedDivide(double(i), double(N)) * 100.0);
}

}  // namespace

bool IsSilentEnough(const TVorimendStream& Stream, int64_t Start, int64_t End,
                    double NotSilenceLevel, double SilenceThreshold) {
    const int64_t count = End - Start;
    if (count <= 0) return true;
    if (Start < 0 || End > Stream.SampleCount())
        throw std::out_of_range("silence test of samples " + std::to_string(Start) + " to " +
                                std::to_string(End) + " outside the channel");
    const int64_t allowed = Trunc(CheckedFinite(double(count) * SilenceThreshold));
    const float* s = Stream.SampleData;
    int64_t loud = 0;
    for (int64_t k = Start; k < End; ++k) {
        const double level = std::fabs(double(s[k]));
        if (level > NotSilenceLevel) {
            if (++loud > allowed) return false;
        } else if (std::isnan(level)) {
            ThrowInvalidSample(Stream, k);
        }
    }
    return true;
}

void FindSkips(TVorimendStream& Stream, float SampleMaximalValue, int32_t MinimalSilenceLength,
               int32_t MaximalSilenceLength, double NotSilenceLevel, double SilenceThreshold,
               ProgressSink& progress) {
    TScanTicker ticker(progress);
    TSamplePointsList& list = *Stream.Distortions;
    list.Clear();
    list.SetCapacity(DetectionReserve);

    const float* s = Stream.SampleData;
    const int64_t N = Stream.SampleCount() - 2;
    // A float's magnitude is exact in either precision, so comparing in float
    // is comparing in double; in float the loud stretches vectorize.
    const float quiet = SampleMaximalValue;
    // NaN samples count as quiet, so that they reach the check.
    const auto quietAt = [s, quiet](int64_t k) { return !(std::fabs(s[k]) >= quiet); };

    int64_t i = 0;
    while (i < N) {
        // Loud samples start nothing: pass over them in one go, up to the next
        // quiet one or the next clock read.
        const int64_t next =
            PassOver(ticker, i, N, quietAt, [N](int64_t at) { return Percent(at, N); });
        if (next > i) {
            i = next;
            continue;
        }
        if (std::isnan(s[i])) ThrowInvalidSample(Stream, i);

        // The record starts two samples before the first quiet one, but never
        // before the channel: a silence from sample 0 or 1 starts at 0.
        const int64_t start = i > 1 ? i - 2 : 0;
        const float startValue = i > 0 ? s[i - 1] : s[0];
        int64_t k = 0;
        bool ended = false;
        for (; i + k < N; ++k) {
            if (k > int64_t(MaximalSilenceLength)) break;
            const float level = std::fabs(s[i + k]);
            if (level > quiet) {
                ended = true;
                break;
            }
            if (std::isnan(level)) ThrowInvalidSample(Stream, i + k);
        }
        if (ended) {
            const int64_t end = i + k;
            const int64_t length = end - start;
            if (length > int64_t(MinimalSilenceLength) && length < int64_t(MaximalSilenceLength) &&
                IsSilentEnough(Stream, start, end, NotSilenceLevel, SilenceThreshold))
                list.Add({start, startValue, end, s[end]});
            // Listed or not, the silence is not looked at again.
            i = end;
        } else {
            ++i;
        }
        if (ticker.Due(1 + k)) ticker.Show(Percent(i, N));
    }
}

}  // namespace vm
