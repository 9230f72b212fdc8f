// Japanese string table, sorted by id. The device error texts are the same as in English.
#include "StringTableData.h"

namespace vornres {

const StringEntry kStringsJapanese[] = {
    // The user-interface language code; graphs and controls choose their font sizes by it.
    {20002, "JPN"},
    {30002, "この設定ダイアログは使用できません。"},
    {30011, "接続が完了しませんでした。"},
    {49001, "USB接続がありません。"},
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
    {52001, "Command Transfer Timeout"},
};
const std::size_t kStringsJapaneseCount = sizeof(kStringsJapanese) / sizeof(kStringsJapanese[0]);

}  // namespace vornres
