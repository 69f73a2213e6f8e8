#include "app/predictive/interpolation.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "app/predictive/ar_model.h"
#include "app/predictive/detector.h"

namespace vm::predictive {

namespace {

// A rebuilt stretch may peak this many times above its surroundings (and,
// for clipping, above the level it was held at) before it is taken for a
// solve that ran away: sound that is predictable from its surroundings does
// not leap this far between them.
constexpr double kPeakBound = 4.0;

// Rounds of the bounded solve: on recordings nearly every one ends within
// 16; one that goes on is mostly caught in a near-singular system, whose
// rebuild the peak bound then judges, and the rest end within the bounds
// a little short of their best.
constexpr int32_t kBoundRounds = 24;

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

// The normal equations of the least-squares problem: `unknown` marks which
// samples of the window `x` are solved for, `positions` lists them in order;
// the others are read from `x`. The sum of the squared prediction errors is
// v'Nv - 2r'v plus what the known samples give by themselves.
struct Normal {
    Eigen::MatrixXd n;
    Eigen::VectorXd r;
};

Normal NormalEquations(const ArModel& a, const std::vector<float>& x,
                       const std::vector<int64_t>& positions, const std::vector<char>& unknown) {
    const int64_t p = int64_t(a.size()) - 1, size = int64_t(x.size());
    const int64_t m = int64_t(positions.size());
    std::vector<int64_t> index(size_t(size), -1);
    for (int64_t i = 0; i < m; ++i) index[size_t(positions[size_t(i)])] = i;

    Normal normal{Eigen::MatrixXd::Zero(m, m), Eigen::VectorXd::Zero(m)};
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
            normal.r[i] -= ai * known;
            for (const auto& [j, aj] : involved) normal.n(i, j) += ai * aj;
        }
    }
    return normal;
}

// The minimum of v'Nv - 2r'v over v with lower <= v <= upper (bounds may be
// infinite): some samples are held at their bounds and the others solved
// for, until no free sample crosses its bound and the errors would pull no
// held one further beyond it. Nothing when a system cannot be solved.
std::optional<Eigen::VectorXd> SolveBounded(const Normal& normal, const Eigen::VectorXd& lower,
                                            const Eigen::VectorXd& upper) {
    const Eigen::Index m = normal.r.size();
    std::vector<char> held(size_t(m), 0);
    // The minimum with the held samples at their bounds.
    const auto solve = [&](const Eigen::VectorXd& at) -> std::optional<Eigen::VectorXd> {
        std::vector<Eigen::Index> free;
        for (Eigen::Index i = 0; i < m; ++i)
            if (!held[size_t(i)]) free.push_back(i);
        Eigen::VectorXd v = at;
        if (free.empty()) return v;
        const Eigen::Index f = Eigen::Index(free.size());
        Eigen::MatrixXd n(f, f);
        Eigen::VectorXd r(f);
        for (Eigen::Index i = 0; i < f; ++i) {
            r[i] = normal.r[free[size_t(i)]];
            for (Eigen::Index j = 0; j < m; ++j)
                if (held[size_t(j)]) r[i] -= normal.n(free[size_t(i)], j) * at[j];
            for (Eigen::Index j = 0; j < f; ++j)
                n(i, j) = normal.n(free[size_t(i)], free[size_t(j)]);
        }
        const Eigen::LDLT<Eigen::MatrixXd> ldlt = n.ldlt();
        if (ldlt.info() != Eigen::Success) return std::nullopt;
        const Eigen::VectorXd solved = ldlt.solve(r);
        if (!solved.allFinite()) return std::nullopt;
        for (Eigen::Index i = 0; i < f; ++i) v[free[size_t(i)]] = solved[i];
        return v;
    };

    // Each sample has at most one bound, the level it was held at.
    Eigen::VectorXd bound(m);
    for (Eigen::Index i = 0; i < m; ++i) bound[i] = std::isfinite(lower[i]) ? lower[i] : upper[i];
    // Below these a sample is at its bound and the errors do not pull it:
    // far finer than a float's steps, and far coarser than the rounding of
    // an ill-conditioned solve, which could otherwise swap samples forever.
    double level = 0.0;
    for (Eigen::Index i = 0; i < m; ++i)
        if (std::isfinite(bound[i])) level = std::max(level, std::fabs(bound[i]));
    const double reach = 1e-6 * level;
    const double tolerance = 1e-6 * level * normal.n.cwiseAbs().maxCoeff();
    // Block principal pivoting: every bound the minimum crosses is held, and
    // every held one whose sample the errors pull back beyond it let go, all
    // at once; when that stops lowering the count of such samples, only the
    // last of them changes, which always comes to an end.
    size_t fewest = size_t(m) + 1;
    int32_t tries = 3;
    Eigen::VectorXd v = Eigen::VectorXd::Zero(m);
    for (int32_t round = 0; round < kBoundRounds; ++round) {
        for (Eigen::Index i = 0; i < m; ++i)
            if (held[size_t(i)]) v[i] = bound[i];
        const auto next = solve(v);
        if (!next) return std::nullopt;
        v = *next;
        const Eigen::VectorXd gradient = normal.n * v - normal.r;
        std::vector<Eigen::Index> wrong;
        for (Eigen::Index i = 0; i < m; ++i) {
            const bool low = std::isfinite(lower[i]);
            const bool crosses = v[i] < lower[i] - reach || v[i] > upper[i] + reach;
            const bool pulledInside =
                held[size_t(i)] && (low ? -gradient[i] : gradient[i]) > tolerance;
            if ((!held[size_t(i)] && crosses) || pulledInside) wrong.push_back(i);
        }
        if (wrong.empty()) return v;
        if (wrong.size() < fewest) {
            fewest = wrong.size();
            tries = 3;
        } else if (tries > 0) {
            --tries;
        } else {
            wrong = {wrong.back()};
        }
        for (Eigen::Index i : wrong) held[size_t(i)] = !held[size_t(i)];
    }
    // Out of rounds: the last minimum, kept within the bounds.
    return v.cwiseMax(lower).cwiseMin(upper);
}

// The group's samples as model `a` rebuilds them, the samples around it read
// from `around`, and the group's own as they were found from `channel`;
// nothing when the solve fails or peaks more than kPeakBound times above
// `peak`.
std::optional<std::vector<float>> Rebuild(std::span<const float> channel,
                                          std::span<const float> around,
                                          std::span<const Stretch> group, const ArModel& a,
                                          float peak, const ClipLevels& clip) {
    // The samples the solve reads: the group and the model's reach around it.
    const int64_t p = int64_t(a.size()) - 1, count = int64_t(channel.size());
    const int64_t first = std::max<int64_t>(0, group.front().start - p);
    const int64_t last = std::min(count, group.back().end + p);
    std::vector<float> x(around.begin() + first, around.begin() + last);
    std::vector<char> unknown(x.size(), 0);
    std::vector<int64_t> all;  // window positions of the group's samples, in order
    for (const Stretch& s : group)
        for (int64_t n = s.start; n < s.end; ++n) {
            unknown[size_t(n - first)] = 1;
            all.push_back(n - first);
        }

    // A clipped sample was at least as far out as the level it was held at.
    const int64_t m = int64_t(all.size());
    Eigen::VectorXd lower = Eigen::VectorXd::Constant(m, -std::numeric_limits<double>::infinity());
    Eigen::VectorXd upper = Eigen::VectorXd::Constant(m, std::numeric_limits<double>::infinity());
    for (int64_t i = 0; i < m; ++i) {
        const float held = channel[size_t(first + all[size_t(i)])];
        if (held >= clip.high) lower[i] = held;
        if (held <= clip.low) upper[i] = held;
    }
    const auto values = SolveBounded(NormalEquations(a, x, all, unknown), lower, upper);
    if (!values) return std::nullopt;

    std::vector<float> rebuilt(static_cast<size_t>(m));
    float rebuiltPeak = 0.0f;
    for (int64_t i = 0; i < m; ++i) {
        rebuilt[size_t(i)] = float((*values)[i]);
        rebuiltPeak = std::max(rebuiltPeak, std::fabs(rebuilt[size_t(i)]));
    }
    if (double(rebuiltPeak) > kPeakBound * double(peak)) return std::nullopt;
    return rebuilt;
}

// The largest magnitude of the group's clipped samples and of `segments`.
float PeakOf(std::span<const float> channel, std::span<const Stretch> group,
             std::span<const std::span<const float>> segments, const ClipLevels& clip) {
    float peak = 0.0f;
    for (const Stretch& s : group)
        for (int64_t n = s.start; n < s.end; ++n)
            if (clip.Clipped(channel[size_t(n)]))
                peak = std::max(peak, std::fabs(channel[size_t(n)]));
    for (std::span<const float> segment : segments)
        for (float v : segment) peak = std::max(peak, std::fabs(v));
    return peak;
}

}  // namespace

std::optional<std::vector<float>> Interpolate(std::span<const float> channel,
                                              std::span<const Stretch> group,
                                              std::span<const Stretch> damaged,
                                              const ClipLevels& clip, const Settings& settings) {
    const auto surroundings = Surroundings(channel, group, damaged, settings.context);
    const ArModel a = FitBurg(surroundings, settings.order);
    if (a.size() == 1) {
        std::vector<float> original;
        for (const Stretch& s : group)
            original.insert(original.end(), channel.begin() + s.start, channel.begin() + s.end);
        return original;
    }
    return Rebuild(channel, channel, group, a, PeakOf(channel, group, surroundings, clip), clip);
}

std::optional<std::vector<float>> InterpolateAgain(
    std::span<const float> channel, std::span<const float> estimate, std::span<const Stretch> group,
    std::span<const Stretch> damaged, const ClipLevels& clip, const Settings& settings) {
    // A runaway is judged as the first rebuild judged it, against what was
    // found: a rebuilt neighbour is no measure of how loud the sound is.
    const float peak =
        PeakOf(channel, group, Surroundings(channel, group, damaged, settings.context), clip);
    const int64_t lo = std::max<int64_t>(0, group.front().start - settings.context);
    const int64_t hi = std::min(int64_t(channel.size()), group.back().end + settings.context);
    const std::span<const float> surroundings[] = {estimate.subspan(size_t(lo), size_t(hi - lo))};
    const ArModel a = FitBurg(surroundings, settings.refitOrder);
    if (a.size() == 1) return std::nullopt;
    return Rebuild(channel, estimate, group, a, peak, clip);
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
