/*
 * Implements service objects that hand their calls on to the application object m_app, its
 * documents and its main frame. Many of the frame calls hold the lock from FrameReader while they
 * test and use m_pMainWnd, and have a fallback for the time when there is no frame. Messages
 * travel differently: SendFrameMessage and SendSysGainMessage run their handler on the
 * user-interface thread and return its result, while PostFrameMessage queues such a send and
 * returns without the result.
 */
#include "ShellServices.h"

#include "CoolingCtlDocWin.h"
#include "MainFrame.h"
#include "MeasureCtlDocWin.h"
#include "UiThreadCall.h"
#include "VornAPLApp.h"
#include "VornAPLDoc.h"

// ---- settings: fields of the application object

CVornDevice* CShellSettings::Device() { return &m_app.m_device; }
// No setting is cached in this object: each call goes to m_app, so a value set through one caller
// is what the next one reads.
int CShellSettings::GetScanningMode() { return m_app.MeasureMode(); }
void CShellSettings::SetScanningMode(int mode) { m_app.SetMeasureMode(mode); }
int CShellSettings::GetMonitorDataMode() { return m_app.MonitorType(); }
void CShellSettings::SetMonitorDataMode(int mode) { m_app.SetMonitorType(mode); }
int CShellSettings::GetAveragingFlag() { return m_app.Averaging(); }
void CShellSettings::SetAveragingFlag(int flag) { m_app.SetAveraging(flag); }
int CShellSettings::GetFactoryMode() { return m_app.FactoryMode(); }
void CShellSettings::SetFactoryMode(int flag) { m_app.SetFactoryMode(flag); }
int CShellSettings::GetPermission(int item, int measureState, int cooling) {
    return m_app.GetPermission(item, measureState, cooling);
}
int CShellSettings::GetProfilePath(std::string& path) { return m_app.GetProfilePath(path); }
int CShellSettings::GetPartNumberFlag() { return m_app.PartNumberFlag(); }

// ---- documents

int CShellDocuments::HasCurrentDocument() { return m_app.HasDocument(); }
CVornAPLDoc* CShellDocuments::CurrentDocument() { return m_app.CurrentDocument(); }

// The format is stored in the application, not in the document, yet it is available only while a
// document is current. Without one, this getter and the setter below return 0 and copy nothing.
int CShellDocuments::GetDocBinningFormat(tagBINNING_FORMAT_INFO* info) {
    if (m_app.m_pCurrentDoc == nullptr || info == nullptr) return 0;
    *info = m_app.m_docBinning;
    return 1;
}

int CShellDocuments::SetDocBinningFormat(const tagBINNING_FORMAT_INFO& info) {
    if (m_app.m_pCurrentDoc == nullptr) return 0;
    m_app.m_docBinning = info;
    return 1;
}

int CShellDocuments::HasFirstDocument() { return m_app.GetFirstDocument() != nullptr ? 1 : 0; }

// A missing document or an unknown item is ignored without a report; HasFirstDocument tells
// beforehand whether there is a document to set.
void CShellDocuments::SetFirstDocumentRamp(int item, std::uint8_t value) {
    CVornAPLDoc* doc = m_app.GetFirstDocument();
    if (doc == nullptr) return;
    switch (item) {
        case 0:
            doc->SetRampStep(value);
            break;
        case 1:
            doc->SetRampInterval(value);
            break;
        case 2:
            doc->SetRampTolerance(value);
            break;
        default:
            break;
    }
}

// ---- messages to the main frame

int CShellMessenger::HasMainWindow() {
    // The lock covers only this test, so the answer may be out of date as soon as the method
    // returns.
    const auto lock = m_app.FrameReader();
    return m_app.m_pMainWnd != nullptr ? 1 : 0;
}

std::intptr_t CShellMessenger::SendFrameMessage(unsigned int msg, std::uintptr_t wParam,
                                                std::intptr_t lParam) {
    // Without a frame the result is 1 and the user-interface thread is not asked at all.
    if (HasMainWindow() == 0) return 1;
    // The frame can go away between the test above and the run of this lambda, so the pointer is
    // tested again where it is used. The lambda captures by reference, which requires that
    // SendToUiThread returns only after it has run. No FrameReader lock is held meanwhile; it
    // would stay taken for as long as the handler needs.
    return SendToUiThread([&]() -> std::intptr_t {
        return m_app.m_pMainWnd ? m_app.m_pMainWnd->OnFrameMessage(msg, wParam, lParam) : 1;
    });
}

int CShellMessenger::PostFrameMessage(unsigned int msg, std::uintptr_t wParam,
                                      std::intptr_t lParam) {
    const auto lock = m_app.FrameReader();
    if (!m_app.m_pMainWnd) return 0;
    // The arguments are captured by value because the lambda runs after this method may have
    // returned. It goes through SendFrameMessage, which checks for the frame once more at that
    // time.
    PostToUiThread(m_app.m_pMainWnd.get(),
                   [this, msg, wParam, lParam] { SendFrameMessage(msg, wParam, lParam); });
    // 1 means that the message was queued, not that it was handled; the handler's result is
    // dropped.
    return 1;
}

int CShellMessenger::SendSysGainMessage(unsigned int msg) {
    // Asked on the user-interface thread, where the dialog's window lives.
    return static_cast<int>(SendToUiThread([this, msg]() -> std::intptr_t {
        // No frame gives 0 here, unlike the 1 of SendFrameMessage.
        return m_app.m_pMainWnd ? m_app.m_pMainWnd->OnSysGainMessage(msg) : 0;
    }));
}

void CShellMessenger::SetLineFrequencies(double vertical, double horizontal) {
    const auto lock = m_app.FrameReader();
    if (m_app.m_pMainWnd) m_app.m_pMainWnd->SetLineFrequencies(vertical, horizontal);
}

// ---- the measurement bars' state, held by the main frame

int CShellBarState::UpdateAveraging() {
    const auto lock = m_app.FrameReader();
    // Without a frame the application's own averaging flag is the answer, and GetAveraging falls
    // back in the same way.
    return m_app.m_pMainWnd ? m_app.m_pMainWnd->UpdateAveraging() : m_app.Averaging();
}

int CShellBarState::GetAveraging() {
    const auto lock = m_app.FrameReader();
    return m_app.m_pMainWnd ? m_app.m_pMainWnd->GetAveraging() : m_app.Averaging();
}

int CShellBarState::IsMultiLine() {
    const auto lock = m_app.FrameReader();
    return m_app.m_pMainWnd ? m_app.m_pMainWnd->MeasureBar()->IsMultiLine() : 0;
}

// The acquire flag, the repeat stop flag and the frame counter live in the frame's MeasureFlags.
// Without a frame they read as 0, and values set for them are dropped.
int CShellBarState::GetAcquireFlag() {
    const auto lock = m_app.FrameReader();
    return m_app.m_pMainWnd ? m_app.m_pMainWnd->MeasureFlags().AcquireFlag() : 0;
}

void CShellBarState::SetAcquireFlag(int flag) {
    const auto lock = m_app.FrameReader();
    if (m_app.m_pMainWnd) m_app.m_pMainWnd->MeasureFlags().SetAcquireFlag(flag);
}

int CShellBarState::GetFrameCounter() {
    const auto lock = m_app.FrameReader();
    return m_app.m_pMainWnd ? m_app.m_pMainWnd->MeasureFlags().FrameCounter() : 0;
}

void CShellBarState::SetFrameCounter(int count) {
    const auto lock = m_app.FrameReader();
    if (m_app.m_pMainWnd) m_app.m_pMainWnd->MeasureFlags().SetFrameCounter(count);
}

// Counting takes one call under one lock. GetFrameCounter followed by SetFrameCounter would leave
// a gap between two locks, in which a count from another thread could be lost.
int CShellBarState::IncrementFrameCounter() {
    const auto lock = m_app.FrameReader();
    return m_app.m_pMainWnd ? m_app.m_pMainWnd->MeasureFlags().IncrementFrameCounter() : 0;
}

int CShellBarState::GetRepeatStopFlag() {
    const auto lock = m_app.FrameReader();
    return m_app.m_pMainWnd ? m_app.m_pMainWnd->MeasureFlags().RepeatStopFlag() : 0;
}

int CShellBarState::UseFrameTimeout() {
    const auto lock = m_app.FrameReader();
    return m_app.m_pMainWnd ? m_app.m_pMainWnd->UseFrameTimeout() : 0;
}

// Without a frame the result is 0.0 whatever the kind, and a null out is then left alone.
void CShellBarState::CalcLineRate(double* out, int kind) {
    const auto lock = m_app.FrameReader();
    if (m_app.m_pMainWnd) m_app.m_pMainWnd->CalcLineRate(out, kind);
    else if (out != nullptr) *out = 0.0;
}

// ---- operations of the main frame

void CShellOperations::ResumeTemperatureThread() {
    const auto lock = m_app.FrameReader();
    // Called by the frame callbacks on the device library's worker: the frame hands the call to
    // the user-interface thread itself, through the platform's queue.
    if (m_app.m_pMainWnd) m_app.m_pMainWnd->ResumeTemperatureThread();
}

int CShellOperations::GetTemperatures(float* a, float* c, float* h, int* fourth) {
    const auto lock = m_app.FrameReader();
    if (m_app.m_pMainWnd) return m_app.m_pMainWnd->GetTemperatures(a, c, h, fourth);
    // The outputs get defined values even without a frame: null pointers are skipped, the others
    // are set to zero, and the return value is 1.
    for (float* p : {a, c, h})
        if (p != nullptr) *p = 0.0f;
    if (fourth != nullptr) *fourth = 0;
    return 1;
}

void CShellOperations::SetTemperatures(float a, float c, float h, int flag) {
    const auto lock = m_app.FrameReader();
    if (m_app.m_pMainWnd) m_app.m_pMainWnd->SetTemperatures(a, c, h, flag);
}

// With no frame to ask, the answer is 1. This call does not take the FrameReader lock, so it is
// not held here while the frame decides.
int CShellOperations::ConfirmQuit(int unused) {
    return m_app.m_pMainWnd ? m_app.m_pMainWnd->ConfirmQuit(unused) : 1;
}

// The flag is kept in the frame: a value set while there is none is lost, and GetKeepConnection
// then returns 0.
void CShellOperations::SetKeepConnection(int flag) {
    const auto lock = m_app.FrameReader();
    if (m_app.m_pMainWnd) m_app.m_pMainWnd->SetKeepConnection(flag);
}

int CShellOperations::GetKeepConnection() {
    const auto lock = m_app.FrameReader();
    return m_app.m_pMainWnd ? m_app.m_pMainWnd->KeepConnection() : 0;
}

// Reaches the ramp thread through the frame's cooling bar and holds the lock until that call
// returns; without a frame it does nothing.
void CShellOperations::StopRampThread() {
    const auto lock = m_app.FrameReader();
    if (m_app.m_pMainWnd) m_app.m_pMainWnd->CoolingBar()->StopRampThread();
}

// The application object handles this call, so no lock is taken and no frame pointer is tested
// here; both arguments pass through unchanged.
void CShellOperations::OpenCameraSetup(int openMode, const int* rawRect) {
    m_app.OpenCameraSetup(openMode, rawRect);
}
