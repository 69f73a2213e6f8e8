#include "platform/draw/resample.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "platform/draw/rounding.h"

namespace vm::draw {
namespace {

constexpr double kPi = std::numbers::pi;

using resample_detail::Taps;
using resample_detail::Vec4;

double Sinc(double x) {
    if (x == 0.0) return 1.0;
    const double px = kPi * x;
    return std::sin(px) / px;
}

// Sinc windowed by a cosine series over [-radius, radius].
double WindowedSinc(double x, double radius, double a0, double a1, double a2) {
    if (std::fabs(x) >= radius) return 0.0;
    const double t = kPi * x / radius;
    return Sinc(x) * (a0 + a1 * std::cos(t) + a2 * std::cos(2.0 * t));
}

// Piecewise cubic with the B and C parameters of the family that holds the
// B-spline (1, 0), Mitchell (1/3, 1/3) and Catmull-Rom (0, 1/2).
double BcCubic(double x, double b, double c) {
    x = std::fabs(x);
    if (x < 1.0)
        return ((12.0 - 9.0 * b - 6.0 * c) * x * x * x + (-18.0 + 12.0 * b + 6.0 * c) * x * x +
                (6.0 - 2.0 * b)) /
               6.0;
    if (x < 2.0)
        return ((-b - 6.0 * c) * x * x * x + (6.0 * b + 30.0 * c) * x * x +
                (-12.0 * b - 48.0 * c) * x + (8.0 * b + 24.0 * c)) /
               6.0;
    return 0.0;
}

constexpr double kWindowedRadius = 3.0;

// Outputs `from` .. `to` - 1 of `outputs` spread over `inputs` source pixels.
Taps BuildTaps(int inputs, int outputs, int from, int to, Kernel kernel) {
    const double scale = static_cast<double>(outputs) / inputs;
    const double widen = scale < 1.0 ? 1.0 / scale : 1.0;
    const double radius = KernelSupport(kernel) * widen;
    Taps taps;
    std::vector<double> w;
    for (int i = from; i < to; ++i) {
        const double center = (i + 0.5) / scale - 0.5;
        const int lo = static_cast<int>(std::ceil(center - radius));
        const int hi = std::max(lo, static_cast<int>(std::floor(center + radius)));
        // Pixels beyond the edges repeat the edge pixel.
        const int first = std::clamp(lo, 0, inputs - 1);
        const int last = std::clamp(hi, 0, inputs - 1);
        w.assign(static_cast<std::size_t>(last - first + 1), 0.0);
        double sum = 0.0;
        for (int j = lo; j <= hi; ++j) {
            const double value = KernelValue(kernel, (j - center) / widen);
            w[std::clamp(j, 0, inputs - 1) - first] += value;
            sum += value;
        }
        if (std::fabs(sum) < 1e-9) {
            std::fill(w.begin(), w.end(), 0.0);
            w[std::clamp(static_cast<int>(std::lround(center)), first, last) - first] = 1.0;
            sum = 1.0;
        }
        taps.first.push_back(first);
        taps.count.push_back(last - first + 1);
        taps.offset.push_back(taps.weights.size());
        for (double value : w) taps.weights.push_back(static_cast<float>(value / sum));
    }
    return taps;
}

float ToByte(float v) {
    return RoundSmall(std::clamp(v, 0.0f, 255.0f));
}

}  // namespace

std::optional<Kernel> KernelFromNumber(int number) {
    if (number < static_cast<int>(Kernel::Box) || number > static_cast<int>(Kernel::Sinsh))
        return std::nullopt;
    return static_cast<Kernel>(number);
}

double KernelSupport(Kernel kernel) {
    switch (kernel) {
        case Kernel::Box:
            return 0.5;
        case Kernel::Linear:
        case Kernel::Cosine:
        case Kernel::Hermite:
            return 1.0;
        case Kernel::Spline:
        case Kernel::Mitchell:
        case Kernel::Cubic:
        case Kernel::Gaussian:
            return 2.0;
        case Kernel::Albrecht:
        case Kernel::Lanczos:
        case Kernel::Blackman:
        case Kernel::Hann:
        case Kernel::Hamming:
        case Kernel::Sinsh:
            return kWindowedRadius;
    }
    return 1.0;
}

double KernelValue(Kernel kernel, double x) {
    const double ax = std::fabs(x);
    switch (kernel) {
        case Kernel::Box:
            return ax <= 0.5 ? 1.0 : 0.0;
        case Kernel::Linear:
            return ax < 1.0 ? 1.0 - ax : 0.0;
        case Kernel::Cosine:
            return ax < 1.0 ? 0.5 * (1.0 + std::cos(kPi * ax)) : 0.0;
        case Kernel::Spline:
            return BcCubic(ax, 1.0, 0.0);
        case Kernel::Mitchell:
            return BcCubic(ax, 1.0 / 3.0, 1.0 / 3.0);
        case Kernel::Cubic:
            return BcCubic(ax, 0.0, 0.5);
        case Kernel::Hermite:
            return ax < 1.0 ? (2.0 * ax - 3.0) * ax * ax + 1.0 : 0.0;
        case Kernel::Albrecht:
            return WindowedSinc(ax, kWindowedRadius, 0.4243801, 0.4973406, 0.0782793);
        case Kernel::Lanczos:
            return ax < kWindowedRadius ? Sinc(ax) * Sinc(ax / kWindowedRadius) : 0.0;
        case Kernel::Gaussian:
            // Standard deviation of half a pixel; at the support edge the value is below 0.04 %.
            return ax < 2.0 ? std::exp(-2.0 * ax * ax) : 0.0;
        case Kernel::Blackman:
            return WindowedSinc(ax, kWindowedRadius, 0.42, 0.5, 0.08);
        case Kernel::Hann:
            return WindowedSinc(ax, kWindowedRadius, 0.5, 0.5, 0.0);
        case Kernel::Hamming:
            return WindowedSinc(ax, kWindowedRadius, 0.54, 0.46, 0.0);
        case Kernel::Sinsh:
            if (ax >= kWindowedRadius) return 0.0;
            return ax == 0.0 ? 1.0 : std::sin(kPi * ax) / std::sinh(kPi * ax);
    }
    return 0.0;
}

void Resample(const Bitmap32& source, Bitmap32& dest, Rect area, Kernel kernel,
              AlphaWeighting weighting) {
    ResampleRows(source, dest, area, kernel, weighting, 0, area.height);
}

void ResampleRows(const Bitmap32& source, Bitmap32& dest, Rect area, Kernel kernel,
                  AlphaWeighting weighting, int firstRow, int endRow) {
    if (source.Empty()) return;
    RowResampler rows(source.Width(), source.Height(), dest, area, kernel, weighting, firstRow,
                      endRow);
    for (int y = rows.FirstSourceRow(); y < rows.EndSourceRow(); ++y) rows.Push(source.Row(y));
}

RowResampler::RowResampler(int sourceWidth, int sourceHeight, Bitmap32& dest, Rect area,
                           Kernel kernel, AlphaWeighting weighting, int firstRow, int endRow)
    : dest_(dest), area_(area), straight_(weighting == AlphaWeighting::Straight) {
    if (sourceWidth <= 0 || sourceHeight <= 0 || dest.Empty() || area.width <= 0 ||
        area.height <= 0)
        return;
    // Only the outputs inside `dest` are computed.
    fromX_ = std::max(0, -area.left);
    const int toX = std::min(area.width, dest.Width() - area.left);
    fromY_ = std::max({0, -area.top, firstRow});
    const int toY = std::min({area.height, dest.Height() - area.top, endRow});
    if (fromX_ >= toX || fromY_ >= toY) return;
    columns_ = BuildTaps(sourceWidth, area.width, fromX_, toX, kernel);
    rows_ = BuildTaps(sourceHeight, area.height, fromY_, toY, kernel);
    outWidth_ = toX - fromX_;
    outputs_ = toY - fromY_;
    firstSource_ = nextSource_ = rows_.first.front();
    endSource_ = rows_.first.back() + rows_.count.back();

    // The rows an output needs only move down, so a ring as tall as the
    // vertical taps holds them all, and the work stays in the cache.
    ringRows_ = *std::max_element(rows_.count.begin(), rows_.count.end());
    ring_.resize(static_cast<std::size_t>(ringRows_) * outWidth_);
    line_.resize(static_cast<std::size_t>(sourceWidth));
    sums_.resize(static_cast<std::size_t>(outWidth_));

    // Straight colours are divided by the weights' total, summed as an opaque
    // pixel's alpha would be; where every tap is opaque that total is the
    // alpha sum itself, so both weightings give the same pixels there.
    if (!straight_) return;
    opaqueRow_.resize(static_cast<std::size_t>(outWidth_));
    totals_.resize(opaqueRow_.size());
    for (std::size_t i = 0; i < opaqueRow_.size(); ++i) {
        const float* w = &columns_.weights[columns_.offset[i]];
        float sum = 0.0f;
        for (int t = 0; t < columns_.count[i]; ++t) sum += w[t] * 255.0f;
        opaqueRow_[i] = sum;
    }
}

RowResampler::~RowResampler() = default;

Vec4* RowResampler::RingRow(int y) {
    return &ring_[static_cast<std::size_t>(y % ringRows_) * outWidth_];
}

// Pass 1 filters a source row horizontally into the ring, with the colour
// channels premultiplied by alpha (0..1) unless they are filtered straight;
// pass 2 (Emit) filters each output row from the ring.
void RowResampler::Push(const Color32* in) {
    const int y = nextSource_++;
    // A row that no output still to come reaches is not needed.
    if (next_ >= outputs_ || y < rows_.first[next_]) return;
    for (std::size_t x = 0; x < line_.size(); ++x) {
        const float a = static_cast<float>(AlphaOf(in[x]));
        const float f = straight_ ? 1.0f : a / 255.0f;
        line_[x] =
            Vec4{a, static_cast<float>(RedOf(in[x])) * f, static_cast<float>(GreenOf(in[x])) * f,
                 static_cast<float>(BlueOf(in[x])) * f};
    }
    Vec4* out = RingRow(y);
    for (int i = 0; i < outWidth_; ++i) {
        const float* w = &columns_.weights[columns_.offset[i]];
        const Vec4* p = &line_[static_cast<std::size_t>(columns_.first[i])];
        Vec4 sum = {0, 0, 0, 0};
        for (int t = 0; t < columns_.count[i]; ++t) sum += w[t] * p[t];
        out[i] = sum;
    }
    while (next_ < outputs_ && rows_.first[next_] + rows_.count[next_] - 1 <= y) Emit(next_++);
}

void RowResampler::Emit(int j) {
    std::fill(sums_.begin(), sums_.end(), Vec4{0, 0, 0, 0});
    const float* w = &rows_.weights[rows_.offset[j]];
    for (int t = 0; t < rows_.count[j]; ++t) {
        const Vec4* in = RingRow(rows_.first[j] + t);
        const float weight = w[t];
        for (int i = 0; i < outWidth_; ++i) sums_[i] += weight * in[i];
    }
    if (straight_) {
        std::fill(totals_.begin(), totals_.end(), 0.0f);
        for (int t = 0; t < rows_.count[j]; ++t)
            for (int i = 0; i < outWidth_; ++i) totals_[i] += w[t] * opaqueRow_[i];
    }
    Color32* out = dest_.Row(area_.top + fromY_ + j) + area_.left + fromX_;
    for (int i = 0; i < outWidth_; ++i) {
        const Vec4 s = sums_[i];
        const float a = ToByte(s[0]);
        if (a == 0.0f && !straight_) {
            out[i] = 0;
            continue;
        }
        const float unpremultiply = 255.0f / std::min(straight_ ? totals_[i] : s[0], 255.0f);
        out[i] = Argb(static_cast<std::uint32_t>(a),
                      static_cast<std::uint32_t>(ToByte(s[1] * unpremultiply)),
                      static_cast<std::uint32_t>(ToByte(s[2] * unpremultiply)),
                      static_cast<std::uint32_t>(ToByte(s[3] * unpremultiply)));
    }
}

}  // namespace vm::draw
