#include "VornMain.h"

#include <QApplication>

#include <memory>

#include "MessageService.h"
#include "Resource.h"
#include "StringTable.h"
#include "VornAPLApp.h"

int VornMain(int argc, char** argv, const tagVORN_MAIN_HOOKS& hooks) {
    // The application object comes first, as the static object did: its device binds the
    // command library, and a box about a missing library waits until the window exists.
    auto app = std::make_unique<CVornAPLApp>();
    int code = 0;
    {
        std::unique_ptr<QApplication> ownQt;
        if (QApplication::instance() == nullptr) ownQt = std::make_unique<QApplication>(argc, argv);
        QApplication::setApplicationName(QString::fromStdString(vornres::LoadString(IDS_APP_NAME)));
        if (hooks.afterQApplication) hooks.afterQApplication();
        if (!app->InitInstance(argc, argv)) {
            app->ExitInstance();
            return 1;
        }
        ShowDeferredMessages();
        code = hooks.run ? hooks.run(*app) : QApplication::exec();
        // Windows and the document go while the QApplication still exists.
        app->ExitInstance();
    }
    app.reset();  // the device last
    return code;
}
