// CVornAPLApp: the one application object of Vorn-USB. It owns the camera device for the whole
// run, registers the six kinds of measurement window, creates the main frame and carries the
// state every window reads (current document, measure mode, factory mode, flags of the bars).
// It implements the File commands and installs the application services (ShellServices.h), each
// on its own.
#pragma once

#include <atomic>
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

#include "AppServices.h"
#include "DialogService.h"
#include "CmdTarget.h"
#include "PermissionItem.h"
#include "RecentFileList.h"
#include "ShellServices.h"
#include "VornDevice.h"

class CMainFrame;
class CMultiDocTemplate;
class CVornAPLDoc;

enum : int { RECENT_FILE_LIST_SIZE = 4 };

class CVornAPLApp : public CCmdTarget {
public:
    // Builds the device (which binds the command library) and the permission table, and
    // installs the application services.
    CVornAPLApp();
    // Closes the windows and the current document when ExitInstance has not, then the device.
    ~CVornAPLApp() override;
    CVornAPLApp(const CVornAPLApp&) = delete;
    CVornAPLApp& operator=(const CVornAPLApp&) = delete;

    // Creates, restores and shows the main frame; no document is opened, whatever the command
    // line asks. False when the frame cannot be created.
    bool InitInstance(int argc, char** argv);
    // Deletes the current document and the main frame (windows go before the QApplication).
    int ExitInstance();

    // ---- permission table (rows PERM_* 0..30, states 0..2, cooling flags 0..1)
    void InitPermissionTable();
    int GetPermission(int item, int measureState, int cooling);

    // ---- paths and documents
    // The full path of the application's profile INI file in the Windows folder; 1.
    int GetProfilePath(std::string& path);
    CVornAPLDoc* GetFirstDocument();
    CVornAPLDoc* CreateScratchDocument();
    int DeleteScratchDocument(CVornAPLDoc* doc);

    // ---- File commands
    void OnFileNew();
    void OnFileOpen();
    int OnFileClose();
    // Close without the command's checks: show states saved, "closed" reported, windows and
    // document deleted; 0 when there is no current document.
    int CloseCurrentDocument();
    void OnFileSaveAs();
    CVornAPLDoc* OpenDocumentFile(const std::string& path);

    // ---- Help menu (VornAPLAppHelp.cpp)
    void OnAppAbout();
    // Opens the manual: the stored [Help] Online.File of Vorn-USB.ini, else one found beside the
    // program (stored then); "Help file is not found." when none opens.
    void OnOnlineHelp();
    // The first "*Vorn-USB*.pdf", else "*Vorn-USB*.doc", in name order in the program file's
    // folder; empty unless the program file is named "Vorn-USB".
    std::string FindHelpDocument();
    // The desktop's "open" on the path (the file dialog service's shell open); 1 when it
    // opened, 0 for an empty path or any failure.
    ShellOpenResult OpenWithShell(const std::string& path);
    void OnCommandHistory();

    // ---- the access code of the factory mode: [Factory.Mode] Access.Code of Vorn-USB.ini,
    // string 20001 when the setting is missing; lower-cased.
    static std::string GetAccessCode();

    CVornDevice& GetDevice() { return m_device; }
    CRecentFileList& RecentFiles() { return m_recentFiles; }
    // Opens (or activates) a view kind on the current document; a nonzero profile bit is then
    // shown with notification.
    void OpenViewOfCurrent(int viewId, int profileBit);
    CMainFrame* MainFrame() { return m_pMainWnd.get(); }
    // The view swap of a measure mode: line mode has no image or multi-X/Y views, area mode no
    // single-line or multi-line view.
    void SwapViewsForMode(CVornAPLDoc* doc, int mode);
    CVornAPLDoc* CurrentDocument() { return m_pCurrentDoc; }
    // 1 when a current document exists; 1 when it has a data slot under acquisition.
    int HasDocument() const { return m_pCurrentDoc != nullptr; }
    int IsDocumentAcquiring() const;
    // Connected: the device library reports a connection kind other than 0.
    static int IsConnected();

    // The Camera Setup dialog for the views' binning commands (modal; result ignored): the
    // open mode (1: the binning page only) and a rectangle in sensor pixels, or null.
    void OpenCameraSetup(int openMode, const int* rawRect);

    // ---- the state every window reads. The frame callbacks read these on the device
    // library's worker thread, so each is atomic.
    // 1 in factory mode.
    int FactoryMode() const { return m_factoryMode.load(); }
    void SetFactoryMode(int mode) { m_factoryMode.store(mode); }
    // 0 before the first New or Open, 1 line, 2 area.
    int MeasureMode() const { return m_measureMode.load(); }
    void SetMeasureMode(int mode) { m_measureMode.store(mode); }
    // 1 when the measurement bar's averaging is on.
    int Averaging() const { return m_averaging.load(); }
    void SetAveraging(int flag) { m_averaging.store(flag); }
    // 1 while the measurement bar plays the stored frames back.
    int PlayFlag() const { return m_playFlag.load(); }
    void SetPlayFlag(int flag) { m_playFlag.store(flag); }
    // 0 data skipping, 1 continuous data.
    int MonitorType() const { return m_monitorType.load(); }
    void SetMonitorType(int type) { m_monitorType.store(type); }
    // The connected camera's part number: 1 for a K4712, 2 for a K4857, else 0.
    int PartNumberFlag() const { return m_partNumberFlag.load(); }
    void SetPartNumberFlag(int flag) { m_partNumberFlag.store(flag); }

private:
    void MapCommands();
    void CreateTemplates();
    void DeleteTemplates();
    CMultiDocTemplate* GetTemplate(int resourceId) const;
    void DeleteDocument(CVornAPLDoc* doc);
    // The single-line and image frames show their template's document name.
    void ShowDocumentNames(CVornAPLDoc* doc);
    void CloseViewFrame(CVornAPLDoc* doc, int viewId);
    void AddRecentFile(const std::string& path);
    // Open and the recent-file open: a new image-template document loaded from the file, as
    // the measurement format it holds, becomes the current one (Open adds it to the recent
    // files); on failure only the new document goes and the warning names the reason.
    CVornAPLDoc* LoadDocument(const std::string& path, bool fromRecent);
    // New for the on-board cooling types: a stored parameter set is loaded, else defaults go in.
    void PrepareOnBoardCooling(int type);

    CVornDevice m_device;
    CVornAPLDoc* m_pCurrentDoc = nullptr;
    std::atomic<int> m_factoryMode{0};
    int m_permission[static_cast<int>(PERM_ROW_COUNT) * PERM_STATE_COUNT * PERM_COOLING_COUNT] = {};
    std::atomic<int> m_measureMode{0};
    std::atomic<int> m_averaging{0};
    std::string m_helpPath;
    std::atomic<int> m_playFlag{0};
    std::atomic<int> m_monitorType{0};
    std::atomic<int> m_partNumberFlag{0};
    int m_saveFilterIndex = 1;  // the Save As filter entry chosen last (1-based)
    int m_lastSaveType = 0;     // the SaveType of the last Save As
    // The program file (empty: the running executable).
    std::string m_programPath;

    std::vector<std::unique_ptr<CMultiDocTemplate>> m_templates;
    tagBINNING_FORMAT_INFO m_docBinning;

    // The frame is made and freed on the user-interface thread under the exclusive lock; the
    // services that the device library's and the timer's workers call read it under a shared
    // lock, so the frame never goes while a worker is inside one of them. No lock is held across
    // a call that waits for the user-interface thread. That thread, the only one that replaces
    // the frame, reads it without the lock: a service it calls from inside another one (through
    // the frame) does not take the lock twice.
    std::shared_lock<std::shared_mutex> FrameReader() const;
    mutable std::shared_mutex m_frameLock;
    std::unique_ptr<CMainFrame> m_pMainWnd;
    CRecentFileList m_recentFiles{RECENT_FILE_LIST_SIZE};

    // The services answer from the fields above and the frame.
    friend class CShellSettings;
    friend class CShellDocuments;
    friend class CShellMessenger;
    friend class CShellBarState;
    friend class CShellOperations;
    friend class CVornAPLAppTestAccess;
    CShellSettings m_settingsService{*this};
    CShellDocuments m_documentsService{*this};
    CShellMessenger m_messengerService{*this};
    CShellBarState m_barStateService{*this};
    CShellOperations m_operationsService{*this};
    CAppServiceSet m_previousServices;
};

// The running application object (null outside its life).
CVornAPLApp* TheApp();
