// Helpers of the simulator's tests: requests built and replies read field by field.
#pragma once

#include "camsim/camsim.h"
#include "plat/win.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace simtest {

inline std::vector<std::uint8_t> Le(std::initializer_list<std::int64_t> values) {
    std::vector<std::uint8_t> v;
    for (auto x : values)
        for (int b = 0; b < 4; ++b)
            v.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(x) >> (8 * b)));
    return v;
}

inline std::int32_t Field(const std::vector<std::uint8_t>& v, std::size_t offset) {
    std::uint32_t x = 0;
    for (int b = 3; b >= 0; --b) x = x << 8 | v.at(offset + static_cast<std::size_t>(b));
    return static_cast<std::int32_t>(x);
}

struct Reply {
    bool ok = false;
    std::uint32_t error = 0;
    std::uint32_t returned = 0;
    std::vector<std::uint8_t> out;
};

inline Reply Ioctl(plat::Handle h, std::uint32_t code, const std::vector<std::uint8_t>& in,
                   std::uint32_t outLen) {
    Reply r;
    r.out.assign(outLen, 0xEE);
    r.ok = plat::DeviceIoControl(h, code, in.empty() ? nullptr : in.data(),
                                 static_cast<std::uint32_t>(in.size()),
                                 outLen ? r.out.data() : nullptr, outLen, &r.returned);
    r.error = r.ok ? 0 : plat::GetLastError();
    return r;
}

// USB codes: 0x220000 + function x 4 + 3.
constexpr std::uint32_t Usb(std::uint32_t function) { return 0x220000u + function * 4u + 3u; }

// The frame requests and the command record transfers that the tests call by name.
constexpr std::uint32_t kArmAcquire = Usb(0x101), kArmMonitor = Usb(0x102), kBind = Usb(0x103),
                        kLastFrame = Usb(0x104), kStop = Usb(0x105), kFrameIndex = Usb(0x106);
constexpr std::uint32_t kSend = Usb(0x013), kRecv = Usb(0x015);

}  // namespace simtest
