// What the simulator keeps of a long run stays bounded: a camera monitored for thousands of
// frames and polled with thousands of commands keeps only the newest part of its log and of its
// command records, so a demonstration left running holds its memory flat.
#include "camsim/bincam.h"
#include "camsim/textcam.h"
#include "sim_test_util.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(SimRecords, LogAndCommandRecordsStayBoundedOverALongRun) {
    camsim::Simulator sim;
    camsim::CameraConfig text = camsim::DefaultCamera(camsim::Bus::Usb, 0);
    text.model = "K20946";
    text.frames = camsim::FrameMode::Stall;
    camsim::CameraConfig binary = camsim::DefaultCamera(camsim::Bus::Usb, 1);
    ASSERT_TRUE(binary.Apply("protocol", "bin1001"));
    camsim::Camera& cam = sim.AddCamera(text);
    camsim::Camera& bin = sim.AddCamera(binary);
    sim.Attach();
    const plat::Handle h = plat::OpenDevicePath(text.DevicePath());
    const plat::Handle hb = plat::OpenDevicePath(binary.DevicePath());
    ASSERT_TRUE(plat::IsValid(h));
    ASSERT_TRUE(plat::IsValid(hb));
    ASSERT_EQ(
        simtest::Field(
            simtest::Ioctl(h, simtest::kArmMonitor, simtest::Le({16, 5, 1, 0, 0, 0, 0}), 4).out, 0),
        0);
    std::vector<std::uint8_t> ring(80);
    std::uint32_t returned = 0;
    ASSERT_TRUE(plat::DeviceIoControl(h, simtest::kBind, nullptr, 0, ring.data(), 80, &returned));

    // Each round: a frame with its index query, a polled command and its reply, and a binary
    // record: more rounds than any record may keep.
    const int rounds = 12000;
    std::string last;
    for (int i = 0; i < rounds; ++i) {
        ASSERT_EQ(cam.StepFrames(1), 1u);
        simtest::Ioctl(h, simtest::kFrameIndex, {}, 8);
        last = "GAN:" + std::to_string(i);
        const std::string line = last + "\r\n";
        simtest::Ioctl(h, simtest::kSend, std::vector<std::uint8_t>(line.begin(), line.end()), 4);
        simtest::Ioctl(h, simtest::kRecv, {}, 64);
        simtest::Ioctl(hb, simtest::kSend, {5, 9, static_cast<std::uint8_t>(i), 0, 0}, 4);
        simtest::Ioctl(hb, simtest::kRecv, {}, 64);
    }

    const std::vector<std::string> log = sim.Log();
    EXPECT_LE(log.size(), camsim::Simulator::kLogLines);
    ASSERT_GE(log.size(), camsim::Simulator::kLogLines / 2);
    EXPECT_NE(log.back().find("usb1 REQ"), std::string::npos) << log.back();
    const std::vector<std::string> lines = cam.ReceivedLines();
    EXPECT_LE(lines.size(), camsim::Camera::kKeptLines);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), last);
    const std::string bytes = cam.ReceivedBytes();
    EXPECT_LE(bytes.size(), camsim::Camera::kKeptBytes);
    EXPECT_TRUE(bytes.ends_with(last + "\r\n"));
    const auto textCamera = camsim::TextCameraOf(cam);
    ASSERT_NE(textCamera, nullptr);
    const std::vector<std::string> textLines = textCamera->ReceivedLines();
    EXPECT_LE(textLines.size(), camsim::TextCamera::kKeptLines);
    ASSERT_FALSE(textLines.empty());
    EXPECT_EQ(textLines.back(), last);
    const camsim::BinaryCamera* engine = camsim::FindBinaryCamera(bin);
    ASSERT_NE(engine, nullptr);
    EXPECT_LE(engine->Requests().size(), camsim::BinaryCamera::kKeptRequests);
    ASSERT_FALSE(engine->Requests().empty());
    EXPECT_EQ(engine->Requests().back()[2], static_cast<std::uint8_t>(rounds - 1));
    plat::CloseHandle(hb);
    plat::CloseHandle(h);
}

}  // namespace
