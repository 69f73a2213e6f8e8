#include "platform/draw/bitmap32.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "platform/draw/rounding.h"
#include "vorimend/pixel_memory.h"

namespace vm::draw {

using vm::PixelMemory;

Color32 Blend(Color32 source, Color32 dest) {
    const std::uint32_t a = AlphaOf(source);
    if (a == 0) return dest;
    if (a == 255) return source;
    // Straight (non-premultiplied) "over": the destination shows through by its
    // own alpha, so blending onto transparent pixels keeps the source's colour.
    const std::uint32_t weightDest = AlphaOf(dest) * (255 - a);
    const std::uint32_t den = a * 255 + weightDest;
    auto channel = [&](std::uint32_t s, std::uint32_t d) {
        return (s * a * 255 + d * weightDest + den / 2) / den;
    };
    return Argb((den + 127) / 255, channel(RedOf(source), RedOf(dest)),
                channel(GreenOf(source), GreenOf(dest)), channel(BlueOf(source), BlueOf(dest)));
}

Color32 Combine(Color32 first, Color32 second, std::uint32_t weightOfFirst) {
    const std::uint32_t w = std::min<std::uint32_t>(weightOfFirst, 255);
    auto channel = [w](std::uint32_t x, std::uint32_t y) {
        return (x * w + y * (255 - w) + 127) / 255;
    };
    return Argb(channel(AlphaOf(first), AlphaOf(second)), channel(RedOf(first), RedOf(second)),
                channel(GreenOf(first), GreenOf(second)), channel(BlueOf(first), BlueOf(second)));
}

Color32 Stipple::Next() {
    if (palette_.empty()) return 0;
    return ColourAt(NextPoint());
}

Color32 Stipple::ColourAt(Point point) const {
    const Color32 first = palette_[point.index];
    const Color32 second = palette_[(point.index + 1) % palette_.size()];
    return point.weight == 255 ? first : Combine(first, second, point.weight);
}

namespace {

// How many of up to `most` steps of `step` from `counter` are plain
// additions of one and the same amount, and where they leave the counter.
//
// A float addition rounds its exact sum to the spacing of the floats where
// the sum lies. While the counter and the sum stay within one binade of
// floats (2^(e-1) up to 2^e), the counter is a multiple of that binade's
// spacing, and so the sum rounds to the counter plus the step rounded to
// that spacing, the same amount every time. Only a step that lies exactly
// half way between two multiples of the spacing (a tie, broken towards the
// even neighbour, which alternates) does not, and is left to single steps.
// Every counter in the run also lies within the palette, where Wrap leaves
// it as it is. So taking these steps one at a time ends where this does.
struct PlainRun {
    int steps = 0;
    float counter = 0.0f;
};

// 2^n as a double, for -1022 <= n <= 1023: built from its bits, exactly.
double PowerOfTwo(int n) {
    return std::bit_cast<double>(static_cast<std::uint64_t>(n + 1023) << 52);
}

PlainRun PlainSteps(float counter, float step, float length, int most) {
    if (most <= 0 || !(counter >= std::numeric_limits<float>::min()) || !(counter < length) ||
        !(step > 0.0f) || !std::isfinite(step))
        return {};
    // A positive normal float's biased exponent e: it lies within
    // [2^(e - 127), 2^(e - 126)), where floats are 2^(e - 150) apart.
    const int biased = static_cast<int>(std::bit_cast<std::uint32_t>(counter) >> 23);
    const double binadeEnd = PowerOfTwo(biased - 126);
    const double spacing = PowerOfTwo(biased - 150);
    const double units = static_cast<double>(step) * PowerOfTwo(150 - biased);  // exact
    if (units >= 0x1p30) return {};
    const auto below = static_cast<double>(static_cast<std::int64_t>(units));  // the floor
    if (units - below == 0.5) return {};
    const double amount = (units - below < 0.5 ? below : below + 1.0) * spacing;
    // Step k (from 0) is plain while the counter before it lies within the
    // palette and its exact sum within the binade. Near those bounds, where
    // the answer turns, the sums below are exact in a double; far from them
    // a rounded sum still lies on the same side. The first guess at the
    // number of steps is then corrected by those checks.
    const double start = counter;
    auto plain = [&](double k) {
        const double before = start + k * amount;
        return before < length && before + static_cast<double>(step) < binadeEnd;
    };
    double k = most;
    if (amount > 0.0) {
        const double room = std::min(binadeEnd - static_cast<double>(step), double{length}) - start;
        const double fit = room / amount;
        k = fit <= 0.0    ? 0.0
            : fit >= most ? static_cast<double>(most)
                          : static_cast<double>(static_cast<std::int64_t>(fit));
        while (k > 0.0 && !plain(k - 1.0)) k -= 1.0;
        while (k < most && plain(k)) k += 1.0;
    } else if (!plain(0.0)) {
        return {};
    }
    return {static_cast<int>(k), static_cast<float>(start + k * amount)};
}

}  // namespace

// As `pixels` calls of NextPoint would, but a run of plain additions
// (PlainSteps) at a time: moving a gradient a thousand pixels on takes a
// few dozen operations.
void Stipple::Advance(int pixels) {
    if (palette_.empty()) return;
    const float length = static_cast<float>(palette_.size());
    while (pixels > 0) {
        const PlainRun run = PlainSteps(counter, step, length, pixels);
        counter = run.steps > 0 ? run.counter : counter;
        pixels -= run.steps;
        // The step after a run is not a plain one (or there is none).
        if (pixels > 0) {
            Wrap();
            counter += step;
            --pixels;
        }
    }
}

void Stipple::Skip(int pixels) {
    if (palette_.empty() || pixels <= 0) return;
    counter += static_cast<float>(pixels) * step;
    Wrap();
}

template <typename T>
T* Bitmap32::PixelAllocator<T>::allocate(std::size_t n) {
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    const std::size_t bytes = n * sizeof(T);
    if (!PixelMemory::Large(bytes)) return std::allocator<T>().allocate(n);
    return static_cast<T*>(PixelMemory::Allocate(bytes));
}

template <typename T>
void Bitmap32::PixelAllocator<T>::deallocate(T* p, std::size_t n) {
    if (!PixelMemory::Large(n * sizeof(T)))
        std::allocator<T>().deallocate(p, n);
    else
        PixelMemory::Free(p, n * sizeof(T));
}

template struct Bitmap32::PixelAllocator<Color32>;

void Bitmap32::SetSize(int width, int height, Color32 fill) {
    const std::size_t before = pixels_.capacity();
    SetSizeUnfilled(width, height);
    // A large picture that needed new memory has it freshly mapped, and so
    // zeroed by the kernel: filling it with zeros would touch every page on
    // this thread, where threads painting the picture would otherwise each
    // make their own rows' pages, side by side.
    const bool zeroed =
        pixels_.capacity() != before && PixelMemory::Large(pixels_.capacity() * sizeof(Color32));
    if (fill == 0 && zeroed) return;
    std::fill(pixels_.begin(), pixels_.end(), fill);
}

void Bitmap32::SetSizeUnfilled(int width, int height) {
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    if (width_ == 0 || height_ == 0) width_ = height_ = 0;
    // Emptied first, so that growing copies nothing.
    pixels_.clear();
    pixels_.resize(static_cast<std::size_t>(width_) * height_);
}

Color32 Bitmap32::Pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    return Row(y)[x];
}

void Bitmap32::SetPixel(int x, int y, Color32 c) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    Row(y)[x] = c;
}

void Bitmap32::BlendPixel(int x, int y, Color32 c) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    Color32& p = Row(y)[x];
    p = Blend(c, p);
}

void Bitmap32::Clear(Color32 c) {
    std::fill(pixels_.begin(), pixels_.end(), c);
}

void Bitmap32::FillRect(int x1, int y1, int x2, int y2, Color32 c) {
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, width_);
    y2 = std::min(y2, height_);
    for (int y = y1; y < y2; ++y) std::fill(Row(y) + x1, Row(y) + std::max(x1, x2), c);
}

void Bitmap32::HorzLine(int x1, int y, int x2, Color32 c) {
    if (x1 > x2) std::swap(x1, x2);
    FillRect(x1, y, x2 + 1, y + 1, c);
}

void Bitmap32::HorzLineBlend(int x1, int y, int x2, Color32 c) {
    if (y < 0 || y >= height_) return;
    if (x1 > x2) std::swap(x1, x2);
    Color32* row = Row(y);
    for (int x = std::max(x1, 0); x <= std::min(x2, width_ - 1); ++x) row[x] = Blend(c, row[x]);
}

void Bitmap32::VertLine(int x, int y1, int y2, Color32 c) {
    if (y1 > y2) std::swap(y1, y2);
    FillRect(x, y1, x + 1, y2 + 1, c);
}

void Bitmap32::VertLineBlend(int x, int y1, int y2, Color32 c) {
    if (x < 0 || x >= width_) return;
    if (y1 > y2) std::swap(y1, y2);
    for (int y = std::max(y1, 0); y <= std::min(y2, height_ - 1); ++y)
        Row(y)[x] = Blend(c, Row(y)[x]);
}

void Bitmap32::VertLineStippled(int x, int y1, int y2, Stipple& stipple) {
    const int direction = y2 >= y1 ? 1 : -1;
    const int length = std::abs(y2 - y1) + 1;
    if (x < 0 || x >= width_) {
        stipple.Skip(length);
        return;
    }
    // Walk from y1 towards y2, skipping (but counting) the rows outside.
    const int first = direction > 0 ? std::max(y1, 0) : std::min(y1, height_ - 1);
    const int last = direction > 0 ? std::min(y2, height_ - 1) : std::max(y2, 0);
    if ((last - first) * direction < 0) {
        stipple.Skip(length);
        return;
    }
    stipple.Skip((first - y1) * direction);
    for (int y = first;; y += direction) {
        Color32& p = Row(y)[x];
        p = Blend(stipple.Next(), p);
        if (y == last) break;
    }
    stipple.Skip((y2 - last) * direction);
}

void Bitmap32::Roll(int dx, int dy, Color32 fill) {
    if (Empty()) return;
    if (std::abs(dx) >= width_ || std::abs(dy) >= height_) {
        Clear(fill);
        return;
    }
    const std::size_t rowBytes = static_cast<std::size_t>(width_) * sizeof(Color32);
    if (dy > 0) {
        std::memmove(Row(dy), Row(0), rowBytes * (height_ - dy));
        FillRect(0, 0, width_, dy, fill);
    } else if (dy < 0) {
        std::memmove(Row(0), Row(-dy), rowBytes * (height_ + dy));
        FillRect(0, height_ + dy, width_, height_, fill);
    }
    if (dx == 0) return;
    const std::size_t kept = static_cast<std::size_t>(width_ - std::abs(dx)) * sizeof(Color32);
    for (int y = 0; y < height_; ++y) {
        Color32* row = Row(y);
        if (dx > 0)
            std::memmove(row + dx, row, kept);
        else
            std::memmove(row, row - dx, kept);
    }
    if (dx > 0)
        FillRect(0, 0, dx, height_, fill);
    else
        FillRect(width_ + dx, 0, width_, height_, fill);
}

void Bitmap32::Draw(int x, int y, const Bitmap32& source) {
    const int left = std::max(x, 0);
    const int right = std::min(x + source.Width(), width_);
    if (left >= right) return;
    const int top = std::max(y, 0);
    const int bottom = std::min(y + source.Height(), height_);
    for (int row = top; row < bottom; ++row)
        std::memcpy(Row(row) + left, source.Row(row - y) + (left - x),
                    static_cast<std::size_t>(right - left) * sizeof(Color32));
}

}  // namespace vm::draw
