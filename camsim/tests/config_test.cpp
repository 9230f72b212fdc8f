// Simulator configuration, the boards' COM ports and the log.
#include "sim_test_util.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

TEST(SimConfig, KeysSetTheirValuesAndLeftOutKeysKeepTheDefaults) {
    std::vector<camsim::CameraConfig> cams;
    std::string err;
    // The text mixes what the parser has to accept: both line ends, a comment, section names and
    // values in capitals, numbers in decimal and with 0x, and blanks around the equals sign or
    // none.
    ASSERT_TRUE(
        camsim::ParseConfig("; attached cameras\r\n"
                            "[USB0]\r\n"
                            "width = 0x800\r\n"
                            "height=64\n"
                            "bytes_per_pixel = 1\n"
                            "frame_period_ms = 0\n"
                            "driver_version = 0x0213\n"
                            "probe = ACK\n"
                            "frames = stall\n"
                            "skip_slots = 2, 5,0x7\n"
                            "status.img_arm_monitor = -33\n"
                            "fail.SIO_SEND = 0x1F\n"
                            "model = K51516\n"
                            "noise = 4\n"
                            "iic.temp = 25.5\n"
                            "[board7]\n"
                            "com = 3\n"
                            "board_type = 2\n"
                            "board_number = -1\n",
                            &cams, &err))
        << err;
    ASSERT_EQ(cams.size(), 2u);
    const auto& u = cams[0];
    EXPECT_EQ(u.bus, camsim::Bus::Usb);
    EXPECT_EQ(u.index, 0);
    EXPECT_EQ(u.width, 2048u);
    EXPECT_EQ(u.height, 64u);
    EXPECT_EQ(u.bytesPerPixel, 1u);
    EXPECT_EQ(u.framePeriodMs, 0u);
    EXPECT_EQ(u.driverVersion, 0x0213u);
    EXPECT_EQ(u.probe, camsim::ProbeAnswer::Ack);
    EXPECT_EQ(u.frames, camsim::FrameMode::Stall);
    // List entries may have blanks in front and may be hexadecimal, each on its own.
    EXPECT_EQ(u.skipSlots, (std::vector<std::uint32_t>{2, 5, 7}));
    // The key was written in small letters but is stored in capitals, so lookups must use
    // capitals.
    EXPECT_EQ(u.status.at("IMG_ARM_MONITOR"), -33);
    EXPECT_EQ(u.fail.at("SIO_SEND"), 31u);
    EXPECT_EQ(u.model, "K51516");
    EXPECT_EQ(u.noise, 4u);
    EXPECT_EQ(u.keys.at("iic.temp"), "25.5");  // kept for the camera models that read it
    const auto& b = cams[1];
    // The keys left out of [board7] are compared with the defaults of the same bus and index.
    // Width and frame period thus need no change here when a default does.
    const auto d = camsim::DefaultCamera(camsim::Bus::Board, 7);
    EXPECT_EQ(b.bus, camsim::Bus::Board);
    EXPECT_EQ(b.index, 7);
    EXPECT_EQ(b.com, 3);
    EXPECT_EQ(b.boardType, 2);
    EXPECT_EQ(b.boardNumber, -1);
    EXPECT_EQ(b.DevicePath(), "\\\\.\\brenhold_7");
    EXPECT_EQ(b.width, d.width);
    EXPECT_EQ(b.framePeriodMs, d.framePeriodMs);
    EXPECT_EQ(b.probe, camsim::ProbeAnswer::Nak);
    EXPECT_EQ(b.protocol, "text");
}

TEST(SimConfig, MalformedFilesAreRefusedWithTheLine) {
    // Each text is paired with the line its message must name. For a section given twice that is
    // the second one, and for a key before any section it is the key's own line. Board numbers
    // have one digit, so board10 is refused.
    struct Case {
        const char* text;
        const char* where;
    } cases[] = {
        {"[camera0]\n", "line 1"},
        {"[board10]\n", "line 1"},
        {"[usb]\n", "line 1"},
        {"[usb0]\n[usb0]\n", "line 2"},
        {"width = 5\n", "line 1"},
        {"[usb0]\nwidth\n", "line 2"},
        {"[usb0]\nwidth = 12x\n", "line 2"},
        {"[usb0]\nbytes_per_pixel = 5\n", "line 2"},
        {"[usb0]\nprobe = maybe\n", "line 2"},
        {"[usb0]\nstatus.NO_SUCH = -1\n", "line 2"},
        {"[usb0]\nstatus.OPEN = -1\n", "line 2"},
        {"[usb0]\nskip_slots = 1,,2\n", "line 2"},
        {"[usb0]\nprotocol = morse\n", "line 2"},
        {"[usb0]\n[board1\n", "line 2"},
    };
    for (const auto& c : cases) {
        // The list starts with a camera in it, so finding it empty afterwards proves that a failed
        // parse clears it and leaves no half-read result.
        std::vector<camsim::CameraConfig> cams{camsim::DefaultCamera(camsim::Bus::Usb, 5)};
        std::string err;
        EXPECT_FALSE(camsim::ParseConfig(c.text, &cams, &err)) << c.text;
        EXPECT_TRUE(cams.empty()) << c.text;
        // rfind with position 0 matches only at the start, so the message must begin with the line
        // number.
        EXPECT_EQ(err.rfind(c.where, 0), 0u) << c.text << " -> " << err;
    }
}

namespace {

// Gives each test an empty file of its own, used as the configuration in one and as the log in the
// other. TearDown also clears both variables, because they would otherwise reach the later tests
// of this process.
class SimEnv : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/camsim_cfg_XXXXXX";
        int fd = mkstemp(tmpl);
        // If this fails, the test body is skipped, and TearDown still runs with an empty path.
        ASSERT_GE(fd, 0);
        close(fd);
        path = tmpl;
    }
    void TearDown() override {
        std::remove(path.c_str());
        unsetenv("VORN_CAMSIM");
        unsetenv("VORN_CAMSIM_LOG");
    }
    // Opening the stream truncates the file, so each call replaces the configuration before it.
    void Write(const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    std::string path;
};

}  // namespace

TEST_F(SimEnv, EnvironmentSelectsTheCameras) {
    unsetenv("VORN_CAMSIM");
    auto dflt = camsim::Simulator::FromEnvironment();
    ASSERT_EQ(dflt->Cameras().size(), 1u);
    EXPECT_EQ(dflt->Cameras()[0]->Config().Name(), "usb0");
    // Unconfigured, a camera type the application admits; a listed section keeps its defaults.
    EXPECT_EQ(dflt->Cameras()[0]->Config().model, "K20946");

    Write("");
    setenv("VORN_CAMSIM", path.c_str(), 1);
    // An empty file means no cameras, which is different from an unset variable, where one usb0 is
    // supplied. The environment is read on each call, so every Write takes effect at the next one.
    EXPECT_TRUE(camsim::Simulator::FromEnvironment()->Cameras().empty());

    Write("[board2]\n[usb1]\n");
    auto two = camsim::Simulator::FromEnvironment();
    ASSERT_EQ(two->Cameras().size(), 2u);
    EXPECT_NE(two->Find("board2"), nullptr);
    // Names are found whatever their case: the section was written as [usb1].
    EXPECT_NE(two->Find("USB1"), nullptr);
    // A listed section without a model gets K4712, not the K20946 of the unconfigured camera
    // above.
    EXPECT_EQ(two->Find("USB1")->Config().model, "K4712");

    Write("[usb0]\nwidth = wide\n");
    std::string err;
    // A file with an error gives a simulator without cameras instead of falling back to the
    // default one, and the message names the key.
    EXPECT_TRUE(camsim::Simulator::FromEnvironment(&err)->Cameras().empty());
    EXPECT_NE(err.find("width"), std::string::npos);
    setenv("VORN_CAMSIM", "/nonexistent/camsim.ini", 1);
    // Emptied so that the check below sees the message about the missing file and not the one
    // before.
    err.clear();
    EXPECT_TRUE(camsim::Simulator::FromEnvironment(&err)->Cameras().empty());
    EXPECT_FALSE(err.empty());
}

TEST_F(SimEnv, LogFileGetsOneLinePerRequestAndCommand) {
    setenv("VORN_CAMSIM_LOG", path.c_str(), 1);
    camsim::Simulator sim({camsim::DefaultCamera(camsim::Bus::Usb, 0)});
    sim.Attach();
    plat::Handle h = plat::OpenDevicePath(sim.Find("usb0")->Config().DevicePath());
    ASSERT_TRUE(plat::IsValid(h));
    // The two numbers are logged as little-endian bytes: 3000 is 0x0BB8, hence B8 0B 00 00.
    simtest::Ioctl(h, 0x222007, simtest::Le({1, 3000}), 4);
    const std::string cmd = "?CIF:CPN\r\n";
    simtest::Ioctl(h, 0x22004F, std::vector<std::uint8_t>(cmd.begin(), cmd.end()), 4);
    // Five zero bytes are not printable, so the CMD line shows them in hexadecimal, while the
    // command above is logged as text without its line end.
    simtest::Ioctl(h, 0x22004F, std::vector<std::uint8_t>(5, 0), 4);
    plat::CloseHandle(h);
    std::ifstream f(path);
    std::vector<std::string> lines;
    for (std::string l; std::getline(f, l);) lines.push_back(l);
    // The file and the log in memory must agree line by line.
    EXPECT_EQ(lines, sim.Log());
    const std::vector<std::string> want = {
        "usb0 REQ 0x00222007 SET_TIMEOUT in=01 00 00 00 B8 0B 00 00",
        "usb0 REQ 0x0022004F SIO_SEND in=3F 43 49 46 3A 43 50 4E 0D 0A",
        "usb0 CMD ?CIF:CPN",
        "usb0 REQ 0x0022004F SIO_SEND in=00 00 00 00 00",
        "usb0 CMD hex=00 00 00 00 00",
    };
    // Each line is looked up on its own, so other entries may stand between them, and their order
    // is not checked.
    for (const auto& w : want)
        EXPECT_NE(std::find(lines.begin(), lines.end(), w), lines.end()) << w;
}

TEST(SimComPort, BoardCommandChannelIsAPseudoTerminalBehindComN) {
    auto c = camsim::DefaultCamera(camsim::Bus::Board, 1);
    c.com = 6;
    camsim::Simulator sim({c});
    sim.Attach();
    // The port name works only while the simulator is attached, as the last check of this test
    // shows.
    plat::Handle port = plat::OpenComPort("COM6");
    ASSERT_TRUE(plat::IsValid(port)) << plat::GetLastError();
    ASSERT_TRUE(plat::SetCommState(port, {9600, 8, 0, 0}));
    ASSERT_TRUE(plat::SetCommTimeouts(port, {0, 0, 2000, 3, 100}));
    std::uint32_t done = 0;
    ASSERT_TRUE(plat::WriteFile(port, "?CIF:CPN\r\n", 10, &done));
    char buf[11] = {};
    // The answer is exactly 11 bytes long with its line end, so this read leaves nothing over for
    // the next one. It fills the buffer without a terminating zero, which is why the string is
    // built from the count.
    ASSERT_TRUE(plat::ReadFile(port, buf, 11, &done));
    EXPECT_EQ(std::string(buf, done), "CPN/K4712\r\n");
    ASSERT_TRUE(plat::WriteFile(port, std::string(5, '\0').data(), 5, &done));
    ASSERT_TRUE(plat::ReadFile(port, buf, 5, &done));
    // The length is given because the expected record contains zero bytes, at which a plain
    // literal would end.
    EXPECT_EQ(std::string(buf, done), std::string("\x02\x15\0\0\0", 5));
    // The board's own serial channel reaches the same camera and answers there.
    plat::Handle board = plat::OpenDevicePath("\\\\.\\brenhold_1");
    ASSERT_TRUE(plat::IsValid(board));
    std::string line = "?Z\r\n";
    simtest::Ioctl(board, 0x22004F, std::vector<std::uint8_t>(line.begin(), line.end()), 4);
    simtest::Reply r = simtest::Ioctl(board, 0x220057, {}, 4 + 16);
    // The first four output bytes precede the text and are included in the returned length, so the
    // text runs from offset 4 up to that length.
    EXPECT_EQ(std::string(r.out.begin() + 4, r.out.begin() + r.returned), "ERR000\r\n");
    plat::CloseHandle(board);
    plat::CloseHandle(port);
    // Both handles are closed before the simulator goes away.
    sim.Detach();
    EXPECT_EQ(plat::OpenComPort("COM6"), plat::kInvalidHandle);
}
