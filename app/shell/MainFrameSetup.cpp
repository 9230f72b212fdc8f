// The main frame's Setup-menu commands: Connection (new document, title, bars, line
// frequencies), the setup and factory setup dialogs with the bars they refresh, the line and
// area scanning modes, the monitor types, loading and saving the camera's parameter set, and
// the refusal to close while measuring.
#include <QMdiArea>
#include <QMdiSubWindow>

#include <ctime>
#include <string>

#include "CmdHistoryDialog.h"
#include "ConnectDialog.h"
#include "CoolingCtlDocWin.h"
#include "CustomCmdDialog.h"
#include "DialogService.h"
#include "DialogSupport.h"
#include "ExposurOptDocWin.h"
#include "FCamSetupDialog.h"
#include "FStdSetupDialog.h"
#include "FTmpSetupDialog.h"
#include "GainOffsetCtlDocWin.h"
#include "LimitSetDialog.h"
#include "MainFrame.h"
#include "MeasureCtlDocWin.h"
#include "MessageService.h"
#include "OutPulseCtlDocWin.h"
#include "Resource.h"
#include "SensorCtlDocWin.h"
#include "SystemGainDlg.h"
#include "TimeAcqrDlg.h"
#include "StringTable.h"
#include "UserSetupDialog.h"
#include "VornAPLApp.h"
#include "VornAPLDoc.h"
#include "VornUSBDrv.h"

namespace {

constexpr unsigned int IDS_LOAD_CAMERA_PARAMETERS = 31009;
constexpr unsigned int IDS_SAVE_CAMERA_PARAMETERS = 31010;
constexpr unsigned int IDS_PART_NUMBER_CHANGED = 31050;

}  // namespace

// The mask is an OR of BAR_ bits, and bars whose bit is clear are not read. Callers pass only the
// bars their command can have changed, because a refresh goes to the camera.
void CMainFrame::RefreshBars(unsigned bars) {
    // The bars only read the camera back: once it has stopped answering, the rest of the
    // reading ends at its first time-out.
    CVornDevice::CCommandSequence sequence;
    if (bars & BAR_COOLING) m_wndCoolingBar->Refresh();
    if (bars & BAR_EXPOSURE) m_wndExposureBar->Refresh();
    if (bars & BAR_MEASURE) m_wndMeasureBar->RefreshFromCamera();
    if (bars & BAR_GAIN_OFFSET) m_wndGainOffsetBar->Refresh();
    if (bars & BAR_CONSOLE) m_wndConsoleBar->Refresh();
    if (bars & BAR_PULSE_OUT) m_wndPulseOutBar->Refresh();
    if (bars & BAR_SENSOR) m_wndSensorBar->Refresh();
}

// Only the first five characters count, so "K4712-01" gives 1, "K4857" gives 2 and other text
// gives 0. A shorter or empty string is fine, since substr from position 0 simply returns what
// there is.
int CMainFrame::PartNumberFlag(const std::string& partNumber) {
    const std::string head = partNumber.substr(0, 5);
    return head == "K4712" ? 1 : head == "K4857" ? 2 : 0;
}

// An empty text leaves the bare application name, which is how the title looks after a
// disconnection.
void CMainFrame::UpdateTitle(const std::string& cameraText) {
    std::string title = vornres::LoadString(IDS_APP_NAME);
    if (!cameraText.empty()) title += " [ " + cameraText + " ]";
    setWindowTitle(QString::fromStdString(title));
}

// ---------------------------------------------------------------------------------------------
// Connection

void CMainFrame::OnConnection() {
    CVornDevice& dev = m_app.GetDevice();
    // This test comes before the worker is stopped, so leaving here needs no restart.
    if (dev.GetMeasureState() != 0) return;
    {
        CWaitCursor wait;
        // The worker queries the same device object, so it must be stopped before the dialog can
        // open or close the connection under it.
        StopTemperatureThread();
        // Cleared before the dialog runs, so a nonzero value afterwards can only have been set
        // while it was open.
        SetKeepConnection(0);
        CVornSelectDialog dialog(dev, this);
        const bool ok = RunModal(dialog) == QDialog::Accepted;
        // A declined disconnection leaves connection, document and title as they were.
        if (ok && KeepConnection() == 0) {
            if (CVornAPLApp::IsConnected()) {
                // The flag goes to 0 first, so a camera whose part number cannot be read does not
                // inherit the flag of the one before it.
                m_app.SetPartNumberFlag(0);
                std::string part;
                if (dev.GetCameraInfo("CPN", part, 0))
                    m_app.SetPartNumberFlag(PartNumberFlag(part));
                m_app.OnFileNew();
                std::string dpn, cpn;
                const bool hasDpn = dev.GetCameraInfo("dpn", dpn, 0) != 0;
                const bool hasCpn = dev.GetCameraInfo("cpn", cpn, 0) != 0;
                // rfind with position 0 is a prefix test. The whole text is replaced here,
                // including anything that followed the prefix.
                if (hasCpn && cpn.rfind("K51517", 0) == 0) cpn = "K21683";
                // With both names the title part reads "dpn / cpn". With one it is that name
                // without the separator, and with none it stays empty.
                std::string text = hasDpn ? dpn : std::string();
                if (hasDpn && hasCpn) text += " / ";
                if (hasCpn) text += cpn;
                UpdateTitle(text);
            } else {
                m_app.SetPartNumberFlag(0);
                UpdateTitle(std::string());
            }
            m_wndExposureBar->LoadTriggerList();
            SetTemperatureDisplay(1);
            m_wndCoolingBar->SetTemperatureMonitorCheck(1);
            // Runs after a connection and after a disconnection alike, so the bars never keep
            // showing the previous camera's values.
            RefreshBars(BAR_ALL);
            int code = 0;
            if (dev.GetIntegrationCapacity(&code, 0)) m_paneValues.SetCapacitanceCode(code);
            double vertical = 0.0, horizontal = 0.0;
            // A failed calculation shows as zero in both panes instead of leaving the old
            // frequencies. The results are scaled by 0.001, so 250000 is passed on as 250.
            if (!dev.CalcTransferFrequencies(&vertical, &horizontal)) vertical = horizontal = 0.0;
            SetLineFrequencies(vertical * 0.001, horizontal * 0.001);
        }
    }
    // Reached after a cancelled dialog too, because the worker was stopped before the dialog
    // opened. The block above has ended by now, so the dialog and wait cursor are gone before
    // polling resumes.
    StartTemperatureThread();
    ClearRatePane();
    UpdateCommandUI();
}

// ---------------------------------------------------------------------------------------------
// Setup and factory setup dialogs

int CMainFrame::RunSetupDialog(int commandId) {
    // A runner that is set takes every command and its result is returned unchanged. Without one
    // only the command history has a dialog here, and other ids count as rejected.
    if (m_setupDialogRunner) return m_setupDialogRunner(commandId);
    if (commandId == ID_COMMAND_HISTORY) {
        CCmdHistoryDialog dialog(m_app.GetDevice(), this);
        return RunModal(dialog);
    }
    return QDialog::Rejected;
}

void CMainFrame::OnCameraSetup() {
    CVornDevice& dev = m_app.GetDevice();
    {
        CWaitCursor wait;
        CUserSetupDialog dialog(dev, 0, nullptr, this);
        dialog.DoModal();  // builds the sheet for the camera; nothing shows when it cannot
    }
    // The bars are read again however the dialog ended, as its result is not looked at. The sensor
    // bar joins in only for a camera that reports a sensor list.
    RefreshBars(BAR_COOLING | BAR_EXPOSURE | BAR_PULSE_OUT |
                (dev.HasSensorList() == 1 ? BAR_SENSOR : 0u));
    int code = 0;
    // When the query fails the panes keep the capacitance code they had.
    if (dev.GetIntegrationCapacity(&code, 0)) m_paneValues.SetCapacitanceCode(code);
}

void CMainFrame::OnFactorySetup1() {
    CVornDevice& dev = m_app.GetDevice();
    {
        CWaitCursor wait;
        CFStdSetupDialog dialog(dev, this);
        dialog.DoModal();  // builds the sheet for the camera; nothing shows when it cannot
    }
    std::string part;
    if (dev.GetCameraInfo("CPN", part, 0)) {
        // The old flag is kept so that only the step from 0 to a nonzero flag is announced. A
        // change from 1 to 2 passes without a box, and an unreadable part number leaves the flag
        // alone.
        const int before = m_app.PartNumberFlag();
        m_app.SetPartNumberFlag(PartNumberFlag(part));
        if (before == 0 && m_app.PartNumberFlag() != 0)
            AppMessageBox(vornres::LoadString(IDS_PART_NUMBER_CHANGED), MB_OK | MB_ICONINFORMATION);
    }
    RefreshBars(BAR_EXPOSURE | BAR_MEASURE | BAR_COOLING | BAR_PULSE_OUT | BAR_SENSOR);
}

void CMainFrame::OnFactorySetup2() {
    CVornDevice& dev = m_app.GetDevice();
    {
        CWaitCursor wait;
        CFCamSetupDialog dialog(dev, this);
        dialog.DoModal();  // builds the sheet for the camera; nothing shows when it cannot
    }
    RefreshBars(BAR_EXPOSURE | BAR_MEASURE | BAR_GAIN_OFFSET);
    double vertical = 0.0, horizontal = 0.0;
    // Both line frequencies are worked out again after this dialog, in the same way as after a
    // connection.
    if (!dev.CalcTransferFrequencies(&vertical, &horizontal)) vertical = horizontal = 0.0;
    SetLineFrequencies(vertical * 0.001, horizontal * 0.001);
}

void CMainFrame::OnFactorySetup3() {
    {
        CWaitCursor wait;
        CFTmpSetupDialog dialog(m_app.GetDevice(), this);
        dialog.DoModal();  // builds the sheet for the camera; nothing shows when it cannot
    }
    RefreshBars(BAR_COOLING | BAR_GAIN_OFFSET | BAR_CONSOLE);
}

void CMainFrame::OnRestrictionSetup() {
    {
        CWaitCursor wait;
        CLimitSetDialog dialog(m_app.GetDevice(), this);
        RunModal(dialog);
    }
    RefreshBars(BAR_CONSOLE);
}

void CMainFrame::OnSystemGain() {
    m_systemGainDocument = m_app.CurrentDocument();
    // The dialog is modeless, created on first use and then kept. Each call therefore hands it the
    // current document again before showing it, as the one it held may no longer be current.
    if (!m_systemGainDlg) m_systemGainDlg = std::make_unique<CSystemGainDlg>(m_app, this);
    m_systemGainDlg->SetDocument(m_systemGainDocument);
    m_systemGainDlg->show();
    m_systemGainDlg->raise();
    m_systemGainDlg->activateWindow();
}

int CMainFrame::OnSysGainMessage(unsigned int msg) {
    // The return value tells the sender whether a dialog was there to receive the message.
    if (!m_systemGainDlg) return 0;
    m_systemGainDlg->OnSysGainMessage(msg);
    return 1;
}

void CMainFrame::OnDocumentDeleting(CVornAPLDoc* doc) {
    // Must run before the document is destroyed, otherwise the frame would keep a pointer to freed
    // memory. The dialog is told about every closing document and sorts out for itself whether it
    // is concerned.
    if (m_systemGainDocument == doc) m_systemGainDocument = nullptr;
    if (m_systemGainDlg) m_systemGainDlg->OnDocumentClosing(doc);
}

void CMainFrame::OnTimerAcquire() {
    CVornAPLDoc* doc = m_app.CurrentDocument();
    if (doc == nullptr) return;
    // The dialog object outlives each run, so its clock is set once. The image size, bytes per
    // pixel and document are passed anew every time, because they belong to the current document.
    if (!m_timeAcqrDlg) {
        m_timeAcqrDlg = std::make_unique<CTimeAcqrDlg>(m_app.GetDevice(), this);
        m_timeAcqrDlg->SetClock(&m_app.GetDevice().Clock());
    }
    int width = 0, height = 0;
    doc->GetImageSize(-1, &width, &height);
    m_timeAcqrDlg->SetImageInfo(width, height, doc->GetImageFormat().bytesPerPixel, doc);
    RunModal(*m_timeAcqrDlg);
}

// ---------------------------------------------------------------------------------------------
// Scanning modes

int CMainFrame::ViewIdFromDocType(int mode) {
    QMdiSubWindow* active = m_mdi->activeSubWindow();
    if (active == nullptr) return -1;
    // The kind of view is recognised by its title: the active window's text must equal the
    // document name in one of the template strings exactly.
    const std::string text = active->windowTitle().toStdString();
    for (int id : {130, 131, 132, 133, 144, 145, 134}) {
        // The document name: the second field of the template string.
        const std::string entry = vornres::LoadString(static_cast<unsigned>(id));
        // For "Title\nImage\nRest" the line breaks are at 5 and 11, so the name is the 5
        // characters from position 6, "Image". Without a second break the name runs to the end of
        // the string.
        const std::size_t first = entry.find('\n');
        if (first == std::string::npos) continue;
        const std::size_t second = entry.find('\n', first + 1);
        const std::string name = entry.substr(
            first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
        if (name != text) continue;
        // The old view's kind and the new mode together choose the view to open. A title matching
        // 131 has no counterpart and gives -1, just like an unknown title.
        switch (id) {
            case 130:
            case 132:
                return mode == 1 ? VIEWID_SINGLE_LINE : VIEWID_IMAGE;
            case 133:
            case 145:
                return mode == 1 ? VIEWID_MULTI_LINE : VIEWID_MULTI_X;
            case 144:
                return mode == 1 ? VIEWID_MULTI_LINE : VIEWID_MULTI_Y;
            case 134:
                return VIEWID_SPREADSHEET;
            default:
                return -1;
        }
    }
    return -1;
}

void CMainFrame::SwitchScanningMode(int mode) {
    CVornAPLDoc* doc = m_app.CurrentDocument();
    if (doc == nullptr) return;
    CVornDevice& dev = m_app.GetDevice();
    if (mode == 2) m_wndMeasureBar->ClearAveragingAndMultiLine();
    // The mode being left. Comparing it with the current mode tells a real switch from choosing
    // the same mode again, which keeps the cursor and frame format.
    const int other = mode == 1 ? 2 : 1;
    int width = 0, height = 0;
    doc->GetImageSize(-1, &width, &height);
    // Line scanning puts the cursor on row 0 and area scanning on the middle row, for example row
    // 256 of 512. An image of a single row has nothing to move to.
    if (height > 1 && m_app.MeasureMode() == other) doc->SetCursorY(mode == 1 ? 0 : height / 2, 1);
    // The lookup depends on the active window, so it is done before the views are swapped and used
    // only afterwards.
    const int target = ViewIdFromDocType(mode);
    if (CVornAPLApp::IsConnected() && m_app.MeasureMode() == other &&
        dev.ApplyMeasureModeBinning(mode))
        doc->ResetFrameFormat(mode);
    // Has to follow the two tests above, which still need the old mode. The views are then swapped
    // with the new mode already in force.
    m_app.SetMeasureMode(mode);
    m_app.SwapViewsForMode(doc, mode);
    if (target != -1) doc->OpenView(target);
    dev.SaveMeasureModeStatus();
    RefreshBars(BAR_MEASURE | (dev.HasSensorList() == 1 ? BAR_SENSOR : 0u));
    doc->UpdateViews(HINT_FRAME_POS);
    UpdateCommandUI();
}

void CMainFrame::OnLineScanningMode() { SwitchScanningMode(1); }

void CMainFrame::OnAreaScanningMode() { SwitchScanningMode(2); }

void CMainFrame::OnDataSkippingMode() { m_app.SetMonitorType(0); }

void CMainFrame::OnContinuousDataMode() { m_app.SetMonitorType(1); }

// ---------------------------------------------------------------------------------------------
// Camera parameter set

void CMainFrame::OnCameraParamLoad() {
    // Any answer but OK returns before the camera is touched.
    if (AppMessageBox(vornres::LoadString(IDS_LOAD_CAMERA_PARAMETERS),
                      MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return;
    CWaitCursor wait;
    CVornDevice& dev = m_app.GetDevice();
    // The user parameters are loaded only if the main set was, and only for camera types with
    // cooling electronics.
    if (dev.LoadFromEeprom(1)) {
        const int type = dev.GetCameraType();
        if (HasCoolingElectronics(type)) dev.LoadUserParameters(1);
    }
    // The pause stands between loading and reading back, so the bars query the camera 300 ms after
    // the load at the earliest.
    dev.Clock().SleepMs(300);
    RefreshBars(BAR_ALL & ~BAR_CONSOLE);
}

void CMainFrame::OnCameraParamSave() {
    if (AppMessageBox(vornres::LoadString(IDS_SAVE_CAMERA_PARAMETERS),
                      MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return;
    CWaitCursor wait;
    CVornDevice& dev = m_app.GetDevice();
    dev.SaveToEeprom(1);
    const int type = dev.GetCameraType();
    if (HasCoolingElectronics(type)) dev.SaveUserParameters(1);
    RefreshBars(BAR_ALL & ~BAR_CONSOLE);
}
