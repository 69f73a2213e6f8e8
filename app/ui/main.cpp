// VorimendAudioFile: the repair program's window.
#include <QApplication>

#include "app/ui/main_window/main_window.h"
#include "app/ui/main_window/screen_scaling.h"
#include "vorimend_audio.h"

int main(int argc, char** argv) {
    // Qt reads its scaling settings while QApplication is constructed, so this call has to come
    // first.
    vm::ui::DisableToolkitScaling();
    QApplication application(argc, argv);
    QApplication::setApplicationName("Vorimend Audio File");
    QApplication::setDesktopFileName("vorimend-audio-file");
    vm::ui::SetScreenDPI(vm::ui::DetermineScreenDPI());
    int status;
    {
        // Lives in its own block, so its destructor has run before BASS_Free.
        vm::ui::TForm1 form;
        form.show();
        status = QApplication::exec();
    }
    BASS_Free();
    return status;
}
