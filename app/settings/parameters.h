// The detection and repair parameters: one table that names each of them
// with its control, texts, default and spin button, the interface through
// which they are read and set one value at a time (the window implements it
// on its controls), and a plain parameter set for everything that has no
// window.
//
// Field parameters are kept as the texts the user typed; a command converts
// them when it runs, so a text that does not convert fails that command with
// a ConversionError and nothing earlier.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vm {

enum class TParameter {
    CHECK_SAMPLE_DIFFERENCE,
    FORWARD_CHECK_SAMPLE_COUNT,
    FORWARD_CHECK_SAMPLE_SUM_DIFFERENCE,
    CHECK_SAMPLE_DIFFERENCE_CONTINUE,
    MAX_SAMPLE_DIFFERENCE_LENGTH,
    STEEPNESS_SCAN_LENGTH,
    START_SAMPLE_MAXIMAL_VALUE,
    MINIMAL_SILENCE_LENGTH,
    MAXIMAL_SILENCE_LENGTH,
    NOT_SILENCE_LEVEL,
    SILENCE_TRESHOLD,
    CALIBRATION_TARGET_COUNT,
    SENSITIVITY,
    FFT_MODULATION,
    CUT_OUT_SKIPS,
    RECONSTRUCT_SKIPPING_PART,
    ALL_CHANNELS_AT_ONCE,
    MODE,
};
inline constexpr size_t ParameterCount = size_t(TParameter::MODE) + 1;

// The page control's pages, by their index: MODE holds the active one. The
// page decides whether the fixing commands treat the listed records as
// distortions or as skips.
enum class TPage : int32_t { DistortionsFixer = 0, SkipSilencesFixer = 1 };

enum class TControlKind { Field, Slider, RadioButton, CheckBox, PageControl };
// How commands convert a field's text: to a double, to a 32-bit integer, or
// to a double that is then divided by 100.
enum class TReadAs { Float, Integer, FloatPercent };
enum class TSpinArithmetic { Float, Integer };

struct TSpinButtonInfo {
    const char* Name;  // nullptr: the field has no spin button
    double Step;
    TSpinArithmetic Arithmetic;
    // Down acts only while the value is greater than the step, so the result
    // stays at 1 or more.
    bool DownOnlyAboveStep;
    bool HasHint;
};

struct TParameterInfo {
    TParameter Id;
    const char* Name;
    TControlKind Control;
    const char* Group;  // the page or group box the control sits in
    const char* Caption;
    const char* ControlName;
    const char* UnitLabel;    // fields: the label's design text
    bool UnitLabelRefreshed;  // its text follows the value and the loaded file
    double Default;           // fields: the number; sliders: the position; check states: 1 or 0
    TReadAs ReadAs;           // fields only
    bool DigitsOnly;
    TSpinButtonInfo Spin;
    const char* Hint;  // "" where the control has none
    bool InParametersFile;
    int32_t Minimum, Maximum;  // sliders and the page control
};

// Every parameter, in the order of TParameter.
std::span<const TParameterInfo, ParameterCount> Parameters();
const TParameterInfo& Info(TParameter parameter);

// A field's default as the reset command writes it.
std::string DefaultText(TParameter parameter, std::string_view decimalSeparator);

// The parameters' controls. Setting a value runs the control's change
// handling only when the value really changes; setting a slider beyond its
// ends sets it to the nearer end.
class IParameterControls {
  public:
    virtual ~IParameterControls() = default;
    virtual std::string Text(TParameter field) const = 0;
    virtual void SetText(TParameter field, const std::string& text) = 0;
    // Sliders: the position; MODE: the index of the active page.
    virtual int32_t Position(TParameter parameter) const = 0;
    virtual void SetPosition(TParameter parameter, int32_t position) = 0;
    // Checking one radio button of the skip fixing mode clears the other.
    virtual bool Checked(TParameter parameter) const = 0;
    virtual void SetChecked(TParameter parameter, bool checked) = 0;
};

// The texts the sensitivity slider writes into the two threshold fields at
// position p: (p / 100 as a 32-bit float)^4.4 × 0.05 and p / 100 × 0.5.
struct TSensitivityTexts {
    std::string CheckSampleDifference;
    std::string ForwardCheckSampleSumDifference;
};
TSensitivityTexts SensitivityTexts(int32_t position, std::string_view decimalSeparator);

// "Reset All Settings To Default": the sensitivity back to 100, then the
// eleven numeric fields. The rest stays as it is.
void ResetToDefaults(IParameterControls& controls, std::string_view decimalSeparator);

TPage ActivePage(const IParameterControls& controls);
void SetActivePage(IParameterControls& controls, TPage page);

// A field's number as the commands read it (TReadAs). Throws ConversionError.
double FloatParameter(const IParameterControls& controls, TParameter field,
                      std::string_view decimalSeparator);
int32_t IntegerParameter(const IParameterControls& controls, TParameter field);

// A press on the field's spin button: the text converted, the step added or
// subtracted, the result written back.
void SpinUp(IParameterControls& controls, TParameter field, std::string_view decimalSeparator);
void SpinDown(IParameterControls& controls, TParameter field, std::string_view decimalSeparator);

// The parameters without a window: the state of the window's controls right
// after start, with the controls' own rules (the sensitivity slider writes
// the two threshold fields, the radio buttons clear each other).
class TParameterSet final : public IParameterControls {
  public:
    explicit TParameterSet(std::string decimalSeparator = ".");

    std::string Text(TParameter field) const override;
    void SetText(TParameter field, const std::string& text) override;
    int32_t Position(TParameter parameter) const override;
    void SetPosition(TParameter parameter, int32_t position) override;
    bool Checked(TParameter parameter) const override;
    void SetChecked(TParameter parameter, bool checked) override;

    // "All channels at once" can be changed only while reconstruction is
    // the skip fixing mode.
    bool AllChannelsAtOnceEnabled() const;
    const std::string& DecimalSeparator() const { return FDecimalSeparator; }

  private:
    std::string FDecimalSeparator;
    std::array<std::string, ParameterCount> FTexts;
    std::array<int32_t, ParameterCount> FPositions{};
    std::array<bool, ParameterCount> FChecked{};
};

}  // namespace vm
