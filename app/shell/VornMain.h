// The program's entry: makes the application object and the QApplication, starts the
// application, shows the boxes kept from before the window existed and runs the event loop.
#pragma once

#include <functional>

class CVornAPLApp;

struct tagVORN_MAIN_HOOKS {
    // Runs once the QApplication exists, before the application starts.
    std::function<void()> afterQApplication;
    // Replaces the event loop (tests inspect the started application); its answer is the exit
    // code.
    std::function<int(CVornAPLApp&)> run;
};

int VornMain(int argc, char** argv, const tagVORN_MAIN_HOOKS& hooks = {});
