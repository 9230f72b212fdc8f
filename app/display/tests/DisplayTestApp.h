// The QApplication of the display tests (offscreen platform), created once on first use.
#pragma once

#include <QApplication>

// Font configuration keeps a cache for the life of the process that the leak checker reports
// once text has been measured or drawn.
extern "C" __attribute__((used)) inline const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\n";
}

inline QApplication* EnsureTestApp() {
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return app;
    static int argc = 1;
    static char name[] = "display_test";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QApplication(argc, argv);
}

// Constructed first in a fixture, so the application exists before any widget member.
struct TestAppGuard {
    TestAppGuard() { EnsureTestApp(); }
};
