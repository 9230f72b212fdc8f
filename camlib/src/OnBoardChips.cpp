// The on-board IIC chips as the device object reaches them: one camera command per bus transfer,
// the potentiometer's registers and its tolerances, and the chips' set-up at open.
#include "UsbCameraDevice.h"
#include "VornUSB.h"

namespace camlib {

int CUsbCameraDevice::IicTransfer(int address, const std::uint8_t request[4],
                                  std::uint8_t result[4]) {
    if (request == nullptr || result == nullptr) return 0;
    CameraCommandRecord r;
    r.b1 = static_cast<std::uint8_t>(address);
    r.b2 = request[0];
    r.b3 = request[1];
    r.b4 = request[2];
    r.b5 = request[3];
    if (!Command(r, 40)) return 0;
    result[0] = r.b2;
    result[1] = r.b3;
    result[2] = r.b4;
    result[3] = r.b5;
    return 1;
}

int CUsbCameraDevice::ReadDpotRegister(int reg, std::uint8_t* value) {
    tagIIC_REQUEST_INFO request{};
    if (!m_dpot.BuildRequest(0, reg, 0, &request) || request.bytes[0] == 0) return 0;
    std::uint8_t result[4] = {};
    if (!IicTransfer(request.bytes[1], &request.bytes[2], result)) return 0;
    *value = result[1];
    return 1;
}

int CUsbCameraDevice::GetRdacTolerance(int channel, double* value) {
    std::uint8_t high = 0, low = 0;
    if (!ReadDpotRegister(56 + 2 * channel, &high) || !ReadDpotRegister(57 + 2 * channel, &low))
        return 0;
    const double v = (high & 0x7F) + low / 256.0;
    *value = (high & 0x80) ? -v : v;
    return 1;
}

int CUsbCameraDevice::LoadRdacTolerances() {
    // Each channel's own tolerance registers (56 + 2n, 57 + 2n).
    for (int n = 0; n < 4; ++n) {
        double tolerance = 0.0;
        if (!GetRdacTolerance(n, &tolerance)) return 0;
        m_dpot.SetRdacTolerance(&n, &tolerance);
    }
    return 1;
}

int CUsbCameraDevice::SetUpChips(int enable) {
    m_dpot.SetEnable(&enable);
    m_adc12.SetEnable(&enable);
    m_portExpander.SetEnable(&enable);
    m_adc8.SetEnable(&enable);
    if (enable == 1) return LoadRdacTolerances();
    return 1;
}

}  // namespace camlib
