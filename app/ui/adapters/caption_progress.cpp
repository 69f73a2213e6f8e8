/*
 * Shows a command's progress in the window title and puts the title back afterwards. The window is
 * held by reference and must outlive this object, whose destructor still sets the title.
 */
#include "app/ui/adapters/caption_progress.h"

#include <QCoreApplication>
#include <QWidget>

namespace vm::ui {

TCaptionProgress::TCaptionProgress(QWidget& window, bool serviceMessages)
    : FWindow(window), FCaption(window.windowTitle()), FServiceMessages(serviceMessages) {}

// However the command ends, the caption is its own again.
TCaptionProgress::~TCaptionProgress() {
    // Harmless after an earlier Finished, as it sets the same caption again.
    Finished();
}

void TCaptionProgress::Progress(int percent) {
    FWindow.setWindowTitle(
        QString::fromStdString(CaptionWithProgress(FCaption.toStdString(), percent)));
}

void TCaptionProgress::ServiceMessages() {
    if (FServiceMessages) QCoreApplication::processEvents();
}

void TCaptionProgress::Finished() {
    FWindow.setWindowTitle(FCaption);
}

}  // namespace vm::ui
