// The command record that the parameter operations fill, and its binary packets: the 9-byte
// request a record encodes into and the reply values a record decodes from.
#pragma once

#include <cstddef>
#include <cstdint>

namespace camlib {

constexpr std::uint8_t kAck = 6;
constexpr std::uint8_t kNak = 21;
constexpr std::size_t kRequestBytes = 9;
constexpr std::size_t kReplyBytes = 1024;

struct CameraCommandRecord {
    std::uint8_t code = 0;  // set command N, its query N | 0x80
    std::uint8_t b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
    std::uint16_t w1 = 0;
    std::uint16_t w2 = 0;
    std::int32_t value24 = 0;  // low 24 bits used
    std::uint8_t status = 0;   // reply status
};

// Line sensor types (8..35) carry the offset as a word.
constexpr bool IsLineSensorType(int type) { return type >= 8 && type <= 35; }
constexpr bool IsAreaSensorType(int type) { return type >= 0 && type <= 7; }

// Fills a zeroed 9-byte request; false for a code the encoder does not know. Code 5 takes the
// cached sensor type.
bool EncodeCommand(const CameraCommandRecord& record, int cachedSensorType,
                   std::uint8_t request[kRequestBytes]);

// The number of reply bytes (from byte 0) that code's values need.
std::size_t ReplyLayoutBytes(std::uint8_t code);

// Takes the status (byte 1) and the code's values from a reply of `size` bytes into the record;
// false for a code without a decoding.
bool DecodeReply(const std::uint8_t* reply, std::size_t size, CameraCommandRecord& record);

}  // namespace camlib
