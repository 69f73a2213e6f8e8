// Fix this, Fix all and Remove as the window runs them: the page, the
// selection, the counter, the boxes and the errors.
#include "app/repair/repair_commands.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/repair/reconstruction.h"
#include "app/repair/skip_repair.h"
#include "app/settings/number_text.h"
#include "document_fixture.h"
#include "vorimend/numeric.h"

namespace {

using vm::FixAllCommand;
using vm::FixThisCommand;
using vm::MessageKind;
using vm::RemoveDetectionCommand;
using vm::TParameter;
using vm::TRepairOutcome;
using vm::TSamplePoints;
using vmtest::Document;
using vmtest::Music;
using vmtest::Samples;

// Counts the message-queue services and lets a test act during them, as a
// user could while the window repaints.
class ServicingProgress final : public vm::ProgressSink {
  public:
    void Progress(int) override {}
    // Counts before calling out, so a callback that reads serviced already sees the current call
    // included. The check is needed because calling an empty std::function throws
    // std::bad_function_call, and several tests set no callback.
    void ServiceMessages() override {
        ++serviced;
        if (onService) onService();
    }
    int serviced = 0;
    // Runs in the middle of FixAllCommand, on the same call stack. Whatever it captures by
    // reference must outlive the command, and changes it makes are there for the command to see
    // when it carries on.
    std::function<void()> onService;
};

// Stands in for the user agreeing to the question; returning false is what cancels Fix all.
const vm::TConfirm Yes = [](const std::string&) { return true; };

// Position 1 of MODE selects the skip page; a parameter set left at its defaults acts as the
// distortion page in these tests. Only one of the two method boxes is ticked here and the other
// keeps its default, so SkipPage(false, false) means cutting skips out.
vm::TParameterSet SkipPage(bool reconstruct, bool allChannels) {
    vm::TParameterSet controls;
    controls.SetPosition(TParameter::MODE, 1);
    controls.SetChecked(
        reconstruct ? TParameter::RECONSTRUCT_SKIPPING_PART : TParameter::CUT_OUT_SKIPS, true);
    controls.SetChecked(TParameter::ALL_CHANNELS_AT_ONCE, allChannels);
    return controls;
}

// The commands hand failures back as an exception_ptr in the outcome, so the text can only be had
// by rethrowing. The null check matters because rethrowing a null pointer is undefined. An empty
// result means no error, which lets a caller compare with "" for success; anything not derived
// from std::exception passes through and fails the test.
std::string Error(const TRepairOutcome& outcome) {
    try {
        if (outcome.error) std::rethrow_exception(outcome.error);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// The order given becomes the order in the list, and DistortionIndex in the tests counts along
// that order from 0.
void AddRecords(vm::TVorimendStream& stream, const std::vector<TSamplePoints>& records) {
    for (const TSamplePoints& r : records) stream.Distortions->Add(r);
}

TEST(RepairCommands, WithoutADocumentOrASelectionNothingHappens) {
    vm::TSession empty;
    vm::TParameterSet distortionPage;
    const vm::TParameterSet skipPage = SkipPage(false, false);
    EXPECT_EQ(FixThisCommand(empty, distortionPage).message.text, vm::NoAudioFileText);
    EXPECT_EQ(RemoveDetectionCommand(empty, skipPage).message.text, vm::NoAudioFileText);
    // The callback both notes the call and answers yes, so a flag that stays false shows that the
    // missing document is reported before any question is put.
    bool asked = false;
    vm::NullProgress progress;
    const TRepairOutcome fixAll = FixAllCommand(
        empty, distortionPage, [&](const std::string&) { return asked = true; }, progress);
    EXPECT_EQ(fixAll.message.text, vm::NoAudioFileToFixText);
    EXPECT_FALSE(asked);

    auto session = Document({Music(1000)});
    AddRecords(*session->CurrentFile->Streams[0], {{300, 0, 310, 0}});
    // The list does hold a record here, so the message must come from the index of -1 and not from
    // an empty list.
    session->DistortionIndex = -1;
    // Both commands run while the list in braces is built, before the first check in the body.
    // Neither may therefore alter the record or the counter, which the checks after the loop
    // confirm.
    for (const TRepairOutcome& outcome : {FixThisCommand(*session, distortionPage),
                                          RemoveDetectionCommand(*session, distortionPage)}) {
        EXPECT_EQ(outcome.message.kind, MessageKind::Information);
        EXPECT_EQ(outcome.message.text, vm::NoDistortionSelectedText);
    }
    EXPECT_EQ(FixThisCommand(*session, skipPage).message.text, vm::NoSkipSelectedText);
    EXPECT_EQ(RemoveDetectionCommand(*session, skipPage).message.text, vm::NoSkipSelectedText);
    EXPECT_EQ(session->CurrentFile->Streams[0]->Distortions->Count(), 1);
    EXPECT_EQ(session->DistortionsFixedCount, 0);
}

// The selection moves to the index one lower, whichever record was deleted. Deleting record 3 of 0
// to 3 selects 2, while deleting record 0 gives -1: nothing is selected then, even though three
// records remain in the list.
TEST(RepairCommands, FixThisDeletesTheRecordAndSelectsTheOneBefore) {
    struct Case {
        int32_t records, selected, selectedAfter;
    };
    for (const Case& c : {Case{1, 0, -1}, Case{4, 3, 2}, Case{4, 0, -1}, Case{4, 2, 1}}) {
        SCOPED_TRACE(testing::Message() << c.records << " records, " << c.selected);
        const std::vector<float> original = Music(2000);
        auto session = Document({original});
        vm::TVorimendStream& stream = *session->CurrentFile->Streams[0];
        std::vector<TSamplePoints> records;
        // Stretches of 20 samples at 300, 500, 700 and 900, so the last ends at 920, well inside
        // the 2000 samples. A copy stays in this vector because the command deletes the list's own
        // entry, and the reference repair below still needs it.
        for (int32_t i = 0; i < c.records; ++i)
            records.push_back(vmtest::Stretch(original, 300 + 200 * i, 320 + 200 * i));
        AddRecords(stream, records);
        session->DistortionIndex = c.selected;
        // Starting from 5 tells adding to the counter apart from setting it: the result has to be
        // 6 and not 1.
        session->DistortionsFixedCount = 5;
        vm::TParameterSet controls;

        const TRepairOutcome outcome = FixThisCommand(*session, controls);
        EXPECT_FALSE(outcome.error);
        EXPECT_FALSE(outcome.message.shown());
        EXPECT_TRUE(outcome.redraw);
        EXPECT_EQ(outcome.statusText, "Distortions fixed: 6");
        EXPECT_EQ(session->DistortionsFixedCount, 6);
        EXPECT_EQ(session->DistortionIndex, c.selectedAfter);
        EXPECT_EQ(stream.Distortions->Count(), c.records - 1);

        // The stretch was rebuilt with the window's scan length and
        // modulation (200 and 80 %).
        auto reference = vmtest::LoadedChannel(original);
        // The expected samples come from repairing the same record on a fresh copy of the channel.
        // Comparing the whole channel exactly also shows that none of the other listed records was
        // touched.
        vm::FixDistortion(*reference, records[size_t(c.selected)], 200, 0.8f);
        EXPECT_EQ(Samples(stream), Samples(*reference));
    }
}

// The text has to be converted before anything is changed. If the record were deleted or the
// counter raised first, the failed conversion would leave the session half altered; the checks on
// list, selection, counter and samples guard that order.
TEST(RepairCommands, FixThisStopsBeforeAnyChangeWhenTheScanLengthDoesNotConvert) {
    auto session = Document({Music(1000)});
    AddRecords(*session->CurrentFile->Streams[0], {{300, 0, 310, 0}});
    session->DistortionIndex = 0;
    vm::TParameterSet controls;
    controls.SetText(TParameter::STEEPNESS_SCAN_LENGTH, "2.5");
    const std::vector<float> before = Samples(*session->CurrentFile->Streams[0]);

    // The command does not throw to its caller: the conversion failure arrives in outcome.error,
    // which is why the session can be examined straight afterwards.
    const TRepairOutcome outcome = FixThisCommand(*session, controls);
    EXPECT_EQ(Error(outcome), "'2.5' is not a valid integer value");
    EXPECT_EQ(session->CurrentFile->Streams[0]->Distortions->Count(), 1);
    EXPECT_EQ(session->DistortionIndex, 0);
    EXPECT_EQ(session->DistortionsFixedCount, 0);
    EXPECT_EQ(Samples(*session->CurrentFile->Streams[0]), before);
}

// Unlike "2.5", the text "0" is a valid integer, so the command gets past the conversion and fails
// only in the computation. For a single fix that is not reported as an error: the record goes and
// the counter rises, while the samples stay as they were. Fix all treats the same scan length as
// an error.
TEST(RepairCommands, FixThisCountsAFixThatCouldNotBeComputed) {
    const std::vector<float> original = Music(1000);
    auto session = Document({original});
    AddRecords(*session->CurrentFile->Streams[0], {{300, 0, 310, 0}});
    session->DistortionIndex = 0;
    vm::TParameterSet controls;
    controls.SetText(TParameter::STEEPNESS_SCAN_LENGTH, "0");
    const TRepairOutcome outcome = FixThisCommand(*session, controls);
    EXPECT_FALSE(outcome.error);
    EXPECT_EQ(session->DistortionsFixedCount, 1);
    EXPECT_EQ(session->CurrentFile->Streams[0]->Distortions->Count(), 0);
    EXPECT_EQ(Samples(*session->CurrentFile->Streams[0]), original);
}

TEST(RepairCommands, RemoveLeavesSamplesAndCounter) {
    const std::vector<float> original = Music(1000);
    auto session = Document({original});
    AddRecords(*session->CurrentFile->Streams[0], {{300, 0, 310, 0}, {500, 0, 510, 0}});
    session->DistortionIndex = 0;
    const TRepairOutcome outcome = RemoveDetectionCommand(*session, vm::TParameterSet());
    EXPECT_TRUE(outcome.redraw);
    // No status text is given, since the number of fixed distortions has not changed.
    EXPECT_TRUE(outcome.statusText.empty());
    EXPECT_EQ(session->DistortionIndex, -1);
    // The record now first in the list is the one from 500, so it was the selected record that
    // went and not the last one.
    EXPECT_EQ(session->CurrentFile->Streams[0]->Distortions->Get(0).PositionStart, 500);
    EXPECT_EQ(session->DistortionsFixedCount, 0);
    EXPECT_EQ(Samples(*session->CurrentFile->Streams[0]), original);
}

TEST(RepairCommands, FixAllAsksFirstAndCancelChangesNothing) {
    const std::vector<float> original = Music(1000);
    auto session = Document({original});
    AddRecords(*session->CurrentFile->Streams[0], {{300, 0, 310, 0}});
    std::string question;
    vm::NullProgress progress;
    // The callback keeps the question for the check below and answers no. Cancelling then leaves
    // no message and no status text, besides leaving the list and the samples alone.
    const TRepairOutcome outcome = FixAllCommand(
        *session, vm::TParameterSet(),
        [&](const std::string& q) {
            question = q;
            return false;
        },
        progress);
    EXPECT_EQ(question,
              "Are you sure you wish to fix all detected distortions on all channels?\r\n"
              "Not recommended.");
    EXPECT_FALSE(outcome.message.shown());
    EXPECT_TRUE(outcome.statusText.empty());
    EXPECT_EQ(session->CurrentFile->Streams[0]->Distortions->Count(), 1);
    EXPECT_EQ(Samples(*session->CurrentFile->Streams[0]), original);
}

TEST(RepairCommands, FixAllOnEmptyListsReportsZero) {
    auto session = Document({Music(1000), Music(1000, 2)});
    session->DistortionsFixedCount = 3;
    ServicingProgress progress;
    const TRepairOutcome outcome = FixAllCommand(*session, vm::TParameterSet(), Yes, progress);
    EXPECT_EQ(outcome.message.kind, MessageKind::Information);
    // The message counts this run alone, while the status text shows the session's running total,
    // so 0 and 3 appear side by side.
    EXPECT_EQ(outcome.message.text, "Fixed 0 distortions.\r\nPlease save the new audio file!");
    EXPECT_EQ(outcome.statusText, "Distortions fixed: 3");
    EXPECT_FALSE(outcome.redraw);
    // One service call for each of the two channels, even though neither has a record to repair.
    EXPECT_EQ(progress.serviced, 2);
}

// The long record keeps its samples but is counted and leaves the list with
// the others; the selection index is left as it was, and the
// single-detection commands then find nothing selected.
TEST(RepairCommands, FixAllPassesOverLongRecordsButCountsThem) {
    const std::vector<float> left = Music(3000, 1), right = Music(3000, 2);
    auto session = Document({left, right});
    const TSamplePoints shortOne = vmtest::Stretch(left, 400, 450);
    // This stretch covers 1101 - 1000 = 101 samples and is passed over, while the one above covers
    // 50 and is rebuilt.
    const TSamplePoints longOne = vmtest::Stretch(left, 1000, 1101);
    AddRecords(*session->CurrentFile->Streams[0], {shortOne, longOne});
    AddRecords(*session->CurrentFile->Streams[1], {vmtest::Stretch(right, 2000, 2010)});
    // Selects the long record. Once Fix all has emptied the list, index 1 lies beyond its end, and
    // the commands at the foot of the test must take that as no selection instead of reading the
    // list there.
    session->DistortionIndex = 1;
    session->DistortionsFixedCount = 1;
    ServicingProgress progress;

    const TRepairOutcome outcome = FixAllCommand(*session, vm::TParameterSet(), Yes, progress);
    EXPECT_FALSE(outcome.error);
    EXPECT_EQ(outcome.message.text, "Fixed 3 distortions.\r\nPlease save the new audio file!");
    // One fixed before plus three from this run: two records on the left channel, the long one
    // included, and one on the right.
    EXPECT_EQ(session->DistortionsFixedCount, 4);
    EXPECT_EQ(outcome.statusText, "Distortions fixed: 4");
    EXPECT_EQ(session->DistortionIndex, 1);
    for (const auto& stream : session->CurrentFile->Streams)
        EXPECT_EQ(stream->Distortions->Count(), 0);
    const std::vector<float> now = Samples(*session->CurrentFile->Streams[0]);
    // Everything from the end of the short stretch onwards is compared, which takes in the long
    // record's samples from 1000 to 1100. The next check shows that the short stretch itself did
    // change.
    EXPECT_TRUE(std::equal(now.begin() + 450, now.end(), left.begin() + 450));
    EXPECT_FALSE(std::equal(now.begin() + 400, now.begin() + 450, left.begin() + 400));

    vm::TParameterSet controls;
    EXPECT_EQ(FixThisCommand(*session, controls).message.text, vm::NoDistortionSelectedText);
    EXPECT_EQ(RemoveDetectionCommand(*session, controls).message.text,
              vm::NoDistortionSelectedText);
    EXPECT_EQ(session->DistortionsFixedCount, 4);
}

// Records whose end is their start, as calibration at low positions lists
// them, cover no sample: Fix all passes over them and counts them, while a
// scan length of 0 still ends it at the first stretch it rebuilds.
TEST(RepairCommands, FixAllPassesOverRecordsThatCoverNoSample) {
    const std::vector<float> original = Music(3000);
    const TSamplePoints empty = vmtest::Stretch(original, 500, 500);
    // The same empty stretch at the very start of the channel, where no sample lies before it.
    const TSamplePoints emptyAtStart = vmtest::Stretch(original, 0, 0);
    const TSamplePoints real = vmtest::Stretch(original, 1000, 1040);
    const struct {
        const char* scanLength;
        bool fails;
        const char* message;
    } cases[] = {
        {"200", false, "Fixed 3 distortions.\r\nPlease save the new audio file!"},
        {"0", true, "Fixed 0 distortions.\r\nPlease save the new audio file!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scanLength);
        auto session = Document({original});
        // The empty records come first, so Fix all has to get past both before it reaches the real
        // stretch. With a scan length of 0 the error then arises there, and the message still says
        // 0 because the channel was not finished.
        AddRecords(*session->CurrentFile->Streams[0], {emptyAtStart, empty, real});
        vm::TParameterSet controls;
        controls.SetText(TParameter::STEEPNESS_SCAN_LENGTH, c.scanLength);
        vm::NullProgress progress;

        const TRepairOutcome outcome = FixAllCommand(*session, controls, Yes, progress);
        EXPECT_EQ(Error(outcome), c.fails ? "Floating point division by zero" : "");
        EXPECT_EQ(outcome.message.text, c.message);
        auto expected = vmtest::LoadedChannel(original);
        // After a failure the expected channel is the untouched original; otherwise only the real
        // stretch differs from it.
        if (!c.fails) vm::FixDistortion(*expected, real, 200, 0.8f);
        EXPECT_EQ(Samples(*session->CurrentFile->Streams[0]), Samples(*expected));
        // A failed run leaves all three records listed, even the two that were passed over before
        // the error.
        EXPECT_EQ(session->CurrentFile->Streams[0]->Distortions->Count(), c.fails ? 3 : 0);
    }
}

// The second stretch's spectrum is measured over the first one's repair.
TEST(RepairCommands, FixAllRebuildsEachStretchFromTheSamplesBeforeIt) {
    const std::vector<float> original = Music(3000);
    auto session = Document({original});
    const TSamplePoints first = vmtest::Stretch(original, 1000, 1040);
    // Begins only 60 samples after the first stretch ends, which is less than the scan length of
    // 200, so the first repair influences the second.
    const TSamplePoints second = vmtest::Stretch(original, 1100, 1150);
    AddRecords(*session->CurrentFile->Streams[0], {first, second});
    vm::NullProgress progress;
    FixAllCommand(*session, vm::TParameterSet(), Yes, progress);

    auto inOrder = vmtest::LoadedChannel(original);
    vm::FixDistortion(*inOrder, first, 200, 0.8f);
    vm::FixDistortion(*inOrder, second, 200, 0.8f);
    EXPECT_EQ(Samples(*session->CurrentFile->Streams[0]), Samples(*inOrder));

    // Guards the check above against passing for nothing: if the first repair made no difference
    // to the second curve, the comparison could not tell whether the order was kept.
    auto unrepaired = vmtest::LoadedChannel(original);
    EXPECT_NE(vm::CalculateBezierValues(*unrepaired, second, 200, 0.8f),
              vm::CalculateBezierValues(*inOrder, second, 200, 0.8f));
}

// A scan length of 0 entered while the window repainted after the first
// channel: that channel stays fixed and counted, the second fails, and the
// lists stay as they were.
TEST(RepairCommands, FixAllErrorStillReportsTheFinishedChannels) {
    const std::vector<float> left = Music(2000, 1), right = Music(2000, 2);
    auto session = Document({left, right});
    AddRecords(*session->CurrentFile->Streams[0],
               {vmtest::Stretch(left, 300, 310), vmtest::Stretch(left, 600, 640)});
    AddRecords(*session->CurrentFile->Streams[1], {vmtest::Stretch(right, 300, 310)});
    vm::TParameterSet controls;
    ServicingProgress progress;
    // The change takes effect only because the command reads the scan length again for each
    // channel. The first channel is rebuilt with the default before this runs, and the second then
    // meets the 0.
    progress.onService = [&] { controls.SetText(TParameter::STEEPNESS_SCAN_LENGTH, "0"); };

    const TRepairOutcome outcome = FixAllCommand(*session, controls, Yes, progress);
    EXPECT_TRUE(outcome.error);
    EXPECT_THROW(std::rethrow_exception(outcome.error), vm::NumericError);
    // Both records of the left channel count, as that channel was finished; the right channel adds
    // nothing.
    EXPECT_EQ(outcome.message.text, "Fixed 2 distortions.\r\nPlease save the new audio file!");
    EXPECT_EQ(session->DistortionsFixedCount, 2);
    EXPECT_EQ(outcome.statusText, "Distortions fixed: 2");
    // Lists are cleared only after a run without errors, so the left channel still lists two
    // stretches that have already been rebuilt.
    EXPECT_EQ(session->CurrentFile->Streams[0]->Distortions->Count(), 2);
    EXPECT_EQ(session->CurrentFile->Streams[1]->Distortions->Count(), 1);
    EXPECT_NE(Samples(*session->CurrentFile->Streams[0]), left);
    EXPECT_EQ(Samples(*session->CurrentFile->Streams[1]), right);
}

TEST(SkipCommands, FixThisCutsTheSelectedSkipFromAllChannels) {
    const std::vector<float> left = Music(5000, 1), right = Music(5000, 2);
    auto session = Document({left, right});
    // Only this channel has records, so the command must take the skip from the selected channel's
    // list and still cut every channel, which keeps the two aligned.
    session->SelectedChannel = 1;
    AddRecords(*session->CurrentFile->Streams[1], {{1000, 0, 1500, 0}, {3000, 0, 3400, 0}});
    session->DistortionIndex = 1;

    const TRepairOutcome outcome = FixThisCommand(*session, SkipPage(false, false));
    EXPECT_FALSE(outcome.error);
    EXPECT_TRUE(outcome.redraw);
    EXPECT_EQ(session->DistortionsFixedCount, 1);
    EXPECT_EQ(session->DistortionIndex, 0);
    // The selected skip runs from 3000 to 3400, so 5000 - 400 = 4600 samples remain, at 4 bytes
    // each since SampleDataSize counts bytes.
    for (const auto& stream : session->CurrentFile->Streams)
        EXPECT_EQ(stream->SampleDataSize, 4600 * 4);
    EXPECT_EQ(session->CurrentFile->Streams[1]->Distortions->Count(), 1);
    // The remaining skip lies before the cut, so its position stays as it was.
    EXPECT_EQ(session->CurrentFile->Streams[1]->Distortions->Get(0).PositionStart, 1000);
}

// Cutting all three moves each later skip to its new place first, so the
// three stretches the scan found are the ones removed.
TEST(SkipCommands, FixAllCutsEverySkipAtItsPlace) {
    std::vector<float> original(6000);
    // A rising ramp gives each sample its own value, so a cut that is off by even one sample shows
    // in the comparison. Dividing by a power of two keeps the values exact in a float.
    for (size_t i = 0; i < original.size(); ++i) original[i] = float(i) / 8192.0f;
    auto session = Document({original});
    const std::vector<std::pair<int64_t, int64_t>> skips{{1000, 1300}, {2500, 2600}, {4000, 4500}};
    for (auto [start, end] : skips)
        session->CurrentFile->Streams[0]->Distortions->Add({start, 0, end, 0});
    ServicingProgress progress;

    const TRepairOutcome outcome = FixAllCommand(*session, SkipPage(false, false), Yes, progress);
    EXPECT_EQ(outcome.message.text, "Fixed 3 distortions.\r\nPlease save the new audio file!");
    // Cutting services the message queue once per skip, not once per channel as on the distortion
    // page.
    EXPECT_EQ(progress.serviced, 3);
    EXPECT_EQ(session->CurrentFile->Streams[0]->Distortions->Count(), 0);

    // Built from the pieces between the skips in their original positions: 300 + 100 + 500 = 900
    // samples go and 5100 remain.
    std::vector<float> expected;
    int64_t from = 0;
    for (auto [start, end] : skips) {
        expected.insert(expected.end(), original.begin() + from, original.begin() + start);
        from = end;
    }
    expected.insert(expected.end(), original.begin() + from, original.end());
    const std::vector<float> now = Samples(*session->CurrentFile->Streams[0]);
    // Must stop the test on a mismatch, because the loop below indexes both vectors with the same
    // positions.
    ASSERT_EQ(now.size(), expected.size());
    // Equal outside the ten smoothed samples around each join.
    int64_t removed = 0;
    for (auto [start, end] : skips) {
        // Where the join lies in the shortened channel: its original start less all that was cut
        // before it. The three joins are at 1000, 2500 - 300 = 2200 and 4000 - 400 = 3600, which
        // is why removed grows only after it has been used.
        const int64_t join = start - removed;
        // Copies the actual samples from join - 3 to join + 6 into the expectation, so these ten
        // always match and the final comparison judges only the rest.
        for (int64_t j = join - 3; j <= join + 6; ++j) expected[size_t(j)] = now[size_t(j)];
        removed += end - start;
    }
    EXPECT_EQ(now, expected);
}

TEST(SkipCommands, ReconstructionCountsPerChannelOnlyWithAllChannelsAtOnce) {
    struct Case {
        bool allChannels;
        int32_t fixThis, fixAll, serviced;
    };
    // Two records on one channel give 2 repairs, or 2 x 2 = 4 when every channel is rebuilt, and
    // only the latter services the message queue, once per repair. Fix this counts 1 either way,
    // even when it rebuilds both channels.
    for (const Case& c : {Case{false, 1, 2, 0}, Case{true, 1, 4, 4}}) {
        SCOPED_TRACE(c.allChannels);
        const std::vector<float> left = Music(3000, 1), right = Music(3000, 2);
        const TSamplePoints a{400, 0.3f, 420, -0.3f}, b{1000, 0.1f, 1030, 0.2f};
        const vm::TParameterSet controls = SkipPage(true, c.allChannels);

        auto session = Document({left, right});
        AddRecords(*session->CurrentFile->Streams[0], {a, b});
        session->DistortionIndex = 1;
        FixThisCommand(*session, controls);
        EXPECT_EQ(session->DistortionsFixedCount, c.fixThis);

        // A new document, since the one above has already lost a record and had samples rebuilt.
        auto all = Document({left, right});
        AddRecords(*all->CurrentFile->Streams[0], {a, b});
        ServicingProgress progress;
        const TRepairOutcome outcome = FixAllCommand(*all, controls, Yes, progress);
        EXPECT_EQ(all->DistortionsFixedCount, c.fixAll);
        EXPECT_EQ(outcome.message.text, "Fixed " + std::to_string(c.fixAll) +
                                            " distortions.\r\nPlease save the new audio file!");
        EXPECT_EQ(progress.serviced, c.serviced);
        for (const auto& stream : all->CurrentFile->Streams) {
            // Reconstruction replaces samples in place, so the length stays at 3000, unlike after
            // a cut.
            EXPECT_EQ(stream->SampleDataSize, 3000 * 4);
            EXPECT_EQ(stream->Distortions->Count(), 0);
        }
    }
}

// On the selected channel alone the record's own values are the curve's
// ends; on all channels each channel's samples at the two positions are.
TEST(SkipCommands, ReconstructionTakesTheRecordsOrEachChannelsValues) {
    const std::vector<float> left = Music(3000, 1), right = Music(3000, 2);
    // The end values 0.6 and -0.6 are set by hand and not read from either channel, so the result
    // can show which source the curve was drawn from.
    const TSamplePoints record{1000, 0.6f, 1040, -0.6f};
    for (bool allChannels : {false, true}) {
        SCOPED_TRACE(allChannels);
        auto session = Document({left, right});
        AddRecords(*session->CurrentFile->Streams[0], {record});
        session->DistortionIndex = 0;
        FixThisCommand(*session, SkipPage(true, allChannels));

        for (size_t c = 0; c < 2; ++c) {
            const std::vector<float>& original = c == 0 ? left : right;
            // With a single channel repaired, the right channel's reference gets no repair at all,
            // so the comparison then demands that its samples are unchanged.
            auto reference = vmtest::LoadedChannel(original);
            if (allChannels)
                vm::FixDistortion(*reference, vm::ChannelSamplePoints(*reference, record), 200,
                                  0.8f);
            else if (c == 0)
                vm::FixDistortion(*reference, record, 200, 0.8f);
            EXPECT_EQ(Samples(*session->CurrentFile->Streams[c]), Samples(*reference)) << c;
        }
    }
}

}  // namespace
