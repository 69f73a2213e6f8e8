// The parameter controls of the window: spin buttons, the change handling
// that runs whoever changes a value, reset, and the parameters file through
// the "File" menu.
#include <QAction>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QTabWidget>
#include <QToolButton>
#include <fstream>

#include "app/ui/main_window/spin_button.h"
#include "ui_fixture.h"

namespace vmtest {
namespace {

using vm::TParameter;

// The label arrays are indexed by the enumerator's numeric value, so a field and its unit label
// share one index.
QString Unit(const vm::ui::TForm1& form, TParameter field) {
    return form.Controls().UnitLabels[size_t(field)]->text();
}

// Each case types a start text, presses the real up or down button and compares the text left in
// the field, so both the step size and the limits are checked.
TEST_F(FormTest, SpinButtonsStepTheirFields) {
    struct Case {
        TParameter field;
        const char* start;
        bool up;
        int presses;
        const char* expected;
    };
    using enum TParameter;
    // The step belongs to the field: 15 to 5 is a step of 10, three presses from 0.05 to 0.0575
    // are 0.0025 each, and 0.004 to 0.003 is 0.001. A steepness length of 10 or less stays as it
    // is on down, while the silence threshold may go below zero.
    const Case cases[] = {
        {STEEPNESS_SCAN_LENGTH, "15", false, 1, "5"},
        {STEEPNESS_SCAN_LENGTH, "10", false, 1, "10"},  // down acts only above 10
        {STEEPNESS_SCAN_LENGTH, "5", false, 1, "5"},
        {STEEPNESS_SCAN_LENGTH, "200", true, 1, "210"},
        {SILENCE_TRESHOLD, "0", false, 1, "-1"},
        {CHECK_SAMPLE_DIFFERENCE, "0.05", true, 3, "0.0575"},
        {MINIMAL_SILENCE_LENGTH, "1000", true, 1, "1001"},
        {CALIBRATION_TARGET_COUNT, "10", true, 1, "20"},
        {NOT_SILENCE_LEVEL, "0.004", false, 1, "0.003"},
    };
    auto form = NewForm();
    vm::IParameterControls& controls = form->ParameterControls();
    for (const Case& c : cases) {
        // All cases run on one form and several share a field, so each sets its own start text
        // instead of building on the last result.
        controls.SetText(c.field, c.start);
        vm::ui::TSpinButton* spin = form->Controls().Spins[size_t(c.field)];
        for (int i = 0; i < c.presses; ++i) (c.up ? spin->UpButton : spin->DownButton)->click();
        EXPECT_EQ(controls.Text(c.field), c.expected) << vm::Info(c.field).Name << " " << c.start;
    }
    EXPECT_TRUE(dialogs.Errors.empty());

    // The boundary fields step by 1 and by 10.
    const vm::ui::TFormControls& c = form->Controls();
    // Edit10 starts at 0. SpinButton11 adds 10 and SpinButton7 takes 1 away, which gives 9.
    c.SpinButton11->UpButton->click();
    c.SpinButton7->DownButton->click();
    EXPECT_EQ(c.Edit10->text(), "9");
    // From 0 one step of 10 down gives -10: the spin button does not stop at zero.
    c.SpinButton14->DownButton->click();
    EXPECT_EQ(c.Edit11->text(), "-10");
}

TEST_F(FormTest, TextsThatDoNotConvertReachTheErrorBoxAndStay) {
    auto form = NewForm();
    vm::IParameterControls& controls = form->ParameterControls();
    // The single error expected below covers both this assignment and the button press. A failed
    // conversion must leave the typed text in place so the user can correct it.
    controls.SetText(TParameter::CHECK_SAMPLE_DIFFERENCE, "abc");
    form->Controls().Spins[size_t(TParameter::CHECK_SAMPLE_DIFFERENCE)]->UpButton->click();
    ASSERT_EQ(dialogs.Errors.size(), 1u);
    EXPECT_EQ(dialogs.Errors.back(), "'abc' is not a valid floating point value");
    EXPECT_EQ(controls.Text(TParameter::CHECK_SAMPLE_DIFFERENCE), "abc");

    // Change handling runs on a real change only: the same text again is
    // no change and shows no second box.
    controls.SetText(TParameter::START_SAMPLE_MAXIMAL_VALUE, "x");
    // No button is pressed here: setting the text alone runs the conversion for the decibel label,
    // and that is what fails.
    ASSERT_EQ(dialogs.Errors.size(), 2u);
    EXPECT_EQ(dialogs.Errors.back(), "'x' is not a valid floating point value");
    controls.SetText(TParameter::START_SAMPLE_MAXIMAL_VALUE, "x");
    EXPECT_EQ(dialogs.Errors.size(), 2u);
}

TEST_F(FormTest, ChangesRefreshTheirLabelsWhoeverMakesThem) {
    auto form = NewForm();
    vm::IParameterControls& controls = form->ParameterControls();
    const vm::ui::TFormControls& c = form->Controls();
    // The label shows 20 × log10 of the value: 2 gives +6.02 with its sign, 1 gives 0.00, and 0
    // has no finite logarithm and is shown as -inf.
    const std::pair<const char*, const char*> levels[] = {
        {"0", "%, -inf dB"}, {"1", "%, 0.00 dB"}, {"2", "%, +6.02 dB"}};
    for (const auto& [text, label] : levels) {
        controls.SetText(TParameter::START_SAMPLE_MAXIMAL_VALUE, text);
        EXPECT_EQ(Unit(*form, TParameter::START_SAMPLE_MAXIMAL_VALUE), label) << text;
    }

    controls.SetPosition(TParameter::FFT_MODULATION, 95);
    EXPECT_EQ(c.LabelFFTModulationValue->text(), "95 %");
    // The slider's maximum is 150, so 400 is held there instead of being refused.
    controls.SetPosition(TParameter::FFT_MODULATION, 400);
    EXPECT_EQ(c.TrackBar2->value(), 150);

    // Moving the sensitivity rewrites dependent fields. The forward sum goes from 0.5 to 0.5 × 60
    // / 100 = 0.3, and the extra digits are what 0.3 looks like when held in single precision.
    controls.SetPosition(TParameter::SENSITIVITY, 60);
    EXPECT_EQ(c.Label19->text(), "60%");
    EXPECT_EQ(controls.Text(TParameter::CHECK_SAMPLE_DIFFERENCE), "0.00528245227383177");
    EXPECT_EQ(controls.Text(TParameter::FORWARD_CHECK_SAMPLE_SUM_DIFFERENCE), "0.300000011920929");

    c.RadioButton6->click();
    EXPECT_TRUE(c.CheckBoxReconstructAllChannels->isEnabled());
    EXPECT_FALSE(controls.Checked(TParameter::CUT_OUT_SKIPS));
    // Setting the choice from code must disable the check box just as a click on the radio button
    // would.
    controls.SetChecked(TParameter::CUT_OUT_SKIPS, true);
    EXPECT_FALSE(c.CheckBoxReconstructAllChannels->isEnabled());

    // Reset puts the sensitivity and the eleven fields back, nothing else.
    controls.SetText(TParameter::MAXIMAL_SILENCE_LENGTH, "5");
    c.MenuReset->trigger();
    EXPECT_EQ(c.TrackBar1->value(), 100);
    EXPECT_EQ(controls.Text(TParameter::CHECK_SAMPLE_DIFFERENCE), "0.05");
    EXPECT_EQ(controls.Text(TParameter::FORWARD_CHECK_SAMPLE_SUM_DIFFERENCE), "0.5");
    EXPECT_EQ(controls.Text(TParameter::MAXIMAL_SILENCE_LENGTH), "2000");
    // The modulation still stands at the 150 it was held to above. Its start value is 80, so a
    // reset that touched it would show here.
    EXPECT_EQ(c.TrackBar2->value(), 150);
    EXPECT_TRUE(dialogs.Errors.empty());
}

// The columns of the slider's picture that show the highlight colour.
std::pair<int, int> HighlightedColumns(vm::ui::TSelectionSlider& slider) {
    // grab() paints the slider into a pixmap, so its painting can be checked without showing the
    // form.
    const QImage picture = slider.grab().toImage();
    const QRgb highlight = slider.palette().color(QPalette::Highlight).rgb();
    // Starting values for an empty range: when no pixel matches, last stays -1, which the callers
    // test for.
    int first = picture.width(), last = -1;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (picture.pixel(x, y) == highlight) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
    return {first, last};
}

TEST_F(FormTest, TheSensitivitySliderHighlightsBetween100AndItsPosition) {
    auto form = NewForm();
    vm::IParameterControls& controls = form->ParameterControls();
    vm::ui::TSelectionSlider& slider = *form->Controls().TrackBar1;
    // Position 100 stands a third of the way along the slider's 50 to 200.
    const int neutral = slider.width() / 3;
    EXPECT_EQ(HighlightedColumns(slider).second, -1);  // nothing at the start

    struct Case {
        int position, selStart, selEnd;
    };
    // The order matters for the last case: coming from 50, the slider must take away a highlight
    // that was there.
    for (const Case& c : {Case{150, 100, 150}, Case{60, 60, 100}, Case{200, 100, 200},
                          Case{50, 50, 100}, Case{100, 100, 100}}) {
        controls.SetPosition(TParameter::SENSITIVITY, c.position);
        EXPECT_EQ(slider.SelStart(), c.selStart) << c.position;
        EXPECT_EQ(slider.SelEnd(), c.selEnd) << c.position;
        const auto [first, last] = HighlightedColumns(slider);
        // The range lies on its side of position 100 and reaches well out.
        if (c.position == 100) {
            EXPECT_EQ(last, -1);
            continue;
        }
        // The narrowest range here, 60 to 100, covers 40 of the 150 positions, about 27 % of the
        // width, so a sixth is passed with room to spare.
        EXPECT_GT(last - first, slider.width() / 6) << c.position;
        if (c.position > 100) {
            // The four pixels of slack are needed because neutral is worked out from the full
            // width, while the slider's handle takes up part of it.
            EXPECT_GE(first, neutral - 4) << c.position;
        } else {
            EXPECT_LE(last, neutral + 4) << c.position;
        }
    }

    // Reset moves the slider back, and the range with it.
    controls.SetPosition(TParameter::SENSITIVITY, 170);
    form->Controls().MenuReset->trigger();
    EXPECT_EQ(slider.SelStart(), 100);
    EXPECT_EQ(slider.SelEnd(), 100);
}

TEST_F(FormTest, ParametersFilesThroughTheFileMenu) {
    auto form = NewForm();
    vm::IParameterControls& controls = form->ParameterControls();
    const vm::ui::TFormControls& c = form->Controls();
    const std::string saved = folder.file("mine.vmpr");

    controls.SetText(TParameter::MAXIMAL_SILENCE_LENGTH, "2500");
    controls.SetPosition(TParameter::FFT_MODULATION, 40);
    // The answer has to be queued before the menu action, which asks for a name while it runs.
    // With nothing queued the picker counts as cancelled, as used further down.
    dialogs.FileNames.push_back(saved);
    c.MenuSaveSettings->trigger();
    ASSERT_EQ(dialogs.Requests.size(), 1u);
    EXPECT_EQ(dialogs.Requests[0].Filter, "Parameters files (*.vmpr)|*.vmpr");
    EXPECT_EQ(dialogs.Requests[0].DefaultExtension, "vmpr");
    EXPECT_EQ(dialogs.Requests[0].FileName, "Vorimend parameters.vmpr");

    // Both values are moved away from the saved ones, or the load would prove nothing. Reset
    // leaves the modulation alone, so that one is set by hand.
    c.MenuReset->trigger();
    controls.SetPosition(TParameter::FFT_MODULATION, 80);
    dialogs.FileNames.push_back(saved);
    c.MenuLoadSettings->trigger();
    EXPECT_EQ(controls.Text(TParameter::MAXIMAL_SILENCE_LENGTH), "2500");
    EXPECT_EQ(c.TrackBar2->value(), 40);

    // A file that chooses the skip page: the fix buttons follow the page.
    const std::string skips = folder.file("skips.vmpr");
    {
        std::ofstream out(skips);
        // The modulation of 400 is out of range on purpose: a value from a file is held to 150
        // like one set from code. Mode 1 selects the page with index 1.
        out << "[Repair]\nFFT modulation=400\n[Global]\nMode=1\n";
    }
    dialogs.FileNames.push_back(skips);
    c.MenuLoadSettings->trigger();
    EXPECT_EQ(c.PageControl->currentIndex(), 1);
    EXPECT_EQ(c.TrackBar2->value(), 150);
    EXPECT_EQ(c.Button2->text(), "Fix all detected skips");
    EXPECT_EQ(c.Button4->text(), "Fix this skip");
    EXPECT_EQ(c.Button8->text(), "Remove this detection");
    c.PageControl->setCurrentIndex(0);
    EXPECT_EQ(c.Button2->text(), "Fix all detected distortions");
    EXPECT_EQ(c.Button4->text(), "Fix this distortion");

    // Cancelling a picker does nothing.
    c.MenuLoadSettings->trigger();
    EXPECT_EQ(c.TrackBar2->value(), 150);

    // A file that cannot be written is reported, not taken for saved.
    dialogs.FileNames.push_back(folder.file("no-such-folder/p.vmpr"));
    c.MenuSaveSettings->trigger();
    // One error in total also shows that the saves, loads and the cancelled picker before it
    // reported none.
    ASSERT_EQ(dialogs.Errors.size(), 1u);
    EXPECT_NE(dialogs.Errors[0].find("no-such-folder/p.vmpr"), std::string::npos);
}

}  // namespace
}  // namespace vmtest
