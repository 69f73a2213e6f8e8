#include "app/ui/adapters/user_dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

namespace vm::ui {

namespace {

// The boxes carry the program's name, as every box of the program does.
const QString kBoxTitle = QStringLiteral("Vorimend Audio File");

// "Parameters files (*.vmpr)|*.vmpr": the description before the bar is what
// the picker lists; it already names the patterns.
QString QtFilter(const std::string& filter) {
    return QString::fromStdString(filter.substr(0, filter.find('|')));
}

// Line ends of the message texts are CR LF; a Linux box wants LF alone.
QString BoxText(const std::string& text) {
    QString result = QString::fromStdString(text);
    result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return result;
}

std::optional<std::string> Picked(QFileDialog& dialog) {
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first().toStdString();
}

void Prepare(QFileDialog& dialog, const TFileDialogRequest& request) {
    if (!request.Filter.empty()) dialog.setNameFilter(QtFilter(request.Filter));
    dialog.setDefaultSuffix(QString::fromStdString(request.DefaultExtension));
    if (!request.FileName.empty()) dialog.selectFile(QString::fromStdString(request.FileName));
}

}  // namespace

bool TQtUserDialogs::ShowMessage(const Message& message) {
    const QString text = BoxText(message.text);
    switch (message.kind) {
        case MessageKind::None:
            return false;
        case MessageKind::Information:
            QMessageBox::information(FParent, kBoxTitle, text, QMessageBox::Ok);
            return false;
        case MessageKind::Error:
            QMessageBox::critical(FParent, kBoxTitle, text, QMessageBox::Cancel);
            return false;
        case MessageKind::ErrorOk:
            QMessageBox::critical(FParent, kBoxTitle, text, QMessageBox::Ok);
            return false;
        case MessageKind::Confirmation:
            return QMessageBox::question(FParent, kBoxTitle, text,
                                         QMessageBox::Yes | QMessageBox::Cancel,
                                         QMessageBox::Cancel) == QMessageBox::Yes;
    }
    return false;
}

void TQtUserDialogs::ShowError(const std::string& text) {
    QMessageBox::critical(FParent, kBoxTitle, BoxText(text), QMessageBox::Ok);
}

std::optional<std::string> TQtUserDialogs::OpenFileName(const TFileDialogRequest& request) {
    QFileDialog dialog(FParent);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // The parameters picker lets a name that does not exist through (it
    // then loads the defaults); the audio picker wants an existing file.
    dialog.setFileMode(request.Filter.empty() ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    Prepare(dialog, request);
    return Picked(dialog);
}

std::optional<std::string> TQtUserDialogs::SaveFileName(const TFileDialogRequest& request) {
    QFileDialog dialog(FParent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Overwriting is never asked about: the save replaces the file safely.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    Prepare(dialog, request);
    return Picked(dialog);
}

}  // namespace vm::ui
