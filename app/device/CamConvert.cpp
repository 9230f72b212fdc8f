/*
 * Connects the application to a camera command library found at run time, so the program starts
 * and runs without it. Load fetches each address by name into a function-pointer member and sets
 * m_module only once the whole set is complete. The wrappers below test m_module and their own
 * pointer before calling through. Load is therefore the one gate: until it has succeeded, every
 * wrapper answers 0. The destructor releases the library.
 */
#include "CamConvert.h"

#include "MessageService.h"
#include "plat/win.h"

#include <cstdio>

// Load refers to these names by position, so inserting or reordering one shifts the index of each
// name after it and the Bind calls must change with it. The spelling must match the library's
// exports exactly, "Camara" included, or the lookup fails and the whole library is refused.
const char* const CCamConvert::kEntryNames[CCamConvert::kEntryCount] = {
    "VornCmdInitialize",        "VornCmdTerminated",          "VornCmdSearchCamType",
    "VornCmdGetCameraType",     "VornCmdSelectCamara",        "VornCmdGetBinCmdSize",
    "VornCmdGetCmdSend",        "VornCmdGetCmdRecv",          "VornCmdIsCOM",
    "VornCmdGetCmdCOM",         "VornCmdIsTempControl",       "VornCmdIsPulseOutControl",
    "VornCmdGetPulseOutUse",    "VornCmdGetPulseOutMode",     "VornCmdGetPulseOutInpSize",
    "VornCmdGetTriggerCount",   "VornCmdGetTriggerName",      "VornCmdGetTriggerUse",
    "VornCmdGetTriggerInpSize", "VornCmdGetStorageLineCount", "VornCmdGetStorageLineUseType",
    "VornCmdGetStorageLineCmd", "VornCmdGetSensorCount",      "VornCmdGetSensorInfo",
    "VornCmdGetSensorTypeCmd",  "VornCmdGetBinningUse",       "VornCmdGetBinningInfo",
    "VornCmdGetFrequencyCalc",  "VornCmdGetCmdType",          "VornCmdIsStdTimeUnitCmd",
    "VornCmdGetSensorID",       "VornCmdSetSensorID",
};

namespace {

// Fn is deduced from the slot, so one template serves every signature. allFound is only ever
// cleared here, so the caller sets it to true before the first call and a single miss survives
// later successes.
template <typename Fn>
void Bind(void* module, const char* name, Fn& slot, bool& allFound) {
    void* address = plat::GetProcAddress(module, name);
    if (address == nullptr) allFound = false;
    // The cast takes the signature on trust: a name paired with the wrong slot still compiles and
    // goes wrong only when called. A missing name leaves the slot null.
    slot = reinterpret_cast<Fn>(address);
}

}  // namespace

// The result of Load is dropped, so IsLoaded is how an owner learns the outcome. If the library
// cannot be loaded, the message box appears during construction, so the message service must be
// usable by then.
CCamConvert::CCamConvert() { Load("VornUSBCmd"); }

// Terminated is not called from here; an owner that needs it must call it while the object still
// exists.
CCamConvert::~CCamConvert() {
    if (m_module != nullptr) plat::FreeLibrary(m_module);
    m_module = nullptr;
}

// Load binds straight into the members, so a refused library leaves some of them pointing into a
// module about to be freed. A newly added entry needs its line here as well.
void CCamConvert::Unbind() {
    m_Initialize = nullptr;
    m_Terminated = nullptr;
    m_SearchCamType = nullptr;
    m_GetCameraType = nullptr;
    m_SelectCamara = nullptr;
    m_GetBinCmdSize = nullptr;
    m_GetCmdSend = nullptr;
    m_GetCmdRecv = nullptr;
    m_IsCOM = nullptr;
    m_GetCmdCOM = nullptr;
    m_IsTempControl = nullptr;
    m_IsPulseOutControl = nullptr;
    m_GetPulseOutUse = nullptr;
    m_GetPulseOutMode = nullptr;
    m_GetPulseOutInpSize = nullptr;
    m_GetTriggerCount = nullptr;
    m_GetTriggerName = nullptr;
    m_GetTriggerUse = nullptr;
    m_GetTriggerInpSize = nullptr;
    m_GetStorageLineCount = nullptr;
    m_GetStorageLineUseType = nullptr;
    m_GetStorageLineCmd = nullptr;
    m_GetSensorCount = nullptr;
    m_GetSensorInfo = nullptr;
    m_GetSensorTypeCmd = nullptr;
    m_GetBinningUse = nullptr;
    m_GetBinningInfo = nullptr;
    m_GetFrequencyCalc = nullptr;
    m_GetCmdType = nullptr;
    m_IsStdTimeUnitCmd = nullptr;
    m_GetSensorID = nullptr;
    m_SetSensorID = nullptr;
}

int CCamConvert::Load(const std::string& name) {
    // The first library stays, even if another name is asked for. This 0 therefore does not mean
    // that nothing is loaded; IsLoaded tells the two cases apart.
    if (m_module != nullptr) return 0;
    void* module = plat::LoadLibrary(name);
    if (module == nullptr) {
        char text[512];
        // The fixed text takes 28 characters and the buffer holds 511 plus the terminator, so a
        // name of up to 483 characters is shown whole. A longer one is cut and loses the closing
        // bracket.
        std::snprintf(text, sizeof text, "Error: Not found DLL File.[%s]", name.c_str());
        GetMessageService().MessageBox(text, std::string(), MB_OK);
        return 0;
    }
    bool all = true;
    // Each index must name the entry its slot expects: index 15 is "VornCmdGetTriggerCount" and
    // fills m_GetTriggerCount. Binding continues after a miss, so if index 5 is absent, 6 to 31
    // are still looked up.
    Bind(module, kEntryNames[0], m_Initialize, all);
    Bind(module, kEntryNames[1], m_Terminated, all);
    Bind(module, kEntryNames[2], m_SearchCamType, all);
    Bind(module, kEntryNames[3], m_GetCameraType, all);
    Bind(module, kEntryNames[4], m_SelectCamara, all);
    Bind(module, kEntryNames[5], m_GetBinCmdSize, all);
    Bind(module, kEntryNames[6], m_GetCmdSend, all);
    Bind(module, kEntryNames[7], m_GetCmdRecv, all);
    Bind(module, kEntryNames[8], m_IsCOM, all);
    Bind(module, kEntryNames[9], m_GetCmdCOM, all);
    Bind(module, kEntryNames[10], m_IsTempControl, all);
    Bind(module, kEntryNames[11], m_IsPulseOutControl, all);
    Bind(module, kEntryNames[12], m_GetPulseOutUse, all);
    Bind(module, kEntryNames[13], m_GetPulseOutMode, all);
    Bind(module, kEntryNames[14], m_GetPulseOutInpSize, all);
    Bind(module, kEntryNames[15], m_GetTriggerCount, all);
    Bind(module, kEntryNames[16], m_GetTriggerName, all);
    Bind(module, kEntryNames[17], m_GetTriggerUse, all);
    Bind(module, kEntryNames[18], m_GetTriggerInpSize, all);
    Bind(module, kEntryNames[19], m_GetStorageLineCount, all);
    Bind(module, kEntryNames[20], m_GetStorageLineUseType, all);
    Bind(module, kEntryNames[21], m_GetStorageLineCmd, all);
    Bind(module, kEntryNames[22], m_GetSensorCount, all);
    Bind(module, kEntryNames[23], m_GetSensorInfo, all);
    Bind(module, kEntryNames[24], m_GetSensorTypeCmd, all);
    Bind(module, kEntryNames[25], m_GetBinningUse, all);
    Bind(module, kEntryNames[26], m_GetBinningInfo, all);
    Bind(module, kEntryNames[27], m_GetFrequencyCalc, all);
    Bind(module, kEntryNames[28], m_GetCmdType, all);
    Bind(module, kEntryNames[29], m_IsStdTimeUnitCmd, all);
    Bind(module, kEntryNames[30], m_GetSensorID, all);
    Bind(module, kEntryNames[31], m_SetSensorID, all);
    if (!all) {
        // A library without every entry point counts as absent; nothing is shown.
        Unbind();
        // m_module is still null here, so the destructor will not free this module a second time
        // and a later Load may try again.
        plat::FreeLibrary(module);
        return 0;
    }
    // Set last, so a non-null m_module implies that all the slots are filled.
    m_module = module;
    return 1;
}

// Each wrapper answers 0 without calling when the library is absent or the entry unbound.
#define CALL_ENTRY(entry, ...) \
    ((m_module != nullptr && (entry) != nullptr) ? (entry)(__VA_ARGS__) : 0)

// Wrappers without parameters spell the test out, because before C++20 a variadic macro needs at
// least one argument for its "..." part.
int CCamConvert::Initialize() { return (m_module && m_Initialize) ? m_Initialize() : 0; }
int CCamConvert::Terminated() { return (m_module && m_Terminated) ? m_Terminated() : 0; }
// A 0 from the library looks the same as a 0 for an absent one; IsLoaded separates them.
int CCamConvert::SearchCamType(const char* model, int length) {
    return CALL_ENTRY(m_SearchCamType, model, length);
}
int CCamConvert::GetCameraType() { return (m_module && m_GetCameraType) ? m_GetCameraType() : 0; }
int CCamConvert::SelectCamara(int cameraType) { return CALL_ENTRY(m_SelectCamara, cameraType); }
// With no library, bytes and records keep their former contents, so read them only after checking
// the result or give them a value beforehand.
int CCamConvert::GetBinCmdSize(const char* command, int length, int* bytes, int* records) {
    return CALL_ENTRY(m_GetBinCmdSize, command, length, bytes, records);
}
int CCamConvert::GetCmdSend(const char* command, int length, void* out, int outSize) {
    return CALL_ENTRY(m_GetCmdSend, command, length, out, outSize);
}
int CCamConvert::GetCmdRecv(const char* command, int length, const void* answer, int answerLength,
                            char* reply, int replySize) {
    return CALL_ENTRY(m_GetCmdRecv, command, length, answer, answerLength, reply, replySize);
}
int CCamConvert::IsCOM() { return (m_module && m_IsCOM) ? m_IsCOM() : 0; }
int CCamConvert::GetCmdCOM(char* buffer, int size) { return CALL_ENTRY(m_GetCmdCOM, buffer, size); }
int CCamConvert::IsTempControl() { return (m_module && m_IsTempControl) ? m_IsTempControl() : 0; }
int CCamConvert::IsPulseOutControl() {
    return (m_module && m_IsPulseOutControl) ? m_IsPulseOutControl() : 0;
}
int CCamConvert::GetPulseOutUse(int kind, int* flag) {
    return CALL_ENTRY(m_GetPulseOutUse, kind, flag);
}
int CCamConvert::GetPulseOutMode(int* mode) { return CALL_ENTRY(m_GetPulseOutMode, mode); }
int CCamConvert::GetPulseOutInpSize(int kind, int* min, int* max) {
    return CALL_ENTRY(m_GetPulseOutInpSize, kind, min, max);
}
int CCamConvert::GetTriggerCount(int* count) { return CALL_ENTRY(m_GetTriggerCount, count); }
int CCamConvert::GetTriggerName(int kind, int index, char* buffer, int size) {
    return CALL_ENTRY(m_GetTriggerName, kind, index, buffer, size);
}
int CCamConvert::GetTriggerUse(int kind, int index, int* flag) {
    return CALL_ENTRY(m_GetTriggerUse, kind, index, flag);
}
int CCamConvert::GetTriggerInpSize(int kind, int* min, int* max) {
    return CALL_ENTRY(m_GetTriggerInpSize, kind, min, max);
}
int CCamConvert::GetStorageLineCount(int* lines) {
    return CALL_ENTRY(m_GetStorageLineCount, lines);
}
int CCamConvert::GetStorageLineUseType(int* useType) {
    return CALL_ENTRY(m_GetStorageLineUseType, useType);
}
int CCamConvert::GetStorageLineCmd(char* buffer, int size) {
    return CALL_ENTRY(m_GetStorageLineCmd, buffer, size);
}
int CCamConvert::GetSensorCount(int* count) { return CALL_ENTRY(m_GetSensorCount, count); }
// The last three parameters share a type, so swapping width, height or value in the call below
// would compile without complaint.
int CCamConvert::GetSensorInfo(int index, int* id, char* model, int modelSize, char* label,
                               int labelSize, int* width, int* height, int* value) {
    return CALL_ENTRY(m_GetSensorInfo, index, id, model, modelSize, label, labelSize, width, height,
                      value);
}
int CCamConvert::GetSensorTypeCmd(char* buffer, int size) {
    return CALL_ENTRY(m_GetSensorTypeCmd, buffer, size);
}
int CCamConvert::GetBinningUse(int kind, int* first, int* second) {
    return CALL_ENTRY(m_GetBinningUse, kind, first, second);
}
int CCamConvert::GetBinningInfo(int kind, int index, char* buffer, int size) {
    return CALL_ENTRY(m_GetBinningInfo, kind, index, buffer, size);
}
int CCamConvert::GetFrequencyCalc(int* kind) { return CALL_ENTRY(m_GetFrequencyCalc, kind); }
int CCamConvert::GetCmdType(int* type) { return CALL_ENTRY(m_GetCmdType, type); }
int CCamConvert::IsStdTimeUnitCmd() {
    return (m_module && m_IsStdTimeUnitCmd) ? m_IsStdTimeUnitCmd() : 0;
}
int CCamConvert::SetSensorID(int sensorId) { return CALL_ENTRY(m_SetSensorID, sensorId); }

#undef CALL_ENTRY
