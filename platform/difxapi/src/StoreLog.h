// The store's log: the caller's callback (DIFXAPISetLogCallbackA) and the errors given to it.
#pragma once

#include "difxapi.h"

#include "plat/files.h"

#include <cstdint>
#include <string>

namespace difx {

// The last error, else `fallback`.
std::uint32_t LastErrorOr(std::uint32_t fallback);

void SetLogCallback(DIFXAPILOGCALLBACK_A callback, void* context);
// Gives an error with its text to the caller's log.
void LogError(std::uint32_t e, const std::string& text);
// A file that cannot be used as `what` says: its error (the last error, else
// ERROR_ACCESS_DENIED), logged with the file's name.
std::uint32_t FileError(const std::string& path, const char* what);
// A path that plat::CheckSystemPath faulted: its error, logged with the path and the fault.
std::uint32_t FaultError(const plat::PathFault& fault);

}  // namespace difx
