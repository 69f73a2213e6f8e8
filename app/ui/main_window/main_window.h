// The repair program's main window: the options, the two pages of detection
// controls, the fixing options, the save format, the detection information,
// the waveform panel and the status bar; the program's start and end; and
// every command wired to the core through thin adapters.
#pragma once

#include <QMainWindow>
#include <QSize>
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "app/detect/detect_outcome.h"
#include "app/document/session.h"
#include "app/export/output_name.h"
#include "app/repair/repair_commands.h"
#include "app/settings/parameters.h"
#include "app/settings/user_settings.h"
#include "vorimend/progress.h"

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QTabWidget;
class QTimer;

namespace vm::ui {

class IUserDialogs;
class TSelectionSlider;
class TSpinButton;
class TFormParameterControls;
class TWaveformView;
class TDetectionBrowser;

// Every control of the form by its designer name, for the window's own code
// and for the adapters that run other handlers on the same controls.
struct TFormControls {
    QGroupBox* GroupBoxOptions = nullptr;
    QLineEdit* Edit1 = nullptr;      // input file name
    QPushButton* Button3 = nullptr;  // "..." input picker
    QPushButton* Button1 = nullptr;  // "Load"
    QLineEdit* Edit7 = nullptr;      // output file name
    QPushButton* Button7 = nullptr;  // "..." output picker
    QPushButton* Button6 = nullptr;  // "Save"

    QTabWidget* PageControl = nullptr;
    // The parameters' controls, by TParameter: fields, their spin buttons
    // and unit labels; sliders; the skip fixing mode.
    std::array<QLineEdit*, ParameterCount> Fields{};
    std::array<TSpinButton*, ParameterCount> Spins{};
    std::array<QLabel*, ParameterCount> UnitLabels{};
    TSelectionSlider* TrackBar1 = nullptr;  // sensitivity
    QLabel* Label19 = nullptr;              // sensitivity percent
    QPushButton* Button5 = nullptr;         // "Run auto calibration"
    QPushButton* Button9 = nullptr;         // "Find distortions"
    QComboBox* ComboBoxChannel = nullptr;
    QPushButton* ButtonPreviousDistortion = nullptr;
    QPushButton* ButtonNextDistortion = nullptr;
    QLabel* Label15 = nullptr;
    QPushButton* Button10 = nullptr;  // "Find skips"
    QRadioButton* RadioButton5 = nullptr;
    QRadioButton* RadioButton6 = nullptr;
    QCheckBox* CheckBoxReconstructAllChannels = nullptr;
    QComboBox* ComboBoxChannelSkips = nullptr;
    QPushButton* Button13 = nullptr;  // "Previous skip"
    QPushButton* Button12 = nullptr;  // "Next skip"
    QLabel* Label33 = nullptr;

    QGroupBox* GroupBoxFixing = nullptr;
    TSelectionSlider* TrackBar2 = nullptr;  // FFT modulation
    QLabel* LabelFFTModulationValue = nullptr;
    QLineEdit* Edit10 = nullptr;          // start of the selected detection
    QLineEdit* Edit11 = nullptr;          // its end
    TSpinButton* SpinButton7 = nullptr;   // Edit10 by 1
    TSpinButton* SpinButton11 = nullptr;  // Edit10 by 10
    TSpinButton* SpinButton8 = nullptr;   // Edit11 by 1
    TSpinButton* SpinButton14 = nullptr;  // Edit11 by 10
    QPushButton* Button4 = nullptr;       // Fix this
    QPushButton* Button2 = nullptr;       // Fix all
    QPushButton* Button8 = nullptr;       // Remove

    QGroupBox* GroupBoxSaveFormat = nullptr;
    QRadioButton* RadioButtonMP3 = nullptr;
    QRadioButton* RadioButtonOpus = nullptr;
    QRadioButton* RadioButtonFlac = nullptr;
    QRadioButton* RadioButtonWAV = nullptr;
    QCheckBox* CheckBoxTransferTags = nullptr;

    QGroupBox* GroupBoxInformation = nullptr;
    QLabel* LabelStartValue = nullptr;
    QLabel* LabelEndValue = nullptr;
    QLabel* LabelLengthValue = nullptr;
    QLabel* LabelTresholdValue = nullptr;

    TWaveformView* WaveformView = nullptr;  // Panel1 with Image1, and ScrollBar1 under it
    QWidget* Panel1 = nullptr;
    QScrollBar* ScrollBar1 = nullptr;

    std::array<QLabel*, 3> StatusPanels{};

    QAction* MenuLoadSettings = nullptr;
    QAction* MenuSaveSettings = nullptr;
    QAction* MenuExit = nullptr;
    QAction* MenuReset = nullptr;
    QAction* MenuOnlineHelp = nullptr;
    QAction* MenuPrivacyPolicy = nullptr;
};

// What the window is started with; everything has the real program's value
// by default, and a test replaces what it needs.
struct TFormOptions {
    IUserDialogs* Dialogs = nullptr;  // null: the real boxes and pickers
    std::string ProgramFolder;        // empty: the running program's folder
    std::string SettingsFile;         // empty: the per-user settings file
    std::string DecimalSeparator;     // empty: the user's
    int StartupTimerInterval = 1000;  // milliseconds after the first activation
};

class TForm1 final : public QMainWindow {
  public:
    explicit TForm1(TFormOptions options = {});
    ~TForm1() override;

    // Redraws the waveform view, where the commands say the view is redrawn.
    void UpdateGraphono();

    TSession& Session() { return FSession; }
    IParameterControls& ParameterControls();
    const TFormControls& Controls() const { return FControls; }
    bool ShowStartupHint() const { return FSettings.ShowStartupHint; }
    QTimer* StartupTimer() const { return FStartupTimer; }
    const std::string& DecimalSeparator() const { return FDecimalSeparator; }

    // The detection information follows NOT_SILENCE_LEVEL while a detection
    // is selected; the browsing adapter fills this in.
    std::function<void()> RefreshDetectionInformation;

  protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // form_layout.cpp: every control, caption, hint and position.
    void CreateControls();
    void CreateMenu();
    void CreateStatusBar();
    TWaveformView* CreateWaveformPanel(QWidget* parent);
    void CreateDetectionBrowser();
    void Anchor(const QSize& delta);

    void FormCreate();
    void FormDestroy();
    void FormResize();
    void ConnectHandlers();
    void StartupTimerTimer();

    // The commands.
    void Button1Click();   // Load
    void Button6Click();   // Save
    void Button3Click();   // input picker
    void Button7Click();   // output picker
    void Button9Click();   // Find distortions
    void Button5Click();   // Run auto calibration
    void Button10Click();  // Find skips
    void Button4Click();   // Fix this
    void Button2Click();   // Fix all
    void Button8Click();   // Remove
    void LoadSettingsClick();
    void SaveSettingsClick();
    void ResetClick();
    void OpenPage(const char* fileName);

    // Change handling of the controls.
    void Edit1Change();
    void SaveFormatClick();
    void TrackBar1Change();
    void TrackBar2Change();
    void SkipModeClick();
    void DisplayParameterValues();
    void RedrawForFixPreview();

    // Runs a command that works on the document: refused while another
    // command runs, its errors shown in the standard error box.
    template <class Body>
    void Command(Body&& body);
    // Runs a control's handler with its errors shown in the error box.
    template <class Body>
    void Guarded(Body&& body);
    void ReportError(const std::exception_ptr& error);
    // The frame of the two distortion scans and of the three repairs.
    void DistortionScan(const std::function<TDetectOutcome(ProgressSink&)>& scan);
    void ShowRepairOutcome(const TRepairOutcome& outcome);
    void SetStatusCount(const std::string& text);
    SaveFormat ChosenFormat() const;

    TFormOptions FOptions;
    std::unique_ptr<IUserDialogs> FOwnDialogs;
    IUserDialogs* FDialogs;
    std::string FDecimalSeparator;
    std::string FSettingsFile;
    TSession FSession;
    TUserSettings FSettings;
    TFormControls FControls;
    std::unique_ptr<TFormParameterControls> FParameterControls;
    TDetectionBrowser* FBrowser = nullptr;
    QTimer* FStartupTimer = nullptr;
    bool FFirstActivation = true;
    bool FCloseRequested = false;
    QSize FClientSize;  // the client area's size the anchors last followed
    bool FAnchoring = false;
};

}  // namespace vm::ui
