// The detection commands as the window and the command line run them: field
// texts in, the box, the label and the error out.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "app/detect/bad_sample_error.h"
#include "app/detect/distortion_commands.h"
#include "app/detect/skip_command.h"
#include "app/settings/number_text.h"
#include "channel_fixture.h"

namespace {

using vm::MessageKind;
using vm::TParameter;
using vm::TSamplePoints;

// Counts what the commands ask of the adapter, and where the sensitivity
// slider stood whenever the messages were serviced.
class RecordingProgress final : public vm::ProgressSink {
  public:
    // Keeps a reference only, so the controls must outlive this object; the tests declare them
    // first for that reason.
    explicit RecordingProgress(const vm::IParameterControls& controls) : FControls(controls) {}
    void Progress(int) override {}
    // Reads the slider at the moment of the call, so the list shows whether a command moved it
    // before or after servicing the messages.
    void ServiceMessages() override {
        sliderPositions.push_back(FControls.Position(TParameter::SENSITIVITY));
    }
    // A count, not a flag, so a second call would show. The distortion scan and the calibration
    // are expected to make one call, the skip scan none.
    void Finished() override { ++finished; }

    std::vector<int32_t> sliderPositions;
    int finished = 0;

  private:
    const vm::IParameterControls& FControls;
};

// A document of one channel per sample vector, channel 1 selected.
std::unique_ptr<vm::TSession> Document(const std::vector<std::vector<float>>& channels) {
    // Builds the session by hand, without the loader. The file's sample rate is not set here; a
    // test that needs times sets it itself.
    auto session = std::make_unique<vm::TSession>();
    session->CurrentFile = std::make_unique<vm::TVorimendFile>();
    for (size_t c = 0; c < channels.size(); ++c) {
        auto stream = vmtest::Channel(channels[c]);
        // Channel numbers are stored from 0, while the messages print them from 1. The total
        // replaces the 1 that the channel helper put there.
        stream->ChannelNumber = int32_t(c);
        stream->ChannelsTotal = int32_t(channels.size());
        session->CurrentFile->Streams.push_back(std::move(stream));
    }
    session->SelectedChannel = 0;
    // Any value other than -1 would do: the commands set -1 when they reset the index, so a 3 that
    // survives shows that nothing was reset.
    session->DistortionIndex = 3;
    return session;
}

// Quiet samples with square clicks of the given height, 100 samples apart.
std::vector<float> Clicks(std::vector<float> heights) {
    // Two heights give 300 samples with clicks at 100 and 200; no heights give 100 zeros. Every
    // click thus has quiet samples on both sides.
    std::vector<float> samples(100 * (heights.size() + 1), 0.0f);
    for (size_t k = 0; k < heights.size(); ++k) samples[100 * (k + 1)] = heights[k];
    return samples;
}

// A dropout of 1500 zeros between loud samples, from sample 10 to 1509.
std::vector<float> Dropout() {
    // The loud samples alternate, 0.5 at even and -0.5 at odd positions, so a start or end value
    // in a record tells which sample it was taken from.
    std::vector<float> samples(1530, 0.0f);
    for (size_t i = 0; i < samples.size(); ++i)
        if (i < 10 || i >= 1510) samples[i] = i % 2 ? -0.5f : 0.5f;
    return samples;
}

// Puts one placeholder record into every list, so that a test can tell a list left alone from one
// that was emptied.
void FillLists(vm::TSession& session) {
    for (auto& stream : session.CurrentFile->Streams) stream->Distortions->Add({1, 0, 2, 0});
}
std::vector<int32_t> Counts(const vm::TSession& session) {
    std::vector<int32_t> counts;
    for (const auto& stream : session.CurrentFile->Streams)
        counts.push_back(stream->Distortions->Count());
    return counts;
}

// Gives the text of an error of the expected type and an empty string when there is none. An error
// of another type is not caught and fails the test.
template <typename Exception>
std::string ErrorText(const std::exception_ptr& error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const Exception& e) {
        return e.what();
    }
    return "";
}

// A default session has no file. All three commands must return before touching anything: the
// slider stays at its default of 100, although a calibration would begin at 200, and no end of
// progress is signalled.
TEST(DetectCommands, WithoutADocumentOnlyTheNoticeShows) {
    vm::TSession session;
    vm::TParameterSet controls;
    RecordingProgress progress(controls);
    const vm::TDetectOutcome outcomes[] = {
        vm::FindDistortionsCommand(session, controls, ".", progress),
        vm::FindSkipsCommand(session, controls, ".", progress),
        vm::RunAutoCalibration(session, controls, ".", progress),
    };
    for (const auto& outcome : outcomes) {
        EXPECT_EQ(outcome.message.kind, MessageKind::Information);
        EXPECT_EQ(outcome.message.text, "No audio file loaded. Please first load an audio file.");
        EXPECT_EQ(outcome.indexLabel, "");
        EXPECT_FALSE(outcome.error);
    }
    EXPECT_EQ(controls.Position(TParameter::SENSITIVITY), 100);
    EXPECT_EQ(progress.finished, 0);
}

// All channels are scanned, although channel 1 is the selected one. The lines are joined by \r\n
// with none after the last.
TEST(FindDistortionsCommand, SummarisesEveryChannel) {
    auto session = Document({Clicks({0.6f, -0.7f}), Clicks({}), Clicks({0.9f})});
    vm::TParameterSet controls;
    RecordingProgress progress(controls);
    const auto outcome = vm::FindDistortionsCommand(*session, controls, ".", progress);
    EXPECT_EQ(outcome.message.kind, MessageKind::Information);
    EXPECT_EQ(outcome.message.text,
              "2 distortions found on channel 1.\r\n0 distortions found on channel 2.\r\n"
              "1 distortions found on channel 3.");
    EXPECT_EQ(outcome.indexLabel, "Index: 0/0");
    EXPECT_FALSE(outcome.error);
    EXPECT_EQ(session->DistortionIndex, -1);
    EXPECT_EQ(progress.finished, 1);
    // The second click sits at sample 200 and is over at 201; both values are those of the quiet
    // samples around it.
    EXPECT_EQ(session->CurrentFile->Streams[0]->Distortions->Get(1),
              (TSamplePoints{200, 0, 201, 0}));
}

TEST(FindDistortionsCommand, AFieldThatDoesNotConvertEndsTheScan) {
    auto session = Document({Clicks({0.6f}), Clicks({0.6f})});
    FillLists(*session);
    vm::TParameterSet controls;
    // The decimal separator passed to the command is a point, so the comma makes the text
    // unusable.
    controls.SetText(TParameter::CHECK_SAMPLE_DIFFERENCE_CONTINUE, "0,05");
    RecordingProgress progress(controls);
    const auto outcome = vm::FindDistortionsCommand(*session, controls, ".", progress);
    // The box and the label come first, with the lines gathered so far.
    EXPECT_EQ(outcome.message.kind, MessageKind::Information);
    EXPECT_EQ(outcome.message.text, "");
    EXPECT_EQ(outcome.indexLabel, "Index: 0/0");
    EXPECT_EQ(ErrorText<vm::ConversionError>(outcome.error),
              "'0,05' is not a valid floating point value");
    EXPECT_EQ(Counts(*session), (std::vector<int32_t>{1, 1}));
    // The count alone proves nothing, since a scan would also have found one click here. The
    // placeholder's own values show that the lists were not touched.
    EXPECT_EQ(session->CurrentFile->Streams[0]->Distortions->Get(0), (TSamplePoints{1, 0, 2, 0}));
    EXPECT_EQ(progress.finished, 1);
}

// The selected channel is index 1, which the message calls channel 2. Both lists are emptied but
// only the selected one is filled again, hence the counts 0 and 1.
TEST(FindSkipsCommand, ScansTheSelectedChannelOnly) {
    auto session = Document({Dropout(), Dropout()});
    FillLists(*session);
    session->SelectedChannel = 1;
    vm::TParameterSet controls;
    RecordingProgress progress(controls);
    const auto outcome = vm::FindSkipsCommand(*session, controls, ".", progress);
    EXPECT_EQ(outcome.message.kind, MessageKind::Information);
    EXPECT_EQ(outcome.message.text, "1 skips found on channel 2.");
    EXPECT_EQ(outcome.indexLabel, "Index: 0/0");
    EXPECT_FALSE(outcome.error);
    EXPECT_EQ(Counts(*session), (std::vector<int32_t>{0, 1}));
    // The stretch starts at 8, two loud samples before the zeros, because the silence threshold
    // tolerates a few. Its start value of -0.5 is sample 7, the one before it, and its end value
    // of 0.5 is sample 1510, the first one after it.
    EXPECT_EQ(session->CurrentFile->Streams[1]->Distortions->Get(0),
              (TSamplePoints{8, -0.5f, 1510, 0.5f}));
    EXPECT_EQ(session->DistortionIndex, -1);
    // The adapter restores the caption once the box was shown.
    EXPECT_EQ(progress.finished, 0);
}

// Changes one field per case and leaves the others at their defaults. The list sizes and the index
// tell how far the command came: 1, 1 and 3 mean it stopped before changing anything, while an
// index of -1 means that the lists had been emptied.
TEST(FindSkipsCommand, FieldsAndTheirFailures) {
    const struct {
        const char* name;
        TParameter field;
        const char* text;
        MessageKind kind;
        std::string message;
        std::string error;            // the conversion error's text, if any
        std::vector<int32_t> counts;  // list sizes afterwards
        int32_t distortionIndex;
    } cases[] = {
        {"minimal length equal to the maximal one",
         TParameter::MINIMAL_SILENCE_LENGTH,
         "2000",
         MessageKind::ErrorOk,
         "Minimal silence length must be lower than Maximal silence length.",
         "",
         {1, 1},
         3},
        {"minimal length above the maximal one",
         TParameter::MAXIMAL_SILENCE_LENGTH,
         "999",
         MessageKind::ErrorOk,
         "Minimal silence length must be lower than Maximal silence length.",
         "",
         {1, 1},
         3},
        // The lengths are read before anything changes...
        {"a length that does not convert",
         TParameter::MAXIMAL_SILENCE_LENGTH,
         "2000.5",
         MessageKind::None,
         "",
         "'2000.5' is not a valid integer value",
         {1, 1},
         3},
        // ...the other fields after every list was emptied.
        {"a level that does not convert",
         TParameter::NOT_SILENCE_LEVEL,
         "",
         MessageKind::None,
         "",
         "'' is not a valid floating point value",
         {0, 0},
         -1},
        // The threshold field is a percentage: 0.1 allows one loud sample in
        // 1502, too few for the two in front of the dropout; 0.2 allows three.
        {"silence threshold in percent",
         TParameter::SILENCE_TRESHOLD,
         "0.1",
         MessageKind::Information,
         "0 skips found on channel 1.",
         "",
         {0, 0},
         -1},
        {"silence threshold of 0.2 percent",
         TParameter::SILENCE_TRESHOLD,
         "0.2",
         MessageKind::Information,
         "1 skips found on channel 1.",
         "",
         {1, 0},
         -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new document for each case, since the commands change the lists and the index.
        auto session = Document({Dropout(), Dropout()});
        FillLists(*session);
        vm::TParameterSet controls;
        controls.SetText(c.field, c.text);
        RecordingProgress progress(controls);
        const auto outcome = vm::FindSkipsCommand(*session, controls, ".", progress);
        EXPECT_EQ(outcome.message.kind, c.kind);
        EXPECT_EQ(outcome.message.text, c.message);
        EXPECT_EQ(ErrorText<vm::ConversionError>(outcome.error), c.error);
        EXPECT_EQ(Counts(*session), c.counts);
        EXPECT_EQ(session->DistortionIndex, c.distortionIndex);
    }
}

struct CalibrationCase {
    const char* name;
    std::vector<std::vector<float>> channels;
    const char* target;
    int32_t stopsAt;
    // Follows from the stopping position, as the walk begins at 200 and goes down by one: stopping
    // at 175 takes 200 - 175 + 1 = 26 steps, and running down to 50 takes 151.
    int steps;
    std::string message;
};

// Calibration lowers the sensitivity slider from 200, scanning every channel at each position,
// until one channel has more distortions than the target or position 50 was scanned. In the second
// case one click equals the target of 1 on channel 1 and does not stop it; the two on channel 2
// do.
TEST(RunAutoCalibration, StopsAtTheFirstPositionAboveTheTarget) {
    const CalibrationCase cases[] = {
        // 1.2 is above the threshold of position 200 (1.0556...).
        {"more than the target at once",
         {Clicks({1.2f}), Clicks({})},
         "0",
         200,
         1,
         "1 distortions found on channel 1.\r\n0 distortions found on channel 2."},
        // 0.6 is above the threshold of position 175 (0.5866...) but not of
        // 176 (0.6015...); the stop looks at the channel with the most.
        {"the channel with the most decides",
         {Clicks({0.6f}), Clicks({0.6f, -0.6f})},
         "1",
         175,
         26,
         "1 distortions found on channel 1.\r\n2 distortions found on channel 2."},
        {"a target never exceeded",
         {Clicks({0.6f}), Clicks({})},
         "10",
         50,
         151,
         "1 distortions found on channel 1.\r\n0 distortions found on channel 2."},
        {"nothing anywhere", {Clicks({}), Clicks({})}, "10", 50, 151, "No distortions found."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto session = Document(c.channels);
        vm::TParameterSet controls;
        controls.SetText(TParameter::CALIBRATION_TARGET_COUNT, c.target);
        RecordingProgress progress(controls);
        const auto outcome = vm::RunAutoCalibration(*session, controls, ".", progress);
        EXPECT_EQ(outcome.message.kind, MessageKind::Information);
        EXPECT_EQ(outcome.message.text, c.message);
        // Unlike the distortion scan, calibration returns no index label, though it resets the
        // index as well.
        EXPECT_EQ(outcome.indexLabel, "");
        EXPECT_FALSE(outcome.error);
        EXPECT_EQ(session->DistortionIndex, -1);
        EXPECT_EQ(progress.finished, 1);
        // One service of the messages per step, after the slider moved.
        ASSERT_EQ(progress.sliderPositions.size(), size_t(c.steps));
        // The size was asserted just before, which would have ended the test on a mismatch, so the
        // indexing stays in range.
        for (int step = 0; step < c.steps; ++step)
            EXPECT_EQ(progress.sliderPositions[size_t(step)], 200 - step);
        // The fields hold the texts of the position where it stopped.
        const auto texts = vm::SensitivityTexts(c.stopsAt, ".");
        // The texts are compared, not the numbers, so rounding and format must match what the
        // slider position yields.
        EXPECT_EQ(controls.Text(TParameter::CHECK_SAMPLE_DIFFERENCE), texts.CheckSampleDifference);
        EXPECT_EQ(controls.Text(TParameter::FORWARD_CHECK_SAMPLE_SUM_DIFFERENCE),
                  texts.ForwardCheckSampleSumDifference);
    }
}

// The slider already stands at 200, so the first step does not replace the typed 0.5 by the text
// for that position. The click of 0.6 exceeds 0.5 but not the 1.0556 of position 200, so finding
// it at once proves that the typed value was used.
TEST(RunAutoCalibration, AtPosition200TheFirstStepUsesTheFieldsAsTyped) {
    auto session = Document({Clicks({0.6f})});
    vm::TParameterSet controls;
    controls.SetPosition(TParameter::SENSITIVITY, 200);
    controls.SetText(TParameter::CHECK_SAMPLE_DIFFERENCE, "0.5");
    controls.SetText(TParameter::CALIBRATION_TARGET_COUNT, "0");
    RecordingProgress progress(controls);
    const auto outcome = vm::RunAutoCalibration(*session, controls, ".", progress);
    EXPECT_EQ(outcome.message.text, "1 distortions found on channel 1.");
    EXPECT_EQ(progress.sliderPositions, std::vector<int32_t>{200});
    EXPECT_EQ(controls.Text(TParameter::CHECK_SAMPLE_DIFFERENCE), "0.5");
}

// The target is read only after a scan, so the outcome carries both the first step's result and
// the error. The click of 1.2 is high enough to be found at position 200.
TEST(RunAutoCalibration, ATargetThatDoesNotConvertEndsAfterTheFirstStep) {
    auto session = Document({Clicks({1.2f})});
    vm::TParameterSet controls;
    controls.SetText(TParameter::CALIBRATION_TARGET_COUNT, "ten");
    RecordingProgress progress(controls);
    const auto outcome = vm::RunAutoCalibration(*session, controls, ".", progress);
    EXPECT_EQ(outcome.message.text, "1 distortions found on channel 1.");
    EXPECT_EQ(ErrorText<vm::ConversionError>(outcome.error), "'ten' is not a valid integer value");
    EXPECT_EQ(progress.sliderPositions, std::vector<int32_t>{200});
    EXPECT_EQ(progress.finished, 1);
}

// A broken sample ends every scanning command with the numeric error's own
// text, which the window shows; the error also tells a command line the
// channel and the time of the sample, at the file's rate.
TEST(DetectCommands, ABrokenSampleEndsTheScanWithItsPlace) {
    std::vector<float> broken(30000, 0.0f);
    // Sample 22050 at 44100 samples per second lies exactly half a second in, which gives the
    // 00:00:00.500 expected below.
    broken[22050] = std::numeric_limits<float>::quiet_NaN();
    using Command = vm::TDetectOutcome (*)(vm::TSession&, vm::IParameterControls&, std::string_view,
                                           vm::ProgressSink&);
    const struct {
        const char* name;
        Command run;
    } commands[] = {
        {"find distortions",
         [](vm::TSession& s, vm::IParameterControls& c, std::string_view d, vm::ProgressSink& p) {
             return vm::FindDistortionsCommand(s, c, d, p);
         }},
        {"calibration", vm::RunAutoCalibration},
        {"find skips", [](vm::TSession& s, vm::IParameterControls& c, std::string_view d,
                          vm::ProgressSink& p) { return vm::FindSkipsCommand(s, c, d, p); }},
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(command.name);
        // The first channel is sound, so the commands that scan every channel must get past it and
        // still blame channel 2.
        auto session = Document({Clicks({0.6f}), broken});
        session->CurrentFile->ChannelInfo.freq = 44100;
        // The skip scan looks at the selected channel only and would not meet the broken sample
        // otherwise.
        session->SelectedChannel = 1;
        vm::TParameterSet controls;
        RecordingProgress progress(controls);
        const auto outcome = command.run(*session, controls, ".", progress);
        // Must end the test if there is no error, because rethrowing an empty exception pointer is
        // undefined.
        ASSERT_TRUE(outcome.error);
        try {
            std::rethrow_exception(outcome.error);
        } catch (const vm::TBadSampleError& error) {
            // The plain text carries no place; channel, time and sample are added only by the
            // function called next.
            EXPECT_STREQ(error.what(), "Invalid floating point operation");
            EXPECT_EQ(vm::ErrorTextWithPosition(error),
                      "Invalid floating point operation on channel 2 at 00:00:00.500 (sample "
                      "22050)");
        }
    }
}

TEST(DetectCommands, ErrorTextsNameTheSampleOnlyForABrokenSample) {
    // The channel is given from 0 and printed as 1. Without a sample rate no time can be worked
    // out, so the text names the sample number alone.
    vm::TBadSampleError unplaced("Floating point overflow", 0, 1234);
    EXPECT_EQ(vm::ErrorTextWithPosition(unplaced),
              "Floating point overflow on channel 1 at sample 1234");
    // At 1000 samples per second, sample 1234 falls at 1.234 seconds.
    unplaced.SampleRate = 1000;
    EXPECT_EQ(vm::ErrorTextWithPosition(unplaced),
              "Floating point overflow on channel 1 at 00:00:01.234 (sample 1234)");
    // A numeric error that knows no sample keeps its text unchanged.
    EXPECT_EQ(vm::ErrorTextWithPosition(vm::NumericError("Floating point division by zero")),
              "Floating point division by zero");
}

}  // namespace
