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
// The long window's median is taken from every eighth error, the short
// one's from every second: 256 errors each, as good an estimate at a
// fraction of the cost, which is most of the search's.
constexpr size_t LongWindowStride = 8, ShortWindowStride = 2;
// Samples on either side of a click that tell a cut to silence from it.
constexpr int64_t SilenceWindow = 64;

// The runs of equal samples beyond `level` (on its side of zero), as
// [start, end) pairs, starting in channel[from .. to): those of at least
// `shortest` samples, and shorter ones held at `extreme` itself.
template <typename Beyond>
void ClipRuns(std::span<const float> x, int64_t from, int64_t to, int32_t shortest, Beyond beyond,
              float extreme, std::vector<Stretch>& runs) {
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
        if (end - n >= shortest || x[size_t(n)] == extreme)
            runs.push_back({n, end, StretchKind::Clip});
        n = end;
    }
}

std::vector<Stretch> ClipStretches(std::span<const float> x, int64_t from, int64_t to,
                                   const ClipLevels& clip, int32_t shortest) {
    std::vector<Stretch> runs;
    ClipRuns(
        x, from, to, shortest, [&](float v) { return v >= clip.high; }, clip.top, runs);
    ClipRuns(
        x, from, to, shortest, [&](float v) { return v <= clip.low; }, clip.bottom, runs);
    return runs;
}

// The noise level of |errors[first .. last)|, from every stride-th error.
double Deviation(const std::vector<float>& errors, size_t first, size_t last, size_t stride,
                 std::vector<float>& scratch) {
    scratch.clear();
    for (size_t i = first; i < last; i += stride) scratch.push_back(std::fabs(errors[i]));
    return NoiseLevel(scratch);
}

// The noise level of hop h of errors: the larger of the deviations over the
// long window around it and over the hop with half a hop on each side. The
// short window follows the music when it gets busier than a model can
// follow, as at a new note; clicks still fill too little of it to move its
// median far.
float HopLevel(const std::vector<float>& errors, size_t h, const Settings& settings,
               std::vector<float>& scratch) {
    const size_t size = errors.size(), hop = size_t(settings.noiseHop);
    const auto around = [&](size_t centre, size_t half, size_t stride) {
        return Deviation(errors, centre > half ? centre - half : 0, std::min(size, centre + half),
                         stride, scratch);
    };
    const size_t centre = h * hop + hop / 2;
    return float(std::max(around(centre, size_t(settings.noiseWindow) / 2, LongWindowStride),
                          around(centre, hop, ShortWindowStride)));
}

// The louder of the noise levels of errors[first - reach - window .. first -
// reach) and (last + reach .. last + reach + window]: the surroundings on
// each side of a candidate, beyond the model's reach around it. A click
// stands out from what lies on both sides of it; a sound that starts or a
// burst that builds up stands out only from the quieter side.
float SidesLevel(const std::vector<float>& errors, size_t first, size_t last, size_t reach,
                 size_t window, std::vector<float>& scratch) {
    const size_t size = errors.size();
    float level = 0.0f;
    if (first > reach) {
        const size_t end = first - reach;
        level = float(Deviation(errors, end > window ? end - window : 0, end, 1, scratch));
    }
    if (last + reach + 1 < size)
        level = std::max(level,
                         float(Deviation(errors, last + reach + 1,
                                         std::min(size, last + reach + 1 + window), 1, scratch)));
    return level;
}

// Digital silence on one side of an unpredictable moment, and sound on the
// other: the sound starts or stops there, as at a cut or a dropout, and
// rebuilding the moment would not bring anything back.
bool SoundStartsOrStops(std::span<const float> x, const Stretch& s) {
    const auto silent = [&](int64_t from, int64_t to) {
        from = std::clamp<int64_t>(from, 0, int64_t(x.size()));
        to = std::clamp<int64_t>(to, 0, int64_t(x.size()));
        return std::all_of(x.begin() + from, x.begin() + to, [](float v) { return v == 0.0f; });
    };
    return silent(s.start - SilenceWindow, s.start) != silent(s.end, s.end + SilenceWindow);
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
    if (runs.size() >= size_t(FewestClipRuns)) {
        levels = candidate;
        levels.top = *high;
        levels.bottom = *low;
    }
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

    // Forward errors, and the two-sided error: each sample against what the
    // samples on both sides say it should be. An added click's errors follow
    // the model's own filter for p samples after it, and the two-sided error
    // gathers all of them at the click, scaled so that the music's own
    // unpredictable moments stay at the noise level; a sound that starts
    // gets no such gain.
    std::vector<float> forward(size_t(hi - lo)), both(size_t(hi - lo));
    const int64_t block = settings.blockLength, firstBlock = lo / block * block;
    std::vector<ArModel> models;
    for (int64_t b = firstBlock; b < hi; b += block) {
        const int64_t end = std::min(b + block, count);
        models.push_back(
            FitAutocorrelation(channel.subspan(size_t(b), size_t(end - b)), settings.order));
    }
    const auto modelAt = [&](int64_t n) -> const ArModel& {
        return models[size_t((n - firstBlock) / block)];
    };
    // The errors of x[first .. last), and the two-sided ones back to the
    // model's reach before it, which read the forward errors there.
    const auto errorsOf = [&](int64_t first, int64_t last) {
        for (int64_t b = (first - firstBlock) / block * block + firstBlock; b < last; b += block) {
            const int64_t start = std::max(b, first), stop = std::min(b + block, last);
            ForwardErrors(modelAt(b), x, count, start, stop, forward.data() + (start - lo));
        }
        first = std::max(lo, first - settings.order);
        for (int64_t b = (first - firstBlock) / block * block + firstBlock; b < last; b += block) {
            const ArModel& model = modelAt(b);
            const int64_t start = std::max(b, first), stop = std::min(b + block, last);
            BackwardErrors(model, forward.data(), hi - lo, start - lo, stop - lo,
                           both.data() + (start - lo));
            double gain = 0.0;
            for (double ak : model) gain += ak * ak;
            const float scale = float(1.0 / std::sqrt(gain));
            for (int64_t n = start; n < stop; ++n) both[size_t(n - lo)] *= scale;
        }
    };
    errorsOf(lo, hi);
    // The two-sided error's level is lower than the one-sided errors' on
    // music, whose errors are not as white as a model would have them: each
    // kind is judged against its own. The one-sided errors and their levels
    // are needed only at the edges of what is found, and are worked out there.
    std::vector<float> scratch, levels((both.size() + size_t(hop) - 1) / size_t(hop));
    std::vector<float> edgeLevels(levels.size());
    // The levels of the hops whose windows reach into x[first .. last).
    const auto levelsOf = [&](int64_t first, int64_t last) {
        const int64_t reach = settings.noiseWindow / 2 + hop;
        const size_t h0 = size_t(std::max<int64_t>(0, first - reach - lo) / hop);
        const size_t h1 = std::min(levels.size(), size_t((last + reach - lo) / hop + 1));
        for (size_t h = h0; h < h1; ++h) {
            levels[h] = HopLevel(both, h, settings, scratch);
            edgeLevels[h] = -1.0f;
        }
    };
    levelsOf(lo, hi);
    const auto level = [&](const std::vector<float>& errors, int64_t n) {
        const size_t h = size_t(n - lo) / size_t(hop);
        if (&errors == &both) return levels[h];
        if (edgeLevels[h] < 0.0f) edgeLevels[h] = HopLevel(forward, h, settings, scratch);
        return edgeLevels[h];
    };
    const auto beyond = [&](const std::vector<float>& errors, int64_t n, double threshold) {
        return std::fabs(errors[size_t(n - lo)]) > threshold * level(errors, n);
    };
    const auto backwardBeyond = [&](int64_t n) {
        float error = 0.0f;
        BackwardErrors(modelAt(n), x, count, n, n + 1, &error);
        return std::fabs(error) > settings.edgeThreshold * level(forward, n);
    };

    const auto clicks = [&] {
        std::vector<Stretch> found;
        for (int64_t n = lo; n < hi; ++n) {
            if (!beyond(both, n, settings.threshold)) continue;
            // The suspicious samples from here, with gaps of up to joinGap. A
            // click stands out far at its peak, or, when it rings long and
            // smoothly enough to be partly predictable, over many samples:
            // judged against its surroundings on both sides too, where they
            // are louder than the level around it.
            int64_t last = n;
            for (int64_t m = n; m < hi && m - last <= settings.joinGap; ++m)
                if (beyond(both, m, settings.threshold)) last = m;
            const float sides = SidesLevel(both, size_t(n - lo), size_t(last - lo),
                                           size_t(settings.order), size_t(hop), scratch);
            int64_t suspicious = 0;
            float peak = 0.0f;
            for (int64_t m = n; m <= last; ++m) {
                const float ratio =
                    std::fabs(both[size_t(m - lo)]) / std::max(level(both, m), sides);
                suspicious += ratio > settings.threshold;
                peak = std::max(peak, ratio);
            }
            if (peak <= settings.peakThreshold && suspicious < settings.fewestSuspicious) {
                n = last;
                continue;
            }
            // The two-sided error spreads over the model's reach around a
            // click; the forward error is clean before a click starts and the
            // backward one after it ends: the first marks the start, the
            // second the end.
            int64_t start = -1, end = -1;
            for (int64_t m = std::max(lo, n - settings.joinGap); m <= std::min(hi - 1, last); ++m)
                if (beyond(forward, m, settings.edgeThreshold)) {
                    start = m;
                    break;
                }
            for (int64_t m = std::min(hi - 1, last + settings.joinGap); m >= n; --m)
                if (backwardBeyond(m)) {
                    end = m;
                    break;
                }
            if (start < 0) start = n;
            if (end < 0) end = last;
            found.push_back({std::max<int64_t>(0, std::min(start, end) - settings.margin),
                             std::min(count, std::max(start, end) + settings.margin + 1),
                             StretchKind::Click});
            n = last;
        }
        return found;
    };
    std::vector<Stretch> marked = clicks();

    // A click pulls its block's model towards itself, and the model then
    // explains the music worse all over the block. Each block that holds a
    // click is fitted again to the samples around its clicks, and the search
    // done again. Blocks with clipping keep their models: clipping leaves
    // too little of the peaks for a second fit to be better.
    std::vector<Stretch> damaged = marked;
    for (const Stretch& s : ClipStretches(channel, lo, hi, clip, settings.shortestClipRun))
        damaged.push_back(s);
    damaged = Joined(std::move(damaged));
    bool refitted = false;
    for (size_t i = 0, next = 0; i < models.size(); ++i) {
        const int64_t b = firstBlock + int64_t(i) * block, end = std::min(b + block, count);
        while (next < damaged.size() && damaged[next].end <= b) ++next;
        if (next == damaged.size() || damaged[next].start >= end) continue;
        bool clipped = false;
        for (size_t k = next; k < damaged.size() && damaged[k].start < end; ++k)
            clipped = clipped || damaged[k].kind == StretchKind::Clip;
        if (clipped) continue;
        std::vector<std::span<const float>> undamaged;
        int64_t at = b;
        for (size_t k = next; k < damaged.size() && damaged[k].start < end; ++k) {
            if (damaged[k].start > at)
                undamaged.push_back(channel.subspan(size_t(at), size_t(damaged[k].start - at)));
            at = std::max(at, damaged[k].end);
        }
        if (end > at) undamaged.push_back(channel.subspan(size_t(at), size_t(end - at)));
        models[i] = FitBurg(undamaged, settings.order);
        const int64_t first = std::max(b, lo), last = std::min(end, hi);
        errorsOf(first, last);
        levelsOf(first, last);
        refitted = true;
    }
    if (refitted) marked = clicks();

    // The corners where a clipped run starts and ends are unpredictable
    // too; the run's rebuild takes care of them, and clicks there are left
    // out.
    std::vector<Stretch> found = ClipStretches(channel, from, to, clip, settings.shortestClipRun);
    const std::vector<Stretch>& runs = damaged;
    for (const Stretch& s : marked) {
        const bool corner = std::any_of(runs.begin(), runs.end(), [&](const Stretch& r) {
            return r.kind == StretchKind::Clip && s.start <= r.end + settings.margin &&
                   r.start <= s.end + settings.margin;
        });
        if (s.start >= from && s.start < to && !corner && !SoundStartsOrStops(channel, s))
            found.push_back(s);
    }
    return Joined(std::move(found));
}

}  // namespace vm::predictive
