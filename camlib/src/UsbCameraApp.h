// The library's application object: one per process, built when the library is loaded, holding
// the one device object every export works on.
#pragma once

#include "UsbCaptureDevice.h"

namespace camlib {

class CUsbCameraApp {
public:
    CUsbCaptureDevice& Device() { return m_device; }

private:
    CUsbCaptureDevice m_device;
};

CUsbCameraApp& TheApp();

}  // namespace camlib
