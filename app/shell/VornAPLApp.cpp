#include "VornAPLApp.h"

#include <QApplication>

#include <algorithm>
#include <cctype>

#include "CoolingCtlDocWin.h"
#include "MainFrame.h"
#include "MeasureCtlDocWin.h"
#include "DialogService.h"
#include "DocTemplate.h"
#include "VornAPLDoc.h"
#include "ProfileIO.h"
#include "Resource.h"
#include "StringTable.h"
#include "UiThreadCall.h"
#include "VornUSBDrv.h"
#include "plat/folders.h"

namespace {

CVornAPLApp* g_app = nullptr;

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

CVornAPLApp* TheApp() { return g_app; }

CVornAPLApp::CVornAPLApp() {
    InitPermissionTable();
    g_app = this;
    m_previousServices = SetAppServices(this);
    MapCommands();
}

CVornAPLApp::~CVornAPLApp() {
    ExitInstance();
    SetAppServices(m_previousServices);
    if (g_app == this) g_app = nullptr;
}

bool CVornAPLApp::InitInstance(int /*argc*/, char** /*argv*/) {
    // The command line opens nothing: no document at start, even with a file name.
    m_pCurrentDoc = nullptr;
    CreateTemplates();
    std::string profile;
    GetProfilePath(profile);
    m_recentFiles.ReadList(profile);
    auto frame = std::make_unique<CMainFrame>(*this);
    if (!frame->Create()) return false;
    {
        std::unique_lock<std::shared_mutex> lock(m_frameLock);
        m_pMainWnd = std::move(frame);
    }
    CMultiDocTemplate::SetMdiClient(m_pMainWnd->MdiClient());
    m_pMainWnd->m_documentTarget = [this]() -> CCmdTarget* {
        return dynamic_cast<CCmdTarget*>(m_pCurrentDoc);
    };
    int showCommand = 1;
    m_pMainWnd->LoadBarState(&showCommand);
    switch (showCommand) {
        case 3:
            m_pMainWnd->showMaximized();
            break;  // SW_SHOWMAXIMIZED
        case 2:
        case 6:
        case 7:
            m_pMainWnd->showMinimized();
            break;  // minimised forms
        default:
            m_pMainWnd->show();
            break;
    }
    return true;
}

int CVornAPLApp::ExitInstance() {
    // The document goes without the Close command's steps: the frame saved which views were
    // open while they were still shown, and its windows are hidden by now.
    if (CVornAPLDoc* doc = m_pCurrentDoc) {
        doc->OnCloseDocument();
        DeleteDocument(doc);
    }
    // Scratch documents left behind go with their templates.
    for (const auto& t : m_templates) {
        const auto docs = t->GetDocuments();
        for (CDocument* doc : docs) DeleteDocument(static_cast<CVornAPLDoc*>(doc));
    }
    // Taken out under the lock, freed outside it: the frame's own workers, stopped as it goes,
    // may still call the services.
    std::unique_ptr<CMainFrame> frame;
    {
        std::unique_lock<std::shared_mutex> lock(m_frameLock);
        frame = std::move(m_pMainWnd);
    }
    frame.reset();
    DeleteTemplates();
    return 0;
}

int CVornAPLApp::GetProfilePath(std::string& path) {
    path = JoinPath(plat::GetWindowsDirectory().c_str(), "Vorn-USBWin.ini");
    return 1;
}

std::string CVornAPLApp::GetAccessCode() {
    std::string path;
    GetSettingsIniPath(path);
    std::string code = vornres::LoadString(IDS_ACCESS_CODE);
    CProfileIO::SetFile(path);
    std::string stored;
    if (CProfileIO::ReadString("Factory.Mode", "Access.Code", stored) && !stored.empty())
        code = stored;
    // What is typed is lower-cased, so the code is compared lower-cased too.
    return Lower(code);
}

int CVornAPLApp::IsConnected() { return VornGetDeviceTypeID() != 0 ? 1 : 0; }

// ---- CAppServices

int CVornAPLApp::GetScanningMode() { return m_measureMode; }
void CVornAPLApp::SetScanningMode(int mode) { m_measureMode = mode; }
int CVornAPLApp::GetMonitorDataMode() { return m_monitorType; }
void CVornAPLApp::SetMonitorDataMode(int mode) { m_monitorType = mode; }
int CVornAPLApp::GetAveragingFlag() { return m_averaging; }
void CVornAPLApp::SetAveragingFlag(int flag) { m_averaging = flag; }
int CVornAPLApp::GetFactoryMode() { return m_factoryMode; }
void CVornAPLApp::SetFactoryMode(int flag) { m_factoryMode = flag; }
int CVornAPLApp::GetPartNumberFlag() { return m_partNumberFlag; }
int CVornAPLApp::HasCurrentDocument() { return HasDocument(); }

std::shared_lock<std::shared_mutex> CVornAPLApp::FrameReader() const {
    if (IsUiThread()) return {};
    return std::shared_lock<std::shared_mutex>(m_frameLock);
}

int CVornAPLApp::HasMainWindow() {
    const auto lock = FrameReader();
    return m_pMainWnd != nullptr ? 1 : 0;
}

int CVornAPLApp::UseFrameTimeout() {
    const auto lock = FrameReader();
    return m_pMainWnd ? m_pMainWnd->UseFrameTimeout() : 0;
}

void CVornAPLApp::CalcLineRate(double* out, int kind) {
    const auto lock = FrameReader();
    if (m_pMainWnd) m_pMainWnd->CalcLineRate(out, kind);
    else if (out != nullptr) *out = 0.0;
}

int CVornAPLApp::UpdateAveraging() {
    const auto lock = FrameReader();
    return m_pMainWnd ? m_pMainWnd->UpdateAveraging() : static_cast<int>(m_averaging);
}

int CVornAPLApp::GetAveraging() {
    const auto lock = FrameReader();
    return m_pMainWnd ? m_pMainWnd->GetAveraging() : static_cast<int>(m_averaging);
}

void CVornAPLApp::ResumeTemperatureThread() {
    const auto lock = FrameReader();
    if (!m_pMainWnd) return;
    // Called by the frame callbacks on the device library's worker: queued to the frame.
    CMainFrame* frame = m_pMainWnd.get();
    QMetaObject::invokeMethod(
        frame, [frame] { frame->ResumeTemperatureThread(); }, Qt::AutoConnection);
}

int CVornAPLApp::GetTemperatures(float* a, float* c, float* h, int* fourth) {
    const auto lock = FrameReader();
    if (m_pMainWnd) return m_pMainWnd->GetTemperatures(a, c, h, fourth);
    for (float* p : {a, c, h})
        if (p != nullptr) *p = 0.0f;
    if (fourth != nullptr) *fourth = 0;
    return 1;
}

void CVornAPLApp::SetTemperatures(float a, float c, float h, int flag) {
    const auto lock = FrameReader();
    if (m_pMainWnd) m_pMainWnd->SetTemperatures(a, c, h, flag);
}

int CVornAPLApp::ConfirmQuit(int unused) {
    return m_pMainWnd ? m_pMainWnd->ConfirmQuit(unused) : 1;
}

void CVornAPLApp::SetKeepConnection(int flag) {
    const auto lock = FrameReader();
    if (m_pMainWnd) m_pMainWnd->m_keepConnection = flag;
}
int CVornAPLApp::GetKeepConnection() {
    const auto lock = FrameReader();
    return m_pMainWnd ? m_pMainWnd->m_keepConnection.load() : 0;
}
int CVornAPLApp::GetAcquireFlag() {
    const auto lock = FrameReader();
    return m_pMainWnd ? m_pMainWnd->m_acquireFlag.load() : 0;
}
void CVornAPLApp::SetAcquireFlag(int flag) {
    const auto lock = FrameReader();
    if (m_pMainWnd) m_pMainWnd->m_acquireFlag = flag;
}
int CVornAPLApp::GetFrameCounter() {
    const auto lock = FrameReader();
    return m_pMainWnd ? m_pMainWnd->m_frameCounter.load() : 0;
}
void CVornAPLApp::SetFrameCounter(int count) {
    const auto lock = FrameReader();
    if (m_pMainWnd) m_pMainWnd->m_frameCounter = count;
}
int CVornAPLApp::IncrementFrameCounter() {
    const auto lock = FrameReader();
    return m_pMainWnd ? ++m_pMainWnd->m_frameCounter : 0;
}
int CVornAPLApp::IsMultiLine() {
    const auto lock = FrameReader();
    return m_pMainWnd ? m_pMainWnd->MeasureBar()->IsMultiLine() : 0;
}
void CVornAPLApp::StopRampThread() {
    const auto lock = FrameReader();
    if (m_pMainWnd) m_pMainWnd->CoolingBar()->StopRampThread();
}
