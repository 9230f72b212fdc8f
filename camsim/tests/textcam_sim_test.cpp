// Text cameras built from the simulator's INI file.
#include <gtest/gtest.h>

#include "camsim/camsim.h"
#include "camsim/textcam.h"

namespace camsim {
namespace {

// Parses INI text with two sections into camera configurations, builds a simulator from them and
// checks that usb0 answers text queries with its configured values, while board1, which sets only
// a model, answers with defaults.
TEST(TextCameraSimTest, CameraTypesComeFromTheIniFile) {
    const std::string ini =
        "[usb0]\n"
        "model = K21684\n"
        "text.com = FFT,2P,LS,LN,1,12B\n"
        "text.pxf.h = 0,2048,0\n"
        "text.bpf = LPB/F&N\n"
        "text.trigger = split\n"
        "text.state.?gan = 3\n"
        "[board1]\n"
        "model = K4712\n";
    std::vector<CameraConfig> configs;
    std::string error;
    ASSERT_TRUE(ParseConfig(ini, &configs, &error)) << error;
    Simulator sim(configs);

    auto usb = TextCameraOf(*sim.Find("usb0"));
    // An assertion that ends the test, since the lines after it call through the pointer.
    ASSERT_NE(usb, nullptr);
    EXPECT_EQ(usb->HandleLine("?CIF:CPN"), "CPN/K21684");
    EXPECT_EQ(usb->HandleLine("?COM"), "FFT,2P,LS,LN,1,12B");
    EXPECT_EQ(usb->HandleLine("?PXF:H"), "H/0,2048,0");
    EXPECT_EQ(usb->HandleLine("?BPF"), "LPB/F&N");
    // The INI key is written in lower case, yet the query ?GAN finds its value.
    EXPECT_EQ(usb->HandleLine("?GAN"), "3");
    EXPECT_EQ(usb->HandleLine("?TGM"), "INSH,P,S");
    EXPECT_EQ(usb->HandleLine("?USB"), "1");

    auto board = TextCameraOf(*sim.Find("board1"));
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(board->HandleLine("?USB"), "ERR001");  // not a USB camera
    EXPECT_EQ(board->HandleLine("?TGM"), "INSH,1000,P,0,S");
}

}  // namespace
}  // namespace camsim
