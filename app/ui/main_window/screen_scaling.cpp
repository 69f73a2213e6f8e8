/*
 * Picks a DPI for the windows and resizes widget trees by the ratio of that DPI to DesignDPI, with
 * MulDiv rounding the pixel sizes. DetermineScreenDPI reads the screen and SetScreenDPI keeps a
 * value for ScreenDPI, but ScaleFormToScreen works from the DPI passed to it, not from the stored
 * one. It lowers that DPI until the form fits, scales the tree and then centres the form. Scaling
 * multiplies the current sizes, so scaling a form twice compounds the two ratios.
 */
#include "app/ui/main_window/screen_scaling.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vm::ui {

namespace {

// Never 0, because SetScreenDPI stores DesignDPI in place of 0.
uint32_t g_screenDPI = DesignDPI;

QScreen* ScreenUnderMouse() {
    // screenAt returns null when the pointer lies on no screen; the primary screen then stands in.
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    return screen ? screen : QGuiApplication::primaryScreen();
}

QRect Scaled(const QRect& r, int32_t num, int32_t den) {
    return {MulDiv(r.x(), num, den), MulDiv(r.y(), num, den), MulDiv(r.width(), num, den),
            MulDiv(r.height(), num, den)};
}

void ScaleFont(QWidget& widget, int32_t num, int32_t den) {
    // Only fonts a control set itself; the others follow their parent's.
    if (!widget.testAttribute(Qt::WA_SetFont)) return;
    QFont font = widget.font();
    // pixelSize is -1 for a font set in points; such a font keeps its size.
    if (font.pixelSize() > 0) {
        font.setPixelSize(std::max(1, MulDiv(font.pixelSize(), num, den)));
        widget.setFont(font);
    }
}

// A size limit scaled, leaving "no limit" as it is.
int ScaledLimit(int value, int32_t num, int32_t den) {
    // Scaling QWIDGETSIZE_MAX down would turn "no limit" into a real limit.
    return value >= QWIDGETSIZE_MAX ? value : MulDiv(value, num, den);
}

void ScaleLimits(QWidget& widget, int32_t num, int32_t den) {
    widget.setMinimumSize(ScaledLimit(widget.minimumWidth(), num, den),
                          ScaledLimit(widget.minimumHeight(), num, den));
    widget.setMaximumSize(ScaledLimit(widget.maximumWidth(), num, den),
                          ScaledLimit(widget.maximumHeight(), num, den));
}

void ScaleTree(QWidget& widget, int32_t num, int32_t den) {
    ScaleFont(widget, num, den);
    for (QObject* child : widget.children()) {
        auto* control = qobject_cast<QWidget*>(child);
        // Child windows have their own place on the screen, so they and everything inside them are
        // left out.
        if (!control || control->isWindow()) continue;
        // Taken before the limits change, since a new minimum or maximum can resize the control at
        // once and its size would then be scaled twice.
        const QRect scaled = Scaled(control->geometry(), num, den);
        ScaleLimits(*control, num, den);
        control->setGeometry(scaled);
        ScaleTree(*control, num, den);
    }
}

}  // namespace

int32_t MulDiv(int32_t a, int32_t b, int32_t c) {
    if (c == 0) return 0;
    // Rounding works on magnitudes and the sign is put back last, because integer division cuts
    // toward zero. For 5 × 144 / 96, (720 + 48) / 96 gives 8 for the exact 7.5, and -5 gives -8.
    // The 64-bit product cannot overflow.
    const int64_t product = int64_t(a) * b;
    const int64_t half = std::llabs(c) / 2;
    const bool negative = (product < 0) != (c < 0);
    const int64_t magnitude = (std::llabs(product) + half) / std::llabs(c);
    return int32_t(negative ? -magnitude : magnitude);
}

void DisableToolkitScaling() {
    // Qt 6 always scales for the screen unless told otherwise here; two
    // scalings on top of each other would make everything twice too big.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::Round);
}

uint32_t DetermineScreenDPI() {
    const auto screens = QGuiApplication::screens();
    if (screens.isEmpty()) return DesignDPI;
    const QScreen& first = *screens.first();
    const auto horizontal = uint32_t(std::lround(first.logicalDotsPerInchX()));
    const auto vertical = uint32_t(std::lround(first.logicalDotsPerInchY()));
    if (horizontal != 0) return std::min(horizontal, vertical);
    return vertical ? vertical : DesignDPI;
}

uint32_t ScreenDPI() {
    return g_screenDPI;
}
void SetScreenDPI(uint32_t dpi) {
    g_screenDPI = dpi ? dpi : DesignDPI;
}

uint32_t FitDPI(int32_t width, int32_t height, uint32_t dpi, int32_t monitorWidth,
                int32_t monitorHeight) {
    // A form without a size would lead to a division by zero below.
    if (width <= 0 || height <= 0) return dpi;
    if (MulDiv(width, int32_t(dpi), DesignDPI) <= monitorWidth &&
        MulDiv(height, int32_t(dpi), DesignDPI) <= monitorHeight - 48)
        return dpi;
    // Cut down, not rounded, so the form does not outgrow the monitor. A 1200 × 900 form at 192
    // DPI on a 1920 × 1080 monitor gets 153 by width and 110 by height (1032 / 900 × 96), so 110
    // is returned.
    const double byWidth = std::trunc(double(monitorWidth) / width * 96);
    const double byHeight = std::trunc(double(monitorHeight - 48) / height * 96);
    // The floor of 1 also covers a monitor under 48 pixels high, where byHeight is negative and
    // could not be converted to unsigned.
    return uint32_t(std::max(1.0, std::min(byWidth, byHeight)));
}

uint32_t FitDPIToMonitor(const QWidget& form, uint32_t dpi) {
    const QRect monitor = ScreenUnderMouse()->geometry();
    return FitDPI(form.width(), form.height(), dpi, monitor.width(), monitor.height());
}

void ScaleBy(QWidget& form, int32_t num, int32_t den) {
    if (num == den) return;
    // Computed first, because the new limits set below can already resize the form.
    const QSize size(MulDiv(form.width(), num, den), MulDiv(form.height(), num, den));
    ScaleTree(form, num, den);
    ScaleLimits(form, num, den);
    form.resize(size);
}

uint32_t ScaleFormToScreen(QWidget& form, uint32_t dpi) {
    if (dpi == DesignDPI) return DesignDPI;
    const uint32_t fitted = FitDPIToMonitor(form, dpi);
    ScaleBy(form, int32_t(fitted), DesignDPI);
    const QRect screen = ScreenUnderMouse()->geometry();
    // Uses the form's size after scaling, so this has to follow ScaleBy.
    form.move(screen.center() - QPoint(form.width() / 2, form.height() / 2));
    return fitted;
}

}  // namespace vm::ui
