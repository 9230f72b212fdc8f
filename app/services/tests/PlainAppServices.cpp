/*
 * Answers the application-shell interfaces from public fields that a test sets, and records frame
 * messages, calls and camera setups for it to inspect. Each part guards its fields with its own
 * mutex and releases it before a test's handler or callback runs, so that code may call back into
 * the part. Frame messages go to the user-interface thread: a send waits for the handler's answer,
 * while a post returns at once.
 */
#include "PlainAppServices.h"

#include <QCoreApplication>
#include <QObject>

#include "UiThreadCall.h"
#include "plat/folders.h"

int CPlainAppSettings::GetScanningMode() {
    std::lock_guard<std::mutex> lock(mutex);
    return scanningMode;
}
void CPlainAppSettings::SetScanningMode(int mode) {
    std::lock_guard<std::mutex> lock(mutex);
    scanningMode = mode;
}
int CPlainAppSettings::GetMonitorDataMode() {
    std::lock_guard<std::mutex> lock(mutex);
    return monitorDataMode;
}
void CPlainAppSettings::SetMonitorDataMode(int mode) {
    std::lock_guard<std::mutex> lock(mutex);
    monitorDataMode = mode;
}
int CPlainAppSettings::GetAveragingFlag() {
    std::lock_guard<std::mutex> lock(mutex);
    return averagingFlag;
}
void CPlainAppSettings::SetAveragingFlag(int flag) {
    std::lock_guard<std::mutex> lock(mutex);
    averagingFlag = flag;
}
int CPlainAppSettings::GetFactoryMode() {
    std::lock_guard<std::mutex> lock(mutex);
    return factoryMode;
}
void CPlainAppSettings::SetFactoryMode(int flag) {
    std::lock_guard<std::mutex> lock(mutex);
    factoryMode = flag;
}

int CPlainAppSettings::GetPermission(int /*item*/, int /*measureState*/, int /*cooling*/) {
    std::lock_guard<std::mutex> lock(mutex);
    return permission;
}

int CPlainAppSettings::GetProfilePath(std::string& path) {
    std::lock_guard<std::mutex> lock(mutex);
    // Built anew on each call, so a changed profileFileName counts from the next call: "Other.ini"
    // with the folder /w gives /w/Other.ini.
    path = plat::GetWindowsDirectory() + "/" +
           (profileFileName.empty() ? std::string("Vorn-USBWin.ini") : profileFileName);
    return 1;
}

int CPlainAppSettings::GetPartNumberFlag() {
    std::lock_guard<std::mutex> lock(mutex);
    return partNumberFlag;
}
CVornAPLDoc* CPlainDocumentAccess::CurrentDocument() {
    std::lock_guard<std::mutex> lock(mutex);
    return currentDocument;
}

// Answers from hasDocument, not from the currentDocument pointer, so the two are set separately: a
// test can report a document while CurrentDocument still answers null.
int CPlainDocumentAccess::HasCurrentDocument() {
    std::lock_guard<std::mutex> lock(mutex);
    return hasDocument != 0 ? 1 : 0;
}
int CPlainDocumentAccess::GetDocBinningFormat(tagBINNING_FORMAT_INFO* info) {
    std::lock_guard<std::mutex> lock(mutex);
    // A refused call leaves *info as it was.
    if (hasDocument == 0 || info == nullptr) return 0;
    *info = docBinning;
    return 1;
}
int CPlainDocumentAccess::SetDocBinningFormat(const tagBINNING_FORMAT_INFO& info) {
    std::lock_guard<std::mutex> lock(mutex);
    if (hasDocument == 0) return 0;
    docBinning = info;
    return 1;
}

CVornDevice* CPlainAppSettings::Device() {
    std::lock_guard<std::mutex> lock(mutex);
    return device;
}

int CPlainFrameMessenger::HasMainWindow() {
    std::lock_guard<std::mutex> lock(mutex);
    return mainWindow != 0 ? 1 : 0;
}

std::intptr_t CPlainFrameMessenger::SendFrameMessage(unsigned int msg, std::uintptr_t wParam,
                                                     std::intptr_t lParam) {
    // HasMainWindow takes the mutex itself, and std::mutex is not recursive, so this test has to
    // stay outside the locked blocks.
    if (HasMainWindow() == 0) return 1;
    // Taken before the hand-over: inside the lambda the current thread is the user-interface
    // thread, so a worker's message would be recorded as sent from there.
    const int fromUiThread = IsUiThread();
    // The lambda may capture the arguments by reference because the caller waits here until it has
    // run.
    return SendToUiThread([&]() -> std::intptr_t {
        std::function<std::intptr_t(unsigned int, std::uintptr_t, std::intptr_t)> handler;
        {
            std::lock_guard<std::mutex> lock(mutex);
            frameMessages.push_back({msg, wParam, lParam, fromUiThread});
            // Copied under the lock and called after its release, so a handler that sends another
            // frame message or reads the records does not deadlock.
            handler = frameHandler;
        }
        return handler ? handler(msg, wParam, lParam) : 0;
    });
}

int CPlainDocumentAccess::HasFirstDocument() {
    std::lock_guard lock(mutex);
    return firstDocument;
}

void CPlainDocumentAccess::SetFirstDocumentRamp(int item, std::uint8_t value) {
    std::lock_guard lock(mutex);
    // Items 0 to 2 are stored; anything else, such as -1 or 3, is dropped silently.
    if (item >= 0 && item < 3) firstDocumentRamp[item] = value;
}

void CPlainFrameMessenger::SetLineFrequencies(double vertical, double horizontal) {
    std::lock_guard<std::mutex> lock(mutex);
    lineFrequencies.emplace_back(vertical, horizontal);
}

int CPlainFrameMessenger::PostFrameMessage(unsigned int msg, std::uintptr_t wParam,
                                           std::intptr_t lParam) {
    if (HasMainWindow() == 0) return 0;
    const int fromUiThread = IsUiThread();
    // This local copy keeps the receiver alive for the post below, which happens after the lock is
    // released.
    std::shared_ptr<QObject> target;
    {
        std::lock_guard<std::mutex> lock(mutex);
        postedMessages.push_back({msg, wParam, lParam, fromUiThread});
        if (QCoreApplication::instance() == nullptr) return 1;  // no loop: recorded only
        if (!m_postTarget) {
            m_postTarget = std::make_shared<QObject>();
            // The first post may come from a worker, which then creates the receiver. Qt runs a
            // queued call in the thread its receiver lives in, so the object is moved to the
            // application's thread; without that the handler would be tied to the worker.
            m_postTarget->moveToThread(QCoreApplication::instance()->thread());
        }
        target = m_postTarget;
    }
    // The message is captured by value because the poster has usually returned by the time this
    // runs.
    PostToUiThread(target.get(), [this, msg, wParam, lParam] {
        std::function<std::intptr_t(unsigned int, std::uintptr_t, std::intptr_t)> handler;
        {
            std::lock_guard<std::mutex> lock(mutex);
            // The handler is looked up at delivery, so one installed after the post but before the
            // event loop runs still gets the message.
            handler = frameHandler;
        }
        if (handler) handler(msg, wParam, lParam);
    });
    return 1;
}

// The window flag is tested and the message recorded in one step on the user-interface thread; the
// caller waits and gets 1 when recorded, 0 without the window. The main window is not asked for.
int CPlainFrameMessenger::SendSysGainMessage(unsigned int msg) {
    return static_cast<int>(SendToUiThread([&]() -> std::intptr_t {
        std::lock_guard<std::mutex> lock(mutex);
        if (sysGainWindow == 0) return 0;
        sysGainMessages.push_back(msg);
        return 1;
    }));
}

int CPlainMeasureBarState::UseFrameTimeout() {
    std::lock_guard<std::mutex> lock(mutex);
    return frameTimeout;
}
void CPlainMeasureBarState::CalcLineRate(double* out, int kind) {
    std::lock_guard<std::mutex> lock(mutex);
    // Kinds other than 1 write 0.0 instead of leaving *out alone: with lineRate 50, kind 1 gives
    // 50 and kind 2 gives 0.
    if (out != nullptr) *out = kind == 1 ? lineRate : 0.0;
}
// Both averaging calls go through AppSettings(), so they follow whichever settings are installed
// at that moment, and this part's mutex is not needed.
int CPlainMeasureBarState::UpdateAveraging() { return AppSettings().GetAveragingFlag(); }
int CPlainMeasureBarState::GetAveraging() { return AppSettings().GetAveragingFlag(); }
void CPlainFrameOperations::ResumeTemperatureThread() {
    std::lock_guard<std::mutex> lock(mutex);
    ++resumeCalls;
}
int CPlainFrameOperations::GetTemperatures(float* a, float* c, float* h, int* fourth) {
    std::lock_guard<std::mutex> lock(mutex);
    if (a != nullptr) *a = temperatures[0];
    if (c != nullptr) *c = temperatures[1];
    if (h != nullptr) *h = temperatures[2];
    if (fourth != nullptr) *fourth = fourthTemperature;
    return 1;
}
// The flag is ignored and fourthTemperature stays as it was; a test sets that field directly.
void CPlainFrameOperations::SetTemperatures(float a, float c, float h, int /*flag*/) {
    std::lock_guard<std::mutex> lock(mutex);
    temperatures[0] = a;
    temperatures[1] = c;
    temperatures[2] = h;
}
int CPlainFrameOperations::ConfirmQuit(int /*unused*/) {
    std::lock_guard<std::mutex> lock(mutex);
    ++confirmQuitCalls;
    return confirmQuitAnswer;
}
void CPlainFrameOperations::SetKeepConnection(int flag) {
    std::lock_guard<std::mutex> lock(mutex);
    keepConnection = flag;
}
int CPlainFrameOperations::GetKeepConnection() {
    std::lock_guard<std::mutex> lock(mutex);
    return keepConnection;
}
int CPlainMeasureBarState::GetAcquireFlag() {
    std::lock_guard<std::mutex> lock(mutex);
    return acquireFlag;
}
void CPlainMeasureBarState::SetAcquireFlag(int flag) {
    std::lock_guard<std::mutex> lock(mutex);
    acquireFlag = flag;
}
int CPlainMeasureBarState::GetFrameCounter() {
    std::lock_guard<std::mutex> lock(mutex);
    return frameCounter;
}
void CPlainMeasureBarState::SetFrameCounter(int count) {
    std::lock_guard<std::mutex> lock(mutex);
    frameCounter = count;
}
int CPlainMeasureBarState::IncrementFrameCounter() {
    std::lock_guard<std::mutex> lock(mutex);
    // Counting and reading under one lock gives concurrent callers different numbers; a separate
    // get and set could lose frames.
    return ++frameCounter;
}
int CPlainMeasureBarState::GetRepeatStopFlag() {
    std::lock_guard<std::mutex> lock(mutex);
    return repeatStopFlag;
}
int CPlainMeasureBarState::IsMultiLine() {
    std::lock_guard<std::mutex> lock(mutex);
    return multiLine;
}
void CPlainFrameOperations::StopRampThread() {
    std::lock_guard<std::mutex> lock(mutex);
    ++stopRampCalls;
}

void CPlainFrameOperations::OpenCameraSetup(int openMode, const int* rawRect) {
    // The rectangle's four values are copied, so the record does not depend on the caller's array.
    // hasRect tells a call without a rectangle from one whose rectangle is all zeros.
    CameraSetupCall call{openMode, rawRect != nullptr ? 1 : 0, {0, 0, 0, 0}};
    if (rawRect != nullptr)
        for (int i = 0; i < 4; ++i) call.rect[i] = rawRect[i];
    std::function<void()> then;
    {
        std::lock_guard<std::mutex> lock(mutex);
        cameraSetups.push_back(call);
        then = onCameraSetup;
    }
    // Runs without the mutex and after the call is recorded, so the callback can already read this
    // call in cameraSetups or open another setup.
    if (then) then();
}
