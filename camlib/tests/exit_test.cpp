// A program that ends with the camera still open (or a capture still running) and leaves the
// closing to the library's unload: the unload's measurement stop reaches the simulator that the
// platform attached for the life of the process, and the process exits cleanly.
#include <fstream>
#include <iterator>

#include "CamlibTestSupport.h"

namespace {

TEST(ProcessExit, ReturningFromMainWithTheCameraOpenExitsCleanly) {
    CTempFolders folders("camlib_exit");
    const std::string ini = (folders.Base() / "camsim.ini").string();
    // Frames stall, so that a capture is still running when the program returns from main.
    std::ofstream(ini) << "[usb0]\nprotocol=usbcam\nmodel=K4390-01\nserial=34Y01234\n"
                          "firmware=V1.23C_V4.56F\nsensor_id=12\nframes=stall\n";
    CScopedEnv config("VORN_CAMSIM", ini.c_str());
    CScopedEnv programFolder("VORN_PROGDIR", camtest::BinDir().c_str());
    for (const char* what : {"open", "capture"}) {
        const std::string errors = (folders.Base() / (std::string(what) + ".err")).string();
        EXPECT_EQ(camtest::RunProgramLoggingErrors({camtest::BinDir() + "/camlib_helper", "leave",
                                                    camtest::BinDir() + "/libVornUSB.so", what},
                                                   errors),
                  0)
            << what;
        std::ifstream in(errors);
        const std::string text((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        EXPECT_EQ(text, "") << what;
    }
}

}  // namespace
