// The exported interface: each export works on the library's one device object.
#include <algorithm>
#include <cstring>

#include "CameraPort.h"

namespace devlib {

namespace {
// Constructed when the library is loaded, destroyed when it is unloaded: the device object's
// destructor ends a running worker and closes the handles.
CCameraPortApp theApp;
}  // namespace

// theApp has internal linkage, so other sources reach the device object through this function. A
// static initializer in another source must not call it, because theApp may not be constructed
// yet.
CCameraPortApp& TheApp() { return theApp; }

}  // namespace devlib

using devlib::TheApp;

namespace {

// Every caller in the process shares this one port, and with it the connection, the measurement
// and the last state.
devlib::CCameraPortCapture& Port() { return TheApp().port; }

// Empties the export's buffer and fills it, in place: its address stays the same.
const char* Keep(std::string& storage, const std::string& text) {
    // The caller gets a pointer into storage, so the next call of the same export replaces the
    // text it sees. The address holds only while the text fits the capacity that storage already
    // has.
    storage.clear();
    storage.append(text);
    return storage.c_str();
}

// The FileVersion text with "," turned into "."; empty when the library has none.
std::string ReadFileVersion() {
    // The function's own address lies inside this library, so it names this module and not the
    // program that loaded it.
    std::string text = plat::ModuleFileVersion(reinterpret_cast<const void*>(&ReadFileVersion));
    if (text.size() > 99) text.resize(99);  // read into a 100-byte area
    // Only the commas change and blanks stay: "1, 2, 0, 5" becomes "1. 2. 0. 5".
    std::replace(text.begin(), text.end(), ',', '.');
    return text;
}

}  // namespace

extern "C" {

// CONNECT_NONE closes the device. The call then waits for a running worker, including an end
// report still in its callback, before the handle goes.
int VornConnectDevice(int kind, const char* path, const char* comName) {
    return Port().ConnectDevice(kind, path, comName);
}
int VornEtcGetIoSignal(int* input, int* out1, int* out2, int* out3) {
    return Port().GetIoSignal(input, out1, out2, out3);
}
// Any nonzero value switches its output on: 1, 0, 7 sets bits 0 and 2, which makes 5, and reads
// back as 1, 0, 1.
int VornEtcSetIoSignal(int out1, int out2, int out3) {
    return Port().SetIoSignal(out1, out2, out3);
}
int VornGetConnectCounts(int kind, int flag) { return Port().ConnectCounts(kind, flag); }
// Each text export has its own string, so this text survives a call of VornGetDeviceSymbol but not
// a second call for another index. Copy it first.
const char* VornGetConnectSymbol(int kind, int index, int flag) {
    return Keep(TheApp().connectSymbol, Port().ConnectSymbol(kind, index, flag));
}
int VornGetDeviceInfo(int what, char* buffer, int length) {
    return Port().GetDeviceInfo(what, buffer, length);
}
const char* VornGetDeviceSymbol(int which) {
    return Keep(TheApp().deviceSymbol, Port().DeviceSymbol(which));
}
int VornGetDeviceTypeID(void) { return Port().Kind(); }
int VornGetImageMode(int* mode) { return Port().GetImageMode(mode); }
unsigned int VornGetLastState(void) { return Port().LastState(); }
int VornGetVersion(char* buffer, int length) {
    if (buffer == nullptr || length <= 0) return 0;
    const std::string text = ReadFileVersion();
    if (text.empty()) return 0;
    // The clearing comes after the checks, so a call that returns 0 leaves the buffer as it was.
    std::memset(buffer, 0, static_cast<std::size_t>(length));
    std::memcpy(buffer, text.data(),
                std::min<std::size_t>(text.size(), static_cast<std::size_t>(length)));
    return 1;
}
// The measurement may still be winding down afterwards: wait for IMG_NOTIFY_END or IMG_STATE_IDLE
// before reusing its buffer.
int VornImgAbortMeasure(void) { return Port().Abort(); }
int VornImgGetMeasureState(void) { return Port().MeasureState(); }
int VornImgGetTriggerMode(int* mode, int* through, int* inputLevel, int* outputLevel,
                          int* softStart, int* outputPulse) {
    return Port().GetTriggerMode(mode, through, inputLevel, outputLevel, softStart, outputPulse);
}
int VornImgSetTriggerMode(int mode, int through, int inputLevel, int outputLevel, int softStart,
                          int outputPulse) {
    return Port().SetTriggerMode(mode, through, inputLevel, outputLevel, softStart, outputPulse);
}
// The buffer must hold frameBytes * frames bytes, 20480 for 10 frames of 2048, and stay valid
// until the end event.
int VornImgStartAcquire(int frameBytes, int frames, void* buffer, ImgNotifyCallback callback,
                        void* user, int notifyMode, int pulseFlag) {
    return Port().StartAcquire(frameBytes, frames, buffer, callback, user, notifyMode, pulseFlag);
}
// Skip monitoring fixes the ring argument at 1.
int VornImgStartSkipMonitor(int frameBytes, ImgNotifyCallback callback, void* user, int notifyMode,
                            int pulseFlag) {
    return Port().StartMonitor(true, frameBytes, 1, callback, user, notifyMode, pulseFlag);
}
int VornInitializeDevice(void) { return Port().Initialize(); }
int VornInquiryDriver(int* value1, int* value2, int* value3) {
    return Port().InquiryDriver(value1, value2, value3);
}
int VornSetImageMode(int mode) { return Port().SetImageMode(mode); }
int VornSioCheckBuffer(int which) { return Port().SioCheckBuffer(which); }
int VornSioClearBuffer(int which) { return Port().SioClearBuffer(which); }
int VornSioErrorReset(void) { return Port().SioErrorReset(); }
int VornSioGetLineState(int* state1, int* state2, int* state3, int* state4) {
    return Port().SioGetLineState(state1, state2, state3, state4);
}
int VornSioGetParameter(int* baud, unsigned char* byteSize, unsigned char* parity,
                        unsigned char* stopBits, int* fifth) {
    return Port().SioGetParameter(baud, byteSize, parity, stopBits, fifth);
}
int VornSioRecvData(void* buffer, int length) { return Port().SioRecv(buffer, length); }
int VornSioSendData(const void* data, int length) { return Port().SioSend(data, length); }
int VornSioSetLineState(int state, int second) { return Port().SioSetLineState(state, second); }
int VornSioSetParameter(int baud, unsigned char byteSize, unsigned char parity,
                        unsigned char stopBits, int fifth) {
    return Port().SioSetParameter(baud, byteSize, parity, stopBits, fifth);
}
int VornTerminatedDevice(void) { return Port().Terminate(); }
// Frames count from 0: after two frames the number is 1. With none complete the call returns 0 and
// stores -1.
int VornImgGetLastFrameNo(int* frameNo) { return Port().GetLastFrameNo(frameNo); }
int VornImgGetMaxMemory(int* value) { return Port().GetMaxMemory(value); }
// Runs on the caller's thread until the frames are in. The timeout restarts with progress: five
// frames 200 ms apart pass a limit of 500, and 0 sets no limit.
int VornImgCapture(int frameBytes, int frames, void* buffer, int timeoutMs) {
    return Port().Capture(frameBytes, frames, buffer, timeoutMs);
}
int VornSioSendFileData(const void* data, int length) { return Port().SioSendFile(data, length); }
int VornSioRecvFileData(char* buffer, int length) { return Port().SioRecvFile(buffer, length); }
// For boards only. The ring argument scales the ring of small frames: 1024-byte frames get 15
// slots with 1 and 60 with 4, while 32768-byte frames get 5 with 3.
int VornImgStartContMonitor(int frameBytes, int ringFrames, ImgNotifyCallback callback, void* user,
                            int notifyMode, int pulseFlag) {
    return Port().StartMonitor(false, frameBytes, ringFrames, callback, user, notifyMode,
                               pulseFlag);
}
const char* VornGetConnectInfo(int kind, int index, int what) {
    return Keep(TheApp().connectInfo, Port().ConnectInfo(kind, index, what));
}
int VornCheckConnect(void) { return Port().CheckConnect(); }
int VornSioGetTimeout(int* first, int* milliseconds) {
    return Port().SioGetTimeout(first, milliseconds);
}
int VornSioSetTimeout(int first, int milliseconds) {
    return Port().SioSetTimeout(first, milliseconds);
}

}  // extern "C"
