#include "PlainAppServices.h"

#include <QCoreApplication>
#include <QObject>

#include "UiThreadCall.h"
#include "plat/folders.h"

int CPlainAppServices::GetScanningMode() {
    std::lock_guard<std::mutex> lock(mutex);
    return scanningMode;
}
void CPlainAppServices::SetScanningMode(int mode) {
    std::lock_guard<std::mutex> lock(mutex);
    scanningMode = mode;
}
int CPlainAppServices::GetMonitorDataMode() {
    std::lock_guard<std::mutex> lock(mutex);
    return monitorDataMode;
}
void CPlainAppServices::SetMonitorDataMode(int mode) {
    std::lock_guard<std::mutex> lock(mutex);
    monitorDataMode = mode;
}
int CPlainAppServices::GetAveragingFlag() {
    std::lock_guard<std::mutex> lock(mutex);
    return averagingFlag;
}
void CPlainAppServices::SetAveragingFlag(int flag) {
    std::lock_guard<std::mutex> lock(mutex);
    averagingFlag = flag;
}
int CPlainAppServices::GetFactoryMode() {
    std::lock_guard<std::mutex> lock(mutex);
    return factoryMode;
}
void CPlainAppServices::SetFactoryMode(int flag) {
    std::lock_guard<std::mutex> lock(mutex);
    factoryMode = flag;
}

int CPlainAppServices::GetPermission(int /*item*/, int /*measureState*/, int /*cooling*/) {
    std::lock_guard<std::mutex> lock(mutex);
    return permission;
}

int CPlainAppServices::GetProfilePath(std::string& path) {
    std::lock_guard<std::mutex> lock(mutex);
    path = plat::GetWindowsDirectory() + "/" +
           (profileFileName.empty() ? std::string("Vorn-USBWin.ini") : profileFileName);
    return 1;
}

int CPlainAppServices::GetPartNumberFlag() {
    std::lock_guard<std::mutex> lock(mutex);
    return partNumberFlag;
}
CVornAPLDoc* CPlainAppServices::CurrentDocument() {
    std::lock_guard<std::mutex> lock(mutex);
    return currentDocument;
}

int CPlainAppServices::HasCurrentDocument() {
    std::lock_guard<std::mutex> lock(mutex);
    return hasDocument != 0 ? 1 : 0;
}
int CPlainAppServices::GetDocBinningFormat(tagBINNING_FORMAT_INFO* info) {
    std::lock_guard<std::mutex> lock(mutex);
    if (hasDocument == 0 || info == nullptr) return 0;
    *info = docBinning;
    return 1;
}
int CPlainAppServices::SetDocBinningFormat(const tagBINNING_FORMAT_INFO& info) {
    std::lock_guard<std::mutex> lock(mutex);
    if (hasDocument == 0) return 0;
    docBinning = info;
    return 1;
}

CVornDevice* CPlainAppServices::Device() {
    std::lock_guard<std::mutex> lock(mutex);
    return device;
}

int CPlainAppServices::HasMainWindow() {
    std::lock_guard<std::mutex> lock(mutex);
    return mainWindow != 0 ? 1 : 0;
}

std::intptr_t CPlainAppServices::SendFrameMessage(unsigned int msg, std::uintptr_t wParam,
                                                  std::intptr_t lParam) {
    if (HasMainWindow() == 0) return 1;
    const int fromUiThread = IsUiThread();
    return SendToUiThread([&]() -> std::intptr_t {
        std::function<std::intptr_t(unsigned int, std::uintptr_t, std::intptr_t)> handler;
        {
            std::lock_guard<std::mutex> lock(mutex);
            frameMessages.push_back({msg, wParam, lParam, fromUiThread});
            handler = frameHandler;
        }
        return handler ? handler(msg, wParam, lParam) : 0;
    });
}

int CPlainAppServices::HasFirstDocument() {
    std::lock_guard lock(mutex);
    return firstDocument;
}

void CPlainAppServices::SetFirstDocumentRamp(int item, std::uint8_t value) {
    std::lock_guard lock(mutex);
    if (item >= 0 && item < 3) firstDocumentRamp[item] = value;
}

void CPlainAppServices::SetLineFrequencies(double vertical, double horizontal) {
    std::lock_guard<std::mutex> lock(mutex);
    lineFrequencies.emplace_back(vertical, horizontal);
}

int CPlainAppServices::PostFrameMessage(unsigned int msg, std::uintptr_t wParam,
                                        std::intptr_t lParam) {
    if (HasMainWindow() == 0) return 0;
    const int fromUiThread = IsUiThread();
    std::shared_ptr<QObject> target;
    {
        std::lock_guard<std::mutex> lock(mutex);
        postedMessages.push_back({msg, wParam, lParam, fromUiThread});
        if (QCoreApplication::instance() == nullptr) return 1;  // no loop: recorded only
        if (!m_postTarget) {
            m_postTarget = std::make_shared<QObject>();
            m_postTarget->moveToThread(QCoreApplication::instance()->thread());
        }
        target = m_postTarget;
    }
    PostToUiThread(target.get(), [this, msg, wParam, lParam] {
        std::function<std::intptr_t(unsigned int, std::uintptr_t, std::intptr_t)> handler;
        {
            std::lock_guard<std::mutex> lock(mutex);
            handler = frameHandler;
        }
        if (handler) handler(msg, wParam, lParam);
    });
    return 1;
}

int CPlainAppServices::SendSysGainMessage(unsigned int msg) {
    return static_cast<int>(SendToUiThread([&]() -> std::intptr_t {
        std::lock_guard<std::mutex> lock(mutex);
        if (sysGainWindow == 0) return 0;
        sysGainMessages.push_back(msg);
        return 1;
    }));
}

int CPlainAppServices::UseFrameTimeout() {
    std::lock_guard<std::mutex> lock(mutex);
    return frameTimeout;
}
void CPlainAppServices::CalcLineRate(double* out, int kind) {
    std::lock_guard<std::mutex> lock(mutex);
    if (out != nullptr) *out = kind == 1 ? lineRate : 0.0;
}
int CPlainAppServices::UpdateAveraging() {
    std::lock_guard<std::mutex> lock(mutex);
    return averagingFlag;
}
int CPlainAppServices::GetAveraging() {
    std::lock_guard<std::mutex> lock(mutex);
    return averagingFlag;
}
void CPlainAppServices::ResumeTemperatureThread() {
    std::lock_guard<std::mutex> lock(mutex);
    ++resumeCalls;
}
int CPlainAppServices::GetTemperatures(float* a, float* c, float* h, int* fourth) {
    std::lock_guard<std::mutex> lock(mutex);
    if (a != nullptr) *a = temperatures[0];
    if (c != nullptr) *c = temperatures[1];
    if (h != nullptr) *h = temperatures[2];
    if (fourth != nullptr) *fourth = fourthTemperature;
    return 1;
}
void CPlainAppServices::SetTemperatures(float a, float c, float h, int /*flag*/) {
    std::lock_guard<std::mutex> lock(mutex);
    temperatures[0] = a;
    temperatures[1] = c;
    temperatures[2] = h;
}
int CPlainAppServices::ConfirmQuit(int /*unused*/) {
    std::lock_guard<std::mutex> lock(mutex);
    ++confirmQuitCalls;
    return confirmQuitAnswer;
}
void CPlainAppServices::SetKeepConnection(int flag) {
    std::lock_guard<std::mutex> lock(mutex);
    keepConnection = flag;
}
int CPlainAppServices::GetKeepConnection() {
    std::lock_guard<std::mutex> lock(mutex);
    return keepConnection;
}
int CPlainAppServices::GetAcquireFlag() {
    std::lock_guard<std::mutex> lock(mutex);
    return acquireFlag;
}
void CPlainAppServices::SetAcquireFlag(int flag) {
    std::lock_guard<std::mutex> lock(mutex);
    acquireFlag = flag;
}
int CPlainAppServices::GetFrameCounter() {
    std::lock_guard<std::mutex> lock(mutex);
    return frameCounter;
}
void CPlainAppServices::SetFrameCounter(int count) {
    std::lock_guard<std::mutex> lock(mutex);
    frameCounter = count;
}
int CPlainAppServices::IncrementFrameCounter() {
    std::lock_guard<std::mutex> lock(mutex);
    return ++frameCounter;
}
int CPlainAppServices::IsMultiLine() {
    std::lock_guard<std::mutex> lock(mutex);
    return multiLine;
}
void CPlainAppServices::StopRampThread() {
    std::lock_guard<std::mutex> lock(mutex);
    ++stopRampCalls;
}

void CPlainAppServices::OpenCameraSetup(int openMode, const int* rawRect) {
    CameraSetupCall call{openMode, rawRect != nullptr ? 1 : 0, {0, 0, 0, 0}};
    if (rawRect != nullptr)
        for (int i = 0; i < 4; ++i) call.rect[i] = rawRect[i];
    std::function<void()> then;
    {
        std::lock_guard<std::mutex> lock(mutex);
        cameraSetups.push_back(call);
        then = onCameraSetup;
    }
    if (then) then();
}
