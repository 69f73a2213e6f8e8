// The start-up hint dialog: the basic steps of a repair, shown once after
// start unless the user switched it off.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

class QCheckBox;
class QPlainTextEdit;
class QPushButton;

namespace vm::ui {

// The lines of the basic steps, as the dialog shows them without a
// "HintBasicSteps.txt" beside the program.
const std::vector<std::string>& BasicStepsLines();

inline constexpr const char* BasicStepsFileName = "HintBasicSteps.txt";

class TFormHintStartup final : public QDialog {
  public:
    // `showStartupHint` is the program's switch; OK and Escape set it to the
    // opposite of "Do not show this dialog again", the close box leaves it.
    // `programFolder` is where "HintBasicSteps.txt" is looked for.
    TFormHintStartup(QWidget* owner, bool& showStartupHint, const std::string& programFolder);

    QCheckBox* CheckBox1() const { return FCheckBox1; }
    QPushButton* ButtonOK() const { return FButtonOK; }
    QPlainTextEdit* Memo1() const { return FMemo1; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void ButtonOKClick();

    bool& FShowStartupHint;
    QCheckBox* FCheckBox1;
    QPushButton* FButtonOK;
    QPlainTextEdit* FMemo1;
};

}  // namespace vm::ui
