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
// infinite), by the active-set method: the bounds a solution would cross
// are held, one at a time, and a held bound whose sample the errors would
// pull back inside is let go again. Nothing when a system cannot be solved.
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

    auto first = solve(Eigen::VectorXd::Zero(m));
    if (!first) return std::nullopt;
    // A start inside the bounds: the free minimum, held where it crosses.
    Eigen::VectorXd v = first->cwiseMax(lower).cwiseMin(upper);
    for (Eigen::Index i = 0; i < m; ++i) held[size_t(i)] = v[i] != (*first)[i];
    const double tolerance = 1e-12 * std::max(1.0, normal.r.cwiseAbs().maxCoeff());
    // Each round holds or lets go of one bound; few are ever needed, and the
    // last point reached is inside the bounds and no worse than the start.
    for (Eigen::Index round = 0; round < 2 * m + 8; ++round) {
        const auto next = solve(v);
        if (!next) return std::nullopt;
        // As far towards that minimum as the bounds allow.
        double step = 1.0;
        Eigen::Index blocking = -1;
        for (Eigen::Index i = 0; i < m; ++i) {
            if (held[size_t(i)]) continue;
            const double to = (*next)[i];
            const double bound = to < lower[i] ? lower[i] : to > upper[i] ? upper[i] : to;
            if (bound == to) continue;
            const double t = (bound - v[i]) / (to - v[i]);
            if (t < step) step = t, blocking = i;
        }
        if (blocking >= 0) {
            v += step * (*next - v);
            v[blocking] = (*next)[blocking] < lower[blocking] ? lower[blocking] : upper[blocking];
            held[size_t(blocking)] = 1;
            continue;
        }
        v = *next;
        // The held bound whose sample the errors pull inside the hardest.
        const Eigen::VectorXd gradient = normal.n * v - normal.r;
        Eigen::Index release = -1;
        double pull = tolerance;
        for (Eigen::Index i = 0; i < m; ++i) {
            if (!held[size_t(i)]) continue;
            const double inward = v[i] == lower[i] ? -gradient[i] : gradient[i];
            if (inward > pull) pull = inward, release = i;
        }
        if (release < 0) break;
        held[size_t(release)] = 0;
    }
    return v;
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

    // A clipped sample was at least as far out as the level it was held at.
    const int64_t m = int64_t(all.size());
    Eigen::VectorXd lower = Eigen::VectorXd::Constant(m, -std::numeric_limits<double>::infinity());
    Eigen::VectorXd upper = Eigen::VectorXd::Constant(m, std::numeric_limits<double>::infinity());
    for (int64_t i = 0; i < m; ++i) {
        const float held = x[size_t(all[size_t(i)])];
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
