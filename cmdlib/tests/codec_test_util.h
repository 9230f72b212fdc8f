// Helpers of the family codec tests: records written and read as hex text.
#pragma once

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "CommandConverter.h"
#include "codec_factory.h"

namespace codec_test {

// "05 0A 04 64 00" -> a 9-byte slot per record of `recordSize` bytes.
inline std::vector<CameraCommandPacket> Records(const std::string& hex, int recordSize) {
    // Records are separated by " | "; a shorter record is padded with zeros.
    std::vector<unsigned> bytes;
    std::istringstream in(hex);
    std::string b;
    size_t inRecord = 0;
    while (in >> b) {
        if (b == "|") {
            while (inRecord % recordSize) bytes.push_back(0), ++inRecord;
            inRecord = 0;
            continue;
        }
        bytes.push_back(static_cast<unsigned>(std::stoul(b, nullptr, 16)));
        ++inRecord;
    }
    std::vector<CameraCommandPacket> slots((bytes.size() + recordSize - 1) / recordSize);
    for (auto& s : slots) s = CameraCommandPacket{};
    for (size_t i = 0; i < bytes.size(); ++i) {
        auto* p = reinterpret_cast<std::uint8_t*>(&slots[i / recordSize]);
        p[i % recordSize] = static_cast<std::uint8_t>(bytes[i]);
    }
    return slots;
}

// The first `size` bytes of each slot as hex, records separated by " | ".
inline std::string Hex(const std::vector<CameraCommandPacket>& slots, int size) {
    std::string out;
    for (size_t r = 0; r < slots.size(); ++r) {
        if (r) out += " | ";
        const auto* p = reinterpret_cast<const std::uint8_t*>(&slots[r]);
        for (int i = 0; i < size; ++i) {
            char buf[4];
            std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", p[i]);
            out += buf;
        }
    }
    return out;
}

// The expected records with each record padded by zero bytes to the record size, so a case can
// list just the meaningful bytes ("03 05 01" for a 9-byte record).
inline std::string Pad(const std::string& expected, int size) {
    if (expected == "refused") return expected;
    std::string out;
    size_t start = 0;
    while (true) {
        size_t bar = expected.find(" | ", start);
        std::string rec =
            expected.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        int n = static_cast<int>((rec.size() + 1) / 3);
        for (; n < size; ++n) rec += " 00";
        out += rec;
        if (bar == std::string::npos) break;
        out += " | ";
        start = bar + 3;
    }
    return out;
}

inline int RecordSizeOf(int type) { return (type == 0x1001 || type == 0x1002) ? 5 : 9; }

// Encodes into `slotCount` slots; "refused" when the codec gives 0.
inline std::string Encode(CCommandConverter& codec, int type, const std::string& command,
                          int slotCount = 1) {
    std::vector<CameraCommandPacket> slots(static_cast<size_t>(slotCount), CameraCommandPacket{});
    if (!codec.Encode(command, slots.data(), slotCount)) return "refused";
    return Hex(slots, RecordSizeOf(type));
}

// Decodes the hex answer records; "failed" when the codec gives 0.
inline std::string Decode(CCommandConverter& codec, int type, const std::string& command,
                          const std::string& answers) {
    auto slots = Records(answers, RecordSizeOf(type));
    std::string reply = "untouched";
    if (!codec.Decode(slots.data(), static_cast<int>(slots.size()), command, reply))
        return "failed";
    return reply;
}

}  // namespace codec_test
