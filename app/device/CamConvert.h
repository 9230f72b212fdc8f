// Run-time binding of the camera-type command library libVornUSBCmd.so.
//
// The constructor loads the library by name ("VornUSBCmd", looked up in the program folder
// first) and binds its 32 entry points by name, all or nothing. A missing library is shown once
// with the message service ("Error: Not found DLL File.[VornUSBCmd]"); a library without one of
// the names is treated as absent without a message. While the library is absent or an entry is
// unbound, every wrapper answers 0 and writes none of its outputs.
//
// Wrappers pass their arguments unchanged to the entry of the same meaning and return its result.
#pragma once

#include <string>

// Entry-point types of the command library (C linkage, int results).
extern "C" {
typedef int (*PFN_VornCmdInitialize)();
typedef int (*PFN_VornCmdTerminated)();
typedef int (*PFN_VornCmdSearchCamType)(const char* model, int length);
typedef int (*PFN_VornCmdGetCameraType)();
typedef int (*PFN_VornCmdSelectCamara)(int cameraType);
typedef int (*PFN_VornCmdGetBinCmdSize)(const char* command, int length, int* bytes, int* records);
typedef int (*PFN_VornCmdGetCmdSend)(const char* command, int length, void* out, int outSize);
typedef int (*PFN_VornCmdGetCmdRecv)(const char* command, int length, const void* answer,
                                     int answerLength, char* reply, int replySize);
typedef int (*PFN_VornCmdIsCOM)();
typedef int (*PFN_VornCmdGetCmdCOM)(char* buffer, int size);
typedef int (*PFN_VornCmdIsTempControl)();
typedef int (*PFN_VornCmdIsPulseOutControl)();
typedef int (*PFN_VornCmdGetPulseOutUse)(int kind, int* flag);
typedef int (*PFN_VornCmdGetPulseOutMode)(int* mode);
typedef int (*PFN_VornCmdGetPulseOutInpSize)(int kind, int* min, int* max);
typedef int (*PFN_VornCmdGetTriggerCount)(int* count);
typedef int (*PFN_VornCmdGetTriggerName)(int kind, int index, char* buffer, int size);
typedef int (*PFN_VornCmdGetTriggerUse)(int kind, int index, int* flag);
typedef int (*PFN_VornCmdGetTriggerInpSize)(int kind, int* min, int* max);
typedef int (*PFN_VornCmdGetStorageLineCount)(int* lines);
typedef int (*PFN_VornCmdGetStorageLineUseType)(int* useType);
typedef int (*PFN_VornCmdGetStorageLineCmd)(char* buffer, int size);
typedef int (*PFN_VornCmdGetSensorCount)(int* count);
typedef int (*PFN_VornCmdGetSensorInfo)(int index, int* id, char* model, int modelSize, char* label,
                                        int labelSize, int* width, int* height, int* value);
typedef int (*PFN_VornCmdGetSensorTypeCmd)(char* buffer, int size);
typedef int (*PFN_VornCmdGetBinningUse)(int kind, int* first, int* second);
typedef int (*PFN_VornCmdGetBinningInfo)(int kind, int index, char* buffer, int size);
typedef int (*PFN_VornCmdGetFrequencyCalc)(int* kind);
typedef int (*PFN_VornCmdGetCmdType)(int* type);
typedef int (*PFN_VornCmdIsStdTimeUnitCmd)();
typedef int (*PFN_VornCmdGetSensorID)();
typedef int (*PFN_VornCmdSetSensorID)(int sensorId);
}

class CCamConvert {
public:
    // The 32 export names in binding order.
    static constexpr int kEntryCount = 32;
    static const char* const kEntryNames[kEntryCount];

    CCamConvert();  // Load("VornUSBCmd")
    virtual ~CCamConvert();
    CCamConvert(const CCamConvert&) = delete;
    CCamConvert& operator=(const CCamConvert&) = delete;

    // Loads and binds; 1 when all 32 entry points were found. Shows the not-found message when
    // the library cannot be loaded. Does nothing (0) while a library is already loaded.
    int Load(const std::string& name);
    bool IsLoaded() const { return m_module != nullptr; }

    int Initialize();
    int Terminated();
    int SearchCamType(const char* model, int length);
    int GetCameraType();
    int SelectCamara(int cameraType);
    int GetBinCmdSize(const char* command, int length, int* bytes, int* records);
    int GetCmdSend(const char* command, int length, void* out, int outSize);
    int GetCmdRecv(const char* command, int length, const void* answer, int answerLength,
                   char* reply, int replySize);
    int IsCOM();
    int GetCmdCOM(char* buffer, int size);
    int IsTempControl();
    int IsPulseOutControl();
    int GetPulseOutUse(int kind, int* flag);
    int GetPulseOutMode(int* mode);
    int GetPulseOutInpSize(int kind, int* min, int* max);
    int GetTriggerCount(int* count);
    int GetTriggerName(int kind, int index, char* buffer, int size);
    int GetTriggerUse(int kind, int index, int* flag);
    int GetTriggerInpSize(int kind, int* min, int* max);
    int GetStorageLineCount(int* lines);
    int GetStorageLineUseType(int* useType);
    int GetStorageLineCmd(char* buffer, int size);
    int GetSensorCount(int* count);
    int GetSensorInfo(int index, int* id, char* model, int modelSize, char* label, int labelSize,
                      int* width, int* height, int* value);
    int GetSensorTypeCmd(char* buffer, int size);
    int GetBinningUse(int kind, int* first, int* second);
    int GetBinningInfo(int kind, int index, char* buffer, int size);
    int GetFrequencyCalc(int* kind);
    int GetCmdType(int* type);
    int IsStdTimeUnitCmd();
    // Its only caller calls it right after another wrapper succeeded; it still answers 0
    // rather than calling through a null entry when the library is absent.
    int SetSensorID(int sensorId);

private:
    void Unbind();

    void* m_module = nullptr;
    PFN_VornCmdInitialize m_Initialize = nullptr;
    PFN_VornCmdTerminated m_Terminated = nullptr;
    PFN_VornCmdSearchCamType m_SearchCamType = nullptr;
    PFN_VornCmdGetCameraType m_GetCameraType = nullptr;
    PFN_VornCmdSelectCamara m_SelectCamara = nullptr;
    PFN_VornCmdGetBinCmdSize m_GetBinCmdSize = nullptr;
    PFN_VornCmdGetCmdSend m_GetCmdSend = nullptr;
    PFN_VornCmdGetCmdRecv m_GetCmdRecv = nullptr;
    PFN_VornCmdIsCOM m_IsCOM = nullptr;
    PFN_VornCmdGetCmdCOM m_GetCmdCOM = nullptr;
    PFN_VornCmdIsTempControl m_IsTempControl = nullptr;
    PFN_VornCmdIsPulseOutControl m_IsPulseOutControl = nullptr;
    PFN_VornCmdGetPulseOutUse m_GetPulseOutUse = nullptr;
    PFN_VornCmdGetPulseOutMode m_GetPulseOutMode = nullptr;
    PFN_VornCmdGetPulseOutInpSize m_GetPulseOutInpSize = nullptr;
    PFN_VornCmdGetTriggerCount m_GetTriggerCount = nullptr;
    PFN_VornCmdGetTriggerName m_GetTriggerName = nullptr;
    PFN_VornCmdGetTriggerUse m_GetTriggerUse = nullptr;
    PFN_VornCmdGetTriggerInpSize m_GetTriggerInpSize = nullptr;
    PFN_VornCmdGetStorageLineCount m_GetStorageLineCount = nullptr;
    PFN_VornCmdGetStorageLineUseType m_GetStorageLineUseType = nullptr;
    PFN_VornCmdGetStorageLineCmd m_GetStorageLineCmd = nullptr;
    PFN_VornCmdGetSensorCount m_GetSensorCount = nullptr;
    PFN_VornCmdGetSensorInfo m_GetSensorInfo = nullptr;
    PFN_VornCmdGetSensorTypeCmd m_GetSensorTypeCmd = nullptr;
    PFN_VornCmdGetBinningUse m_GetBinningUse = nullptr;
    PFN_VornCmdGetBinningInfo m_GetBinningInfo = nullptr;
    PFN_VornCmdGetFrequencyCalc m_GetFrequencyCalc = nullptr;
    PFN_VornCmdGetCmdType m_GetCmdType = nullptr;
    PFN_VornCmdIsStdTimeUnitCmd m_IsStdTimeUnitCmd = nullptr;
    PFN_VornCmdGetSensorID m_GetSensorID = nullptr;
    PFN_VornCmdSetSensorID m_SetSensorID = nullptr;
};
