// COM ports over a pseudo-terminal.
#include "plat/win.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

namespace serial_test {
using namespace plat;

namespace {

// Gives each test a pseudo-terminal with its far side registered as COM7. What a test sends
// through the port comes out at master, and what it writes to master arrives at the port, so no
// hardware is needed.
class ComPort : public ::testing::Test {
protected:
    void SetUp() override {
        SetSimulatorAutoAttach(false);
        // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test process.
        master = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        // The far side can be opened only after grantpt and unlockpt, so both come before the port
        // is registered.
        ASSERT_EQ(grantpt(master), 0);
        ASSERT_EQ(unlockpt(master), 0);
        RegisterComPort(7, ptsname(master));
    }
    void TearDown() override {
        UnregisterComPort(7);
        close(master);
    }
    // Waits for n bytes at the terminal's other end, however long they take.
    std::string ReadMaster(std::size_t n) {
        std::string s;
        // The bytes may come in several pieces, so they are gathered until there are enough. The
        // result can be longer than n if more is waiting, and shorter if poll or read fails, which
        // the caller's comparison then shows.
        while (s.size() < n) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, -1) <= 0) break;
            char buf[64];
            ssize_t r = read(master, buf, sizeof buf);
            if (r <= 0) break;
            s.append(buf, static_cast<std::size_t>(r));
        }
        return s;
    }
    // Waits until the port has received n bytes, however long they take on the way; the count.
    static std::uint32_t WaitForReceived(Handle h, std::uint32_t n) {
        // ClearCommError reports how many bytes are waiting without taking them, so a ReadFile
        // afterwards still gets them all. If the call fails, the loop ends with the last count.
        std::uint32_t rx = 0;
        while (ClearCommError(h, nullptr, &rx, nullptr) && rx < n) Sleep(1);
        return rx;
    }
    // TearDown runs even when SetUp fails; with -1 its close just returns an error.
    int master = -1;
};

}  // namespace

TEST_F(ComPort, RegisteredPortTakesTheNameAndMovesBytesRaw) {
    Handle h = OpenComPort("COM7");
    ASSERT_TRUE(IsValid(h)) << GetLastError();
    // The largest interval value with both read totals at zero means that a read returns at once
    // with whatever has already arrived.
    CommTimeouts t{0xFFFFFFFFu, 0, 0, 3, 100};
    ASSERT_TRUE(SetCommTimeouts(h, t));
    ASSERT_TRUE(SetCommState(h, {38400, 8, 0, 0}));
    const char msg[] = "?TGM\r\n";  // CR LF must pass untranslated
    std::uint32_t done = 0;
    ASSERT_TRUE(WriteFile(h, msg, 6, &done));
    EXPECT_EQ(done, 6u);
    EXPECT_EQ(ReadMaster(6), std::string(msg, 6));

    // Nothing waiting: the read returns at once with nothing.
    char buf[16] = {};
    ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &done));
    EXPECT_EQ(done, 0u);

    // These bytes suffer on a terminal that is not raw: CR may be turned into LF, and 0x15 is the
    // usual character for erasing a line. The NUL in the middle is why the comparison below gives
    // its length.
    ASSERT_EQ(write(master, "OK\r\n\0\x15", 6), 6);
    ASSERT_EQ(WaitForReceived(h, 6), 6u);
    // errors starts at 1, so the 0 expected below has to be written by the call.
    std::uint32_t errors = 1, rx = 0, tx = 9;
    ASSERT_TRUE(ClearCommError(h, &errors, &rx, &tx));
    EXPECT_EQ(rx, 6u);
    EXPECT_EQ(errors, 0u);
    ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &done));
    EXPECT_EQ(std::string(buf, done), std::string("OK\r\n\0\x15", 6));
    EXPECT_TRUE(CloseHandle(h));
}

TEST_F(ComPort, ReadWithTotalTimeoutWaitsForTheBytes) {
    Handle h = OpenComPort("\\\\.\\COM7");
    ASSERT_TRUE(IsValid(h));
    // Here the total limit is 2000 ms, and the read should end as soon as both bytes are in.
    ASSERT_TRUE(SetCommTimeouts(h, {0, 0, 2000, 0, 0}));
    ASSERT_EQ(write(master, "AB", 2), 2);
    char buf[2] = {};
    std::uint32_t done = 0;
    ASSERT_TRUE(ReadFile(h, buf, 2, &done));
    EXPECT_EQ(done, 2u);
    // A short total timeout ends the read with what came.
    ASSERT_TRUE(SetCommTimeouts(h, {0, 0, 20, 0, 0}));
    // Running out of time is not an error: the read succeeds with a count of 0.
    ASSERT_TRUE(ReadFile(h, buf, 2, &done));
    EXPECT_EQ(done, 0u);
    CloseHandle(h);
}

TEST_F(ComPort, StateIsKeptPurgeClearsAndBadSettingsAreRefused) {
    Handle h = OpenComPort("com7");
    ASSERT_TRUE(IsValid(h));
    // Seven data bits, even parity and two stop bits, all different from the 8, 0, 0 used
    // elsewhere, so values read back cannot be mistaken for common defaults.
    ASSERT_TRUE(SetCommState(h, {19200, 7, 2, 2}));
    CommState s{};
    ASSERT_TRUE(GetCommState(h, &s));
    EXPECT_EQ(s.baudRate, 19200u);
    EXPECT_EQ(s.byteSize, 7);
    EXPECT_EQ(s.parity, 2);
    EXPECT_EQ(s.stopBits, 2);
    // 12345 is not a standard line speed, and nine data bits are too many. In the second call 9600
    // is fine by itself, yet the speed stays 19200, so settings are taken as a whole or not at
    // all.
    EXPECT_FALSE(SetCommState(h, {12345, 8, 0, 0}));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(SetCommState(h, {9600, 9, 0, 0}));
    ASSERT_TRUE(GetCommState(h, &s));
    EXPECT_EQ(s.baudRate, 19200u);  // unchanged by the refused settings

    ASSERT_EQ(write(master, "xyz", 3), 3);
    // A purge can drop only what has already arrived; without this wait the bytes might come in
    // after it and spoil the count of 0.
    ASSERT_EQ(WaitForReceived(h, 3), 3u);
    ASSERT_TRUE(PurgeComm(h, PURGE_RXCLEAR));
    std::uint32_t rx = 1;
    ASSERT_TRUE(ClearCommError(h, nullptr, &rx, nullptr));
    EXPECT_EQ(rx, 0u);
    CloseHandle(h);
}

TEST_F(ComPort, OpensOnceAndFailsForUnknownPorts) {
    Handle h = OpenComPort("COM7");
    ASSERT_TRUE(IsValid(h));
    // A port has one user at a time: a second open is refused until the first handle is closed.
    EXPECT_EQ(OpenComPort("COM7"), kInvalidHandle);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    CloseHandle(h);
    Handle again = OpenComPort("COM7");
    EXPECT_TRUE(IsValid(again));
    CloseHandle(again);

    EXPECT_EQ(OpenComPort("LPT1"), kInvalidHandle);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // The variable names the device behind COM9. It is unset after each use so that later tests do
    // not see it.
    setenv("PLAT_COM_DEVICE_9", "/nonexistent/tty", 1);
    EXPECT_EQ(OpenComPort("COM9"), kInvalidHandle);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    unsetenv("PLAT_COM_DEVICE_9");
    // A node that is not a terminal is no serial port.
    setenv("PLAT_COM_DEVICE_9", "/dev/null", 1);
    EXPECT_EQ(OpenComPort("COM9"), kInvalidHandle);
    unsetenv("PLAT_COM_DEVICE_9");
    // An event is a valid handle of the wrong kind, so the write must be refused for what the
    // handle is.
    Handle e = CreateEvent(false, false);
    std::uint32_t done;
    EXPECT_FALSE(WriteFile(e, "x", 1, &done));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    CloseHandle(e);
}

TEST(ComPortQueues, SetupCommSizesAreReportedAndZeroIsRefused) {
    SetSimulatorAutoAttach(false);
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    RegisterComPort(8, ptsname(master));
    Handle h = OpenComPort("COM8");
    ASSERT_TRUE(IsValid(h));
    // Both fields start at 7, so the zeros expected before SetupComm must come from the call.
    CommProperties p{7, 7};
    ASSERT_TRUE(GetCommProperties(h, &p));
    EXPECT_EQ(p.currentRxQueue, 0u);
    EXPECT_EQ(p.currentTxQueue, 0u);
    ASSERT_TRUE(SetupComm(h, 1024, 512));
    ASSERT_TRUE(GetCommProperties(h, &p));
    EXPECT_EQ(p.currentRxQueue, 1024u);
    EXPECT_EQ(p.currentTxQueue, 512u);
    EXPECT_FALSE(SetupComm(h, 0, 512));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(GetCommProperties(h, nullptr));
    CloseHandle(h);
    // The sizes are acceptable here, so the error can only be about the closed handle.
    EXPECT_FALSE(SetupComm(h, 1024, 1024));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    UnregisterComPort(8);
    close(master);
}

}  // namespace serial_test
