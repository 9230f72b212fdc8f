// Synchronous calls into the user-interface thread: the "send" of a private window message.
//
// On the user-interface thread (the thread of the QCoreApplication), or when no application
// object exists, the function runs directly. From any other thread the call is queued to the
// user-interface thread and the caller blocks until it has run there; the caller must not hold
// a lock that the user-interface thread may take meanwhile, and the user-interface thread keeps
// processing its events while it waits for a worker (CThread::Stop does).
#pragma once

#include <cstdint>
#include <functional>

// 1 on the user-interface thread, and on any thread while no QCoreApplication exists.
int IsUiThread();

// Runs fn on the user-interface thread and returns its result.
std::intptr_t SendToUiThread(const std::function<std::intptr_t()>& fn);
