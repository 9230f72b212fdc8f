// The usbcam camera: its 9-byte records through the USB driver, the ping and the receive that
// waits for a due reply within the driver's command time-out.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "camsim/bincam.h"
#include "camsim/camsim.h"
#include "sim_test_util.h"

namespace usbcam_test {
using namespace simtest;

namespace {

// Drives a simulated USB camera that speaks the usbcam protocol through the driver's send and
// receive controls and checks the raw reply bytes. The fixture builds a simulator from one
// configuration, gives it the step clock, attaches it and opens its device; Exchange then does one
// send and one receive per record. StepClock starts at 5000 ms and moves only when something
// sleeps on it, so a wait takes no real time and its length is the difference of two readings.
class StepClock : public plat::Clock {
public:
    std::uint64_t NowMs() override { return now.load(); }
    void SleepMs(std::uint32_t ms) override { now += ms; }
    std::atomic<std::uint64_t> now{5000};
};

constexpr std::uint32_t kSetTimeout = Usb(0x801);

class UsbcamCamera : public ::testing::Test {
protected:
    void SetUp() override {
        camsim::CameraConfig c = camsim::DefaultCamera(camsim::Bus::Usb, 0);
        std::string err;
        ASSERT_TRUE(c.Apply("protocol", "usbcam", &err)) << err;
        ASSERT_TRUE(c.Apply("model", "K4390-01", &err)) << err;
        ASSERT_TRUE(c.Apply("serial", "34Y01234", &err)) << err;
        ASSERT_TRUE(c.Apply("sensor_id", "12", &err)) << err;
        sim_ = std::make_unique<camsim::Simulator>(std::vector<camsim::CameraConfig>{c});
        sim_->SetClock(&clock_);
        sim_->Attach();
        h_ = plat::OpenDevicePath(c.DevicePath());
        ASSERT_TRUE(plat::IsValid(h_));
    }
    // The handle is closed while the simulator behind it still exists.
    void TearDown() override {
        plat::CloseHandle(h_);
        sim_.reset();
    }
    // Sends a 9-byte record and reads the reply: DriverStatus, then the bytes.
    Reply Exchange(std::vector<std::uint8_t> record) {
        // Tests write only the leading bytes; the padding makes an empty record the nine-zero
        // ping.
        record.resize(9, 0);
        Reply s = Ioctl(h_, kSend, record, 4);
        EXPECT_TRUE(s.ok);
        return Ioctl(h_, kRecv, {}, 4 + 64);
    }
    // Skips the 4 status bytes, so a receive that timed out with 4 bytes returned gives an empty
    // vector.
    static std::vector<std::uint8_t> Data(const Reply& r) {
        return std::vector<std::uint8_t>(r.out.begin() + 4, r.out.begin() + r.returned);
    }

    // Declared before sim_, which holds its address, so that it is destroyed after it.
    StepClock clock_;
    std::unique_ptr<camsim::Simulator> sim_;
    plat::Handle h_ = plat::kInvalidHandle;
};

}  // namespace

TEST_F(UsbcamCamera, QueriesAnswerTheSettingsInTheirLayout) {
    struct Case {
        std::vector<std::uint8_t> set;
        std::vector<std::uint8_t> query;
        std::vector<std::uint8_t> answer;  // the reply's first bytes
    };
    // A setting's query code is its set code plus 128, as 4 is read back by 132, except that 119
    // is read by 245. The query {3, 129, 3} carries a selector byte that its answer leaves out.
    const Case cases[] = {
        {{3, 4, 5}, {2, 132}, {3, 6, 5}},
        {{8, 10, 1, 0, 0x34, 0x12, 0xFF, 0x03}, {2, 138}, {8, 6, 1, 0, 0x34, 0x12, 0xFF, 0x03}},
        {{7, 2, 2, 1, 0xC8, 0xFF, 0x03}, {2, 130}, {7, 6, 2, 1, 0xC8, 0xFF, 0x03}},
        {{5, 1, 3, 0x10, 0x02}, {3, 129, 3}, {4, 6, 0x10, 0x02}},
        {{5, 43, 0x56, 0x34, 0x12}, {2, 171}, {5, 6, 0x56, 0x34, 0x12}},
        {{5, 119, 1, 1, 50}, {2, 245}, {5, 6, 1, 1, 50}},
        {{3, 25, 2, 5}, {2, 153}, {4, 6, 2, 5}},
        {{4, 48, 0xFF, 2}, {2, 176}, {4, 6, 0xFF, 2}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Data(Exchange(c.set)), (std::vector<std::uint8_t>{2, 6, 0, 0, 0, 0, 0, 0, 0}));
        const std::vector<std::uint8_t> data = Data(Exchange(c.query));
        ASSERT_EQ(data.size(), 9u);
        EXPECT_EQ(
            std::vector<std::uint8_t>(data.begin(), data.begin() + std::ptrdiff_t(c.answer.size())),
            c.answer)
            << "query " << int(c.query[1]);
    }
    // Identification and the sensor type from the configuration.
    EXPECT_EQ(Data(Exchange({2, 135}))[2], 12);
    const auto model = Data(Exchange({2, 144}));
    EXPECT_EQ(model[2], 'K');
    // The low byte comes first: 4390 is 0x1126, sent as 0x26, 0x11.
    EXPECT_EQ(model[3] | model[4] << 8, 4390);
    const auto suffix = Data(Exchange({2, 254}));
    EXPECT_EQ(suffix[3], '-');
    EXPECT_EQ(suffix[4], 1);
    const auto serial = Data(Exchange({2, 145}));
    // Only the digits after the letter of "34Y01234" are sent, as 0xD2, 0x04, 0x00.
    EXPECT_EQ(serial[2] | serial[3] << 8 | serial[4] << 16, 1234);
    EXPECT_EQ(Data(Exchange({2, 200}))[1], 21);  // unknown code: NAK
    // The measurement start and stop are kept.
    Exchange({3, 13, 2});
    EXPECT_EQ(camsim::FindBinaryCamera(*sim_->Find("usb0"))->Stored(13),
              (std::vector<std::uint8_t>{2, 0, 0, 0, 0, 0, 0}));
}

TEST_F(UsbcamCamera, PingIsNineZeroBytes) {
    auto* cam = sim_->Find("usb0");
    for (auto [probe, status] :
         {std::pair{camsim::ProbeAnswer::Nak, 21}, {camsim::ProbeAnswer::Ack, 6}}) {
        cam->SetProbeAnswer(probe);
        const Reply r = Exchange({});
        EXPECT_EQ(Field(r.out, 0), 0);
        EXPECT_EQ(Data(r).at(1), status);
    }
    cam->SetProbeAnswer(camsim::ProbeAnswer::None);
    const std::uint64_t t0 = clock_.now.load();
    const Reply r = Exchange({});
    EXPECT_EQ(Field(r.out, 0), -11);
    EXPECT_EQ(r.returned, 4u);
    EXPECT_EQ(clock_.now.load() - t0, 3000u);  // the driver's first command time-out
}

TEST_F(UsbcamCamera, ReceiveWaitsForADueReplyWithinTheTimeout) {
    sim_->Find("usb0")->SetReplyDelayMs(5000);
    std::uint64_t t0 = clock_.now.load();
    EXPECT_EQ(Field(Exchange({2, 132}).out, 0), -11);
    EXPECT_EQ(clock_.now.load() - t0, 3000u);
    Ioctl(h_, Usb(0x016), {}, 4);  // clear: the late reply is not due yet and stays queued
    // The longer time-out must be set before the second receive: 3000 of the reply's 5000 ms have
    // passed, so 2000 remain.
    ASSERT_TRUE(Ioctl(h_, kSetTimeout, Le({0, 10000}), 4).ok);
    t0 = clock_.now.load();
    const Reply r = Ioctl(h_, kRecv, {}, 4 + 64);
    EXPECT_EQ(Field(r.out, 0), 0);
    EXPECT_EQ(r.returned, 4u + 9u);
    EXPECT_EQ(clock_.now.load() - t0, 2000u);  // due 5000 ms after it was sent
}

}  // namespace usbcam_test
