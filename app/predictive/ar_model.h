// Autoregressive models of a signal: each sample predicted from the ones
// before it. A model is its prediction-error filter a[0..p] with a[0] = 1:
// the error at n is the sum of a[k] * x[n - k].
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace vm::predictive {

using ArModel = std::vector<double>;

// Fits a model of `order` by Burg's method to one or more stretches of a
// signal taken together (the gaps between them are left out of every error
// sum). Stretches no longer than the order add nothing; when too few samples
// remain the order is lowered to fit them, down to a model that predicts 0.
ArModel FitBurg(std::span<const std::span<const float>> segments, int32_t order);
ArModel FitBurg(std::span<const float> samples, int32_t order);

// Fits a model of `order` by the autocorrelation method (Hann window,
// Levinson-Durbin recursion): cheaper than Burg's, for long blocks.
ArModel FitAutocorrelation(std::span<const float> samples, int32_t order);

// The forward errors of x[from .. to) into `errors` (to - from values),
// and the backward ones, each from the p samples before (after) the sample;
// samples whose reach leaves x[0 .. count) get 0.
void ForwardErrors(const ArModel& a, const float* x, int64_t count, int64_t from, int64_t to,
                   float* errors);
void BackwardErrors(const ArModel& a, const float* x, int64_t count, int64_t from, int64_t to,
                    float* errors);

}  // namespace vm::predictive
