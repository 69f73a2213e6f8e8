/*
 * Describes the settings controls in one constant table and reads, writes, spins and resets them
 * through an abstract control interface. Lookups index the table directly by enum value, which a
 * compile-time check on the row order makes valid. Field values stay text until a reader converts
 * them, so conversion errors surface on reading and not on storing. TParameterSet implements the
 * interface in memory: it keeps texts, positions and check marks in separate arrays and applies
 * the links between controls itself, the sensitivity slider filling two fields and the two radio
 * buttons excluding each other.
 */
#include "app/settings/parameters.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "app/settings/number_text.h"

namespace vm {

namespace {

using enum TParameter;
using enum TControlKind;
using enum TReadAs;

// The blanks at both ends are part of these texts.
constexpr const char* kDistortions = " Distortions fixer ";
constexpr const char* kFixing = " Fixing options: ";
constexpr const char* kSkips = " Skip silences fixer ";
constexpr const char* kSkipMode = " Skip fixing mode: ";

// The null name is what marks a parameter without a spin button; Spin refuses such a parameter.
constexpr TSpinButtonInfo NoSpin{nullptr, 0, TSpinArithmetic::Float, false, false};
constexpr TSpinButtonInfo FloatSpin(const char* name, double step) {
    return {name, step, TSpinArithmetic::Float, false, true};
}
constexpr TSpinButtonInfo IntegerSpin(const char* name, double step) {
    return {name, step, TSpinArithmetic::Integer, false, true};
}
// Works on its own copy of the entry, so it can wrap FloatSpin or IntegerSpin inside a table row.
constexpr TSpinButtonInfo WithoutHint(TSpinButtonInfo spin) {
    spin.HasHint = false;
    return spin;
}

// Rows must stand in enum order. The last two numbers are the range SetPosition clamps to and
// matter only for sliders and the page control; the other rows carry 0, 0. How a spin button
// calculates follows from its own entry and not from how the field is read: the two silence
// lengths are read as integers but spin as floats, where a step of 1 turns "1000" into "1001".
constexpr TParameterInfo kParameters[ParameterCount] = {
    {CHECK_SAMPLE_DIFFERENCE, "CHECK_SAMPLE_DIFFERENCE", Field, kDistortions,
     "Check sample difference:", "Edit2", "sample value dif.", false, 0.05, Float, false,
     FloatSpin("SpinButton1", 0.0025),
     "Value difference of 2 consecutive samples when detection is started.", true, 0, 0},
    {FORWARD_CHECK_SAMPLE_COUNT, "FORWARD_CHECK_SAMPLE_COUNT", Field, kDistortions,
     "Forward check sample count:", "Edit3", "samples", true, 5, Integer, true,
     WithoutHint(IntegerSpin("SpinButton2", 1)),
     "Specifes how many samples to check after the detection, to decide whether it is a sharp "
     "change really.",
     true, 0, 0},
    {FORWARD_CHECK_SAMPLE_SUM_DIFFERENCE, "FORWARD_CHECK_SAMPLE_SUM_DIFFERENCE", Field,
     kDistortions, "Forward check sample sum difference:", "Edit4", "sample values avg.", false,
     0.5, Float, false, FloatSpin("SpinButton3", 0.01),
     "Specifes the average sum of the \"Forward check sample count\" samples' values. If the "
     "calculated average is higher than this value a detection start point is detected.",
     true, 0, 0},
    {CHECK_SAMPLE_DIFFERENCE_CONTINUE, "CHECK_SAMPLE_DIFFERENCE_CONTINUE", Field, kDistortions,
     "Check sample difference continue:", "Edit5", "sample values dif.", false, 0.05, Float, false,
     FloatSpin("SpinButton4", 0.001),
     "Specifes the maximal difference of the first detected sample's value, where the distortion "
     "started, and the sample's value that's the last sample value of the distorted part (where "
     "the distortions ends). So if the sample value is in this range it is considered as an "
     "ending point of the distortion.",
     true, 0, 0},
    {MAX_SAMPLE_DIFFERENCE_LENGTH, "MAX_SAMPLE_DIFFERENCE_LENGTH", Field, kDistortions,
     "Max. distortion length:", "Edit6", "samples", true, 100, Integer, true,
     IntegerSpin("SpinButton5", 1),
     "Maximal length of a detected distortion to be considered as a distortion.", true, 0, 0},
    {STEEPNESS_SCAN_LENGTH,
     "STEEPNESS_SCAN_LENGTH",
     Field,
     kFixing,
     "Waveform steepness scan length:",
     "Edit8",
     "samples",
     false,
     200,
     Integer,
     true,
     {"SpinButton6", 10, TSpinArithmetic::Integer, true, true},
     "When reconstructing the waveform, how many samples to consider before the start for the "
     "process.",
     true,
     0,
     0},
    {START_SAMPLE_MAXIMAL_VALUE, "START_SAMPLE_MAXIMAL_VALUE", Field, kSkips,
     "Sample maximal value:", "Edit9", "%", true, 0.025, Float, false,
     FloatSpin("SpinButton10", 0.001),
     "Max. value of samples where after silence detection starts to scan.", true, 0, 0},
    {MINIMAL_SILENCE_LENGTH, "MINIMAL_SILENCE_LENGTH", Field, kSkips, "Minimal silence length:",
     "Edit14", "samples", true, 1000, Integer, true, WithoutHint(FloatSpin("SpinButton12", 1)),
     "Minimal length of a silence part. If detected silence part is shorter it will not be "
     "detected as a silence part.",
     true, 0, 0},
    {MAXIMAL_SILENCE_LENGTH, "MAXIMAL_SILENCE_LENGTH", Field, kSkips, "Maximal silence length:",
     "Edit15", "samples", true, 2000, Integer, true, FloatSpin("SpinButton13", 1),
     "Maximal length of a silence part. If detected silence part is longer it will not be "
     "detected as a silence part.",
     true, 0, 0},
    {NOT_SILENCE_LEVEL, "NOT_SILENCE_LEVEL", Field, kSkips, "Max. silence samples values:",
     "EditNotSilenceValue", "%", true, 0.004, Float, false, FloatSpin("SpinButton15", 0.001),
     "When deciding if the detected silence part is valid, values that are above this value will "
     "be counted against the \"Silence trashold\".",
     true, 0, 0},
    {SILENCE_TRESHOLD, "SILENCE_TRESHOLD", Field, kSkips, "Silence treshold:",
     "EditNotSilenceRange", "%", false, 30, FloatPercent, false, IntegerSpin("SpinButton16", 1),
     "When deciding if the detected silence part is valid, values count that are above this % "
     "the part will be considered as not a skip.",
     true, 0, 0},
    {CALIBRATION_TARGET_COUNT, "CALIBRATION_TARGET_COUNT", Field, kDistortions,
     "Treshold:", "Edit12", "", false, 10, Integer, false, IntegerSpin("SpinButton9", 10),
     "Auto calibration target distortions count. Set to the needed distortions count (guess).",
     false, 0, 0},
    {SENSITIVITY, "SENSITIVITY", Slider, kDistortions, "", "TrackBar1", "", false, 100, Integer,
     false, NoSpin, "", false, 50, 200},
    {FFT_MODULATION, "FFT_MODULATION", Slider, kFixing, "FFT modulation:", "TrackBar2", "", false,
     80, Integer, false, NoSpin,
     "When reconstructing the waveform adjust the applied frequencies modulation amount.", true, 0,
     150},
    {CUT_OUT_SKIPS, "CUT_OUT_SKIPS", RadioButton, kSkipMode, "Cut out skips (shortens audio file)",
     "RadioButton5", "", false, 1, Integer, false, NoSpin, "", true, 0, 0},
    {RECONSTRUCT_SKIPPING_PART, "RECONSTRUCT_SKIPPING_PART", RadioButton, kSkipMode,
     "Reconstruct skipping part", "RadioButton6", "", false, 0, Integer, false, NoSpin, "", true, 0,
     0},
    {ALL_CHANNELS_AT_ONCE, "ALL_CHANNELS_AT_ONCE", CheckBox, kSkipMode, "All channels at once",
     "CheckBoxReconstructAllChannels", "", false, 0, Integer, false, NoSpin, "", true, 0, 0},
    {MODE, "MODE", PageControl, "", "", "PageControl", "", false, 0, Integer, false, NoSpin, "",
     true, int32_t(TPage::DistortionsFixer), int32_t(TPage::SkipSilencesFixer)},
};

// Compares each row's Id with its index while compiling. A row left out is caught too: the array
// then ends in a zeroed entry, whose Id cannot match its index.
constexpr bool TableInOrder() {
    for (size_t i = 0; i < ParameterCount; ++i)
        if (size_t(kParameters[i].Id) != i) return false;
    return true;
}
// Info takes the enum value as the index without looking at Id, so a row out of place would
// silently hand out another parameter's name, default and range.
static_assert(TableInOrder(), "the parameter table follows the order of TParameter");

// Guards against using a parameter through the wrong kind of control, such as asking a slider for
// its text. The caller works out `fits`; the result is the table row, so the check and the lookup
// can share one expression.
const TParameterInfo& Expect(TParameter parameter, bool fits) {
    if (!fits)
        throw std::invalid_argument(std::string(Info(parameter).Name) +
                                    " has no control of that kind");
    return Info(parameter);
}

// Shared by both directions, with `direction` +1 or -1. A text that does not convert throws before
// SetText is reached, so the field keeps what the user typed.
void Spin(IParameterControls& controls, TParameter field, int direction,
          std::string_view decimalSeparator) {
    const TSpinButtonInfo& spin = Expect(field, Info(field).Spin.Name != nullptr).Spin;
    const std::string text = controls.Text(field);
    if (spin.Arithmetic == TSpinArithmetic::Float) {
        controls.SetText(field, SpinFloatText(text, direction * spin.Step, decimalSeparator));
        return;
    }
    const auto step = static_cast<int32_t>(spin.Step);
    // Keeps a field with this flag from being stepped down to zero or below. With the steepness
    // scan length's step of 10, "20" goes down to "10" and "10" stays; stepping up is not limited
    // here.
    if (direction < 0 && spin.DownOnlyAboveStep && ParseInteger(text) <= step) return;
    controls.SetText(field, SpinIntegerText(text, direction * step));
}

}  // namespace

std::span<const TParameterInfo, ParameterCount> Parameters() {
    return kParameters;
}

const TParameterInfo& Info(TParameter parameter) {
    return kParameters[size_t(parameter)];
}

// Gives the text as it stands in the field, before any percent conversion: the silence treshold's
// default is "30", which FloatParameter reads back as 0.3. Parameters that are not fields throw.
std::string DefaultText(TParameter parameter, std::string_view decimalSeparator) {
    // The whole-number defaults come out as plain digits, the same as their
    // integer text.
    return FloatToText(Expect(parameter, Info(parameter).Control == Field).Default,
                       decimalSeparator);
}

// Position 100 gives "0.05" and "0.5", the same texts as the defaults of the two fields it drives.
// Position 50 halves the second value to "0.25" but shrinks the first to about 0.0024, because of
// the power of 4.4.
TSensitivityTexts SensitivityTexts(int32_t position, std::string_view decimalSeparator) {
    // Narrowing to float is visible in the texts: position 110 gives 1.10000002384..., so the
    // second text is "0.550000011920929", where a double ratio would give "0.55".
    const auto ratio = static_cast<float>(static_cast<double>(position) / 100);
    return {FloatToText(std::pow(double(ratio), 4.4) * 0.05, decimalSeparator),
            FloatToText(double(ratio) * 0.5, decimalSeparator)};
}

// Leaves the target count, the FFT modulation slider, the skip mode, the all-channels box and the
// page as they are.
void ResetToDefaults(IParameterControls& controls, std::string_view decimalSeparator) {
    // This alone does not restore the two fields tied to the slider: a TParameterSet whose slider
    // already stands at 100 returns without touching them. The loop therefore writes them as well,
    // which discards values typed by hand.
    controls.SetPosition(SENSITIVITY, int32_t(Info(SENSITIVITY).Default));
    for (const TParameterInfo& info : kParameters)
        if (info.Control == Field && info.Id != CALIBRATION_TARGET_COUNT)
            controls.SetText(info.Id, DefaultText(info.Id, decimalSeparator));
}

TPage ActivePage(const IParameterControls& controls) {
    // MODE never leaves the table's range, which spans exactly the pages.
    return TPage(controls.Position(MODE));
}

void SetActivePage(IParameterControls& controls, TPage page) {
    controls.SetPosition(MODE, int32_t(page));
}

// Only a FloatPercent field is divided by 100, so "30" in the silence treshold gives 0.3. The
// sample maximal value and the silence level also carry a "%" label but are read as they stand:
// "0.025" gives 0.025.
double FloatParameter(const IParameterControls& controls, TParameter field,
                      std::string_view decimalSeparator) {
    const double value = ParseFloat(controls.Text(field), decimalSeparator);
    return Info(field).ReadAs == FloatPercent ? value / 100 : value;
}

// Takes no separator because integer text has none; a fraction typed into such a field ends in a
// ConversionError.
int32_t IntegerParameter(const IParameterControls& controls, TParameter field) {
    return ParseInteger(controls.Text(field));
}

void SpinUp(IParameterControls& controls, TParameter field, std::string_view decimalSeparator) {
    Spin(controls, field, +1, decimalSeparator);
}

void SpinDown(IParameterControls& controls, TParameter field, std::string_view decimalSeparator) {
    Spin(controls, field, -1, decimalSeparator);
}

// The separator is stored before the body runs, as DefaultText needs it there. It stays fixed for
// the object's life in the code here, and the slider link writes its texts with it.
TParameterSet::TParameterSet(std::string decimalSeparator)
    : FDecimalSeparator(std::move(decimalSeparator)) {
    // The window as designed: every numeric field "0", the target count "10",
    // the sliders, the skip mode and the page at their design values; then
    // the reset command, as at the window's start.
    for (const TParameterInfo& info : kParameters) {
        switch (info.Control) {
            case Field:
                // The "0" lasts only until the reset below. The target count gets its real default
                // here because the reset skips it.
                FTexts[size_t(info.Id)] = info.Id == CALIBRATION_TARGET_COUNT
                                              ? DefaultText(info.Id, FDecimalSeparator)
                                              : "0";
                break;
            case Slider:
            case PageControl:
                // Written straight into the array, so no slider link runs while the fields are
                // still being filled.
                FPositions[size_t(info.Id)] = int32_t(info.Default);
                break;
            case RadioButton:
            case CheckBox:
                FChecked[size_t(info.Id)] = info.Default != 0;
                break;
        }
    }
    // The sensitivity slider already holds its default at this point, so its SetPosition call
    // changes nothing and the field texts come from the reset's loop alone.
    ResetToDefaults(*this, FDecimalSeparator);
}

std::string TParameterSet::Text(TParameter field) const {
    Expect(field, Info(field).Control == Field);
    return FTexts[size_t(field)];
}

// Stores any text, valid number or not, so that a half-typed value can be kept; it is converted
// when a command or a spin button reads it.
void TParameterSet::SetText(TParameter field, const std::string& text) {
    Expect(field, Info(field).Control == Field);
    FTexts[size_t(field)] = text;
}

int32_t TParameterSet::Position(TParameter parameter) const {
    const TControlKind control = Info(parameter).Control;
    Expect(parameter, control == Slider || control == PageControl);
    return FPositions[size_t(parameter)];
}

void TParameterSet::SetPosition(TParameter parameter, int32_t position) {
    const TParameterInfo& info = Info(parameter);
    Expect(parameter, info.Control == Slider || info.Control == PageControl);
    // Out-of-range positions are pulled in rather than refused: 250 for the sensitivity becomes
    // 200.
    position = std::clamp(position, info.Minimum, info.Maximum);
    // Comes after the clamp, so 250 also counts as unchanged when the slider is at 200. Without
    // this return, setting the same position again would overwrite sensitivity fields edited by
    // hand.
    if (position == FPositions[size_t(parameter)]) return;
    FPositions[size_t(parameter)] = position;
    // The link runs one way: moving the slider replaces both texts, but editing either field
    // leaves the slider where it is.
    if (parameter == SENSITIVITY) {
        TSensitivityTexts texts = SensitivityTexts(position, FDecimalSeparator);
        SetText(CHECK_SAMPLE_DIFFERENCE, texts.CheckSampleDifference);
        SetText(FORWARD_CHECK_SAMPLE_SUM_DIFFERENCE, texts.ForwardCheckSampleSumDifference);
    }
}

bool TParameterSet::Checked(TParameter parameter) const {
    const TControlKind control = Info(parameter).Control;
    Expect(parameter, control == RadioButton || control == CheckBox);
    return FChecked[size_t(parameter)];
}

void TParameterSet::SetChecked(TParameter parameter, bool checked) {
    const TParameterInfo& info = Info(parameter);
    Expect(parameter, info.Control == RadioButton || info.Control == CheckBox);
    FChecked[size_t(parameter)] = checked;
    // Checking one button clears the other, so they are not both on. Unchecking one does not turn
    // the other on; to switch the mode, check the wanted button. The check box takes no part in
    // this.
    if (info.Control == RadioButton && checked)
        FChecked[size_t(parameter == CUT_OUT_SKIPS ? RECONSTRUCT_SKIPPING_PART : CUT_OUT_SKIPS)] =
            false;
}

// Says whether the box can be used, not whether it is ticked; its own mark survives a change of
// skip mode.
bool TParameterSet::AllChannelsAtOnceEnabled() const {
    return Checked(RECONSTRUCT_SKIPPING_PART);
}

}  // namespace vm
