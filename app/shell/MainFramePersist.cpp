// The main frame's window placement, bar layout and console display mode in Vorn-USBWin.ini,
// the question before quitting or going offline (ConfirmQuit) and the close of the frame.
#include <QCloseEvent>
#include <QDockWidget>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cstdio>
#include <string>

#include "CoolingCtlDocWin.h"
#include "CustomCmdDialog.h"
#include "ExposurOptDocWin.h"
#include "MainFrame.h"
#include "MeasureCtlDocWin.h"
#include "MessageService.h"
#include "OutPulseCtlDocWin.h"
#include "ProfileIO.h"
#include "Resource.h"
#include "SensorCtlDocWin.h"
#include "StringTable.h"
#include "VornAPLApp.h"
#include "VornAPLDoc.h"
#include "ViewPrint.h"

namespace {

constexpr unsigned int IDS_MEASURING = 30010;
constexpr unsigned int IDS_DISCONNECT_HARDWARE = 31014;
constexpr unsigned int IDS_AUTO_COOLING_ON = 31051;
constexpr int kLayoutVersion = 4;
// The version of the stored dock arrangement itself: layouts stored before the column held only
// as many bars as it shows whole (version 0) are not restored.
constexpr int kDockLayoutVersion = 1;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;

const char* const kManagement = "Management";
const char* const kFrameSection = "Window.Main.Frame";
const char* const kShowState = "Frame.ControlBar.Show.State";
const char* const kDockState = "Frame.ControlBar";

// The question's string by the bits 1 cooling, 2 fan, 4 pulse output.
unsigned int QuitQuestion(int bits, bool autoPulse) {
    switch (bits) {
        case 1:
            return 31001;
        case 2:
            return 31002;
        case 3:
            return 31004;
        case 4:
            return autoPulse ? 31011 : 31003;
        case 5:
            return 31005;
        case 6:
            return 31006;
        case 7:
            return 31007;
        default:
            return IDS_DISCONNECT_HARDWARE;
    }
}

// The usable area of each screen; a stand-in screen when the platform reports none.
QList<QRect> ScreenAreas() {
    QList<QRect> areas;
    for (QScreen* screen : QGuiApplication::screens()) areas.push_back(screen->availableGeometry());
    if (areas.isEmpty()) areas.push_back(QRect(0, 0, 1024, 768));
    return areas;
}

// The primary screen's usable area: where a frame without a stored place goes.
QRect PrimaryArea() {
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->availableGeometry() : ScreenAreas().front();
}

}  // namespace

QRect CMainFrame::DefaultPlacement(const QRect& desk) {
    const int w = desk.width();
    const int h = desk.height();
    return QRect(QPoint(desk.left() + 3 * w / 100, desk.top() + 2 * h / 100),
                 QPoint(desk.left() + 97 * w / 100 - 1, desk.top() + 96 * h / 100 - 1));
}

void CMainFrame::LoadBarState(int* showCommand) {
    std::string profile;
    m_app.GetProfilePath(profile);
    CProfileIO::SetFile(profile);
    int version = 1;
    if (!CProfileIO::ReadInt(kManagement, "Version", version)) version = 1;
    // The bar layout; one of an older layout version is not used. Bars the stored layout
    // names but this frame lacks are skipped.
    std::string state;
    const bool restored =
        version >= kLayoutVersion && CProfileIO::ReadString(kDockState, "State", state) &&
        !state.empty() &&
        restoreState(QByteArray::fromBase64(QByteArray::fromStdString(state)), kDockLayoutVersion);
    LoadWindowPlacement(version, showCommand);
    if (!restored) PlaceFloatingBars();
}

void CMainFrame::PlaceFloatingBars() {
    // Inside the frame, left of the docked column at its top, one below the other.
    const QRect frame = geometry();
    int column = 0;
    for (const CDialogBar* bar :
         {static_cast<CDialogBar*>(m_wndMeasureBar), static_cast<CDialogBar*>(m_wndExposureBar)})
        column = std::max(column, bar->minimumSizeHint().width());
    int top = frame.top() + 100;
    for (CDialogBar* bar :
         {static_cast<CDialogBar*>(m_wndPulseOutBar), static_cast<CDialogBar*>(m_wndSensorBar)}) {
        if (!bar->isFloating()) continue;
        bar->FitFloatingWindow();
        bar->SetFloatingPlace(
            QPoint(std::max(frame.left(), frame.right() - column - bar->width() - 16), top));
        top += bar->frameGeometry().height() + 40;  // room for the title bar of the next
    }
}

void CMainFrame::LoadWindowPlacement(int version, int* showCommand) {
    std::string profile;
    m_app.GetProfilePath(profile);
    CProfileIO::SetFile(profile);
    // The desktop is that of all screens, so a frame left on a second screen comes back there.
    const QList<QRect> screens = ScreenAreas();
    QRect desk;
    for (const QRect& area : screens) desk = desk.united(area);
    bool useDefault = version < kLayoutVersion;
    QRect normal;
    std::string text;
    int v[8] = {};
    if (CProfileIO::ReadString(kFrameSection, "Frame.Rect", text) &&
        std::sscanf(text.c_str(), "%d,%d,%d,%d,%d,%d,%d,%d", &v[0], &v[1], &v[2], &v[3], &v[4],
                    &v[5], &v[6], &v[7]) == 8 &&
        v[2] > v[0] && v[3] > v[1]) {
        normal = QRect(QPoint(v[0], v[1]), QPoint(v[2] - 1, v[3] - 1));
        // Past both the right and the bottom edge of the desktop, or on no screen (a monitor
        // that is gone): the default place.
        const bool pastBoth = v[2] > desk.right() + 1 && v[3] > desk.bottom() + 1;
        bool onScreen = false;
        for (const QRect& area : screens) onScreen = onScreen || normal.intersects(area);
        if (pastBoth || !onScreen) useDefault = true;
    } else {
        useDefault = true;
    }
    if (useDefault) normal = DefaultPlacement(PrimaryArea());
    unsigned int flags = 0;
    int command = SW_SHOWNORMAL;
    int stored = 0;
    if (CProfileIO::ReadInt(kFrameSection, "Frame.Flag", stored))
        flags = static_cast<unsigned>(stored);
    if (CProfileIO::ReadInt(kFrameSection, "Frame.CmdShow", stored)) command = stored;
    m_placementFlags = flags;
    if (showCommand != nullptr) *showCommand = command;

    const bool consoleShown = !m_wndConsoleBar->isHidden();
    int recvMode = 0;
    const bool hasMode = CProfileIO::ReadInt(kShowState, "CustomCmd.RecvMode", recvMode) != 0;
    if (hasMode) m_wndConsoleBar->SetRecvMode(recvMode);
    setGeometry(normal);
    if (hasMode) m_wndConsoleBar->setVisible(consoleShown);
    if (recvMode != 2 && !m_wndConsoleBar->isFloating()) {
        // Floated near the frame's centre.
        const bool japanese = vornres::LoadString(IDS_LANGUAGE) == "JPN";
        const QRect frame = geometry();
        m_wndConsoleBar->setFloating(true);
        m_wndConsoleBar->FitFloatingWindow();
        m_wndConsoleBar->move(frame.left() + frame.width() / 2 - (japanese ? 130 : 127),
                              frame.top() + frame.height() / 2 - 115);
    }
}

void CMainFrame::SaveBarState() {
    std::string profile;
    m_app.GetProfilePath(profile);
    CProfileIO::SetFile(profile);
    CProfileIO::WriteInt(kManagement, "Version", kLayoutVersion);
    CProfileIO::WriteString(kDockState, "State",
                            saveState(kDockLayoutVersion).toBase64().toStdString());
    SaveWindowPlacement();
}

void CMainFrame::SaveWindowPlacement() {
    std::string profile;
    m_app.GetProfilePath(profile);
    CProfileIO::SetFile(profile);
    const QRect normal = isMaximized() || isMinimized() ? normalGeometry() : geometry();
    const int border = 0;  // the frames have no border of their own here
    char text[160];
    std::snprintf(text, sizeof text, "%d,%d,%d,%d,%d,%d,%d,%d", normal.left(), normal.top(),
                  normal.left() + normal.width(), normal.top() + normal.height(), 0, 0, -border,
                  -border);
    CProfileIO::WriteString(kFrameSection, "Frame.Rect", text);
    const int command = isMinimized()   ? SW_SHOWMINIMIZED
                        : isMaximized() ? SW_SHOWMAXIMIZED
                                        : SW_SHOWNORMAL;
    CProfileIO::WriteUInt(kFrameSection, "Frame.CmdShow", static_cast<unsigned>(command));
    CProfileIO::WriteUInt(kFrameSection, "Frame.Flag", m_placementFlags);
    CProfileIO::WriteInt(kShowState, "CustomCmd.RecvMode", m_wndConsoleBar->GetRecvMode());
}

// ---------------------------------------------------------------------------------------------
// Quitting

int CMainFrame::ConfirmQuit(int /*unused*/) {
    CVornDevice& dev = m_app.GetDevice();
    // A camera that has stopped answering costs one time-out, not one per query.
    CVornDevice::CCommandSequence sequence;
    const int type = dev.GetCameraType();
    // Queries that fail count as off, without boxes: offline asks whether to disconnect.
    if (IsThermistorType(type) && m_wndCoolingBar->IsCoolingOn()) {
        if (AppMessageBox(vornres::LoadString(IDS_AUTO_COOLING_ON), MB_YESNO | MB_ICONQUESTION) !=
            IDYES)
            return 0;
        dev.SetPeltierPower(0, 0);
    }
    int bits = 0;
    int on = 0;
    if (dev.GetCoolingState(&on, 0) && on != 0) bits |= 1;
    on = 0;
    if (dev.GetFanState(&on, 0) && on != 0) bits |= 2;
    const bool autoPulse = dev.HasPulseOutAutoMode() == 1;
    if (dev.IsPulseOutControl() == 1) {
        int mode = 0, positive = 0, delay = 0, width = 0;
        std::string terminal;
        if (dev.GetPulseOut(&mode, &positive, &delay, &width, terminal, 0) &&
            (autoPulse ? mode != 1 : mode == 0))
            bits |= 4;
    }
    return AppMessageBox(vornres::LoadString(QuitQuestion(bits, autoPulse)),
                         MB_YESNO | MB_ICONQUESTION) == IDYES
               ? 1
               : 0;
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // A view's print preview is ended first; the frame stays open.
    if (IsPrintPreviewShown()) {
        EndPrintPreview();
        event->ignore();
        return;
    }
    // A document must not go while a measurement fills it.
    if (m_app.GetDevice().GetMeasureState() != 0) {
        AppMessageBox(vornres::LoadString(IDS_MEASURING), MB_OK | MB_ICONWARNING);
        event->ignore();
        return;
    }
    // Once the quit begins the temperature monitor asks the camera nothing more (its query under
    // way ends at once), so a silent camera costs the questions one time-out, not the monitor's
    // too; it runs again when the user stays.
    const bool monitoring = IsTemperatureThreadRunning() != 0;
    StopTemperatureThread();
    if (ConfirmQuit(0) != 1) {
        if (monitoring) StartTemperatureThread();
        event->ignore();
        return;
    }
    m_app.SetPlayFlag(0);
    StopTemperatureThread();
    m_wndCoolingBar->StopRampThread();
    if (CVornAPLDoc* doc = m_app.CurrentDocument()) doc->SaveViewShowStates();
    SaveBarState();
    QMainWindow::closeEvent(event);
}
