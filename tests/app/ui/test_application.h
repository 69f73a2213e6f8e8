// The one application object of a widget test program.
#pragma once

#include <QApplication>
#include <cstdlib>

namespace vmtest {

// Headless (the offscreen platform) unless the caller chose a platform
// before. Never destroyed: at exit the toolkit's own statics go first, and an
// application object destroyed after them crashes.
inline QApplication& TestApplication() {
    static int argc = 1;
    static char name[] = "vorimend-tests";
    static char* argv[] = {name, nullptr};
    static QApplication* application = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return new QApplication(argc, argv);
    }();
    return *application;
}

}  // namespace vmtest
