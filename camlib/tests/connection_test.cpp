// Opening and closing, the device state, the selection dialog, initialisation and the faults of
// the connection layer.
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cstring>
#include <thread>

#include "CamlibTestSupport.h"
#include "test_application.h"

namespace connection_test {
using namespace camtest;

namespace {

class Connection : public CamlibTest {
protected:
    // Pins the camera's answer to one command code.
    void Pin(int code, std::vector<std::uint8_t> answer, const char* camera = "usb0") {
        Engine(camera).SetCodeHandler(code, [answer](const std::uint8_t*, std::size_t) {
            return std::optional<std::vector<std::uint8_t>>(answer);
        });
    }
};

}  // namespace

TEST_F(Connection, OpenInitialisesWaitsForTheCameraAndReadsItsState) {
    Attach({UsbCam(0)});
    ASSERT_EQ(Lib().VornOpen(), 1) << Lib().VornGetLastError();
    EXPECT_EQ(Lib().VornGetLastError(), CAMERR_NONE);
    const auto reqs = Requests();
    ASSERT_GE(reqs.size(), 4u);
    EXPECT_EQ(
        std::vector<std::string>(reqs.begin(), reqs.begin() + 4),
        (std::vector<std::string>{"INITIALIZE", "SIO_CLEAR_TX", "SIO_CLEAR_RX", "SIO_CLEAR_TX"}));
    // Ping, drive mode read (0 at first: set to 1 under a 30 s one-shot), the chips (no chip
    // answers on this camera: the tolerance load stops at its first read), the sensor type.
    EXPECT_EQ(Commands(), (std::vector<std::string>{H("00"), H("02 83"), H("03 03 01"),
                                                    H("07 28 59 38"), H("02 87")}));
    std::vector<std::string> swaps;
    for (const std::string& line : sim_->Log())
        if (line.find(" SET_TIMEOUT in=") != std::string::npos)
            swaps.push_back(line.substr(line.find("in=") + 3));
    EXPECT_EQ(swaps,
              (std::vector<std::string>{"00 00 00 00 30 75 00 00", "00 00 00 00 B8 0B 00 00"}));
    // The sensor type read at open decides the offset's width: type 12 takes the word.
    sim_->ClearLog();
    ASSERT_EQ(Lib().VornSetOffset(-5), 1);
    EXPECT_EQ(Commands(), std::vector<std::string>{H("04 05 05 01")});

    EXPECT_EQ(Lib().VornOpen(), 0);
    EXPECT_EQ(Lib().VornGetLastError(), CAMERR_IN_USE);
    EXPECT_EQ(Lib().VornClose(), 1);
    EXPECT_EQ(Lib().VornClose(), 0);
    EXPECT_EQ(Lib().VornGetLastError(), CAMERR_NOT_OPEN);
}

TEST_F(Connection, DriveModeOneIsLeftAlone) {
    Attach({UsbCam(0)});
    Pin(131, {3, 6, 1});
    ASSERT_EQ(Lib().VornOpen(), 1);
    EXPECT_EQ(Commands(),
              (std::vector<std::string>{H("00"), H("02 83"), H("07 28 59 38"), H("02 87")}));
    for (const std::string& r : Requests()) EXPECT_NE(r, "SET_TIMEOUT");
}

TEST_F(Connection, RefusedDriveModeAndFailedSensorReadAtOpen) {
    Attach({UsbCam(0)});
    Engine().SetFault(3, camsim::BinFault::Nak);
    EXPECT_EQ(Lib().VornOpen(), 0);
    EXPECT_EQ(Lib().VornGetLastError(), CAMERR_NO_ANSWER);
    EXPECT_EQ(Lib().VornClose(), 1);  // left open for the close
    Engine().ClearFaults();
    Engine().SetFault(135, camsim::BinFault::Nak);
    ASSERT_EQ(Lib().VornOpen(), 1);
    sim_->ClearLog();
    ASSERT_EQ(Lib().VornSetOffset(200), 1);  // type 10 cached: within 8..35, the word form
    EXPECT_EQ(Commands(), std::vector<std::string>{H("04 05 C8")});
}

TEST_F(Connection, SilentCameraGivesUpAfterThirtySeconds) {
    Attach({UsbCam(0, {{"probe", "none"}})});
    const std::uint64_t t0 = clock_.m_now.load();
    EXPECT_EQ(Lib().VornOpen(), 0);
    EXPECT_EQ(Lib().VornGetLastError(), CAMERR_NO_ANSWER);
    EXPECT_GT(clock_.m_now.load() - t0, 30500u);
    EXPECT_LT(clock_.m_now.load() - t0, 40000u);
    int state = -1;
    ASSERT_EQ(Lib().VornGetDeviceState(&state), 1);
    EXPECT_EQ(state, 4);  // present, not answering, still open
    EXPECT_EQ(Lib().VornClose(), 1);
}

TEST_F(Connection, PingAnswers) {
    // A NAK counts as an answer; a failed exchange keeps its own error.
    OpenCamera();
    int state = -1;
    Cam().SetProbeAnswer(camsim::ProbeAnswer::Ack);
    ASSERT_EQ(Lib().VornGetDeviceState(&state), 1);
    EXPECT_EQ(state, 3);
    EXPECT_EQ(Lib().VornGetLastError(), CAMERR_NONE);
    Cam().SetProbeAnswer(camsim::ProbeAnswer::None);
    ASSERT_EQ(Lib().VornGetDeviceState(&state), 1);
    EXPECT_EQ(state, 4);
    EXPECT_EQ(Lib().VornGetLastError(), CAMERR_NO_ANSWER);
    Cam().SetProbeAnswer(camsim::ProbeAnswer::Nak);
    Cam().SetFail("SIO_SEND", 31);
    ASSERT_EQ(Lib().VornGetDeviceState(&state), 1);
    EXPECT_EQ(state, 4);
    EXPECT_EQ(Lib().VornGetLastError(), 31);
    Cam().ClearFaults();
    // A reply that is neither ACK nor NAK: not answered, CAMERR_FAILED.
    Cam().SetChannelFault(camsim::ChannelFault::Garbled);
    ASSERT_EQ(Lib().VornGetDeviceState(&state), 1);
    EXPECT_EQ(state, 4);
    EXPECT_EQ(Lib().VornGetLastError(), CAMERR_FAILED);
}

TEST_F(Connection, NoCameraAndDriverOnlyOpen) {
    Attach({});
    int state = -1;
    ASSERT_EQ(Lib().VornGetDeviceState(&state), 1);
    EXPECT_EQ(state, 0);
    EXPECT_EQ(Lib().VornOpen(), 0);
    EXPECT_EQ(Lib().VornGetLastError(), CAMERR_NOT_FOUND);
    EXPECT_EQ(Lib().VornDOP(), 0);
    EXPECT_EQ(Lib().VornGetLastError(), CAMERR_NOT_FOUND);

    sim_->AddCamera(UsbCam(0));
    ASSERT_EQ(Lib().VornGetDeviceState(&state), 1);
    EXPECT_EQ(state, 1);
    ASSERT_EQ(Lib().VornDOP(), 1);
    EXPECT_EQ(Commands(), std::vector<std::string>{H("07 28 59 38")});  // no ping, only the chips
    EXPECT_EQ(Lib().VornDOP(), 0);
    EXPECT_EQ(Lib().VornGetLastError(), CAMERR_IN_USE);
}

TEST_F(Connection, FailedDriverInitialisationLeavesTheDeviceOpen) {
    Attach({UsbCam(0, {{"status.INITIALIZE", "-3"}})});
    EXPECT_EQ(Lib().VornOpen(), 0);
    EXPECT_EQ(Lib().VornGetLastError(), CAMERR_DRIVER_OVERRUN);
    EXPECT_EQ(Lib().VornClose(), 1);
}

TEST_F(Connection, DriverStatusesMapToLastErrors) {
    OpenCamera();
    const std::pair<int, int> table[] = {{-3, CAMERR_DRIVER_OVERRUN}, {-4, CAMERR_DRIVER_STATUS_4},
                                         {-11, CAMERR_NO_ANSWER},     {-31, CAMERR_BAD_ARGUMENT},
                                         {-32, CAMERR_BAD_ARGUMENT},  {-34, CAMERR_BUSY},
                                         {-5, CAMERR_FAILED},         {7, CAMERR_FAILED}};
    int gain = 0;
    for (auto [status, error] : table) {
        Cam().SetStatus("SIO_SEND", status);
        EXPECT_EQ(Lib().VornGetGain(&gain), 0);
        EXPECT_EQ(Lib().VornGetLastError(), error) << status;
    }
    Cam().ClearFaults();
    Cam().SetFail("SIO_RECV", 5);
    EXPECT_EQ(Lib().VornGetGain(&gain), 0);
    EXPECT_EQ(Lib().VornGetLastError(), 5);  // the Windows error of the refused call
}

TEST_F(Connection, UnpluggedCameraIsLostUntilClosed) {
    OpenCamera();
    int state = -1;
    ASSERT_EQ(Lib().VornGetDeviceState(&state), 1);
    EXPECT_EQ(state, 3);
    sim_->RemoveCamera("usb0");
    ASSERT_EQ(Lib().VornGetDeviceState(&state), 1);
    EXPECT_EQ(state, 2);
    ASSERT_EQ(Lib().VornGetDeviceState(&state), 1);
    EXPECT_EQ(state, 2);
    sim_->ClearLog();
    int gain = 0;
    EXPECT_EQ(Lib().VornGetGain(&gain), 0);
    EXPECT_EQ(Lib().VornGetLastError(), 6);
    EXPECT_TRUE(Requests().empty());  // no driver reached
    EXPECT_EQ(Lib().VornOpen(), 0);
    EXPECT_EQ(Lib().VornGetLastError(), CAMERR_IN_USE);  // still counts as open
    EXPECT_EQ(Lib().VornClose(), 1);
    ASSERT_EQ(Lib().VornGetDeviceState(&state), 1);
    EXPECT_EQ(state, 0);
}

// Plugged in again after it was lost: the path is present and the lost handle fails the ping
// with error 6, so the state is 4 (not 2) until the device is closed; unplugged once more, 2.
TEST_F(Connection, LostCameraPluggedInAgainIsPresentButSilent) {
    OpenCamera();
    int state = -1;
    sim_->RemoveCamera("usb0");
    ASSERT_EQ(Lib().VornGetDeviceState(&state), 1);
    EXPECT_EQ(state, 2);
    sim_->AddCamera(UsbCam(0));
    sim_->ClearLog();
    ASSERT_EQ(Lib().VornGetDeviceState(&state), 1);
    EXPECT_EQ(state, 4);
    EXPECT_EQ(Lib().VornGetLastError(), 6);
    EXPECT_TRUE(Requests().empty());  // the lost handle reaches no driver
    ASSERT_EQ(Lib().VornGetDeviceState(&state), 1);
    EXPECT_EQ(state, 4);
    sim_->RemoveCamera("usb0");
    ASSERT_EQ(Lib().VornGetDeviceState(&state), 1);
    EXPECT_EQ(state, 2);
    sim_->AddCamera(UsbCam(0));
    EXPECT_EQ(Lib().VornClose(), 1);
    ASSERT_EQ(Lib().VornGetDeviceState(&state), 1);
    EXPECT_EQ(state, 1);
    ASSERT_EQ(Lib().VornOpen(), 1);  // opened anew, it answers
    ASSERT_EQ(Lib().VornGetDeviceState(&state), 1);
    EXPECT_EQ(state, 3);
}

TEST_F(Connection, ReceiveCountBeyondTheBufferIsRefused) {
    // A driver that reports more bytes than the area it was given.
    class OverDriver : public plat::DeviceDriver {
    public:
        class File : public plat::DeviceFile {
        public:
            bool Control(std::uint32_t code, const void*, std::uint32_t, void* out,
                         std::uint32_t outLen, std::uint32_t* returned, std::uint32_t*) override {
                std::memset(out, 0, outLen);
                if (code == 0x220000u + 0x015 * 4 + 3) {  // SIO_RECV
                    static_cast<std::uint8_t*>(out)[5] = 6;
                    *returned = outLen + 4096;
                } else {
                    *returned = 4;
                }
                return true;
            }
        };
        std::unique_ptr<plat::DeviceFile> Open(const std::string& path,
                                               std::uint32_t* error) override {
            if (path != "\\\\?\\over") {
                *error = plat::ERROR_FILE_NOT_FOUND;
                return nullptr;
            }
            return std::make_unique<File>();
        }
        std::vector<std::string> InterfacePaths(const std::string&) override {
            return {"\\\\?\\over"};
        }
    };
    const int token = plat::RegisterDeviceDriver(std::make_shared<OverDriver>());
    EXPECT_EQ(Lib().VornOpen(), 0);
    EXPECT_EQ(Lib().VornGetLastError(), CAMERR_NO_ANSWER);
    std::uint8_t reply[8];
    const std::uint8_t packet[9] = {};
    EXPECT_EQ(Lib().VornBinaryCommand(packet, 9, reply, sizeof reply, 1), 0);
    EXPECT_EQ(Lib().VornGetLastError(), CAMERR_FAILED);
    EXPECT_EQ(Lib().VornClose(), 1);
    plat::UnregisterDeviceDriver(token);
}

TEST_F(Connection, ShortAcknowledgementFails) {
    OpenCamera();
    Engine().SetFault(138, camsim::BinFault::Short);  // ACK with 1 of its 6 value bytes
    int a, b, c, d;
    EXPECT_EQ(Lib().VornGetTGM(&a, &b, &c, &d), 0);
    EXPECT_EQ(Lib().VornGetLastError(), CAMERR_FAILED);
}

TEST_F(Connection, ConcurrentOneShotsLeaveTheDriverTimeoutAsItWas) {
    OpenCamera();
    std::atomic<bool> failed{false};
    std::thread loader([&] {
        for (int i = 0; i < 150; ++i)
            if (!Lib().VornLoadParameters(10000)) failed = true;
    });
    int gain = 0;
    for (int i = 0; i < 150; ++i)
        if (!Lib().VornGetGain(&gain)) failed = true;
    loader.join();
    EXPECT_FALSE(failed.load());
    EXPECT_EQ(Cam().State().timeouts[1], 3000);
}

TEST_F(Connection, InitialiseOncePerSystem) {
    EXPECT_EQ(Lib().VornInitialize(), 1);
    EXPECT_EQ(Lib().VornInitialize(), 0);
    EXPECT_EQ(Lib().VornGetLastError(), CAMERR_IN_USE);
    const std::string helper = BinDir() + "/camlib_helper";
    const std::string library = BinDir() + "/libVornUSB.so";
    EXPECT_EQ(RunProgram({helper, "init", library}), CAMERR_IN_USE);
    EXPECT_EQ(Lib().VornUninitialize(), 1);
    EXPECT_EQ(RunProgram({helper, "init", library}), 0);
    EXPECT_EQ(Lib().VornInitialize(), 1);
    OpenCamera();
    EXPECT_EQ(Lib().VornInitialize(), 0);
    EXPECT_EQ(Lib().VornGetLastError(), CAMERR_IN_USE);
    EXPECT_EQ(Lib().VornUninitialize(), 1);  // closes the device too
    int state = -1;
    ASSERT_EQ(Lib().VornGetDeviceState(&state), 1);
    EXPECT_EQ(state, 1);
    EXPECT_EQ(Lib().VornInitialize(), 1);
}

// The test's answer to the selection dialog in a process that had no application object: set
// up when the library makes its application, it picks the second entry and presses OK.
void AnswerSecondEntry() {
    QTimer::singleShot(0, [] {
        auto* timer = new QTimer(QCoreApplication::instance());
        QObject::connect(timer, &QTimer::timeout, [timer] {
            QWidget* dialog = QApplication::activeModalWidget();
            if (!dialog) return;
            timer->stop();
            if (auto* combo = dialog->findChild<QComboBox*>("1000")) combo->setCurrentIndex(1);
            if (auto* ok = dialog->findChild<QPushButton*>("1")) ok->click();
        });
        timer->start(5);
    });
}

// A caller that is not a Qt program (no application object at all) is asked like any other: the
// library makes an application for the time of the dialog.
TEST_F(Connection, TwoCamerasWithoutAnApplicationAskInADialogOfTheirOwn) {
    if (RerunWithoutApplication()) return;
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    ASSERT_NE(std::getenv("QT_QPA_PLATFORM"), nullptr);  // offscreen
    Attach({UsbCam(0), UsbCam(1)});
    qAddPreRoutine(AnswerSecondEntry);
    ASSERT_EQ(Lib().VornOpen(), 1) << Lib().VornGetLastError();
    EXPECT_EQ(QCoreApplication::instance(), nullptr);  // gone with the dialog
    EXPECT_TRUE(Cam("usb1").State().open);
    EXPECT_FALSE(Cam("usb0").State().open);
    EXPECT_EQ(Lib().VornClose(), 1);
}

// Without a display the dialog cannot be shown: the open says so and opens nothing.
TEST_F(Connection, TwoCamerasWithoutADisplayAreRefusedAsSuch) {
    if (RerunWithoutApplication()) return;
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) unsetenv(name);
    Attach({UsbCam(0), UsbCam(1)});
    EXPECT_EQ(Lib().VornOpen(), 0);
    EXPECT_EQ(Lib().VornGetLastError(), CAMERR_NO_DISPLAY);
    EXPECT_EQ(QCoreApplication::instance(), nullptr);
    int state = -1;
    ASSERT_EQ(Lib().VornGetDeviceState(&state), 1);
    EXPECT_EQ(state, 1);  // nothing opened
}

TEST_F(Connection, TwoCamerasAskWhichToOpen) {
    QApplication& app = TestApplication();
    Attach({UsbCam(0), UsbCam(1)});
    // Answers the dialog once it is up: picks `entry` and presses `button`.
    QStringList seen;
    QString caption;
    auto answer = [&](int entry, const char* button) {
        auto* timer = new QTimer(&app);
        QObject::connect(timer, &QTimer::timeout, [&, timer, entry, button] {
            QWidget* dialog = QApplication::activeModalWidget();
            if (!dialog) return;
            timer->stop();
            timer->deleteLater();
            caption = dialog->windowTitle();
            auto* combo = dialog->findChild<QComboBox*>("1000");
            seen.clear();
            for (int i = 0; combo && i < combo->count(); ++i) seen << combo->itemText(i);
            if (combo) combo->setCurrentIndex(entry);
            if (auto* b = dialog->findChild<QPushButton*>(button)) b->click();
        });
        timer->start(5);
    };
    answer(1, "2");
    EXPECT_EQ(Lib().VornOpen(), 0);
    EXPECT_EQ(Lib().VornGetLastError(), CAMERR_NOT_FOUND);
    EXPECT_EQ(caption, "Select the Driver Circuit");
    EXPECT_EQ(seen, (QStringList{"Device:#1", "Device:#2"}));
    int state = -1;
    ASSERT_EQ(Lib().VornGetDeviceState(&state), 1);
    EXPECT_EQ(state, 1);  // nothing opened

    answer(1, "1");
    ASSERT_EQ(Lib().VornOpen(), 1) << Lib().VornGetLastError();
    bool openedSecond = false;
    for (const std::string& line : sim_->Log())
        openedSecond = openedSecond || line.rfind("usb1 OPEN", 0) == 0;
    EXPECT_TRUE(openedSecond);
    EXPECT_TRUE(Cam("usb1").State().open);
    EXPECT_FALSE(Cam("usb0").State().open);
    EXPECT_EQ(Lib().VornClose(), 1);
}

TEST_F(Connection, DeviceSelectionFromAnotherThreadRunsOnTheApplicationThread) {
    QApplication& app = TestApplication();
    Attach({UsbCam(0), UsbCam(1)});
    std::atomic<int> result{-1};
    std::atomic<bool> onAppThread{false};
    auto* timer = new QTimer(&app);
    QObject::connect(timer, &QTimer::timeout, [&, timer] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog) return;
        timer->stop();
        onAppThread = QThread::currentThread() == app.thread();
        dialog->findChild<QComboBox*>("1000")->setCurrentIndex(0);
        dialog->findChild<QPushButton*>("1")->click();
    });
    timer->start(5);
    std::thread opener([&] { result = Lib().VornOpen(); });
    while (result.load() == -1) QApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(onAppThread.load());
    opener.join();
    EXPECT_EQ(result.load(), 1);
    EXPECT_TRUE(Cam("usb0").State().open);
}

}  // namespace connection_test
