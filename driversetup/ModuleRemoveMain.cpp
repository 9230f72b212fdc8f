// ModuleRemove: removes the camera's driver package, its devices and the uninstaller itself.
#include "ModuleRemoveApp.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    CModuleRemoveApp remove;
    return remove.InitInstance();
}
