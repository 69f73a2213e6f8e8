// 32-bit pictures and the pixel operations the renderers draw with.
//
// A Color32 holds alpha in its most significant byte, then red, green and
// blue; colours are not premultiplied. Rows are stored top-down without
// padding. Every operation clips to the picture, so callers may pass
// coordinates outside it. A Bitmap32 is used by one thread at a time, except
// that threads may write disjoint pixels through Row() at once, as a picture
// painted in stripes is.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/draw/rounding.h"

namespace vm::draw {

using Color32 = std::uint32_t;

constexpr Color32 Argb(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}
constexpr std::uint32_t AlphaOf(Color32 c) {
    return c >> 24;
}
constexpr std::uint32_t RedOf(Color32 c) {
    return (c >> 16) & 0xFF;
}
constexpr std::uint32_t GreenOf(Color32 c) {
    return (c >> 8) & 0xFF;
}
constexpr std::uint32_t BlueOf(Color32 c) {
    return c & 0xFF;
}

// `source` over `dest`, weighted by the source's alpha: alpha 0 leaves `dest`,
// alpha 255 replaces it; otherwise the result is the non-premultiplied form of
// the "over" operator, rounded to nearest.
Color32 Blend(Color32 source, Color32 dest);

// Weighted mix of all four channels: `weightOfFirst` / 255 of `first` and the
// rest of `second`, rounded to nearest.
Color32 Combine(Color32 first, Color32 second, std::uint32_t weightOfFirst);

// A cyclic colour palette walked by a floating-point counter, for lines whose
// colour runs along their length. The counter selects a position in the
// palette: at 1.25 with the palette [a, b, c] the colour is 3/4 b + 1/4 c
// (8-bit weights); past the last entry it wraps back to the first. Each colour
// taken advances the counter by `step`, added as a 32-bit float.
class Stipple {
  public:
    // Where in the palette a colour is taken: entry `index`, weighted
    // `weight` / 255 against the entry after it.
    struct Point {
        std::uint32_t index;
        std::uint32_t weight;
    };

    Stipple(std::vector<Color32> palette, float stepPerPixel)
        : step(stepPerPixel), palette_(std::move(palette)) {}

    Color32 Next();
    // The point Next would take its colour at, moving on as Next does: a
    // painter that keeps the colours of every point looks them up instead of
    // mixing them per pixel. The palette must not be empty.
    Point NextPoint() {
        Wrap();
        const auto index = static_cast<std::uint32_t>(counter);
        const float fraction = counter - static_cast<float>(index);
        const auto weight = 255 - static_cast<std::uint32_t>(RoundSmall(255.0f * fraction));
        counter += step;
        return {index, weight};
    }
    // The colour at a point of this palette.
    Color32 ColourAt(Point point) const;
    // Moves the counter on by `pixels` steps at once, as a line does for the
    // pixels it clips away (not always to the last bit where Next would).
    void Skip(int pixels);
    // Moves the counter on exactly as taking `pixels` colours would, so that
    // a line can be drawn in pieces with the colours of one; a long way at
    // a few operations for each power of two the counter passes.
    void Advance(int pixels);

    float step;
    float counter = 0.0f;

  private:
    static float Wrapped(float counter, float length) {
        if (!std::isfinite(counter)) counter = 0.0f;
        if (counter >= length || counter < 0.0f) counter -= std::floor(counter / length) * length;
        // Float rounding can leave the counter exactly on the length.
        if (counter >= length || counter < 0.0f) counter = 0.0f;
        return counter;
    }
    void Wrap() { counter = Wrapped(counter, static_cast<float>(palette_.size())); }
    std::vector<Color32> palette_;
};

class Bitmap32 {
  public:
    Bitmap32() = default;
    Bitmap32(int width, int height) { SetSize(width, height); }

    // Resizes; every pixel becomes `fill` (transparent black unless given).
    // Negative sizes count as 0.
    void SetSize(int width, int height, Color32 fill = 0);
    // Resizes without writing the pixels, which hold anything until the
    // caller writes every one: lets a large picture be filled by several
    // threads, each touching its own memory first.
    void SetSizeUnfilled(int width, int height);

    int Width() const { return width_; }
    int Height() const { return height_; }
    bool Empty() const { return width_ == 0 || height_ == 0; }
    Color32* Row(int y) { return pixels_.data() + static_cast<std::size_t>(y) * width_; }
    const Color32* Row(int y) const {
        return pixels_.data() + static_cast<std::size_t>(y) * width_;
    }
    Color32* Pixels() { return pixels_.data(); }
    const Color32* Pixels() const { return pixels_.data(); }

    // Outside the picture: reads give 0, writes do nothing.
    Color32 Pixel(int x, int y) const;
    void SetPixel(int x, int y, Color32 c);
    void BlendPixel(int x, int y, Color32 c);

    void Clear(Color32 c);
    // Fills columns x1 .. x2 - 1 of rows y1 .. y2 - 1.
    void FillRect(int x1, int y1, int x2, int y2, Color32 c);

    // Lines include both end points; the ends may come in either order.
    void HorzLine(int x1, int y, int x2, Color32 c);
    void HorzLineBlend(int x1, int y, int x2, Color32 c);
    void VertLine(int x, int y1, int y2, Color32 c);
    void VertLineBlend(int x, int y1, int y2, Color32 c);

    // Pixels y1, then towards y2 inclusive, each blended in the stipple's next
    // colour. Pixels clipped away still advance the stipple, so a line's colours
    // stay anchored to y1 wherever the picture cuts it.
    void VertLineStippled(int x, int y1, int y2, Stipple& stipple);

    // Moves the content by (dx, dy) (positive: right and down) and fills what
    // the move uncovers with `fill`.
    void Roll(int dx, int dy, Color32 fill);

    // Copies `source` (another picture) with its top-left corner at (x, y),
    // replacing pixels.
    void Draw(int x, int y, const Bitmap32& source);

  private:
    int width_ = 0;
    int height_ = 0;
    // Pictures of half a megabyte or more are laid on huge pages
    // (vorimend/pixel_memory.h), so that filling them for the first time does
    // not fault on every 4 KiB page.
    template <typename T>
    struct PixelAllocator {
        using value_type = T;
        PixelAllocator() = default;
        template <typename U>
        PixelAllocator(const PixelAllocator<U>&) {}
        T* allocate(std::size_t n);
        void deallocate(T* p, std::size_t n);
        // Growing without a value leaves the pixels unwritten (SetSizeUnfilled).
        template <typename U>
        void construct(U* p) noexcept {
            ::new (static_cast<void*>(p)) U;
        }
        template <typename U, typename... Args>
        void construct(U* p, Args&&... args) {
            ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
        }
        bool operator==(const PixelAllocator&) const = default;
    };
    std::vector<Color32, PixelAllocator<Color32>> pixels_;
};

}  // namespace vm::draw
