// Pictures finished in stripes by several threads: the runs the threads get,
// and pixels equal to those one thread makes; and pictures painted and
// reduced in bands of rows, equal to those painted whole. These tests start
// threads.
#include "graphono/render/stripes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "graphono/render/column_painting.h"
#include "graphono/render/picture.h"
#include "graphono/render/resample_bitmap.h"
#include "graphono/render/waveform/bar_painter.h"
#include "graphono/render/work_picture.h"

namespace {

using graphono::TPicture;
using vm::draw::Color32;

// A pseudo-random sequence, the same on every run.
class Noise {
  public:
    uint32_t Next() {
        state_ = state_ * 1664525u + 1013904223u;
        return state_ >> 8;
    }

  private:
    uint32_t state_ = 12345;
};

// Half-transparent colours over a half-transparent background: every pass's
// order shows in the pixels.
graphono::TPictureStyle HalfTransparentStyle() {
    graphono::TPictureStyle style;
    style.BackgroundColor = 0x80102030;
    style.TopColor = 0xC0FF0000;
    style.BottomColor = 0x900000FF;
    style.FrameTopColor = 0x8000FF00;
    style.FrameBottomColor = 0xFFFFFF00;
    style.CenterLineColor = 0x80FFFFFF;
    return style;
}

bool SamePixels(const vm::draw::Bitmap32& a, const vm::draw::Bitmap32& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (a.Pixel(x, y) != b.Pixel(x, y)) return false;
    return true;
}

TEST(RunInStripes, SharesEveryItemOnceInNearEqualRunsTakenInOrder) {
    for (const auto& [threads, total] : std::vector<std::pair<int, int>>{
             {1, 10}, {2, 10}, {3, 10}, {4, 3}, {7, 1000}, {2, 0}, {0, 5}}) {
        SCOPED_TRACE(std::to_string(threads) + " threads for " + std::to_string(total));
        std::mutex mutex;
        std::vector<std::pair<int, int>> runs;
        std::vector<std::vector<int>> firstsByThread;
        graphono::RunInStripes(threads, total, [&]() -> graphono::TStripeWork {
            std::lock_guard<std::mutex> lock(mutex);
            firstsByThread.emplace_back();
            const std::size_t thread = firstsByThread.size() - 1;
            return [&, thread](int first, int end) {
                std::lock_guard<std::mutex> held(mutex);
                runs.push_back({first, end});
                firstsByThread[thread].push_back(first);
            };
        });
        // Each thread is given its runs in order.
        for (const std::vector<int>& firsts : firstsByThread)
            EXPECT_TRUE(std::is_sorted(firsts.begin(), firsts.end()));
        EXPECT_LE(static_cast<int>(firstsByThread.size()), std::max(threads, 1));

        std::sort(runs.begin(), runs.end());
        ASSERT_FALSE(runs.empty());
        const int count = std::clamp(threads, 1, std::max(total, 1));
        const int expected = count == 1 ? 1 : std::min(total, 4 * count);
        EXPECT_EQ(static_cast<int>(runs.size()), expected);
        EXPECT_EQ(runs.front().first, 0);
        EXPECT_EQ(runs.back().second, total);
        for (std::size_t k = 0; k < runs.size(); ++k) {
            if (k > 0) {
                EXPECT_EQ(runs[k].first, runs[k - 1].second);
            }
            const int length = runs[k].second - runs[k].first;
            // Never an empty run where there are items to share.
            if (total > 0) {
                EXPECT_GE(length, std::max(total / expected, 1));
            }
            EXPECT_LE(length, total / expected + 1);
        }
    }
}

TEST(RunInStripes, ThrowsTheFirstFailureInRunOrderOnceEveryRunTakenHasEnded) {
    // Run 5 fails at once, run 1 only later: run 1's failure is the one
    // thrown, and every run before it has been painted.
    std::mutex mutex;
    std::vector<int> ended;
    try {
        graphono::RunInStripes(2, 8, [&](int first, int) {
            if (first == 1) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                throw std::runtime_error("run from 1");
            }
            if (first == 5) throw std::runtime_error("run from 5");
            std::lock_guard<std::mutex> lock(mutex);
            ended.push_back(first);
        });
        FAIL() << "no failure";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "run from 1");
    }
    EXPECT_NE(std::find(ended.begin(), ended.end(), 0), ended.end());
}

// Owners of one board: `owners` threads, owner k posting `totals[k]` items
// (none: it leaves) after `delays[k]` ms, then helping. Returns the thread
// that worked each item of each owner, and what each owner's Run threw.
struct BoardOutcome {
    std::vector<std::vector<std::thread::id>> workedBy;
    std::vector<std::string> failures;
    // Items of each owner not yet worked when its Run returned.
    std::vector<int> leftAtReturn;
};

BoardOutcome RunBoard(const std::vector<int>& totals, const std::vector<int>& delays,
                      int failingItem = -1) {
    const std::size_t owners = totals.size();
    graphono::TStripeBoard board(static_cast<int>(owners));
    BoardOutcome outcome{std::vector<std::vector<std::thread::id>>(owners),
                         std::vector<std::string>(owners), std::vector<int>(owners, 0)};
    std::mutex mutex;
    std::vector<std::thread> threads;
    for (std::size_t k = 0; k < owners; ++k) {
        outcome.workedBy[k].resize(static_cast<std::size_t>(std::max(totals[k], 0)));
        threads.emplace_back([&, k] {
            std::this_thread::sleep_for(std::chrono::milliseconds(delays[k]));
            if (totals[k] < 0) {
                board.Leave();
            } else {
                try {
                    board.Run(totals[k], [&]() -> graphono::TStripeWork {
                        return [&, k](int first, int end) {
                            // The owner's own runs take a while: a helper comes.
                            std::this_thread::sleep_for(std::chrono::milliseconds(5));
                            std::lock_guard<std::mutex> lock(mutex);
                            for (int i = first; i < end; ++i) {
                                if (k == 0 && i == failingItem)
                                    throw std::runtime_error("item " + std::to_string(i));
                                outcome.workedBy[k][static_cast<std::size_t>(i)] =
                                    std::this_thread::get_id();
                            }
                        };
                    });
                    std::lock_guard<std::mutex> lock(mutex);
                    outcome.leftAtReturn[k] = static_cast<int>(std::count(
                        outcome.workedBy[k].begin(), outcome.workedBy[k].end(), std::thread::id{}));
                } catch (const std::runtime_error& e) {
                    outcome.failures[k] = e.what();
                }
            }
            board.Help();
        });
    }
    for (std::thread& t : threads) t.join();
    return outcome;
}

TEST(StripeBoard, AnOwnerDoneWithItsPictureWorksRunsOfTheOthers) {
    // Owner 1 posts at once and little; owner 0 posts later, much; owner 2
    // has nothing and leaves.
    const BoardOutcome outcome = RunBoard({40, 2, -1}, {30, 0, 0});
    std::vector<std::thread::id> helpers;
    for (const auto& by : outcome.workedBy)
        for (const std::thread::id& id : by) {
            EXPECT_NE(id, std::thread::id{});  // every item worked
            if (std::find(helpers.begin(), helpers.end(), id) == helpers.end())
                helpers.push_back(id);
        }
    // Owner 0's items were worked by more than one thread: the others helped.
    std::vector<std::thread::id> ofOwner0(outcome.workedBy[0]);
    std::sort(ofOwner0.begin(), ofOwner0.end());
    EXPECT_GT(std::unique(ofOwner0.begin(), ofOwner0.end()) - ofOwner0.begin(), 1);
    for (const std::string& failure : outcome.failures) EXPECT_EQ(failure, "");
    // An owner's Run returns only once the helpers' runs have ended.
    for (int left : outcome.leftAtReturn) EXPECT_EQ(left, 0);
}

TEST(StripeBoard, AFailureInARunIsItsOwnersWhoeverWorkedIt) {
    const BoardOutcome outcome = RunBoard({40, 2}, {20, 0}, 37);
    EXPECT_EQ(outcome.failures[0], "item 37");
    EXPECT_EQ(outcome.failures[1], "");
}

TEST(StripeBoard, HelpersStopWaitingForOwnersNeverStarted) {
    graphono::TStripeBoard board(3);
    std::thread owner([&] {
        board.Run(10, [] { return [](int, int) {}; });
        board.Help();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    board.Release();
    owner.join();  // would wait for the two others forever without Release
}

// Bars that leave the picture at either edge, silent columns, outlines and
// centre lines in half-transparent colours.
TEST(RunInStripes, BarsPaintedInStripesAreThePictureOfOneThread) {
    constexpr int kWidth = 61, kHeight = 50, kMid = kHeight / 2;
    Noise noise;
    std::vector<graphono::TBarRows> bars;
    for (int x = 0; x < kWidth; ++x) {
        const int up = static_cast<int>(noise.Next() % 40);
        const int down = static_cast<int>(noise.Next() % 40);
        bars.push_back(x % 9 == 0 ? graphono::TBarRows{kMid - 1, kMid, 0}
                                  : graphono::TBarRows{kMid - up, kMid + down, up + down});
    }
    for (int centreLine : {1, 2}) {
        graphono::TPictureStyle style = HalfTransparentStyle();
        style.CenterLine = centreLine;
        style.Frame = 1;
        auto paint = [&](int stripes) {
            TPicture target;
            graphono::TWorkBands bands(target, kWidth, kHeight, 1, style.BackgroundColor);
            graphono::TBarPainter(
                kWidth, kHeight, style, 0, 1000,
                [&](int x) { return bars[static_cast<std::size_t>(x)]; }, true)
                .Paint(bands, stripes);
            return target.Bitmap();
        };
        const vm::draw::Bitmap32 one = paint(1);
        for (int stripes : {2, 3, 7})
            EXPECT_TRUE(SamePixels(paint(stripes), one))
                << stripes << " stripes, centre line " << centreLine;
    }
}

TEST(RunInStripes, AReductionInStripesIsThePictureOfOneThread) {
    Noise noise;
    TPicture source;
    source.SetSize(4 * 53, 4 * 17);
    for (int y = 0; y < source.Height(); ++y)
        for (int x = 0; x < source.Width(); ++x)
            source.Bitmap().Row(y)[x] = noise.Next() << 8 | 0x7F;
    TPicture one(graphono::TBackend::TGDIReleaseBackend);
    ASSERT_TRUE(graphono::ResampleBitmapFast(source, 53, 17, one, false, false, false, 2, 1));
    for (int stripes : {2, 3, 17}) {
        TPicture striped(graphono::TBackend::TGDIReleaseBackend);
        ASSERT_TRUE(
            graphono::ResampleBitmapFast(source, 53, 17, striped, false, false, false, 2, stripes));
        EXPECT_TRUE(SamePixels(striped.Bitmap(), one.Bitmap())) << stripes << " stripes";
    }
}

// Bars painted and reduced a band of rows at a time against the same bars
// painted on the whole supersampled picture and reduced at the end: the
// pixels must not show where the bands were cut.

using graphono::TBarRows;
using graphono::TPictureStyle;
using vm::draw::Bitmap32;

// Target size; the work picture is this times the level.
constexpr int kBandsWidth = 23, kBandsHeight = 17;

// Each call tints the colours by how many calls came before, so a host that
// is asked in another order, or more often, gets other pixels.
int32_t Tint(int64_t position, float, float, TColor32* top, TColor32* bottom, TColor32*,
             TColor32* frameTop, TColor32*, TColor32* centre, uint64_t user) {
    auto& calls = *reinterpret_cast<uint32_t*>(user);
    ++calls;
    *top = (*top & 0xFF00FFFFu) | ((calls * 37u & 0xFFu) << 16);
    *bottom ^= static_cast<uint32_t>(position) & 0x3Fu;
    *frameTop = (*frameTop & 0xFFFFFF00u) | (calls & 0xFFu);
    *centre = (*centre & 0x00FFFFFFu) | ((0x40u + calls) & 0xFFu) << 24;
    return 0;
}

struct Case {
    const char* name;
    int frame;
    int centreLine;
    bool callback;
    bool stereo;
    float amplitude;
};

// Mono bars (silent columns among them) or stereo bars at `amplitude`; past
// 1 they leave the picture, below 0 they are drawn upwards.
std::vector<TBarRows> Bars(const Case& c, int width, int height) {
    Noise noise;
    auto next = [&] {
        return static_cast<float>(noise.Next()) / static_cast<float>(1u << 24) * 2.0f - 1.0f;
    };
    std::vector<TBarRows> bars;
    const int mid = height / 2;
    for (int x = 0; x < width; ++x) {
        const float a = next(), b = next();
        if (c.stereo) {
            bars.push_back(graphono::StereoBarRows(
                graphono::StereoEntry(a, mid), graphono::StereoEntry(b, mid), mid, c.amplitude));
        } else {
            const bool silent = x % 7 == 3;
            bars.push_back(graphono::MonoBarRows(silent ? 0.0f : std::max(a, b),
                                                 silent ? 0.0f : std::min(a, b), mid, c.amplitude));
        }
    }
    return bars;
}

TPictureStyle StyleOf(const Case& c, uint32_t* calls) {
    TPictureStyle style = HalfTransparentStyle();
    style.Frame = c.frame;
    style.CenterLine = c.centreLine;
    if (c.callback) {
        style.ColorCallback = Tint;
        style.User = reinterpret_cast<uint64_t>(calls);
    }
    return style;
}

// Column x's outline as the frame pass writes it: lines beside the column
// from its top to the centre and from the centre to its bottom, and a pixel
// just beyond each end in its own column.
void PaintFrameColumn(Bitmap32& work, int x, int top, int mid, int bottom,
                      const graphono::TColumnColours& colours) {
    for (int side : {x - 1, x + 1}) {
        work.VertLine(side, top, mid, colours.FrameTop);
        work.VertLine(side, mid, bottom, colours.FrameBottom);
    }
    work.SetPixel(x, top - 1, colours.FrameTop);
    work.SetPixel(x, bottom + 1, colours.FrameBottom);
}

// The passes over the whole work picture, one column after another, with a
// fresh gradient per bar; `restartEvery` rows (when positive) the gradients
// start over, as a band painter that forgot where they stood would do.
Bitmap32 PaintWhole(const std::vector<TBarRows>& bars, const TPictureStyle& style, int width,
                    int height, int restartEvery = 0) {
    Bitmap32 work(width, height);
    work.Clear(style.BackgroundColor);
    graphono::TColumnColours colours(style);
    const int mid = height / 2;
    if (style.CenterLine == 1) work.HorzLineBlend(0, mid, width - 1, colours.CenterLine);
    for (int x = 0; x < width && style.Frame >= 1; ++x) {
        const TBarRows& r = bars[static_cast<std::size_t>(x)];
        colours.RecolourColumn(style, 0, 5000, x, width);
        PaintFrameColumn(work, x, std::max(r.top, 0), mid, std::min(r.bottom, height - 1), colours);
    }
    for (int x = 0; x < width; ++x) {
        const TBarRows& r = bars[static_cast<std::size_t>(x)];
        colours.RecolourColumn(style, 0, 5000, x, width);
        const float step = r.height == 0 ? 1.0f : static_cast<float>(1.04 / r.height);
        if (restartEvery <= 0) {
            vm::draw::Stipple gradient({colours.Top, colours.Bottom}, step);
            work.VertLineStippled(x, r.top, r.bottom, gradient);
            continue;
        }
        for (int band = 0; band < height; band += restartEvery) {
            const int lo = std::max({std::min(r.top, r.bottom), band, 0});
            const int hi =
                std::min({std::max(r.top, r.bottom), band + restartEvery - 1, height - 1});
            vm::draw::Stipple gradient({colours.Top, colours.Bottom}, step);
            if (lo <= hi) work.VertLineStippled(x, lo, hi, gradient);
        }
    }
    if (style.CenterLine == 2) work.HorzLineBlend(0, mid, width - 1, colours.CenterLine);
    return work;
}

Bitmap32 Reduced(Bitmap32 whole, int level) {
    if (level < 2) return whole;
    TPicture work;
    work.Bitmap() = std::move(whole);
    TPicture target;
    graphono::ResampleBitmapFast(work, kBandsWidth, kBandsHeight, target, false, false, false, 2);
    return target.Bitmap();
}

const Case kCases[] = {
    {"plain", 0, 0, false, false, 1.0f},
    {"outline, line behind", 1, 1, false, false, 1.0f},
    {"outline, line in front, beyond the edges", 1, 2, false, false, 3.5f},
    {"drawn upwards", 1, 2, false, false, -1.7f},
    {"colour callback with outline", 1, 1, true, false, 1.0f},
    {"colour callback, line in front", 0, 2, true, false, 2.0f},
    {"stereo with outline", 1, 2, false, true, 1.0f},
    {"stereo upwards with callback", 1, 1, true, true, -2.5f},
};

TEST(BarBands, BandsPaintThePictureOfTheWholeWorkPicture) {
    for (const Case& c : kCases) {
        for (int level : {1, 2, 3, 4}) {
            const int width = kBandsWidth * level, height = kBandsHeight * level;
            const std::vector<TBarRows> bars = Bars(c, width, height);
            uint32_t calls = 0;
            const TPictureStyle style = StyleOf(c, &calls);
            const Bitmap32 whole = Reduced(PaintWhole(bars, style, width, height), level);
            const uint32_t wholeCalls = calls;
            for (int bandRows : {1, 3, 7, 0}) {
                for (int stripes : {1, 3}) {
                    SCOPED_TRACE(std::string(c.name) + ", level " + std::to_string(level) +
                                 ", bands of " + std::to_string(bandRows) + ", " +
                                 std::to_string(stripes) + " stripes");
                    calls = 0;
                    TPicture target;
                    graphono::TWorkBands bands(target, kBandsWidth, kBandsHeight, level,
                                               style.BackgroundColor, bandRows);
                    graphono::TBarPainter(
                        width, height, style, 0, 5000,
                        [&](int x) { return bars[static_cast<std::size_t>(x)]; }, true)
                        .Paint(bands, stripes);
                    EXPECT_TRUE(SamePixels(target.Bitmap(), whole));
                    EXPECT_EQ(calls, wholeCalls);
                }
            }
        }
    }
}

// The comparison above sees the fault bands invite: bars whose gradient
// starts over where a band begins.
TEST(BarBands, GradientsRestartedAtEachBandShowInThePicture) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::vector<TBarRows> bars = Bars(c, kBandsWidth * 4, kBandsHeight * 4);
        uint32_t calls = 0;
        const TPictureStyle style = StyleOf(c, &calls);
        const Bitmap32 whole =
            Reduced(PaintWhole(bars, style, kBandsWidth * 4, kBandsHeight * 4), 4);
        const Bitmap32 restarted =
            Reduced(PaintWhole(bars, style, kBandsWidth * 4, kBandsHeight * 4, 7), 4);
        EXPECT_FALSE(SamePixels(restarted, whole));
    }
}

// The passes on their own, over columns the bar renderers never give them but
// the power renderers may: fewer columns than the picture is wide, columns
// without a bar, lines drawn upwards with a falling gradient, lines longer
// than the picture at either end or wholly beyond it, a palette per column.

struct PassesCase {
    const char* name;
    bool frame;
    int centreLine;
    bool opaqueBars;
    bool palettePerColumn;
    int missingColumns;  // the picture's columns right of the last bar column
};

std::vector<graphono::TBarColumn> PassColumns(const PassesCase& c, int count, int height) {
    Noise noise;
    auto row = [&] { return static_cast<int>(noise.Next() % (2u * height)) - height / 2; };
    std::vector<graphono::TBarColumn> columns;
    for (int x = 0; x < count; ++x) {
        graphono::TBarColumn column;
        column.y1 = row();
        column.y2 = row();
        column.bar = x % 6 != 5;
        column.frameTop = std::clamp(std::min(column.y1, column.y2), 0, height - 1);
        column.frameBottom = std::clamp(std::max(column.y1, column.y2), 0, height - 1);
        column.frameTopColour = 0x8000FF00 + (c.palettePerColumn ? x : 0);
        column.frameBottomColour = 0xFFFFFF00;
        const uint32_t tint = c.palettePerColumn ? noise.Next() & 0xFF : 0;
        column.top = (c.opaqueBars ? 0xFFFF0000 : 0xC0FF0000) | tint;
        column.bottom = (c.opaqueBars ? 0xFF0000FF : 0x900000FF) | tint << 8;
        column.step = static_cast<float>(static_cast<int>(noise.Next() % 200) - 100) / 997.0f;
        columns.push_back(column);
    }
    return columns;
}

TEST(ColumnPasses, RowsComeOutAsTheColumnsPaintedOneAfterAnother) {
    const PassesCase cases[] = {
        {"outline, line behind", true, 1, false, false, 0},
        {"opaque bars over outlines, line in front", true, 2, true, false, 0},
        {"fewer columns than the picture", true, 1, false, false, 5},
        {"a palette per column", true, 2, false, true, 1},
        {"opaque palettes per column, no outline", false, 0, true, true, 0},
    };
    constexpr int kWidth = 90, kHeight = 70, kMid = kHeight / 2;
    constexpr Color32 kBehind = 0x80FFFFFF, kInFront = 0x60203040;
    const TPictureStyle style = HalfTransparentStyle();
    for (const PassesCase& c : cases) {
        const int count = kWidth - c.missingColumns;
        const std::vector<graphono::TBarColumn> columns = PassColumns(c, count, kHeight);

        Bitmap32 whole(kWidth, kHeight);
        whole.Clear(style.BackgroundColor);
        if (c.centreLine == 1) whole.HorzLineBlend(0, kMid, kWidth - 1, kBehind);
        graphono::TColumnColours colours(style);
        for (int x = 0; x < count && c.frame; ++x) {
            const graphono::TBarColumn& column = columns[static_cast<std::size_t>(x)];
            colours.FrameTop = column.frameTopColour;
            colours.FrameBottom = column.frameBottomColour;
            PaintFrameColumn(whole, x, column.frameTop, kMid, column.frameBottom, colours);
        }
        for (int x = 0; x < count; ++x) {
            const graphono::TBarColumn& column = columns[static_cast<std::size_t>(x)];
            vm::draw::Stipple gradient({column.top, column.bottom}, column.step);
            if (column.bar) whole.VertLineStippled(x, column.y1, column.y2, gradient);
        }
        if (c.centreLine == 2) whole.HorzLineBlend(0, kMid, kWidth - 1, kInFront);

        const graphono::TColumnPasses passes(kWidth, kHeight, columns, c.frame, c.centreLine,
                                             kBehind, kInFront, style.BackgroundColor);
        // Fresh rows come unfilled, and a band after the first holds the
        // pixels of the one before.
        for (int bandRows : {1, 3, 7, 0}) {
            for (int stripes : {1, 3}) {
                for (bool fresh : {false, true}) {
                    SCOPED_TRACE(std::string(c.name) + ", bands of " + std::to_string(bandRows) +
                                 ", " + std::to_string(stripes) + " stripes" +
                                 (fresh ? ", fresh rows" : ""));
                    TPicture target;
                    graphono::TWorkBands bands(target, kWidth, kHeight, 1, style.BackgroundColor,
                                               bandRows);
                    bands.Paint(
                        [&] {
                            auto rows = std::make_shared<graphono::TColumnPasses::TRows>(passes);
                            return [rows, fresh](Bitmap32& band, int top) {
                                if (fresh)
                                    rows->PaintFresh(band, top);
                                else
                                    rows->Paint(band, top);
                            };
                        },
                        stripes, fresh);
                    EXPECT_TRUE(SamePixels(target.Bitmap(), whole));
                }
            }
        }
    }
}

}  // namespace
