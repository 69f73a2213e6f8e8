#include "app/detect/distortion_scanner.h"

#include <algorithm>
#include <cmath>

#include "app/detect/scan_loop.h"
#include "vorimend/numeric.h"

namespace vm {

namespace {

// The step between two consecutive samples as a 32-bit float. Taking the
// difference in double precision and rounding it to float gives exactly this:
// a double carries more than twice a float's digits, so rounding twice never
// differs from rounding once. In float the quiet stretches vectorize.
inline float Step(const float* s, int64_t k) {
    return std::fabs(s[k] - s[k + 1]);
}

// Of the pair of samples k, k + 1 whose step failed, the one to blame: one
// that is no finite number, else the one farther from zero.
int64_t BadOfPair(const float* s, int64_t k) {
    if (!std::isfinite(s[k])) return k;
    if (!std::isfinite(s[k + 1])) return k + 1;
    return std::fabs(s[k + 1]) > std::fabs(s[k]) ? k + 1 : k;
}

// The steps looked at closely are checked: a NaN sample or a step beyond the
// float range ends the scan there. Only candidates get here, so the check
// costs the quiet stretches nothing.
float CheckedStep(const TVorimendStream& stream, int64_t k) {
    const float d = Step(stream.SampleData, k);
    try {
        return float(CheckedFinite(d));
    } catch (const NumericError& error) {
        ThrowBadSample(error, stream, BadOfPair(stream.SampleData, k));
    }
}

// The share of the whole file's scan that is done: this channel's part of it
// plus the channels before it.
int64_t Percent(int64_t j, int64_t N, const TVorimendStream& stream) {
    const double channels = stream.ChannelsTotal;
    return Round(CheckedDivide(CheckedDivide(double(j), double(N)) * 100.0, channels) +
                 CheckedDivide(100.0, channels) * stream.ChannelNumber);
}

}  // namespace

void FindDistortions(TVorimendStream& Stream, float CheckSampleDifference,
                     int32_t ForwardCheckSampleCount, float ForwardCheckSampleSumDifference,
                     float CheckSampleDifferenceContinue, int32_t MaxDistortionLength,
                     ProgressSink& progress) {
    TScanTicker ticker(progress);
    TSamplePointsList& list = *Stream.Distortions;
    list.Clear();
    list.SetCapacity(DetectionReserve);

    const float* s = Stream.SampleData;
    // The last pair of samples (N, N + 1) is never a candidate, and neither the
    // end search nor the record's end value goes past sample N + 1.
    const int64_t N = Stream.SampleCount() - 2;
    const float jumpLimit = CheckSampleDifference;
    const double sumLimit = ForwardCheckSampleSumDifference;
    const double nearLimit = CheckSampleDifferenceContinue;
    // NaN steps count as candidates, so that they reach the check.
    const auto candidate = [s, jumpLimit](int64_t k) { return !(Step(s, k) <= jumpLimit); };

    int64_t j = 0;
    while (j < N) {
        // Steps up to the threshold find nothing: pass over them in one go,
        // up to the next candidate or the next clock read.
        const int64_t next =
            PassOver(ticker, j, N, candidate, [&](int64_t at) { return Percent(at, N, Stream); });
        if (next > j) {
            j = next;
            continue;
        }

        const double D = CheckedStep(Stream, j);
        int64_t work = 1;
        int64_t e0 = j + 1;
        if (D <= 0.5 && D < 3.0 * double(jumpLimit)) {
            // Near the end of the channel the sum is cut at its last sample:
            // only the steps up to the pair (N, N + 1) are added.
            const int64_t last = std::min<int64_t>(j + int64_t(ForwardCheckSampleCount), N);
            float sum = 0.0f;
            for (int64_t k = j + 1; k <= last; ++k) {
                const float step = CheckedStep(Stream, k);
                try {
                    sum = ToSingle(double(sum) + double(step));
                } catch (const NumericError& error) {
                    ThrowBadSample(error, Stream, BadOfPair(s, k));
                }
            }
            if (double(sum) < sumLimit) {
                // A smooth continuation: no distortion, and no progress
                // display for this sample either.
                ++j;
                continue;
            }
            e0 = j + 2;
        }
        const double before = s[j];
        int64_t e = e0;
        for (; e <= N; ++e) {
            const double distance = std::fabs(double(s[e]) - before);
            if (!(distance >= nearLimit)) {
                if (std::isnan(distance)) ThrowInvalidSample(Stream, e);
                break;
            }
        }
        work += e - e0;
        if (e <= N) {
            const int64_t start = j + 1;
            if (e - start < int64_t(MaxDistortionLength)) list.Add({start, s[j], e, s[e + 1]});
            // Listed or too long, the stretch is passed over as a whole.
            j = e;
        } else {
            j = e0 - 1;
        }
        ++j;
        if (ticker.Due(work)) ticker.Show(Percent(j, N, Stream));
    }
}

}  // namespace vm
