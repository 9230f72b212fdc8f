// The library's application object: one per process, built when the library is loaded, holding
// the one device object every export works on.
#pragma once

#include "UsbCameraDevice.h"

namespace camlib {

class CUsbCameraApp {
public:
    CUsbCameraDevice& Device() { return m_device; }

private:
    CUsbCameraDevice m_device;
};

CUsbCameraApp& TheApp();

}  // namespace camlib
