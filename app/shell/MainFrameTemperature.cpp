// The main frame's temperature monitor: a worker that reads the camera's cooling data about once
// a second, the handlers that show the readings in the status panes, the alarm boxes and the
// stored temperatures of the measurement files.
#include <QLabel>

#include <cmath>
#include <cstdio>

#include "CameraTypeGroups.h"
#include "CoolingCtlDocWin.h"
#include "MainFrame.h"
#include "MessageService.h"
#include "ProfileIO.h"
#include "Resource.h"
#include "SensorCtlDocWin.h"
#include "StringTable.h"
#include "UiThreadCall.h"
#include "VornAPLApp.h"
#include "VornUSBDrv.h"
#include "plat/named_mutex.h"
#include "plat/process_clock.h"

namespace {

// This is the pause between two cycles, not their period: the time the queries take comes on top
// of it.
constexpr int kCycleMs = 1000;
constexpr std::uint32_t kAlarmIntervalMs = 30000;
// A worker blocked in a camera call ends with the call's own 3-second limit.
constexpr unsigned int kStopLimitMs = 5000;
constexpr unsigned int kLineFrequencyV = 0x77C;
constexpr unsigned int kLineFrequencyH = 0x77D;

// The loops over panes run from kPaneTempC to kPaneCount2, so these five numbers must stay
// consecutive and in this order.
enum : int {
    kPaneCapacity = 1,
    kPaneIcon = 3,
    kPaneTempC = 4,
    kPaneTempH = 5,
    kPaneTempA = 6,
    kPaneCount1 = 7,
    kPaneCount2 = 8,
    kPaneFpv = 10,
    kPaneFph = 12,
};

enum : int {
    kIconCoolingOn = 209,
    kIconCoolingSettling = 210,
    kIconCoolingStatus = 211,
    kIconCoolingOff = 213,
};

// A pane's number with a sign and `decimals` decimals, "%+06.2f", in the room the pane gives it
// (three digits before the point: "-000.00"). A value that is no number, or one too wide for
// that room, shows as the pane's dashes ("---.--"), never as a piece of its digits.
std::string PaneNumber(double value, int decimals) {
    char text[64];
    // Sign, three digits and the point make 5, so two decimals leave room for 7 characters. 100.25
    // becomes "+100.25" and fits, -5.5 is padded to "-05.50", and 1000 would need 8 and shows
    // dashes.
    const int room = 5 + decimals;
    // Infinities and NaN are caught here, before they could be printed as words such as "inf".
    if (std::isfinite(value)) {
        const int n = std::snprintf(text, sizeof text, "%+06.*f", decimals, value);
        if (n > 0 && n <= room) return text;
    }
    return "---." + std::string(static_cast<std::size_t>(decimals), '-');
}

std::string FormatInt(const char* format, int value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// T = 1 / (ln(ratio) / B + 1 / 298) - 273 for a thermistor at `ratio` times its resistance at
// 25 deg C.
double ThermistorTemperature(double ratio, double b) {
    // A ratio of 1 makes the logarithm 0, which leaves 298 - 273 = 25. Larger ratios mean lower
    // temperatures, and the ratio must be above 0 for the logarithm to exist.
    return 1.0 / (std::log(ratio) / b + 1.0 / 298.0) - 273.0;
}

// The divider voltage of a 12-bit code, V = code x 2.5 / 4095; codes that give 0 V or the full
// 2.5 V have no temperature.
bool DividerVoltage(int code, double* volts) {
    // Both ends would make the callers divide by zero: code 0 in 2.5 / v, and code 4095 in 2.5 / v
    // - 1. On false the output is left untouched.
    if (code < 1 || code > 4094) return false;
    *volts = code * 2.5 / 4095.0;
    return true;
}

double AdcTemperature(int value, double b) {
    // Valid readings are 1 to 199, since 200 x 0.005 already reaches the full scale of 1.0.
    // Outside that range the result is 0.0. A reading of 100 gives r = 0.5 and a ratio of 0.16,
    // which is about 81 deg C with b = 3435.
    if (value <= 0) return 0.0;
    const double r = value * 0.005;
    if (r >= 1.0) return 0.0;
    return ThermistorTemperature((1.0 / r - 1.0) * 0.16, b);
}

}  // namespace

plat::Clock& CMainFrame::Clock() const {
    // The pointer is loaded once and that copy is tested and used, so a change made by another
    // thread in between cannot slip a null through. Both the worker and the user-interface thread
    // come here.
    plat::Clock* clock = m_clock.load();
    return clock != nullptr ? *clock : plat::ProcessClock();
}

int CMainFrame::ReadMonitorSettings() {
    std::string path;
    GetSettingsIniPath(path);
    CProfileIO::SetFile(path);
    int value = 0;
    // A setting that cannot be read leaves its member as it was, so the earlier value serves as
    // the default.
    if (CProfileIO::ReadInt("Temp.Status", "Temp.Status.Enabled", value))
        m_temperatureEnabled = value;
    if (CProfileIO::ReadInt("Temperature.Range.K22031", "Ungrantable.count", value))
        m_outOfRangeLimit = value;
    return 1;
}

// ---------------------------------------------------------------------------------------------
// The worker

int CMainFrame::StartTemperatureThread() {
    // Only the value 1 enables the monitor. Callers may start it without checking first, since a
    // disabled monitor gives 0 and one already running gives 1 without a second thread.
    if (m_temperatureEnabled != 1) return 0;
    if (m_temperatureThread.IsRunning(0)) return 1;
    return m_temperatureThread.Start(&CMainFrame::TemperatureThreadProc, this, 0);
}

void CMainFrame::StopTemperatureThread() { m_temperatureThread.Stop(kStopLimitMs); }

void CMainFrame::PauseTemperatureThread() {
    // Only a PCI board connection has its polling suspended; with other connections the worker
    // carries on. Resuming tests the same condition, so the two calls match.
    if (VornGetDeviceTypeID() == CONNECT_PCI_BOARD) StopTemperatureThread();
}

void CMainFrame::ResumeTemperatureThread() {
    // The document's acquisition callback calls this on the device library's worker.
    if (!IsUiThread()) {
        // The posted call enters this method again on the user-interface thread, passes the test
        // above and does the actual start there.
        PostToUiThread(this, [this] { ResumeTemperatureThread(); });
        return;
    }
    if (VornGetDeviceTypeID() == CONNECT_PCI_BOARD) StartTemperatureThread();
}

int CMainFrame::IsTemperatureThreadRunning() { return m_temperatureThread.IsRunning(0); }

unsigned int CMainFrame::TemperatureThreadProc(void* param) {
    // The parameter is the frame given to Start. The worker uses it until it ends, so the frame
    // has to outlive the thread.
    auto* frame = static_cast<CMainFrame*>(param);
    CThread& thread = frame->m_temperatureThread;
    while (!thread.ShouldStop(0)) {
        int sleepMs = 0;
        {
            // A camera that stops answering (or a stop that ends the query under way) ends the
            // cycle's queries at their first time-out.
            CVornDevice::CCommandSequence sequence;
            // The block closes the command sequence before the pause begins, so it covers one
            // cycle's queries and is not held while the worker sleeps.
            sleepMs = frame->RunTemperatureCycle();
        }
        // The pause is also where a stop request is noticed, so stopping need not wait for a long
        // restriction interval to run out.
        if (thread.ShouldStopOn(frame->Clock(), static_cast<std::uint32_t>(sleepMs))) break;
    }
    return 0;
}

void CMainFrame::StoreReadings(const tagTEMP_READING_INFO& rec) {
    // The record is copied whole under the lock, here and in GetReadings, so the display never
    // mixes values from two cycles.
    std::lock_guard<std::mutex> lock(m_temperatureMutex);
    m_readings = rec;
}

tagTEMP_READING_INFO CMainFrame::GetReadings() {
    std::lock_guard<std::mutex> lock(m_temperatureMutex);
    return m_readings;
}

void CMainFrame::PostTemperatureUpdate() {
    // The worker leaves the panes alone and only posts. The handler then fetches whatever record
    // is newest when it runs.
    PostToUiThread(this, [this] { OnTemperatureUpdate(); });
}

void CMainFrame::PostOutOfRange() {
    // One warning at a time: none is queued while one waits or its box is open, and the worker
    // never waits for the user-interface thread.
    if (m_outOfRangePending.exchange(1) != 0) return;
    PostToUiThread(this, [this] {
        if (m_wndCoolingBar != nullptr) m_wndCoolingBar->OnTempOutOfRange();
        // Cleared only after the bar's handler has returned, and also when there is no bar, as
        // otherwise no further warning would ever be posted.
        m_outOfRangePending = 0;
    });
}

int CMainFrame::RunTemperatureCycle() {
    CVornDevice& dev = m_app.GetDevice();
    if (TemperatureDisplay() == 0) {
        // The camera is not queried while the display is off, but the update is still posted so
        // that the handler can empty the panes and show the off icon.
        PostTemperatureUpdate();
        return kCycleMs;
    }

    // While monitoring the restriction settings may hold the queries back.
    const bool monitoring = dev.GetMeasureState() == 2;
    const tagRESTRICT_INFO restrict = dev.Restrictions();
    const int exposure = dev.GetMonitorExposure();
    bool poll = true;
    if (monitoring) {
        // Modes 1 and 2 hold the queries back throughout monitoring. Mode 3 without an interval
        // does so only below its exposure limit: with a limit of 100, an exposure of 50 is held
        // back and 100 is not.
        if (restrict.temperatureMode == 1 || restrict.temperatureMode == 2) poll = false;
        else if (restrict.temperatureMode == 3 && restrict.intervalTime == 0 &&
                 exposure < restrict.temperatureExposure)
            poll = false;
    }

    const int type = dev.GetCameraType();
    const int partNumber = m_app.PartNumberFlag();
    tagTEMP_READING_INFO rec;
    bool read = false;
    // Types with an on-board cooler are read only if the restrictions allow it, the part number
    // flag is 0 and temperature control is on. Other types with cooling electronics are read
    // without these conditions.
    if (HasOnBoardCooler(type) && poll && partNumber == 0 && dev.IsTempControl() == 1)
        read = ReadCoolingReadings(rec) != 0;
    else if (HasCoolingElectronics(type) && !HasOnBoardCooler(type))
        read = ReadCoolingReadings(rec) != 0;
    std::uint8_t reg = 0;
    if (read && dev.ReadControlRegister(&reg, 0)) {
        // Status step of the on-board cooling electronics.
        if (CVornDevice::IsCoolingOnBit(&reg)) {
            // The two low bits are tested in turn while cooling is on: 0x02 clear gives 3 whatever
            // the other bit says, 0x02 alone gives 4, and both set give 2.
            if ((reg & 0x02) == 0) rec.coolingStatus = 3;
            else if ((reg & 0x01) == 0) rec.coolingStatus = 4;
            else rec.coolingStatus = 2;
        } else {
            rec.coolingStatus = 1;
        }
        rec.valid = 1;
        StoreReadings(rec);
        PostTemperatureUpdate();
        // -1 stands for no alarm. A thermistor error wins over an overflow, so one cycle posts at
        // most one alarm.
        int kind = -1;
        if (CVornDevice::IsThermistorError(&reg)) kind = 0;
        else if (CVornDevice::IsThermistorOverflow(&reg)) kind = 1;
        if (kind >= 0) PostToUiThread(this, [this, kind] { OnTemperatureAlarm(kind); });
    } else {
        // A query that failed midway may have left some fields filled, so the record starts again
        // from its defaults.
        rec = tagTEMP_READING_INFO{};
        // With temperature control on, this cycle has no usable reading. The record is stored as
        // not valid and no update is posted, so the panes keep their last texts.
        if (CVornAPLApp::IsConnected() && partNumber == 0 && dev.IsTempControl() == 1) {
            StoreReadings(rec);
        } else {
            if (HasAdcSensorTemperature(type)) {
                int channels[7] = {};
                if (ReadAdcChannels(channels)) {
                    // These are raw channel values, with channel 2 taking the sensor's place.
                    // OnTemperatureUpdate turns them into degrees.
                    rec.sensor = channels[2];
                    rec.adc1 = channels[0];
                    rec.adc2 = channels[1];
                    rec.code0 = static_cast<std::uint16_t>(channels[2]);
                    rec.adcCopy1 = static_cast<std::uint16_t>(channels[0]);
                    rec.adcCopy2 = static_cast<std::uint16_t>(channels[1]);
                }
            } else if (IsThermistorType(type)) {
                if (TemperatureDisplay() != 0) {
                    double t = 0.0;
                    if (ReadThermistor1(&t)) rec.sensor = t;
                    // The second thermistor is read only in factory mode. Its temperature travels
                    // in current1, from where the display takes it for pane H.
                    if (m_app.FactoryMode() != 0 && ReadThermistor2(&t)) rec.current1 = t;
                }
                if (m_wndCoolingBar->IsCoolingOn()) {
                    int lower = 0, upper = 0;
                    double t = 0.0;
                    // Without the range or the temperature there is nothing to compare.
                    if (dev.GetCoolingTempRange(&lower, &upper, 0) && ReadThermistor1(&t)) {
                        // The limits count as inside. One reading in range resets the count, so
                        // the warning needs consecutive misses: with a limit of 3 it comes on the
                        // third. A failed query changes nothing.
                        if (lower <= t && t <= upper) {
                            m_outOfRangeCount = 0;
                        } else if (++m_outOfRangeCount >= m_outOfRangeLimit) {
                            PostOutOfRange();
                        }
                    }
                }
            }
            rec.valid = 1;
            StoreReadings(rec);
            PostTemperatureUpdate();
        }
    }

    // Sleep: the restriction's interval while monitoring with temperature mode 3.
    if (monitoring&& restrict.temperatureMode == 3 && restrict.intervalTime > 0 &&
        (restrict.temperatureExposure == 0 || exposure < restrict.temperatureExposure))
        return restrict.intervalTime;
    // With an interval of 5000 and an exposure limit of 100, monitoring at exposure 50 returns
    // 5000 above, while exposure 100 ends here with one second. A limit of 0 applies the interval
    // at any exposure.
    return kCycleMs;
}

int CMainFrame::ReadCoolingReadings(tagTEMP_READING_INFO& rec) {
    CVornDevice& dev = m_app.GetDevice();
    // Returns 1 only if every query succeeded. On 0 the record may be partly filled, so callers
    // must discard it.
    unsigned int adc1 = 0, adc2 = 0;
    std::uint16_t codes[3] = {};
    if (!dev.ReadCoolingValue(0, &rec.sensor, 0) || !dev.ReadCoolingValue(1, &rec.current1, 0) ||
        !dev.ReadCoolingValue(2, &rec.current2, 0) || !dev.ReadAdc8Channel(0, &adc1, 0) ||
        !dev.ReadAdc8Channel(1, &adc2, 0))
        return 0;
    rec.adc1 = static_cast<int>(adc1);
    rec.adc2 = static_cast<int>(adc2);
    for (int i = 0; i < 3; ++i)
        if (!dev.ReadCoolingCode(i, &codes[i], 0)) return 0;
    rec.code0 = codes[0];
    rec.code1 = codes[1];
    rec.code2 = codes[2];
    // The two channels are queried a second time for the raw display, so adcCopy1 and adcCopy2 can
    // differ slightly from adc1 and adc2.
    if (!dev.ReadAdc8Channel(0, &adc1, 0) || !dev.ReadAdc8Channel(1, &adc2, 0)) return 0;
    rec.adcCopy1 = static_cast<std::uint16_t>(adc1 & 0xFFFF);
    rec.adcCopy2 = static_cast<std::uint16_t>(adc2 & 0xFFFF);
    return 1;
}

int CMainFrame::ReadAdcChannels(int channels[7]) {
    CVornDevice& dev = m_app.GetDevice();
    // Types outside this group are not queried and still count as success, which leaves the
    // caller's array as it was initialised.
    if (!IsInGaAsLineType(dev.GetCameraType())) return 1;
    // The channels are read in this order but stored under their own number. After a failure the
    // array is only partly filled and the caller does not use it.
    for (int channel : {3, 4, 5, 6, 0, 1, 2}) {
        unsigned int value = 0;
        if (!dev.ReadAdc8Channel(channel, &value, 0)) return 0;
        channels[channel] = static_cast<int>(value);
    }
    return 1;
}

double CMainFrame::Thermistor1FromCode(int code) {
    double v = 0.0;
    if (!DividerVoltage(code, &v)) return 0.0;
    // The 2.5 V cancel out, so only 4095 / code matters. Code 372 gives about 10 in the brackets,
    // hence a ratio near 1 and about 25 deg C.
    return ThermistorTemperature(10.0 / (2.5 / v - 1.0), 3450.0);
}

double CMainFrame::Thermistor2FromCode(int code) {
    double v = 0.0;
    if (!DividerVoltage(code, &v)) return 0.0;
    // With 1.0 in place of 10.0 the 25 deg C point lies at half scale, near code 2048.
    return ThermistorTemperature(1.0 / (2.5 / v - 1.0), 3182.0);
}

int CMainFrame::ReadThermistor1(double* celsius) {
    int code = 0;
    // A failed query leaves the output untouched. A code at either end of the range still returns
    // 1, with 0.0 as the temperature.
    if (!m_app.GetDevice().ReadTemperatureCode(1, &code, 0)) return 0;
    *celsius = Thermistor1FromCode(code);
    return 1;
}

int CMainFrame::ReadThermistor2(double* celsius) {
    int code = 0;
    if (!m_app.GetDevice().ReadTemperatureCode(2, &code, 0)) return 0;
    *celsius = Thermistor2FromCode(code);
    return 1;
}

double CMainFrame::AdcToTemperatureB3435(int value) { return AdcTemperature(value, 3435.0); }
double CMainFrame::AdcToTemperatureB3950(int value) { return AdcTemperature(value, 3950.0); }

// ---------------------------------------------------------------------------------------------
// The user-interface side

std::string CMainFrame::CapacitanceText(int sensorId, int code, int factoryMode) {
    auto small = [](int c) -> std::string {
        switch (c) {
            case 0:
                return "0.1 [pF]";
            case 2:
                return "0.5 [pF]";
            case 4:
                return "1.0 [pF]";
            case 6:
                return "10.0 [pF]";
            default:
                return std::string();
        }
    };
    if (sensorId < 0) return std::string();  // no selection in the Sensor Control bar
    if (sensorId == 14 || sensorId == 15) return small(code);
    if (sensorId == 18 || sensorId == 22 || (sensorId >= 24 && sensorId <= 33)) {
        // For these sensors the full table is for factory mode. Otherwise only codes 4 and 6 have
        // a text, so code 2 shows "0.5 [pF]" in factory mode and nothing outside it.
        if (factoryMode != 0) return small(code);
        return code == 4 || code == 6 ? small(code) : std::string();
    }
    // The table for the remaining sensors knows code 3 but not code 0, the reverse of the small
    // one.
    switch (code) {
        case 2:
            return "0.5 [pF]";
        case 4:
            return "1.0 [pF]";
        case 6:
            return "10.0 [pF]";
        case 3:
            return "20.0 [pF]";
        default:
            return std::string();
    }
}

std::string CMainFrame::CapacitanceText() {
    return CapacitanceText(m_wndSensorBar->GetSelectedSensorId(), m_paneValues.CapacitanceCode(),
                           m_app.FactoryMode());
}

void CMainFrame::OnTemperatureUpdate() {
    const tagTEMP_READING_INFO rec = GetReadings();
    // A record that is not valid ends the update here, so panes, icon and stored temperatures stay
    // as they were.
    if (rec.valid == 0) return;
    CVornDevice& dev = m_app.GetDevice();
    const int type = dev.GetCameraType();
    const bool factory = m_app.FactoryMode() != 0;
    const bool display = TemperatureDisplay() != 0;
    auto enable = [this](int pane, bool on) {
        if (QLabel* label = Pane(pane)) label->setEnabled(on);
    };

    // 1 to 3: pane styles.
    if (m_app.PartNumberFlag() == 0 && dev.IsTempControl() == 1) {
        for (int pane = kPaneTempC; pane <= kPaneCount2; ++pane) enable(pane, true);
    } else {
        enable(kPaneTempC, false);
        // Panes H and A are left out for this type because the block below enables them anyway.
        if (!IsInGaAsLineType(type)) {
            enable(kPaneTempH, false);
            enable(kPaneTempA, false);
        }
        enable(kPaneCount1, false);
        enable(kPaneCount2, false);
    }
    if (IsInGaAsLineType(type)) {
        for (int pane : {kPaneTempC, kPaneTempH, kPaneTempA, kPaneCapacity}) enable(pane, true);
        SetPaneText(kPaneCapacity, CapacitanceText());
    }
    if (IsThermistorType(type) && display) {
        enable(kPaneTempC, true);
        if (factory) enable(kPaneTempH, true);
    }

    // 4: the factory raw display of the set-point in the frequency panes.
    if (factory) {
        std::uint8_t a = 0, b = 0;
        int degrees = 0;
        if (HasAdcSensorTemperature(type)) {
            SetPaneText(kPaneFpv, std::string());
            SetPaneText(kPaneFph, std::string());
            // Remembers that the frequency panes have been taken over, either emptied or filled
            // with the two raw bytes.
            m_rawDisplay = 1;
        } else if (m_paneValues.RateUnit() == 1 &&
                   dev.ReadOnBoardCoolingTemperature(&degrees, 0, &a, &b)) {
            SetPaneText(kPaneFpv, FormatInt("%d", a));
            SetPaneText(kPaneFph, FormatInt("%d", b));
            m_rawDisplay = 1;
        }
    }
    // Once factory mode or the raw unit is left, the two line frequency messages are posted a
    // single time. Clearing the flag keeps later cycles from posting them again.
    if (m_rawDisplay != 0 && (m_paneValues.RateUnit() == 0 || !factory)) {
        FrameMessenger().PostFrameMessage(kLineFrequencyV, 0, 0);
        FrameMessenger().PostFrameMessage(kLineFrequencyH, 0, 0);
        m_rawDisplay = 0;
    }

    // 5: texts.
    if (!display) {
        for (int pane = kPaneTempC; pane <= kPaneCount2; ++pane) SetPaneText(pane, std::string());
    } else {
        // The deg C values panes 4, 5 and 6 stand for; they become the stored trio.
        double c = rec.sensor;
        // For these types the record holds the raw channel value, which is converted only here.
        // For the others it is already a temperature.
        if (HasAdcSensorTemperature(type)) c = AdcToTemperatureB3950(static_cast<int>(rec.sensor));
        double h = rec.adc1;
        double a = rec.adc2;
        std::string textH = FormatInt("%ddeg.C", rec.adc1);
        std::string textA = FormatInt("%ddeg.C", rec.adc2);
        if (IsThermistorType(type)) {
            h = rec.current1;
            textH = PaneNumber(h, 2) + "deg.C";
        } else if (IsInGaAsLineType(type)) {
            h = AdcToTemperatureB3435(rec.adc1);
            a = AdcToTemperatureB3435(rec.adc2);
            textH = PaneNumber(h, 2) + "deg.C";
            textA = PaneNumber(a, 2) + "deg.C";
        }
        // Only the pane texts switch to raw codes. The trio stored below still comes from c, h and
        // a, which were worked out before this choice.
        if (factory && m_paneValues.RateUnit() == 1) {
            SetPaneText(kPaneTempC, FormatInt("%d", rec.code0));
            SetPaneText(kPaneTempH, FormatInt("%d", rec.adcCopy1));
            SetPaneText(kPaneTempA, FormatInt("%d", rec.adcCopy2));
            SetPaneText(kPaneCount1, FormatInt("%d", rec.code1));
            SetPaneText(kPaneCount2, FormatInt("%d", rec.code2));
        } else {
            SetPaneText(kPaneTempC, PaneNumber(c, 2) + "deg.C");
            SetPaneText(kPaneTempH, textH);
            SetPaneText(kPaneTempA, textA);
            SetPaneText(kPaneCount1, PaneNumber(rec.current1, 3) + "A");
            SetPaneText(kPaneCount2, PaneNumber(rec.current2, 3) + "A");
        }
        // Empties the texts set just above and leaves pane C as the only reading. The stored
        // temperatures are not affected.
        if (IsInGaAsType(type) && !factory)
            for (int pane = kPaneTempH; pane <= kPaneCount2; ++pane)
                SetPaneText(pane, std::string());
        // The order is A, C, H, the same as GetTemperatures and SetTemperatures use, not the C, H,
        // A order of the panes.
        std::lock_guard<std::mutex> lock(m_temperatureMutex);
        m_temperatures[0] = static_cast<float>(a);
        m_temperatures[1] = static_cast<float>(c);
        m_temperatures[2] = static_cast<float>(h);
        m_fourthTemperature = rec.coolingStatus;
    }

    // 6: the cooling icon.
    int icon = 0;
    if (!display) {
        icon = kIconCoolingOff;
    } else {
        switch (rec.coolingStatus) {
            case 0:
            case 1:
                icon = kIconCoolingOff;
                break;
            case 2:
                icon = kIconCoolingOn;
                break;
            case 3:
                icon = kIconCoolingSettling;
                break;
            case 4:
                icon = kIconCoolingStatus;
                break;
            // A status outside 0 to 4 gives icon 0, the same value the variable started with.
            default:
                icon = 0;
                break;
        }
    }
    SetPaneIcon(kPaneIcon, icon);
}

void CMainFrame::OnTemperatureAlarm(int kind) {
    // Alarms inside the quiet time are dropped, not kept for later. If the fault persists, a
    // following cycle posts a new one.
    if (Clock().NowMs() < m_nextAlarmMs) return;
    // One alarm box at a time in every process: the name lives while a box is open.
    bool existed = false;
    const plat::Handle mutex = plat::CreateNamedMutex("VornUSB_TempControl", &existed);
    if (!plat::IsValid(mutex)) return;
    // The name already exists while another box is open, including one from this process whose
    // message loop delivered this alarm. The handle is still ours to close.
    if (existed) {
        plat::CloseHandle(mutex);
        return;
    }
    {
        // The inner block releases the lock before the handle is closed below; the other way round
        // it would unlock a closed handle.
        plat::NamedMutexLock lock(mutex);
        AppMessageBox(
            vornres::LoadString(kind == 0 ? IDS_TEMP_STATUS_ERROR : IDS_TEMP_STATUS_OVERFLOW),
            MB_OK);
        // Counted from when the box is closed, not from when it appeared: closed at 100000 ms, the
        // next one can come at 130000 ms.
        m_nextAlarmMs = Clock().NowMs() + kAlarmIntervalMs;
    }
    plat::CloseHandle(mutex);
}

int CMainFrame::GetTemperatures(float* a, float* c, float* h, int* fourth) {
    // All four values are read under one lock, so they belong together. Null pointers are skipped,
    // which lets a caller ask for only some of them.
    std::lock_guard<std::mutex> lock(m_temperatureMutex);
    if (a != nullptr) *a = m_temperatures[0];
    if (c != nullptr) *c = m_temperatures[1];
    if (h != nullptr) *h = m_temperatures[2];
    if (fourth != nullptr) *fourth = m_fourthTemperature;
    return 1;
}

void CMainFrame::SetTemperatures(float a, float c, float h, int /*flag*/) {
    {
        // The lock covers only the stored values and is released before the panes are written. The
        // cooling status is not changed here, so GetTemperatures goes on returning the last one.
        std::lock_guard<std::mutex> lock(m_temperatureMutex);
        m_temperatures[0] = a;
        m_temperatures[1] = c;
        m_temperatures[2] = h;
    }
    SetPaneText(kPaneTempC, "\t\tC:" + PaneNumber(c, 2) + "deg.C ");
    SetPaneText(kPaneTempH, "\t\tH:" + PaneNumber(h, 2) + "deg.C ");
    SetPaneText(kPaneTempA, "\t\tA:" + PaneNumber(a, 2) + "deg.C ");
}
