// The drivers' control codes and the little-endian record fields.
#include "camio/DriverIo.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// Pins the numbers and the byte layout used to talk to the drivers. A control code packs the
// device type from bit 16, the function from bit 2 and the method in the low two bits, so 0x22004F
// is type 0x22, function 0x13, method 3.
TEST(DriverIo, ControlCodesCarryDeviceTypeFunctionAndMethod) {
    EXPECT_EQ(camio::IOCTL_CAMERA_INITIALIZE, 0x220007u);
    EXPECT_EQ(camio::IOCTL_CAMERA_SIO_SEND, 0x22004Fu);
    EXPECT_EQ(camio::IOCTL_CAMERA_IMG_ARM_ACQUIRE, 0x220407u);
    EXPECT_EQ(camio::IOCTL_CAMERA_GET_TIMEOUT, 0x22200Bu);
    EXPECT_EQ(camio::FunctionOf(camio::IOCTL_CAMERA_IMG_ARM_SKIP_MONITOR), 0x112u);
}

TEST(DriverIo, RecordFieldsAreLittleEndianThirtyTwoBitValues) {
    const struct {
        // 64 bits wide, so 0x80000000 goes in as a positive number and comes back from the signed
        // read as INT32_MIN.
        std::int64_t put;
        std::uint8_t bytes[4];
        std::int32_t get;
    } cases[] = {
        {0x12345678, {0x78, 0x56, 0x34, 0x12}, 0x12345678},
        {-1, {0xFF, 0xFF, 0xFF, 0xFF}, -1},
        {-2, {0xFE, 0xFF, 0xFF, 0xFF}, -2},
        {0x80000000, {0x00, 0x00, 0x00, 0x80}, INT32_MIN},
        // Wider values keep their low 32 bits.
        {0x1'0000'0005, {0x05, 0x00, 0x00, 0x00}, 5},
    };
    for (const auto& c : cases) {
        std::uint8_t record[8] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
        // Offset 2 leaves 0xAA guard bytes on both sides, so a write that spills next to bytes 2
        // to 5 shows.
        camio::PutI32(record, 2, c.put);
        EXPECT_EQ(record[0], 0xAA) << c.put;
        EXPECT_EQ(record[1], 0xAA) << c.put;
        for (int i = 0; i < 4; ++i) EXPECT_EQ(record[2 + i], c.bytes[i]) << c.put << " byte " << i;
        EXPECT_EQ(record[6], 0xAA) << c.put;
        EXPECT_EQ(camio::GetI32(record, 2), c.get) << c.put;
    }
}

}  // namespace
