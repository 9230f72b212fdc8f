// Binary command records and the base of the family codecs.
//
// A family that takes binary records gets one CameraCommandPacket per command step: a count
// byte, a command code (in an answer: the status ACK or NAK) and up to seven parameter bytes,
// 16-bit values little-endian. Inside the library every record is built in a 9-byte slot; a
// command's records are consecutive slots. Only the first 5 or 9 bytes of a slot go on the
// wire (the record size of the selected camera type).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "CommandTokens.h"
#include "VornUSBCmd.h"

// One record, laid out as on the wire (a 9-byte work slot).
struct CameraCommandPacket {
    std::uint8_t count;     // meaningful bytes, this one and the code included (2..9)
    std::uint8_t code;      // request: command code; answer: status (kAck / kNak)
    std::uint8_t param[7];  // bytes 2..8 of the record
};
static_assert(sizeof(CameraCommandPacket) == 9, "a work slot is 9 bytes");

constexpr int kSlotSize = 9;         // bytes per work slot
constexpr int kShortRecordSize = 5;  // 0x1001, 0x1002 and every type without a 9-byte family
constexpr int kLongRecordSize = 9;   // 0x2001-0x2005, 0x20006-0x20009, 0x20010-0x20014
constexpr std::uint8_t kAck = 6;
constexpr std::uint8_t kNak = 21;

// Request and answer kinds shared by every family (31 and up are the family's own).
enum : int {
    KIND_CODE_ONLY = 0,    // request: code only; answer: "ACK"
    KIND_TYPED_FIRST = 1,  // 1..14 (request) / 1..15 (answer): typed layouts
    KIND_TYPED_LAST_REQUEST = 14,
    KIND_TYPED_LAST_ANSWER = 15,
    KIND_UNUSABLE = 16,    // the row cannot be sent / received
    KIND_CPN1 = 17,        // product number, first part (CIF0 / CPN1)
    KIND_CSN2 = 18,        // serial number, number part (CIF1 / CSN2)
    KIND_CFV1 = 19,        // firmware version "C" (CIF2 / CFV1)
    KIND_CFV2 = 20,        // firmware version "F" (CIF3 / CFV2)
    KIND_CPN2 = 21,        // product number, second part (CIF4 / CPN2)
    KIND_CSN1 = 22,        // serial number prefix (CIF5 / CSN1)
    KIND_CUV = 23,         // user version
    KIND_CPN = 26,         // whole product number (two or three records)
    KIND_CSN = 27,         // whole serial number (two records)
    KIND_CFV = 28,         // both firmware versions (two records)
    KIND_CUV_FIXED = 29,   // user version with the fixed code 0x13
    KIND_CPN_LETTER = 30,  // letter after the product number ("X" of K21372-01X)
    KIND_FAMILY_FIRST = 31
};

// One row of a family's command table: {request kind, answer kind, code byte, text}.
// A literal table ends with a row whose text is null (kinds 16, code 0).
struct tagCOMMAND_TABLE_INFO {
    int requestKind;
    int answerKind;
    int code;
    const char* text;
};

// A kept row: the literal row with its text upper-cased into owned storage.
struct CommandTableRow {
    int requestKind = KIND_UNUSABLE;
    int answerKind = KIND_UNUSABLE;
    int code = 0;
    std::string text;
};

using TokenList = std::vector<std::string>;

// Codes that a whole serial-number write puts into its two records.
struct tagSERIAL_CODES {
    int prefixCode;  // record of the prefix (CSN1)
    int numberCode;  // record of the number (CSN2)
};

// The base of every family codec. The camera type registry creates the codec of the selected
// type through CreateFamilyCodec (codec_factory.h), drives it through the virtual contract
// below, and deletes it when the type is unselected. The static helpers keep no state.
class CCommandConverter {
public:
    CCommandConverter() = default;
    CCommandConverter(const CCommandConverter&) = delete;
    CCommandConverter& operator=(const CCommandConverter&) = delete;
    virtual ~CCommandConverter();

    // ---- Contract with the registry -------------------------------------------------------
    // Number of records the command (CR and LF already stripped) needs; 0 when no row matches.
    virtual int GetRecordCount(const std::string& command) = 0;
    // Writes the command's records into the slots (all zero on entry); 1, or 0 when refused.
    virtual int Encode(const std::string& command, CameraCommandPacket* slots, int slotCount) = 0;
    // Turns the answer records into reply text; 1 (also for "ERR000" / "ERR001"), or 0 when the
    // command cannot be decoded at all.
    virtual int Decode(const CameraCommandPacket* answers, int answerCount,
                       const std::string& command, std::string& reply) = 0;
    // Empties the list and appends the trigger modes of cameraType (a type this codec serves).
    virtual int BuildTriggerList(int cameraType, std::vector<tagTRIGGER_TYPE_INFO>& list) = 0;
    // Empties the list and appends the sensor entries of cameraType.
    virtual int BuildSensorList(int cameraType, std::vector<tagSENSOR_TYPE_INFO>& list) = 0;
    // The fixed answer to "?COM" that the codec holds for its type (0x20006 family); the
    // default has none: text emptied, result 0, and the registry uses its own table.
    virtual int GetComText(std::string& text);
    // The sensor ID the registry holds when the type is selected; families whose sensor list
    // depends on it take it before BuildSensorList. The default ignores it.
    virtual void SetSensorId(int /*id*/) {}

    // ---- Command table ---------------------------------------------------------------------
    // Keeps the rows before the end row (null text), texts upper-cased; replaces any table.
    void BuildCommandTable(const tagCOMMAND_TABLE_INFO* rows);
    // First row, in table order, whose text stands at position 0 of the upper-cased command.
    int FindCommand(std::string command, CommandTableRow* row) const;
    const std::vector<CommandTableRow>& Table() const { return m_table; }

    // ---- Shared helpers --------------------------------------------------------------------
    // Number of arguments that typed request kind 0..14 takes (-1 for an unknown kind or 12).
    static int ArgumentCount(int kind);
    // Packs tokens 1..n into the slot by typed kind 0..14; writes the count byte, keeps the code.
    // 0 for an unknown kind, kind 12, a missing slot or token list, too few tokens, a
    // non-numeric argument before the last, or a value that does not fit its field.
    static int ParseArguments(int kind, CameraCommandPacket* slot, const TokenList* tokens);
    // Replaces text with the record's parameters formatted by typed kind 0..15.
    static int FormatArguments(int kind, const CameraCommandPacket* record, std::string& text);
    // Exactly width binary digits; a value at or above 2^width gives width ones.
    static std::string BinaryDigits(int value, int width);

    // Identification encoders (request kinds 17-30). combinedCodes, when given, are the codes of
    // the two records of a whole serial write (key "CSN") whatever the row's kind and code.
    static int EncodeProductNumber(const CommandTableRow& row, const TokenList& tokens,
                                   CameraCommandPacket* slots, int slotCount);
    static int EncodeSerialNumber(const CommandTableRow& row, const TokenList& tokens,
                                  CameraCommandPacket* slots, int slotCount,
                                  const tagSERIAL_CODES* combinedCodes = nullptr);
    static int EncodeFirmwareVersion(const CommandTableRow& row, const TokenList& tokens,
                                     CameraCommandPacket* slots, int slotCount);
    static int EncodeUserVersion(const CommandTableRow& row, const TokenList& tokens,
                                 CameraCommandPacket* slots, int slotCount);
    // Identification decoders (answer kinds 17-30): replace reply; 1, or 0 for a kind the decoder
    // does not take or answers that cannot give the value (the codec then answers "ERR001").
    static int DecodeProductNumber(const CommandTableRow& row, const CameraCommandPacket* answers,
                                   int answerCount, const TokenList& tokens, std::string& reply);
    static int DecodeSerialNumber(const CommandTableRow& row, const CameraCommandPacket* answers,
                                  int answerCount, const TokenList& tokens, std::string& reply);
    static int DecodeFirmwareVersion(const CommandTableRow& row, const CameraCommandPacket* answers,
                                     int answerCount, const TokenList& tokens, std::string& reply);
    static int DecodeUserVersion(const CommandTableRow& row, const CameraCommandPacket* answers,
                                 int answerCount, const TokenList& tokens, std::string& reply);

    // ---- Shared encode and decode rules ----------------------------------------------------
    // Encode of a shared request kind: 0 (count 2, row code), 1..14 (row code, typed packing;
    // the tokens must hold the arguments) and the identification kinds 17-23, 26-30 (26, 27 and
    // 28 need at least two slots). The first slot is zeroed first. A family calls it for the
    // kinds it accepts, after its own checks; any other kind gives 0.
    static int EncodeShared(const CommandTableRow& row, const TokenList& tokens,
                            CameraCommandPacket* slots, int slotCount,
                            const tagSERIAL_CODES* combinedSerialCodes = nullptr);
    // Decode of a shared answer kind once an ACK answer exists: 0 "ACK", 1..15 the first answer
    // record formatted, the identification kinds (26 and 27 need at least two answers, 28 at
    // most three). 0 when the kind is unknown or the decoder fails (the caller answers "ERR001").
    static int DecodeShared(const CommandTableRow& row, const CameraCommandPacket* answers,
                            int answerCount, const TokenList& tokens, std::string& reply);
    // The first answer record with status ACK, or null.
    static const CameraCommandPacket* FirstAck(const CameraCommandPacket* answers, int answerCount);
    // Appends CR LF to a non-empty reply (the family replies end so).
    static void FinishReply(std::string& reply);

    // Little-endian field access on a record (byte offsets as on the wire, 0..8).
    static unsigned Get16(const CameraCommandPacket& r, int offset);
    static unsigned Get24(const CameraCommandPacket& r, int offset);
    static void Put16(CameraCommandPacket& r, int offset, unsigned value);
    static void Put32(CameraCommandPacket& r, int offset, std::uint32_t value);
    static std::uint8_t& Byte(CameraCommandPacket& r, int offset);
    static std::uint8_t Byte(const CameraCommandPacket& r, int offset);

    // Number parsing as the camera commands take it: leading white space, an optional sign,
    // decimal digits up to the first other character (none: 0). The result keeps its sign;
    // ok is false when the magnitude does not fit 32 bits.
    static std::int64_t ReadNumber(const std::string& text, bool* ok = nullptr);
    // Whether v can be stored in an unsigned field of the given bits: 0..2^bits-1, or a
    // negative value down to -2^(bits-1) that the field keeps as its two's complement.
    static bool FitsField(std::int64_t v, int bits);
    static std::string Upper(std::string text);
    static bool DigitsOnly(const std::string& text);  // "0123456789" only (empty passes)

protected:
    std::vector<CommandTableRow> m_table;
};

// Shared full encode flow (rule for every family): looks the row up, splits, refuses kind 16
// and missing tokens, zeroes the first slot, and returns the row and tokens to the family,
// which then dispatches by kind (EncodeShared for the shared kinds). 1 when the family may
// proceed.
int PrepareEncode(const CCommandConverter& codec, const std::string& command,
                  CameraCommandPacket* slots, int slotCount, CommandTableRow& row,
                  TokenList& tokens);
// Shared decode prologue: looks the row up (none or answer kind 16 gives -1, the decode then
// fails with 0), splits (no token: -1); when no answer has status ACK the reply is "ERR000"
// CR LF and the result is 1 (decode finished). 0 when the family goes on to decode by kind.
int PrepareDecode(const CCommandConverter& codec, const CameraCommandPacket* answers,
                  int answerCount, const std::string& command, CommandTableRow& row,
                  TokenList& tokens, std::string& reply);
