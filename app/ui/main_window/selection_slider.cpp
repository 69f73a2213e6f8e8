#include "app/ui/main_window/selection_slider.h"

#include <QPainter>
#include <QStyleOptionSlider>
#include <algorithm>

namespace vm::ui {

TSelectionSlider::TSelectionSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {}

void TSelectionSlider::SetSelection(int start, int end) {
    if (start == FSelStart && end == FSelEnd) return;
    FSelStart = start;
    FSelEnd = end;
    update();
}

void TSelectionSlider::paintEvent(QPaintEvent*) {
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect groove =
        style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    const QRect handle =
        style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);

    // The handle's centre for a position: where the selection's ends go, so
    // the range reaches exactly to the handle standing at either end.
    const int span = groove.width() - handle.width();
    auto centre = [&](int value) {
        return groove.left() + handle.width() / 2 +
               QStyle::sliderPositionFromValue(minimum(), maximum(), value, span);
    };

    // A channel in the middle of the groove, a third of the handle's height,
    // sunken as a field is; some styles fill their own groove up to the
    // handle, which would hide the range.
    const int channelHeight = std::max(4, handle.height() / 3);
    const QRect channel(groove.left() + handle.width() / 2 - 2,
                        groove.center().y() - channelHeight / 2 + 1, span + 4, channelHeight);
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Dark));
    painter.setBrush(palette().color(QPalette::Base));
    painter.drawRect(channel.adjusted(0, 0, -1, -1));
    const int from = std::clamp(std::min(FSelStart, FSelEnd), minimum(), maximum());
    const int to = std::clamp(std::max(FSelStart, FSelEnd), minimum(), maximum());
    if (from < to) {
        painter.fillRect(QRect(QPoint(centre(from), channel.top() + 1),
                               QPoint(centre(to), channel.bottom() - 1)),
                         palette().color(QPalette::Highlight));
    }
    painter.end();

    option.subControls = QStyle::SC_SliderTickmarks | QStyle::SC_SliderHandle;
    QPainter styled(this);
    style()->drawComplexControl(QStyle::CC_Slider, &option, &styled, this);
}

}  // namespace vm::ui
