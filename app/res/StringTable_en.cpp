// English string table, sorted by id.
#include "StringTableData.h"

namespace vornres {

const StringEntry kStringsEnglish[] = {
    // The user-interface language code; graphs and controls choose their font sizes by it.
    {20002, "ENG"},
    {30002, "I can't use this setting dialog."},
    {30011, "Connection was not completed."},
    {49001, "No USB connections."},
    // Device error codes 0xA0010000 + k: string 50000 + k.
    {50001, "Parameter Error"},
    {50002, "Request Error"},
    {50003, "Unknown Error"},
    {50100, "No Connection"},
    {50101, "No Device"},
    {50102, "Device Anomaly"},
    {50103, "No Driver"},
    {50104, "Driver Anomaly"},
    {50105, "Not Available For This Connection"},
    {50500, "Sio Framing Error"},
    {50501, "Sio Parity Error"},
    {50502, "Sio Overrun Error"},
    {50503, "Sio Baudrate Parameter Error"},
    {50504, "Sio Byte Size Parameter Error"},
    {50505, "Sio Parity Parameter Error"},
    {50506, "Sio Stop Bits Parameter Error"},
    {50600, "Img Already Start"},
    {50601, "Img Frame Buffer Error"},
    {50602, "Img Frame Size Parameter Error"},
    {50603, "Img Frame Area Parameter Error"},
    {50604, "Img Bigin Thread"},
    {50605, "Img Physical Memory Error"},
    {50700, "Driver Status Error (-4)"},
    // Camera errors 51000 + n are formatted from their number (StringTable.cpp).
    {52001, "Command Transfer Timeout"},
};
const std::size_t kStringsEnglishCount = sizeof(kStringsEnglish) / sizeof(kStringsEnglish[0]);

}  // namespace vornres
