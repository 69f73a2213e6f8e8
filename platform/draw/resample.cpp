#include "platform/draw/resample.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "platform/draw/rounding.h"

namespace vm::draw {
namespace {

constexpr double kPi = std::numbers::pi;

using resample_detail::Method;
using resample_detail::Taps;
using resample_detail::Vec4;

// Two neighbouring outputs side by side.
using Vec8 = float __attribute__((vector_size(32)));
using Bytes4 = std::uint8_t __attribute__((vector_size(4)));
using Bytes16 = std::uint8_t __attribute__((vector_size(16)));
using Shorts8 = std::uint16_t __attribute__((vector_size(16)));
using Ints4 = std::int32_t __attribute__((vector_size(16)));

static_assert(std::endian::native == std::endian::little,
              "a pixel's bytes are read as blue, green, red, alpha");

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

// The pass across a row is written once and compiled twice: for every
// processor of the architecture, and with 256-bit vectors for those that
// have them. Every way of filtering sums each output tap by tap in the same
// order, so all give the same pixels.
#define VM_HOT inline __attribute__((always_inline))

VM_HOT Vec4 Premultiply(Vec4 v) {
    const float f = v[3] / 255.0f;
    return v * Vec4{f, f, f, 1.0f};
}

// The channels of four pixels as floats. Widened through 16 and 32 bits by
// interleaving with zeros, which the compiler does in a few vector
// instructions; a plain conversion goes a byte at a time.
VM_HOT void WidenPixels(const Color32* in, Vec4* out) {
    Bytes16 bytes;
    std::memcpy(&bytes, in, sizeof bytes);
    const Bytes16 zeroBytes = {};
    const Bytes16 low = __builtin_shufflevector(bytes, zeroBytes, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20,
                                                5, 21, 6, 22, 7, 23);
    const Bytes16 high = __builtin_shufflevector(bytes, zeroBytes, 8, 24, 9, 25, 10, 26, 11, 27, 12,
                                                 28, 13, 29, 14, 30, 15, 31);
    Shorts8 l;
    Shorts8 h;
    std::memcpy(&l, &low, sizeof l);
    std::memcpy(&h, &high, sizeof h);
    const Shorts8 zero = {};
    auto floats = [](Shorts8 widened) {
        Ints4 ints;
        std::memcpy(&ints, &widened, sizeof ints);
        return __builtin_convertvector(ints, Vec4);
    };
    out[0] = floats(__builtin_shufflevector(l, zero, 0, 8, 1, 9, 2, 10, 3, 11));
    out[1] = floats(__builtin_shufflevector(l, zero, 4, 12, 5, 13, 6, 14, 7, 15));
    out[2] = floats(__builtin_shufflevector(h, zero, 0, 8, 1, 9, 2, 10, 3, 11));
    out[3] = floats(__builtin_shufflevector(h, zero, 4, 12, 5, 13, 6, 14, 7, 15));
}

// Four pixels from their channels, each a whole number 0..255 already: the
// reverse of WidenPixels.
VM_HOT void NarrowPixels(const Vec4* channels, Color32* out) {
    Shorts8 halves[4];
    for (int k = 0; k < 4; ++k) {
        const Ints4 ints = __builtin_convertvector(channels[k], Ints4);
        std::memcpy(&halves[k], &ints, sizeof ints);
    }
    const Shorts8 first = __builtin_shufflevector(halves[0], halves[1], 0, 2, 4, 6, 8, 10, 12, 14);
    const Shorts8 second = __builtin_shufflevector(halves[2], halves[3], 0, 2, 4, 6, 8, 10, 12, 14);
    Bytes16 a;
    Bytes16 b;
    std::memcpy(&a, &first, sizeof a);
    std::memcpy(&b, &second, sizeof b);
    const Bytes16 bytes =
        __builtin_shufflevector(a, b, 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
    std::memcpy(out, &bytes, sizeof bytes);
}

// Source pixels `from` .. `to` - 1 of `in` as vectors, four at a time.
VM_HOT void ConvertPixels(const Color32* in, Vec4* line, int from, int to, bool straight) {
    int x = from;
    for (; x + 4 <= to; x += 4) {
        WidenPixels(in + x, line + x);
        if (!straight)
            for (int k = 0; k < 4; ++k) line[x + k] = Premultiply(line[x + k]);
    }
    for (; x < to; ++x) {
        Bytes4 bytes;
        std::memcpy(&bytes, in + x, sizeof bytes);
        const Vec4 v = __builtin_convertvector(bytes, Vec4);
        line[x] = straight ? v : Premultiply(v);
    }
}

VM_HOT Vec4 FilterOne(const float* w, int count, const Vec4* p) {
    Vec4 sum = {0, 0, 0, 0};
    for (int t = 0; t < count; ++t) sum += w[t] * p[t];
    return sum;
}

// FilterOne for two outputs with the same weights at once; with kCount
// other than 0 for that many taps, unrolled.
template <int kCount>
VM_HOT void FilterTwo(const float* w, int count, const Vec4* p, const Vec4* q, Vec4* out) {
    if constexpr (kCount != 0) count = kCount;
    Vec8 sum = {0, 0, 0, 0, 0, 0, 0, 0};
    for (int t = 0; t < count; ++t)
        sum += w[t] * __builtin_shufflevector(p[t], q[t], 0, 1, 2, 3, 4, 5, 6, 7);
    std::memcpy(out, &sum, sizeof sum);
}

// Outputs are taken in groups this wide, each passed over when the source
// pixels it reads equal those of the row before.
constexpr int kGroupOutputs = 16;

// Everything the pass across one source row reads and writes.
struct RowPass {
    const Taps& columns;
    const char* pairsWithNext;
    const int* groupEnds;  // where the source pixels each group reads end
    int outWidth;
    bool straight;
    const Color32* in;
    Color32* previous;        // the row before, brought up to `in` as the pass goes
    const Vec4* previousOut;  // its filtered row, or null where there is none
    Vec4* line;
    Vec4* out;
};

VM_HOT void FilterRowBody(const RowPass& pass) {
    const Taps& taps = pass.columns;
    int converted = 0;
    // Pixels of `in` that `previous` does not hold yet: copied only once no
    // group still to come compares them.
    int staleFrom = 0;
    int staleTo = 0;
    auto refresh = [&](int below) {
        const int end = std::min(staleTo, below);
        if (staleFrom < end)
            std::memcpy(pass.previous + staleFrom, pass.in + staleFrom,
                        static_cast<std::size_t>(end - staleFrom) * sizeof(Color32));
        staleFrom = std::max(staleFrom, end);
    };
    for (int g = 0; g < pass.outWidth; g += kGroupOutputs) {
        const int end = std::min(g + kGroupOutputs, pass.outWidth);
        const int lo = taps.first[static_cast<std::size_t>(g)];
        const int hi = pass.groupEnds[g / kGroupOutputs];
        refresh(lo);
        const auto bytes = static_cast<std::size_t>(hi - lo) * sizeof(Color32);
        if (pass.previousOut && std::memcmp(pass.in + lo, pass.previous + lo, bytes) == 0) {
            if (pass.previousOut != pass.out)
                std::memcpy(pass.out + g, pass.previousOut + g,
                            static_cast<std::size_t>(end - g) * sizeof(Vec4));
            continue;
        }
        staleFrom = lo;
        staleTo = std::max(staleTo, hi);
        ConvertPixels(pass.in, pass.line, std::max(lo, converted), hi, pass.straight);
        converted = std::max(converted, hi);
        for (int i = g; i < end;) {
            const float* w = &taps.weights[taps.offset[i]];
            const Vec4* p = pass.line + taps.first[i];
            if (i + 1 < end && pass.pairsWithNext[i]) {
                const Vec4* q = pass.line + taps.first[i + 1];
                // The linear kernel's taps when shrinking 2, 3 or 4 times.
                switch (const int count = taps.count[i]) {
                    case 4:
                        FilterTwo<4>(w, count, p, q, pass.out + i);
                        break;
                    case 6:
                        FilterTwo<6>(w, count, p, q, pass.out + i);
                        break;
                    case 8:
                        FilterTwo<8>(w, count, p, q, pass.out + i);
                        break;
                    default:
                        FilterTwo<0>(w, count, p, q, pass.out + i);
                }
                i += 2;
            } else {
                pass.out[i] = FilterOne(w, taps.count[i], p);
                ++i;
            }
        }
    }
    refresh(staleTo);
}

void FilterRow(const RowPass& pass) {
    FilterRowBody(pass);
}

__attribute__((target("avx2"))) void FilterRowWide(const RowPass& pass) {
    FilterRowBody(pass);
}

// Everything the pass down to one output row reads and writes: `count`
// ring rows and their weights in, `width` pixels out.
struct EmitPass {
    const float* w;
    const Vec4* const* rows;
    int count;
    int width;
    bool straight;
    const float* opaqueRow;  // straight weighting only
    Color32* out;
};

// One output's sums, total and pixel, from output `i` on: the reference the
// wider loop below keeps to, and the outputs it leaves over.
VM_HOT void EmitEach(const EmitPass& e, int i) {
    for (; i < e.width; ++i) {
        Vec4 s = {0, 0, 0, 0};
        for (int t = 0; t < e.count; ++t) s += e.w[t] * e.rows[t][i];
        float total = 0.0f;
        if (e.straight)
            for (int t = 0; t < e.count; ++t) total += e.w[t] * e.opaqueRow[i];
        const float a = ToByte(s[3]);
        if (a == 0.0f && !e.straight) {
            e.out[i] = 0;
            continue;
        }
        const float unpremultiply = 255.0f / std::min(e.straight ? total : s[3], 255.0f);
        e.out[i] = Argb(static_cast<std::uint32_t>(a),
                        static_cast<std::uint32_t>(ToByte(s[2] * unpremultiply)),
                        static_cast<std::uint32_t>(ToByte(s[1] * unpremultiply)),
                        static_cast<std::uint32_t>(ToByte(s[0] * unpremultiply)));
    }
}

// EmitEach for eight outputs at a time, two to a vector: for 256-bit
// vectors only, as with 128-bit ones the sums no longer fit in the registers.
__attribute__((target("avx2"))) void EmitRowWide(const EmitPass& e) {
    const Vec8 zero = {0, 0, 0, 0, 0, 0, 0, 0};
    const Vec8 full = {255, 255, 255, 255, 255, 255, 255, 255};
    const Vec8 shift = {8388608.0f, 8388608.0f, 8388608.0f, 8388608.0f,
                        8388608.0f, 8388608.0f, 8388608.0f, 8388608.0f};
    int i = 0;
    for (; i + 8 <= e.width; i += 8) {
        Vec8 s[4] = {};
        Vec8 total = zero;
        Vec8 opaque = zero;
        if (e.straight) std::memcpy(&opaque, e.opaqueRow + i, sizeof opaque);
        for (int t = 0; t < e.count; ++t) {
            const float weight = e.w[t];
            // Unrolled, so that the sums stay in registers.
#pragma GCC unroll 4
            for (int k = 0; k < 4; ++k) {
                Vec8 v;
                std::memcpy(&v, e.rows[t] + i + 2 * k, sizeof v);
                s[k] += weight * v;
            }
            if (e.straight) total += weight * opaque;
        }
        const Vec8 totals[4] = {__builtin_shufflevector(total, total, 0, 0, 0, 0, 1, 1, 1, 1),
                                __builtin_shufflevector(total, total, 2, 2, 2, 2, 3, 3, 3, 3),
                                __builtin_shufflevector(total, total, 4, 4, 4, 4, 5, 5, 5, 5),
                                __builtin_shufflevector(total, total, 6, 6, 6, 6, 7, 7, 7, 7)};
        Vec8 pixels[4];
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k) {
            const Vec8 alpha = __builtin_shufflevector(s[k], s[k], 3, 3, 3, 3, 7, 7, 7, 7);
            const Vec8 divisor = e.straight ? totals[k] : alpha;
            const Vec8 unpremultiply = full / (full < divisor ? full : divisor);
            Vec8 v = __builtin_shufflevector(s[k] * unpremultiply, s[k], 0, 1, 2, 11, 4, 5, 6, 15);
            v = v < zero ? zero : full < v ? full : v;
            v = (v + shift) - shift;
            if (!e.straight) {
                const Vec8 a = __builtin_shufflevector(v, v, 3, 3, 3, 3, 7, 7, 7, 7);
                v = a == zero ? zero : v;
            }
            pixels[k] = v;
        }
        Vec4 channels[8];
        std::memcpy(channels, pixels, sizeof channels);
        NarrowPixels(channels, e.out + i);
        NarrowPixels(channels + 4, e.out + i + 4);
    }
    EmitEach(e, i);
}

}  // namespace

namespace resample_detail {

Method FastestMethod() {
    static const bool wide = __builtin_cpu_supports("avx2");
    return wide ? Method::PairedWide : Method::Paired;
}

}  // namespace resample_detail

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
    : dest_(dest),
      area_(area),
      sourceHeight_(sourceHeight),
      kernel_(kernel),
      straight_(weighting == AlphaWeighting::Straight),
      method_(resample_detail::FastestMethod()) {
    if (sourceWidth <= 0 || sourceHeight <= 0 || dest.Empty() || area.width <= 0 ||
        area.height <= 0)
        return;
    // Only the outputs inside `dest` are computed.
    fromX_ = std::max(0, -area.left);
    const int toX = std::min(area.width, dest.Width() - area.left);
    if (fromX_ >= toX) return;
    columns_ = BuildTaps(sourceWidth, area.width, fromX_, toX, kernel);
    outWidth_ = toX - fromX_;
    line_.resize(static_cast<std::size_t>(sourceWidth));
    previous_.resize(static_cast<std::size_t>(sourceWidth));
    // Inside the picture a whole-number reduction gives every output the
    // weights of its neighbour.
    pairsWithNext_.resize(static_cast<std::size_t>(outWidth_));
    for (std::size_t i = 0; i + 1 < pairsWithNext_.size(); ++i) {
        const int count = columns_.count[i];
        pairsWithNext_[i] = count == columns_.count[i + 1] &&
                            std::memcmp(&columns_.weights[columns_.offset[i]],
                                        &columns_.weights[columns_.offset[i + 1]],
                                        static_cast<std::size_t>(count) * sizeof(float)) == 0;
    }

    for (int g = 0; g < outWidth_; g += kGroupOutputs) {
        int end = 0;
        for (int i = g; i < std::min(g + kGroupOutputs, outWidth_); ++i)
            end = std::max(end, columns_.first[i] + columns_.count[i]);
        groupEnds_.push_back(end);
    }

    // Straight colours are divided by the weights' total, summed as an opaque
    // pixel's alpha would be; where every tap is opaque that total is the
    // alpha sum itself, so both weightings give the same pixels there.
    if (straight_) {
        opaqueRow_.resize(static_cast<std::size_t>(outWidth_));
        for (std::size_t i = 0; i < opaqueRow_.size(); ++i) {
            const float* w = &columns_.weights[columns_.offset[i]];
            float sum = 0.0f;
            for (int t = 0; t < columns_.count[i]; ++t) sum += w[t] * 255.0f;
            opaqueRow_[i] = sum;
        }
    }
    Restart(firstRow, endRow);
}

void RowResampler::Restart(int firstRow, int endRow) {
    outputs_ = firstSource_ = endSource_ = nextSource_ = next_ = 0;
    previousInRing_ = false;
    if (outWidth_ == 0) return;
    fromY_ = std::max({0, -area_.top, firstRow});
    const int toY = std::min({area_.height, dest_.Height() - area_.top, endRow});
    if (fromY_ >= toY) return;
    rows_ = BuildTaps(sourceHeight_, area_.height, fromY_, toY, kernel_);
    outputs_ = toY - fromY_;
    firstSource_ = nextSource_ = rows_.first.front();
    endSource_ = rows_.first.back() + rows_.count.back();

    // The rows an output needs only move down, so a ring as tall as the
    // vertical taps holds them all, and the work stays in the cache.
    ringRows_ = *std::max_element(rows_.count.begin(), rows_.count.end());
    ring_.resize(static_cast<std::size_t>(ringRows_) * outWidth_);
    emitRows_.resize(static_cast<std::size_t>(ringRows_));
}

RowResampler::~RowResampler() = default;

Vec4* RowResampler::RingRow(int y) {
    return &ring_[static_cast<std::size_t>(y % ringRows_) * outWidth_];
}

// Pass 1 filters a source row horizontally into the ring; pass 2 (Emit)
// filters each output row from the ring.
void RowResampler::Push(const Color32* in) {
    const int y = nextSource_++;
    // A row that no output still to come reaches is not needed.
    if (next_ >= outputs_ || y < rows_.first[next_]) {
        previousInRing_ = false;
        return;
    }
    Vec4* out = RingRow(y);
    if (method_ == Method::PerOutput) {
        ConvertPixels(in, line_.data(), 0, static_cast<int>(line_.size()), straight_);
        for (int i = 0; i < outWidth_; ++i)
            out[i] = FilterOne(&columns_.weights[columns_.offset[i]], columns_.count[i],
                               &line_[static_cast<std::size_t>(columns_.first[i])]);
    } else {
        const RowPass pass{columns_,          pairsWithNext_.data(),
                           groupEnds_.data(), outWidth_,
                           straight_,         in,
                           previous_.data(),  previousInRing_ ? RingRow(y - 1) : nullptr,
                           line_.data(),      out};
        (method_ == Method::PairedWide ? FilterRowWide : FilterRow)(pass);
        previousInRing_ = true;
    }
    while (next_ < outputs_ && rows_.first[next_] + rows_.count[next_] - 1 <= y) Emit(next_++);
}

void RowResampler::Emit(int j) {
    const float* w = &rows_.weights[rows_.offset[j]];
    const int count = rows_.count[j];
    for (int t = 0; t < count; ++t) emitRows_[t] = RingRow(rows_.first[j] + t);
    const EmitPass pass{w,
                        emitRows_.data(),
                        count,
                        outWidth_,
                        straight_,
                        opaqueRow_.data(),
                        dest_.Row(area_.top + fromY_ + j) + area_.left + fromX_};
    if (method_ == Method::PairedWide)
        EmitRowWide(pass);
    else
        EmitEach(pass, 0);
}

}  // namespace vm::draw
