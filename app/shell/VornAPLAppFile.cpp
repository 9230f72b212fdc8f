// The File commands of the application and its link to the current document.
#include "VornAPLApp.h"

#include "MainFrame.h"
#include "Resource.h"

void CVornAPLApp::MapCommands() {
    MapCommand(ID_FILE_NEW, [this] { OnFileNew(); });
    MapUpdate(ID_FILE_NEW, [this](CCmdUI& ui) {
        ui.Enable(IsConnected() && m_device.GetMeasureState() == 0);
    });
    MapCommand(ID_FILE_OPEN, [this] { OnFileOpen(); });
    MapUpdate(ID_FILE_OPEN, [this](CCmdUI& ui) { ui.Enable(m_device.GetMeasureState() == 0); });
    MapCommand(ID_FILE_CLOSE, [this] { OnFileClose(); });
    MapCommand(ID_FILE_SAVE_AS, [this] { OnFileSaveAs(); });
    for (int id : {ID_FILE_CLOSE, ID_FILE_SAVE_AS})
        MapUpdate(id, [this](CCmdUI& ui) { ui.Enable(HasDocument() && !IsDocumentAcquiring()); });
    MapCommand(ID_APP_ABOUT, [] {});
    MapCommand(ID_ONLINE_HELP, [] {});
    MapUpdate(ID_ONLINE_HELP, [this](CCmdUI& ui) { ui.Enable(m_device.GetMeasureState() == 0); });
    MapCommand(ID_COMMAND_HISTORY, [] {});
    for (int i = 0; i < RECENT_FILE_LIST_SIZE; ++i) {
        const int id = ID_FILE_MRU_FILE1 + i;
        MapCommand(id, [this, i] {
            if (i < static_cast<int>(m_recentFiles.Entries().size()))
                OpenDocumentFile(m_recentFiles.Entries()[i]);
        });
        MapUpdate(id, [this, i](CCmdUI& ui) {
            ui.Enable(i < static_cast<int>(m_recentFiles.Entries().size()));
        });
    }
}

int CVornAPLApp::IsDocumentAcquiring() const { return 0; }

int CVornAPLApp::CloseCurrentDocument() { return 0; }

int CVornAPLApp::OnFileClose() { return CloseCurrentDocument(); }

void CVornAPLApp::OnFileNew() {}

void CVornAPLApp::OnFileOpen() {}

void CVornAPLApp::OnFileSaveAs() {}

CVornAPLDoc* CVornAPLApp::OpenDocumentFile(const std::string& /*path*/) { return nullptr; }

CVornAPLDoc* CVornAPLApp::GetFirstDocument() { return nullptr; }

CVornAPLDoc* CVornAPLApp::CreateScratchDocument() { return nullptr; }

int CVornAPLApp::DeleteScratchDocument(CVornAPLDoc* doc) { return doc != nullptr ? 1 : 0; }

void CVornAPLApp::OpenViewOfCurrent(int /*viewId*/, int /*profileBit*/) {}

int CVornAPLApp::GetDocBinningFormat(tagBINNING_FORMAT_INFO* /*info*/) { return 0; }

int CVornAPLApp::SetDocBinningFormat(const tagBINNING_FORMAT_INFO& /*info*/) { return 0; }

std::intptr_t CVornAPLApp::SendFrameMessage(unsigned int /*msg*/, std::uintptr_t /*wParam*/,
                                            std::intptr_t /*lParam*/) {
    return m_pMainWnd ? 0 : 1;
}
