#include "graphono/render/column_painting.h"

#include <algorithm>
#include <climits>
#include <map>
#include <utility>

#include "vorimend/numeric.h"

namespace graphono {

int ToRow(int64_t row) {
    if (row < INT_MIN || row > INT_MAX) throw vm::NumericError("Integer overflow");
    return static_cast<int>(row);
}

void TColumnColours::Recolour(const TPictureStyle& style, int64_t position) {
    if (style.ColorCallback == nullptr) return;
    style.ColorCallback(position, 0.0f, 0.0f, &Top, &Bottom, &Background, &FrameTop, &FrameBottom,
                        &CenterLine, style.User);
}

void TColumnColours::RecolourColumn(const TPictureStyle& style, int64_t startSample,
                                    int64_t samples, int x, int columns) {
    if (style.ColorCallback == nullptr) return;
    Recolour(style, startSample + vm::Trunc(vm::CheckedDivide(static_cast<double>(samples) * x,
                                                              static_cast<double>(columns) - 1)));
}

namespace {

// Palettes whose colours are worked out once; beyond so many (a host that
// gives its columns colours of their own) the rest are mixed per pixel.
constexpr std::size_t kMixes = 64;
// Pixels between the marks kept on a line drawn upwards.
constexpr int kMark = 64;

bool Within(int y, int a, int b) {
    return std::min(a, b) <= y && y <= std::max(a, b);
}

}  // namespace

TColumnPasses::TColumnPasses(int width, int height, std::vector<TBarColumn> columns, bool frame,
                             int centreLine, TColor32 centreBehind, TColor32 centreInFront,
                             TColor32 background)
    : width_(std::max(width, 0)),
      mid_(height / 2),
      columns_(std::move(columns)),
      frame_(frame),
      centreLine_(centreLine),
      centreBehind_(centreBehind),
      centreInFront_(centreInFront),
      background_(background),
      cells_(static_cast<std::size_t>(width_)) {
    const int count = static_cast<int>(columns_.size());
    std::map<std::pair<TColor32, TColor32>, int> mixOf;
    for (int x = 0; x < std::min(count, width_); ++x) {
        const TBarColumn& c = columns_[static_cast<std::size_t>(x)];
        if (!c.bar) continue;
        TCell& cell = cells_[static_cast<std::size_t>(x)];
        cell.direction = c.y2 >= c.y1 ? 1 : -1;
        cell.first = cell.direction > 0 ? std::max(c.y1, 0) : std::min(c.y1, height - 1);
        const int last = cell.direction > 0 ? std::min(c.y2, height - 1) : std::max(c.y2, 0);
        if ((last - cell.first) * cell.direction < 0) continue;
        cell.skipped = (cell.first - c.y1) * cell.direction;
        cell.length = (last - cell.first) * cell.direction + 1;
        cell.barLo = std::min(cell.first, last);
        cell.barHi = std::max(cell.first, last);
        upwards_ = upwards_ || cell.direction < 0;

        const auto palette = std::make_pair(c.top, c.bottom);
        const auto known = mixOf.find(palette);
        if (known != mixOf.end()) {
            cell.mix = known->second;
        } else if (mixed_.size() < kMixes * kMixSize) {
            cell.mix = mixOf[palette] = static_cast<int>(mixed_.size());
            const vm::draw::Stipple stipple({c.top, c.bottom}, 0.0f);
            for (std::uint32_t index = 0; index < 2; ++index) {
                for (std::uint32_t weight = 0; weight < 256; ++weight) {
                    const vm::draw::Color32 colour = stipple.ColourAt({index, weight});
                    mixed_.push_back(colour);
                    mixedOverBackground_.push_back(vm::draw::Blend(colour, background_));
                }
            }
        }
    }
    if (frame_) ReachOutlines(count);
    auto reached = [this](int lo, int hi) {
        if (lo > hi) return;
        firstReached_ = std::min(firstReached_, lo);
        lastReached_ = std::max(lastReached_, hi);
    };
    for (const TCell& cell : cells_) {
        reached(cell.barLo, cell.barHi);
        reached(cell.frameLo, cell.frameHi);
    }
}

void TColumnPasses::ReachOutlines(int count) {
    auto reach = [this](int x, int a, int b) {
        if (x < 0 || x >= width_) return;
        TCell& cell = cells_[static_cast<std::size_t>(x)];
        const bool none = cell.frameLo > cell.frameHi;
        cell.frameLo = none ? std::min(a, b) : std::min({cell.frameLo, a, b});
        cell.frameHi = none ? std::max(a, b) : std::max({cell.frameHi, a, b});
    };
    for (int x = 0; x < count; ++x) {
        const TBarColumn& c = columns_[static_cast<std::size_t>(x)];
        const int lo = std::min({c.frameTop, mid_, c.frameBottom});
        const int hi = std::max({c.frameTop, mid_, c.frameBottom});
        reach(x - 1, lo, hi);
        reach(x + 1, lo, hi);
        reach(x, c.frameTop - 1, c.frameBottom + 1);
    }
}

// The last outline written at (x, y): column x + 1's line, else column x's
// own pixels beyond its ends, else column x - 1's line; below the centre
// the frame bottom colour, which is written after the top one.
vm::draw::Color32 TColumnPasses::Outline(int x, int y, vm::draw::Color32 pixel) const {
    const int count = static_cast<int>(columns_.size());
    auto line = [&](int beside, vm::draw::Color32& colour) {
        if (beside < 0 || beside >= count) return false;
        const TBarColumn& c = columns_[static_cast<std::size_t>(beside)];
        if (Within(y, mid_, c.frameBottom)) {
            colour = c.frameBottomColour;
            return true;
        }
        if (Within(y, c.frameTop, mid_)) {
            colour = c.frameTopColour;
            return true;
        }
        return false;
    };
    vm::draw::Color32 colour = pixel;
    if (line(x + 1, colour)) return colour;
    if (x < count) {
        const TBarColumn& c = columns_[static_cast<std::size_t>(x)];
        if (y == c.frameBottom + 1) return c.frameBottomColour;
        if (y == c.frameTop - 1) return c.frameTopColour;
    }
    line(x - 1, colour);
    return colour;
}

TColumnPasses::TRows::TRows(const TColumnPasses& passes)
    : passes_(passes), next_(passes.columns_.size(), -1) {
    gradients_.reserve(passes.columns_.size());
    for (const TBarColumn& c : passes.columns_)
        gradients_.emplace_back(std::vector<vm::draw::Color32>{c.top, c.bottom}, c.step);
    if (passes.upwards_) backwards_.resize(passes.columns_.size());
}

void TColumnPasses::TRows::Paint(vm::draw::Bitmap32& band, int top) {
    for (int r = 0; r < band.Height(); ++r) PaintRow(band.Row(r), top + r);
}

void TColumnPasses::TRows::PaintFresh(vm::draw::Bitmap32& band, int top) {
    for (int r = 0; r < band.Height(); ++r) PaintFreshRow(band.Row(r), top + r);
}

// Column x's bar at row y, which it reaches. A line drawn downwards takes
// its gradient on from the row above.
inline TColumnPasses::TRows::TShade TColumnPasses::TRows::Shade(int x, int y) {
    const TCell& cell = passes_.cells_[static_cast<std::size_t>(x)];
    vm::draw::Stipple& gradient = gradients_[static_cast<std::size_t>(x)];
    vm::draw::Stipple::Point point;
    if (cell.direction > 0) [[likely]] {
        const int k = y - cell.first;
        int& next = next_[static_cast<std::size_t>(x)];
        if (next != k) [[unlikely]]
            MoveTo(x, k);
        next = k + 1;
        point = gradient.NextPoint();
    } else {
        point = PointUpwards(x, cell.first - y);
    }
    if (cell.mix < 0) return {gradient.ColourAt(point), nullptr};
    const auto i = static_cast<std::size_t>(cell.mix + MixIndex(point));
    return {passes_.mixed_[i], &passes_.mixedOverBackground_[i]};
}

void TColumnPasses::TRows::PaintRow(vm::draw::Color32* row, int y) {
    PaintRowOver<false>(row, y);
}

void TColumnPasses::TRows::PaintFreshRow(vm::draw::Color32* row, int y) {
    const TColumnPasses& p = passes_;
    if (y == p.mid_ || y < p.firstReached_ || y > p.lastReached_) {
        std::fill(row, row + p.width_, p.background_);
        PaintRow(row, y);
        return;
    }
    PaintRowOver<true>(row, y);
}

// With `kFresh` the row holds nothing yet: every pixel is worked out over
// the background and written, as over a row filled with it.
template <bool kFresh>
void TColumnPasses::TRows::PaintRowOver(vm::draw::Color32* row, int y) {
    const TColumnPasses& p = passes_;
    if (y != nextRow_) SeekRow(y);
    nextRow_ = y + 1;
    if (y == p.mid_) {
        for (int x = 0; x < p.width_; ++x) {
            vm::draw::Color32 pixel = Bar(x, y, Behind(x, y, row[x]));
            if (p.centreLine_ == 2) pixel = vm::draw::Blend(p.centreInFront_, pixel);
            row[x] = pixel;
        }
        return;
    }
    if (y < p.firstReached_ || y > p.lastReached_) return;
    // Away from the centre only bars and outlines reach a pixel; what an
    // opaque bar covers is not worked out. Most pixels are those of a line
    // drawn downwards, its gradient on from the row above, its colours in a
    // table: taken here without a call.
    const TCell* cells = p.cells_.data();
    vm::draw::Stipple* gradients = gradients_.data();
    int* next = next_.data();
    const vm::draw::Color32* mixed = p.mixed_.data();
    const vm::draw::Color32* mixedOverBackground = p.mixedOverBackground_.data();
    const vm::draw::Color32 background = p.background_;
    for (int x = 0; x < p.width_; ++x) {
        const TCell& cell = cells[x];
        const bool outlined = cell.frameLo <= y && y <= cell.frameHi;
        if (cell.barLo <= y && y <= cell.barHi) {
            TShade shade;
            const int k = y - cell.first;
            if (next[x] == k && cell.direction > 0 && cell.mix >= 0) [[likely]] {
                next[x] = k + 1;
                const auto i =
                    static_cast<std::size_t>(cell.mix + MixIndex(gradients[x].NextPoint()));
                shade = {mixed[i], &mixedOverBackground[i]};
            } else {
                shade = Shade(x, y);
            }
            if (vm::draw::AlphaOf(shade.colour) == 255) {
                row[x] = shade.colour;
                continue;
            }
            const vm::draw::Color32 under = kFresh ? background : row[x];
            const vm::draw::Color32 pixel = outlined ? p.Outline(x, y, under) : under;
            row[x] = shade.overBackground != nullptr && pixel == background
                         ? *shade.overBackground
                         : vm::draw::Blend(shade.colour, pixel);
        } else if (outlined) {
            row[x] = p.Outline(x, y, kFresh ? background : row[x]);
        } else if (kFresh) {
            row[x] = background;
        }
    }
}

vm::draw::Color32 TColumnPasses::TRows::Behind(int x, int y, vm::draw::Color32 pixel) const {
    const TColumnPasses& p = passes_;
    if (y == p.mid_ && p.centreLine_ == 1) pixel = vm::draw::Blend(p.centreBehind_, pixel);
    const TCell& cell = p.cells_[static_cast<std::size_t>(x)];
    return cell.frameLo <= y && y <= cell.frameHi ? p.Outline(x, y, pixel) : pixel;
}

vm::draw::Color32 TColumnPasses::TRows::Bar(int x, int y, vm::draw::Color32 pixel) {
    const TCell& cell = passes_.cells_[static_cast<std::size_t>(x)];
    if (y < cell.barLo || y > cell.barHi) return pixel;
    const TShade shade = Shade(x, y);
    return shade.overBackground != nullptr && pixel == passes_.background_
               ? *shade.overBackground
               : vm::draw::Blend(shade.colour, pixel);
}

// Before a row whose row above was not painted here (the first row of a
// run): moves the gradient of every line drawn downwards that reaches row y
// on to it, where painting the row would check each in turn (MoveTo).
void TColumnPasses::TRows::SeekRow(int y) {
    const TColumnPasses& p = passes_;
    for (int x = 0; x < p.width_; ++x) {
        const TCell& cell = p.cells_[static_cast<std::size_t>(x)];
        if (cell.direction <= 0 || y < cell.barLo || y > cell.barHi) continue;
        MoveTo(x, y - cell.first);
    }
}

// Moves column x's gradient to pixel k of its line drawn downwards: on from
// where it stands, or from the start where a thread's rows begin.
void TColumnPasses::TRows::MoveTo(int x, int k) {
    gradients_[static_cast<std::size_t>(x)].Advance(StepsTo(x, k));
}

// The steps that take column x's gradient to pixel k of its line drawn
// downwards, which it then counts as standing at: from where it stands, or
// from the line's start, where it is set back to, when it stands past k.
int TColumnPasses::TRows::StepsTo(int x, int k) {
    vm::draw::Stipple& gradient = gradients_[static_cast<std::size_t>(x)];
    int& next = next_[static_cast<std::size_t>(x)];
    if (next < 0 || next > k) {
        gradient.counter = 0.0f;
        gradient.Skip(passes_.cells_[static_cast<std::size_t>(x)].skipped);
        next = 0;
    }
    const int steps = k - next;
    next = k;
    return steps;
}

vm::draw::Stipple::Point TColumnPasses::TRows::PointUpwards(int x, int k) {
    const TCell& cell = passes_.cells_[static_cast<std::size_t>(x)];
    TBackwards& b = backwards_[static_cast<std::size_t>(x)];
    const int run = k / kMark;
    if (b.run != run) {
        vm::draw::Stipple& gradient = gradients_[static_cast<std::size_t>(x)];
        if (b.marks.empty()) {
            gradient.counter = 0.0f;
            gradient.Skip(cell.skipped);
            b.marks.push_back(gradient.counter);
        }
        while (b.marks.size() <= static_cast<std::size_t>(run)) {
            gradient.counter = b.marks.back();
            gradient.Advance(kMark);
            b.marks.push_back(gradient.counter);
        }
        gradient.counter = b.marks[static_cast<std::size_t>(run)];
        b.points.clear();
        for (int j = run * kMark; j < std::min((run + 1) * kMark, cell.length); ++j)
            b.points.push_back(gradient.NextPoint());
        b.run = run;
    }
    return b.points[static_cast<std::size_t>(k - run * kMark)];
}

}  // namespace graphono
