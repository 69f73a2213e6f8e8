// Rounding of small non-negative floats in hot pixel loops.
#pragma once

namespace vm::draw {

// Nearest integer, ties to even, for 0 <= v < 2^23: adding 2^23 leaves no
// fraction bits, so the addition itself rounds in the default mode. Much
// cheaper than a library call per pixel; relies on no reassociation.
inline float RoundSmall(float v) {
    constexpr float kShift = 8388608.0f;
    return (v + kShift) - kShift;
}

}  // namespace vm::draw
