// The benchmark program's one Qt application, on Qt's offscreen platform.
#pragma once

#include <cstdlib>
#include <string>

// Made at the first call, named `name`; later calls return the same application.
template <class Application>
Application& OffscreenApp(const char* name) {
    static std::string program = name;
    static char* argv[] = {program.data(), nullptr};
    static int argc = 1;
    static const bool offscreen = ::setenv("QT_QPA_PLATFORM", "offscreen", 1) == 0;
    static Application app(argc, argv);
    (void)offscreen;
    return app;
}
