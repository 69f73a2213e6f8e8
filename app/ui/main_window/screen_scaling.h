// Scaling the windows for the screen. The program scales its windows itself
// (Qt's own scaling is turned off before the application object exists), so
// every size is designed at 96 dots per inch and multiplied by ScreenDPI / 96.
#pragma once

#include <cstdint>

class QWidget;

namespace vm::ui {

inline constexpr uint32_t DesignDPI = 96;

// a × b / c, rounded half away from zero, as the platform's integer
// multiply-divide rounds; 0 for c = 0.
int32_t MulDiv(int32_t a, int32_t b, int32_t c);

// Turns off Qt's own scaling for the screen; to be called before the
// QApplication is constructed.
void DisableToolkitScaling();

// The first screen's DPI: the smaller of its horizontal and vertical values,
// or the vertical one when the horizontal is 0; 96 without a screen.
uint32_t DetermineScreenDPI();

// The DPI the program scales by, set once at start.
uint32_t ScreenDPI();
void SetScreenDPI(uint32_t dpi);

// The largest DPI, at most `dpi`, at which a form of width × height pixels
// fits a monitor of monitorWidth × monitorHeight with 48 pixels left free at
// the bottom.
uint32_t FitDPI(int32_t width, int32_t height, uint32_t dpi, int32_t monitorWidth,
                int32_t monitorHeight);
// The same for a form on the monitor under the mouse pointer.
uint32_t FitDPIToMonitor(const QWidget& form, uint32_t dpi);

// Scales the form's size and every control in it, with their fonts, by
// num / den.
void ScaleBy(QWidget& form, int32_t num, int32_t den);

// 96: nothing happens. Otherwise the form is scaled to the DPI at which it
// fits the monitor under the mouse pointer and centred on that screen.
// Returns the DPI applied.
uint32_t ScaleFormToScreen(QWidget& form, uint32_t dpi);

}  // namespace vm::ui
