/*
 * Connects the browsing controls to the session: user input changes the selected detection, its
 * boundaries or the channel, and the results are written back to labels, fields and the waveform.
 * Next and Previous run through Step, which moves the session's selection and lets Show present
 * it. Show fills the boundary fields, and their change signals lead into BoundaryChange just as
 * typing does. Step and BoundaryChange hand exceptions to the error handler. The session,
 * parameters and view are held by reference and must outlive this object.
 */
#include "app/ui/waveform_view/detection_browser.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSignalBlocker>
#include <QTabWidget>

#include "app/settings/number_text.h"
#include "app/ui/waveform_view/waveform_view.h"
#include "app/view/browsing.h"

namespace vm::ui {

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

TDetectionBrowser::TDetectionBrowser(TSession& session, const IParameterControls& parameters,
                                     TWaveformView& view, const TBrowsingControls& controls,
                                     std::string decimalSeparator, QObject* parent)
    : QObject(parent),
      FSession(session),
      FParameters(parameters),
      FView(view),
      FC(controls),
      FDecimalSeparator(std::move(decimalSeparator)) {
    // The window is looked up for each message, so the box belongs to the form that holds the view
    // at that time.
    FShowMessage = [this](const Message& message) {
        QMessageBox::information(FView.window(), FView.window()->windowTitle(), Q(message.text));
    };
    FReportError = [this](std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            QMessageBox::critical(FView.window(), FView.window()->windowTitle(),
                                  QString::fromUtf8(e.what()));
        }
    };
    for (QAbstractButton* next : {FC.ButtonNextDistortion, FC.Button12})
        connect(next, &QAbstractButton::clicked, this, [this] { Next(); });
    for (QAbstractButton* previous : {FC.ButtonPreviousDistortion, FC.Button13})
        connect(previous, &QAbstractButton::clicked, this, [this] { Previous(); });
    // textChanged, unlike textEdited, also fires for text set by the program, and Show relies on
    // that.
    connect(FC.Edit10, &QLineEdit::textChanged, this, [this] { BoundaryChange(true); });
    connect(FC.Edit11, &QLineEdit::textChanged, this, [this] { BoundaryChange(false); });
    for (QComboBox* box : {FC.ComboBoxChannel, FC.ComboBoxChannelSkips})
        connect(box, &QComboBox::currentIndexChanged, this, [this, box] { ChannelChange(box); });
    connect(FC.PageControl, &QTabWidget::currentChanged, this, [this] { PageChange(); });
}

// The handler must not be empty: it is called without a check, and an empty std::function throws
// std::bad_function_call. The same holds for SetErrorHandler.
void TDetectionBrowser::SetMessageHandler(std::function<void(const Message&)> handler) {
    FShowMessage = std::move(handler);
}

void TDetectionBrowser::SetErrorHandler(std::function<void(std::exception_ptr)> handler) {
    FReportError = std::move(handler);
}

QLabel* TDetectionBrowser::ActiveIndexLabel() const {
    return ActivePage(FParameters) == TPage::SkipSilencesFixer ? FC.Label33 : FC.Label15;
}

void TDetectionBrowser::Next() {
    Step(true);
}

void TDetectionBrowser::Previous() {
    Step(false);
}

// Moves the selection one detection on or back. The message, if there is one, is shown before the
// view moves, and the outcome decides separately whether Show runs. Everything is caught because
// this runs from Qt signal handlers, and exceptions must not pass through Qt's event loop.
void TDetectionBrowser::Step(bool next) {
    try {
        const TStepOutcome outcome = next ? NextDetection(FSession) : PreviousDetection(FSession);
        if (outcome.message.shown()) FShowMessage(outcome.message);
        if (outcome.show) Show();
    } catch (...) {
        FReportError(std::current_exception());
    }
}

// Needs a loaded file and a selected channel with detections. A channel index out of range makes
// at() throw, which Step reports.
void TDetectionBrowser::Show() {
    const TVorimendStream& stream =
        *FSession.CurrentFile->Streams.at(size_t(FSession.SelectedChannel));
    // A copy, because writing Edit10 below can run BoundaryChange and alter the stored record
    // before PositionEnd is read from it.
    const TSamplePoints record = stream.Distortions->Get(FSession.DistortionIndex);
    TWaveformViewport& viewport = FView.Viewport();
    const TShowGeometry g = ShowGeometry(record, FView.ImageWidth(), viewport.State().TotalSamples,
                                         viewport.MaximumZoom());
    // The session counts detections from 0 and the label from 1, so index 0 of 12 is passed on as
    // 1 and 12.
    ActiveIndexLabel()->setText(
        Q(IndexText(int64_t(FSession.DistortionIndex) + 1, stream.Distortions->Count())));
    DisplayDistortionInformation();
    viewport.ShowRange(g.ViewStartSample, g.ViewSamples, g.Zoom);
    // Redrawing cannot be left to the fields: if both already hold these positions, they send no
    // change signal.
    FView.UpdateGraphono();
    // Each field whose text changes stores the record again with the samples
    // at its boundaries and redraws.
    FC.Edit10->setText(Q(IntegerText(record.PositionStart)));
    FC.Edit11->setText(Q(IntegerText(record.PositionEnd)));
}

// Fetches the record from the session on each call, so after a boundary change the labels show
// what was stored, not what was typed.
void TDetectionBrowser::DisplayDistortionInformation() {
    const TVorimendStream& stream =
        *FSession.CurrentFile->Streams.at(size_t(FSession.SelectedChannel));
    const TSamplePoints& record = stream.Distortions->Get(FSession.DistortionIndex);
    const TDistortionInformation info =
        DistortionInformation(*FSession.CurrentFile, record, FDecimalSeparator);
    FC.LabelStartValue->setText(Q(info.Start));
    FC.LabelEndValue->setText(Q(info.End));
    FC.LabelLengthValue->setText(Q(info.Length));
    FC.LabelTresholdValue->setText(Q(NotSilentText(FSession, FParameters, FDecimalSeparator)));
}

void TDetectionBrowser::BoundaryChange(bool start) {
    QLineEdit* field = start ? FC.Edit10 : FC.Edit11;
    try {
        const auto stored = ChangeBoundary(FSession, start ? TBoundary::Start : TBoundary::End,
                                           field->text().toStdString());
        // Without a stored value, the typed text, the labels and the picture stay as they are.
        if (!stored) return;
        // A boundary outside the channel was kept inside it: the field shows
        // what was stored, without running this handling again.
        const QString text = Q(IntegerText(*stored));
        // Rewriting an equal text would throw the cursor to the end while the user types. If
        // 999999 was typed and 48000 stored, the field changes to 48000.
        if (field->text() != text) {
            const QSignalBlocker blocker(field);
            field->setText(text);
        }
        DisplayDistortionInformation();
        FView.UpdateGraphono();
    } catch (...) {
        FReportError(std::current_exception());
    }
}

// Keeps the selectors of both pages on the same channel. The index label updated is the one on the
// page of the selector that changed.
void TDetectionBrowser::ChannelChange(QComboBox* changed) {
    QComboBox* other = changed == FC.ComboBoxChannel ? FC.ComboBoxChannelSkips : FC.ComboBoxChannel;
    QLabel* label = changed == FC.ComboBoxChannel ? FC.Label15 : FC.Label33;
    label->setText(Q(ChangeChannel(FSession, changed->currentIndex())));
    // Without the blocker, the other selector's change signal would run this method again for the
    // same channel.
    const QSignalBlocker blocker(other);
    other->setCurrentIndex(changed->currentIndex());
}

void TDetectionBrowser::PageChange() {
    // The tab index is cast straight to TPage, so the order of the tabs must match the values of
    // that enum. The file pointer is null while nothing is loaded, and FixButtonTexts has to
    // accept that.
    const TFixButtonTexts texts =
        FixButtonTexts(TPage(FC.PageControl->currentIndex()), FSession.CurrentFile.get());
    FC.Button2->setText(Q(texts.Button2));
    FC.Button4->setText(Q(texts.Button4));
    FC.Button8->setText(Q(texts.Button8));
}

}  // namespace vm::ui
