// The family codecs: one class per camera family that takes binary command records.
//
// They share one table-driven implementation (CFamilyCodec); each family keeps its own command
// table, its own numbering of the family forms (request and answer kinds 33 and up) and the
// differences in which shared kinds it accepts. The registry gets them from CreateFamilyCodec.
#pragma once

#include <string>
#include <vector>

#include "CommandConverter.h"

enum class CodecFamily { F1001, F1002, F2001, F2002, F20007, F20006 };

class CFamilyCodec : public CCommandConverter {
public:
    CFamilyCodec(CodecFamily family, int cameraType);

    int GetRecordCount(const std::string& command) override;
    int Encode(const std::string& command, CameraCommandPacket* slots, int slotCount) override;
    int Decode(const CameraCommandPacket* answers, int answerCount, const std::string& command,
               std::string& reply) override;
    int BuildTriggerList(int cameraType, std::vector<tagTRIGGER_TYPE_INFO>& list) override;
    int BuildSensorList(int cameraType, std::vector<tagSENSOR_TYPE_INFO>& list) override;

    CodecFamily Family() const { return m_family; }
    int CameraType() const { return m_cameraType; }
    // Record size on the wire: 5 for 0x1001 and 0x1002, else 9.
    int RecordSize() const;
    // The storage-line use type the family answers (1 or 5); 0x1001 has none (0).
    int StorageLineUseType() const;
    // The sensor ID the registry held when the type was selected; picks the 0x20007 sensor list.
    void SetSensorId(int id) override { m_sensorId = id; }

protected:
    // Family form of a request or answer kind (33 and up), by this family's numbering.
    enum class Form {
        None,
        Register,
        Acquisition,
        Binning,
        PixelFormat,
        Trigger5Terminal,
        Trigger5,
        TriggerFull,
        TriggerShort,
        ExposureFull,
        ExposureShort,
        Value24,
        Led,
        SignalGain,
        OnOff,
        BusBytes,
        Switch,
        Oas
    };
    Form FormOf(int kind) const;
    bool AcceptsRequestKind(int kind) const;
    bool AcceptsAnswerKind(int kind) const;
    int EncodeForm(Form form, const CommandTableRow& row, const TokenList& tokens,
                   CameraCommandPacket& slot) const;
    int DecodeForm(Form form, const CameraCommandPacket& answer, const TokenList& tokens,
                   std::string& reply) const;
    const char* PixelFormatText(char axis, int id) const;

    CodecFamily m_family;
    int m_cameraType;
    int m_sensorId = -1;
};

class CCommandConverter1001 : public CFamilyCodec {
public:
    CCommandConverter1001() : CFamilyCodec(CodecFamily::F1001, 0x1001) {}
    // Use flag 1 of the two external modes: 1 for the terminal "Differential", else 0. 0 when
    // the list has fewer than three entries.
    static int ChangeTriggerInfo(std::vector<tagTRIGGER_TYPE_INFO>& list, const char* terminal);
    // The polarity a trigger takes on a terminal: unchanged for "Internal", "N" for every
    // terminal other than "Differential". 0 when an argument is missing.
    static int GetPolarity(char* polarity, const char* triggerName, const char* terminal);
};

class CCommandConverter1002 : public CFamilyCodec {
public:
    CCommandConverter1002() : CFamilyCodec(CodecFamily::F1002, 0x1002) {}
};

class CCommandConverter2001 : public CFamilyCodec {
public:
    CCommandConverter2001() : CFamilyCodec(CodecFamily::F2001, 0x2001) {}
};

class CCommandConverter2002 : public CFamilyCodec {
public:
    explicit CCommandConverter2002(int cameraType = 0x2002)
        : CFamilyCodec(CodecFamily::F2002, cameraType) {}
};

class CCommandConverter20007 : public CFamilyCodec {
public:
    explicit CCommandConverter20007(int cameraType = 0x20007)
        : CFamilyCodec(CodecFamily::F20007, cameraType) {}
};

class CCommandConverter20006 : public CFamilyCodec {
public:
    explicit CCommandConverter20006(int cameraType = 0x20006)
        : CFamilyCodec(CodecFamily::F20006, cameraType) {}
    // "FFT,4P,HS,IMG,2,16B" (0x20006), "FFT,4P,HS,LN,2,16B" (0x20009), none for 0x20010.
    int GetComText(std::string& text) override;
};
