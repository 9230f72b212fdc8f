// The serial command channel through the driver and over a COM port.
#include <plat/win.h>

#include "camio/DriverIo.h"
#include "Support.h"

namespace devtest {
namespace {

// Drives the library's serial calls against simulated cameras on a USB connection, a board and a
// board's COM port, and against a hand-made driver that misreports its reply length. The calls
// take no handle, so each test first connects and then works on that one current connection. A
// failed call is judged by its return value and by VornGetLastState, read before the next library
// call. Recv turns a receive into a string for comparison: the bytes counted by the result, or
// "<fail>" for a negative one.
std::string Recv(int length = 64) {
    std::string buffer(static_cast<std::size_t>(length), 'x');
    const int n = VornSioRecvData(buffer.data(), length);
    return n < 0 ? "<fail>" : buffer.substr(0, static_cast<std::size_t>(n));
}

TEST_F(DevlibTest, CommandChannelThroughTheUsbDriver) {
    camsim::Camera& cam = Open(Usb(), CONNECT_USB);
    // Nothing waiting: 0 and a zero-filled buffer.
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(VornSioRecvData(buffer, sizeof buffer), 0);
    EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(sizeof buffer, '\0'));

    const std::string line = "?CIF:CPN\r\n";
    ASSERT_EQ(VornSioSendData(line.data(), static_cast<int>(line.size())), 1);
    ASSERT_FALSE(cam.ReceivedLines().empty());
    // The simulated camera records a command without its CR LF, so the 10 bytes sent show up as 8
    // characters.
    EXPECT_EQ(cam.ReceivedLines().back(), "?CIF:CPN");
    // The reply "CPN/K4712\r\n" is 11 bytes. Taking 4 of them below leaves the 7 of "K4712\r\n"
    // for the second receive.
    EXPECT_EQ(VornSioCheckBuffer(SIO_BUFFER_RX), 11);
    EXPECT_EQ(VornSioCheckBuffer(SIO_BUFFER_TX), 0);
    // A receive takes no more than asked; the rest stays for the next one.
    EXPECT_EQ(Recv(4), "CPN/");
    EXPECT_EQ(Recv(), "K4712\r\n");

    // The file variants share the channel and get the same 11-byte answer. The array starts zeroed
    // and is longer than the reply, so it can be compared as a C string.
    ASSERT_EQ(VornSioSendFileData(line.data(), static_cast<int>(line.size())), 1);
    char file[32] = {};
    EXPECT_EQ(VornSioRecvFileData(file, sizeof file), 11);
    EXPECT_STREQ(file, "CPN/K4712\r\n");

    // This command is sent just to put a reply in the receive queue, so that the clear has
    // something to drop and the count of 0 means something.
    ASSERT_EQ(VornSioSendData(line.data(), static_cast<int>(line.size())), 1);
    ASSERT_EQ(VornSioClearBuffer(SIO_BUFFER_RX), 1);
    EXPECT_EQ(VornSioCheckBuffer(SIO_BUFFER_RX), 0);
    EXPECT_EQ(VornSioClearBuffer(SIO_BUFFER_TX), 1);
    EXPECT_EQ(VornSioErrorReset(), 1);

    // Two ways to fail: a status inside the driver's reply is translated (-3 becomes the overrun
    // state), while a request that fails outright hands its platform error through unchanged.
    cam.SetStatus("SIO_RECV", -3);
    EXPECT_EQ(Recv(), "<fail>");
    EXPECT_EQ(VornGetLastState(), LASTSTATE_SIO_OVERRUN_ERROR);
    cam.SetFail("SIO_SEND", plat::ERROR_GEN_FAILURE);
    EXPECT_EQ(VornSioSendData("A", 1), 0);
    EXPECT_EQ(VornGetLastState(), plat::ERROR_GEN_FAILURE);
}

// Failure values follow the kind of result: calls that return a byte count give -1, because 0 is a
// valid count, and calls that return a success flag give 0.
TEST_F(DevlibTest, SerialArgumentsAndRefusalsByKind) {
    Open(Usb(), CONNECT_USB);
    char buffer[4];
    int a = 0, b = 0, c = 0, d = 0;
    unsigned char x = 0, y = 0, z = 0;
    // Each row holds a call with its expected return value and last state. The lambdas with [&]
    // write to the locals above, which therefore have to outlive the table.
    const struct {
        const char* name;
        std::function<int()> call;
        int result;
        unsigned state;
    } usbTable[] = {
        {"CheckBuffer(2)", [] { return VornSioCheckBuffer(2); }, -1, 0xA0010001u},
        {"CheckBuffer(-1)", [] { return VornSioCheckBuffer(-1); }, -1, LASTSTATE_PARAMETER_ERROR},
        {"ClearBuffer(2)", [] { return VornSioClearBuffer(2); }, 0, LASTSTATE_PARAMETER_ERROR},
        {"Send(null)", [] { return VornSioSendData(nullptr, 3); }, 0, LASTSTATE_PARAMETER_ERROR},
        {"Recv(len 0)", [&] { return VornSioRecvData(buffer, 0); }, -1, LASTSTATE_PARAMETER_ERROR},
        {"RecvFile(null)", [] { return VornSioRecvFileData(nullptr, 4); }, -1,
         LASTSTATE_PARAMETER_ERROR},
        {"SetLineState", [] { return VornSioSetLineState(1, 2); }, 0, LASTSTATE_WRONG_KIND},
        {"GetLineState", [&] { return VornSioGetLineState(&a, &b, &c, &d); }, 0,
         LASTSTATE_WRONG_KIND},
        {"SetParameter", [] { return VornSioSetParameter(9600, 8, 0, 0, 0); }, 0,
         LASTSTATE_WRONG_KIND},
        {"GetParameter", [&] { return VornSioGetParameter(&a, &x, &y, &z, &b); }, 0,
         LASTSTATE_WRONG_KIND},
    };
    for (const auto& row : usbTable) {
        // The call has to run before the state is read, since the state belongs to the latest
        // call; the row name tells which entry failed.
        EXPECT_EQ(row.call(), row.result) << row.name;
        EXPECT_EQ(VornGetLastState(), row.state) << row.name;
    }

    // Timeouts are USB only.
    ASSERT_EQ(VornSioSetTimeout(7, 1500), 1);
    int first = 0, ms = 0;
    ASSERT_EQ(VornSioGetTimeout(&first, &ms), 1);
    EXPECT_EQ(first, 7);
    EXPECT_EQ(ms, 1500);
    // Status -99 comes out as the general request error, whereas -3 on a receive has a state of
    // its own.
    Cam("usb0").SetStatus("SET_TIMEOUT", -99);
    EXPECT_EQ(VornSioSetTimeout(1, 1), 0);
    EXPECT_EQ(VornGetLastState(), LASTSTATE_REQUEST_ERROR);

    // Open disconnects and replaces the simulator, so a reference to the USB camera taken earlier
    // would dangle from here on.
    Open(Board(0), CONNECT_PCI_BOARD);
    EXPECT_EQ(VornSioSetTimeout(7, 1500), 0);
    EXPECT_EQ(VornGetLastState(), 0xA0010069u);
    EXPECT_EQ(VornSioGetTimeout(&first, &ms), 0);
    EXPECT_EQ(VornGetLastState(), LASTSTATE_WRONG_KIND);
}

TEST_F(DevlibTest, BoardSerialParametersAndLineState) {
    camsim::Camera& cam = Open(Board(0), CONNECT_PCI_BOARD);
    // The simulator's record keeps the order of the arguments: baud rate, size, parity, stop bits
    // and the fifth value.
    ASSERT_EQ(VornSioSetParameter(38400, 7, 2, 2, 99), 1);
    // A copy taken at this moment; later changes need a fresh State() call, as the line state
    // checks below make.
    const auto state = cam.State();
    EXPECT_EQ(state.sio[0], 38400);
    EXPECT_EQ(state.sio[1], 7);
    EXPECT_EQ(state.sio[2], 2);
    EXPECT_EQ(state.sio[3], 2);
    EXPECT_EQ(state.sio[4], 99);
    int baud = 0, fifth = 0;
    unsigned char size = 0, parity = 0, stop = 0;
    ASSERT_EQ(VornSioGetParameter(&baud, &size, &parity, &stop, &fifth), 1);
    EXPECT_EQ(baud, 38400);
    EXPECT_EQ(size, 7);
    EXPECT_EQ(parity, 2);
    EXPECT_EQ(stop, 2);
    EXPECT_EQ(fifth, 99);
    // Byte values travel widened with sign: stop bits 0xFF are -1 in the record (and refused).
    sim_->ClearLog();
    EXPECT_EQ(VornSioSetParameter(9600, 8, 0, 0xFF, 5), 0);
    EXPECT_EQ(VornGetLastState(), LASTSTATE_SIO_STOPBITS_ERROR);
    const auto requests = Requests(*sim_);
    ASSERT_FALSE(requests.empty());
    // Five little-endian 32-bit values: 9600 is 0x2580 and so 80 25 00 00, then 8, 0, the widened
    // -1 as FF FF FF FF, and 5. That the request is in the log shows the refusal came after it
    // reached the driver.
    EXPECT_EQ(requests.back().in, "80 25 00 00 08 00 00 00 00 00 00 00 FF FF FF FF 05 00 00 00");
    cam.SetStatus("SIO_SET_PARAMETER", -21);
    EXPECT_EQ(VornSioSetParameter(1, 8, 0, 0, 0), 0);
    EXPECT_EQ(VornGetLastState(), LASTSTATE_SIO_BAUDRATE_ERROR);

    ASSERT_EQ(VornSioSetLineState(3, 4), 1);
    EXPECT_EQ(cam.State().lineState[0], 3);
    EXPECT_EQ(cam.State().lineState[1], 4);
    // -7 marks a slot as unwritten. The failing call gets a fresh array, because this one may have
    // been filled by the successful call.
    int s[4] = {-7, -7, -7, -7};
    EXPECT_EQ(VornSioGetLineState(&s[0], &s[1], &s[2], &s[3]), 1);
    cam.SetStatus("SIO_GET_LINE_STATE", -2);
    int t[4] = {-7, -7, -7, -7};
    EXPECT_EQ(VornSioGetLineState(&t[0], &t[1], &t[2], &t[3]), 0);
    EXPECT_EQ(VornGetLastState(), LASTSTATE_SIO_PARITY_ERROR);
    EXPECT_EQ(t[0], -7);  // nothing written on failure

    // The board's channel carries commands like the USB one.
    ASSERT_EQ(VornSioSendData("?CIF:CPN\r\n", 10), 1);
    EXPECT_EQ(Recv(), "CPN/K4712\r\n");
}

// A driver that reports more received bytes than the reply area holds.
class OverreportingDriver : public plat::DeviceDriver {
public:
    class File : public plat::DeviceFile {
    public:
        // Answers every request with success, so connecting works without a simulated camera. The
        // reply is filled with 'A' behind a zero status, which makes the payload easy to tell from
        // the guard bytes; just the receive request claims 1000 bytes more than the area has.
        bool Control(std::uint32_t code, const void*, std::uint32_t, void* out,
                     std::uint32_t outLen, std::uint32_t* returned, std::uint32_t*) override {
            std::memset(out, 'A', outLen);
            std::memset(out, 0, 4);  // status 0
            *returned = code == camio::IOCTL_CAMERA_SIO_RECV ? outLen + 1000 : outLen;
            return true;
        }
    };
    // Opens one made-up path and refuses others with a null file and "file not found". The error
    // is left untouched on success.
    std::unique_ptr<plat::DeviceFile> Open(const std::string& path, std::uint32_t* error) override {
        if (path != "\\\\.\\overreport") {
            *error = plat::ERROR_FILE_NOT_FOUND;
            return nullptr;
        }
        return std::make_unique<File>();
    }
    // No paths are listed, so the test has to connect by giving the path itself.
    std::vector<std::string> InterfacePaths(const std::string&) override { return {}; }
};

TEST_F(DevlibTest, ReceiveCopiesNoMoreThanTheCallerBufferHolds) {
    // A simulator without cameras, which also ends any earlier connection.
    Attach({});
    const int token = plat::RegisterDeviceDriver(std::make_shared<OverreportingDriver>());
    ASSERT_EQ(VornConnectDevice(CONNECT_USB, "\\\\.\\overreport", nullptr), 1);
    // 16 bytes are offered to the library and the 8 behind them are guards: a copy that trusted
    // the reported length would overwrite their 'g'.
    std::vector<char> guarded(16 + 8, 'g');
    EXPECT_EQ(VornSioRecvData(guarded.data(), 16), 16);
    // All 16 are 'A', so the four status bytes at the front of the reply are not passed on to the
    // caller.
    EXPECT_EQ(std::string(guarded.data(), 16), std::string(16, 'A'));
    EXPECT_EQ(std::string(guarded.data() + 16, 8), std::string(8, 'g'));
    std::vector<char> file(8 + 8, 'g');
    EXPECT_EQ(VornSioRecvFileData(file.data(), 8), 8);
    EXPECT_EQ(std::string(file.data() + 8, 8), std::string(8, 'g'));
    // Disconnects first, so that the library gives up the driver's file while the driver is still
    // registered.
    VornConnectDevice(CONNECT_NONE, nullptr, nullptr);
    plat::UnregisterDeviceDriver(token);
}

class DevlibComPortTest : public DevlibTest {
protected:
    // Connects to board 2 through its COM port, which the simulated camera is given as number 4,
    // and sets 19200 baud. The checks are EXPECT because a fatal ASSERT returns without a value
    // and cannot stand in a function that returns a reference.
    camsim::Camera& OpenCom() {
        Attach({Board(2, 4)});
        EXPECT_EQ(VornConnectDevice(CONNECT_PCI_SERIAL, BoardPath(2).c_str(), "COM4"), 1);
        EXPECT_EQ(VornSioSetParameter(19200, 8, 0, 0, 5), 1);
        return Cam("board2");
    }
    // The pseudo-terminal delivers asynchronously: waits (safety limit only) until n bytes wait.
    static bool WaitRx(int n) {
        // At most 2000 real sleeps of 1 ms, independent of the fast library clock. A failed check
        // gives -1, which is below n, so it just means another round.
        for (int i = 0; i < 2000; ++i) {
            if (VornSioCheckBuffer(SIO_BUFFER_RX) >= n) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
};

TEST_F(DevlibComPortTest, ParametersSendAndReceiveOnTheComPort) {
    camsim::Camera& cam = OpenCom();
    // The start values differ from the expected ones, so a field the call leaves alone shows up:
    // parity, stop bits and the fifth value must all come back as 0.
    int baud = 0, fifth = -1;
    unsigned char size = 0, parity = 9, stop = 9;
    ASSERT_EQ(VornSioGetParameter(&baud, &size, &parity, &stop, &fifth), 1);
    EXPECT_EQ(baud, 19200);
    EXPECT_EQ(size, 8);
    EXPECT_EQ(parity, 0);
    EXPECT_EQ(stop, 0);
    // OpenCom set the fifth value to 5, yet a COM port reads back 0; a board returns what was set.
    EXPECT_EQ(fifth, 0);
    // The port's queues and timeouts as the set-parameter operation leaves them.
    plat::CommProperties queues{};
    ASSERT_TRUE(plat::GetCommProperties(devlib::TheApp().port.ComHandle(), &queues));
    EXPECT_EQ(queues.currentRxQueue, 1024u);
    EXPECT_EQ(queues.currentTxQueue, 1024u);
    plat::CommTimeouts timeouts{};
    ASSERT_TRUE(plat::GetCommTimeouts(devlib::TheApp().port.ComHandle(), &timeouts));
    // In the Win32 rules, a maximal interval with both read totals at 0 makes a read return at
    // once with whatever is waiting.
    EXPECT_EQ(timeouts.readIntervalTimeout, 0xFFFFFFFFu);
    EXPECT_EQ(timeouts.readTotalTimeoutMultiplier, 0u);
    EXPECT_EQ(timeouts.readTotalTimeoutConstant, 0u);
    // 3 ms a byte plus 100 ms: a 10-byte command may take up to 130 ms to write.
    EXPECT_EQ(timeouts.writeTotalTimeoutMultiplier, 3u);
    EXPECT_EQ(timeouts.writeTotalTimeoutConstant, 100u);

    ASSERT_EQ(VornSioSendData("?CIF:CPN\r\n", 10), 1);
    // Once the whole reply is here the camera must have taken the command, so its received lines
    // can be checked without another wait.
    ASSERT_TRUE(WaitRx(11));
    ASSERT_FALSE(cam.ReceivedLines().empty());
    EXPECT_EQ(cam.ReceivedLines().back(), "?CIF:CPN");
    EXPECT_EQ(Recv(), "CPN/K4712\r\n");

    // Line state and timeouts are not for COM ports; error reset has nothing to do.
    EXPECT_EQ(VornSioSetLineState(1, 1), 0);
    // A COM port reports a request error here, where the USB connection reports the wrong kind.
    EXPECT_EQ(VornGetLastState(), LASTSTATE_REQUEST_ERROR);
    EXPECT_EQ(VornSioSetTimeout(1, 1), 0);
    EXPECT_EQ(VornGetLastState(), LASTSTATE_WRONG_KIND);
    EXPECT_EQ(VornSioErrorReset(), 1);

    ASSERT_EQ(VornSioSendData("?CIF:CPN\r\n", 10), 1);
    // Clearing before the whole reply is in would let late bytes arrive afterwards and spoil the
    // count of 0.
    ASSERT_TRUE(WaitRx(11));
    EXPECT_EQ(VornSioClearBuffer(SIO_BUFFER_RX), 1);
    EXPECT_EQ(VornSioCheckBuffer(SIO_BUFFER_RX), 0);
}

TEST_F(DevlibComPortTest, FileReceiveEndsAtLineFeedAndKeepsWhatDoesNotFit) {
    camsim::Camera& cam = OpenCom();
    cam.AddLineHandler([](const std::string& line) -> std::optional<std::string> {
        // One command brings two lines, 10 bytes in all: 4 for "OK\r\n" and 6 for "NEXT\r\n".
        if (line == "PING") return std::string("OK\r\nNEXT\r\n");
        return std::nullopt;
    });
    ASSERT_EQ(VornSioSendFileData("PING\r\n", 6), 1);
    // The whole reply waits before the receive starts: the receive window is 100 ms of real time
    // under the fast clock, and what ends the receive here is the line feed, not the window.
    ASSERT_TRUE(WaitRx(10));
    ASSERT_FALSE(cam.ReceivedLines().empty());
    EXPECT_EQ(cam.ReceivedLines().back(), "PING");
    char buffer[16];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(VornSioRecvFileData(buffer, sizeof buffer), 4);
    // The fifth byte was 'x' and must now be zero. The explicit length keeps that zero in the
    // expected string.
    EXPECT_EQ(std::string(buffer, 5), std::string("OK\r\n\0", 5));
    // A buffer that fills up ends the receive without losing the following byte.
    char small[3];
    // Three bytes fill the buffer with "NEX" and leave no room for a closing zero, hence the
    // comparison by length; "T\r\n" stays for the next call.
    EXPECT_EQ(VornSioRecvFileData(small, sizeof small), 3);
    EXPECT_EQ(std::string(small, 3), "NEX");
    EXPECT_EQ(VornSioRecvFileData(buffer, sizeof buffer), 3);
    EXPECT_EQ(std::string(buffer, 3), "T\r\n");
}

TEST_F(DevlibComPortTest, SilentPortEndsTheFileReceiveAfterTenSecondsWithSuccess) {
    OpenCom();
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    // Measured on the library's clock, which runs 100 times faster than real time: the 10000 ms
    // pass in about 100 ms.
    const std::uint64_t start = clock_.NowMs();
    // Silence is not an error: the result is 0 bytes, not -1, and the buffer comes back
    // zero-filled.
    EXPECT_EQ(VornSioRecvFileData(buffer, sizeof buffer), 0);
    EXPECT_GE(clock_.NowMs() - start, 10000u);
    EXPECT_EQ(VornGetLastState(), LASTSTATE_SUCCESS);
    EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(sizeof buffer, '\0'));
}

}  // namespace
}  // namespace devtest
