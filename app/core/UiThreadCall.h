// Calls into the user-interface thread: the "send" and the "post" of a private window message.
//
// On the user-interface thread (the thread of the QCoreApplication), or when no application
// object exists, the function runs directly. From any other thread the call is queued to the
// user-interface thread and the caller blocks until it has run there; the caller must not hold
// a lock that the user-interface thread may take meanwhile, and the user-interface thread keeps
// processing its events while it waits for a worker (CThread::Stop does).
#pragma once

#include <cstdint>
#include <functional>

class QObject;

// 1 on the user-interface thread, and on any thread while no QCoreApplication exists.
int IsUiThread();

// Runs fn on the user-interface thread and returns its result.
std::intptr_t SendToUiThread(const std::function<std::intptr_t()>& fn);

// Queues fn to the user-interface thread and returns at once: the posted message. It runs on a
// later pass of that thread's event loop (also when posted from there), in order with the other
// calls posted and sent, unless `context` (an object of that thread) is destroyed first or no
// application object exists.
void PostToUiThread(QObject* context, std::function<void()> fn);
