// The camera type registry: model text to camera type, the selected type with its codec, and
// the type's capability tables. One object for the library's life (CCommandTableApp).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "CommandConverter.h"
#include "FramedCommandConverter.h"
#include "VornUSBCmd.h"

class CCameraTypeRegistry {
public:
    // Where the registry gets the family codec of a type (CreateFamilyCodec unless a test
    // supplies its own families).
    using CodecFactory = std::unique_ptr<CCommandConverter> (*)(int cameraTypeCode);

    explicit CCameraTypeRegistry(CodecFactory factory = nullptr);
    ~CCameraTypeRegistry();
    CCameraTypeRegistry(const CCameraTypeRegistry&) = delete;
    CCameraTypeRegistry& operator=(const CCameraTypeRegistry&) = delete;

    // Type registry.
    int SearchCamType(const char* modelText, int length) const;
    int Select(int cameraTypeCode);
    int Unselect();
    int GetCameraType() const { return m_cameraType; }

    // Trigger modes.
    int GetTriggerCount(int* count) const;
    int GetTriggerName(int kind, int index, char* buffer, int size) const;
    int GetTriggerUse(int kind, int index, int* flag) const;
    int GetTriggerInpSize(int kind, int* minimum, int* maximum) const;

    // Pulse output.
    int IsPulseOutControl() const;
    int GetPulseOutMode(int* mode) const;
    int GetPulseOutUse(int kind, int* flag) const;
    int GetPulseOutInpSize(int kind, int* minimum, int* maximum) const;

    // Sensors and binning.
    int GetSensorCount(int* count) const;
    int GetSensorInfo(int index, int* id, char* modelText, int modelSize, char* labelText,
                      int labelSize, int* width, int* height, int* value) const;
    int GetSensorTypeCmd(char* buffer, int size) const;
    int GetBinningUse(int kind, int* first, int* second) const;
    int GetBinningInfo(int kind, int index, char* buffer, int size) const;

    // Terminals and polarity.
    int GetTerminalInfo(int index, char* buffer) const;
    int ChangeTrigerInfo(const char* terminalName);
    int GetPolarity(char* polarity, const char* triggerName, const char* terminalName) const;

    // Capability switches.
    int IsCOM() const;
    int GetCmdCOM(char* buffer, int size) const;
    int IsTempControl() const;
    int IsOffset() const;
    int IsGain(int* flag) const;
    int GetFrequencyCalc(int* kind) const;
    int IsStdTimeUnitCmd() const;
    int GetCmdType(int* type) const;
    int GetStorageLineCount(int* lines) const;
    int GetStorageLineUseType(int* useType) const;
    int GetStorageLineCmd(char* buffer, int size) const;

    // Settings kept across selections.
    int SetCamInterfaceType(int type);
    int GetCamInterfaceType() const { return m_interfaceType; }
    int SetCameraMode(int mode);
    int GetSensorID() const { return m_sensorId; }
    int SetSensorID(int sensorId);

    // Conversion entry points.
    int GetBinCmdSize(const char* command, int* bytes, int* records) const;
    int GetCmdSend(const char* command, void* out, int outSize) const;
    int GetCmdRecv(const char* command, const void* answer, int answerLength, char* reply,
                   int replySize) const;

    // Bytes per record of the selected type (5 or 9).
    int RecordSize() const;

private:
    bool HasCodec() const { return m_codec || m_framed; }
    int FramedSize(const std::string& command, int* bytes, int* records) const;
    int FramedSend(const std::string& command, void* out, int outSize) const;
    int FramedRecv(const std::string& command, const void* answer, int answerLength, char* reply,
                   int replySize) const;

    CodecFactory m_factory;
    std::unique_ptr<CCommandConverter> m_codec;         // family codec of the selected type
    std::unique_ptr<CFramedCommandConverter> m_framed;  // codec of type 0x3000
    int m_interfaceType = 0;
    int m_cameraType = 0;
    std::vector<tagTRIGGER_TYPE_INFO> m_triggers;
    std::vector<tagSENSOR_TYPE_INFO> m_sensors;
    int m_pulseMode = -1;
    int m_pulseUse[5] = {0, 0, 0, 0, 0};  // index 1..4
    int m_pulseMax2 = 0;
    int m_pulseMax3 = 0;
    int m_cameraMode = 0;
    int m_sensorId = -1;
    std::vector<std::string> m_terminals;
};

// Text output helpers shared by the registry and the exports.
// Zero-fills the buffer to its size and copies the text, cut to it. 0 for a missing buffer or
// a negative size (buffer untouched); a size of 0 writes nothing and gives 1.
int CopyTextFilled(const std::string& text, char* buffer, int size);
// Copies the text with its terminator, cut to the size; the rest of the buffer is untouched.
int CopyTextFixed(const std::string& text, char* buffer, int size);
