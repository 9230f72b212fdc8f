// ModuleSetup: installs the camera's driver package and registers its uninstaller.
#include "ModuleSetupApp.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    CModuleSetupApp setup;
    return setup.InitInstance();
}
