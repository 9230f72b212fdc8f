// The device-list part of the "SetupApi.dll" stand-in: all devices of the system, their
// hardware ids and their removal (the interface enumeration is in plat/win.h).
//
// The devices are the sections of devices.ini in the Windows directory, one per device
// instance:
//     [USB\VID_FFFF&PID_3400\0001]
//     HardwareID=USB\Vid_FFFF&Pid_3400&Rev_0100|USB\Vid_FFFF&Pid_3400
//     RemoveFails=1
// HardwareID lists the ids separated by "|" (no key: the device has no such property);
// RemoveFails=1 makes its removal fail with ERROR_ACCESS_DENIED.
//
// Entry points, bound by name through LoadLibrary("setupapi.dll") and GetProcAddress (module
// names are compared without regard to case):
//   Handle SetupDiGetClassDevsA(const char* guid, const char* enumerator, void* parent,
//                               uint32_t flags)
//       with DIGCF_ALLCLASSES: a snapshot of devices.ini's devices in file order (guid may
//       be null); destroyed with SetupDiDestroyDeviceInfoList. A devices.ini that is there
//       but cannot be read (a folder, a named pipe, no permission) gives the invalid handle
//       with ERROR_ACCESS_DENIED; a missing one an empty list.
//   int SetupDiEnumDeviceInfo(Handle set, uint32_t index, SpDevinfoData* data)
//       data->cbSize must be sizeof(SpDevinfoData); ERROR_NO_MORE_ITEMS past the last device.
//   int SetupDiGetDeviceRegistryPropertyA(Handle set, SpDevinfoData* data, uint32_t property,
//                                         uint32_t* regType, unsigned char* buffer,
//                                         uint32_t size, uint32_t* requiredSize)
//       SPDRP_HARDWAREID: the ids as REG_MULTI_SZ (each zero-terminated, a second zero at the
//       end); ERROR_INSUFFICIENT_BUFFER with *requiredSize when it does not fit;
//       ERROR_INVALID_DATA when the device has no such property.
//   int SetupDiCallClassInstaller(uint32_t function, Handle set, SpDevinfoData* data)
//       DIF_REMOVE deletes the device's section (ERROR_NO_SUCH_DEVINST when it is gone).
#pragma once

#include "plat/win.h"

#include <cstdint>

namespace plat {

struct SpDevinfoData {
    std::uint32_t cbSize;
    std::uint8_t classGuid[16];
    std::uint32_t devInst;  // the device's index in its list
    std::uintptr_t reserved;
};

constexpr std::uint32_t DIGCF_ALLCLASSES = 0x04;
constexpr std::uint32_t SPDRP_HARDWAREID = 0x01;
constexpr std::uint32_t DIF_REMOVE = 0x05;
constexpr std::uint32_t ERROR_INVALID_DATA = 13;
constexpr std::uint32_t ERROR_NO_SUCH_DEVINST = 0xE000020Bu;

}  // namespace plat
