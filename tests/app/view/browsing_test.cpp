/*
 * Checks the browsing rules on a session alone, with no widgets. The functions share the session's
 * state: CurrentFile holds a list of detections per channel, SelectedChannel picks the list, and
 * DistortionIndex picks the record, with -1 for none. Stepping and channel changes move that
 * index, while geometry, texts and boundary edits work on a record. Tables of cases cover the ends
 * of each range.
 */
#include "app/view/browsing.h"

#include <gtest/gtest.h>

#include "app/settings/number_text.h"
#include "view_fixture.h"

namespace {

using vm::TBoundary;
using vm::TPage;
using vm::TSamplePoints;

// The index is set by hand before each step, so the rows do not depend on each other. With three
// records, Next from 2 and Previous from 0 stay put and ask for no redisplay; from -1 both
// directions go to record 0.
TEST(Browsing, NextAndPreviousStopAtTheEndsAndPreviousFromNothingShowsTheFirst) {
    auto session = vmtest::ViewDocument({vmtest::Music(5000)});
    auto& list = *session->CurrentFile->Streams[0]->Distortions;
    for (int64_t start : {100, 1000, 2000}) list.Add({start, 0, start + 10, 0});

    struct Step {
        bool next;
        int32_t before, after;
        bool show;
    };
    const Step steps[] = {
        {true, -1, 0, true}, {true, 0, 1, true},   {true, 2, 2, false},
        {false, 2, 1, true}, {false, 0, 0, false}, {false, -1, 0, true},
    };
    for (const Step& s : steps) {
        session->DistortionIndex = s.before;
        const auto outcome = s.next ? vm::NextDetection(*session) : vm::PreviousDetection(*session);
        EXPECT_EQ(session->DistortionIndex, s.after) << s.next << " from " << s.before;
        EXPECT_EQ(outcome.show, s.show) << s.next << " from " << s.before;
        EXPECT_FALSE(outcome.message.shown());
    }
}

// A missing document and an empty list give different messages. In the second case the index must
// stay at -1, since there is no record for it to point to.
TEST(Browsing, NextWithoutDocumentOrDetectionsOnlyTellsWhy) {
    vm::TSession empty;
    EXPECT_EQ(vm::NextDetection(empty).message.text, vm::NoAudioFileText);
    auto session = vmtest::ViewDocument({vmtest::Music(100)});
    for (auto step : {vm::NextDetection, vm::PreviousDetection}) {
        const auto outcome = step(*session);
        EXPECT_EQ(outcome.message.kind, vm::MessageKind::Information);
        EXPECT_EQ(outcome.message.text, vm::NoDetectionsText);
        EXPECT_FALSE(outcome.show);
        EXPECT_EQ(session->DistortionIndex, -1);
    }
}

// The image is 1000 pixels wide and the zoom limit of 1e9 is out of reach. In the second row 3000
// samples do not fit at one per pixel, so the view takes 4000 around the centre 51,500 and starts
// at 49,500. In the third the centre 200 would give a start of -300, which is raised to 0.
TEST(Browsing, ShowGeometryCentresTheDetection) {
    struct Case {
        int64_t start, length, total;
        int64_t viewStart, viewSamples;
    };
    const Case cases[] = {
        {50'000, 200, 1'000'000, 49'600, 1000},   // one sample per pixel
        {50'000, 3000, 1'000'000, 49'500, 4000},  // four samples per pixel
        {100, 200, 1'000'000, 0, 1000},           // near the start: not centred
        {0, 200, 600, 0, 600},                    // the whole file is less than the view
    };
    for (const Case& c : cases) {
        const auto g = vm::ShowGeometry({c.start, 0, c.start + c.length, 0}, 1000, c.total, 1e9);
        EXPECT_EQ(g.ViewStartSample, c.viewStart) << c.start << "+" << c.length;
        EXPECT_EQ(g.ViewSamples, c.viewSamples) << c.start << "+" << c.length;
        // Zoom is the ratio of the whole file to the visible part: 1,000,000 / 1000 = 1000 in the
        // first row.
        EXPECT_DOUBLE_EQ(g.Zoom, double(c.total) / double(c.viewSamples));
    }
}

// One sample per pixel would need a zoom of 288,000. The limit of 214,748 wins and widens the view
// to 1341 samples, still around the detection's centre.
TEST(Browsing, ShowGeometryBeyondTheZoomLimitCentresAtTheLimit) {
    const int64_t total = int64_t(288'000'000);
    const auto g = vm::ShowGeometry({200'000'000, 0, 200'000'100, 0}, 1000, total, 214748.0);
    EXPECT_EQ(g.Zoom, 214748.0);
    EXPECT_EQ(g.ViewSamples, int64_t(double(total) / 214748.0));
    // Halving an odd number of samples drops a fraction, hence the tolerance of one sample.
    EXPECT_NEAR(double(g.ViewStartSample + g.ViewSamples / 2), 200'000'050.0, 1.0);
}

// At 44,100 samples a second 2,739,627 is 62.123 s, and 100 samples are 2.27 ms, rounded to one
// decimal. The times come from the positions alone, as the file here has just ten samples. The
// separator passed in applies to the length; the clock times keep their point.
TEST(Browsing, InformationTexts) {
    auto session = vmtest::ViewDocument({vmtest::Music(10)});
    const auto info =
        vm::DistortionInformation(*session->CurrentFile, {2'739'627, 0, 2'739'727, 0}, ",");
    EXPECT_EQ(info.Start, "00:01:02.123");
    EXPECT_EQ(info.End, "00:01:02.125");
    EXPECT_EQ(info.Length, "2,3 ms / 100 samples");
    EXPECT_EQ(vm::IndexText(3, 12), "Index: 3/12");
}

// Half of the first record, samples 10 to 59, lies above the level of 0.1. Counting ends once the
// share exceeds the last argument: with 0.2 that is the 21st loud sample of 100, so the result is
// 0.21 and not the full 0.5. The second record has no length to divide by and gives zero.
TEST(Browsing, NotSilentShareStopsAboveTheThresholdAndZeroLengthGivesZero) {
    std::vector<float> samples(100, 0.0f);
    for (size_t i = 10; i < 60; ++i) samples[i] = 0.5f;
    auto session = vmtest::ViewDocument({samples});
    auto& stream = *session->CurrentFile->Streams[0];
    for (TSamplePoints r : {TSamplePoints{0, 0, 100, 0}, {40, 0, 40, 0}, {60, 0, 100, 0}})
        stream.Distortions->Add(r);
    EXPECT_DOUBLE_EQ(vm::NotSilentShare(stream, 0, 0.1, 1.0), 0.5);
    EXPECT_DOUBLE_EQ(vm::NotSilentShare(stream, 0, 0.1, 0.2), 0.21);  // stops at 21 of 100
    EXPECT_EQ(vm::NotSilentShare(stream, 1, 0.1, 0.3), 0.0);
    EXPECT_EQ(vm::NotSilentShare(stream, 2, 0.1, 0.3), 0.0);

    vm::TParameterSet controls;
    session->DistortionIndex = 0;
    // The share applies to skips, so the page the set starts with gets the placeholder.
    EXPECT_EQ(vm::NotSilentText(*session, controls, "."), vm::NotApplicableText);
    vm::SetActivePage(controls, TPage::SkipSilencesFixer);
    controls.SetText(vm::TParameter::NOT_SILENCE_LEVEL, "0.1");
    controls.SetText(vm::TParameter::SILENCE_TRESHOLD, "80");
    // A threshold of 80 lets the count run to its end. Taken as the part that must be silent, it
    // would have stopped the count at 21 %.
    EXPECT_EQ(vm::NotSilentText(*session, controls, "."), "50 %");
    controls.SetText(vm::TParameter::SILENCE_TRESHOLD, "x");
    // Unreadable text reaches the caller as an exception and is not replaced by a default.
    EXPECT_THROW(vm::NotSilentText(*session, controls, "."), vm::ConversionError);
}

TEST(Browsing, BoundaryChangeStoresTheSampleAndKeepsTheRecordInItsChannel) {
    std::vector<float> samples(1000);
    // A ramp gives each position its own value, so a sample stored from the wrong place shows up.
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = float(i) / 1000.0f;
    auto session = vmtest::ViewDocument({samples});
    vmtest::Select(*session, {100, 0, 200, 0});

    struct Case {
        TBoundary boundary;
        const char* text;
        int64_t stored;
    };
    // The rows run in order on one record, each starting from what the last one left. From 110 to
    // 210, a start of -5 becomes 0, and 500 stops at the end, 210. An end of 99,999 stops at the
    // last sample, 999; "abc" leaves it there; 100 is raised to the start, 210.
    const Case cases[] = {
        {TBoundary::Start, "110", 110}, {TBoundary::End, "210", 210},
        {TBoundary::Start, "-5", 0},    {TBoundary::Start, "500", 210},
        {TBoundary::End, "99999", 999}, {TBoundary::End, "abc", 999},
        {TBoundary::End, "100", 210},   {TBoundary::Start, "120", 120},
    };
    for (const Case& c : cases) {
        const auto stored = vm::ChangeBoundary(*session, c.boundary, c.text);
        ASSERT_TRUE(stored) << c.text;
        EXPECT_EQ(*stored, c.stored) << c.text;
        const TSamplePoints r = session->CurrentFile->Streams[0]->Distortions->Get(0);
        const int64_t p = c.boundary == TBoundary::Start ? r.PositionStart : r.PositionEnd;
        const float v = c.boundary == TBoundary::Start ? r.PositionStartValue : r.PositionEndValue;
        EXPECT_EQ(p, c.stored) << c.text;
        EXPECT_EQ(v, samples[size_t(c.stored)]) << c.text;
        EXPECT_LE(r.PositionStart, r.PositionEnd);
    }

    // Without a record behind the index there is nothing to store, and the result is empty instead
    // of a clamped position.
    session->DistortionIndex = -1;
    EXPECT_FALSE(vm::ChangeBoundary(*session, TBoundary::Start, "5"));
    session->DistortionIndex = 3;  // lists emptied by Fix all keep the index
    EXPECT_FALSE(vm::ChangeBoundary(*session, TBoundary::Start, "5"));
}

TEST(Browsing, ChannelChangeAndFixButtons) {
    auto session = vmtest::ViewDocument({vmtest::Music(100), vmtest::Music(100, 2)});
    session->CurrentFile->Streams[1]->Distortions->Add({1, 0, 2, 0});
    session->DistortionIndex = 0;
    // The new channel has one detection and none is selected, so the text counts from 0. The old
    // index must go, as it pointed into the other channel's list.
    EXPECT_EQ(vm::ChangeChannel(*session, 1), "Index: 0/1");
    EXPECT_EQ(session->DistortionIndex, -1);
    EXPECT_EQ(session->SelectedChannel, 1);

    // The number is that of the channels: the file has two, but only one detection in all. Without
    // a file the text falls back to the singular.
    EXPECT_EQ(vm::FixButtonTexts(TPage::SkipSilencesFixer, session->CurrentFile.get()).Button4,
              "Fix these 2 skips");
    EXPECT_EQ(vm::FixButtonTexts(TPage::SkipSilencesFixer, nullptr).Button4, "Fix this skip");
    const auto distortions = vm::FixButtonTexts(TPage::DistortionsFixer, nullptr);
    EXPECT_EQ(distortions.Button2, "Fix all detected distortions");
    EXPECT_EQ(distortions.Button4, "Fix this distortion");
    EXPECT_EQ(distortions.Button8, "Remove this detection");
}

}  // namespace
