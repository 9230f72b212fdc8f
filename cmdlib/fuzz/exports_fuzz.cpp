// Fuzz target of the command library's exports. Input: byte 0 picks the camera type, byte 1
// the interface type (bit 0: framed packets) and the sensor id, byte 2 the size of the reply
// buffer; the rest is the command text, then (after the first LF) the camera's answer bytes.
// Every buffer is exactly as large as the call is told, on the heap, so a byte read or written
// past one is seen.
#include "fuzz_check.h"
#include "VornUSBCmd.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

const int kTypes[] = {0,       0x101,   0x102,   0x103,   0x301,   0x1001,  0x1002,  0x2001,
                      0x2002,  0x2003,  0x2004,  0x2005,  0x3000,  0x20006, 0x20007, 0x20008,
                      0x20009, 0x20010, 0x20011, 0x20012, 0x20013, 0x20014};

void Check(bool ok, const char* what) { FuzzCheck(ok, "exports fuzz", what); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    VornCmdInitialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const int type = kTypes[data[0] % (sizeof kTypes / sizeof kTypes[0])];
    const int framed = data[1] & 1;
    const int sensor = (data[1] >> 1) % 40;
    const int replySize = data[2] % 80;
    const std::string rest(reinterpret_cast<const char*>(data + 3), size - 3);
    const std::size_t split = rest.find('\n');
    // The command as the device object hands it over: a zero-terminated text of its length.
    const std::string command = rest.substr(0, split);
    const std::string answer = split == std::string::npos ? std::string() : rest.substr(split + 1);

    VornCmdSelectCamara(type);
    VornSetCamInterfaceType(framed ? 6 : 0);
    VornCmdSetSensorID(sensor);
    VornCmdSelectCamara(type);
    const int length = static_cast<int>(command.size());

    int bytes = -1, records = -1;
    if (VornCmdGetBinCmdSize(command.c_str(), length, &bytes, &records)) {
        Check(bytes > 0 && records > 0 && bytes <= 4096, "size");
        std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[static_cast<std::size_t>(bytes)]);
        VornCmdGetCmdSend(command.c_str(), length, out.get(), bytes);
    }
    // The answer in a buffer of exactly its length, the reply in one of exactly replySize.
    std::unique_ptr<std::uint8_t[]> ans(new std::uint8_t[answer.size()]);
    std::memcpy(ans.get(), answer.data(), answer.size());
    std::unique_ptr<char[]> reply(new char[static_cast<std::size_t>(replySize)]);
    VornCmdGetCmdRecv(command.c_str(), length, ans.get(), static_cast<int>(answer.size()),
                      reply.get(), replySize);
    // The type's texts into buffers of the same size.
    std::unique_ptr<char[]> text(new char[static_cast<std::size_t>(replySize)]);
    VornCmdGetCmdCOM(text.get(), replySize);
    VornCmdGetSensorTypeCmd(text.get(), replySize);
    VornCmdGetStorageLineCmd(text.get(), replySize);
    int count = 0;
    if (VornCmdGetTriggerCount(&count) && count > 0) {
        VornCmdGetTriggerName(0, (data[1] >> 1) % (count + 1), text.get(), replySize);
        VornCmdGetTriggerName(1, (data[1] >> 1) % (count + 1), text.get(), replySize);
    }
    VornCmdGetBinningInfo(data[1] % 3, data[2] % 8, text.get(), replySize);
    return 0;
}
