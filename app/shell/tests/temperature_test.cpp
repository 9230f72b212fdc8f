// The temperature monitor against the simulated cameras' cooling: the status panes per camera
// type, the restriction modes, the alarm boxes, the out-of-range warning, the stored
// temperatures and the worker's start and stop.
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QStatusBar>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "CoolingCtlDocWin.h"
#include "MainFrameTestAccess.h"
#include "Resource.h"
#include "VornAPLDoc.h"
#include "plat/named_mutex.h"
#include "shell_fixture.h"

namespace {

// The process's threads by id, each with how often it has gone to sleep so far (its voluntary
// context switches: every wait that later wakes it counts one).
std::map<int, long> ThreadSleeps() {
    std::map<int, long> sleeps;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream status(task.path() / "status");
        std::string line;
        while (std::getline(status, line)) {
            const std::string key = "voluntary_ctxt_switches:";
            if (line.compare(0, key.size(), key) == 0)
                sleeps[std::stoi(task.path().filename().string())] =
                    std::stol(line.substr(key.size()));
        }
    }
    return sleeps;
}

// The processor time that thread `tid` of this process has used so far, in seconds (user and
// system time, in the kernel's clock ticks); -1 when the thread is gone.
double ThreadProcessorSeconds(int tid) {
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return -1;
    // The fields after the name (in brackets, which may hold spaces): the state is the third
    // field, user and system time the fourteenth and fifteenth.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long user = 0, system = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) user = std::stol(field);
        if (i == 15) system = std::stol(field);
    }
    return static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

class TemperatureTest : public ShellTest {
protected:
    // Starts with the monitor's worker off (the tests run its cycles themselves) unless asked.
    void StartApp(const std::string& ini = "[Temp.Status]\r\nTemp.Status.Enabled=0\r\n") {
        m_folders.WriteProgFile("Vorn-USB.ini", ini);
        Start();
        Frame().SetClock(&m_clock);
    }
    void AddAndConnect(const char* model) {
        AddCamera({{"model", model}});
        m_cooling = camsim::CoolingOf(*m_camera);
        if (m_cooling) m_cooling->SetTimeSource(nullptr);
        Connect();
    }
    void Unplug() {
        m_app->GetDevice().Connect(CONNECT_NONE, "", "", 0);
        m_sim->RemoveCamera(m_camera->Config().Name());
        m_camera = nullptr;
        m_cooling.reset();
    }
    // One cycle of the monitor and the handling of what it posted.
    int Cycle() {
        const int sleep = Frame().RunTemperatureCycle();
        QApplication::processEvents();
        return sleep;
    }
    // Commands the camera received since the log was cleared.
    int CameraCommands() {
        int count = 0;
        for (const auto& line : m_sim->Log()) count += line.find(" CMD ") != std::string::npos;
        return count;
    }
    std::string Pane(int i) { return Frame().GetPaneText(i); }
    // A K22031 with its cooling switched on from the cooling bar, the monitor's worker stopped.
    void StartCoolingK22031(const std::string& ini) {
        StartApp(ini);
        Frame().StopTemperatureThread();
        AddAndConnect("K22031");
        Frame().SetTemperatureDisplay(1);
        Frame().CoolingBar()->Refresh();
        Frame().CoolingBar()->findChild<QCheckBox*>("1074")->click();
        ASSERT_EQ(Frame().CoolingBar()->IsCoolingOn(), 1);
    }
    // The same with the monitor enabled, and real time from here on: the queries wait as long
    // as they would for the user.
    void StartMonitoredK22031InRealTime() {
        StartCoolingK22031("[Temp.Status]\r\nTemp.Status.Enabled=1\r\n");
        if (HasFatalFailure()) return;
        Frame().SetClock(nullptr);
        m_app->GetDevice().SetClock(nullptr);
        m_sim->SetClock(nullptr);
    }
    std::shared_ptr<camsim::CoolingSim> m_cooling;
};

TEST_F(TemperatureTest, PanesByCameraTypeModeAndReading) {
    struct Case {
        const char* model;
        int factory;
        int rateUnit;
        double sensorC;
        std::vector<std::string> panes;  // panes 4 to 8
        int icon;
    };
    // The simulator's 8-bit converter reads 80, 96 and 112 on channels 0, 1 and 2; readings
    // pass through the 12-bit codes, so 5.25 deg C comes back as 5.24.
    const Case cases[] = {
        // On-board cooling: the sensor in deg C; the rest only in factory mode.
        {"K51517", 0, 0, 5.25, {"+05.24deg.C", "", "", "", ""}, 213},
        {"K51517", 1, 0, 5.25, {"+05.24deg.C", "80deg.C", "96deg.C", "+0.000A", "-0.001A"}, 213},
        // Factory mode with the rate in microseconds: the raw codes.
        {"K51517", 1, 1, 5.25, {"2457", "80", "96", "0", "3686"}, 213},
        // The 8-bit converter: channel 2 through B 3950, channels 0 and 1 through B 3435.
        {"K21684", 0, 0, 25.0, {"+80.27deg.C", "", "", "", ""}, 213},
        {"K21684",
         1,
         0,
         25.0,
         {"+80.27deg.C", "+67.11deg.C", "+78.43deg.C", "+0.000A", "+0.000A"},
         213},
        // 0x20010 shows its reading in deg C as it comes.
        {"K21685", 0, 0, -3.5, {"-03.51deg.C", "", "", "", ""}, 213},
        // Thermistor cameras: the sensor divider; the heat side in factory mode only.
        {"K22031", 0, 0, 5.25, {"+05.24deg.C", "+00.00deg.C", "0deg.C", "+0.000A", "+0.000A"}, 213},
        {"K22032",
         1,
         0,
         5.25,
         {"+05.24deg.C", "+24.99deg.C", "0deg.C", "+24.986A", "+0.000A"},
         213},
    };
    StartApp();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " factory " + std::to_string(c.factory) + " unit " +
                     std::to_string(c.rateUnit));
        AddAndConnect(c.model);
        ASSERT_NE(m_cooling, nullptr);
        m_cooling->SetSensorC(c.sensorC);
        m_app->SetFactoryMode(c.factory);
        // The rate unit is picked from the rate panes' menu, which needs a document; the unit
        // stays as picked while other cameras are connected.
        if (CMainFrameTestAccess::PaneValues(Frame()).RateUnit() != c.rateUnit) {
            if (m_app->CurrentDocument() == nullptr) Trigger(ID_FILE_NEW);
            PickRateUnit(c.rateUnit);
        }
        Frame().SetTemperatureDisplay(1);
        EXPECT_EQ(Cycle(), 1000);
        for (int pane = 4; pane <= 8; ++pane)
            EXPECT_EQ(Pane(pane), c.panes[pane - 4]) << "pane " << pane;
        EXPECT_EQ(Frame().GetPaneIcon(3), c.icon);
        // Without a sensor selection pane 1 stays empty.
        EXPECT_EQ(Pane(1), "");
        Unplug();
    }
}

TEST_F(TemperatureTest, CoolingStatusIconsAndTheRawSetPointPanes) {
    StartApp();
    AddAndConnect("K51517");
    Trigger(ID_FILE_NEW);  // the rate panes' menu below needs a document
    camsim::IicBus& bus = *m_cooling->Iic();
    Frame().SetTemperatureDisplay(1);
    // Cooling on, sensor far from the set-point: status 4; within a degree: status 3.
    bus.SetSetting(2, 120);
    bus.SetSetting(3, 40);
    ASSERT_EQ(m_app->GetDevice().SetOnBoardCoolingState(1, 0), 1);
    m_cooling->SetSensorC(bus.SetpointC() + 10.0);
    Cycle();
    EXPECT_EQ(Frame().GetPaneIcon(3), 211);
    m_cooling->SetSensorC(bus.SetpointC() + 0.2);
    Cycle();
    EXPECT_EQ(Frame().GetPaneIcon(3), 210);

    // Factory mode in microseconds: the frequency panes show the set-point bytes, and leaving
    // the unit asks the frame to restore them.
    m_app->SetFactoryMode(1);
    PickRateUnit(1);
    Cycle();
    EXPECT_EQ(Pane(10), "120");
    EXPECT_EQ(Pane(12), "40");

    // Display off: the panes empty and the "off" icon within a cycle.
    Frame().SetTemperatureDisplay(0);
    Cycle();
    for (int pane = 4; pane <= 8; ++pane) EXPECT_EQ(Pane(pane), "") << pane;
    EXPECT_EQ(Frame().GetPaneIcon(3), 213);
}

// The status icons are drawn in their own colours on the panes created disabled: the bar
// rendered in every state of the cooling and lamp panes shows a coloured mark, one colour per
// icon, in the middle of the pane.
TEST_F(TemperatureTest, PaneIconsShowTheirColoursOnTheDisabledPanes) {
    StartApp();
    AddAndConnect("K51517");
    camsim::IicBus& bus = *m_cooling->Iic();
    ASSERT_FALSE(Frame().Pane(3)->isEnabled());
    ASSERT_FALSE(Frame().Pane(15)->isEnabled());
    // The colour drawn in the middle of the pane.
    auto drawn = [&](int pane) {
        QStatusBar* bar = Frame().statusBar();
        const QImage image = bar->grab().toImage();
        const QLabel* label = Frame().Pane(pane);
        const QPoint middle = label->mapTo(bar, label->rect().center());
        return image.pixelColor(middle * image.devicePixelRatio());
    };
    struct State {
        const char* name;
        int pane;
        std::function<void()> reach;
        int icon;
    };
    const int lampOn = 1, lampOff = 0;
    const State states[] = {
        {"cooling off", 3,
         [&] {
             Frame().SetTemperatureDisplay(1);
             ASSERT_EQ(m_app->GetDevice().SetOnBoardCoolingState(0, 0), 1);
         },
         213},
        {"cooling on, far from the set-point", 3,
         [&] {
             bus.SetSetting(2, 120);
             bus.SetSetting(3, 40);
             ASSERT_EQ(m_app->GetDevice().SetOnBoardCoolingState(1, 0), 1);
             m_cooling->SetSensorC(bus.SetpointC() + 10.0);
         },
         211},
        {"cooling on, near the set-point", 3, [&] { m_cooling->SetSensorC(bus.SetpointC() + 0.2); },
         210},
        // Switched on, but the element draws no power: the electronics report neither step.
        {"cooling on, not running", 3, [&] { m_cooling->SetPeltierPower(false); }, 209},
        {"monitor unticked", 3,
         [&] {
             m_cooling->SetPeltierPower(true);
             Frame().SetTemperatureDisplay(0);
         },
         213},
        {"lamp on", 15, [&] { Frame().OnMeasureRate(2, &lampOn); }, 214},
        {"lamp off", 15, [&] { Frame().OnMeasureRate(2, &lampOff); }, 215},
        // A camera without the on-board electronics, its cooling shown.
        {"another model", 3,
         [&] {
             Unplug();
             AddAndConnect("K22031");
             Frame().SetTemperatureDisplay(1);
         },
         213},
    };
    std::map<int, QColor> byIcon;
    for (const State& state : states) {
        SCOPED_TRACE(state.name);
        state.reach();
        Cycle();
        ASSERT_EQ(Frame().GetPaneIcon(state.pane), state.icon);
        const QColor colour = drawn(state.pane);
        // A coloured mark, not one in grey.
        EXPECT_GE(colour.hsvSaturation(), 150) << colour.name().toStdString();
        auto [known, added] = byIcon.emplace(state.icon, colour);
        if (!added) {
            EXPECT_EQ(known->second, colour);  // one icon, one colour
        }
    }
    // Each icon apart from every other.
    for (auto a = byIcon.begin(); a != byIcon.end(); ++a)
        for (auto b = std::next(a); b != byIcon.end(); ++b) {
            const int apart = std::abs(a->second.red() - b->second.red()) +
                              std::abs(a->second.green() - b->second.green()) +
                              std::abs(a->second.blue() - b->second.blue());
            EXPECT_GE(apart, 60) << a->first << " " << a->second.name().toStdString() << " and "
                                 << b->first << " " << b->second.name().toStdString();
        }
}

TEST_F(TemperatureTest, CapacitanceTexts) {
    struct Case {
        int sensor, code, factory;
        const char* text;
    } cases[] = {
        {14, 0, 0, "0.1 [pF]"}, {15, 6, 0, "10.0 [pF]"}, {14, 3, 0, ""},
        {18, 0, 0, ""},         {18, 0, 1, "0.1 [pF]"},  {27, 4, 0, "1.0 [pF]"},
        {33, 2, 1, "0.5 [pF]"}, {5, 3, 0, "20.0 [pF]"},  {5, 0, 0, ""},
        {-1, 4, 0, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CMainFrame::CapacitanceText(c.sensor, c.code, c.factory), c.text)
            << c.sensor << " " << c.code << " " << c.factory;
}

TEST_F(TemperatureTest, ConversionsRefuseCodesWithoutATemperature) {
    for (int code : {0, 4095, 5000, -1}) {
        EXPECT_EQ(CMainFrame::Thermistor1FromCode(code), 0.0) << code;
        EXPECT_EQ(CMainFrame::Thermistor2FromCode(code), 0.0) << code;
    }
    // The divider at half scale: the thermistor at 10 kohm x 10 / 1 resp. 1 kohm.
    EXPECT_NEAR(CMainFrame::Thermistor2FromCode(2048), 25.0, 0.05);
    for (int value : {0, -3, 200, 255}) EXPECT_EQ(CMainFrame::AdcToTemperatureB3435(value), 0.0);
    // x = 28: (1 / 0.14 - 1) x 0.16 = 0.983, just below the ratio 1 of 25 deg C.
    EXPECT_NEAR(CMainFrame::AdcToTemperatureB3435(28), 25.45, 0.01);
}

TEST_F(TemperatureTest, RestrictionModesWhileMonitoring) {
    StartApp();
    for (const char* model : {"K51517", "K21685"}) {
        SCOPED_TRACE(model);
        AddAndConnect(model);
        Frame().SetTemperatureDisplay(1);
        m_app->OnFileNew();
        CVornDevice& dev = m_app->GetDevice();
        auto ignore = [](int, const void*, void*) { return 1; };
        ASSERT_EQ(dev.StartSkipMonitor(2048, ignore, nullptr, 0, 0), 1);
        ASSERT_EQ(dev.GetMeasureState(), 2);
        // Mode 2 (mode 1 also makes the device refuse the queries while monitoring).
        dev.SetRestrictions(tagRESTRICT_INFO{0, 0, 2, 0, 0});
        m_sim->ClearLog();
        EXPECT_EQ(Cycle(), 1000);
        const bool quiet = std::string(model) == "K51517";
        EXPECT_EQ(CameraCommands() == 0, quiet);

        // Mode 3 with an interval: the cycle sleeps the interval; below the exposure threshold
        // without an interval the queries stop.
        dev.SetRestrictions(tagRESTRICT_INFO{0, 0, 3, 250, 0});
        EXPECT_EQ(Cycle(), 250);
        dev.SetRestrictions(tagRESTRICT_INFO{0, 0, 3, 250, 100});
        dev.SetMonitorExposure(500);
        EXPECT_EQ(Cycle(), 1000);
        dev.SetMonitorExposure(50);
        EXPECT_EQ(Cycle(), 250);
        dev.SetRestrictions(tagRESTRICT_INFO{0, 0, 3, 0, 100});
        m_sim->ClearLog();
        EXPECT_EQ(Cycle(), 1000);
        EXPECT_EQ(CameraCommands() == 0, quiet);
        dev.AbortMeasure();
        dev.SetRestrictions(tagRESTRICT_INFO{});
        m_app->CloseCurrentDocument();
        Unplug();
    }
}

TEST_F(TemperatureTest, AlarmBoxesAtMostEvery30SecondsAndOneAtATime) {
    StartApp();
    AddAndConnect("K51517");
    Frame().SetTemperatureDisplay(1);
    m_cooling->Iic()->SetThermistorError(true);
    Cycle();
    Cycle();
    ASSERT_EQ(m_boxes.Texts(), std::vector<std::string>{"Temprature status error occured."});
    m_clock.m_now += 29000;
    Cycle();
    EXPECT_EQ(m_boxes.Texts().size(), 1u);
    m_clock.m_now += 1000;
    m_cooling->Iic()->SetThermistorError(false);
    m_cooling->Iic()->SetThermistorOverflow(true);
    Cycle();
    ASSERT_EQ(m_boxes.Texts().size(), 2u);
    EXPECT_EQ(m_boxes.Texts()[1], "Temprature status overflow occured.");

    // Another holder of the mutex (another process's box): no box.
    m_clock.m_now += 30000;
    bool existed = true;
    const plat::Handle other = plat::CreateNamedMutex("VornUSB_TempControl", &existed);
    ASSERT_FALSE(existed);
    Frame().OnTemperatureAlarm(0);
    EXPECT_EQ(m_boxes.Texts().size(), 2u);
    plat::CloseHandle(other);
    Frame().OnTemperatureAlarm(0);
    EXPECT_EQ(m_boxes.Texts().size(), 3u);
}

TEST_F(TemperatureTest, OutOfRangeStopsTheCooling) {
    StartApp(
        "[Temp.Status]\r\nTemp.Status.Enabled=0\r\n[Temperature.Range.K22031]\r\n"
        "Ungrantable.count=2\r\n");
    EXPECT_EQ(Frame().GetOutOfRangeLimit(), 2);
    AddAndConnect("K22031");
    Frame().SetTemperatureDisplay(1);
    CCoolingCtlDocWin& bar = *Frame().CoolingBar();
    bar.Refresh();
    auto* cooling = bar.findChild<QCheckBox*>("1074");
    ASSERT_NE(cooling, nullptr);
    ASSERT_TRUE(cooling->isEnabled());
    cooling->click();
    ASSERT_EQ(bar.IsCoolingOn(), 1);
    EXPECT_TRUE(m_cooling->PeltierPower());

    // Inside -20..30: no warning; outside once: counted; a failed range read: skipped.
    m_cooling->SetSensorC(10.0);
    Cycle();
    m_cooling->SetSensorC(35.0);
    Cycle();
    m_camera->AddLineHandler([](const std::string& line) -> std::optional<std::string> {
        if (line == "?CTP") return std::string("ERR005\r\n");
        return std::nullopt;
    });
    Cycle();
    EXPECT_TRUE(m_boxes.Texts().empty());
    EXPECT_EQ(bar.IsCoolingOn(), 1);
    Unplug();

    // A fresh camera: the second reading outside in a row warns.
    AddAndConnect("K22031");
    bar.Refresh();
    cooling->click();
    ASSERT_EQ(bar.IsCoolingOn(), 1);
    m_cooling->SetSensorC(35.0);
    m_cooling->ClearLines();
    Cycle();
    EXPECT_TRUE(m_boxes.Texts().empty());
    Cycle();
    ASSERT_EQ(m_boxes.Texts().size(), 1u);
    EXPECT_EQ(m_boxes.Texts()[0],
              "Sensor temperature is out of range.\nCooling is stopped now.\nPlease click "
              "\"OK\" button and check the hardware.");
    EXPECT_EQ(bar.IsCoolingOn(), 0);
    EXPECT_FALSE(cooling->isChecked());
    const auto lines = m_cooling->Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "PLT:0"), lines.end());
    EXPECT_FALSE(m_cooling->PeltierPower());
}

TEST_F(TemperatureTest, StoredTemperaturesFollowReadingsAfterALoadedFile) {
    StartApp();
    AddAndConnect("K21685");
    Frame().SetTemperatures(1.5f, -2.25f, 3.0f, 0);
    EXPECT_EQ(Pane(4), "\t\tC:-02.25deg.C ");
    float a = 0, c = 0, h = 0;
    int status = 0;
    ASSERT_EQ(Frame().GetTemperatures(&a, &c, &h, &status), 1);
    EXPECT_EQ(c, -2.25f);
    EXPECT_EQ(h, 3.0f);
    EXPECT_EQ(a, 1.5f);
    Frame().SetTemperatureDisplay(1);
    m_cooling->SetSensorC(-7.0);
    Cycle();
    ASSERT_EQ(Frame().GetTemperatures(&a, &c, &h, &status), 1);
    EXPECT_NEAR(c, -7.0, 0.05);
    EXPECT_NEAR(h, CMainFrame::AdcToTemperatureB3435(80), 1e-4);
    EXPECT_EQ(status, 1);
}

TEST_F(TemperatureTest, WorkerStartsOnceAndStopsWithAWarningPending) {
    // Enabled 0: no worker, the panes keep their first texts.
    StartApp();
    EXPECT_EQ(Frame().IsTemperatureThreadRunning(), 0);
    EXPECT_EQ(Frame().StartTemperatureThread(), 0);
    EXPECT_EQ(Pane(4), "C:+00.000deg.C");
    m_app->ExitInstance();
    m_app.reset();

    StartApp("[Temperature.Range.K22031]\r\nUngrantable.count=1\r\n");
    EXPECT_EQ(Frame().IsTemperatureThreadRunning(), 1);
    EXPECT_EQ(Frame().StartTemperatureThread(), 1);  // the running worker stays the only one
    Frame().StopTemperatureThread();
    AddAndConnect("K22031");
    Frame().SetTemperatureDisplay(1);
    Frame().CoolingBar()->Refresh();
    Frame().CoolingBar()->findChild<QCheckBox*>("1074")->click();
    m_cooling->SetSensorC(40.0);
    ASSERT_EQ(Frame().StartTemperatureThread(), 1);
    // The worker queues the warning and goes on; stopping it does not wait for the box.
    ASSERT_TRUE(Waited([&] { return Frame().CoolingBar()->IsCoolingOn() == 0; }));
    Frame().StopTemperatureThread();
    EXPECT_EQ(Frame().IsTemperatureThreadRunning(), 0);
    EXPECT_GE(m_boxes.Texts().size(), 1u);
}

// A device clock that stands still until released, its sleeps real: a reply's wait under it
// never runs out by itself, so only a stop can end it.
class StillClock final : public plat::Clock {
public:
    std::uint64_t NowMs() override { return m_still ? m_at : plat::SystemClock().NowMs(); }
    void SleepMs(std::uint32_t ms) override { plat::SystemClock().SleepMs(ms); }
    void Release() { m_still = false; }

private:
    std::atomic<bool> m_still{true};
    const std::uint64_t m_at = plat::SystemClock().NowMs();
};

// Quitting while the camera's command channel is silent: with cooling on, one monitor cycle of a
// type 0x20011 camera makes queries that each wait out the channel's time-out. The quit stops the
// monitor first, which ends the query under way: the device's clock stands still until the first
// question, so that query could not have run out by itself, and the worker has ended by then; the
// frame is freed only after it (the sanitizer build would report a use after free otherwise).
TEST_F(TemperatureTest, ExitWithASilentCameraEndsTheMonitorsQueryAtOnce) {
    StartMonitoredK22031InRealTime();
    if (HasFatalFailure()) return;
    StillClock deviceClock;
    m_app->GetDevice().SetClock(&deviceClock);
    const std::shared_ptr<void> systemClockAgain(
        nullptr, [&](void*) { m_app->GetDevice().SetClock(nullptr); });
    ASSERT_EQ(Frame().StartTemperatureThread(), 1);
    // The camera falls silent and the monitor's next query begins to wait for it.
    m_camera->SetChannelFault(camsim::ChannelFault::Silent);
    m_sim->ClearLog();
    ASSERT_TRUE(Waited([&] { return CameraCommands() > 0; }, 10));

    // Both questions are answered Yes.
    struct Boxes final : IMessageService {
        std::function<void()> onFirst;
        int shown = 0;
        int MessageBox(const std::string&, const std::string&, unsigned int) override {
            if (++shown == 1) onFirst();
            return IDYES;
        }
    } boxes;
    int running = -1;
    boxes.onFirst = [&] {
        running = Frame().IsTemperatureThreadRunning();
        // The quit's own queries after the first question end at their time-outs.
        deviceClock.Release();
    };
    CScopedMessageService scope(&boxes);
    Frame().Actions(ID_APP_EXIT).front()->trigger();
    ASSERT_EQ(boxes.shown, 2);
    EXPECT_EQ(running, 0);
    m_app->ExitInstance();  // frees the frame
}

// Exit with cooling on while the camera is silent and the monitor polls it: once the quit
// begins the monitor asks nothing more, and the queries of the quit confirmation end at their
// first time-out, so between the two questions the camera is sent one command (the cooler's
// PLT:0), with the monitor running or not. A No keeps the frame, and the monitor runs again.
TEST_F(TemperatureTest, ExitWithCoolingOnAndASilentCameraSendsOneCommandBetweenTheQuestions) {
    for (const bool monitor : {false, true}) {
        SCOPED_TRACE(monitor ? "monitor running" : "monitor off");
        TearDown();
        NewSimulator();
        // The simulated thermistor reads outside the cooling range: no warning meanwhile.
        StartCoolingK22031(std::string("[Temp.Status]\r\nTemp.Status.Enabled=") +
                           (monitor ? "1" : "0") +
                           "\r\n[Temperature.Range.K22031]\r\nUngrantable.count=1000000\r\n");
        if (HasFatalFailure()) return;
        if (monitor) {
            ASSERT_EQ(Frame().StartTemperatureThread(), 1);
            // The monitor is polling the camera's temperature and range.
            m_sim->ClearLog();
            ASSERT_TRUE(Waited([&] {
                bool tmp = false, ctp = false;
                for (const auto& line : m_sim->Log()) {
                    tmp = tmp || line.find("?TMP:1") != std::string::npos;
                    ctp = ctp || line.find("?CTP") != std::string::npos;
                }
                return tmp && ctp;
            }));
        }
        struct Boxes final : IMessageService {
            std::function<int(int)> onBox;
            int shown = 0;
            std::vector<std::string> texts;
            int MessageBox(const std::string& text, const std::string&, unsigned int) override {
                texts.push_back(text);
                return onBox(++shown);
            }
        } boxes;
        std::vector<std::string> between;
        boxes.onBox = [&](int n) {
            if (n == 1) {
                m_camera->SetChannelFault(camsim::ChannelFault::Silent);
                m_sim->ClearLog();
                return IDYES;
            }
            for (const auto& line : m_sim->Log())
                if (line.find(" CMD ") != std::string::npos) between.push_back(line);
            return IDNO;  // the frame stays
        };
        {
            CScopedMessageService scope(&boxes);
            Trigger(ID_APP_EXIT);
        }
        ASSERT_EQ(boxes.shown, 2) << ::testing::PrintToString(boxes.texts);
        ASSERT_EQ(between.size(), 1u) << ::testing::PrintToString(between);
        EXPECT_NE(between[0].find("PLT:0"), std::string::npos) << between[0];
        EXPECT_TRUE(Frame().isVisible());
        EXPECT_EQ(Frame().IsTemperatureThreadRunning(), monitor ? 1 : 0);
        m_camera->SetChannelFault(camsim::ChannelFault::Normal);
    }
}

// The idle program sleeps: with a camera connected, its cooling monitored and nothing measured,
// the monitor's worker wakes a few times a cycle (at the end of its wait and for the replies of
// the cycle's queries) and sleeps between cycles, neither waking every few milliseconds nor
// running without sleeping. Counted over whole cycles of the monitor on the system clock (a
// test clock would step its wait), each cycle marked by the one range query (?CTP) it sends;
// every thread's wake-ups are shown.
TEST_F(TemperatureTest, IdleMonitorWakesOnlyForItsCycles) {
    StartMonitoredK22031InRealTime();
    if (HasFatalFailure()) return;
    const std::map<int, long> before = ThreadSleeps();
    m_sim->ClearLog();
    ASSERT_EQ(Frame().StartTemperatureThread(), 1);
    // The one thread that the start added is the monitor's worker.
    std::set<int> added;
    for (const auto& [tid, count] : ThreadSleeps())
        if (before.count(tid) == 0) added.insert(tid);
    ASSERT_EQ(added.size(), 1u);
    const int monitor = *added.begin();
    const auto cycles = [&] {
        int count = 0;
        for (const auto& line : m_sim->Log()) count += line.find("?CTP") != std::string::npos;
        return count;
    };
    // From one cycle's range query to the range query kCycles cycles on.
    constexpr int kCycles = 3;
    int seen = 0;
    ASSERT_TRUE(Waited([&] { return (seen = cycles()) >= 1; }));
    const int first = seen;
    const std::map<int, long> start = ThreadSleeps();
    const double startBusy = ThreadProcessorSeconds(monitor);
    ASSERT_TRUE(Waited([&] { return (seen = cycles()) >= first + kCycles; }));
    const std::map<int, long> end = ThreadSleeps();
    const double busy = ThreadProcessorSeconds(monitor) - startBusy;
    const int counted = seen - first;
    Frame().StopTemperatureThread();
    ASSERT_EQ(end.count(monitor), 1u);
    std::ostringstream perThread;
    for (const auto& [tid, count] : end)
        if (start.count(tid) != 0)
            perThread << " " << tid << (tid == monitor ? " (monitor)" : "") << ": "
                      << static_cast<double>(count - start.at(tid)) / counted;
    perThread << "; the monitor used " << busy / counted << " s of processor time a cycle";
    const long sleeps = end.at(monitor) - start.at(monitor);
    // The monitor goes to sleep once a cycle, in its wait between cycles. The counts begin and
    // end just after a range query, with the rest of that cycle's queries done or not: one
    // sleep more or less.
    EXPECT_GE(sleeps, counted - 1) << "wake-ups a cycle by thread:" << perThread.str();
    // A few more may come of the locks it shares with the other threads.
    EXPECT_LE(sleeps, 4L * (counted + 1)) << "wake-ups a cycle by thread:" << perThread.str();
    // A cycle's work takes milliseconds of the processor; a monitor that kept running between
    // its cycles (yielding or spinning) used a good part of the cycle's second.
    EXPECT_LT(busy / counted, 0.1) << perThread.str();
}

}  // namespace
