// The waveform view: the panel `Panel1`, which shows "No audio file loaded."
// while there is no picture, the image `Image1` filling it, and under them
// the scroll bar `ScrollBar1`. What it shows and how it moves is decided in
// app/view; this widget draws the picture, passes mouse, wheel and scroll
// bar input on and shows the messages.
#pragma once

#include <QWidget>
#include <exception>
#include <functional>

#include "app/document/session.h"
#include "app/settings/parameters.h"
#include "app/view/viewport.h"
#include "platform/draw/bitmap32.h"
#include "vorimend/outcome.h"

class QLabel;
class QScrollBar;

namespace vm::ui {

class TWaveformImage;

class TWaveformView final : public QWidget {
  public:
    TWaveformView(TSession& session, const IParameterControls& controls, QWidget* parent = nullptr);
    ~TWaveformView() override;

    // How boxes and errors reach the user; by default message boxes. Tests
    // and the form put their own in.
    void SetMessageHandler(std::function<void(const Message&)> handler);
    void SetErrorHandler(std::function<void(std::exception_ptr)> handler);

    // A file was loaded: the whole of it at zoom 1, then drawn.
    void ResetView(int64_t totalSamples);
    // Redraws from the document, the view and the selection.
    void UpdateGraphono();
    // A failed load: no picture, the panel's caption shows again.
    void ClearPicture();

    TWaveformViewport& Viewport() { return FViewport; }
    const draw::Bitmap32& Picture() const { return FPicture; }
    QWidget* Image() const;
    QScrollBar* ScrollBar() const { return FScrollBar; }
    int32_t ImageWidth() const;

  private:
    friend class TWaveformImage;
    void SyncScrollBar();

    TSession& FSession;
    const IParameterControls& FControls;
    TWaveformViewport FViewport;
    draw::Bitmap32 FPicture;
    QLabel* FPanel;
    TWaveformImage* FImage;
    QScrollBar* FScrollBar;
    bool FSyncing = false;
    std::function<void(const Message&)> FShowMessage;
    std::function<void(std::exception_ptr)> FReportError;
};

}  // namespace vm::ui
