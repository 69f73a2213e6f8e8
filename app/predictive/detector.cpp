#include "app/predictive/detector.h"

#include <algorithm>
#include <cmath>

#include "app/predictive/ar_model.h"

namespace vm::predictive {

namespace {

// The median absolute deviation of Gaussian noise is this many standard
// deviations.
constexpr double MadToSigma = 0.6745;
// Below about -110 dBFS errors are the recording's own quantisation: a
// stretch of digital silence has no noise level to compare with.
constexpr double NoiseFloor = 3e-6;
// A run counts as clipping when it is this close to the channel's extreme.
constexpr double ClipTolerance = 0.99;
constexpr int32_t FewestClipRuns = 3;
// The long window's median is taken from every fourth error: as good an
// estimate, at a quarter of the cost, which is most of the search's.
constexpr size_t LongWindowStride = 4;

// The runs of equal samples beyond `level` (on its side of zero), as
// [start, end) pairs, starting in channel[from .. to).
template <typename Beyond>
void ClipRuns(std::span<const float> x, int64_t from, int64_t to, int32_t shortest, Beyond beyond,
              std::vector<Stretch>& runs) {
    const int64_t count = int64_t(x.size());
    // A run that started before `from` belongs to the part before.
    int64_t n = from;
    while (n > 0 && n < to && beyond(x[size_t(n)]) && x[size_t(n - 1)] == x[size_t(n)]) ++n;
    while (n < to) {
        if (!beyond(x[size_t(n)])) {
            ++n;
            continue;
        }
        int64_t end = n + 1;
        while (end < count && x[size_t(end)] == x[size_t(n)]) ++end;
        if (end - n >= shortest) runs.push_back({n, end, StretchKind::Clip});
        n = end;
    }
}

std::vector<Stretch> ClipStretches(std::span<const float> x, int64_t from, int64_t to,
                                   const ClipLevels& clip, int32_t shortest) {
    std::vector<Stretch> runs;
    ClipRuns(
        x, from, to, shortest, [&](float v) { return v >= clip.high; }, runs);
    ClipRuns(
        x, from, to, shortest, [&](float v) { return v <= clip.low; }, runs);
    return runs;
}

// The noise level of |errors[first .. last)|, from every stride-th error.
double Deviation(const std::vector<float>& errors, size_t first, size_t last, size_t stride,
                 std::vector<float>& scratch) {
    scratch.clear();
    for (size_t i = first; i < last; i += stride) scratch.push_back(std::fabs(errors[i]));
    return NoiseLevel(scratch);
}

// The noise level of each hop of errors: the larger of the deviations over
// the long window around it and over the hop with half a hop on each side.
// The short window follows the music when it gets busier than a model can
// follow, as at a new note; clicks still fill too little of it to move its
// median far.
std::vector<float> NoiseLevels(const std::vector<float>& errors, const Settings& settings) {
    const size_t size = errors.size(), hop = size_t(settings.noiseHop);
    std::vector<float> levels((size + hop - 1) / hop);
    std::vector<float> scratch;
    const auto around = [&](size_t centre, size_t half, size_t stride) {
        return Deviation(errors, centre > half ? centre - half : 0, std::min(size, centre + half),
                         stride, scratch);
    };
    for (size_t h = 0; h < levels.size(); ++h) {
        const size_t centre = h * hop + hop / 2;
        const double level =
            std::max(around(centre, size_t(settings.noiseWindow) / 2, LongWindowStride),
                     around(centre, hop, 1));
        levels[h] = float(level);
    }
    return levels;
}

// The mean square of channel[from .. to), clipped to the channel.
double Power(std::span<const float> x, int64_t from, int64_t to) {
    from = std::max<int64_t>(0, from);
    to = std::min<int64_t>(int64_t(x.size()), to);
    double sum = 0.0;
    for (int64_t n = from; n < to; ++n) sum += double(x[size_t(n)]) * x[size_t(n)];
    return to > from ? sum / double(to - from) : 0.0;
}

// A click leaves the music as it was; a drum hit, a plucked string or a
// cut to silence leaves it louder or quieter than before. Both are
// unpredictable for a moment, but only the first is damage.
bool SoundStartsOrStops(std::span<const float> x, const Stretch& s, const Settings& settings) {
    // The level after leaves room for the faint tail of a long click.
    const int64_t tail = settings.levelWindow / 4;
    const double before = Power(x, s.start - settings.levelWindow, s.start);
    const double after = Power(x, s.end + tail, s.end + tail + settings.levelWindow);
    const double rise = settings.levelChange * settings.levelChange;
    return after > rise * before || before > rise * after;
}

}  // namespace

double NoiseLevel(std::vector<float>& magnitudes) {
    if (magnitudes.empty()) return NoiseFloor;
    auto middle = magnitudes.begin() + std::ptrdiff_t(magnitudes.size() / 2);
    std::nth_element(magnitudes.begin(), middle, magnitudes.end());
    return std::max(double(*middle) / MadToSigma, NoiseFloor);
}

ClipLevels FindClipLevels(std::span<const float> channel, const Settings& settings) {
    ClipLevels levels;
    if (channel.empty()) return levels;
    const auto [low, high] = std::minmax_element(channel.begin(), channel.end());
    ClipLevels candidate;
    if (*high > 0.0f) candidate.high = float(*high * ClipTolerance);
    if (*low < 0.0f) candidate.low = float(*low * ClipTolerance);
    const int64_t count = int64_t(channel.size());
    const std::vector<Stretch> runs =
        ClipStretches(channel, 0, count, candidate, settings.shortestClipRun);
    if (runs.size() >= size_t(FewestClipRuns)) levels = candidate;
    return levels;
}

std::vector<Stretch> FindStretches(std::span<const float> channel, int64_t from, int64_t to,
                                   const ClipLevels& clip, const Settings& settings) {
    const int64_t count = int64_t(channel.size());
    const float* x = channel.data();
    // The noise window and a click's tail reach this far beyond the part.
    // The noise levels' hops lie at multiples of the hop, whatever the part,
    // so that parts see the same levels where they overlap.
    const int64_t pad = settings.noiseWindow + settings.noiseHop, hop = settings.noiseHop;
    const int64_t lo = std::max<int64_t>(0, from - pad) / hop * hop;
    const int64_t hi = std::min(count, to + pad);
    if (lo >= hi) return {};

    std::vector<float> forward(size_t(hi - lo)), backward(size_t(hi - lo));
    const int64_t block = settings.blockLength;
    for (int64_t b = lo / block * block; b < hi; b += block) {
        const int64_t end = std::min(b + block, count);
        const ArModel model =
            FitAutocorrelation(channel.subspan(size_t(b), size_t(end - b)), settings.order);
        const int64_t first = std::max(b, lo), last = std::min(end, hi);
        ForwardErrors(model, x, count, first, last, forward.data() + (first - lo));
        BackwardErrors(model, x, count, first, last, backward.data() + (first - lo));
    }
    const std::vector<float> levels = NoiseLevels(forward, settings);
    const auto beyond = [&](const std::vector<float>& errors, int64_t n) {
        const size_t i = size_t(n - lo);
        return std::fabs(errors[i]) > settings.threshold * levels[i / size_t(settings.noiseHop)];
    };

    std::vector<Stretch> found = ClipStretches(channel, from, to, clip, settings.shortestClipRun);
    for (int64_t n = lo; n < hi; ++n) {
        if (!beyond(forward, n) && !beyond(backward, n)) continue;
        // The suspicious samples from here, with gaps of up to joinGap. The
        // forward error is clean before a click starts and the backward one
        // after it ends: the first marks the start, the second the end.
        int64_t last = n, start = -1, end = -1;
        for (int64_t m = n; m < hi && m - last <= settings.joinGap; ++m) {
            const bool f = beyond(forward, m), b = beyond(backward, m);
            if (f && start < 0) start = m;
            if (b) end = m;
            if (f || b) last = m;
        }
        // A damaged sample is unpredictable from either side; a sample that
        // only one side fails to predict is the music doing something new.
        const Stretch click{std::max<int64_t>(0, std::min(start, end) - settings.margin),
                            std::min(count, std::max(start, end) + settings.margin + 1),
                            StretchKind::Click};
        if (start >= from && start < to && end >= 0 &&
            !SoundStartsOrStops(channel, click, settings))
            found.push_back(click);
        n = last;
    }
    return Joined(std::move(found));
}

}  // namespace vm::predictive
