/*
 * Builds the start-up hint as a fixed-size dialog and hands the user's choice back through a bool
 * that belongs to the caller. The constructor lays out the controls at their designed sizes, fills
 * the text box from the steps file or the built-in lines, and scales the form last. The OK button
 * and Escape both end in one handler, which writes the bool and then accepts the dialog. The bool
 * is held by reference, so it must outlive the dialog.
 */
#include "app/ui/dialogs/hint_startup.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTextStream>

#include "app/ui/main_window/screen_scaling.h"

namespace vm::ui {

namespace {

// Sizes as designed at 96 dots per inch; ScaleFormToScreen scales them.
constexpr int kClientWidth = 469, kClientHeight = 440;
// A pixel size, like the geometry, so text and boxes keep their designed proportion whatever point
// size the application font has.
constexpr int kFontPixels = 11;

// The file's lines replace the built-in ones; a file that cannot be read
// leaves them.
QStringList StepsLines(const std::string& programFolder) {
    QFile file(QString::fromStdString(programFolder) + "/" + BasicStepsFileName);
    QStringList lines;
    // Opening is the only test: a file that opens but is empty returns an empty list, and the box
    // then shows no text instead of the built-in steps.
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QTextStream in(&file);
        while (!in.atEnd()) lines << in.readLine();
        return lines;
    }
    for (const std::string& line : BasicStepsLines()) lines << QString::fromStdString(line);
    return lines;
}

}  // namespace

const std::vector<std::string>& BasicStepsLines() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. Only a comma ends an entry: neighbouring literals without one join into a single
    // line, as "distortions to " and "detect " do.
    static const std::vector<std::string> lines = {
        "- Select an input file and click \"Load\".",
        "- Click \"Run auto calibration\", the \"Treshold\" specifies how many distortions to "
        "detect ",
        "minimally.",
        "- Click \"Find distortions\". If there are too many detections, adjust the \"Detecting ",
        "options\" parameters and click \"Find distortions\" again.",
        "- Click \"Next distortion\" (multiple times) and check the detection results.",
        "- To fix all detected distortions automatically click \"Fix all detected distortions\" "
        "(not ",
        "recommended).",
        "To fix the detected distortions 2 ways are possible:",
        "- Go through all the detected distortions one-by-one and either fix or remove the ",
        "detected distortion. If removing them, after removing all not needed detected ",
        "distortions, click \"Fix all detected distortions\", this will apply the fix for all the "
        "distortions ",
        "that were not removed. Click \"Save\" to save the new audio file with the fixed ",
        "distortions.",
        "Or if clicking on \"Fix this distortion\" for all the distortions, if finished, click "
        "\"Save\" to save ",
        "the new audio file with the manually fixed distortions.",
        "The audio samples are only modified if clicking on \"Fix all detected distortions\" or on "
        "\"Fix ",
        "this distortion\".",
    };
    return lines;
}

TFormHintStartup::TFormHintStartup(QWidget* owner, bool& showStartupHint,
                                   const std::string& programFolder)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint),
      FShowStartupHint(showStartupHint) {
    setObjectName("FormHintStartup");
    setWindowTitle("Hint");
    // The children inherit this font, so one call makes the whole dialog bold.
    QFont font = QApplication::font();
    font.setPixelSize(kFontPixels);
    font.setBold(true);
    setFont(font);
    setFixedSize(kClientWidth, kClientHeight);

    auto* group = new QGroupBox(" Information: ", this);
    group->setObjectName("GroupBox1");
    group->setGeometry(8, 6, 453, 388);

    auto* picture = new QLabel(group);
    picture->setObjectName("Image1");
    picture->setGeometry(12, 22, 48, 48);
    picture->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(48, 48));

    auto* welcome = new QLabel(
        "  Welcome to Vorimend Audio File application. Here are the basic steps to use Vorimend "
        "Audio File:",
        group);
    welcome->setObjectName("Label1");
    welcome->setWordWrap(true);
    welcome->setGeometry(70, 22, 372, 48);

    FMemo1 = new QPlainTextEdit(group);
    FMemo1->setObjectName("Memo1");
    FMemo1->setReadOnly(true);
    FMemo1->setFrameShape(QFrame::NoFrame);
    FMemo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // The dialog's own background: the steps read as text, not as a field.
    QPalette palette = FMemo1->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    FMemo1->setPalette(palette);
    FMemo1->setGeometry(12, 78, 430, 272);
    // Each list entry becomes a paragraph of its own; one that is too wide wraps at the box's
    // edge.
    FMemo1->setPlainText(StepsLines(programFolder).join('\n'));

    FCheckBox1 = new QCheckBox("Do not show this dialog again", group);
    FCheckBox1->setObjectName("CheckBox1");
    FCheckBox1->setGeometry(12, 358, 430, 20);

    FButtonOK = new QPushButton("OK", this);
    FButtonOK->setObjectName("ButtonOK");
    // 469 - 8 - 90 puts the button at x = 371, so it ends at 461, level with the group box (8 +
    // 453).
    FButtonOK->setGeometry(kClientWidth - 8 - 90, 404, 90, 27);
    FButtonOK->setDefault(true);
    connect(FButtonOK, &QPushButton::clicked, this, [this] { ButtonOKClick(); });

    // Comes last, when all the children have their designed geometry.
    ScaleFormToScreen(*this, ScreenDPI());
}

void TFormHintStartup::ButtonOKClick() {
    // A ticked box stores false, an unticked one true. The value is written before accept(), so it
    // is already there when the dialog reports its end.
    FShowStartupHint = !FCheckBox1->isChecked();
    accept();
}

void TFormHintStartup::keyPressEvent(QKeyEvent* event) {
    // Escape answers the OK button, as Enter does.
    if (event->key() == Qt::Key_Escape) {
        // Returning here keeps the key from QDialog, whose own Escape handling rejects the dialog
        // and would leave the switch unwritten.
        ButtonOKClick();
        return;
    }
    // QDialog turns Enter into a click on the default button, which is how that key reaches
    // ButtonOKClick.
    QDialog::keyPressEvent(event);
}

}  // namespace vm::ui
