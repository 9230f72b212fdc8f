#include "UiThreadCall.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

int IsUiThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app == nullptr || QThread::currentThread() == app->thread() ? 1 : 0;
}

std::intptr_t SendToUiThread(const std::function<std::intptr_t()>& fn) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || QThread::currentThread() == app->thread()) return fn();
    std::intptr_t result = 0;
    QMetaObject::invokeMethod(
        app, [&] { result = fn(); }, Qt::BlockingQueuedConnection);
    return result;
}
