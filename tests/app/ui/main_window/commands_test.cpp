// The commands through the window's widgets: load, scan, fix and save with
// the boxes, counts and captions the user sees, checked against the file
// written; Fix this and Remove on what the browsing buttons selected, on both
// pages; a failed load; a command refused while another runs; closing the
// window while a save runs.
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <cmath>
#include <filesystem>

#include "app/repair/repair_commands.h"
#include "ui_fixture.h"

namespace vmtest {
namespace {

constexpr uint32_t kRate = 44100;
constexpr size_t kFrames = 4 * kRate;  // a save of more than one block
// Clicks of three samples: (frame, channel).
constexpr std::pair<size_t, size_t> kClicks[] = {{10000, 0}, {50000, 0}, {90000, 0}, {30000, 1}};

// Slow sines (too smooth to be taken for distortions) with clicks in them.
std::vector<float> ClickedRecording() {
    std::vector<float> samples(kFrames * 2);
    for (size_t f = 0; f < kFrames; ++f) {
        samples[f * 2] = float(0.4 * std::sin(2 * M_PI * 50 * double(f) / kRate));
        samples[f * 2 + 1] = float(0.4 * std::sin(2 * M_PI * 70 * double(f) / kRate));
    }
    for (const auto& [frame, channel] : kClicks)
        for (size_t i = 0; i < 3; ++i) samples[(frame + i) * 2 + channel] = 0.95f;
    return samples;
}

class CommandsTest : public FormTest {
  protected:
    CommandsTest() : input(folder.file("take.wav")), output(folder.file("take - Vorimended.wav")) {
        WriteFile(input, FloatWavImage(kRate, 2, ClickedRecording()));
        form = NewForm();
        form->show();
    }

    const vm::ui::TFormControls& c() const { return form->Controls(); }

    void LoadInput() {
        c().Edit1->setText(QString::fromStdString(input));
        c().Button1->click();
        ASSERT_TRUE(dialogs.Messages.empty()) << dialogs.Messages[0].text;
    }

    std::string LastMessage() const {
        return dialogs.Messages.empty() ? std::string() : dialogs.Messages.back().text;
    }

    std::string input, output;
    std::unique_ptr<vm::ui::TForm1> form;
};

TEST_F(CommandsTest, LoadFindFixAllAndSaveThroughTheWidgets) {
    c().Edit1->setText(QString::fromStdString(input));
    EXPECT_EQ(Text(c().Edit7), output);  // the output name follows the input
    LoadInput();
    EXPECT_EQ(c().ComboBoxChannel->count(), 2);
    EXPECT_EQ(c().ComboBoxChannelSkips->currentText(), "1");
    EXPECT_EQ(c().UnitLabels[size_t(vm::TParameter::MINIMAL_SILENCE_LENGTH)]->text(),
              "samples, 22.68 ms");
    EXPECT_EQ(form->windowTitle(), "Vorimend Audio File");  // the caption is restored

    c().Label15->setText("Index: 2/3");
    c().Button9->click();
    EXPECT_EQ(LastMessage(),
              "3 distortions found on channel 1.\r\n1 distortions found on channel 2.");
    EXPECT_EQ(dialogs.Messages.back().kind, vm::MessageKind::Information);
    EXPECT_EQ(c().Label15->text(), "Index: 0/0");

    c().Button2->click();
    ASSERT_EQ(dialogs.Messages.size(), 3u);
    EXPECT_EQ(dialogs.Messages[1].kind, vm::MessageKind::Confirmation);
    EXPECT_EQ(dialogs.Messages[1].text, vm::FixAllQuestion);
    EXPECT_EQ(LastMessage(), "Fixed 4 distortions.\r\nPlease save the new audio file!");
    EXPECT_EQ(c().StatusPanels[1]->text(), "Distortions fixed: 4");

    c().Button6->click();
    EXPECT_EQ(LastMessage(), "Audio file saved successfully.");
    EXPECT_EQ(form->windowTitle(), "Vorimend Audio File");
    EXPECT_TRUE(dialogs.Errors.empty());

    // The file holds the repaired document: the clicks are gone, the rest is
    // the recording.
    const Decoded saved = FfmpegDecode(output);
    ASSERT_EQ(saved.channels, 2u);
    ASSERT_EQ(saved.frames(), kFrames);
    const auto& streams = form->Session().CurrentFile->Streams;
    for (size_t ch = 0; ch < 2; ++ch)
        for (size_t f = 0; f < kFrames; f += 7)
            ASSERT_NEAR(saved.samples[f * 2 + ch], streams[ch]->SampleData[f], 1e-6) << f;
    for (const auto& [frame, channel] : kClicks)
        EXPECT_LT(std::abs(saved.samples[(frame + 1) * 2 + channel]), 0.5f) << frame;
    EXPECT_NEAR(saved.samples[20000 * 2], 0.4 * std::sin(2 * M_PI * 50 * 20000.0 / kRate), 1e-6);

    // A cancelled Fix all changes nothing.
    dialogs.ConfirmAnswer = false;
    const size_t shown = dialogs.Messages.size();
    c().Button2->click();
    EXPECT_EQ(dialogs.Messages.size(), shown + 1);  // the question only
    EXPECT_EQ(c().StatusPanels[1]->text(), "Distortions fixed: 4");
}

// A channel's samples, to compare before and after a repair.
std::vector<float> Samples(const vm::TVorimendStream& stream) {
    return {stream.SampleData, stream.SampleData + stream.SampleCount()};
}

TEST_F(CommandsTest, FixThisAndRemoveTheDistortionTheBrowsingButtonsSelected) {
    LoadInput();
    c().Button9->click();
    ASSERT_EQ(dialogs.Messages.size(), 1u);
    const auto& streams = form->Session().CurrentFile->Streams;
    const std::vector<float> before = Samples(*streams[0]), otherBefore = Samples(*streams[1]);

    // The second click, selected with the real buttons.
    c().ButtonNextDistortion->click();
    c().ButtonNextDistortion->click();
    c().ButtonPreviousDistortion->click();
    c().ButtonNextDistortion->click();
    EXPECT_EQ(c().Label15->text(), "Index: 2/3");
    const vm::TSamplePoints selected = streams[0]->Distortions->Get(1);
    EXPECT_EQ(Text(c().Edit10), "50000");
    EXPECT_EQ(Text(c().Edit11), "50003");
    EXPECT_EQ(selected.PositionStart, 50000);
    EXPECT_EQ(selected.PositionEnd, 50003);
    EXPECT_EQ(c().LabelStartValue->text(), "00:00:01.133");
    EXPECT_EQ(c().LabelEndValue->text(), "00:00:01.133");
    EXPECT_EQ(c().LabelLengthValue->text(), "0.1 ms / 3 samples");
    EXPECT_EQ(c().LabelTresholdValue->text(), "N/A");

    c().Button4->click();
    EXPECT_EQ(dialogs.Messages.size(), 1u);  // a single fix shows no box
    EXPECT_TRUE(dialogs.Errors.empty());
    EXPECT_EQ(c().StatusPanels[1]->text(), "Distortions fixed: 1");
    EXPECT_EQ(streams[0]->Distortions->Count(), 2);
    EXPECT_EQ(form->Session().DistortionIndex, 0);  // the one before it
    // Exactly the selected stretch was rebuilt.
    const std::vector<float> after = Samples(*streams[0]);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
        if (i >= 50000 && i < 50003)
            EXPECT_NE(after[i], before[i]) << i;
        else
            ASSERT_EQ(after[i], before[i]) << i;
    }
    EXPECT_EQ(Samples(*streams[1]), otherBefore);

    // Next goes on to the click after it; Remove drops it from the list and
    // leaves the samples and the count alone.
    c().ButtonNextDistortion->click();
    EXPECT_EQ(c().Label15->text(), "Index: 2/2");
    EXPECT_EQ(Text(c().Edit10), "90000");
    c().Button8->click();
    EXPECT_EQ(streams[0]->Distortions->Count(), 1);
    EXPECT_EQ(form->Session().DistortionIndex, 0);
    EXPECT_EQ(Samples(*streams[0]), after);
    EXPECT_EQ(c().StatusPanels[1]->text(), "Distortions fixed: 1");
    EXPECT_EQ(dialogs.Messages.size(), 1u);
}

TEST_F(CommandsTest, CalibrationLeavesTheSliderAndItsRangeWhereItStopped) {
    LoadInput();
    c().Fields[size_t(vm::TParameter::CALIBRATION_TARGET_COUNT)]->setText("2");
    c().Button5->click();
    // The first position from the top at which channel 1 shows all three
    // clicks, more than two.
    EXPECT_EQ(c().TrackBar1->value(), 176);
    EXPECT_EQ(c().TrackBar1->SelStart(), 100);
    EXPECT_EQ(c().TrackBar1->SelEnd(), 176);
    EXPECT_EQ(LastMessage(),
              "3 distortions found on channel 1.\r\n1 distortions found on channel 2.");
}

// Two dropouts of 1500 silent samples in both channels of a second's
// recording, at the sines' common zero crossings.
constexpr size_t kDropouts[] = {11025, 33075};
constexpr size_t kDropoutLength = 1500;

TEST_F(CommandsTest, FixThisAndRemoveTheSkipTheBrowsingButtonsSelected) {
    std::vector<float> recording = ClickedRecording();
    recording.resize(kRate * 2);
    for (size_t start : kDropouts)
        for (size_t f = start; f < start + kDropoutLength; ++f)
            recording[f * 2] = recording[f * 2 + 1] = 0.0f;
    WriteFile(input, FloatWavImage(kRate, 2, recording));
    LoadInput();

    c().PageControl->setCurrentIndex(1);
    c().Button10->click();
    EXPECT_EQ(LastMessage(), "2 skips found on channel 1.");
    const auto& streams = form->Session().CurrentFile->Streams;
    const std::vector<float> before = Samples(*streams[1]);

    c().Button12->click();
    EXPECT_EQ(c().Label33->text(), "Index: 1/2");
    EXPECT_EQ(c().Label15->text(), "Index: 0/0");
    const vm::TSamplePoints skip = streams[0]->Distortions->Get(0);
    const int64_t secondStart = streams[0]->Distortions->Get(1).PositionStart;
    EXPECT_EQ(Text(c().Edit10), std::to_string(skip.PositionStart));
    EXPECT_EQ(Text(c().Edit11), std::to_string(skip.PositionEnd));
    EXPECT_EQ(c().LabelStartValue->text(), "00:00:00.249");
    EXPECT_EQ(c().LabelTresholdValue->text(), "0 %");

    // Cutting (the default mode) takes the stretch out of both channels.
    ASSERT_EQ(c().Button4->text(), "Fix these 2 skips");
    c().Button4->click();
    EXPECT_EQ(c().StatusPanels[1]->text(), "Distortions fixed: 1");
    EXPECT_EQ(form->Session().DistortionIndex, -1);
    ASSERT_EQ(streams[0]->Distortions->Count(), 1);
    const size_t start = size_t(skip.PositionStart);
    const size_t length = size_t(skip.PositionEnd - skip.PositionStart);
    const std::vector<float> after = Samples(*streams[1]);
    ASSERT_EQ(after.size(), before.size() - length);
    EXPECT_EQ(streams[0]->SampleCount(), int64_t(after.size()));
    // The splice is smoothed from three samples before the cut to six after.
    for (size_t i = 0; i + 3 < start; ++i) ASSERT_EQ(after[i], before[i]) << i;
    for (size_t i = start + 7; i < after.size(); ++i) ASSERT_EQ(after[i], before[i + length]) << i;

    // The second dropout moved up by the cut; Remove keeps the samples.
    c().Button12->click();
    EXPECT_EQ(c().Label33->text(), "Index: 1/1");
    EXPECT_EQ(streams[0]->Distortions->Get(0).PositionStart, secondStart - int64_t(length));
    c().Button8->click();
    EXPECT_EQ(streams[0]->Distortions->Count(), 0);
    EXPECT_EQ(Samples(*streams[1]), after);
    EXPECT_EQ(c().StatusPanels[1]->text(), "Distortions fixed: 1");
    EXPECT_TRUE(dialogs.Errors.empty());
}

TEST_F(CommandsTest, FailedLoadsLeaveWhatTheyShould) {
    LoadInput();
    c().Button9->click();

    // No file at the path: nothing changes.
    c().Edit1->setText(QString::fromStdString(folder.file("missing.wav")));
    c().Button1->click();
    EXPECT_EQ(dialogs.Messages.back().kind, vm::MessageKind::Error);
    EXPECT_EQ(LastMessage(), "Error: specified file does not exist.");
    ASSERT_NE(form->Session().CurrentFile, nullptr);
    EXPECT_EQ(form->Session().CurrentFile->Streams[0]->Distortions->Count(), 3);
    EXPECT_EQ(c().ComboBoxChannel->count(), 2);

    // A file that does not decode: the old document is gone.
    const std::string junk = folder.file("junk.wav");
    WriteFile(junk, std::vector<uint8_t>(4000, 'x'));
    c().Edit1->setText(QString::fromStdString(junk));
    c().Button1->click();
    EXPECT_EQ(LastMessage(), "Error while loading specified file.");
    EXPECT_EQ(dialogs.Messages.back().kind, vm::MessageKind::Error);
    EXPECT_EQ(form->Session().CurrentFile, nullptr);
    EXPECT_EQ(c().ComboBoxChannel->count(), 0);
    EXPECT_EQ(c().ComboBoxChannelSkips->count(), 0);
    EXPECT_EQ(c().StatusPanels[1]->text(), "Distortions fixed: 0");
    EXPECT_EQ(form->windowTitle(), "Vorimend Audio File");

    // Every command that needs a document says so.
    for (QPushButton* button : {c().Button9, c().Button5, c().Button10, c().Button4, c().Button8}) {
        button->click();
        EXPECT_EQ(LastMessage(), "No audio file loaded. Please first load an audio file.")
            << button->objectName().toStdString();
    }
    c().Button2->click();
    EXPECT_EQ(LastMessage(), "No audio file loaded. Please first load and scan an audio file.");
    EXPECT_TRUE(dialogs.Errors.empty());
}

TEST_F(CommandsTest, FixButtonsFollowThePageAndTheChannelCount) {
    LoadInput();
    c().PageControl->setCurrentIndex(1);
    EXPECT_EQ(c().Button4->text(), "Fix these 2 skips");
    EXPECT_EQ(c().Button2->text(), "Fix all detected skips");
    c().PageControl->setCurrentIndex(0);
    EXPECT_EQ(c().Button4->text(), "Fix this distortion");

    // Find skips reports on the selected channel and resets its index label.
    c().Label33->setText("Index: 1/1");
    c().Button10->click();
    EXPECT_EQ(LastMessage(), "0 skips found on channel 1.");
    EXPECT_EQ(c().Label33->text(), "Index: 0/0");
}

TEST_F(CommandsTest, ACommandIsRefusedWhileAnotherServicesTheQueue) {
    LoadInput();
    bool refused = false;
    QString captionMeanwhile;
    QTimer::singleShot(0, [&] {
        captionMeanwhile = form->windowTitle();
        c().Button9->click();
        refused = c().StatusPanels[0]->text() == "Please wait: another command is still running.";
    });
    c().Button6->click();
    EXPECT_TRUE(refused);
    // The save shows its progress in the caption while it runs.
    EXPECT_TRUE(captionMeanwhile.startsWith("Vorimend Audio File - "))
        << captionMeanwhile.toStdString();
    EXPECT_TRUE(captionMeanwhile.endsWith("%"));
    EXPECT_EQ(form->windowTitle(), "Vorimend Audio File");
    ASSERT_EQ(dialogs.Messages.size(), 1u);  // the save's box only, no scan summary
    EXPECT_EQ(LastMessage(), "Audio file saved successfully.");
    // Once the save is over, commands run again.
    c().Button9->click();
    EXPECT_EQ(dialogs.Messages.size(), 2u);
}

TEST_F(CommandsTest, ClosingDuringASaveWaitsForItAndLosesNothing) {
    LoadInput();
    bool closedDuringSave = true;
    QTimer::singleShot(0, [&] { closedDuringSave = form->close(); });
    c().Button6->click();
    EXPECT_FALSE(closedDuringSave);
    EXPECT_EQ(LastMessage(), "Audio file saved successfully.");
    QApplication::processEvents();  // the close the save held back
    EXPECT_FALSE(form->isVisible());

    EXPECT_EQ(FfmpegDecode(output).frames(), kFrames);
    // Nothing half-written stays beside the result.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"VorimendAudioFile.ini", "take - Vorimended.wav",
                                               "take.wav"}));
}

}  // namespace
}  // namespace vmtest
