/*
 * Connects the window's widgets to the document commands. The constructor builds the controls, and
 * FormCreate then scales them, wires their signals and fills in the starting values. A click that
 * works on the document goes through Command, which admits one command at a time by a guard on the
 * shared session. The command returns an outcome whose texts, flags and error are passed on to the
 * labels, status panels, waveform view and dialogs. Handlers that only touch parameters or names
 * skip that guard, and many of them run in Guarded, which turns exceptions into an error box.
 */
#include "app/ui/main_window/main_window.h"
#include "app/ui/waveform_view/detection_browser.h"
#include "app/ui/waveform_view/waveform_view.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>
#include <filesystem>

#include "app/detect/distortion_commands.h"
#include "app/detect/skip_command.h"
#include "app/document/audio_startup.h"
#include "app/document/loader.h"
#include "app/export/save.h"
#include "app/export/tags.h"
#include "app/repair/repair_commands.h"
#include "app/settings/decimal_separator.h"
#include "app/settings/label_texts.h"
#include "app/settings/number_text.h"
#include "app/settings/parameters_file.h"
#include "app/ui/adapters/busy_cursor.h"
#include "app/ui/adapters/caption_progress.h"
#include "app/ui/adapters/user_dialogs.h"
#include "app/ui/dialogs/hint_startup.h"
#include "app/ui/main_window/parameter_controls.h"
#include "app/ui/main_window/screen_scaling.h"
#include "app/ui/main_window/selection_slider.h"
#include "app/ui/main_window/spin_button.h"
#include "app/ui/main_window/version_text.h"

namespace vm::ui {

namespace {

constexpr const char* kCaption = "Vorimend Audio File";
constexpr const char* kParametersFilter = "Parameters files (*.vmpr)|*.vmpr";
constexpr const char* kRefusedText = "Please wait: another command is still running.";

// fromStdString reads the bytes as UTF-8, the encoding toStdString() produces, so a file name
// keeps its non-ASCII letters on its way from a field to the core and back.
QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

std::string ProgramFolder() {
    return std::filesystem::path(ExecutablePath()).parent_path().string();
}

}  // namespace

TForm1::TForm1(TFormOptions options) : FOptions(std::move(options)) {
    // Dialogs passed in through the options are borrowed, so their owner must keep them alive as
    // long as the window. Otherwise the window owns its own set and FDialogs merely points into
    // FOwnDialogs. FDialogs is set first because any later step may need to show an error.
    if (FOptions.Dialogs) {
        FDialogs = FOptions.Dialogs;
    } else {
        FOwnDialogs = std::make_unique<TQtUserDialogs>(this);
        FDialogs = FOwnDialogs.get();
    }
    // The folder is written back into FOptions because OpenPage and the startup hint read it from
    // there, while the separator and the settings file get members of their own.
    if (FOptions.ProgramFolder.empty()) FOptions.ProgramFolder = ProgramFolder();
    FDecimalSeparator =
        FOptions.DecimalSeparator.empty() ? UserDecimalSeparator() : FOptions.DecimalSeparator;
    FSettingsFile = FOptions.SettingsFile.empty() ? SettingsFileName() : FOptions.SettingsFile;
    setObjectName("Form1");
    setWindowTitle(kCaption);
    // The controls' adapter reads the widgets only when asked, so it exists
    // before them: the waveform view is made with it.
    FParameterControls = std::make_unique<TFormParameterControls>(FControls);
    // The controls have to exist before FormCreate, which uses the central widget, the status
    // panels and the buttons without null checks.
    CreateControls();
    FStartupTimer = new QTimer(this);
    FStartupTimer->setSingleShot(true);
    // The timer is only prepared here. The first window activation starts it, so the delay counts
    // from when the user can see the window.
    FStartupTimer->setInterval(FOptions.StartupTimerInterval);
    connect(FStartupTimer, &QTimer::timeout, this, [this] { StartupTimerTimer(); });
    FormCreate();
}

// Defined here rather than in the header because the unique_ptr members point to types the header
// only forward-declares, and deleting them needs the complete types.
TForm1::~TForm1() = default;

IParameterControls& TForm1::ParameterControls() {
    return *FParameterControls;
}

void TForm1::FormCreate() {
    // Scaling comes before FClientSize is recorded and FAnchoring is switched on. In the other
    // order eventFilter would take the scaling for a resize by the user and move the anchored
    // controls a second time.
    ScaleBy(*this, int32_t(ScreenDPI()), DesignDPI);
    FClientSize = centralWidget()->size();
    FAnchoring = true;
    FormResize();

    FControls.StatusPanels[0]->setText("Ready.");
    FControls.StatusPanels[1]->setText(Q(DistortionsFixedText(0)));
    FControls.StatusPanels[2]->setText(
        Q(std::string(kCaption) + " " + GetFileVersionText(ExecutablePath())));

    StartAudio();
    // The handlers are connected before the defaults are written, so controls changed by the reset
    // already run their change handling. The final DisplayParameterValues is still needed, since
    // textChanged is not emitted for a field whose text stays the same.
    ConnectHandlers();
    CreateDetectionBrowser();
    SetActivePage(*FParameterControls, TPage::DistortionsFixer);
    Guarded([&] { ResetToDefaults(*FParameterControls, FDecimalSeparator); });
    LoadSettings(FSettingsFile, FSettings);
    DisplayParameterValues();
}

void TForm1::ConnectHandlers() {
    const TFormControls& c = FControls;
    // The lambda in between drops the checked flag that clicked() carries, as the handlers take no
    // argument.
    auto click = [this](QAbstractButton* button, void (TForm1::*handler)()) {
        connect(button, &QAbstractButton::clicked, this, [this, handler] { (this->*handler)(); });
    };
    click(c.Button1, &TForm1::Button1Click);
    click(c.Button6, &TForm1::Button6Click);
    click(c.Button3, &TForm1::Button3Click);
    click(c.Button7, &TForm1::Button7Click);
    click(c.Button9, &TForm1::Button9Click);
    click(c.Button5, &TForm1::Button5Click);
    click(c.Button10, &TForm1::Button10Click);
    click(c.Button4, &TForm1::Button4Click);
    click(c.Button2, &TForm1::Button2Click);
    click(c.Button8, &TForm1::Button8Click);
    // clicked() reports a press by the user but not a setChecked() from code, and fires once for a
    // choice. toggled() would also fire for the button being switched off.
    for (QRadioButton* format :
         {c.RadioButtonMP3, c.RadioButtonOpus, c.RadioButtonFlac, c.RadioButtonWAV})
        click(format, &TForm1::SaveFormatClick);

    connect(c.MenuLoadSettings, &QAction::triggered, this, [this] { LoadSettingsClick(); });
    connect(c.MenuSaveSettings, &QAction::triggered, this, [this] { SaveSettingsClick(); });
    connect(c.MenuExit, &QAction::triggered, this, [this] { close(); });
    connect(c.MenuReset, &QAction::triggered, this, [this] { ResetClick(); });
    connect(c.MenuOnlineHelp, &QAction::triggered, this, [this] { OpenPage("README.md"); });
    connect(c.MenuPrivacyPolicy, &QAction::triggered, this, [this] { OpenPage("privacy.html"); });

    connect(c.Edit1, &QLineEdit::textChanged, this, [this] { Edit1Change(); });
    connect(c.TrackBar1, &QSlider::valueChanged, this, [this] { TrackBar1Change(); });
    connect(c.TrackBar2, &QSlider::valueChanged, this, [this] { TrackBar2Change(); });
    // Here toggled() is used so that a mode changed by code also updates the check box and the
    // picture, not just one chosen with the mouse.
    for (QAbstractButton* mode : {static_cast<QAbstractButton*>(c.RadioButton5),
                                  static_cast<QAbstractButton*>(c.RadioButton6),
                                  static_cast<QAbstractButton*>(c.CheckBoxReconstructAllChannels)})
        connect(mode, &QAbstractButton::toggled, this, [this] { SkipModeClick(); });

    // The fields' change handling.
    using enum TParameter;
    for (TParameter field :
         {FORWARD_CHECK_SAMPLE_COUNT, MAX_SAMPLE_DIFFERENCE_LENGTH, START_SAMPLE_MAXIMAL_VALUE,
          MINIMAL_SILENCE_LENGTH, MAXIMAL_SILENCE_LENGTH, SILENCE_TRESHOLD})
        connect(c.Fields[size_t(field)], &QLineEdit::textChanged, this,
                [this] { DisplayParameterValues(); });
    // A DistortionIndex of -1 means that no detection is selected, so there is no information to
    // refresh. The function object is tested as well because it stays empty until
    // CreateDetectionBrowser fills it in, and calling an empty one throws.
    connect(c.Fields[size_t(NOT_SILENCE_LEVEL)], &QLineEdit::textChanged, this, [this] {
        DisplayParameterValues();
        if (FSession.DistortionIndex != -1 && RefreshDetectionInformation)
            Guarded(RefreshDetectionInformation);
    });
    connect(c.Fields[size_t(STEEPNESS_SCAN_LENGTH)], &QLineEdit::textChanged, this,
            [this] { RedrawForFixPreview(); });

    // The spin buttons of the parameter fields, and those of the two
    // boundary fields, which step by 1 and by 10.
    for (const TParameterInfo& info : Parameters()) {
        TSpinButton* spin = c.Spins[size_t(info.Id)];
        // Not every parameter has a spin button; the array holds null for those that have none.
        if (!spin) continue;
        const TParameter field = info.Id;
        connect(spin->UpButton, &QToolButton::clicked, this, [this, field] {
            Guarded([&] { SpinUp(*FParameterControls, field, FDecimalSeparator); });
        });
        connect(spin->DownButton, &QToolButton::clicked, this, [this, field] {
            Guarded([&] { SpinDown(*FParameterControls, field, FDecimalSeparator); });
        });
    }
    // One helper serves both directions: with a step of 10 the up button passes 10 and the down
    // button -10. The press lambda is captured by value in both connections, because the local one
    // is gone once this helper returns.
    auto boundarySpin = [this](TSpinButton* spin, QLineEdit* field, int32_t step) {
        auto press = [this, field](int32_t delta) {
            Guarded(
                [&] { field->setText(Q(SpinIntegerText(field->text().toStdString(), delta))); });
        };
        connect(spin->UpButton, &QToolButton::clicked, this, [press, step] { press(step); });
        connect(spin->DownButton, &QToolButton::clicked, this, [press, step] { press(-step); });
    };
    boundarySpin(c.SpinButton7, c.Edit10, 1);
    boundarySpin(c.SpinButton11, c.Edit10, 10);
    boundarySpin(c.SpinButton8, c.Edit11, 1);
    boundarySpin(c.SpinButton14, c.Edit11, 10);
}

// --- Lifecycle -------------------------------------------------------------

bool TForm1::event(QEvent* event) {
    // A status tip is consumed here. Passed on to QMainWindow, it would be shown as a temporary
    // status bar message, which hides the ordinary panels while it is up.
    switch (event->type()) {
        case QEvent::StatusTip:
            // The hint of the control under the mouse goes into the first
            // panel; the other two keep the count and the version.
            FControls.StatusPanels[0]->setText(static_cast<QStatusTipEvent*>(event)->tip());
            return true;
        case QEvent::WindowActivate:
            // Activation happens again whenever the user comes back from a dialog or another
            // program, so the flag lets just the first one start the timer.
            if (FFirstActivation) {
                FFirstActivation = false;
                FStartupTimer->start();
            }
            break;
        default:
            break;
    }
    return QMainWindow::event(event);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    // Anchor receives the change since the last handled size, not the size itself: going from
    // 800x600 to 840x590 gives (40, -10). FClientSize must be updated afterwards, or the next
    // resize would apply the same change again. The event is still passed on for normal handling.
    if (watched == centralWidget() && event->type() == QEvent::Resize && FAnchoring) {
        const QSize size = centralWidget()->size();
        Anchor(size - FClientSize);
        FClientSize = size;
        FormResize();
    }
    return QMainWindow::eventFilter(watched, event);
}

void TForm1::FormResize() {
    // The first panel stretches; capping it at what the other two leave keeps
    // the bar from ever asking the window to grow.
    const auto& panels = FControls.StatusPanels;
    // With a window 900 wide and the other panels at 150 and 200, the first may take up to 550.
    // The lower bound of 0 matters when the window is narrower than those two together, as a
    // widget's maximum width can't be negative.
    panels[0]->setMaximumWidth(std::max(0, width() - panels[1]->width() - panels[2]->width()));
}

void TForm1::StartupTimerTimer() {
    FStartupTimer->stop();
    // With the hint turned off nothing is shown or saved here; the settings are then written when
    // the window closes.
    if (!FSettings.ShowStartupHint) return;
    TFormHintStartup hint(this, FSettings.ShowStartupHint, FOptions.ProgramFolder);
    hint.exec();
    // However the dialog was closed, the choice is stored at once.
    Guarded([&] { SaveSettings(FSettingsFile, FSettings); });
}

void TForm1::closeEvent(QCloseEvent* event) {
    // A command that services the message queue is still at work on the
    // document: the window closes when it is done, so nothing is cut short.
    if (FSession.CommandRunning()) {
        // Command looks at this flag once the running command has ended and asks for the close
        // again. Further attempts in the meantime just set it once more.
        FCloseRequested = true;
        event->ignore();
        return;
    }
    FormDestroy();
    event->accept();
}

void TForm1::FormDestroy() {
    FStartupTimer->stop();
    // A failed save shows an error box but doesn't keep the window open, since Guarded returns
    // normally and closeEvent goes on to accept.
    Guarded([&] { SaveSettings(FSettingsFile, FSettings); });
}

void TForm1::OpenPage(const char* fileName) {
    // Installed pages live under share/doc; in the build tree they sit beside
    // the program.
    const std::filesystem::path folder(FOptions.ProgramFolder);
    // The first existing file wins. For a program in /opt/app/bin the first candidate is
    // /opt/app/share/doc/vorimend-audio-file/README.md and the second /opt/app/bin/README.md.
    for (const auto& candidate :
         {folder.parent_path() / "share" / "doc" / "vorimend-audio-file" / fileName,
          folder / fileName}) {
        // The overload with an error code reports a missing or unreadable path as false instead of
        // throwing, which matters because this handler doesn't run inside Guarded.
        std::error_code error;
        if (std::filesystem::is_regular_file(candidate, error)) {
            QDesktopServices::openUrl(QUrl::fromLocalFile(Q(candidate.string())));
            return;
        }
    }
    FDialogs->ShowError(std::string("The page ") + fileName +
                        " was not installed with the program.");
}

// --- Command frame -----------------------------------------------------------

template <class Body>
void TForm1::Guarded(Body&& body) {
    // An exception should not escape from a slot into Qt's event loop. The rest of the body is
    // abandoned after a throw, but the statements that follow the Guarded call still run. Only
    // types derived from std::exception are caught.
    try {
        body();
    } catch (const std::exception& error) {
        FDialogs->ShowError(error.what());
    }
}

template <class Body>
void TForm1::Command(Body&& body) {
    {
        // The guard lives in its own block so that the session is free again before the pending
        // close is handled. A refused command returns from inside that block, leaving
        // FCloseRequested for the command that is actually running.
        TCommandGuard guard(FSession);
        if (!guard.Acquired()) {
            QApplication::beep();
            FControls.StatusPanels[0]->setText(kRefusedText);
            return;
        }
        // The bodies show their message boxes themselves, so a command still counts as running
        // while its box is open, and closing the window or starting another command has to wait.
        Guarded(body);
    }
    if (FCloseRequested) {
        // The close is queued rather than called directly, so it happens after this handler has
        // returned to the event loop. It then passes through closeEvent again, which would
        // postpone it once more if another command had started by that time.
        FCloseRequested = false;
        QTimer::singleShot(0, this, [this] { close(); });
    }
}

void TForm1::ReportError(const std::exception_ptr& error) {
    // Outcomes carry their error as a pointer, null when nothing failed. Rethrowing it inside
    // Guarded shows it in the same way as an exception thrown directly by a command.
    if (!error) return;
    Guarded([&] { std::rethrow_exception(error); });
}

void TForm1::SetStatusCount(const std::string& text) {
    // An empty text means that the command has no new count to report, so the panel keeps the old
    // one.
    if (!text.empty()) FControls.StatusPanels[1]->setText(Q(text));
}

void TForm1::UpdateGraphono() {
    FControls.WaveformView->UpdateGraphono();
}

void TForm1::CreateDetectionBrowser() {
    const TFormControls& c = FControls;
    // These values are matched to the structure's members by position. Many share a pointer type,
    // so two swapped entries would compile and quietly connect the wrong controls.
    const TBrowsingControls controls{c.PageControl,
                                     c.ButtonNextDistortion,
                                     c.ButtonPreviousDistortion,
                                     c.Button12,
                                     c.Button13,
                                     c.Label15,
                                     c.Label33,
                                     c.ComboBoxChannel,
                                     c.ComboBoxChannelSkips,
                                     c.Edit10,
                                     c.Edit11,
                                     c.LabelStartValue,
                                     c.LabelEndValue,
                                     c.LabelLengthValue,
                                     c.LabelTresholdValue,
                                     c.Button2,
                                     c.Button4,
                                     c.Button8};
    FBrowser = new TDetectionBrowser(FSession, *FParameterControls, *c.WaveformView, controls,
                                     FDecimalSeparator, this);
    auto show = [this](const Message& message) { FDialogs->ShowMessage(message); };
    auto report = [this](std::exception_ptr error) { ReportError(error); };
    FBrowser->SetMessageHandler(show);
    FBrowser->SetErrorHandler(report);
    c.WaveformView->SetMessageHandler(show);
    c.WaveformView->SetErrorHandler(report);
    // Completes the link to the NOT_SILENCE_LEVEL field, whose handler calls this while a
    // detection is selected.
    RefreshDetectionInformation = [this] { FBrowser->DisplayDistortionInformation(); };
}

// --- Load and save -----------------------------------------------------------

void TForm1::Button1Click() {
    Command([&] {
        // The outcome is declared outside the inner block so that it outlives the busy cursor and
        // the caption progress. Both end before the message box opens, and the box therefore
        // appears with the normal cursor.
        LoadOutcome outcome;
        {
            TBusyCursor busy;
            TCaptionProgress progress(*this, false);
            try {
                outcome = Load(FControls.Edit1->text().toStdString(), FSession, progress);
            } catch (...) {
                // After a failed load the window shows an empty document: no channels, a count of
                // zero and no picture. Signals are blocked because clearing a combo box changes
                // its current index and would run the browsing code halfway through. The rethrow
                // lets Guarded show the error.
                for (QComboBox* box : {FControls.ComboBoxChannel, FControls.ComboBoxChannelSkips}) {
                    const QSignalBlocker quiet(box);
                    box->clear();
                }
                SetStatusCount(DistortionsFixedText(0));
                FControls.WaveformView->ClearPicture();
                throw;
            }
            // A load that never started leaves the selectors, the count and the picture as they
            // were, and only its message is shown.
            if (outcome.started) {
                // The selectors are filled without running their change
                // handling, so the channel's selection is loading's own.
                for (QComboBox* box : {FControls.ComboBoxChannel, FControls.ComboBoxChannelSkips}) {
                    const QSignalBlocker quiet(box);
                    box->clear();
                    for (const std::string& entry : outcome.channelEntries) box->addItem(Q(entry));
                    box->setCurrentIndex(outcome.selectedEntry);
                }
                SetStatusCount(outcome.statusText);
                // The unit labels are computed with the session's current file, so a newly loaded
                // one can change them although no field was edited.
                if (outcome.resetView) DisplayParameterValues();
                if (outcome.resetView)
                    FControls.WaveformView->ResetView(outcome.totalSamples);
                else if (outcome.clearPicture)
                    FControls.WaveformView->ClearPicture();
            }
        }
        FDialogs->ShowMessage(outcome.message);
    });
}

SaveFormat TForm1::ChosenFormat() const {
    if (FControls.RadioButtonMP3->isChecked()) return SaveFormat::MP3;
    if (FControls.RadioButtonOpus->isChecked()) return SaveFormat::Opus;
    if (FControls.RadioButtonFlac->isChecked()) return SaveFormat::Flac;
    // WAV is also the answer when none of the format buttons is checked.
    return SaveFormat::WAV;
}

void TForm1::Button6Click() {
    Command([&] {
        SaveOutcome outcome;
        {
            TBusyCursor busy;
            TCaptionProgress progress(*this, true);
            SaveRequest request;
            request.inputName = FControls.Edit1->text().toStdString();
            request.outputName = FControls.Edit7->text().toStdString();
            request.format = ChosenFormat();
            request.transferTags = FControls.CheckBoxTransferTags->isChecked();
            // Both objects are made and one is passed by reference, so they have to live until
            // Save returns. The cast gives the two branches of the conditional a common base type.
            TTagsTransfer tags;
            NoTagTransfer noTags;
            outcome =
                Save(FSession, request,
                     request.transferTags ? static_cast<TagTransfer&>(tags) : noTags, progress);
        }
        FDialogs->ShowMessage(outcome.message);
    });
}

void TForm1::Edit1Change() {
    // Any change of the input name replaces the output name, including one the user typed.
    // SaveFormatClick is gentler and works from the text already in the output field.
    FControls.Edit7->setText(
        Q(DefaultOutputName(FControls.Edit1->text().toStdString(), ChosenFormat())));
}

void TForm1::SaveFormatClick() {
    FControls.Edit7->setText(
        Q(AdjustOutputFileExtension(FControls.Edit7->text().toStdString(), ChosenFormat())));
}

void TForm1::Button3Click() {
    const auto name = FDialogs->OpenFileName({});
    if (!name) return;
    // Setting this text runs Edit1Change at once if it differs, which puts the default name in
    // Edit7. The output name must therefore be written after it, or it would be overwritten.
    FControls.Edit1->setText(Q(*name));
    // The picker leaves the input's own extension in the output name until
    // the format or the input changes; Save applies the format's in any case.
    FControls.Edit7->setText(Q(VorimendedName(*name)));
}

void TForm1::Button7Click() {
    const auto name = FDialogs->SaveFileName({"", "wav", FControls.Edit7->text().toStdString()});
    if (name) FControls.Edit7->setText(Q(*name));
}

// --- Scans -------------------------------------------------------------------

void TForm1::DistortionScan(const std::function<TDetectOutcome(ProgressSink&)>& scan) {
    // Shared by the search and the auto calibration, which differ only in the function passed in.
    // The label is updated while the cursor is still busy, then the message comes up, and an
    // error, if there is one, follows in a box of its own.
    Command([&] {
        TDetectOutcome outcome;
        {
            TBusyCursor busy;
            TCaptionProgress progress(*this, true);
            outcome = scan(progress);
            if (!outcome.indexLabel.empty()) FControls.Label15->setText(Q(outcome.indexLabel));
        }
        FDialogs->ShowMessage(outcome.message);
        ReportError(outcome.error);
    });
}

void TForm1::Button9Click() {
    DistortionScan([this](ProgressSink& progress) {
        return FindDistortionsCommand(FSession, *FParameterControls, FDecimalSeparator, progress);
    });
}

void TForm1::Button5Click() {
    DistortionScan([this](ProgressSink& progress) {
        return RunAutoCalibration(FSession, *FParameterControls, FDecimalSeparator, progress);
    });
}

void TForm1::Button10Click() {
    Command([&] {
        // Unlike in DistortionScan there is no inner block, so the cursor and the progress last
        // until the end of the body. Finished() is therefore called explicitly, after the message
        // and before a possible error box.
        TBusyCursor busy;
        TCaptionProgress progress(*this, true);
        const TDetectOutcome outcome =
            FindSkipsCommand(FSession, *FParameterControls, FDecimalSeparator, progress);
        if (!outcome.indexLabel.empty()) FControls.Label33->setText(Q(outcome.indexLabel));
        // The caption keeps the scan's last figure while the box is up.
        FDialogs->ShowMessage(outcome.message);
        progress.Finished();
        ReportError(outcome.error);
    });
}

// --- Repairs -------------------------------------------------------------------

void TForm1::ShowRepairOutcome(const TRepairOutcome& outcome) {
    // The count and the picture are brought up to date before the message box, which holds up this
    // handler until it is dismissed, so the user reads the message with the result in view.
    SetStatusCount(outcome.statusText);
    if (outcome.redraw) UpdateGraphono();
    FDialogs->ShowMessage(outcome.message);
    ReportError(outcome.error);
}

void TForm1::Button4Click() {
    Command([&] {
        TRepairOutcome outcome;
        {
            TBusyCursor busy;
            outcome = FixThisCommand(FSession, *FParameterControls);
        }
        ShowRepairOutcome(outcome);
    });
}

void TForm1::Button2Click() {
    Command([&] {
        TCaptionProgress progress(*this, true);
        // The cursor is held in an optional because it must not be busy while the question is
        // open. Answering yes starts it, and the reset below ends it before the outcome is shown.
        // After a no the optional is empty and the reset does nothing.
        std::optional<TBusyCursor> busy;
        const TConfirm confirm = [&](const std::string& question) {
            const bool yes = FDialogs->ShowMessage({MessageKind::Confirmation, question});
            if (yes) busy.emplace();
            return yes;
        };
        const TRepairOutcome outcome =
            FixAllCommand(FSession, *FParameterControls, confirm, progress);
        busy.reset();
        ShowRepairOutcome(outcome);
    });
}

void TForm1::Button8Click() {
    Command([&] { ShowRepairOutcome(RemoveDetectionCommand(FSession, *FParameterControls)); });
}

// --- Parameters ----------------------------------------------------------------

void TForm1::LoadSettingsClick() {
    const auto name = FDialogs->OpenFileName({kParametersFilter, "vmpr", ""});
    // A cancelled picker gives no name and nothing happens. This goes through Guarded and not
    // Command because it works on the parameters, so it is not refused while a command is running.
    if (name) Guarded([&] { LoadSettingsFromFile(*name, *FParameterControls, FDecimalSeparator); });
}

void TForm1::SaveSettingsClick() {
    const auto name =
        FDialogs->SaveFileName({kParametersFilter, "vmpr", "Vorimend parameters.vmpr"});
    if (name) Guarded([&] { SaveSettingsToFile(*name, *FParameterControls, FDecimalSeparator); });
}

void TForm1::ResetClick() {
    Guarded([&] { ResetToDefaults(*FParameterControls, FDecimalSeparator); });
}

void TForm1::DisplayParameterValues() {
    Guarded([&] {
        // The vm:: prefix is required: without it the name would find this member function, which
        // takes no arguments. The file pointer is null until something has been loaded, for
        // example when FormCreate makes the first call.
        for (const TUnitLabel& label : vm::DisplayParameterValues(
                 *FParameterControls, FSession.CurrentFile.get(), FDecimalSeparator))
            FControls.UnitLabels[size_t(label.parameter)]->setText(Q(label.text));
    });
}

void TForm1::RedrawForFixPreview() {
    const TVorimendFile* file = FSession.CurrentFile.get();
    const int channel = FControls.ComboBoxChannel->currentIndex();
    // The selector's index is used directly as the stream index. It is -1 when the selector is
    // empty, and an entry beyond the streams is turned away too: with two streams, index 2 returns
    // here.
    if (!file || channel < 0 || size_t(channel) >= file->Streams.size()) return;
    // Without detections in the channel there is no fix to preview, so the redraw is spared.
    if (file->Streams[size_t(channel)]->Distortions->Count() > 0) UpdateGraphono();
}

void TForm1::TrackBar1Change() {
    const int position = FControls.TrackBar1->value();
    // The range runs from the neutral position to the slider, whichever side
    // it is on.
    const int neutral = int(Info(TParameter::SENSITIVITY).Default);
    // If the neutral position were 100, a slider at 80 would mark 80 to 100 and one at 130 would
    // mark 100 to 130. Sorting the two ends keeps the start from exceeding the end.
    FControls.TrackBar1->SetSelection(std::min(neutral, position), std::max(neutral, position));
    FControls.Label19->setText(QString::number(position) + "%");
    // The slider drives two parameters at once, and moving it replaces whatever was typed into
    // them.
    const TSensitivityTexts texts = SensitivityTexts(position, FDecimalSeparator);
    FParameterControls->SetText(TParameter::CHECK_SAMPLE_DIFFERENCE, texts.CheckSampleDifference);
    FParameterControls->SetText(TParameter::FORWARD_CHECK_SAMPLE_SUM_DIFFERENCE,
                                texts.ForwardCheckSampleSumDifference);
}

void TForm1::TrackBar2Change() {
    FControls.LabelFFTModulationValue->setText(QString::number(FControls.TrackBar2->value()) +
                                               " %");
    RedrawForFixPreview();
}

void TForm1::SkipModeClick() {
    // The all-channels option applies to the RadioButton6 mode alone. Disabling the box leaves its
    // check mark as it is, so the choice is back when that mode is selected again.
    FControls.CheckBoxReconstructAllChannels->setEnabled(FControls.RadioButton6->isChecked());
    if (FSession.CurrentFile) UpdateGraphono();
}

}  // namespace vm::ui
