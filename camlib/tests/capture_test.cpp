// Frame capture: the transfer into the caller's memory, the reversed form, waiting, stopping,
// and what a refused start, a busy driver, uninitialising and unloading do to a running capture.
#include <chrono>
#include <cstring>
#include <thread>

#include "CamlibTestSupport.h"

namespace capture_test {
using namespace camtest;

namespace {

constexpr int kWidth = 2068;  // sensor type 0: 2068 x 70, 2 bytes per pixel
constexpr int kHeight = 70;
constexpr int kLineBytes = 2 * kWidth;
// 4136 bytes per line times 70 lines, 289520 bytes in all.
constexpr int kFrame = kLineBytes * kHeight;
constexpr int kInfinite = -1;

// Reads pixel p, counted in pixels and not bytes, low byte first: the bytes 34 12 give 0x1234.
std::uint16_t Pixel(const std::vector<std::uint8_t>& b, std::size_t p) {
    return static_cast<std::uint16_t>(b[2 * p] | b[2 * p + 1] << 8);
}

// Reads the simulator's log through two filters, one for the start and stop commands and one for
// driver requests. Both see only what was logged since the last ClearLog, which OpenCamera calls
// after opening.
class Capture : public CamlibTest {
protected:
    // Keeps the first three bytes of each command 13 record, eight characters of text. The third
    // byte tells a start (02) from a stop (00).
    std::vector<std::string> StartStops() {
        std::vector<std::string> out;
        for (const std::string& c : Commands())
            if (c.rfind("03 0D", 0) == 0) out.push_back(c.substr(0, 8));
        return out;
    }
    bool Logged(const std::string& what) {
        for (const std::string& r : Requests())
            if (r == what) return true;
        return false;
    }
};

}  // namespace

TEST_F(Capture, FrameLandsInTheCallersBufferAndStartIsSentOnce) {
    OpenCamera({{"sensor_id", "0"}});
    // The fill value shows which bytes a transfer has written and which it left alone.
    std::vector<std::uint8_t> buffer(kFrame, 0xAB);
    ASSERT_EQ(Lib().VornCapture(buffer.data(), kFrame), 1) << Lib().VornGetLastError();
    ASSERT_EQ(Lib().VornWait(nullptr, kInfinite), 1);
    // Checks the first two pixels, the first of the second line, and the last of the frame, number
    // 144759.
    for (std::size_t p :
         {std::size_t(0), std::size_t(1), std::size_t(kWidth), std::size_t(kFrame / 2 - 1)})
        EXPECT_EQ(Pixel(buffer, p), camsim::Camera::PixelValue(p, 0, 2)) << p;
    EXPECT_EQ(StartStops(), std::vector<std::string>{"03 0D 02"});
    EXPECT_TRUE(Logged("IMG_STOP"));

    ASSERT_EQ(Lib().VornCapture(buffer.data(), kFrame), 1);
    ASSERT_EQ(Lib().VornWait(nullptr, kInfinite), 1);
    EXPECT_EQ(StartStops(), std::vector<std::string>{"03 0D 02"});  // not again
    ASSERT_EQ(Lib().VornStop(), 1);
    // The stop cleared the started state, so this capture has to send the start command again.
    ASSERT_EQ(Lib().VornCapture(buffer.data(), kFrame), 1);
    ASSERT_EQ(Lib().VornWait(nullptr, kInfinite), 1);
    EXPECT_EQ(StartStops(), (std::vector<std::string>{"03 0D 02", "03 0D 00", "03 0D 02"}));
}

// With stalled frames a capture stays open until StepFrames delivers one, which lets the test look
// at the busy state without racing the worker.
TEST_F(Capture, WaitBusyAndStop) {
    OpenCamera({{"sensor_id", "0"}, {"frames", "stall"}});
    std::vector<std::uint8_t> buffer(kFrame, 0xAB);
    EXPECT_EQ(Lib().VornWait(nullptr, -5), 0);
    EXPECT_EQ(Lib().VornGetLastError(), CAMERR_BAD_ARGUMENT);
    // Neither 0 nor 1, so the check below proves that Wait wrote the value.
    int busy = 7;
    ASSERT_EQ(Lib().VornWait(&busy, 0), 1);  // nothing started: at once
    EXPECT_EQ(busy, 0);
    ASSERT_EQ(Lib().VornCapture(buffer.data(), kFrame), 1);
    ASSERT_EQ(Lib().VornWait(&busy, 0), 1);
    EXPECT_EQ(busy, 1);
    // The refused second capture and the refused close must leave the running one intact, as the
    // frame stepped below still has to arrive.
    EXPECT_EQ(Lib().VornCapture(buffer.data(), kFrame), 0);
    EXPECT_EQ(Lib().VornGetLastError(), CAMERR_BUSY);
    EXPECT_EQ(Lib().VornClose(), 0);
    EXPECT_EQ(Lib().VornGetLastError(), CAMERR_BUSY);
    ASSERT_EQ(Cam().StepFrames(1), 1u);
    busy = 77;
    ASSERT_EQ(Lib().VornWait(&busy, kInfinite), 1);
    EXPECT_EQ(busy, 77);  // not written for a wait without limit
    ASSERT_EQ(Lib().VornWait(&busy, 0), 1);
    EXPECT_EQ(busy, 0);
    EXPECT_EQ(Pixel(buffer, 5), 5);

    // A stalled capture ends with the stop.
    ASSERT_EQ(Lib().VornCapture(buffer.data(), kFrame), 1);
    ASSERT_EQ(Lib().VornStop(), 1);
    // Stop returns without waiting for the worker, so the end is awaited here. A limit is given
    // because busy is written only for a limited wait.
    ASSERT_EQ(Lib().VornWait(&busy, 10000), 1);
    EXPECT_EQ(busy, 0);
    EXPECT_EQ(Cam().StepFrames(1), 0u);  // the transfer was ended
    EXPECT_EQ(Lib().VornClose(), 1);
}

TEST_F(Capture, ReversedFramesHaveTheirLinesInReverseOrder) {
    OpenCamera({{"sensor_id", "0"}});
    std::vector<std::uint8_t> buffer(kFrame, 0xAB);
    ASSERT_EQ(Lib().VornCaptureReverseX(buffer.data(), kFrame), 1) << Lib().VornGetLastError();
    ASSERT_EQ(Lib().VornWait(nullptr, kInfinite), 1);
    for (int line : {0, 1, 35, 69}) {
        const std::size_t from = std::size_t(kHeight - 1 - line) * kWidth;
        EXPECT_EQ(Pixel(buffer, std::size_t(line) * kWidth), camsim::Camera::PixelValue(from, 0, 2))
            << line;
        // An offset within the line shows that only the order of lines changes, while pixels
        // inside a line keep theirs.
        EXPECT_EQ(Pixel(buffer, std::size_t(line) * kWidth + 7),
                  camsim::Camera::PixelValue(from + 7, 0, 2));
    }

    // A count ending within the last line: only whole lines whose source and destination both
    // lie within it are copied (line 0 would need line 69, which is not whole).
    const int bytes = kLineBytes * 69 + kLineBytes / 2;
    // Sized for a whole frame although fewer bytes are requested, so a write beyond the count
    // would show up in the fill.
    std::vector<std::uint8_t> part(kFrame, 0xAB);
    ASSERT_EQ(Lib().VornCaptureReverseX(part.data(), bytes), 1);
    ASSERT_EQ(Lib().VornWait(nullptr, kInfinite), 1);
    EXPECT_EQ(Pixel(part, 0), 0xABAB);
    EXPECT_EQ(Pixel(part, kWidth), camsim::Camera::PixelValue(std::size_t(68) * kWidth, 0, 2));
    EXPECT_EQ(Pixel(part, std::size_t(68) * kWidth), camsim::Camera::PixelValue(kWidth, 0, 2));
    EXPECT_EQ(part[std::size_t(69) * kLineBytes], 0xAB);
}

// An image height of 1 takes the plain copy path, so three lines requested at once arrive in the
// order they were sent.
TEST_F(Capture, LineSensorsCopyPlainly) {
    OpenCamera({{"sensor_id", "12"}});  // 2068 x 1
    std::vector<std::uint8_t> buffer(kLineBytes * 3, 0xAB);
    ASSERT_EQ(Lib().VornCaptureReverseX(buffer.data(), kLineBytes * 3), 1);
    ASSERT_EQ(Lib().VornWait(nullptr, kInfinite), 1);
    for (std::size_t p : {std::size_t(0), std::size_t(kWidth), std::size_t(3 * kWidth - 1)})
        EXPECT_EQ(Pixel(buffer, p), camsim::Camera::PixelValue(p, 0, 2)) << p;
}

// The transfer is armed before the start command is sent, so a refused start leaves one open.
// Stalled frames ensure that no frame completes it first, and only the abort can end it.
TEST_F(Capture, RefusedStartEndsTheTransferBeforeReturning) {
    OpenCamera({{"sensor_id", "0"}, {"frames", "stall"}, {"bin_fault.13", "nak"}});
    std::vector<std::uint8_t> buffer(kFrame, 0xAB);
    EXPECT_EQ(Lib().VornCapture(buffer.data(), kFrame), 0);
    EXPECT_EQ(Lib().VornGetLastError(), CAMERR_FAILED);
    EXPECT_TRUE(Logged("IMG_STOP"));
    // A count of 0 means no armed transfer was left to take the frame.
    EXPECT_EQ(Cam().StepFrames(1), 0u);  // nothing reaches the buffer afterwards
    EXPECT_EQ(buffer[0], 0xAB);
    int busy = 1;
    ASSERT_EQ(Lib().VornWait(&busy, 0), 1);
    EXPECT_EQ(busy, 0);
}

// Arming fails before a thread is made or a start command sent, so the command list stays empty
// and Wait returns at once.
TEST_F(Capture, BusyDriverStartsNoWorker) {
    OpenCamera({{"sensor_id", "0"}, {"status.IMG_ARM_ACQUIRE", "-34"}});
    std::vector<std::uint8_t> buffer(kFrame, 0xAB);
    EXPECT_EQ(Lib().VornCapture(buffer.data(), kFrame), 0);
    EXPECT_EQ(Lib().VornGetLastError(), CAMERR_BUSY);
    int busy = 1;
    ASSERT_EQ(Lib().VornWait(&busy, 0), 1);
    EXPECT_EQ(busy, 0);
    EXPECT_TRUE(StartStops().empty());
    // Arguments are checked before the driver is asked, so these calls report a bad argument even
    // though the driver would still answer busy.
    EXPECT_EQ(Lib().VornCapture(nullptr, kFrame), 0);
    EXPECT_EQ(Lib().VornGetLastError(), CAMERR_BAD_ARGUMENT);
    EXPECT_EQ(Lib().VornCapture(buffer.data(), 0), 0);
    EXPECT_EQ(Lib().VornGetLastError(), CAMERR_BAD_ARGUMENT);
}

// No stop is called first: uninitialising alone must abort the worker, end the transfer and then
// release the handle.
TEST_F(Capture, UninitialiseEndsARunningCaptureFirst) {
    OpenCamera({{"sensor_id", "0"}, {"frames", "stall"}});
    std::vector<std::uint8_t> buffer(kFrame, 0xAB);
    ASSERT_EQ(Lib().VornCapture(buffer.data(), kFrame), 1);
    ASSERT_EQ(Lib().VornUninitialize(), 1);
    EXPECT_TRUE(Logged("IMG_STOP"));
    EXPECT_FALSE(Cam().State().open);
    int busy = 1;
    // Waiting still works on the closed device, because the worker has been joined and there is
    // nothing left to wait for.
    ASSERT_EQ(Lib().VornWait(&busy, 0), 1);
    EXPECT_EQ(busy, 0);
}

TEST_F(Capture, UnloadEndsARunningCapture) {
    // The shared library from Lib() stays loaded for the whole program, and loading the same file
    // again would only add a reference. A separate copy can really be unloaded by dlclose.
    const auto copy = folders_->Base() / "libVornUSB.so";
    std::filesystem::copy_file(BinDir() + "/libVornUSB.so", copy);
    Attach({UsbCam(0, {{"sensor_id", "0"}, {"frames", "stall"}})});
    std::vector<std::uint8_t> buffer(kFrame, 0xAB);
    {
        Library lib(copy.string());
        ASSERT_NE(lib.handle, nullptr);
        ASSERT_EQ(lib.VornOpen(), 1);
        ASSERT_EQ(lib.VornCapture(buffer.data(), kFrame), 1);
        // Cleared so that the IMG_STOP found below can only come from the unload.
        sim_->ClearLog();
        ASSERT_EQ(dlclose(lib.handle), 0);
    }
    EXPECT_TRUE(Logged("IMG_STOP"));
    EXPECT_FALSE(Cam().State().open);
    EXPECT_EQ(Cam().StepFrames(1), 0u);
    // The buffer is declared outside the block and outlives the library, so it can be checked for
    // late writes.
    EXPECT_EQ(buffer[0], 0xAB);
}

}  // namespace capture_test
