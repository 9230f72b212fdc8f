#include "UiThreadCall.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>

#include <atomic>

#include "plat/win.h"

namespace {

// The application's thread takes the calls sent and posted to it when the platform's queue
// signals them: a socket notifier of that thread watches the queue's descriptor. Other threads
// only queue and signal, and touch nothing of Qt's, so a thread checker sees the whole
// hand-over (Qt's own cross-thread events pass through locks it cannot see).
std::atomic<QCoreApplication*> g_watching{nullptr};

void StopWatching() {
    g_watching = nullptr;
    plat::AcceptSentCalls(false);
}

// Made for every application object, on its thread, as it is constructed; the calls still
// queued when it is destroyed are dropped, as Qt drops the events still queued for it.
void WatchSentCalls() {
    QCoreApplication* app = QCoreApplication::instance();
    const int fd = plat::SentCallsEvent();
    if (app == nullptr || QThread::currentThread() != app->thread() || g_watching.load() == app ||
        fd < 0)
        return;
    auto* watcher = new QSocketNotifier(fd, QSocketNotifier::Read, app);
    QObject::connect(watcher, &QSocketNotifier::activated, watcher, [] { plat::RunSentCalls(); });
    plat::AcceptSentCalls(true);
    qAddPostRoutine(&StopWatching);
    g_watching = app;
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(WatchSentCalls)

int IsUiThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app == nullptr || QThread::currentThread() == app->thread() ? 1 : 0;
}

std::intptr_t SendToUiThread(const std::function<std::intptr_t()>& fn) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || QThread::currentThread() == app->thread()) return fn();
    std::intptr_t result = 0;  // stays 0 when the application goes away before the call runs
    if (g_watching.load() != app) return result;  // its thread takes no calls
    plat::SendCall([&] { result = fn(); });
    return result;
}

void PostToUiThread(QObject* context, std::function<void()> fn) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || g_watching.load() != app) return;
    QPointer<QObject> alive(context);
    plat::PostCall([alive, fn = std::move(fn)] {
        if (alive != nullptr) fn();
    });
}
