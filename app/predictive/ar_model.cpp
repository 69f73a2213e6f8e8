#include "app/predictive/ar_model.h"

#include <algorithm>
#include <cmath>

namespace vm::predictive {

ArModel FitBurg(std::span<const std::span<const float>> segments, int32_t order) {
    // Forward and backward errors of every stretch, laid end to end; each
    // stretch's first m samples have no forward error at stage m.
    std::vector<double> f, b;
    std::vector<std::pair<size_t, size_t>> spans;  // offset and length in f and b
    size_t usable = 0;
    for (const auto& segment : segments) {
        if (segment.size() <= size_t(std::max(order, 0))) continue;
        spans.push_back({f.size(), segment.size()});
        f.insert(f.end(), segment.begin(), segment.end());
        usable += segment.size();
    }
    b = f;
    // Every stage needs at least one pair of errors in some stretch, and a
    // fit wants several samples per coefficient.
    order = int32_t(std::min<size_t>(size_t(std::max(order, 0)), usable / 4));

    ArModel a{1.0};
    a.reserve(size_t(order) + 1);
    for (int32_t m = 1; m <= order; ++m) {
        double num = 0.0, den = 0.0;
        for (const auto& [offset, length] : spans)
            for (size_t n = offset + size_t(m); n < offset + length; ++n) {
                num += f[n] * b[n - 1];
                den += f[n] * f[n] + b[n - 1] * b[n - 1];
            }
        // A stretch of silence (or a signal the model already predicts
        // exactly) has nothing left to fit.
        if (den <= 0.0) break;
        const double k = -2.0 * num / den;
        for (const auto& [offset, length] : spans)
            for (size_t n = offset + length - 1; n >= offset + size_t(m); --n) {
                const double fn = f[n];
                f[n] = fn + k * b[n - 1];
                b[n] = b[n - 1] + k * fn;
            }
        a.push_back(0.0);
        const ArModel previous = a;
        for (int32_t i = 1; i <= m; ++i)
            a[size_t(i)] = previous[size_t(i)] + k * previous[size_t(m - i)];
    }
    return a;
}

ArModel FitBurg(std::span<const float> samples, int32_t order) {
    const std::span<const float> one[] = {samples};
    return FitBurg(one, order);
}

}  // namespace vm::predictive

namespace vm::predictive {

namespace {

constexpr double Pi = 3.141592653589793;

// One error sum per sample, lag by lag so that the samples are worked on
// side by side; `step` is -1 for the forward errors and +1 for the backward.
void Errors(const ArModel& a, const float* x, int64_t count, int64_t from, int64_t to, int64_t step,
            float* errors) {
    const int64_t reach = int64_t(a.size()) - 1;
    // The samples whose whole reach lies inside the signal.
    const int64_t first = std::max(from, step < 0 ? reach : int64_t(0));
    const int64_t last = std::min(to, step < 0 ? count : count - reach);
    std::fill(errors, errors + (to - from), 0.0f);
    if (first >= last) return;
    // In chunks that stay in the cache while every lag is added in.
    constexpr int64_t Chunk = 512;
    double sum[Chunk];
    for (int64_t begin = first; begin < last; begin += Chunk) {
        const size_t size = size_t(std::min(Chunk, last - begin));
        std::fill(sum, sum + size, 0.0);
        for (int64_t k = 0; k <= reach; ++k) {
            const double ak = a[size_t(k)];
            const float* source = x + begin + step * k;
            for (size_t j = 0; j < size; ++j) sum[j] += ak * source[j];
        }
        for (size_t j = 0; j < size; ++j) errors[begin - from + int64_t(j)] = float(sum[j]);
    }
}

// Blocks mostly have one length: the window is worked out once per thread
// and length.
const std::vector<double>& HannWindow(size_t n) {
    thread_local std::vector<double> window;
    if (window.size() != n) {
        window.resize(n);
        for (size_t i = 0; i < n; ++i)
            window[i] = 0.5 - 0.5 * std::cos(2.0 * Pi * (double(i) + 0.5) / double(n));
    }
    return window;
}

}  // namespace

ArModel FitAutocorrelation(std::span<const float> samples, int32_t order) {
    const size_t n = samples.size();
    order = int32_t(std::min<size_t>(size_t(std::max(order, 0)), n / 4));
    const std::vector<double>& window = HannWindow(n);
    std::vector<double> w(n);
    for (size_t i = 0; i < n; ++i) w[i] = samples[i] * window[i];
    std::vector<double> r(size_t(order) + 1, 0.0);
    for (size_t lag = 0; lag < r.size(); ++lag) {
        // Four sums side by side: the order of additions is ours to choose.
        double s[4] = {0.0, 0.0, 0.0, 0.0};
        size_t i = lag;
        for (; i + 3 < n; i += 4)
            for (size_t j = 0; j < 4; ++j) s[j] += w[i + j] * w[i + j - lag];
        for (; i < n; ++i) s[0] += w[i] * w[i - lag];
        r[lag] = (s[0] + s[1]) + (s[2] + s[3]);
    }
    // A whisper of white noise keeps the recursion stable on signals with
    // almost no high frequencies.
    r[0] *= 1.0 + 1e-9;

    ArModel a{1.0};
    double error = r[0];
    for (int32_t m = 1; m <= order && error > 0.0; ++m) {
        double acc = r[size_t(m)];
        for (int32_t i = 1; i < m; ++i) acc += a[size_t(i)] * r[size_t(m - i)];
        const double k = -acc / error;
        a.push_back(0.0);
        const ArModel previous = a;
        for (int32_t i = 1; i <= m; ++i)
            a[size_t(i)] = previous[size_t(i)] + k * previous[size_t(m - i)];
        error *= 1.0 - k * k;
    }
    return a;
}

void ForwardErrors(const ArModel& a, const float* x, int64_t count, int64_t from, int64_t to,
                   float* errors) {
    Errors(a, x, count, from, to, -1, errors);
}

void BackwardErrors(const ArModel& a, const float* x, int64_t count, int64_t from, int64_t to,
                    float* errors) {
    Errors(a, x, count, from, to, +1, errors);
}

}  // namespace vm::predictive
