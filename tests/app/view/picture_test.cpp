/*
 * Draws whole pictures through UpdateGraphono and checks them pixel by pixel, without stored
 * reference images. Each test builds a ViewCase from synthetic channels, sets controls or adds a
 * distortion record with Select where it needs them, then calls Draw. FullColumns has to run
 * before PreviewPixels, which needs the marker columns to leave them out. Where a test names a
 * column, the view has one sample per pixel, so a sample's column is its number minus the view's
 * start.
 */
#include "app/view/picture.h"

#include <gtest/gtest.h>

#include <set>

#include "view_fixture.h"

namespace {

using vm::TPage;
using vm::TParameter;
namespace draw = vm::draw;

// Columns painted top to bottom in `color`: the detection lines.
std::set<int> FullColumns(const draw::Bitmap32& b, draw::Color32 color) {
    std::set<int> columns;
    for (int x = 0; x < b.Width(); ++x) {
        bool full = true;
        // Reading stops at the first pixel of another colour, so a single pixel painted over a
        // line drops that column. With a height of zero every column would count as full.
        for (int y = 0; y < b.Height() && full; ++y) full = b.Pixel(x, y) == color;
        if (full) columns.insert(x);
    }
    return columns;
}

// Pixels with red over the rest that are not part of a full line: the fix
// preview's stroke, anti-aliased edges included.
int PreviewPixels(const draw::Bitmap32& b, const std::set<int>& lines) {
    int count = 0;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) {
            const draw::Color32 c = b.Pixel(x, y);
            if (!lines.count(x) && draw::RedOf(c) > 200 && draw::GreenOf(c) < 120) ++count;
        }
    return count;
}

struct ViewCase {
    // The view's values are the file's samples, the first visible sample, the visible samples and
    // the zoom: {50000, 1000, 1000, 50.0} shows 1000 of 50000, hence 50. Controls start at their
    // defaults and are changed before Draw.
    ViewCase(std::unique_ptr<vm::TSession> s, vm::TViewState v) : session(std::move(s)), view(v) {}
    std::unique_ptr<vm::TSession> session;
    vm::TParameterSet controls;
    vm::TViewState view;
    vm::TRedrawOutcome Draw(int32_t width, int32_t height) {
        return vm::UpdateGraphono({*session, controls, view}, width, height);
    }
};

TEST(Picture, SkipPageStacksChannelStripsWithSeparators) {
    ViewCase c{vmtest::ViewDocument({vmtest::Music(20000, 1), vmtest::Music(20000, 2),
                                     vmtest::Music(20000, 3), vmtest::Music(20000, 4)}),
               {20000, 0, 20000, 1.0}};
    vm::SetActivePage(c.controls, TPage::SkipSilencesFixer);
    const auto outcome = c.Draw(300, 430);
    ASSERT_FALSE(outcome.error);
    EXPECT_TRUE(outcome.messages.empty());
    ASSERT_TRUE(outcome.replaced);
    const draw::Bitmap32& p = outcome.picture;
    ASSERT_EQ(p.Height(), 430);
    std::set<int> blackRows, whiteRows;
    for (int y = 0; y < p.Height(); ++y) {
        bool black = true, white = true;
        for (int x = 0; x < p.Width(); ++x) {
            black &= p.Pixel(x, y) == vm::SeparatorColor;
            white &= p.Pixel(x, y) == vm::UncoveredColor;
        }
        if (black) blackRows.insert(y);
        if (white) whiteRows.insert(y);
    }
    // Four strips in 430 rows start 430 div 4 = 107 rows apart, each with 106 rows of its own.
    // They cover rows 1 to 106, 108 to 213, 215 to 320 and 322 to 427, which leaves 107, 214 and
    // 321 for the separators.
    EXPECT_EQ(blackRows, (std::set<int>{107, 214, 321}));
    // Row 0 and the two rows under the last strip belong to no strip; each
    // strip's middle row holds waveform.
    for (int y : {0, 428, 429}) EXPECT_TRUE(whiteRows.count(y)) << y;
    for (int y : {1 + 53, 108 + 53, 215 + 53, 322 + 53}) EXPECT_FALSE(whiteRows.count(y)) << y;
}

TEST(Picture, MarkersOnlyInsideTheViewAndPreviewAtMostOneSecond) {
    struct Case {
        const char* what;
        int64_t start, end;
        // Columns, not samples: a boundary at 1300 gives column 300. A boundary outside the view
        // gives none, and neither does one on column 0, as the second case shows.
        std::set<int> lines;
        // Depends on the stretch's whole length, not on its visible part: the last two cases both
        // run past column 999, and one sample more decides.
        bool preview;
    };
    // View: samples 1000 to 1999 at one sample per pixel.
    const Case cases[] = {
        {"starts before the view", 900, 1100, {100}, true},
        {"starts on column 0", 1000, 1100, {100}, true},
        {"inside", 1200, 1300, {200, 300}, true},
        {"one second", 1500, 1500 + 44100, {500}, true},
        {"longer than a second", 1500, 1500 + 44101, {500}, false},
    };
    for (const Case& k : cases) {
        ViewCase c{vmtest::ViewDocument({vmtest::Music(50000)}), {50000, 1000, 1000, 50.0}};
        const auto& samples = vmtest::Music(50000);
        vmtest::Select(*c.session, vmtest::Stretch(samples, k.start, k.end));
        const auto outcome = c.Draw(1000, 200);
        ASSERT_FALSE(outcome.error) << k.what;
        const auto lines = FullColumns(outcome.picture, vm::MarkerColor);
        EXPECT_EQ(lines, k.lines) << k.what;
        EXPECT_EQ(PreviewPixels(outcome.picture, lines) > 0, k.preview) << k.what;
    }
}

TEST(Picture, PreviewFollowsTheRebuiltSamples) {
    const auto samples = vmtest::Music(20000);
    ViewCase c{vmtest::ViewDocument({samples}), {20000, 10000, 400, 50.0}};
    vmtest::Select(*c.session, vmtest::Stretch(samples, 10100, 10140));
    const auto outcome = c.Draw(400, 300);
    ASSERT_FALSE(outcome.error);
    // The stroke passes through the start boundary's sample at column 100.
    const int y = int(150 - double(samples[10100]) * 0.95 * 150);
    // In 300 rows zero lies on row 150 and full scale is 0.95 * 150 = 142.5 rows away, so a sample
    // of 0.5 gives int(78.75) = 78. Column 102 is read because the start marker covers column 100;
    // five rows leave room for slope and anti-aliasing.
    int red = 0;
    for (int dy = -2; dy <= 2; ++dy)
        red += draw::RedOf(outcome.picture.Pixel(102, y + dy)) > 200 &&
               draw::GreenOf(outcome.picture.Pixel(102, y + dy)) < 120;
    EXPECT_GT(red, 0);
    // Nothing is drawn into the samples.
    EXPECT_EQ(vmtest::Samples(*c.session->CurrentFile->Streams[0]), samples);
}

TEST(Picture, ScanLengthThatDoesNotConvertKeepsTheLinesDrawnBefore) {
    const auto samples = vmtest::Music(5000);
    ViewCase c{vmtest::ViewDocument({samples}), {5000, 0, 1000, 5.0}};
    vmtest::Select(*c.session, vmtest::Stretch(samples, 200, 300));
    c.controls.SetText(TParameter::STEEPNESS_SCAN_LENGTH, "x");
    const auto outcome = c.Draw(1000, 100);
    EXPECT_TRUE(outcome.error);
    EXPECT_TRUE(outcome.replaced);
    EXPECT_EQ(FullColumns(outcome.picture, vm::MarkerColor), (std::set<int>{200, 300}));
}

TEST(Picture, SkipPagePreviewFollowsTheFixingMode) {
    struct Case {
        bool reconstruct, allChannels;
        int stripsWithPreview;
    };
    const Case cases[] = {{false, false, 0}, {true, false, 1}, {true, true, 2}};
    for (const Case& k : cases) {
        const auto left = vmtest::Music(5000, 1), right = vmtest::Music(5000, 2);
        ViewCase c{vmtest::ViewDocument({left, right}), {5000, 0, 1000, 5.0}};
        vm::SetActivePage(c.controls, TPage::SkipSilencesFixer);
        c.controls.SetChecked(TParameter::RECONSTRUCT_SKIPPING_PART, k.reconstruct);
        c.controls.SetChecked(TParameter::CUT_OUT_SKIPS, !k.reconstruct);
        c.controls.SetChecked(TParameter::ALL_CHANNELS_AT_ONCE, k.allChannels);
        vmtest::Select(*c.session, vmtest::Stretch(left, 200, 300));
        const auto outcome = c.Draw(1000, 201);
        ASSERT_FALSE(outcome.error);
        const auto lines = FullColumns(outcome.picture, vm::MarkerColor);
        // The markers run through all 201 rows, across the separator and the rows outside the
        // strips, or FullColumns would not find them.
        EXPECT_EQ(lines, (std::set<int>{200, 300}));
        int strips = 0;
        for (int top : {1, 101}) {
            // Two strips in 201 rows start 100 rows apart and are 99 high. Each is copied out so
            // that PreviewPixels counts it alone; only y shifts, so the columns in lines still
            // apply.
            draw::Bitmap32 strip(1000, 99);
            for (int y = 0; y < 99; ++y)
                for (int x = 0; x < 1000; ++x)
                    strip.SetPixel(x, y, outcome.picture.Pixel(x, top + y));
            strips += PreviewPixels(strip, lines) > 0;
        }
        EXPECT_EQ(strips, k.stripsWithPreview) << k.reconstruct << k.allChannels;
    }
}

TEST(Picture, RefusedRequestIsReportedAndGivesAnEmptyPicture) {
    ViewCase c{vmtest::ViewDocument({vmtest::Music(5000)}), {5000, 0, 5000, 1.0}};
    // More pixels than the library draws at once.
    const auto refused = c.Draw(300, 1'000'000);
    EXPECT_EQ(refused.messages.size(), 1u);
    EXPECT_EQ(refused.messages.at(0).text, "Error: 1");
    EXPECT_TRUE(refused.replaced);
    EXPECT_TRUE(refused.picture.Empty());

    // A block whose header no decoder reads: the view's stream does not
    // open, and the library answers channel 0 with no picture and result 0.
    std::memset(c.session->CurrentFile->Streams[0]->MemoryStream->Memory(), 0, 44);
    // This size is not refused, so the empty picture comes from the stream alone. The step has to
    // be last, as the session's audio block stays overwritten.
    const auto unopened = c.Draw(300, 100);
    EXPECT_TRUE(unopened.messages.empty());
    EXPECT_TRUE(unopened.picture.Empty());
}

}  // namespace
