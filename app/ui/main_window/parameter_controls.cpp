/*
 * Reads and writes parameter values directly in the form's widgets, without keeping a copy of
 * them. Three lookups map a parameter to its text field, slider or button, and the getters and
 * setters go through them, except that MODE is the page index of the tab widget. Asking for a kind
 * of control that a parameter does not have throws std::logic_error. The TFormControls object is
 * held by reference, so it must outlive this one.
 */
#include "app/ui/main_window/parameter_controls.h"
#include "app/ui/main_window/selection_slider.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <algorithm>
#include <stdexcept>

namespace vm::ui {

namespace {

// A null entry in Fields marks a parameter without a text field. The parameter's value indexes the
// array unchecked, so it must lie within it.
QLineEdit& FieldOf(const TFormControls& controls, TParameter field) {
    QLineEdit* edit = controls.Fields[size_t(field)];
    if (!edit) throw std::logic_error(std::string(Info(field).Name) + " has no field");
    return *edit;
}

QSlider& SliderOf(const TFormControls& controls, TParameter parameter) {
    if (parameter == TParameter::SENSITIVITY) return *controls.TrackBar1;
    if (parameter == TParameter::FFT_MODULATION) return *controls.TrackBar2;
    throw std::logic_error(std::string(Info(parameter).Name) + " has no slider");
}

QAbstractButton& ButtonOf(const TFormControls& controls, TParameter parameter) {
    switch (parameter) {
        case TParameter::CUT_OUT_SKIPS:
            return *controls.RadioButton5;
        case TParameter::RECONSTRUCT_SKIPPING_PART:
            return *controls.RadioButton6;
        case TParameter::ALL_CHANNELS_AT_ONCE:
            return *controls.CheckBoxReconstructAllChannels;
        default:
            throw std::logic_error(std::string(Info(parameter).Name) + " has no check state");
    }
}

}  // namespace

std::string TFormParameterControls::Text(TParameter field) const {
    return FieldOf(FControls, field).text().toStdString();
}

void TFormParameterControls::SetText(TParameter field, const std::string& text) {
    QLineEdit& edit = FieldOf(FControls, field);
    const QString value = QString::fromStdString(text);
    // setText moves the cursor to the end even when the text is the same, so an equal text leaves
    // the field alone.
    if (edit.text() == value) return;
    edit.setText(value);
    // The field shows the start of a text the program wrote: the digits
    // that matter when fifteen of them do not fit.
    edit.setCursorPosition(0);
}

int32_t TFormParameterControls::Position(TParameter parameter) const {
    if (parameter == TParameter::MODE) return FControls.PageControl->currentIndex();
    return SliderOf(FControls, parameter).value();
}

void TFormParameterControls::SetPosition(TParameter parameter, int32_t position) {
    if (parameter == TParameter::MODE) {
        const TParameterInfo& info = Info(parameter);
        // The tab widget does not clamp an index as a slider clamps its value, so the parameter's
        // own limits are applied here.
        FControls.PageControl->setCurrentIndex(std::clamp(position, info.Minimum, info.Maximum));
        return;
    }
    SliderOf(FControls, parameter).setValue(position);  // clamps to its range
}

bool TFormParameterControls::Checked(TParameter parameter) const {
    return ButtonOf(FControls, parameter).isChecked();
}

void TFormParameterControls::SetChecked(TParameter parameter, bool checked) {
    QAbstractButton& button = ButtonOf(FControls, parameter);
    if (button.isChecked() == checked) return;
    // A radio button of an exclusive pair refuses to be unchecked directly;
    // the parameters file can ask for it, so exclusivity is lifted meanwhile.
    const bool exclusive = button.autoExclusive();
    // Only unchecking needs this: when one radio button is checked, Qt itself unchecks the other.
    if (!checked && exclusive) button.setAutoExclusive(false);
    button.setChecked(checked);
    // Restored at once, so that the user's next click again leaves just one of the pair checked.
    if (!checked && exclusive) button.setAutoExclusive(true);
}

}  // namespace vm::ui
