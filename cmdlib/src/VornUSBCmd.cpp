// The library frame: the application object with the one registry, and the 43 exports.
#include "VornUSBCmd.h"

#include <mutex>

#include "CameraTypeRegistry.h"

namespace {

// The library's application object: constructed when the library is loaded, destroyed (with
// the registry, which unselects and frees its codec and lists) when it is unloaded.
//
// Every export works under the one lock, so that a selection on one thread cannot free a codec
// that a conversion on another thread is using.
class CCommandTableApp {
public:
    CCameraTypeRegistry& Registry() { return m_registry; }
    std::mutex& Lock() { return m_lock; }

private:
    // Declared before the registry and therefore destroyed after it.
    std::mutex m_lock;
    CCameraTypeRegistry m_registry;
};

// An export must not be called from the constructor of a static object elsewhere in the library,
// because this object may not be constructed yet at that time.
CCommandTableApp theApp;

// Runs f on the registry with the lock held and returns its result; the guard releases the lock on
// every way out. The mutex is not recursive, so f must not call another export that comes through
// here.
template <typename F>
int WithRegistry(F&& f) {
    std::lock_guard<std::mutex> guard(theApp.Lock());
    return f(theApp.Registry());
}

}  // namespace

// The exports, in the ordinal order of Ordinals.inc, which makes the linker version script.
extern "C" {

// 1
int VornCmdInitialize(void) {
    return WithRegistry([](CCameraTypeRegistry& r) { return r.Select(0); });
}
// 2
int VornCmdTerminated(void) {
    return WithRegistry([](CCameraTypeRegistry& r) { return r.Unselect(); });
}
// 3
int VornCmdSearchCamType(const char* modelText, int length) {
    return WithRegistry([&](CCameraTypeRegistry& r) { return r.SearchCamType(modelText, length); });
}
// 4
int VornCmdGetCameraType(void) {
    return WithRegistry([](CCameraTypeRegistry& r) { return r.GetCameraType(); });
}
// 5
int VornCmdSelectCamara(int cameraTypeCode) {
    return WithRegistry([&](CCameraTypeRegistry& r) { return r.Select(cameraTypeCode); });
}
// 6
int VornCmdGetBinCmdSize(const char* command, int /*length: the text is read to its end*/,
                         int* bytes, int* records) {
    return WithRegistry(
        [&](CCameraTypeRegistry& r) { return r.GetBinCmdSize(command, bytes, records); });
}
// 7
int VornCmdGetCmdSend(const char* command, int /*length*/, void* out, int outSize) {
    return WithRegistry(
        [&](CCameraTypeRegistry& r) { return r.GetCmdSend(command, out, outSize); });
}
// 8
int VornCmdGetCmdRecv(const char* command, int /*length*/, const void* answer, int answerLength,
                      char* reply, int replySize) {
    return WithRegistry([&](CCameraTypeRegistry& r) {
        return r.GetCmdRecv(command, answer, answerLength, reply, replySize);
    });
}
// 9
int VornCmdIsCOM(void) {
    return WithRegistry([](CCameraTypeRegistry& r) { return r.IsCOM(); });
}
// 10
int VornCmdGetCmdCOM(char* buffer, int size) {
    return WithRegistry([&](CCameraTypeRegistry& r) { return r.GetCmdCOM(buffer, size); });
}
// 11
int VornCmdIsTempControl(void) {
    return WithRegistry([](CCameraTypeRegistry& r) { return r.IsTempControl(); });
}
// 12
int VornCmdGetTriggerCount(int* count) {
    return WithRegistry([&](CCameraTypeRegistry& r) { return r.GetTriggerCount(count); });
}
// 13
int VornCmdGetTriggerName(int kind, int index, char* buffer, int size) {
    return WithRegistry(
        [&](CCameraTypeRegistry& r) { return r.GetTriggerName(kind, index, buffer, size); });
}
// 14
int VornCmdGetTriggerUse(int kind, int index, int* flag) {
    return WithRegistry([&](CCameraTypeRegistry& r) { return r.GetTriggerUse(kind, index, flag); });
}
// 15
int VornCmdGetStorageLineCount(int* lines) {
    return WithRegistry([&](CCameraTypeRegistry& r) { return r.GetStorageLineCount(lines); });
}
// 16
int VornCmdGetSensorCount(int* count) {
    return WithRegistry([&](CCameraTypeRegistry& r) { return r.GetSensorCount(count); });
}
// 17
int VornCmdGetSensorInfo(int index, int* id, char* modelText, int modelSize, char* labelText,
                         int labelSize, int* width, int* height, int* value) {
    return WithRegistry([&](CCameraTypeRegistry& r) {
        return r.GetSensorInfo(index, id, modelText, modelSize, labelText, labelSize, width, height,
                               value);
    });
}
// 18
int VornCmdGetSensorTypeCmd(char* buffer, int size) {
    return WithRegistry([&](CCameraTypeRegistry& r) { return r.GetSensorTypeCmd(buffer, size); });
}
// 19
int VornCmdIsPulseOutControl(void) {
    return WithRegistry([](CCameraTypeRegistry& r) { return r.IsPulseOutControl(); });
}
// 20
int VornCmdGetBinningUse(int kind, int* first, int* second) {
    return WithRegistry(
        [&](CCameraTypeRegistry& r) { return r.GetBinningUse(kind, first, second); });
}
// 21
int VornCmdGetBinningInfo(int kind, int index, char* buffer, int size) {
    return WithRegistry(
        [&](CCameraTypeRegistry& r) { return r.GetBinningInfo(kind, index, buffer, size); });
}
// 22
int VornCmdGetStorageLineCmd(char* buffer, int size) {
    return WithRegistry([&](CCameraTypeRegistry& r) { return r.GetStorageLineCmd(buffer, size); });
}
// 23
int VornCmdGetFrequencyCalc(int* kind) {
    return WithRegistry([&](CCameraTypeRegistry& r) { return r.GetFrequencyCalc(kind); });
}
// 24
int VornCmdIsOffset(void) {
    return WithRegistry([](CCameraTypeRegistry& r) { return r.IsOffset(); });
}
// 25
int VornCmdIsGain(int* flag) {
    return WithRegistry([&](CCameraTypeRegistry& r) { return r.IsGain(flag); });
}
// 26
int VornCmdGetTerminalInfo(int index, char* buffer) {
    return WithRegistry([&](CCameraTypeRegistry& r) { return r.GetTerminalInfo(index, buffer); });
}
// 27
int VornCmdChangeTrigerInfo(const char* terminalName) {
    return WithRegistry([&](CCameraTypeRegistry& r) { return r.ChangeTrigerInfo(terminalName); });
}
// 28
int VornCmdGetPolarity(char* polarity, const char* triggerName, const char* terminalName) {
    return WithRegistry(
        [&](CCameraTypeRegistry& r) { return r.GetPolarity(polarity, triggerName, terminalName); });
}
// 29
int VornSetCamInterfaceType(int type) {
    return WithRegistry([&](CCameraTypeRegistry& r) { return r.SetCamInterfaceType(type); });
}
// 30
int VornGetCamInterfaceType(void) {
    return WithRegistry([](CCameraTypeRegistry& r) { return r.GetCamInterfaceType(); });
}
// 31
int VornCmdIsWaitTime(void) { return 0; }
// 32
int VornCmdIsFanCtrl(void) { return 1; }
// 33
int VornCmdGetPortCount(int* count) {
    // The only pointer checked in this file; the other exports hand theirs to the registry as they
    // are.
    if (!count) return 0;
    *count = 1;
    return 1;
}
// 34
int VornCmdGetCmdType(int* type) {
    return WithRegistry([&](CCameraTypeRegistry& r) { return r.GetCmdType(type); });
}
// 35
int VornCmdGetStorageLineUseType(int* useType) {
    return WithRegistry([&](CCameraTypeRegistry& r) { return r.GetStorageLineUseType(useType); });
}
// 36
int VornCmdGetPulseOutUse(int kind, int* flag) {
    return WithRegistry([&](CCameraTypeRegistry& r) { return r.GetPulseOutUse(kind, flag); });
}
// 37
int VornCmdGetPulseOutInpSize(int kind, int* minimum, int* maximum) {
    return WithRegistry(
        [&](CCameraTypeRegistry& r) { return r.GetPulseOutInpSize(kind, minimum, maximum); });
}
// 38
int VornCmdGetTriggerInpSize(int kind, int* minimum, int* maximum) {
    return WithRegistry(
        [&](CCameraTypeRegistry& r) { return r.GetTriggerInpSize(kind, minimum, maximum); });
}
// 39
int VornCmdGetPulseOutMode(int* mode) {
    return WithRegistry([&](CCameraTypeRegistry& r) { return r.GetPulseOutMode(mode); });
}
// 40
int VornCmdIsStdTimeUnitCmd(void) {
    return WithRegistry([](CCameraTypeRegistry& r) { return r.IsStdTimeUnitCmd(); });
}
// 41
int VornCmdGetSensorID(void) {
    return WithRegistry([](CCameraTypeRegistry& r) { return r.GetSensorID(); });
}
// 42
int VornCmdSetSensorID(int sensorId) {
    return WithRegistry([&](CCameraTypeRegistry& r) { return r.SetSensorID(sensorId); });
}
// 43 (exported under its plain name: name decoration has no meaning here)
int VornCmdSetCameraMode(int mode) {
    return WithRegistry([&](CCameraTypeRegistry& r) { return r.SetCameraMode(mode); });
}

}  // extern "C"
