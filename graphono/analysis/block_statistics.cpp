#include "graphono/analysis/block_statistics.h"

#include <algorithm>
#include <cfloat>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "graphono/analysis/drawing_stopped.h"
#include "graphono/analysis/read_progress.h"
#include "vorimend/numeric.h"

namespace graphono {

namespace {

// The line form takes the samples one by one; reading them in runs only
// saves calls.
constexpr std::size_t SampleRun = 4096;

// Folds the largest and the smallest sample of each of `kChannels`
// interleaved channels of `frames` frames into high[c] and low[c]: a sample
// replaces an extreme only when it is larger (smaller), as `s > h ? s : h`.
// Four vectors of four running extremes each compare sixteen samples at
// once, which keeps this at the speed of reading the samples; the order of
// the comparisons does not change an extreme.
template <std::size_t kChannels>
void Extremes(const float* samples, std::size_t frames, float* high, float* low) {
    constexpr std::size_t kLanes = 16;
    static_assert(kLanes % kChannels == 0 && 4 % kChannels == 0);
    const std::size_t count = frames * kChannels;
    std::size_t i = 0;
    float h[kLanes], l[kLanes];
    for (std::size_t k = 0; k < kLanes; ++k) h[k] = high[k % kChannels], l[k] = low[k % kChannels];
#if defined(__SSE__)
    // _mm_max_ps(a, b) is a > b ? a : b, lane by lane.
    __m128 h0 = _mm_loadu_ps(h), h1 = h0, h2 = h0, h3 = h0;
    __m128 l0 = _mm_loadu_ps(l), l1 = l0, l2 = l0, l3 = l0;
    for (; i + kLanes <= count; i += kLanes) {
        const __m128 s0 = _mm_loadu_ps(samples + i), s1 = _mm_loadu_ps(samples + i + 4);
        const __m128 s2 = _mm_loadu_ps(samples + i + 8), s3 = _mm_loadu_ps(samples + i + 12);
        h0 = _mm_max_ps(s0, h0), h1 = _mm_max_ps(s1, h1), h2 = _mm_max_ps(s2, h2);
        h3 = _mm_max_ps(s3, h3);
        l0 = _mm_min_ps(s0, l0), l1 = _mm_min_ps(s1, l1), l2 = _mm_min_ps(s2, l2);
        l3 = _mm_min_ps(s3, l3);
    }
    _mm_storeu_ps(h, h0), _mm_storeu_ps(h + 4, h1), _mm_storeu_ps(h + 8, h2);
    _mm_storeu_ps(h + 12, h3);
    _mm_storeu_ps(l, l0), _mm_storeu_ps(l + 4, l1), _mm_storeu_ps(l + 8, l2);
    _mm_storeu_ps(l + 12, l3);
#endif
    for (; i < count; ++i) {
        const std::size_t k = i % kChannels;
        h[k] = samples[i] > h[k] ? samples[i] : h[k];
        l[k] = samples[i] < l[k] ? samples[i] : l[k];
    }
    for (std::size_t k = 0; k < kLanes; ++k) {
        high[k % kChannels] = std::max(high[k % kChannels], h[k]);
        low[k % kChannels] = std::min(low[k % kChannels], l[k]);
    }
}

// Largest positive and most negative sample of a piece, 0 where there is
// none.
void Peak(const float* samples, std::size_t count, float& max, float& min) {
    float high = FLT_MIN, low = FLT_MAX;
    Extremes<1>(samples, count, &high, &low);
    max = high == FLT_MIN ? 0.0f : high;
    // The smallest sample is the most negative one only when it is negative.
    min = low < 0.0f ? low : 0.0f;
}

// Of a channel's extremes (starting from 0), the one of larger magnitude,
// with its sign.
float LargestMagnitude(float high, float low) {
    return high >= -low ? high : low;
}

// The statistic of one block, gathered piece by piece. Extremes combine
// exactly across pieces, and the sums run over the samples in their order,
// so a block comes out as if it had been read in one go.
class TBlockAccumulator {
  public:
    explicit TBlockAccumulator(TBlockStatistic statistic) : statistic_(statistic) {}

    void Add(const float* samples, std::size_t count) {
        if (statistic_ == TBlockStatistic::Peak) {
            float max, min;
            Peak(samples, count, max, min);
            max_ = std::max(max_, max);
            min_ = std::min(min_, min);
            return;
        }
        for (std::size_t i = 0; i < count; ++i) {
            const float s = samples[i];
            if (s > 0.0f) {
                positive_ += s;
                ++positives_;
            } else if (s < 0.0f) {
                negative_ += s;
                ++negatives_;
            }
        }
    }

    void Store(TBlockStatistics& out) const {
        if (statistic_ == TBlockStatistic::Peak) {
            out.MaxValues.push_back(max_);
            out.MinValues.push_back(min_);
            return;
        }
        out.MaxValues.push_back(
            positives_ ? static_cast<float>(positive_ / static_cast<double>(positives_)) : 0.0f);
        out.MinValues.push_back(
            negatives_ ? static_cast<float>(negative_ / static_cast<double>(negatives_)) : 0.0f);
    }

  private:
    TBlockStatistic statistic_;
    float max_ = 0.0f, min_ = 0.0f;
    double positive_ = 0.0, negative_ = 0.0;
    std::size_t positives_ = 0, negatives_ = 0;
};

}  // namespace

TBlockStatistics ReadBlockStatistics(TSampleReader& reader, TBlockStatistic statistic,
                                     int64_t blockSamples, const TReadLimits& limits,
                                     vm::ProgressSink& progress) {
    TBlockStatistics out;
    out.MaxValues.reserve(limits.Capacity);
    out.MinValues.reserve(limits.Capacity);
    const auto block = static_cast<uint64_t>(std::max<int64_t>(blockSamples, 1));
    std::vector<float> piece(
        static_cast<std::size_t>(std::min<uint64_t>(block, TSampleReader::MostPerRead)));
    TReadProgress counter(limits.SamplesToRead, progress, limits.SharedProgress);
    while (out.MaxValues.size() < limits.Capacity && reader.Active()) {
        TBlockAccumulator accumulator(statistic);
        uint64_t got = 0;
        while (got < block) {
            ThrowIfStopped(limits.Stop);
            const std::size_t n = reader.Read(
                piece.data(),
                static_cast<std::size_t>(std::min<uint64_t>(block - got, piece.size())));
            if (n == 0) break;
            accumulator.Add(piece.data(), n);
            got += n;
        }
        if (got == 0) break;
        accumulator.Store(out);
        if (counter.Advance(static_cast<std::size_t>(got))) break;
    }
    return out;
}

TBlockStatistics ReadStereoPeaks(TSampleReader& reader, int64_t blockFrames,
                                 const TReadLimits& limits, vm::ProgressSink& progress) {
    TBlockStatistics out;
    out.MaxValues.reserve(limits.Capacity);
    out.MinValues.reserve(limits.Capacity);
    const auto block = static_cast<uint64_t>(std::max<int64_t>(blockFrames, 1));
    std::vector<float> piece(
        2 * static_cast<std::size_t>(std::min<uint64_t>(block, TSampleReader::MostPerRead / 2)));
    const std::size_t pieceFrames = piece.size() / 2;
    TReadProgress counter(limits.SamplesToRead, progress, limits.SharedProgress);
    uint64_t total = 0;
    while (out.MaxValues.size() < limits.Capacity && reader.Active()) {
        const auto missing =
            static_cast<uint64_t>(std::max<int64_t>(limits.SamplesToRead, 0)) - total;
        const uint64_t wanted = std::min(block, missing);
        float high[2] = {0.0f, 0.0f}, low[2] = {0.0f, 0.0f};
        uint64_t got = 0;
        while (got < wanted) {
            ThrowIfStopped(limits.Stop);
            const std::size_t frames =
                reader.Read(piece.data(), 2 * static_cast<std::size_t>(
                                                  std::min<uint64_t>(wanted - got, pieceFrames))) /
                2;
            if (frames == 0) break;
            Extremes<2>(piece.data(), frames, high, low);
            got += frames;
        }
        if (got == 0) break;
        out.MaxValues.push_back(LargestMagnitude(high[0], low[0]));
        out.MinValues.push_back(LargestMagnitude(high[1], low[1]));
        total += got;
        if (counter.Advance(static_cast<std::size_t>(got))) break;
    }
    return out;
}

std::vector<float> ReadSampleValues(TSampleReader& reader, const TReadLimits& limits,
                                    vm::ProgressSink& progress) {
    std::vector<float> out;
    std::vector<float> run(std::max<std::size_t>(std::min(limits.Capacity, SampleRun), 1));
    TReadProgress counter(limits.SamplesToRead, progress, limits.SharedProgress);
    while (out.size() < limits.Capacity && reader.Active()) {
        ThrowIfStopped(limits.Stop);
        const std::size_t n =
            reader.Read(run.data(), std::min(run.size(), limits.Capacity - out.size()));
        if (n == 0) break;
        out.insert(out.end(), run.begin(), run.begin() + static_cast<std::ptrdiff_t>(n));
        if (counter.Advance(n)) break;
    }
    return out;
}

}  // namespace graphono
