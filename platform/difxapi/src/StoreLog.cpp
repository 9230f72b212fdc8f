// The store's log (see StoreLog.h).
#include "StoreLog.h"

#include "plat/win.h"

#include <mutex>
#include <string>

namespace difx {

std::uint32_t LastErrorOr(std::uint32_t fallback) {
    const std::uint32_t e = plat::GetLastError();
    return e != plat::ERROR_SUCCESS ? e : fallback;
}

namespace {

// The caller's log (DIFXAPISetLogCallbackA).
std::mutex g_logMutex;
DIFXAPILOGCALLBACK_A g_logCallback = nullptr;
void* g_logContext = nullptr;

}  // namespace

void SetLogCallback(DIFXAPILOGCALLBACK_A callback, void* context) {
    std::lock_guard lock(g_logMutex);
    g_logCallback = callback;
    g_logContext = context;
}

// Gives an error with its text to the caller's log.
void LogError(std::uint32_t e, const std::string& text) {
    DIFXAPILOGCALLBACK_A callback = nullptr;
    void* context = nullptr;
    {
        std::lock_guard lock(g_logMutex);
        callback = g_logCallback;
        context = g_logContext;
    }
    if (callback) callback(DIFXAPI_ERROR, e, text.c_str(), context);
}

// A store file that cannot be read, written or deleted: the error (the last error, else
// ERROR_ACCESS_DENIED), logged with the file's name.
std::uint32_t FileError(const std::string& path, const char* what) {
    const std::uint32_t e = LastErrorOr(plat::ERROR_ACCESS_DENIED);
    LogError(e, path + " " + what + ": " + plat::ErrorMessageText(e));
    return e;
}

// A path of the store, the registry or the device list that is a link, of the wrong kind, or
// cannot be read or written: its error, logged with the path and what is wrong with it.
std::uint32_t FaultError(const plat::PathFault& fault) {
    plat::SetLastError(fault.error);
    return FileError(fault.path, fault.what.c_str());
}

}  // namespace difx
