// Test signals for the predictive method: coloured noise from a known
// autoregressive process, a music-like mix of notes, and clicks as dust on a
// record makes them.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "app/predictive/stretch.h"

namespace vmtest {

inline constexpr double Pi = 3.141592653589793;

// x[n] = -(a[1] x[n-1] + ... + a[p] x[n-p]) + white noise of `deviation`.
inline std::vector<float> ArProcess(const std::vector<double>& a, size_t count, double deviation,
                                    uint32_t seed) {
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, deviation);
    std::vector<double> x(count + 1000, 0.0);
    for (size_t n = a.size(); n < x.size(); ++n) {
        double v = noise(random);
        for (size_t k = 1; k < a.size(); ++k) v -= a[k] * x[n - k];
        x[n] = v;
    }
    return std::vector<float>(x.begin() + 1000, x.end());
}

// Notes of a few partials that start with a short attack (or, without one,
// at full strength at once, as a struck string or a drum does) and die away,
// over soft coloured noise: predictable, but never stationary for long.
inline std::vector<float> MusicLike(size_t count, uint32_t seed, double attackSeconds = 0.005) {
    std::vector<float> x = ArProcess({1.0, -0.9}, count, 0.002, seed);
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> pitch(80.0, 1200.0), loud(0.05, 0.25);
    constexpr double rate = 44100.0;
    for (size_t start = 0; start < count; start += 5000 + random() % 8000) {
        const double f = pitch(random), a = loud(random);
        // Each note dies away to well below the noise.
        for (size_t n = start; n < count && n < start + 2 * size_t(rate); ++n) {
            const double t = double(n - start) / rate;
            const double attack = attackSeconds > 0.0 ? std::min(1.0, t / attackSeconds) : 1.0;
            const double decay = std::exp(-6.0 * t);
            double v = 0.0;
            for (int h = 1; h <= 4; ++h) v += std::sin(2 * Pi * f * h * t + h) / h;
            x[n] += float(a * attack * decay * v);
        }
    }
    return x;
}

// Adds a click of `length` samples at `start`: a jump that rings and dies.
inline vm::predictive::Stretch AddClick(std::vector<float>& x, int64_t start, int64_t length,
                                        double height) {
    for (int64_t k = 0; k < length; ++k)
        x[size_t(start + k)] += float(height * std::exp(-3.0 * double(k) / double(length)) *
                                      std::cos(Pi * 0.3 * double(k)));
    return {start, start + length};
}

}  // namespace vmtest
