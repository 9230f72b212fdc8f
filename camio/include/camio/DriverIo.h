// Control codes and record layouts of the camera drivers' I/O control interface.
#pragma once

#include <cstdint>
#include <cstring>

namespace camio {

// code = device type 0x22 << 16 | function << 2 | method 3 (neither buffered nor direct).
constexpr std::uint32_t CameraCode(std::uint32_t function) {
    // Keep function at 0xFFF or below: a larger one spills into bit 14 and above, and FunctionOf
    // no longer returns it. Example: 0x101 gives 0x220000 + 0x404 + 3 = 0x220407.
    return 0x220000u + function * 4u + 3u;
}
// The shift drops the two method bits and the mask drops the device type, so 0x220407 >> 2 =
// 0x88101 becomes 0x101.
constexpr std::uint32_t FunctionOf(std::uint32_t code) { return (code >> 2) & 0xFFFu; }

enum : std::uint32_t {
    IOCTL_CAMERA_INITIALIZE = CameraCode(0x001),
    IOCTL_CAMERA_TERMINATE = CameraCode(0x002),
    IOCTL_CAMERA_INQUIRY = CameraCode(0x003),
    IOCTL_CAMERA_SIO_SET_PARAMETER = CameraCode(0x011),
    IOCTL_CAMERA_SIO_GET_PARAMETER = CameraCode(0x012),
    IOCTL_CAMERA_SIO_SEND = CameraCode(0x013),
    IOCTL_CAMERA_SIO_CLEAR_TX = CameraCode(0x014),
    IOCTL_CAMERA_SIO_RECV = CameraCode(0x015),
    IOCTL_CAMERA_SIO_CLEAR_RX = CameraCode(0x016),
    IOCTL_CAMERA_SIO_CHECK_BUFFER = CameraCode(0x017),
    IOCTL_CAMERA_SIO_ERROR_RESET = CameraCode(0x018),
    IOCTL_CAMERA_SIO_GET_LINE_STATE = CameraCode(0x019),
    IOCTL_CAMERA_SIO_SET_LINE_STATE = CameraCode(0x01A),
    IOCTL_CAMERA_IMG_ARM_ACQUIRE = CameraCode(0x101),
    IOCTL_CAMERA_IMG_ARM_MONITOR = CameraCode(0x102),
    IOCTL_CAMERA_IMG_BIND_BUFFER = CameraCode(0x103),
    IOCTL_CAMERA_IMG_GET_LAST_FRAME = CameraCode(0x104),
    IOCTL_CAMERA_IMG_STOP = CameraCode(0x105),
    IOCTL_CAMERA_IMG_GET_FRAME_INDEX = CameraCode(0x106),
    IOCTL_CAMERA_IMG_GET_STATUS = CameraCode(0x107),
    IOCTL_CAMERA_IMG_SET_TRIGGER = CameraCode(0x108),
    IOCTL_CAMERA_IMG_GET_VALUE = CameraCode(0x109),
    IOCTL_CAMERA_IMG_SOFT_START = CameraCode(0x10A),
    IOCTL_CAMERA_SET_IMAGE_MODE = CameraCode(0x10B),
    IOCTL_CAMERA_GET_IMAGE_MODE = CameraCode(0x10C),
    IOCTL_CAMERA_GET_VERSION = CameraCode(0x10D),
    IOCTL_CAMERA_IMG_GET_TRIGGER = CameraCode(0x10E),
    IOCTL_CAMERA_IMG_GET_MAX_MEMORY = CameraCode(0x10F),
    IOCTL_CAMERA_IMG_ARM_SKIP_MONITOR = CameraCode(0x112),
    IOCTL_CAMERA_ETC_SET_IO_SIGNAL = CameraCode(0x201),
    IOCTL_CAMERA_ETC_GET_IO_SIGNAL = CameraCode(0x202),
    IOCTL_CAMERA_SET_TIMEOUT = CameraCode(0x801),
    IOCTL_CAMERA_GET_TIMEOUT = CameraCode(0x802),
};

// Reply and record sizes in bytes.
enum : std::uint32_t {
    kStatusReply = 4,
    kInquiryBoardReply = 28,
    kInquiryUsbReply = 16,
    // The parameter, trigger and timeout replies are kStatusReply (4 bytes) longer than their
    // records: 20 and 24, 20 and 24, 8 and 12. The line state pair does not follow this: 8 and 24.
    kSioParameterRecord = 20,
    kSioParameterReply = 24,
    kSioCheckBufferReply = 20,
    kSioLineStateReply = 24,
    kSioLineStateRecord = 8,
    kArmAcquireRecord = 24,
    kArmMonitorRecord = 28,
    kStatusValueReply = 8,
    kTriggerRecord = 20,
    kTriggerReply = 24,
    kMeasuredValueReply = 12,
    kIoSignalReply = 12,
    kTimeoutRecord = 8,
    kTimeoutReply = 12,
};

// Records are sequences of 32-bit little-endian values.
inline std::int32_t GetI32(const std::uint8_t* record, std::size_t offset) {
    // The bytes are widened to unsigned before the shift, since a byte of 0x80 or more shifted by
    // 24 would not fit a signed int. The caller guarantees four readable bytes from offset; no
    // alignment is needed. FE FF FF FF gives -2.
    std::uint32_t v = std::uint32_t(record[offset]) | std::uint32_t(record[offset + 1]) << 8 |
                      std::uint32_t(record[offset + 2]) << 16 |
                      std::uint32_t(record[offset + 3]) << 24;
    return static_cast<std::int32_t>(v);
}
inline void PutI32(std::uint8_t* record, std::size_t offset, std::int64_t value) {
    // Keeps the value modulo 2^32, so the 64-bit parameter takes signed and unsigned 32-bit values
    // alike: -1 and 4294967295 both store FF FF FF FF. Higher bits are dropped without notice.
    auto v = static_cast<std::uint32_t>(value);
    record[offset] = std::uint8_t(v);
    record[offset + 1] = std::uint8_t(v >> 8);
    record[offset + 2] = std::uint8_t(v >> 16);
    record[offset + 3] = std::uint8_t(v >> 24);
}

}  // namespace camio
