#include "CoolingCtlDocWin.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "MainFrame.h"
#include "MessageService.h"
#include "PermissionItem.h"
#include "Resource.h"
#include "SpinEdit.h"
#include "StringTable.h"
#include "VornAPLApp.h"
#include "VornAPLDoc.h"
#include "VornDevice.h"
#include "VornUSBDrv.h"
#include "plat/process_clock.h"

namespace {

constexpr int kDefaultMinimum = -75;
constexpr int kDefaultMaximum = 25;
// Every pass of the ramp's waits lasts at least this long, so that ramp settings of 0 (no
// document) do not make the thread read the camera without pause.
constexpr std::uint32_t kMinimumWaitMs = 100;
constexpr std::uint32_t kStopCheckMs = 10;

}  // namespace

CCoolingCtlDocWin::CCoolingCtlDocWin(CMainFrame* frame)
    : CDialogBar(IDD_COOLING_BAR, QStringLiteral("[ Cooling Control ]"), frame), m_frame(frame) {
    QWidget* body = Body();
    auto* grid = new QGridLayout(body);
    auto make = [body](int id, const char* text) {
        auto* box = new QCheckBox(QString::fromUtf8(text), body);
        box->setObjectName(QString::number(id));
        return box;
    };
    m_coolingCheck = make(IDC_COOLING_CHECK, "Cooling");
    m_coolingCheck->setEnabled(false);
    m_fanCheck = make(IDC_FAN_CHECK, "Fan ( On / Off )");
    m_fanCheck->setEnabled(false);
    m_monitorCheck = make(IDC_TEMPERATURE_MONITOR, "Temperature Monitor");
    m_setpointSpin = CSpinEdit::CreateChild(body, IDC_COOLING_SETPOINT, QRect(0, 0, 60, 20));
    m_setpointSpin->setProperty("windowName", QStringLiteral("SpinCoolingCtrl"));
    m_setpointSpin->setMinimumSize(60, 20);
    m_setpointSpin->Configure(SE_TYPE_INT, 0, 0, 0, kDefaultMinimum, kDefaultMaximum, 1, 0, "");
    m_setpointSpin->SetOwner(this);
    auto* unit = new QLabel(QStringLiteral("deg.C"), body);
    m_stopButton = new QPushButton(QStringLiteral("Stop"), body);
    m_stopButton->setObjectName(QString::number(IDC_COOLING_STOP));
    grid->addWidget(m_coolingCheck, 0, 0);
    grid->addWidget(m_setpointSpin, 0, 1);
    grid->addWidget(unit, 0, 2);
    grid->addWidget(m_fanCheck, 1, 0);
    grid->addWidget(m_stopButton, 1, 1, 1, 2);
    grid->addWidget(m_monitorCheck, 2, 0, 1, 3);

    QObject::connect(m_coolingCheck, &QCheckBox::clicked, this, [this] { OnCooling(); });
    QObject::connect(m_fanCheck, &QCheckBox::clicked, this, [this] { OnFan(); });
    QObject::connect(m_monitorCheck, &QCheckBox::clicked, this, [this] { OnTemperatureMonitor(); });
    QObject::connect(m_stopButton, &QPushButton::clicked, this, [this] { OnStop(); });
    // While the ramp runs its settings follow the first document (New and Close replace it).
    m_documentTimer = new QTimer(this);
    m_documentTimer->setInterval(500);
    QObject::connect(m_documentTimer, &QTimer::timeout, this, [this] { UpdateFromDocument(); });
}

CCoolingCtlDocWin::~CCoolingCtlDocWin() { StopRampThread(); }

plat::Clock& CCoolingCtlDocWin::Clock() const {
    plat::Clock* clock = m_clock.load();
    return clock != nullptr ? *clock : plat::ProcessClock();
}

CVornDevice& CCoolingCtlDocWin::Device() const { return m_frame->App().GetDevice(); }

void CCoolingCtlDocWin::Refresh() {
    CountRefresh();
    UpdateFromDocument();
    ReadFromCamera();
    UpdateControlStates();
    ShowValues();
}

void CCoolingCtlDocWin::UpdateFromDocument() {
    CVornAPLDoc* doc = m_frame->App().GetFirstDocument();
    m_rampTolerance = doc != nullptr ? doc->GetRampTolerance() : 0;
    m_rampStep = doc != nullptr ? doc->GetRampStep() : 0;
    m_rampInterval = doc != nullptr ? doc->GetRampInterval() : 0;
}

void CCoolingCtlDocWin::SetTemperatureMonitorCheck(int check) {
    m_monitor = check != 0 ? 1 : 0;
    m_monitorCheck->setChecked(m_monitor != 0);
}

int CCoolingCtlDocWin::GetTemperatureMonitorCheck() const {
    return m_monitorCheck->isChecked() ? 1 : 0;
}

void CCoolingCtlDocWin::ShowValues() {
    m_coolingCheck->setChecked(m_cooling != 0);
    m_fanCheck->setChecked(m_fan != 0);
    m_monitorCheck->setChecked(m_monitor != 0);
    // A set-point the camera holds outside the field's range shows as held; a write of the
    // cooling switch sends it back as it is.
    m_setpointSpin->SetHeldValue(m_setpoint);
}

void CCoolingCtlDocWin::TakeValues() {
    m_cooling = m_coolingCheck->isChecked() ? 1 : 0;
    m_fan = m_fanCheck->isChecked() ? 1 : 0;
    m_monitor = m_monitorCheck->isChecked() ? 1 : 0;
    m_setpoint = static_cast<int>(m_setpointSpin->GetValue());
}

void CCoolingCtlDocWin::showEvent(QShowEvent* event) {
    CDialogBar::showEvent(event);
    ShowValues();
    UpdateControlStates();
}

int CCoolingCtlDocWin::ReadFromCamera() {
    CVornDevice& dev = Device();
    if (HasOnBoardCooler(dev.GetCameraType())) {
        int on = 0, minimum = 0, maximum = 0;
        if (!dev.GetOnBoardCoolingState(&on, 0) || !dev.GetMinCoolingTemperature(&minimum) ||
            !dev.GetMaxCoolingTemperature(&maximum))
            return 0;
        m_cooling = on;
        m_setpointSpin->SetRange(minimum, maximum);
        if (m_rampThread.IsRunning(0)) {
            m_setpoint = m_target;
            return 1;
        }
        int setpoint = 0;
        if (!dev.GetOnBoardCoolingTemperature(&setpoint, 0)) return 0;
        if (setpoint < minimum || setpoint > maximum) {
            setpoint = std::clamp(setpoint, minimum, std::max(minimum, maximum));
            if (!dev.SetOnBoardCoolingTemperature(setpoint, 0)) return 0;
        }
        m_setpoint = setpoint;
        return 1;
    }
    m_setpointSpin->SetRange(kDefaultMinimum, kDefaultMaximum);
    int on = 0, degrees = 0, fan = 0;
    if (!dev.GetCoolingState(&on, 0)) return 0;
    m_cooling = on;
    if (!dev.GetCoolingTemperature(&degrees, 0)) return 0;
    m_setpoint = degrees;
    const int result = dev.GetFanState(&fan, 0);
    if (result) m_fan = fan;
    return result;
}

int CCoolingCtlDocWin::WriteToCamera(int kind) {
    CVornDevice& dev = Device();
    const int value = m_setpoint;
    if (HasOnBoardCooler(dev.GetCameraType())) {
        if (kind == 3) return 1;  // the on-board cooler has no fan switch
        if (m_rampThread.IsRunning(0) || dev.SetOnBoardCoolingTemperature(value, 1)) {
            m_target = value;
            return dev.SetOnBoardCoolingState(m_cooling, 1);
        }
        return 0;
    }
    if (kind >= 0 && kind <= 2) {
        if (!dev.SetCoolingState(m_cooling, 1) || !dev.SetCoolingTemperature(value, 1)) return 0;
        if (kind != 0) return 1;
    }
    return dev.SetFanState(m_fan, 1);
}

void CCoolingCtlDocWin::UpdateControlStates() {
    CVornDevice& dev = Device();
    CVornAPLApp& app = m_frame->App();
    const int type = dev.GetCameraType();
    const bool ok = CVornAPLApp::IsConnected() &&
                    app.GetPermission(PERM_COOLING_BAR, dev.GetMeasureState(), 0) == 1 &&
                    app.PartNumberFlag() == 0 && dev.IsTempControl() == 1;
    m_stopButton->setEnabled(ok && !HasOnBoardCooler(type));
    // The fan check box starts disabled; once enabled it stays so.
    if (ok && !HasOnBoardCooler(type) && m_cooling == 1) m_fanCheck->setEnabled(true);
    m_setpointSpin->Enable(ok ? 1 : 0);
    m_monitorCheck->setEnabled(HasTemperatureMonitor(type));
    m_coolingCheck->setEnabled(HasCoolingSwitch(type));
    m_stopButton->setVisible(!IsThermistorType(type));
    m_monitor = m_frame->TemperatureDisplay() != 0 ? 1 : 0;
    m_monitorCheck->setChecked(m_monitor != 0);
}

void CCoolingCtlDocWin::OnCooling() {
    WriteTaken(1);
    CVornDevice& dev = Device();
    const int type = dev.GetCameraType();
    if (HasOnBoardCooler(type)) {
        if (m_cooling != 0) {
            UpdateFromDocument();
            m_rampThread.Start(&CCoolingCtlDocWin::CoolingRampThreadProc, this, 0);
            m_documentTimer->start();
        } else {
            StopRampThread();
        }
    } else if (IsThermistorType(type)) {
        if (m_cooling != 0) {
            dev.SetPeltierPower(1, 0);
            m_frame->ResetOutOfRangeCount();
        } else {
            dev.SetPeltierPower(0, 0);
        }
    }
}

void CCoolingCtlDocWin::WriteTaken(int kind) {
    const int cooling = m_cooling, fan = m_fan, setpoint = m_setpoint;
    TakeValues();
    if (!WriteToCamera(kind)) {
        // Offline the device refuses the line before sending it and says nothing itself.
        if (!CVornAPLApp::IsConnected()) Device().ReportError(LASTSTATE_NO_CONNECTION);
        // The controls show what the camera holds: read back, or what they showed before.
        if (!ReadFromCamera()) {
            m_cooling = cooling;
            m_fan = fan;
            m_setpoint = setpoint;
        }
        ShowValues();
    }
    UpdateControlStates();
}

void CCoolingCtlDocWin::OnFan() { WriteTaken(3); }

void CCoolingCtlDocWin::OnSetpointChanged() { WriteTaken(2); }

void CCoolingCtlDocWin::OnStop() {
    if (Device().StopTecController(1)) {
        ReadFromCamera();
        ShowValues();
    }
    UpdateControlStates();
}

void CCoolingCtlDocWin::OnTemperatureMonitor() {
    m_frame->SetTemperatureDisplay(m_monitorCheck->isChecked() ? 1 : 0);
    TakeValues();
}

long CCoolingCtlDocWin::OnNotify(std::uintptr_t /*wParam*/, const NMHDR& header) {
    if (header.code == SEN_VALUECHANGE && header.idFrom == IDC_COOLING_SETPOINT) {
        OnSetpointChanged();
        return 1;
    }
    return 0;
}

void CCoolingCtlDocWin::OnTempOutOfRange() {
    m_cooling = 0;
    ShowValues();
    Device().SetPeltierPower(0, 0);
    AppMessageBox(vornres::LoadString(IDS_TEMP_OUT_OF_RANGE), MB_OK);
}

void CCoolingCtlDocWin::StopRampThread() {
    m_rampThread.Stop(0xFFFFFFFFu);
    if (m_documentTimer != nullptr) m_documentTimer->stop();
}

int CCoolingCtlDocWin::IsRampRunning() { return m_rampThread.IsRunning(0); }

// ---------------------------------------------------------------------------------------------
// The set-point ramp (the on-board cooler)

unsigned int CCoolingCtlDocWin::CoolingRampThreadProc(void* param) {
    return static_cast<CCoolingCtlDocWin*>(param)->RunRamp();
}

unsigned int CCoolingCtlDocWin::RunRamp() {
    CVornDevice& dev = Device();
    plat::Clock& clock = Clock();
    auto sensor = [&dev](int* t) {
        double value = 0.0;
        if (!dev.ReadCoolingValue(0, &value, 0)) return false;
        *t = static_cast<int>(std::trunc(value));
        return true;
    };
    // Stop requested or a set-point write failed: cooling off, the set-point at the target.
    // These are the ramp's closing commands: a stop does not keep them from the camera.
    auto close = [this, &dev] {
        CThread::CClosingCalls closing;
        dev.SetOnBoardCoolingState(0, 1);
        dev.SetOnBoardCoolingTemperature(m_target, 0);
    };
    // A failed read or start ends the ramp and leaves the cooling as it is; a call that failed
    // because a stop cut it short is no camera failure: the ramp closes as stopped.
    auto failed = [this, &close](unsigned int code) {
        if (!m_rampThread.ShouldStop(0)) return code;
        close();
        return 0u;
    };
    int present = 0;
    if (!dev.GetOnBoardCoolingTemperature(&present, 0)) return failed(1);
    int sp = 0;
    if (!sensor(&sp)) return failed(1);
    if (!dev.SetOnBoardCoolingTemperature(sp, 0) || !dev.SetOnBoardCoolingState(1, 1))
        return failed(1);

    while (!m_rampThread.ShouldStopOn(clock, kStopCheckMs)) {
        int t = 0;
        // A failed read ends the ramp at once and leaves the cooling as it is.
        if (!sensor(&t)) return failed(2);
        const int target = m_target;
        const int tolerance = m_rampTolerance;
        const std::uint32_t interval = static_cast<std::uint32_t>(m_rampInterval.load());
        if (sp == target && t >= target - tolerance && t <= target + tolerance) {
            if (m_rampThread.ShouldStopOn(clock, std::max(interval, kMinimumWaitMs))) break;
            continue;
        }
        const int step = m_rampStep;
        const int next = target > t ? std::min(sp + step, target) : std::max(sp - step, target);
        const bool moved = next != sp;
        if (moved) {
            sp = next;
            if (!dev.SetOnBoardCoolingTemperature(sp, 0)) break;
        }
        // Wait until the sensor is within the tolerance of the set-point or the target changes;
        // one pass at least when the set-point could not move, so the thread never spins.
        bool stopped = false;
        bool pass = !moved;
        while (pass || t < sp - tolerance || t > sp + tolerance) {
            pass = false;
            if (m_rampThread.ShouldStopOn(clock, std::max(interval * 100, kMinimumWaitMs))) {
                stopped = true;
                break;
            }
            if (!sensor(&t)) return failed(2);
            if (m_target != target) break;
        }
        if (stopped) break;
    }
    close();
    return 0;
}
