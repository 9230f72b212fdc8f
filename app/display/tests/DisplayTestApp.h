// The QApplication of the display tests (offscreen platform), created once on first use.
#pragma once

#include <QApplication>

inline QApplication* EnsureTestApp() {
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return app;
    static int argc = 1;
    static char name[] = "display_test";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QApplication(argc, argv);
}
