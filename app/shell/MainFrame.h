// CMainFrame: the application's main window, a QMainWindow around the MDI client. It owns the
// status bar with its sixteen panes, the standard and measure toolbars and the seven control
// bars, routes every menu, toolbar and accelerator command (active view, document, frame,
// application), enables the commands by connection, measurement state, document, camera type and
// factory mode, and turns the factory mode on and off (Ctrl+Shift+S with the access code).
#pragma once

#include <QMainWindow>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CmdTarget.h"

class CVornAPLApp;
class CCoolingCtlDocWin;
class CCustomCmdDialog;
class CDialogBar;
class CExposurOptDocWin;
class CGainOffsetCtlDocWin;
class CMeasureCtlDocWin;
class COutPulseCtlDocWin;
class CSensorCtlDocWin;
class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QPrinter;
class QTimer;
class QToolBar;
struct tagMENU_ITEM_INFO;

class CMainFrame : public QMainWindow, public CCmdTarget {
public:
    explicit CMainFrame(CVornAPLApp& app);
    ~CMainFrame() override;

    // Builds the menus, the status bar, both toolbars and the seven control bars (OnCreate);
    // false when a part cannot be made.
    bool Create();

    // ---- commands
    // Runs every command's update handler and applies the answers to its menu items, toolbar
    // buttons and accelerators (before a menu shows, after each command, on the idle timer).
    void UpdateCommandUI();
    // The state the update handlers give a command id (enabled, check mark).
    CCmdUI CommandState(int id);
    // Routes a command as a menu item would; false when no target handles it or it is disabled.
    bool ExecuteCommand(int id);
    // The actions of a command id in the current menu, the toolbars and the accelerators.
    std::vector<QAction*> Actions(int id) const;
    // The first action of the id in the current menu bar (null when the menu has none).
    QAction* MenuAction(int id) const;
    // Switches the menu bar to the frame's menu (128) or a template's menu.
    void SetActiveMenu(int menuId);
    int ActiveMenu() const { return m_activeMenu; }
    // The targets a command goes through, in order.
    std::vector<CCmdTarget*> CommandRoute();
    // The document's place in the route (null while there is none); set by the document glue.
    std::function<CCmdTarget*()> m_documentTarget;

    // ---- factory mode (the Ctrl+Shift+S handler) and its menu items
    void ToggleFactoryMode();
    void ApplyFactoryMenus();

    // ---- status panes: a leading "\t" centres, "\t\t" right-aligns; the tabs are not shown
    QLabel* Pane(int index) const;
    void SetPaneText(int index, const std::string& text);
    std::string GetPaneText(int index) const;  // as set, tabs included
    void SetPaneIcon(int index, int iconId);  // 0: none
    int GetPaneIcon(int index) const;

    // ---- bars and the MDI client
    QMdiArea* MdiClient() const { return m_mdi; }
    QToolBar* StandardToolBar() const { return m_standardBar; }
    QToolBar* MeasureToolBar() const { return m_measureBar; }
    CMeasureCtlDocWin* MeasureBar() const { return m_wndMeasureBar; }
    CCoolingCtlDocWin* CoolingBar() const { return m_wndCoolingBar; }
    CExposurOptDocWin* ExposureBar() const { return m_wndExposureBar; }
    CGainOffsetCtlDocWin* GainOffsetBar() const { return m_wndGainOffsetBar; }
    CCustomCmdDialog* ConsoleBar() const { return m_wndConsoleBar; }
    COutPulseCtlDocWin* PulseOutBar() const { return m_wndPulseOutBar; }
    CSensorCtlDocWin* SensorBar() const { return m_wndSensorBar; }

    // Window ▸ Tile: the children top to bottom at full width, the active one first.
    void OnTile();
    // Restores the window placement; the show command (SW_*) goes to *showCommand.
    void LoadBarState(int* showCommand);
    // Setup ▸ Connection.
    void OnConnection();
    // The window title: the application name with the camera text, "%s %s".
    void UpdateTitle(const std::string& cameraText);

    // ---- operations the document, the dialogs and the bars call
    int UseFrameTimeout();
    void CalcLineRate(double* out, int kind);
    int UpdateAveraging();
    void ResumeTemperatureThread();
    int GetTemperatures(float* a, float* c, float* h, int* fourth);
    void SetTemperatures(float a, float c, float h, int flag);
    int ConfirmQuit(int unused);

    std::atomic<int> m_keepConnection{0};
    std::atomic<int> m_acquireFlag{0};
    std::atomic<int> m_frameCounter{0};
    std::atomic<int> m_repeatStop{0};
    std::atomic<int> m_repeatAcquire{0};
    int m_rateUnit = 0;  // 0 per second, 1 microseconds
    int m_temperatureDisplay = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct ActionInfo {
        int id;
        bool factoryOnly;
    };
    void BuildMenus();
    QMenu* BuildPopup(const tagMENU_ITEM_INFO& popup, QWidget* parent, int menuId);
    QAction* NewAction(int id, unsigned textId, QObject* parent, bool factoryOnly);
    void UpdateRecentFileItems();
    bool CreateStatusBar();
    bool CreateToolBars();
    bool CreateControlBars();
    void MapFrameCommands();
    void OnCommand(int id);
    void OnPrintSetup();
    // Save File Info (factory mode): the saved-file analysis dialog on a document of its own.
    void OnSaveFileInfo();
    void ToggleBar(QWidget* bar);
    void MapBarItem(int id, QWidget* bar);
    void OnSubWindowActivated(QMdiSubWindow* window);

    CVornAPLApp& m_app;
    QMdiArea* m_mdi = nullptr;
    std::map<int, std::vector<QMenu*>> m_menus;     // menu id -> top-level popups
    std::multimap<int, QAction*> m_menuActions;      // every menu's actions by command id
    std::map<QAction*, ActionInfo> m_actionInfo;
    std::vector<QAction*> m_toolActions;             // toolbar buttons and accelerators
    int m_activeMenu = 0;
    QMenu* m_rateMenu = nullptr;
    std::vector<QLabel*> m_panes;
    QToolBar* m_standardBar = nullptr;
    QToolBar* m_measureBar = nullptr;
    CCustomCmdDialog* m_wndConsoleBar = nullptr;
    CGainOffsetCtlDocWin* m_wndGainOffsetBar = nullptr;
    CExposurOptDocWin* m_wndExposureBar = nullptr;
    CMeasureCtlDocWin* m_wndMeasureBar = nullptr;
    CCoolingCtlDocWin* m_wndCoolingBar = nullptr;
    COutPulseCtlDocWin* m_wndPulseOutBar = nullptr;
    CSensorCtlDocWin* m_wndSensorBar = nullptr;
    QTimer* m_idleTimer = nullptr;
    std::unique_ptr<QPrinter> m_printer;
    bool m_inFactoryToggle = false;

    std::mutex m_temperatureMutex;
    float m_temperatures[3] = {0.0f, 0.0f, 0.0f};  // A, C, H
    int m_fourthTemperature = 0;
};
