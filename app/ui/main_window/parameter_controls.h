// The parameters as the form's controls hold them: IParameterControls over
// the fields, sliders, radio buttons, check box and page control. Setting a
// value the control already has runs nothing; a real change emits the
// control's change signal, and the form's change handling runs from there,
// whoever made the change.
#pragma once

#include "app/settings/parameters.h"
#include "app/ui/main_window/main_window.h"

namespace vm::ui {

class TFormParameterControls final : public IParameterControls {
  public:
    explicit TFormParameterControls(const TFormControls& controls) : FControls(controls) {}

    std::string Text(TParameter field) const override;
    void SetText(TParameter field, const std::string& text) override;
    int32_t Position(TParameter parameter) const override;
    void SetPosition(TParameter parameter, int32_t position) override;
    bool Checked(TParameter parameter) const override;
    void SetChecked(TParameter parameter, bool checked) override;

  private:
    const TFormControls& FControls;
};

}  // namespace vm::ui
