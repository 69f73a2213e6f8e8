// A pair of small up and down buttons beside a field, as one control.
#pragma once

#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

namespace vm::ui {

// The layout stacks the two halves without gaps. Both are children of this widget, which deletes
// them; the pointers are public so that the owner can connect to their clicks.
class TSpinButton final : public QWidget {
  public:
    explicit TSpinButton(QWidget* parent) : QWidget(parent) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        UpButton = NewHalf(Qt::UpArrow);
        DownButton = NewHalf(Qt::DownArrow);
        layout->addWidget(UpButton);
        layout->addWidget(DownButton);
    }
    QToolButton* UpButton;
    QToolButton* DownButton;

  private:
    QToolButton* NewHalf(Qt::ArrowType arrow) {
        auto* button = new QToolButton(this);
        button->setArrowType(arrow);
        // Holding a half down repeats its clicks.
        button->setAutoRepeat(true);
        // Keyboard focus stays where it was when a half is clicked.
        button->setFocusPolicy(Qt::NoFocus);
        // With size hints ignored, the halves share whatever height the control is given.
        button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        return button;
    }
};

}  // namespace vm::ui
