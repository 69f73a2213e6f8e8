// Rounding words used throughout the tree, with one meaning each:
//   Round - nearest integer, ties to even;
//   Trunc - toward zero;
//   Div   - integer division truncating toward zero.
// Division by zero, invalid operations and overflow end the running
// operation with a NumericError instead of yielding infinities or NaNs.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

namespace vm {

class NumericError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Nearest integer, ties to even. Relies on the default rounding mode, which
// nothing in this program changes.
inline int64_t Round(double x) {
    double r = std::nearbyint(x);
    if (!std::isfinite(r) || r < -9.2233720368547758e18 || r >= 9.2233720368547758e18)
        throw NumericError("Invalid floating point operation");
    return static_cast<int64_t>(r);
}

inline int64_t Trunc(double x) {
    double r = std::trunc(x);
    if (!std::isfinite(r) || r < -9.2233720368547758e18 || r >= 9.2233720368547758e18)
        throw NumericError("Invalid floating point operation");
    return static_cast<int64_t>(r);
}

template <typename T>
inline T Div(T a, T b) {
    if (b == 0) throw NumericError("Division by zero");
    return a / b;  // C++ integer division already truncates toward zero
}

// Floating-point division that refuses to produce an infinity or a NaN.
inline double CheckedDivide(double a, double b) {
    if (b == 0.0) throw NumericError("Floating point division by zero");
    double r = a / b;
    if (!std::isfinite(r)) throw NumericError("Floating point overflow");
    return r;
}

// A result that must stay a finite number (after a multiplication, say).
inline double CheckedFinite(double r) {
    if (std::isnan(r)) throw NumericError("Invalid floating point operation");
    if (std::isinf(r)) throw NumericError("Floating point overflow");
    return r;
}

// Rounding a double to a 32-bit float where a result is stored as one;
// a finite double beyond the float range is an overflow, not an infinity.
inline float ToSingle(double r) {
    CheckedFinite(r);
    float f = static_cast<float>(r);
    if (std::isinf(f)) throw NumericError("Floating point overflow");
    return f;
}

}  // namespace vm
