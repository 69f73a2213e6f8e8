#include "app/predictive/interpolation.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <numeric>

#include "app/predictive/ar_model.h"
#include "app/predictive/detector.h"

namespace vm::predictive {

namespace {

// Clipped samples pinned to their level after a solve put them on the wrong
// side; each round pins more, and few rounds are ever needed.
constexpr int32_t ClipRounds = 8;

// A rebuilt stretch may peak this many times above its surroundings (and,
// for clipping, above the level it was held at) before it is taken for a
// solve that ran away: sound that is predictable from its surroundings does
// not leap this far between them.
constexpr double kPeakBound = 4.0;

// The undamaged samples within `context` of the group, as stretches of the
// channel.
std::vector<std::span<const float>> Surroundings(std::span<const float> channel,
                                                 std::span<const Stretch> group,
                                                 std::span<const Stretch> damaged,
                                                 int64_t context) {
    const int64_t count = int64_t(channel.size());
    const int64_t lo = std::max<int64_t>(0, group.front().start - context);
    const int64_t hi = std::min(count, group.back().end + context);
    std::vector<std::span<const float>> segments;
    int64_t from = lo;
    auto d = std::lower_bound(damaged.begin(), damaged.end(), lo,
                              [](const Stretch& s, int64_t at) { return s.end <= at; });
    for (; from < hi; ++d) {
        const int64_t to = d == damaged.end() ? hi : std::min(hi, d->start);
        if (to > from) segments.push_back(channel.subspan(size_t(from), size_t(to - from)));
        if (d == damaged.end()) break;
        from = std::max(from, d->end);
    }
    return segments;
}

// One least-squares solve. `unknown` marks which samples of window
// [first, first + size) are solved for; the others are read from `x`.
// Returns false when the solution is not usable.
bool Solve(const ArModel& a, const std::vector<float>& x, const std::vector<int64_t>& positions,
           const std::vector<char>& unknown, std::vector<double>& values) {
    const int64_t p = int64_t(a.size()) - 1, size = int64_t(x.size());
    const int64_t m = int64_t(positions.size());
    std::vector<int64_t> index(size_t(size), -1);
    for (int64_t i = 0; i < m; ++i) index[size_t(positions[size_t(i)])] = i;

    Eigen::MatrixXd normal = Eigen::MatrixXd::Zero(m, m);
    Eigen::VectorXd right = Eigen::VectorXd::Zero(m);
    // Every error that involves an unknown, as far as the window reaches.
    const int64_t firstError = std::max(positions.front(), p);
    const int64_t lastError = std::min(positions.back() + p, size - 1);
    std::vector<std::pair<int64_t, double>> involved;  // unknown index, coefficient
    for (int64_t n = firstError; n <= lastError; ++n) {
        double known = 0.0;
        involved.clear();
        for (int64_t k = 0; k <= p; ++k) {
            const int64_t at = n - k;
            if (unknown[size_t(at)])
                involved.push_back({index[size_t(at)], a[size_t(k)]});
            else
                known += a[size_t(k)] * x[size_t(at)];
        }
        for (const auto& [i, ai] : involved) {
            right[i] -= ai * known;
            for (const auto& [j, aj] : involved) normal(i, j) += ai * aj;
        }
    }
    const Eigen::LDLT<Eigen::MatrixXd> ldlt = normal.ldlt();
    if (ldlt.info() != Eigen::Success) return false;
    const Eigen::VectorXd solution = ldlt.solve(right);
    if (!solution.allFinite()) return false;
    values.assign(solution.data(), solution.data() + m);
    return true;
}

}  // namespace

std::optional<std::vector<float>> Interpolate(std::span<const float> channel,
                                              std::span<const Stretch> group,
                                              std::span<const Stretch> damaged,
                                              const ClipLevels& clip, const Settings& settings) {
    std::vector<float> original;
    float heldPeak = 0.0f;  // of the group's clipped samples
    for (const Stretch& s : group)
        for (int64_t n = s.start; n < s.end; ++n) {
            const float v = channel[size_t(n)];
            original.push_back(v);
            if (clip.Clipped(v)) heldPeak = std::max(heldPeak, std::fabs(v));
        }

    const auto surroundings = Surroundings(channel, group, damaged, settings.context);
    const ArModel a = FitBurg(surroundings, settings.order);
    const int64_t p = int64_t(a.size()) - 1;
    if (p == 0) return original;
    float peak = heldPeak;
    for (std::span<const float> segment : surroundings)
        for (float v : segment) peak = std::max(peak, std::fabs(v));

    // The samples the solve reads: the group and the model's reach around it.
    const int64_t count = int64_t(channel.size());
    const int64_t first = std::max<int64_t>(0, group.front().start - p);
    const int64_t last = std::min(count, group.back().end + p);
    std::vector<float> x(channel.begin() + first, channel.begin() + last);
    std::vector<char> unknown(x.size(), 0);
    std::vector<int64_t> all;  // window positions of the group's samples, in order
    for (const Stretch& s : group)
        for (int64_t n = s.start; n < s.end; ++n) {
            unknown[size_t(n - first)] = 1;
            all.push_back(n - first);
        }

    std::vector<double> values;
    for (int32_t round = 0; round < ClipRounds; ++round) {
        std::vector<int64_t> positions;
        for (int64_t at : all)
            if (unknown[size_t(at)]) positions.push_back(at);
        if (positions.empty()) break;
        if (!Solve(a, x, positions, unknown, values)) return std::nullopt;
        bool pinned = false;
        for (size_t i = 0; i < positions.size(); ++i) {
            const int64_t at = positions[i];
            const float held = channel[size_t(first + at)];
            const bool high = held >= clip.high && values[i] < held;
            const bool low = held <= clip.low && values[i] > held;
            if (high || low) {
                unknown[size_t(at)] = 0;  // stays at the level, read as known
                pinned = true;
            } else {
                x[size_t(at)] = float(values[i]);
            }
        }
        if (!pinned) break;
        // Solve again for the others with the pinned samples at the level.
        for (int64_t at : positions)
            if (unknown[size_t(at)]) x[size_t(at)] = channel[size_t(first + at)];
    }

    std::vector<float> rebuilt;
    rebuilt.reserve(all.size());
    float rebuiltPeak = 0.0f;
    for (int64_t at : all) {
        rebuilt.push_back(x[size_t(at)]);
        rebuiltPeak = std::max(rebuiltPeak, std::fabs(rebuilt.back()));
    }
    if (double(rebuiltPeak) > kPeakBound * double(peak)) return std::nullopt;
    return rebuilt;
}

Stretch WithTail(std::span<const float> channel, const Stretch& s, std::span<const Stretch> damaged,
                 const ClipLevels& clip, const Settings& settings) {
    constexpr int32_t Rounds = 4;
    const int64_t count = int64_t(channel.size());
    Stretch grown = s;
    for (int32_t round = 0; round < Rounds; ++round) {
        if (grown.Length() >= settings.longestInterpolated) break;
        const std::span<const Stretch> one(&grown, 1);
        const ArModel a =
            FitBurg(Surroundings(channel, one, damaged, settings.context), settings.order);
        const int64_t p = int64_t(a.size()) - 1;
        // The rebuilt stretch, the reach before it, and room for a tail after.
        const int64_t first = grown.start - settings.noiseHop - p;
        const int64_t last = grown.end + settings.joinGap + p;
        if (p == 0 || first < 0 || last > count) break;
        std::vector<float> x(channel.begin() + first, channel.begin() + last);
        const auto rebuilt = Interpolate(channel, one, damaged, clip, settings);
        if (!rebuilt) break;
        std::copy(rebuilt->begin(), rebuilt->end(), x.begin() + (grown.start - first));

        std::vector<float> errors(x.size());
        ForwardErrors(a, x.data(), int64_t(x.size()), 0, int64_t(x.size()), errors.data());
        // The noise level of the undamaged samples just before the stretch.
        std::vector<float> before;
        for (int64_t n = p; n < grown.start - first; ++n)
            before.push_back(std::fabs(errors[size_t(n)]));
        const double level = NoiseLevel(before);
        int64_t end = -1;
        for (int64_t n = grown.end - first; n < grown.end - first + settings.joinGap; ++n)
            if (std::fabs(errors[size_t(n)]) > 0.5 * settings.threshold * level) end = n + first;
        if (end < 0) break;
        grown.end = std::min(count, end + settings.margin + 1);
    }
    return grown;
}

}  // namespace vm::predictive
