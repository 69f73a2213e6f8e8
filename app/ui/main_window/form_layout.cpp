// Every control of the main window with its designer name, caption, hint and
// place. Places are in pixels at 96 dots per inch inside the designed client
// area of 1182 x 828; the form scales them for the screen afterwards.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QSlider>
#include <QStatusBar>
#include <QTabWidget>

#include "app/ui/main_window/main_window.h"
#include "app/ui/main_window/parameter_controls.h"
#include "app/ui/main_window/selection_slider.h"
#include "app/ui/main_window/spin_button.h"
#include "app/ui/waveform_view/waveform_view.h"

namespace vm::ui {

namespace {

constexpr int kClientWidth = 1182, kClientHeight = 828;
// Taken off the designed height: the central widget gets 828 - 19 = 809 pixels, and the status bar
// is fixed at the remaining 19.
constexpr int kStatusBarHeight = 19;
constexpr std::array<int, 3> kStatusPanelWidths = {600, 150, 400};
constexpr int kFontPixels = 11;

// The parameter rows of a page or group: caption, field, spin button, unit.
struct TRowColumns {
    // The x positions count from the left edge of the parent, which is a tab page or the fixing
    // group; the row's y is worked out separately.
    int Caption, CaptionWidth, Field, FieldWidth, Spin, Unit, UnitWidth;
};
// The fields are wide enough for the sensitivity slider's fifteen digits.
constexpr TRowColumns kPageRow = {8, 226, 236, 124, 361, 382, 190};
// Each column starts just after the one before: the field ends at 205 + 47 = 252, the spin button
// runs from 253 to 270, and the unit from 273 to 319, inside the group's 324. A wider field means
// moving the spin button and the unit too.
constexpr TRowColumns kFixingRow = {10, 194, 205, 47, 253, 273, 46};
// Row n, counted from 0, starts at 10 + 26 * n. With fields 21 high, 5 pixels stay free between
// rows.
constexpr int kRowTop = 10, kRowPitch = 26, kFieldHeight = 21, kSpinWidth = 17;
// Four more than a field, which is why buttons beside a field are placed 2 pixels higher: Edit1
// covers 36 to 57 and its button 34 to 59, so both share a centre line.
constexpr int kButtonHeight = 25;

// Returns the widget with its own type, so it can be created, named, placed and stored in one
// expression. The object name matters beyond the layout: some widgets are looked up again with
// findChild.
template <class Widget>
Widget* Place(Widget* widget, const char* name, int x, int y, int w, int h) {
    widget->setObjectName(name);
    widget->setGeometry(x, y, w, h);
    return widget;
}

// As high as a field and centred vertically, so a caption given the same y as its field lines up
// with the text in it. No object name is set, and a caller that needs several lines must replace
// the geometry afterwards.
QLabel* NewLabel(QWidget* parent, const QString& text, int x, int y, int w,
                 Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
    auto* label = new QLabel(text, parent);
    label->setGeometry(x, y, w, kFieldHeight);
    label->setAlignment(align);
    return label;
}

QPushButton* NewButton(QWidget* parent, const char* name, const QString& text, int x, int y, int w,
                       const QString& hint = {}) {
    auto* button = Place(new QPushButton(text, parent), name, x, y, w, kButtonHeight);
    // A status tip, not a tool tip; with no hint given it is simply empty.
    button->setStatusTip(hint);
    return button;
}

// Only the digits 0 to 9 from the keyboard; the program may still write
// other text into the field.
void DigitsOnly(QLineEdit* field) {
    // The pattern also accepts no digits at all, so the user can empty the field and whoever reads
    // it must expect that. The field is the validator's parent and deletes it.
    field->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), field));
}

// The hint goes on everything that belongs to the parameter: caption, field,
// unit label and (unless it has none) spin button.
void SetHint(std::initializer_list<QWidget*> widgets, const char* hint) {
    for (QWidget* widget : widgets)
        if (widget) widget->setStatusTip(QString::fromUtf8(hint));
}

}  // namespace

// Builds the whole window once and records the widgets in FControls. FParameterControls must be
// set before the call, because CreateWaveformPanel dereferences it. The menu and the status bar
// have to exist before the window is sized at the end.
void TForm1::CreateControls() {
    QFont font = QApplication::font();
    font.setFamily("DejaVu Sans");
    font.setPixelSize(kFontPixels);
    // Set, not left to inherit: the bold caption of the options group must not
    // reach the controls inside it.
    font.setBold(false);
    setFont(font);
    QFont bold = font;
    bold.setBold(true);

    auto* client = new QWidget(this);
    client->setObjectName("ClientArea");
    setCentralWidget(client);
    TFormControls& c = FControls;

    // The options group holds everything; its caption alone is bold.
    c.GroupBoxOptions = Place(new QGroupBox(" Options: ", client), "GroupBoxOptions", 4, 2, 1174,
                              kClientHeight - kStatusBarHeight - 6);
    c.GroupBoxOptions->setFont(bold);
    // The controls are parented to this inner widget and not to the group box. It carries the
    // plain font, so the group's bold reaches its caption and stops there.
    auto* options = new QWidget(c.GroupBoxOptions);
    options->setObjectName("OptionsContent");
    options->setFont(font);
    // The same 1174 x 803 (828 - 19 - 6) as the group, starting at its corner, so coordinates
    // inside count from there. When the group is resized this widget must follow, or its children
    // are cut off at the old edge.
    options->setGeometry(0, 0, 1174, kClientHeight - kStatusBarHeight - 6);

    NewLabel(options, "Input file name:", 10, 16, 200);
    c.Edit1 = Place(new QLineEdit(options), "Edit1", 10, 36, 1000, kFieldHeight);
    c.Edit1->setStatusTip("The audio file to repair.");
    // The row is packed to the right: the field ends at 1010, this button covers 1014 to 1040, and
    // the next one 1046 to 1164, 10 pixels short of the group's edge.
    c.Button3 =
        NewButton(options, "Button3", "...", 1014, 34, 26, "Choose the audio file to load.");
    c.Button1 = NewButton(options, "Button1", "Load", 1046, 34, 118,
                          "Load the input file for scanning and repair.");
    NewLabel(options, "Output file name:", 10, 60, 200);
    c.Edit7 = Place(new QLineEdit(options), "Edit7", 10, 80, 1000, kFieldHeight);
    c.Edit7->setStatusTip("The file the repaired audio is saved to.");
    c.Button7 = NewButton(options, "Button7", "...", 1014, 78, 26, "Choose where to save.");
    c.Button6 = NewButton(options, "Button6", "Save", 1046, 78, 118,
                          "Save the repaired audio in the chosen format.");

    c.PageControl = Place(new QTabWidget(options), "PageControl", 10, 110, 580, 312);
    // Both pages are created without a parent; addTab passes them to the tab widget, which owns
    // them from then on.
    auto* pageDistortions = new QWidget;
    pageDistortions->setObjectName("TabSheetDistortions");
    auto* pageSkips = new QWidget;
    pageSkips->setObjectName("TabSheetSkips");
    c.PageControl->addTab(pageDistortions, " Distortions fixer ");
    c.PageControl->addTab(pageSkips, " Skip silences fixer ");

    c.GroupBoxFixing =
        Place(new QGroupBox(" Fixing options: ", options), "GroupBoxFixing", 598, 110, 324, 312);

    // The parameter rows, from the parameter table.
    int distortionRow = 0, skipRow = 0;
    // The table's order decides the order of the rows on each page, so moving an entry moves its
    // row.
    for (const TParameterInfo& info : Parameters()) {
        // Parameters shown by sliders, radio buttons or check boxes are built by hand further
        // down. The calibration target is a field too, but it sits beside its button and not in
        // the column of rows.
        if (info.Control != TControlKind::Field || info.Id == TParameter::CALIBRATION_TARGET_COUNT)
            continue;
        const bool fixing = info.Id == TParameter::STEEPNESS_SCAN_LENGTH;
        // Compared by content, spaces included, so the group text in the table must match exactly.
        // A field with another group text lands on the distortion page, unless it is the one for
        // the fixing group.
        const bool skips = std::string_view(info.Group) == " Skip silences fixer ";
        QWidget* parent = fixing ? c.GroupBoxFixing : skips ? pageSkips : pageDistortions;
        const TRowColumns& col = fixing ? kFixingRow : kPageRow;
        // Each page counts its own rows, and only the chosen branch advances its counter. The
        // third distortion row is at 10 + 26 * 2 = 62 however many skip rows came before it. The
        // fixing row has a fixed place and uses neither counter.
        const int y = fixing ? 22 : kRowTop + kRowPitch * (skips ? skipRow++ : distortionRow++);
        QLabel* caption = NewLabel(parent, info.Caption, col.Caption, y, col.CaptionWidth);
        auto* field = Place(new QLineEdit("0", parent), info.ControlName, col.Field, y,
                            col.FieldWidth, kFieldHeight);
        if (info.DigitsOnly) DigitsOnly(field);
        auto* spin =
            Place(new TSpinButton(parent), info.Spin.Name, col.Spin, y, kSpinWidth, kFieldHeight);
        QLabel* unit = NewLabel(parent, info.UnitLabel, col.Unit, y, col.UnitWidth);
        unit->setObjectName(QString(info.ControlName) + "Unit");
        // A spin button without a hint is passed as null, which SetHint steps over.
        SetHint({caption, field, unit, info.Spin.HasHint ? spin : nullptr}, info.Hint);
        // The slot is the numeric value of the id, not the row number, so reordering the table
        // does not disturb a lookup by parameter.
        c.Fields[size_t(info.Id)] = field;
        c.Spins[size_t(info.Id)] = spin;
        c.UnitLabels[size_t(info.Id)] = unit;
    }

    // Sensitivity, calibration and browsing on the distortion page.
    constexpr int sensitivityY = kRowTop + kRowPitch * 5 + 4;
    // The slider row starts at 10 + 26 * 5 + 4 = 144, which leaves room for five parameter rows;
    // the fifth ends at 135. A sixth would start at 140 and run into the slider.
    NewLabel(pageDistortions, "Sensitive", 8, sensitivityY + 4, 70);
    c.TrackBar1 =
        Place(new TSelectionSlider(pageDistortions), "TrackBar1", 80, sensitivityY, 300, 30);
    const TParameterInfo& sensitivity = Info(TParameter::SENSITIVITY);
    // The range goes first because a slider clips its value to the current range. Qt starts with 0
    // to 99, so a default of 100 set earlier would end up as 99. The same order holds for
    // TrackBar2.
    c.TrackBar1->setRange(sensitivity.Minimum, sensitivity.Maximum);
    c.TrackBar1->setValue(int(sensitivity.Default));
    c.TrackBar1->SetSelection(int(sensitivity.Default), int(sensitivity.Default));
    c.TrackBar1->setTickInterval(10);
    c.TrackBar1->setTickPosition(QSlider::TicksBothSides);
    c.TrackBar1->setPageStep(10);
    c.TrackBar1->setStatusTip(
        "Detection sensitivity: further left finds more distortions, further right fewer.");
    NewLabel(pageDistortions, "Insensitive", 386, sensitivityY + 4, 80);
    c.Label19 = NewLabel(pageDistortions, "100%", 470, sensitivityY + 4, 60);
    c.Label19->setObjectName("Label19");

    constexpr int calibrationY = sensitivityY + 40;
    const TParameterInfo& target = Info(TParameter::CALIBRATION_TARGET_COUNT);
    QLabel* targetCaption = NewLabel(pageDistortions, target.Caption, 8, calibrationY, 66);
    auto* targetField = Place(new QLineEdit("10", pageDistortions), target.ControlName, 80,
                              calibrationY, 60, kFieldHeight);
    auto* targetSpin = Place(new TSpinButton(pageDistortions), target.Spin.Name, 141, calibrationY,
                             kSpinWidth, kFieldHeight);
    SetHint({targetCaption, targetField, targetSpin}, target.Hint);
    // Stored in the same arrays as the rows built by the loop, so the calibration target can be
    // reached by its id like the others.
    c.Fields[size_t(target.Id)] = targetField;
    c.Spins[size_t(target.Id)] = targetSpin;
    c.Button5 =
        NewButton(pageDistortions, "Button5", "Run auto calibration", 170, calibrationY - 2, 170,
                  "Try to automatically guess scan parameters for the target (guess) "
                  "treshold count (number of distortions).");
    c.Button9 =
        NewButton(pageDistortions, "Button9", "Find distortions", 350, calibrationY - 2, 170,
                  "Scan the audio for distortions with set parameters on all channels.");

    constexpr int browseY = calibrationY + 40;
    NewLabel(pageDistortions, "Edit channel:", 8, browseY, 80);
    c.ComboBoxChannel =
        Place(new QComboBox(pageDistortions), "ComboBoxChannel", 90, browseY, 60, kFieldHeight + 2);
    c.ButtonPreviousDistortion = NewButton(pageDistortions, "ButtonPreviousDistortion",
                                           "Previous distortion", 170, browseY - 2, 170);
    c.ButtonNextDistortion = NewButton(pageDistortions, "ButtonNextDistortion", "Next distortion",
                                       350, browseY - 2, 170);
    // Runs from 170 to 520, the span of the two browse buttons above, so the centred text sits
    // under the middle of the pair.
    c.Label15 = NewLabel(pageDistortions, "Index: 0/0", 170, browseY + 28, 350, Qt::AlignCenter);
    c.Label15->setObjectName("Label15");

    // The skip fixing mode and browsing on the skip page.
    constexpr int modeY = kRowTop + kRowPitch * 5 + 2;
    auto* mode = Place(new QGroupBox(" Skip fixing mode: ", pageSkips), "GroupBoxSkipMode", 8,
                       modeY, 250, 86);
    // Radio buttons with the same parent exclude each other. The mode group therefore keeps its
    // choice apart from the save format buttons, which have a parent of their own.
    c.RadioButton5 = Place(new QRadioButton(Info(TParameter::CUT_OUT_SKIPS).Caption, mode),
                           "RadioButton5", 10, 18, 236, 20);
    c.RadioButton6 =
        Place(new QRadioButton(Info(TParameter::RECONSTRUCT_SKIPPING_PART).Caption, mode),
              "RadioButton6", 10, 38, 236, 20);
    c.CheckBoxReconstructAllChannels =
        Place(new QCheckBox(Info(TParameter::ALL_CHANNELS_AT_ONCE).Caption, mode),
              "CheckBoxReconstructAllChannels", 28, 58, 216, 20);
    c.RadioButton5->setChecked(true);
    // Applies to reconstruction only, as its indent under RadioButton6 shows, so it starts
    // disabled while RadioButton5 is checked. A different initial mode needs a different state
    // here.
    c.CheckBoxReconstructAllChannels->setEnabled(false);
    auto* explanation = NewLabel(
        pageSkips,
        "  Cut out skips is performed on all channels, the fix is applied to all channels at "
        "once. When cutting out a skipping part the selected channel's start and end points are "
        "used (the darker red lines mark the cutting points). Reconstruct is performed only on the "
        "selected channel if \"All channels at once\" is not checked.",
        264, modeY + 2, 308);
    explanation->setObjectName("LabelSkipModeExplanation");
    explanation->setWordWrap(true);
    explanation->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Replaces the one-line height from NewLabel. The text starts 6 pixels right of the mode group
    // (8 + 250 = 258) and ends at 572, like the unit column. Its bottom, 144 + 96 = 240, meets the
    // top of the button row, so there is no spare height for a longer text.
    explanation->setGeometry(264, modeY + 2, 308, 96);

    constexpr int skipBrowseY = modeY + 100;
    c.Button10 = NewButton(pageSkips, "Button10", "Find skips", 8, skipBrowseY - 2, 120,
                           "Scan the audio for skips with set parameters on the selected channel.");
    NewLabel(pageSkips, "Edit channel:", 138, skipBrowseY, 76);
    c.ComboBoxChannelSkips = Place(new QComboBox(pageSkips), "ComboBoxChannelSkips", 216,
                                   skipBrowseY, 60, kFieldHeight + 2);
    c.Button13 = NewButton(pageSkips, "Button13", "Previous skip", 284, skipBrowseY - 2, 138);
    c.Button12 = NewButton(pageSkips, "Button12", "Next skip", 430, skipBrowseY - 2, 138);
    // Spans the two browse buttons, from 284 to 430 + 138 = 568.
    c.Label33 = NewLabel(pageSkips, "Index: 0/0", 284, skipBrowseY + 25, 284, Qt::AlignCenter);
    c.Label33->setObjectName("Label33");

    // The rest of the fixing options: FFT modulation, the boundaries and the
    // fix buttons.
    QWidget* fixing = c.GroupBoxFixing;
    const TParameterInfo& fft = Info(TParameter::FFT_MODULATION);
    QLabel* fftCaption = NewLabel(fixing, fft.Caption, 10, 54, 100);
    c.LabelFFTModulationValue = NewLabel(fixing, "80%", 10, 72, 100, Qt::AlignCenter);
    c.LabelFFTModulationValue->setObjectName("LabelFFTModulationValue");
    c.LabelFFTModulationValue->setFont(bold);
    c.TrackBar2 = Place(new TSelectionSlider(fixing), fft.ControlName, 112, 56, 178, 30);
    c.TrackBar2->setRange(fft.Minimum, fft.Maximum);
    c.TrackBar2->setValue(int(fft.Default));
    c.TrackBar2->setTickInterval(5);
    c.TrackBar2->setTickPosition(QSlider::TicksBelow);
    c.TrackBar2->setPageStep(5);
    SetHint({fftCaption, c.LabelFFTModulationValue, c.TrackBar2}, fft.Hint);

    // Describes one boundary row, so the start and the end are built by the same code and differ
    // only in names, hint and height.
    struct TBoundary {
        const char* Caption;
        const char* Field;
        const char* Spin1;
        const char* Spin10;
        const char* Hint;
        int Y;
    };
    const TBoundary boundaries[] = {
        {"Start:", "Edit10", "SpinButton7", "SpinButton11",
         "Distortion starting position in samples.", 104},
        {"End:", "Edit11", "SpinButton8", "SpinButton14", "Distortion end position in samples.",
         132},
    };
    // The row whose Y equals that of the first entry (104) fills the members for the start, the
    // other (132) those for the end. The two Y values must therefore stay different, or both rows
    // would write the same members.
    for (const TBoundary& b : boundaries) {
        QLabel* caption = NewLabel(fixing, b.Caption, 10, b.Y, 48);
        auto* field = Place(new QLineEdit("0", fixing), b.Field, 60, b.Y, 120, kFieldHeight);
        // Typing is blocked altogether; the text changes only when the program sets it.
        field->setReadOnly(true);
        DigitsOnly(field);
        auto* by1 = Place(new TSpinButton(fixing), b.Spin1, 181, b.Y, kSpinWidth, kFieldHeight);
        QLabel* by1Label = NewLabel(fixing, "±1", 200, b.Y, 22);
        auto* by10 = Place(new TSpinButton(fixing), b.Spin10, 226, b.Y, kSpinWidth, kFieldHeight);
        QLabel* by10Label = NewLabel(fixing, "±10", 245, b.Y, 30);
        SetHint({caption, field, by1, by1Label, by10, by10Label}, b.Hint);
        (b.Y == boundaries[0].Y ? c.Edit10 : c.Edit11) = field;
        (b.Y == boundaries[0].Y ? c.SpinButton7 : c.SpinButton8) = by1;
        (b.Y == boundaries[0].Y ? c.SpinButton11 : c.SpinButton14) = by10;
    }
    // The three buttons stand 32 pixels apart, at 176, 208 and 240; the last ends at 265 in a
    // group 312 high.
    c.Button4 = NewButton(fixing, "Button4", "Fix this distortion", 10, 176, 280,
                          "Fix the selected detection.");
    c.Button2 = NewButton(fixing, "Button2", "Fix all detected distortions", 10, 208, 280,
                          "Fix all detected distortions automatically. Not recommended as false "
                          "detections will actually demege the waveform.");
    c.Button8 =
        NewButton(fixing, "Button8", "Remove this detection", 10, 240, 280,
                  "Remove the selected detection from the list without changing the audio.");

    // Save format.
    c.GroupBoxSaveFormat =
        Place(new QGroupBox(" Save format: ", options), "GroupBoxSaveFormat", 930, 110, 234, 120);
    QWidget* format = c.GroupBoxSaveFormat;
    c.RadioButtonMP3 = Place(new QRadioButton("MP3", format), "RadioButtonMP3", 10, 20, 54, 20);
    c.RadioButtonOpus = Place(new QRadioButton("Opus", format), "RadioButtonOpus", 64, 20, 56, 20);
    c.RadioButtonFlac = Place(new QRadioButton("Flac", format), "RadioButtonFlac", 120, 20, 54, 20);
    c.RadioButtonWAV = Place(new QRadioButton("WAV", format), "RadioButtonWAV", 174, 20, 54, 20);
    // The four buttons share one parent, so exactly this one is checked at the start and choosing
    // another clears it.
    c.RadioButtonWAV->setChecked(true);
    c.CheckBoxTransferTags =
        Place(new QCheckBox("Transfer all tags", format), "CheckBoxTransferTags", 10, 46, 214, 20);
    c.CheckBoxTransferTags->setChecked(true);
    c.CheckBoxTransferTags->setStatusTip("Copy the tags of the input file into the saved file.");
    auto* advice =
        NewLabel(format, "If further processing is needed choose Flac or WAV.", 10, 72, 214);
    // NewLabel gives a single line, so wrapping and a height of 40 are set here; the text ends at
    // 110 in the 120 high group.
    advice->setWordWrap(true);
    advice->setGeometry(10, 70, 214, 40);

    // The selected detection's information.
    c.GroupBoxInformation = Place(new QGroupBox(" Distortion information: ", options),
                                  "GroupBoxInformation", 930, 238, 234, 184);
    // Label is the address of the FControls member that receives the new widget, which lets the
    // loop fill four different members. Lines is the number of text lines the row keeps free.
    struct TInformationRow {
        const char* Caption;
        const char* Name;
        const char* Design;
        QLabel** Label;
        int Lines;
    };
    const TInformationRow rows[] = {
        {"Start:", "LabelStartValue", "00:00:00.000", &c.LabelStartValue, 1},
        {"End:", "LabelEndValue", "00:00:00.000", &c.LabelEndValue, 1},
        {"Length:", "LabelLengthValue", "N/A", &c.LabelLengthValue, 2},
        {"Silence treshold:", "LabelTresholdValue", "N/A", &c.LabelTresholdValue, 1},
    };
    // A line of text sits this far down in a row, and the next line this
    // much further.
    constexpr int kTextTop = 4, kLinePitch = 13;
    // The values keep a gap from the longest caption, "Silence treshold:".
    constexpr int kValueX = 112, kValueWidth = 116;
    // The y runs on from row to row instead of being computed from an index, because rows differ
    // in height: 24, 50 and 76, then 76 + 26 + 13 = 115 after the two-line length. The last row
    // ends at 136, inside the group's 184.
    int infoY = 24;
    for (const TInformationRow& row : rows) {
        NewLabel(c.GroupBoxInformation, row.Caption, 10, infoY, 96);
        QLabel* value = NewLabel(c.GroupBoxInformation, row.Design, kValueX, infoY, kValueWidth);
        value->setObjectName(row.Name);
        if (row.Lines > 1) {
            // A long skip's length ("31.3 ms / 1380 samples") is wider than
            // the group: it goes on to a second line instead of being cut.
            value->setWordWrap(true);
            // Centred text would move up as soon as it wrapped. Aligned to the top and started 4
            // pixels down, the first line stays level with its caption whether or not a second one
            // follows.
            value->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            // For the length row this gives y = 80 and a height of 21 - 4 + 13 = 30, so it ends at
            // 110, before the next row at 115.
            value->setGeometry(kValueX, infoY + kTextTop, kValueWidth,
                               kFieldHeight - kTextTop + kLinePitch * (row.Lines - 1));
        }
        *row.Label = value;
        infoY += 26 + kLinePitch * (row.Lines - 1);
    }

    // The panel (10, 430, 1154 x 352) with the scroll bar (17 high) under it.
    c.WaveformView = CreateWaveformPanel(options);
    // Ends at x = 1164, level with the groups above, and at y = 801, just inside the 803 of the
    // content widget.
    c.WaveformView->setGeometry(10, 430, 1154, 371);

    CreateMenu();
    CreateStatusBar();
    // From here on the form sees the client area's events, resizes among them, before the client
    // area does.
    client->installEventFilter(this);
    // The designed client area; the menu bar comes on top of it.
    client->setFixedSize(kClientWidth, kClientHeight - kStatusBarHeight);
    // Needs the client pinned at 1182 x 809 first: the window takes its size from that plus the
    // menu bar and the status bar.
    adjustSize();
    // Lifts the two limits again. They served only to measure the window, and left in place they
    // would stop the user from resizing it.
    client->setMinimumSize(0, 0);
    client->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

TWaveformView* TForm1::CreateWaveformPanel(QWidget* parent) {
    auto* view = new TWaveformView(FSession, *FParameterControls, parent);
    // Looked up by object name among the view's children, so the view must have created "Panel1"
    // in its constructor. Under another name the result would be null.
    FControls.Panel1 = view->findChild<QWidget*>("Panel1");
    FControls.ScrollBar1 = view->ScrollBar();
    return view;
}

void TForm1::CreateMenu() {
    TFormControls& c = FControls;
    // The first call to menuBar() creates the bar, which the form owns. This method only builds
    // and names the actions; it connects none of them.
    QMenu* file = menuBar()->addMenu("File");
    c.MenuLoadSettings = file->addAction("Load Settings...");
    c.MenuSaveSettings = file->addAction("Save Settings...");
    file->addSeparator();
    c.MenuExit = file->addAction("Exit");
    QMenu* options = menuBar()->addMenu("Options");
    c.MenuReset = options->addAction("Reset All Settings To Default");
    QMenu* help = menuBar()->addMenu("Help");
    c.MenuOnlineHelp = help->addAction("Online Help...");
    c.MenuPrivacyPolicy = help->addAction("Privacy Policy...");
    c.MenuLoadSettings->setObjectName("MenuLoadSettings");
    c.MenuSaveSettings->setObjectName("MenuSaveSettings");
    c.MenuExit->setObjectName("MenuExit");
    c.MenuReset->setObjectName("MenuReset");
    c.MenuOnlineHelp->setObjectName("MenuOnlineHelp");
    c.MenuPrivacyPolicy->setObjectName("MenuPrivacyPolicy");
}

void TForm1::CreateStatusBar() {
    auto* bar = new QStatusBar(this);
    bar->setObjectName("StatusBar1");
    bar->setSizeGripEnabled(false);
    // Must match the height taken off the client area in CreateControls, or the designed height of
    // 828 no longer adds up.
    bar->setFixedHeight(kStatusBarHeight);
    bar->setContentsMargins(0, 0, 0, 0);
    for (size_t i = 0; i < kStatusPanelWidths.size(); ++i) {
        auto* panel = new QLabel(bar);
        panel->setObjectName(QString("StatusPanel%1").arg(i));
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        if (i == 0) {
            panel->setMinimumWidth(0);
            // With this policy the label's text has no say in the width. A long message is cut at
            // the panel's edge instead of forcing the window wider.
            panel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            // The stretch of 1 gives this panel whatever width the two fixed ones, 150 and 400,
            // leave over, so it alone follows the window.
            bar->addWidget(panel, 1);
        } else {
            panel->setFixedWidth(kStatusPanelWidths[i]);
            bar->addWidget(panel);
        }
        FControls.StatusPanels[i] = panel;
    }
    setStatusBar(bar);
}

// The controls that follow the window's size: the options group and the
// waveform panel grow with it, the file rows grow in width, and what sits on
// the right keeps its distance from the right edge.
void TForm1::Anchor(const QSize& delta) {
    // The delta is the change since the last call, not the distance from the designed size,
    // because it is added to the current geometry. Each resize must be passed exactly once, or the
    // controls drift. Widening by 40 takes Edit1 from 1000 to 1040 and Button3 from x = 1014 to
    // 1054, so the gap of 4 stays; a negative delta undoes it.
    TFormControls& c = FControls;
    auto grow = [](QWidget* w, int dw, int dh) { w->resize(w->width() + dw, w->height() + dh); };
    auto move = [](QWidget* w, int dx, int dy) { w->move(w->x() + dx, w->y() + dy); };
    const int dw = delta.width(), dh = delta.height();
    grow(c.GroupBoxOptions, dw, dh);
    // Not kept in FControls, so it is found by the name given in CreateControls; the two strings
    // must stay the same.
    grow(c.GroupBoxOptions->findChild<QWidget*>("OptionsContent"), dw, dh);
    grow(c.Edit1, dw, 0);
    grow(c.Edit7, dw, 0);
    // The casts give the list a single element type, which the loop needs because the controls are
    // of different classes.
    for (QWidget* w : {static_cast<QWidget*>(c.Button1), static_cast<QWidget*>(c.Button3),
                       static_cast<QWidget*>(c.Button6), static_cast<QWidget*>(c.Button7),
                       static_cast<QWidget*>(c.GroupBoxSaveFormat),
                       static_cast<QWidget*>(c.GroupBoxInformation)})
        move(w, dw, 0);
    // The one control inside the content that takes the extra height; those above it keep their y,
    // so nothing below them has to move.
    grow(c.WaveformView, dw, dh);
}

}  // namespace vm::ui
