#include "app/ui/waveform_view/waveform_view.h"

#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <stdexcept>

#include "app/view/picture.h"

namespace vm::ui {

// The image: paints the picture at its top-left corner and turns mouse and
// wheel input into the view's drag and zoom. The toolkit already delivers
// wheel turns to the widget under the pointer, focus or not, so the image
// needs no forwarding from the window.
class TWaveformImage final : public QWidget {
  public:
    TWaveformImage(TWaveformView& view, QWidget* parent) : QWidget(parent), FView(view) {
        setObjectName("Image1");
        setFocusPolicy(Qt::NoFocus);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        const draw::Bitmap32& picture = FView.FPicture;
        if (picture.Empty()) return;
        // Shown like a screen bitmap: without its alpha.
        const QImage image(reinterpret_cast<const uchar*>(picture.Pixels()), picture.Width(),
                           picture.Height(), picture.Width() * 4, QImage::Format_RGB32);
        QPainter(this).drawImage(0, 0, image);
    }
    void mousePressEvent(QMouseEvent* e) override {
        FView.FViewport.MouseDown(int32_t(e->position().x()), int32_t(e->position().y()));
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        FView.FViewport.MouseMove(int32_t(e->position().x()), int32_t(e->position().y()), width());
    }
    void mouseReleaseEvent(QMouseEvent*) override { FView.FViewport.MouseUp(); }
    void wheelEvent(QWheelEvent* e) override {
        const int delta = e->angleDelta().y();
        if (!FView.FSession.CurrentFile || delta == 0) {
            e->ignore();
            return;
        }
        FView.FViewport.Wheel(delta, int32_t(e->position().x()), width());
        e->accept();
    }

  private:
    TWaveformView& FView;
};

TWaveformView::TWaveformView(TSession& session, const IParameterControls& controls, QWidget* parent)
    : QWidget(parent),
      FSession(session),
      FControls(controls),
      FViewport([this] { UpdateGraphono(); }),
      FPanel(new QLabel("No audio file loaded.", this)),
      FImage(new TWaveformImage(*this, FPanel)),
      FScrollBar(new QScrollBar(Qt::Horizontal, this)) {
    setObjectName("WaveformView");
    FPanel->setObjectName("Panel1");
    FPanel->setAlignment(Qt::AlignCenter);
    FPanel->setFrameShape(QFrame::StyledPanel);
    FPanel->setFrameShadow(QFrame::Sunken);
    FPanel->setMinimumSize(1, 1);
    auto* panelLayout = new QVBoxLayout(FPanel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->addWidget(FImage);
    FScrollBar->setObjectName("ScrollBar1");
    FScrollBar->setFocusPolicy(Qt::NoFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(FPanel, 1);
    layout->addWidget(FScrollBar);

    FShowMessage = [this](const Message& message) {
        QMessageBox::information(window(), window()->windowTitle(),
                                 QString::fromStdString(message.text));
    };
    FReportError = [this](std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            QMessageBox::critical(window(), window()->windowTitle(), QString::fromUtf8(e.what()));
        }
    };
    connect(FScrollBar, &QScrollBar::valueChanged, this, [this](int value) {
        if (FSyncing) return;
        FViewport.SetPosition(value);
        // The change handling may have corrected the position.
        SyncScrollBar();
    });
    SyncScrollBar();
}

TWaveformView::~TWaveformView() = default;

void TWaveformView::SetMessageHandler(std::function<void(const Message&)> handler) {
    FShowMessage = std::move(handler);
}

void TWaveformView::SetErrorHandler(std::function<void(std::exception_ptr)> handler) {
    FReportError = std::move(handler);
}

QWidget* TWaveformView::Image() const {
    return FImage;
}

int32_t TWaveformView::ImageWidth() const {
    return FImage->width();
}

void TWaveformView::SyncScrollBar() {
    // The toolkit's scroll bar ends where the page's left edge can go; the
    // view's maximum counts to the page's right edge.
    FSyncing = true;
    const int32_t page = TWaveformViewport::PageSize;
    const int32_t last = std::max(FViewport.Maximum() - page, 0);
    FScrollBar->setRange(0, last);
    FScrollBar->setPageStep(page);
    FScrollBar->setSingleStep(TWaveformViewport::ArrowStep);
    FScrollBar->setValue(std::min(FViewport.Position(), last));
    FSyncing = false;
}

void TWaveformView::ResetView(int64_t totalSamples) {
    FViewport.Reset(totalSamples);
    SyncScrollBar();
    UpdateGraphono();
}

void TWaveformView::UpdateGraphono() {
    SyncScrollBar();
    // An image without pixels (the form not laid out yet) has nothing to ask
    // the picture library for.
    if (!FSession.CurrentFile || FImage->width() < 1 || FImage->height() < 1) return;
    TRedrawOutcome outcome = vm::UpdateGraphono({FSession, FControls, FViewport.State()},
                                                FImage->width(), FImage->height());
    for (const Message& message : outcome.messages) FShowMessage(message);
    if (outcome.replaced) {
        FPicture = std::move(outcome.picture);
        FImage->repaint();
    }
    if (outcome.error) FReportError(outcome.error);
}

void TWaveformView::ClearPicture() {
    FPicture = draw::Bitmap32();
    FImage->repaint();
}

}  // namespace vm::ui
