// The framed packet family of camera type 0x3000 (and its temperature controller, whose
// commands begin with "@").
//
// Request: length (uint32, the whole packet, 6..40), packet id (uint16), data.
// Answer:  length (uint32, up to 42), packet id (uint16), status (uint16), data.
// All fields little-endian.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "VornUSBCmd.h"

constexpr int kFramedRequestMax = 40;
constexpr int kFramedAnswerMax = 42;
constexpr int kFramedHeadSize = 8;  // length, id and status of an answer

// One framed packet, request or answer, with room for the largest answer and zero bytes after
// it, so that a text running to the end of the data still ends.
struct FramedCommandPacket {
    std::uint8_t bytes[48];

    std::uint32_t Length() const;
    unsigned Id() const;
    unsigned Status() const;
    std::int16_t I16(int offset) const;
    std::uint16_t U16(int offset) const;
    std::int32_t I32(int offset) const;
    std::uint32_t U32(int offset) const;
    std::string Text(int offset, int maxBytes) const;  // up to the first zero or maxBytes
    void Put16(int offset, unsigned value);
    void Put32(int offset, std::uint32_t value);
    void PutText(int offset, const std::string& text, int fieldBytes);  // cut, zero-padded
};

// One row of the framed command table.
struct tagFRAMED_TABLE_INFO {
    int requestKind;
    int answerKind;
    unsigned packetId;
    const char* text;  // upper case; the end row has the empty text
    int length;        // packet length when the kind sets none; reported by the size query
};

class CFramedConverterBase {
public:
    CFramedConverterBase() = default;
    CFramedConverterBase(const CFramedConverterBase&) = delete;
    CFramedConverterBase& operator=(const CFramedConverterBase&) = delete;
    virtual ~CFramedConverterBase();
};

class CFramedCommandConverter : public CFramedConverterBase {
public:
    CFramedCommandConverter();
    ~CFramedCommandConverter() override;

    // Builds the request packet (zeroed first); packetCount must be 1. 1, or 0 when refused.
    int Encode(const std::string& command, FramedCommandPacket* packet, int packetCount) const;
    // Reply text of the answer packet; 1, or 0 (reply "ERR" when a known command's data cannot
    // be read). answerCount must be 1.
    int Decode(const FramedCommandPacket* answer, int answerCount, const std::string& command,
               std::string& reply) const;
    // The matched row's packet length (0 for a command that no row matches).
    int GetPacketLength(const std::string& command) const;
    int BuildTriggerList(std::vector<tagTRIGGER_TYPE_INFO>& list) const;

    const tagFRAMED_TABLE_INFO& FindRow(const std::string& command) const;

private:
    std::vector<tagFRAMED_TABLE_INFO> m_table;  // ends with the end row
};
