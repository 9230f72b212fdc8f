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
    m_previousServices =
        SetAppServices({&m_settingsService, &m_documentsService, &m_messengerService,
                        &m_barStateService, &m_operationsService});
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
    m_pMainWnd->SetDocumentTarget(
        [this]() -> CCmdTarget* { return dynamic_cast<CCmdTarget*>(m_pCurrentDoc); });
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

std::shared_lock<std::shared_mutex> CVornAPLApp::FrameReader() const {
    if (IsUiThread()) return {};
    return std::shared_lock<std::shared_mutex>(m_frameLock);
}
