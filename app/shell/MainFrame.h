// CMainFrame: the application's main window, a QMainWindow around the MDI client. It owns the
// status bar with its sixteen panes, the standard and measure toolbars and the seven control
// bars, routes every menu, toolbar and accelerator command (active view, document, frame,
// application), enables the commands by connection, measurement state, document, camera type and
// factory mode, and turns the factory mode on and off (Ctrl+Shift+S with the access code).
#pragma once

#include <QMainWindow>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "CmdTarget.h"
#include "MeasureFlags.h"
#include "PaneValues.h"
#include "Thread.h"

namespace plat {
class Clock;
}

class CVornAPLApp;
class CVornAPLDoc;
class CProgressBar;
class CCoolingCtlDocWin;
class CCustomCmdDialog;
class CDialogBar;
class CExposurOptDocWin;
class CGainOffsetCtlDocWin;
class CMeasureCtlDocWin;
class COutPulseCtlDocWin;
class CSensorCtlDocWin;
class CSystemGainDlg;
class CTimeAcqrDlg;
class QAction;
class QCloseEvent;
class QContextMenuEvent;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QPoint;
class QRect;
class QPrinter;
class QTimer;
class QToolBar;
struct tagMENU_ITEM_INFO;

// Messages the frame posts to itself after the line frequencies changed.
constexpr unsigned int WM_LINEFREQ_V = 0x77C;
constexpr unsigned int WM_LINEFREQ_H = 0x77D;

// "%.3f" of a value with thousands separators: only texts made of "1234567890.+- " are
// changed; leading blanks and a sign stay in front, a comma goes every three digits left of the
// decimal point when there are more than three.
std::string FormatThousands(const std::string& text);

// One cycle's cooling readings of the temperature monitor, handed to the user-interface thread
// as a whole.
struct tagTEMP_READING_INFO {
    int coolingStatus = 1;  // 1 cooling off; 2, 3, 4 cooling on with its status bits
    int valid = 0;          // 1 when filled in its cycle
    double sensor = 0.0;    // deg C (types 0x20009: an 8-bit A/D value)
    double current1 = 0.0;  // A (types 0x20011/0x20012: the heat-side temperature)
    double current2 = 0.0;  // A
    int adc1 = 0;           // 8-bit converter channel 0
    int adc2 = 0;           // 8-bit converter channel 1
    std::uint16_t code0 = 0, code1 = 0, code2 = 0;  // raw cooling codes
    std::uint16_t adcCopy1 = 0, adcCopy2 = 0;       // the two A/D channels read again
};

// Temperature monitor messages.
constexpr unsigned int WM_TEMP_UPDATE = 0x779;
constexpr unsigned int WM_TEMP_ALARM = 0x77E;
constexpr unsigned int WM_TEMP_OUT_OF_RANGE = 0x781;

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
    // Takes every open edit of the bars and dialogs as Enter does, before a command or a bar's
    // action that reads the settings; false when a typed value was refused (its message shown):
    // the action ends there and sends nothing.
    bool TakeOpenEdits();
    // The actions of a command id in the current menu, the toolbars and the accelerators.
    std::vector<QAction*> Actions(int id) const;
    // The first action of the id in the current menu bar (null when the menu has none).
    QAction* MenuAction(int id) const;
    // A measurement view's context menu: popup 3 of its template menu, without "&Histogram..."
    // outside factory mode, at the global point; the chosen command is routed to the view
    // (made the active child) like a menu command.
    void ShowViewContextMenu(QWidget& view, int menuId, const QPoint& at);
    // Switches the menu bar to the frame's menu (128) or a template's menu.
    void SetActiveMenu(int menuId);
    int ActiveMenu() const { return m_activeMenu; }
    // The targets a command goes through, in order.
    std::vector<CCmdTarget*> CommandRoute();
    // The document's place in the route (null while there is none); set by the document glue.
    void SetDocumentTarget(std::function<CCmdTarget*()> target) {
        m_documentTarget = std::move(target);
    }

    // ---- factory mode (the Ctrl+Shift+S handler) and its menu items
    void ToggleFactoryMode();
    void ApplyFactoryMenus();

    // ---- status panes: a leading "\t" centres, "\t\t" right-aligns; the tabs are not shown
    QLabel* Pane(int index) const;
    void SetPaneText(int index, const std::string& text);
    std::string GetPaneText(int index) const;  // as set, tabs included
    void SetPaneIcon(int index, int iconId);   // 0: none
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
    // ---- window persistence in Vorn-USBWin.ini (MainFramePersist.cpp)
    // Restores the bar layout and the window placement; the show command (SW_*) goes to
    // *showCommand. A layout version below 4 discards both.
    void LoadBarState(int* showCommand);
    void SaveBarState();
    void LoadWindowPlacement(int version, int* showCommand);
    void SaveWindowPlacement();
    // 3 %..97 % of the desktop's width, 2 %..96 % of its height.
    static QRect DefaultPlacement(const QRect& desktop);
    // Without a stored layout: the bars that start floating go inside the frame, left of the
    // docked column.
    void PlaceFloatingBars();
    // The docked bars that are shown keep their whole height, so the frame's smallest size
    // shows each of them whole, as long as that size fits the screen's available height; where
    // it does not, each bar scrolls to the controls it has no room for.
    void FitBarsToScreen();
    // ---- Setup menu (MainFrameSetup.cpp)
    void OnConnection();
    // The window title: the application name with the camera text wrapped as "[ text ]".
    void UpdateTitle(const std::string& cameraText);
    void OnCameraSetup();
    void OnFactorySetup1();
    void OnFactorySetup2();
    void OnFactorySetup3();
    void OnRestrictionSetup();
    void OnSystemGain();
    void OnTimerAcquire();
    void OnLineScanningMode();
    void OnAreaScanningMode();
    // The view id the active child's kind has in a measure mode (1 line, 2 area); -1 for none.
    int ViewIdFromDocType(int mode);
    void OnDataSkippingMode();
    void OnContinuousDataMode();
    void OnCameraParamLoad();
    void OnCameraParamSave();
    // The part-number flag of a "CPN" answer: "K4712..." 1, "K4857..." 2, else 0.
    static int PartNumberFlag(const std::string& partNumber);
    // Dialogs of the Setup menu that other parts of the shell provide run through this runner,
    // keyed by their command id; it answers the dialog's result. Without one nothing opens and
    // the command's after-steps run as after Cancel.
    void SetSetupDialogRunner(std::function<int(int commandId)> runner) {
        m_setupDialogRunner = std::move(runner);
    }
    int RunSetupDialog(int commandId);
    // The document the System Gain dialog works on (dropped when it closes).
    CVornAPLDoc* SystemGainDocument() const { return m_systemGainDocument; }
    // The System Gain dialog: made on its first use, then only shown and hidden.
    CSystemGainDlg* SystemGainDlg() const { return m_systemGainDlg.get(); }
    // WM_SYSGAIN_FRAME, WM_SYSGAIN_STATUS or WM_SYSGAIN_END for the System Gain dialog; 1 when
    // its window exists and handled it, else 0.
    int OnSysGainMessage(unsigned int msg);
    // A document is about to be deleted: what the frame keeps of it is dropped.
    void OnDocumentDeleting(CVornAPLDoc* doc);

    // ---- measurement commands and messages (MainFrameMeasure.cpp)
    void OnAcquire();
    void OnMonitor();
    void OnStop();
    // WM_MONITOR_AGAIN of measurement `number`: Monitor again when it may still run.
    void OnMonitorAgain(unsigned int number);
    // WM_MEAS_STOP (sent by the monitoring callback, which waits): the Stop command.
    void OnMeasureStop();
    // The private messages of the document and of the frame, on the user-interface thread;
    // 0 when handled.
    std::intptr_t OnFrameMessage(unsigned int msg, std::uintptr_t wParam, std::intptr_t lParam);
    void OnMeasureState(int state, CVornAPLDoc* doc);
    // The views' update under the document's frame-store lock; the document's answer (1 leaves
    // the bits pending).
    std::intptr_t OnMeasureUpdate(std::uint32_t hints, CVornAPLDoc* doc);
    void OnMeasureProgress(int kind, int frameIndex);
    // Kind 1: value points to the measured rate (double); kind 2: to the lamp state (int).
    void OnMeasureRate(int kind, const void* value);
    void OnLineFrequencyV();
    void OnLineFrequencyH();
    // Stores V and H (kHz) and posts WM_LINEFREQ_V, then WM_LINEFREQ_H.
    void SetLineFrequencies(double vertical, double horizontal);
    // The message pane's text: while monitoring without averaging the cycle counter "[ %d ]"
    // (nothing for the types 0x20006, 0x20009 and 0x20010), else the text.
    void OnSetMessageString(const std::string& text);
    // A right click at a point of the frame (its own coordinates): the rate unit menu over the
    // rate panes of the line-rate types; true when it opened.
    bool OnRateContextMenu(const QPoint& framePos, const QPoint& globalPos);
    QMenu* RateMenu() const { return m_rateMenu; }
    bool ShowProgress(const std::string& text, int range);
    void UpdateProgress(int position, const std::string& text);
    void RemoveProgress(int fill);
    CProgressBar* GetProgressBar() const { return m_progress.get(); }
    int GetTotalFrames() const { return m_totalFrames; }
    unsigned int GetMonitoringCycle() const { return m_monitorCycle; }
    // Pane 14 back to the neutral rate (WM_MEAS_RATE with 0.0).
    void ClearRatePane();
    // E + S + 38786 clock counts of the line period; 0 when a query fails.
    int LinePeriodClocks();

    // Re-reads the camera in the bars of the mask (each bar's refresh operation).
    enum : unsigned {
        BAR_COOLING = 0x01,
        BAR_EXPOSURE = 0x02,
        BAR_MEASURE = 0x04,
        BAR_GAIN_OFFSET = 0x08,
        BAR_CONSOLE = 0x10,
        BAR_PULSE_OUT = 0x20,
        BAR_SENSOR = 0x40,
        BAR_ALL = 0x7F,
    };
    void RefreshBars(unsigned bars);

    // ---- operations the document, the dialogs and the bars call
    int UseFrameTimeout();
    void CalcLineRate(double* out, int kind);
    int UpdateAveraging();
    int GetAveraging();

    // ---- temperature monitor (MainFrameTemperature.cpp). The worker reads the camera about
    // once a second and hands each reading to the user-interface thread by queued calls; it
    // reads only atomic mirrors of the windows' state.
    // [Temp.Status] Temp.Status.Enabled and [Temperature.Range.K22031] Ungrantable.count of
    // Vorn-USB.ini; 1.
    int ReadMonitorSettings();
    // Starts the worker when enabled and none runs; 1 when one runs afterwards.
    int StartTemperatureThread();
    // Stops the worker, keeping events flowing; waits at most a limit (a worker stuck in a
    // camera call is let go rather than waited for without end).
    void StopTemperatureThread();
    // Stop / start on a PCI board connection only. Resume may be called on any thread.
    void PauseTemperatureThread();
    void ResumeTemperatureThread();
    int IsTemperatureThreadRunning();
    // One cycle of the worker; returns the milliseconds it sleeps before the next one.
    int RunTemperatureCycle();
    int ReadCoolingReadings(tagTEMP_READING_INFO& rec);
    int ReadAdcChannels(int channels[7]);
    int ReadThermistor1(double* celsius);
    int ReadThermistor2(double* celsius);
    static double Thermistor1FromCode(int code);
    static double Thermistor2FromCode(int code);
    static double AdcToTemperatureB3435(int value);
    static double AdcToTemperatureB3950(int value);
    tagTEMP_READING_INFO GetReadings();
    // WM_TEMP_UPDATE and WM_TEMP_ALARM (kind 0 status error, 1 overflow).
    void OnTemperatureUpdate();
    void OnTemperatureAlarm(int kind);
    std::string CapacitanceText();
    static std::string CapacitanceText(int sensorId, int code, int factoryMode);
    void ResetOutOfRangeCount() { m_outOfRangeCount = 0; }
    int GetOutOfRangeLimit() const { return m_outOfRangeLimit; }
    int IsTemperatureEnabled() const { return m_temperatureEnabled; }
    // Time source of the monitor's cycle and of the alarm interval (null: the process clock).
    void SetClock(plat::Clock* clock) { m_clock.store(clock); }
    plat::Clock& Clock() const;
    CVornAPLApp& App() { return m_app; }

    int GetTemperatures(float* a, float* c, float* h, int* fourth);
    void SetTemperatures(float a, float c, float h, int flag);
    int ConfirmQuit(int unused);

    // The Acquire, Monitor and Stop commands' flags, which the frame callbacks read and count
    // through the measurement bars' state service.
    CMeasureFlags& MeasureFlags() { return m_measureFlags; }
    const CMeasureFlags& MeasureFlags() const { return m_measureFlags; }
    // 1 while a connection keeps the camera across the Connection dialog.
    int KeepConnection() const { return m_keepConnection.load(); }
    void SetKeepConnection(int flag) { m_keepConnection.store(flag); }
    // The cooling bar's "Temperature Monitor" check, mirrored for the monitor's worker.
    int TemperatureDisplay() const { return m_temperatureDisplay.load(); }
    void SetTemperatureDisplay(int flag) { m_temperatureDisplay.store(flag); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    friend class CMainFrameTestAccess;
    struct ActionInfo {
        int id;
        bool factoryOnly;
    };
    void BuildMenus();
    QMenu* BuildPopup(const tagMENU_ITEM_INFO& popup, QWidget* parent, int menuId);
    // The Window menu ends with the open child windows ("&1 title", ...; the active one
    // checked); choosing one activates it. Rebuilt each time the menu is about to show.
    void UpdateWindowList(QMenu* menu);
    QAction* NewAction(int id, unsigned textId, QObject* parent, bool factoryOnly);
    void UpdateRecentFileItems();
    bool CreateStatusBar();
    bool CreateToolBars();
    bool CreateControlBars();
    // The seven control bars in their creation order.
    std::vector<CDialogBar*> Bars() const;
    // FitBarsToScreen once the events at hand are handled (bars shown, hidden, docked).
    void ScheduleBarFit();
    void MapFrameCommands();
    void OnCommand(int id);
    void OnPrintSetup();
    // Save File Info (factory mode): the saved-file analysis dialog on a document of its own.
    void OnSaveFileInfo();
    void ToggleBar(QWidget* bar);
    // Acquire and Monitor in area mode with a line camera: the question 41001 and, on OK, the
    // Line Scanning Mode command; false when the user cancelled.
    bool OfferLineMode();
    // The scanning-mode commands: cursor, views, format and stored status for mode 1 or 2.
    void SwitchScanningMode(int mode);
    void MapBarItem(int id, QWidget* bar);
    void OnSubWindowActivated(QMdiSubWindow* window);

    CVornAPLApp& m_app;
    CMeasureFlags m_measureFlags;
    CPaneValues m_paneValues;
    std::atomic<int> m_keepConnection{0};
    std::atomic<int> m_temperatureDisplay{0};
    std::function<CCmdTarget*()> m_documentTarget;
    std::function<int(int commandId)> m_setupDialogRunner;
    CVornAPLDoc* m_systemGainDocument = nullptr;
    std::unique_ptr<CSystemGainDlg> m_systemGainDlg;
    // The Timer Acquire dialog, made on its first use and run modally.
    std::unique_ptr<CTimeAcqrDlg> m_timeAcqrDlg;
    unsigned int m_placementFlags = 0;  // Frame.Flag as read
    QMdiArea* m_mdi = nullptr;
    std::map<int, std::vector<QMenu*>> m_menus;  // menu id -> top-level popups
    std::multimap<int, QAction*> m_menuActions;  // every menu's actions by command id
    std::map<QAction*, ActionInfo> m_actionInfo;
    std::vector<QAction*> m_toolActions;  // toolbar buttons and accelerators
    int m_activeMenu = 0;
    QMenu* m_rateMenu = nullptr;
    std::vector<QLabel*> m_panes;
    bool m_barFitPending = false;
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

    // Measurement display.
    std::unique_ptr<CProgressBar> m_progress;
    int m_totalFrames = 0;
    unsigned int m_monitorCycle = 0;  // 0..999 999 999

    static unsigned int TemperatureThreadProc(void* param);
    void StoreReadings(const tagTEMP_READING_INFO& rec);
    void PostTemperatureUpdate();
    void PostOutOfRange();

    CThread m_temperatureThread;
    std::atomic<plat::Clock*> m_clock{nullptr};  // its worker reads it too
    int m_temperatureEnabled = 1;
    int m_outOfRangeLimit = 2;
    std::atomic<int> m_outOfRangeCount{0};
    std::atomic<int> m_outOfRangePending{0};  // a warning queued or its box open
    std::uint64_t m_nextAlarmMs = 0;
    int m_rawDisplay = 0;  // panes 10 and 12 show the set-point bytes

    std::mutex m_temperatureMutex;  // the readings record and the stored trio
    tagTEMP_READING_INFO m_readings;
    float m_temperatures[3] = {0.0f, 0.0f, 0.0f};  // A, C, H
    int m_fourthTemperature = 0;
};
