#include "UiThreadCall.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

#include <atomic>

#include "plat/win.h"

namespace {

// Makes the user-interface thread run the calls sent and posted to it. The queued call
// captures nothing: the calls themselves are handed over by the platform's queue, under its
// lock, which a thread checker sees (Qt's own hand-over it does not).
void WakeUiThread(QCoreApplication* app, Qt::ConnectionType type) {
    QMetaObject::invokeMethod(
        app, [] { plat::RunSentCalls(); }, type);
}

// The application whose destruction drops the posted calls still queued, as Qt drops the
// events still queued for it.
std::atomic<QCoreApplication*> g_dropsPostedCalls{nullptr};

void DropPostedCallsAtExit() {
    g_dropsPostedCalls = nullptr;
    plat::DropPostedCalls();
}

}  // namespace

int IsUiThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app == nullptr || QThread::currentThread() == app->thread() ? 1 : 0;
}

std::intptr_t SendToUiThread(const std::function<std::intptr_t()>& fn) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || QThread::currentThread() == app->thread()) return fn();
    std::intptr_t result = 0;  // stays 0 when the application goes away before the call runs
    plat::SendCall([&] { result = fn(); },
                   [app] { WakeUiThread(app, Qt::BlockingQueuedConnection); });
    return result;
}

void PostToUiThread(QObject* context, std::function<void()> fn) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) return;
    if (g_dropsPostedCalls.exchange(app) != app) qAddPostRoutine(&DropPostedCallsAtExit);
    QPointer<QObject> alive(context);
    plat::PostCall(
        [alive, fn = std::move(fn)] {
            if (alive != nullptr) fn();
        },
        [app] { WakeUiThread(app, Qt::QueuedConnection); });
}
