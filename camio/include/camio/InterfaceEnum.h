// The device interface paths of an interface class (a "{...}" GUID text), through the setup
// library loaded and bound by name ("SetupApi.dll"): present devices, in enumeration order.
// Empty when the library or one of its four functions is missing. Shared by the device access
// library and the camera control library.
#pragma once

#include <string>
#include <vector>

namespace camio {

std::vector<std::string> EnumDeviceInterfaces(const char* guid);

}  // namespace camio
