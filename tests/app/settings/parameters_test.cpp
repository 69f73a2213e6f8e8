// The parameter table, the sensitivity slider's texts, the reset command, the
// spin buttons and the rules the parameter set shares with the window.
#include <gtest/gtest.h>

#include <stdexcept>

#include "app/settings/number_text.h"
#include "app/settings/parameters.h"
#include "vorimend/numeric.h"

namespace {

using enum vm::TParameter;

// The expected texts agree with 0.05 × (position / 100)^4.4 for the check difference and position
// / 200 for the sum. At 200 the power is 21.112, which gives 1.0556; at 100 both come out as the
// defaults, 0.05 and 0.5. Position 60 gives 0.300000011920929, which is 0.3 in single precision
// written with 15 digits, so the last digits depend on keeping that precision.
TEST(SensitivityTexts, DigitForDigit) {
    const struct {
        int32_t position;
        const char* check;
        const char* sum;
    } cases[] = {
        {50, "0.0023683071351725", "0.25"},
        {60, "0.00528245227383177", "0.300000011920929"},
        {100, "0.05", "0.5"},
        {150, "0.297695002576558", "0.75"},
        {200, "1.05560632861832", "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        const vm::TSensitivityTexts texts = vm::SensitivityTexts(c.position, ".");
        EXPECT_EQ(texts.CheckSampleDifference, c.check);
        EXPECT_EQ(texts.ForwardCheckSampleSumDifference, c.sum);
    }
    // The separator changes, the digits do not.
    EXPECT_EQ(vm::SensitivityTexts(60, ",").ForwardCheckSampleSumDifference, "0,300000011920929");
}

// The fields are compared as texts, since that is how the set stores them: "5" and "5.0" would be
// different here.
TEST(ParameterSet, StartsAtTheDefaults) {
    const vm::TParameterSet set;
    const struct {
        vm::TParameter field;
        const char* text;
    } fields[] = {
        {CHECK_SAMPLE_DIFFERENCE, "0.05"},
        {FORWARD_CHECK_SAMPLE_COUNT, "5"},
        {FORWARD_CHECK_SAMPLE_SUM_DIFFERENCE, "0.5"},
        {CHECK_SAMPLE_DIFFERENCE_CONTINUE, "0.05"},
        {MAX_SAMPLE_DIFFERENCE_LENGTH, "100"},
        {STEEPNESS_SCAN_LENGTH, "200"},
        {START_SAMPLE_MAXIMAL_VALUE, "0.025"},
        {MINIMAL_SILENCE_LENGTH, "1000"},
        {MAXIMAL_SILENCE_LENGTH, "2000"},
        {NOT_SILENCE_LEVEL, "0.004"},
        {SILENCE_TRESHOLD, "30"},
        {CALIBRATION_TARGET_COUNT, "10"},
    };
    for (const auto& f : fields) {
        EXPECT_EQ(set.Text(f.field), f.text) << vm::Info(f.field).Name;
    }
    // Consistent with the fields above: position 100 is the one that yields 0.05 and 0.5.
    EXPECT_EQ(set.Position(SENSITIVITY), 100);
    EXPECT_EQ(set.Position(FFT_MODULATION), 80);
    EXPECT_EQ(set.Position(MODE), 0);
    EXPECT_TRUE(set.Checked(CUT_OUT_SKIPS));
    EXPECT_FALSE(set.Checked(RECONSTRUCT_SKIPPING_PART));
    EXPECT_FALSE(set.Checked(ALL_CHANNELS_AT_ONCE));
    // Follows from reconstruction being unchecked.
    EXPECT_FALSE(set.AllChannelsAtOnceEnabled());
    // The separator given to the constructor decides how the default texts are written.
    EXPECT_EQ(vm::TParameterSet(",").Text(NOT_SILENCE_LEVEL), "0,004");
}

// One set goes through all the steps, so each block starts from the state the previous one left.
TEST(ParameterSet, ControlRules) {
    vm::TParameterSet set;
    // The radio buttons clear each other; the check box follows reconstruction.
    set.SetChecked(RECONSTRUCT_SKIPPING_PART, true);
    EXPECT_FALSE(set.Checked(CUT_OUT_SKIPS));
    EXPECT_TRUE(set.AllChannelsAtOnceEnabled());
    set.SetChecked(RECONSTRUCT_SKIPPING_PART, false);
    // Both buttons can therefore be off at the same time.
    EXPECT_FALSE(set.Checked(CUT_OUT_SKIPS));  // unchecking checks nothing else

    // Sliders stop at their ends.
    set.SetPosition(FFT_MODULATION, 400);
    EXPECT_EQ(set.Position(FFT_MODULATION), 150);
    set.SetPosition(SENSITIVITY, 10);
    // The fields below hold the texts of position 50, not of the requested 10: clamping comes
    // before the texts are calculated.
    EXPECT_EQ(set.Position(SENSITIVITY), 50);
    EXPECT_EQ(set.Text(CHECK_SAMPLE_DIFFERENCE), "0.0023683071351725");
    EXPECT_EQ(set.Text(FORWARD_CHECK_SAMPLE_SUM_DIFFERENCE), "0.25");

    // Setting the position the slider already has changes no field.
    set.SetText(CHECK_SAMPLE_DIFFERENCE, "0.07");
    // The slider already stands at 50 from the clamped call above, so the edited 0.07 must
    // survive.
    set.SetPosition(SENSITIVITY, 50);
    EXPECT_EQ(set.Text(CHECK_SAMPLE_DIFFERENCE), "0.07");

    // Controls of another kind are a programming error.
    EXPECT_THROW(set.SetText(FFT_MODULATION, "1"), std::invalid_argument);
    // The cast to void marks the result as dropped on purpose; only the exception matters.
    EXPECT_THROW((void)set.Checked(MODE), std::invalid_argument);
}

// Everything is moved away from its default first. That way the test notices a reset that misses a
// field as well as one that touches the page, the other slider, the radio buttons or the target
// count.
TEST(ResetToDefaults, FieldsAndSensitivityOnly) {
    vm::TParameterSet set;
    set.SetPosition(SENSITIVITY, 150);
    set.SetPosition(FFT_MODULATION, 10);
    set.SetPosition(MODE, 1);
    set.SetChecked(RECONSTRUCT_SKIPPING_PART, true);
    set.SetText(CALIBRATION_TARGET_COUNT, "40");
    // Runs after the sensitivity was moved, because that call writes two of these fields itself.
    // "bad" is no number, so the reset has to work without converting the old texts.
    for (const vm::TParameterInfo& info : vm::Parameters())
        if (info.Control == vm::TControlKind::Field && info.Id != CALIBRATION_TARGET_COUNT)
            set.SetText(info.Id, "bad");

    vm::ResetToDefaults(set, ".");
    // The expected texts come from a new set, so a changed default needs no change here.
    const vm::TParameterSet defaults;
    for (const vm::TParameterInfo& info : vm::Parameters()) {
        if (info.Control == vm::TControlKind::Field && info.Id != CALIBRATION_TARGET_COUNT) {
            EXPECT_EQ(set.Text(info.Id), defaults.Text(info.Id)) << info.Name;
        }
    }
    EXPECT_EQ(set.Position(SENSITIVITY), 100);
    EXPECT_EQ(set.Position(FFT_MODULATION), 10);
    EXPECT_EQ(set.Position(MODE), 1);
    EXPECT_TRUE(set.Checked(RECONSTRUCT_SKIPPING_PART));
    EXPECT_EQ(set.Text(CALIBRATION_TARGET_COUNT), "40");
}

// The step depends on the field: 10 for the scan length and the target count, 1 for
// SILENCE_TRESHOLD, 0.01 for the sum difference and 0.001 for NOT_SILENCE_LEVEL. The single bound
// looks at the value before the step, which is why 15 may still go down to 5 while 10 stays.
TEST(SpinButtons, StepsAndTheOneBound) {
    // "error" in the last column stands for an expected NumericError, not for a text in the field.
    const struct {
        vm::TParameter field;
        const char* before;
        bool up;
        const char* after;
    } cases[] = {
        {STEEPNESS_SCAN_LENGTH, "15", false, "5"},
        {STEEPNESS_SCAN_LENGTH, "10", false, "10"},  // at 10 or below: nothing
        {STEEPNESS_SCAN_LENGTH, "-3", false, "-3"},
        {STEEPNESS_SCAN_LENGTH, "2147483640", true, "error"},  // no wrap-around
        {SILENCE_TRESHOLD, "0", false, "-1"},
        {CALIBRATION_TARGET_COUNT, "10", true, "20"},
        {FORWARD_CHECK_SAMPLE_SUM_DIFFERENCE, "0.5", true, "0.51"},
        {MINIMAL_SILENCE_LENGTH, "1000", true, "1001"},
        {MINIMAL_SILENCE_LENGTH, "0.5", false, "-0.5"},  // float arithmetic on a digits field
        {NOT_SILENCE_LEVEL, "0", false, "-0.001"},
        {FORWARD_CHECK_SAMPLE_COUNT, "1", false, "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(vm::Info(c.field).Name) + " " + c.before);
        vm::TParameterSet set;
        set.SetText(c.field, c.before);
        // Converted to std::string to compare the characters; two char pointers would be compared
        // as addresses.
        if (std::string(c.after) == "error") {
            // 2147483640 + 10 is past the 32-bit maximum of 2147483647.
            EXPECT_THROW(vm::SpinUp(set, c.field, "."), vm::NumericError);
            continue;
        }
        if (c.up)
            vm::SpinUp(set, c.field, ".");
        else
            vm::SpinDown(set, c.field, ".");
        EXPECT_EQ(set.Text(c.field), c.after);
    }

    vm::TParameterSet set;
    // Three steps of 0.0025 from the default 0.05, each reading the text written by the last.
    for (int i = 0; i < 3; ++i) vm::SpinUp(set, CHECK_SAMPLE_DIFFERENCE, ".");
    EXPECT_EQ(set.Text(CHECK_SAMPLE_DIFFERENCE), "0.0575");

    // A text that does not convert fails, even where the bound stops the step.
    set.SetText(STEEPNESS_SCAN_LENGTH, "");
    EXPECT_THROW(vm::SpinDown(set, STEEPNESS_SCAN_LENGTH, "."), vm::ConversionError);
    // The failed step leaves the field as it was.
    EXPECT_EQ(set.Text(STEEPNESS_SCAN_LENGTH), "");
    // FFT_MODULATION is a slider and has no spin buttons.
    EXPECT_THROW(vm::SpinUp(set, FFT_MODULATION, "."), std::invalid_argument);
}

// Float parameters are read with the set's separator, while IntegerParameter takes none.
// SILENCE_TRESHOLD is the one with a scale: its default text 30 is returned as 0.3.
TEST(ReadParameters, AsTheCommandsConvertThem) {
    vm::TParameterSet set(",");
    EXPECT_EQ(vm::FloatParameter(set, NOT_SILENCE_LEVEL, ","), 0.004);
    EXPECT_EQ(vm::FloatParameter(set, SILENCE_TRESHOLD, ","), 0.3);  // divided by 100
    EXPECT_EQ(vm::IntegerParameter(set, STEEPNESS_SCAN_LENGTH), 200);
    // A valid fraction under the comma, so the refusal comes from the integer reader and not from
    // the separator.
    set.SetText(MAX_SAMPLE_DIFFERENCE_LENGTH, "100,5");
    try {
        vm::IntegerParameter(set, MAX_SAMPLE_DIFFERENCE_LENGTH);
        ADD_FAILURE() << "converted";
    } catch (const vm::ConversionError& error) {
        EXPECT_STREQ(error.what(), "'100,5' is not a valid integer value");
    }
}

}  // namespace
