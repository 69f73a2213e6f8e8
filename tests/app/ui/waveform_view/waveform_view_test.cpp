/*
 * Drives the real waveform view and detection browser through button clicks, field edits and
 * synthetic mouse and wheel events, then compares the session, the labels and the drawn pixels.
 * Most tests start from Loaded, which holds a two-channel recording with two detections on the
 * first channel, shown whole in an image 1000 pixels wide. A click changes the session's
 * DistortionIndex, the browser moves the viewport and fills the labels, and the boundary lines are
 * read back from the picture. The platform variable is set during static initialization, before
 * the first host creates the application object.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QWheelEvent>
#include <set>

#include "app/settings/number_text.h"
#include "app/view/picture.h"
#include "browsing_host.h"
#include "view_fixture.h"

namespace {

// Headless, also where a display is at hand.
const int kHeadless = setenv("QT_QPA_PLATFORM", "offscreen", 1);

using vm::TPage;

// Finds the boundary lines: columns whose pixels all have the marker colour from top to bottom.
// One pixel of another colour rules a column out, and a picture of no height has no lines.
std::set<int> LineColumns(const vm::draw::Bitmap32& b) {
    std::set<int> columns;
    for (int x = 0; x < b.Width(); ++x) {
        bool full = b.Height() > 0;
        for (int y = 0; y < b.Height() && full; ++y) full = b.Pixel(x, y) == vm::MarkerColor;
        if (full) columns.insert(x);
    }
    return columns;
}

// One wheel notch is a delta of 120, and a positive one zooms in. sendEvent delivers before it
// returns, so the state can be checked at once.
void SendWheel(QWidget* image, int x, int delta) {
    QWheelEvent e(QPointF(x, 10), image->mapToGlobal(QPointF(x, 10)), QPoint(), QPoint(0, delta),
                  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(image, &e);
}

// A release reports no held button, because Qt gives the buttons as they are after the event.
void SendMouse(QWidget* image, QEvent::Type type, int x, int y) {
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(x, y), image->mapToGlobal(QPointF(x, y)), Qt::LeftButton, held,
                  Qt::NoModifier);
    QApplication::sendEvent(image, &e);
}

// The members depend on their order: the session is made from the samples, and the host needs the
// session during both construction and destruction.
struct Loaded {
    std::vector<float> samples = vmtest::Music(200'000);
    std::unique_ptr<vm::TSession> session =
        vmtest::ViewDocument({samples, vmtest::Music(200'000, 2)});
    vmtest::BrowsingHost host{*session, 1000, 200};
    Loaded() {
        auto& list = *session->CurrentFile->Streams[0]->Distortions;
        list.Add({50'000, 0.5f, 50'200, 0.5f});  // values that are not the samples there
        list.Add({120'000, 0, 123'000, 0});
        host.view->ResetView(200'000);
    }
};

TEST(WaveformView, WithoutDocumentThePanelShowsItsCaption) {
    vm::TSession session;
    // An empty file is enough to build the channel selectors; it is dropped again below to reach
    // the state without a document.
    session.CurrentFile = std::make_unique<vm::TVorimendFile>();
    vmtest::BrowsingHost host(session, 400, 100);
    session.CurrentFile.reset();
    host.view->UpdateGraphono();
    auto* panel = host.view->findChild<QLabel*>("Panel1");
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->text(), "No audio file loaded.");
    EXPECT_TRUE(host.view->findChild<QWidget*>("Image1"));
    EXPECT_TRUE(host.view->findChild<QScrollBar*>("ScrollBar1"));
    EXPECT_TRUE(host.view->Picture().Empty());
    host.browser->Next();
    EXPECT_EQ(host.messages, std::vector<std::string>{vm::NoAudioFileText});
}

TEST(WaveformView, NextShowsTheDetectionAndStoresItsSamples) {
    Loaded l;
    auto& c = l.host.controls;
    c.ButtonNextDistortion->click();
    const auto& state = l.host.view->Viewport().State();
    // The detection's centre is 50,100 and the view holds 1000 samples at one per pixel, so it
    // starts at 50,100 - 500 = 49,600. The lines then fall at columns 50,000 - 49,600 = 400 and
    // 50,200 - 49,600 = 600.
    EXPECT_EQ(state.ViewStartSample, 49'600);
    EXPECT_EQ(state.ViewSamples, 1000);
    EXPECT_EQ(c.Label15->text(), "Index: 1/2");
    EXPECT_EQ(c.Edit10->text(), "50000");
    EXPECT_EQ(c.Edit11->text(), "50200");
    EXPECT_EQ(c.LabelLengthValue->text(), "4.5 ms / 200 samples");
    EXPECT_EQ(c.LabelTresholdValue->text(), "N/A");
    // The record was added with 0.5 at both ends; showing it has replaced these with the channel's
    // own samples.
    const vm::TSamplePoints r = l.session->CurrentFile->Streams[0]->Distortions->Get(0);
    EXPECT_EQ(r.PositionStartValue, l.samples[50'000]);
    EXPECT_EQ(r.PositionEndValue, l.samples[50'200]);
    EXPECT_EQ(LineColumns(l.host.view->Picture()), (std::set<int>{400, 600}));
    EXPECT_TRUE(l.host.messages.empty());

    // The 3000-sample detection at four samples per pixel; then Next on the
    // last record changes nothing.
    c.ButtonNextDistortion->click();
    EXPECT_EQ(state.ViewStartSample, 119'500);
    EXPECT_EQ(state.ViewSamples, 4000);
    const QString label = c.Label15->text(), length = c.LabelLengthValue->text();
    // A copy, because state is a reference that follows the viewport and would compare equal to
    // itself.
    const auto before = state;
    c.ButtonNextDistortion->click();
    EXPECT_EQ(l.session->DistortionIndex, 1);
    EXPECT_EQ(state.ViewStartSample, before.ViewStartSample);
    EXPECT_EQ(state.Zoom, before.Zoom);
    EXPECT_EQ(c.Label15->text(), label);
    EXPECT_EQ(c.LabelLengthValue->text(), length);
}

TEST(WaveformView, BoundaryFieldMovesTheLineAndRefreshesTheLabels) {
    Loaded l;
    auto& c = l.host.controls;
    c.ButtonNextDistortion->click();
    // Setting the text is enough to trigger the change; the field needs no focus or Enter key.
    c.Edit10->setText(
        QString::fromStdString(vm::SpinIntegerText(c.Edit10->text().toStdString(), 10)));
    const vm::TSamplePoints r = l.session->CurrentFile->Streams[0]->Distortions->Get(0);
    EXPECT_EQ(r.PositionStart, 50'010);
    EXPECT_EQ(r.PositionStartValue, l.samples[50'010]);
    // 50,200 - 50,010 leaves 190 samples, 4.3 ms at 44,100 a second. The view stays where it was,
    // so the line moves by the same 10 columns.
    EXPECT_EQ(c.LabelLengthValue->text(), "4.3 ms / 190 samples");
    EXPECT_EQ(LineColumns(l.host.view->Picture()), (std::set<int>{410, 600}));

    c.Edit11->setText("999999999");  // beyond the channel: kept to its last sample
    EXPECT_EQ(c.Edit11->text(), "199999");
    EXPECT_EQ(l.session->CurrentFile->Streams[0]->Distortions->Get(0).PositionEnd, 199'999);
    EXPECT_EQ(l.host.errors, 0);
}

TEST(WaveformView, ChannelSelectorsStayInStepAndThePageSetsTheButtons) {
    Loaded l;
    auto& c = l.host.controls;
    c.ButtonNextDistortion->click();
    c.PageControl->setCurrentIndex(int(TPage::SkipSilencesFixer));
    EXPECT_EQ(c.Button4->text(), "Fix these 2 skips");
    EXPECT_EQ(c.Button2->text(), "Fix all detected skips");
    // A mark set by hand, to show that the channel change rewrites the label of the active page
    // and leaves the other page's label alone.
    c.Label33->setText("Index: 1/2");
    c.ComboBoxChannelSkips->setCurrentIndex(1);
    EXPECT_EQ(c.Label33->text(), "Index: 0/0");
    EXPECT_EQ(c.Label15->text(), "Index: 1/2");
    EXPECT_EQ(c.ComboBoxChannel->currentIndex(), 1);
    EXPECT_EQ(l.session->SelectedChannel, 1);
    // An index belongs to one channel's list, so changing the channel clears the selection.
    EXPECT_EQ(l.session->DistortionIndex, -1);
    c.PageControl->setCurrentIndex(int(TPage::DistortionsFixer));
    EXPECT_EQ(c.Button4->text(), "Fix this distortion");
}

TEST(WaveformView, WheelAndDragZoomAndTheScrollBarScrolls) {
    Loaded l;
    QWidget* image = l.host.view->Image();
    const auto& state = l.host.view->Viewport().State();
    // The whole file is already visible at zoom 1, so zooming out has no effect.
    SendWheel(image, 500, -120);
    EXPECT_EQ(state.Zoom, 1.0);
    SendWheel(image, 500, 120);
    EXPECT_DOUBLE_EQ(state.Zoom, 1.25);

    // Back to zoom 1, so that the drag's result does not include the wheel's 1.25.
    l.host.view->ResetView(200'000);
    SendMouse(image, QEvent::MouseButtonPress, 300, 150);
    SendMouse(image, QEvent::MouseMove, 300, 50);
    SendMouse(image, QEvent::MouseButtonRelease, 300, 50);
    EXPECT_DOUBLE_EQ(state.Zoom, 6.0);
    EXPECT_EQ(l.host.view->Picture().Width(), 1000);

    QScrollBar* bar = l.host.view->ScrollBar();
    // The bar's full length is 10,000 units times the zoom, less the 10,000 on view. At zoom 6 the
    // value 30,000 is half of 60,000, hence sample 100,000 of 200,000, and the view holds 200,000
    // / 6 = 33,333 samples. At zoom 1 nothing is left to scroll.
    EXPECT_EQ(bar->maximum(), 60'000 - 10'000);
    bar->setValue(30'000);
    EXPECT_EQ(state.ViewStartSample, 100'000);
    EXPECT_EQ(state.ViewSamples, 33'333);

    l.host.view->ResetView(200'000);
    EXPECT_EQ(bar->maximum(), 0);
    EXPECT_EQ(state.ViewStartSample, 0);
}

}  // namespace
