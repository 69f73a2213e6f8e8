// The window's start and end: defaults after start, scaling for the screen,
// the status bar, the start-up hint and the per-user settings.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTabWidget>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "app/settings/user_settings.h"
#include "app/ui/dialogs/hint_startup.h"
#include "app/ui/main_window/screen_scaling.h"
#include "app/ui/main_window/spin_button.h"
#include "app/ui/main_window/version_text.h"
#include "ui_fixture.h"

namespace vmtest {
namespace {

using vm::TParameter;

// A missing label comes back as a text naming it, so the comparison fails with a readable message
// instead of using a null pointer.
QString LabelText(const vm::ui::TForm1& form, const char* name) {
    const auto* label = form.findChild<QLabel*>(name);
    return label ? label->text() : QString("<no %1>").arg(name);
}

TEST_F(FormTest, StartsWithTheDefaultsAndEveryDesignedControl) {
    auto form = NewForm();
    const vm::ui::TFormControls& c = form->Controls();
    EXPECT_EQ(form->windowTitle(), "Vorimend Audio File");
    EXPECT_EQ(c.PageControl->currentIndex(), 0);
    EXPECT_EQ(c.PageControl->tabText(0), " Distortions fixer ");
    EXPECT_EQ(c.PageControl->tabText(1), " Skip silences fixer ");

    // Fields are looked up by object name, so renaming a control in the design breaks this table
    // even when the typed members still work.
    const std::pair<const char*, const char*> fields[] = {
        {"Edit2", "0.05"},
        {"Edit3", "5"},
        {"Edit4", "0.5"},
        {"Edit5", "0.05"},
        {"Edit6", "100"},
        {"Edit8", "200"},
        {"Edit9", "0.025"},
        {"Edit14", "1000"},
        {"Edit15", "2000"},
        {"EditNotSilenceValue", "0.004"},
        {"EditNotSilenceRange", "30"},
        {"Edit12", "10"},
        {"Edit10", "0"},
        {"Edit11", "0"},
    };
    for (const auto& [name, text] : fields) {
        const auto* field = form->findChild<QLineEdit*>(name);
        // Stops the test before the null pointer would be used in the next line.
        ASSERT_NE(field, nullptr) << name;
        EXPECT_EQ(field->text(), text) << name;
    }
    EXPECT_EQ(c.TrackBar1->value(), 100);
    EXPECT_EQ(c.TrackBar2->value(), 80);
    // The change handler writes the value with a space, as in "95 %". The missing space shows that
    // it has not run while the window was being set up.
    EXPECT_EQ(LabelText(*form, "LabelFFTModulationValue"), "80%");  // the design caption
    EXPECT_EQ(LabelText(*form, "Label19"), "100%");
    EXPECT_TRUE(c.RadioButton5->isChecked());
    // The check box is disabled while RadioButton5, the cutting mode, is chosen, and RadioButton6
    // enables it.
    EXPECT_FALSE(c.CheckBoxReconstructAllChannels->isEnabled());
    EXPECT_TRUE(c.RadioButtonWAV->isChecked());
    EXPECT_TRUE(c.CheckBoxTransferTags->isChecked());

    // The labels DisplayParameterValues refreshes, without a file.
    EXPECT_EQ(LabelText(*form, "Edit9Unit"), "%, -32.04 dB");
    EXPECT_EQ(LabelText(*form, "EditNotSilenceValueUnit"), "%, -47.96 dB");
    // The milliseconds need a sample rate, so without a file the unit stands alone. With one
    // loaded it reads like "samples, 22.68 ms".
    for (const char* unit : {"Edit3Unit", "Edit6Unit", "Edit14Unit", "Edit15Unit"})
        EXPECT_EQ(LabelText(*form, unit), "samples") << unit;

    EXPECT_EQ(c.StatusPanels[0]->text(), "Ready.");
    EXPECT_EQ(c.StatusPanels[1]->text(), "Distortions fixed: 0");
    // The test program carries no version record.
    EXPECT_EQ(c.StatusPanels[2]->text(), "Vorimend Audio File Unknown version");
    EXPECT_EQ(LabelText(*form, "Panel1"), "No audio file loaded.");

    for (const char* name : {"Button1", "Button3", "Button6", "Button7", "Button5", "Button9",
                             "Button10", "Button2", "Button4", "Button8", "Button12", "Button13",
                             "ButtonNextDistortion", "ButtonPreviousDistortion"})
        EXPECT_NE(form->findChild<QPushButton*>(name), nullptr) << name;
    // These are looked up as plain widgets, so only the name and the presence are checked, not the
    // type.
    for (const char* name :
         {"SpinButton1",       "SpinButton2",          "SpinButton3",   "SpinButton4",
          "SpinButton5",       "SpinButton6",          "SpinButton7",   "SpinButton8",
          "SpinButton9",       "SpinButton10",         "SpinButton11",  "SpinButton12",
          "SpinButton13",      "SpinButton14",         "SpinButton15",  "SpinButton16",
          "ComboBoxChannel",   "ComboBoxChannelSkips", "ScrollBar1",    "Label15",
          "Label33",           "LabelStartValue",      "LabelEndValue", "LabelLengthValue",
          "LabelTresholdValue"})
        EXPECT_NE(form->findChild<QWidget*>(name), nullptr) << name;
    EXPECT_EQ(LabelText(*form, "LabelLengthValue"), "N/A");
    EXPECT_EQ(LabelText(*form, "LabelStartValue"), "00:00:00.000");
}

TEST_F(FormTest, HintsOfAParameterSitOnItsCaptionFieldUnitAndSpinButton) {
    auto form = NewForm();
    const vm::ui::TFormControls& c = form->Controls();
    const QString hint = QString::fromUtf8(vm::Info(TParameter::MAXIMAL_SILENCE_LENGTH).Hint);
    EXPECT_EQ(c.Fields[size_t(TParameter::MAXIMAL_SILENCE_LENGTH)]->statusTip(), hint);
    EXPECT_EQ(c.UnitLabels[size_t(TParameter::MAXIMAL_SILENCE_LENGTH)]->statusTip(), hint);
    EXPECT_EQ(c.Spins[size_t(TParameter::MAXIMAL_SILENCE_LENGTH)]->statusTip(), hint);
    // "Minimal silence length" has a hint, its spin button none.
    EXPECT_TRUE(c.Spins[size_t(TParameter::MINIMAL_SILENCE_LENGTH)]->statusTip().isEmpty());

    // The status bar's first panel shows the hint of what the mouse is over.
    QStatusTipEvent tip(hint);
    // The event is sent to the field, not the window. Qt hands an unaccepted status tip on to the
    // parents until the window gets it.
    QApplication::sendEvent(c.Fields[size_t(TParameter::MAXIMAL_SILENCE_LENGTH)], &tip);
    EXPECT_EQ(c.StatusPanels[0]->text(), hint);
}

TEST_F(FormTest, ScalesItselfForTheScreen) {
    auto designed = NewForm();
    const QRect at96 = designed->Controls().Panel1->geometry();
    const int groupAt96 = designed->Controls().GroupBoxOptions->width();
    EXPECT_EQ(groupAt96, 1174);
    EXPECT_EQ(designed->centralWidget()->width(), 1182);
    // The design height of 828 includes the status bar, which lies outside the central widget, so
    // the two are added.
    EXPECT_EQ(designed->centralWidget()->height() + designed->statusBar()->height(), 828);

    // The setting is shared by the whole program and must be in place before the form is built.
    vm::ui::SetScreenDPI(144);
    auto scaled = NewForm();
    // Put back as soon as the form exists, or forms built by later tests would come out scaled
    // too.
    vm::ui::SetScreenDPI(96);
    // 1174 × 144 / 96 = 1761, and the second status panel goes from 150 to 225 in the same way.
    EXPECT_EQ(scaled->Controls().GroupBoxOptions->width(), 1761);
    EXPECT_EQ(
        scaled->Controls().Panel1->geometry(),
        QRect(at96.x() * 3 / 2, at96.y() * 3 / 2, at96.width() * 3 / 2, at96.height() * 3 / 2));
    EXPECT_EQ(scaled->Controls().StatusPanels[1]->width(), 225);
    EXPECT_EQ(scaled->font().pixelSize(), 17);  // 11 × 1.5, rounded
}

TEST_F(FormTest, FirstStatusPanelTakesWhatTheOtherTwoLeave) {
    auto form = NewForm();
    form->show();
    // The options group must take up the whole extra width: 1174 + 100 = 1274, checked at the end.
    form->resize(form->width() + 100, form->height() + 50);
    // The layouts are worked out in the event loop, so the widths are read only after it has run.
    QApplication::processEvents();
    const auto& panels = form->Controls().StatusPanels;
    // Up to the bar's own spacing between the panels.
    EXPECT_LE(panels[0]->width(), form->width() - 150 - 400);
    // The 150 and 400 are the widths of the other two panels. The 20 pixels allow for the spacing,
    // which depends on the style.
    EXPECT_GE(panels[0]->width(), form->width() - 150 - 400 - 20);
    // The waveform panel and the options group follow the window's size.
    EXPECT_EQ(form->Controls().GroupBoxOptions->width(), 1274);
}

TEST(ScreenScaling, FitsTheMonitorKeeping48PixelsFree) {
    struct Case {
        int width, height;
        uint32_t dpi;
        int monitorWidth, monitorHeight;
        uint32_t expected;
    };
    // The free height on the 1080 monitor is 1080 - 48 = 1032. At 240 the dialog would be 440 ×
    // 2.5 = 1100 high, so the DPI is lowered to 225. The smaller of the two limits wins, and the
    // result may fall below 96, as in the last case.
    const Case cases[] = {
        {469, 440, 144, 1920, 1080, 144},  // 704 × 660 fits
        {469, 440, 192, 1920, 1080, 192},  // 938 × 880 fits above 1032
        {469, 440, 240, 1920, 1080, 225},  // Trunc(1032 / 440 × 96) = 225
        {1182, 828, 144, 1366, 768, 83},   // by width 110, by height Trunc(720 / 828 × 96) = 83
    };
    for (const Case& c : cases)
        EXPECT_EQ(vm::ui::FitDPI(c.width, c.height, c.dpi, c.monitorWidth, c.monitorHeight),
                  c.expected)
            << c.width << "x" << c.height << " at " << c.dpi;
    EXPECT_EQ(vm::ui::MulDiv(11, 144, 96), 17);  // 16.5 rounds away from zero
    EXPECT_EQ(vm::ui::MulDiv(-11, 144, 96), -17);
    // A zero divisor gives 0 and must not reach the division.
    EXPECT_EQ(vm::ui::MulDiv(5, 1, 0), 0);
}

// A version record as the build embeds it, made here from its two halves
// so that this program holds no record of its own.
std::string VersionRecord(const std::string& value) {
    // The length is given so that exactly the 9 bytes are taken. The literal is split because the
    // E after \x7f would be read as another hex digit. The zero bytes are added as single
    // characters, since a plain C string would end at them.
    std::string record = std::string(
                             "\x7f"
                             "ELF junk",
                             9) +
                         '\0' + vm::ui::VersionRecordSection + vm::ui::VersionRecordKey + '\0' +
                         value + '\0' + "more";
    return record;
}

TEST(VersionText, ReadsTheRecordOrSaysUnknown) {
    TempDir folder;
    const std::string withRecord = folder.file("with");
    const std::string empty = folder.file("empty");
    // The temporary stream is destroyed at the end of the statement, so the file is closed and
    // complete before it is read.
    std::ofstream(withRecord, std::ios::binary) << VersionRecord("1.0.30.58");
    std::ofstream(empty, std::ios::binary) << VersionRecord("");
    EXPECT_EQ(vm::ui::GetFileVersionText(withRecord), "1.0.30.58");
    // A record with an empty value counts as no version, the same as a file that cannot be found.
    EXPECT_EQ(vm::ui::GetFileVersionText(empty), "Unknown version");
    EXPECT_EQ(vm::ui::GetFileVersionText(folder.file("missing")), "Unknown version");
    // This test program was built without a record: its own search key must
    // not be taken for one.
    EXPECT_EQ(vm::ui::GetFileVersionText(vm::ui::ExecutablePath()), "Unknown version");
}

// Answers the hint dialog once it is up: ticks the box if asked, then
// presses OK or Escape, or closes it with the close box.
enum class HintAnswer { Ok, TickAndOk, EscapeTicked, CloseBox };
// Must be called before whatever opens the dialog. A modal dialog holds its caller, so the answer
// has to come from a timer that fires inside the dialog's own event loop.
void AnswerHintDialog(HintAnswer answer, int triesLeft = 100) {
    // The values are captured by copy because the function has returned by the time the timer
    // fires.
    QTimer::singleShot(0, [answer, triesLeft] {
        auto* hint = dynamic_cast<vm::ui::TFormHintStartup*>(QApplication::activeModalWidget());
        if (!hint) {
            // A failed ASSERT leaves only this lambda, which is enough to end the chain of
            // retries. Without the limit a dialog that never comes up would be waited for without
            // end.
            ASSERT_GT(triesLeft, 0) << "no hint dialog came up";
            AnswerHintDialog(answer, triesLeft - 1);
            return;
        }
        // The close box case ticks the box as well: this is how the test shows that closing that
        // way drops the tick, while Escape keeps it.
        if (answer != HintAnswer::Ok) hint->CheckBox1()->setChecked(true);
        if (answer == HintAnswer::CloseBox) {
            hint->close();
        } else if (answer == HintAnswer::EscapeTicked) {
            // A real key press is sent, so the dialog's key handling is tested too.
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(hint, &escape);
        } else {
            hint->ButtonOK()->click();
        }
    });
}

void Activate(vm::ui::TForm1& form) {
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(&form, &activate);
    // The rounds let work run that the activation puts off, and what that work puts off in turn.
    // The hint dialog opens and is answered before this function returns.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

TEST_F(FormTest, HintChoiceIsStoredAtOnceAndObeyedAtTheNextStart) {
    const std::string settings = folder.file("VorimendAudioFile.ini");
    struct Case {
        HintAnswer answer;
        bool shownNextTime;
    };
    for (const Case& c :
         {Case{HintAnswer::CloseBox, true}, Case{HintAnswer::Ok, true},
          Case{HintAnswer::EscapeTicked, false}, Case{HintAnswer::TickAndOk, false}}) {
        // The form reads the settings when it is built, so the choice stored by the previous case
        // has to go first.
        std::filesystem::remove(settings);
        auto form = NewForm();
        EXPECT_TRUE(form->ShowStartupHint());
        // Queued before the activation, since Activate does not return while the dialog is open.
        AnswerHintDialog(c.answer);
        Activate(*form);
        // Stored as soon as the dialog closed, in UTF-16 with its mark.
        const auto bytes = ReadFile(settings);
        // Guards the two reads below. FF FE is the mark of UTF-16 in little-endian order.
        ASSERT_GE(bytes.size(), 2u) << int(c.answer);
        EXPECT_EQ(bytes[0], 0xFF);
        EXPECT_EQ(bytes[1], 0xFE);
        vm::TUserSettings stored;
        vm::LoadSettings(settings, stored);
        EXPECT_EQ(stored.ShowStartupHint, c.shownNextTime) << int(c.answer);
        // A second form stands for the next start: it knows the choice only through the file.
        auto next = NewForm();
        EXPECT_EQ(next->ShowStartupHint(), c.shownNextTime) << int(c.answer);
    }
}

TEST_F(FormTest, HintIsShownOnlyAfterTheFirstActivation) {
    std::filesystem::remove(folder.file("VorimendAudioFile.ini"));
    auto form = NewForm();
    int shown = 0;
    QTimer closer;
    // Unlike the one-time answer above, this timer keeps firing, so a second hint would be closed
    // and counted instead of blocking the test.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* hint =
                dynamic_cast<vm::ui::TFormHintStartup*>(QApplication::activeModalWidget())) {
            ++shown;
            hint->close();
        }
    });
    closer.start(0);
    // Activated again after switching to another program: no second hint.
    for (int activation = 0; activation < 3; ++activation) Activate(*form);
    closer.stop();
    // The close box leaves the hint switched on for the next start, so the stored choice is not
    // what holds back the second one: the form itself shows it once.
    EXPECT_EQ(shown, 1);
}

TEST_F(FormTest, ClosingTheWindowWritesTheSettings) {
    const std::string settings = folder.file("VorimendAudioFile.ini");
    std::filesystem::remove(settings);
    {
        std::ofstream out(settings);
        // The unrelated section must survive when the form rewrites its own entry on closing.
        out << "[Hints]\nStartup=0\n[Other]\nKept=yes\n";
    }
    auto form = NewForm();
    EXPECT_FALSE(form->ShowStartupHint());
    form->show();
    EXPECT_TRUE(form->close());
    // No hint either: the timer never showed one.
    EXPECT_TRUE(dialogs.Errors.empty());
    vm::TUserSettings stored;
    vm::LoadSettings(settings, stored);
    EXPECT_FALSE(stored.ShowStartupHint);
    // The text is searched byte by byte, which finds the entry only if the file kept its one-byte
    // characters. A file newly made by the program is UTF-16 instead.
    std::ifstream in(settings);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Kept=yes"), std::string::npos);
}

TEST_F(FormTest, HintTextComesFromTheFileBesideTheProgram) {
    bool show = true;
    {
        // The folder holds no text file yet, so the dialog falls back on its built-in steps.
        vm::ui::TFormHintStartup builtIn(nullptr, show, folder.path().string());
        EXPECT_EQ(builtIn.Memo1()->document()->blockCount(), 18);
        EXPECT_EQ(builtIn.windowTitle(), "Hint");
        EXPECT_EQ(builtIn.size(), QSize(469, 440));
        // The installed file holds the same 18 lines.
        std::ifstream in(VM_HINT_STEPS_FILE);
        std::string line;
        std::vector<std::string> lines;
        while (std::getline(in, line)) lines.push_back(line);
        // Ties the two copies together: a change to the built-in lines or the installed file alone
        // fails here.
        EXPECT_EQ(lines, vm::ui::BasicStepsLines());
    }
    {
        // The block closes the stream, so the text is on disk before the next dialog reads it
        // while being built.
        std::ofstream out(folder.file("HintBasicSteps.txt"));
        out << "First step.\nSecond step.\n";
    }
    vm::ui::TFormHintStartup fromFile(nullptr, show, folder.path().string());
    // The newline at the end of the file must not add an empty third line.
    EXPECT_EQ(fromFile.Memo1()->toPlainText(), "First step.\nSecond step.");
}

}  // namespace
}  // namespace vmtest
