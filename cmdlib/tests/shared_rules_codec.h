// Base of the fixture families of the unit tests: a family codec whose records are written and
// read by the shared encode and decode rules alone, the way every family codec starts. A fixture
// adds its command table, record count and lists.
#pragma once

#include <string>

#include "CommandConverter.h"

namespace codec_test {

class SharedRulesCodec : public CCommandConverter {
public:
    int Encode(const std::string& command, CameraCommandPacket* slots, int slotCount) override {
        CommandTableRow row;
        TokenList tokens;
        if (!PrepareEncode(*this, command, slots, slotCount, row, tokens)) return 0;
        return EncodeShared(row, tokens, slots, slotCount);
    }
    int Decode(const CameraCommandPacket* answers, int answerCount, const std::string& command,
               std::string& reply) override {
        CommandTableRow row;
        TokenList tokens;
        const int pre = PrepareDecode(*this, answers, answerCount, command, row, tokens, reply);
        if (pre != 0) return pre > 0 ? 1 : 0;
        std::string text;
        if (!DecodeShared(row, answers, answerCount, tokens, text)) text = "ERR001";
        FinishReply(text);
        reply = text;
        return 1;
    }
};

}  // namespace codec_test
