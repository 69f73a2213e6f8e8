// What the predictive detector marks on a channel.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

namespace vm::predictive {

enum class StretchKind { Click, Clip };

// Samples start .. end - 1 of one channel.
struct Stretch {
    int64_t start = 0, end = 0;
    StretchKind kind = StretchKind::Click;

    int64_t Length() const { return end - start; }
    bool operator==(const Stretch&) const = default;
};

// The levels a clipped channel was held at; a sample at or beyond one of
// them inside a clip run was cut off there, and its true value lay beyond.
// Without clipping both stay out of reach.
struct ClipLevels {
    float high = std::numeric_limits<float>::infinity();
    float low = -std::numeric_limits<float>::infinity();
    // The channel's extremes themselves: once long runs show the channel
    // clipped, a run of one or two samples held there was clipped too.
    float top = std::numeric_limits<float>::infinity();
    float bottom = -std::numeric_limits<float>::infinity();

    bool Clipped(float value) const { return value >= high || value <= low; }
};

// Sorts the stretches and joins those that overlap or touch; a join that
// holds clipping is clipping.
std::vector<Stretch> Joined(std::vector<Stretch> stretches);

}  // namespace vm::predictive
