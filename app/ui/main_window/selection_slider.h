// A horizontal slider that also shows a highlighted range on its groove, as
// the sensitivity slider marks the stretch between its centre and its
// position. Qt's slider has no such range, so the groove is drawn here and
// the style draws the ticks and the handle over it.
#pragma once

#include <QSlider>

namespace vm::ui {

class TSelectionSlider final : public QSlider {
  public:
    explicit TSelectionSlider(QWidget* parent);

    // The highlighted range in slider positions; an empty range (start equal
    // to end) highlights nothing.
    void SetSelection(int start, int end);
    int SelStart() const { return FSelStart; }
    int SelEnd() const { return FSelEnd; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    int FSelStart = 0;
    int FSelEnd = 0;
};

}  // namespace vm::ui
