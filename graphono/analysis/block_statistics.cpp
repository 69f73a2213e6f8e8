#include "graphono/analysis/block_statistics.h"

#include <algorithm>
#include <cfloat>

#include "graphono/analysis/drawing_stopped.h"
#include "graphono/analysis/read_progress.h"
#include "vorimend/numeric.h"

namespace graphono {

namespace {

// The line form takes the samples one by one; reading them in runs only
// saves calls.
constexpr std::size_t SampleRun = 4096;

// Largest positive and most negative sample of a piece, 0 where there is
// none. Eight running extremes let the compiler compare eight samples at
// once; the order of the comparisons does not change an extreme.
void Peak(const float* samples, std::size_t count, float& max, float& min) {
    constexpr std::size_t kLanes = 8;
    float high[kLanes], low[kLanes];
    std::fill(high, high + kLanes, FLT_MIN);
    std::fill(low, low + kLanes, FLT_MAX);
    std::size_t i = 0;
    for (; i + kLanes <= count; i += kLanes) {
        for (std::size_t k = 0; k < kLanes; ++k) {
            const float s = samples[i + k];
            high[k] = s > high[k] ? s : high[k];
            low[k] = s < low[k] ? s : low[k];
        }
    }
    for (; i < count; ++i) {
        high[0] = samples[i] > high[0] ? samples[i] : high[0];
        low[0] = samples[i] < low[0] ? samples[i] : low[0];
    }
    max = *std::max_element(high, high + kLanes);
    min = *std::min_element(low, low + kLanes);
    // The smallest sample is the most negative one only when it is negative.
    if (max == FLT_MIN) max = 0.0f;
    if (!(min < 0.0f)) min = 0.0f;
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
    TReadProgress counter(limits.SamplesToRead, progress);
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

std::vector<float> ReadSampleValues(TSampleReader& reader, const TReadLimits& limits,
                                    vm::ProgressSink& progress) {
    std::vector<float> out;
    std::vector<float> run(std::max<std::size_t>(std::min(limits.Capacity, SampleRun), 1));
    TReadProgress counter(limits.SamplesToRead, progress);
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
