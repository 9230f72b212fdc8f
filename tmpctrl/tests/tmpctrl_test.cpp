// The temperature control library over the camera control library of the same process: its
// initialisation, the pass-through exports, the PLT models and the set-point ramp.
#include <chrono>
#include <cmath>
#include <thread>

#include <camsim/iic.h>
#include <camsim/tempctl.h>

#include "CamlibTestSupport.h"
#include "VornTmpCtrl.h"

namespace tmpctrl_test {
using namespace camtest;

namespace {

struct TmpLib {
    void* handle = nullptr;
#define VORN_EXPORT(ordinal, name) decltype(&::name) name = nullptr;
#include "../src/Ordinals.inc"
#undef VORN_EXPORT
    TmpLib() {
        handle = dlopen((BinDir() + "/libVornTmpCtrl.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) return;
#define VORN_EXPORT(ordinal, name) name = reinterpret_cast<decltype(name)>(dlsym(handle, #name));
#include "../src/Ordinals.inc"
#undef VORN_EXPORT
    }
};

TmpLib& Tmp() {
    static TmpLib* lib = new TmpLib;
    return *lib;
}

// The set-point that potentiometer code `code3` gives with register 2 at 255 (no tolerances).
int SetpointOf(int code3) {
    const double r = 50.0 * 1 / 256 + 0.075 + 50.0 * code3 / 256 + 0.075;
    return static_cast<int>(std::lround(1 / (std::log(r / 9) / 3350 + 1.0 / 298) - 273));
}

class TmpCtrl : public CamlibTest {
protected:
    void SetUp() override {
        CamlibTest::SetUp();
        ASSERT_NE(Tmp().handle, nullptr);
        // The program folder holds the camera library the program itself loaded.
        std::filesystem::create_symlink(BinDir() + "/libVornUSB.so",
                                        folders_->Prog() / "libVornUSB.so");
    }
    void TearDown() override {
        Tmp().VornTmpCtrlUninitialize();
        plat::SetBuiltinLibraryAvailable("VornUSB", true);
        CamlibTest::TearDown();
    }
    // The program's own camera: initialised and opened through libVornUSB.so, with on-board
    // cooling whose thermal model runs on the test's clock.
    void OpenProgramCamera(std::map<std::string, std::string> keys = {}) {
        ASSERT_EQ(Lib().VornInitialize(), 1);
        keys["cooling"] = "iic";
        OpenCamera(keys);
        auto cooling = camsim::CoolingOf(Cam());
        cooling->SetTimeSource([this] { return clock_.m_now.load() / 1000.0; });
        cooling->Model().coolTau = 4.0;  // a sensor that follows within seconds
        Bus().ClearTransfers();
    }
    camsim::IicBus& Bus() { return *camsim::CoolingOf(Cam())->Iic(); }
    bool CoolingOn() { return (Bus().Latch() & 0x20) == 0; }
    std::vector<int> SetPoints() {
        std::vector<int> out;
        for (const auto& t : Bus().Transfers())
            if (t.address == 0x58 && t.bytes[0] == 3) out.push_back(SetpointOf(t.bytes[1]));
        return out;
    }
    // Waits (real time) until `done` holds; false after 20 s.
    template <class F>
    static bool Eventually(F done) {
        for (int i = 0; i < 2000; ++i) {
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return done();
    }
};

}  // namespace

TEST_F(TmpCtrl, InitialiseOnceAndExportsBeforeIt) {
    auto& T = Tmp();
    // The library lives as long as the program: the last error is what an earlier test left.
    const int lastError = T.VornTmpCtrlGetLastError();
    int v = 7;
    EXPECT_EQ(T.VornTmpCtrlGetCoolingControl(&v), 0);
    EXPECT_EQ(T.VornTmpCtrlSetCoolingTemperature(-10), 0);
    EXPECT_EQ(T.VornTmpCtrlGetLastError(), lastError);  // left unchanged
    ASSERT_EQ(T.VornTmpCtrlInitialize(), 1);
    EXPECT_EQ(T.VornTmpCtrlInitialize(), 0);
    EXPECT_EQ(T.VornTmpCtrlGetLastError(), CAMERR_IN_USE);
    EXPECT_EQ(RunProgram({BinDir() + "/camlib_helper", "init", BinDir() + "/libVornTmpCtrl.so",
                          "VornTmpCtrlInitialize", "VornTmpCtrlGetLastError"}),
              CAMERR_IN_USE);
    EXPECT_EQ(T.VornTmpCtrlUninitialize(), 1);
    EXPECT_EQ(T.VornTmpCtrlInitialize(), 1);
}

TEST_F(TmpCtrl, MissingCameraLibraryOrEntryPoint) {
    auto& T = Tmp();
    // A camera library without all the entry points (first: a path once loaded stays bound to
    // the library it named).
    std::filesystem::remove(folders_->Prog() / "libVornUSB.so");
    std::filesystem::create_symlink(BinDir() + "/partial/libVornUSB.so",
                                    folders_->Prog() / "libVornUSB.so");
    EXPECT_EQ(T.VornTmpCtrlInitialize(), 0);
    EXPECT_EQ(T.VornTmpCtrlGetLastError(), CAMERR_NOT_FOUND);
    std::filesystem::remove(folders_->Prog() / "libVornUSB.so");
    std::filesystem::create_symlink(BinDir() + "/libVornUSB.so",
                                    folders_->Prog() / "libVornUSB.so");

    plat::SetBuiltinLibraryAvailable("VornUSB", false);
    EXPECT_EQ(T.VornTmpCtrlInitialize(), 0);
    EXPECT_EQ(T.VornTmpCtrlGetLastError(), CAMERR_NOT_FOUND);
    plat::SetBuiltinLibraryAvailable("VornUSB", true);
    ASSERT_EQ(T.VornTmpCtrlInitialize(), 1);  // nothing was held
}

TEST_F(TmpCtrl, SetPointAndStatusFollowTheSwitch) {
    auto& T = Tmp();
    OpenProgramCamera();
    ASSERT_EQ(T.VornTmpCtrlInitialize(), 1);
    int v = 0;
    ASSERT_EQ(T.VornTmpCtrlSetCoolingTemperature(-10), 1);
    ASSERT_EQ(T.VornTmpCtrlGetCoolingTemperature(&v), 1);
    EXPECT_EQ(v, -10);
    EXPECT_EQ(T.VornTmpCtrlGetCoolingStatus(&v), 0);
    EXPECT_EQ(T.VornTmpCtrlGetLastError(), CAMERR_COOLING_OFF);
    ASSERT_EQ(T.VornTmpCtrlGetThermistorStatus(&v), 1);
    EXPECT_EQ(v, 0);
    double d = 0;
    ASSERT_EQ(T.VornTmpCtrlGetCoolingTemperatureCurrentD(&d), 1);
    EXPECT_NEAR(d, 25.0, 0.2);
    ASSERT_EQ(T.VornTmpCtrlGetCoolingTemperatureCurrent(&v), 1);
    EXPECT_EQ(v, 25);
    ASSERT_EQ(T.VornTmpCtrlSaveCoolingTemperature(), 1);

    ASSERT_EQ(Lib().VornSetCoolingControl(1), 1);  // switched on elsewhere
    EXPECT_EQ(T.VornTmpCtrlSetCoolingTemperature(0), 0);
    EXPECT_EQ(T.VornTmpCtrlGetLastError(), CAMERR_COOLING_ON);
    EXPECT_EQ(T.VornTmpCtrlLoadCoolingTemperature(), 0);
    EXPECT_EQ(T.VornTmpCtrlGetLastError(), CAMERR_COOLING_ON);
    ASSERT_EQ(T.VornTmpCtrlGetCoolingStatus(&v), 1);
    EXPECT_EQ(T.VornTmpCtrlGetCoolingControl(nullptr), 0);
    EXPECT_EQ(T.VornTmpCtrlGetLastError(), CAMERR_BAD_ARGUMENT);
}

TEST_F(TmpCtrl, PltModelsUseTheirSwitch) {
    auto& T = Tmp();
    OpenProgramCamera({{"model", "K22031"}});
    ASSERT_EQ(T.VornTmpCtrlInitialize(), 1);
    sim_->ClearLog();
    ASSERT_EQ(T.VornTmpCtrlSetCoolingControl(1), 1);
    bool sent = false;
    for (const std::string& c : Commands()) sent = sent || c.rfind("03 25 01", 0) == 0;
    EXPECT_TRUE(sent);
    EXPECT_TRUE(SetPoints().empty());  // no ramp
    EXPECT_FALSE(CoolingOn());
    int on = 0;
    ASSERT_EQ(T.VornTmpCtrlGetCoolingControl(&on), 1);
    EXPECT_EQ(on, 1);
    ASSERT_EQ(T.VornTmpCtrlSetCoolingControl(5), 1);  // only 1 switches on
    ASSERT_EQ(T.VornTmpCtrlGetCoolingControl(&on), 1);
    EXPECT_EQ(on, 0);
}

TEST_F(TmpCtrl, RampMovesTheSetPointOneDegreeAtATime) {
    auto& T = Tmp();
    OpenProgramCamera();
    ASSERT_EQ(T.VornTmpCtrlInitialize(), 1);
    ASSERT_EQ(T.VornTmpCtrlSetCoolingTemperature(-10), 1);
    Bus().ClearTransfers();
    ASSERT_EQ(T.VornTmpCtrlSetCoolingControl(1), 1) << T.VornTmpCtrlGetLastError();
    EXPECT_TRUE(CoolingOn());
    int v = 0;
    ASSERT_EQ(T.VornTmpCtrlGetCoolingTemperature(&v), 1);
    EXPECT_EQ(v, -10);                                // the target while the ramp runs
    EXPECT_EQ(T.VornTmpCtrlSetCoolingControl(1), 1);  // already running
    ASSERT_TRUE(Eventually([&] {
        auto s = SetPoints();
        return !s.empty() && s.back() == -10;
    }));
    ASSERT_EQ(T.VornTmpCtrlSetCoolingControl(0), 1);
    EXPECT_FALSE(CoolingOn());
    std::vector<int> expected;
    for (int a = 25; a >= -10; --a) expected.push_back(a);
    expected.push_back(-10);  // the closing steps set the target again
    EXPECT_EQ(SetPoints(), expected);
    ASSERT_EQ(Lib().VornGetCoolingTemperature(&v), 1);
    EXPECT_EQ(v, -10);
}

TEST_F(TmpCtrl, FailedReadingsEndTheRampWithTheCoolingOff) {
    auto& T = Tmp();
    OpenProgramCamera();
    ASSERT_EQ(T.VornTmpCtrlInitialize(), 1);
    ASSERT_EQ(T.VornTmpCtrlSetCoolingTemperature(-10), 1);

    // (a) the ramp cannot start: the start fails with the camera library's error.
    Engine().SetFault(166, camsim::BinFault::Nak);
    EXPECT_EQ(T.VornTmpCtrlSetCoolingControl(1), 0);
    EXPECT_EQ(T.VornTmpCtrlGetLastError(), CAMERR_NOT_OPEN);
    EXPECT_FALSE(CoolingOn());

    // A reading fails mid-ramp: the thread ends through its closing steps.
    Engine().ClearFaults();
    ASSERT_EQ(T.VornTmpCtrlSetCoolingControl(1), 1);
    ASSERT_TRUE(Eventually([&] { return SetPoints().size() >= 4; }));
    Engine().SetFault(166, camsim::BinFault::Nak);
    ASSERT_TRUE(Eventually([&] { return !CoolingOn(); }));
    ASSERT_TRUE(Eventually([&] {
        auto s = SetPoints();
        return !s.empty() && s.back() == -10;
    }));

    // (b) a start while the ended thread is held starts a new ramp.
    Engine().ClearFaults();
    ASSERT_EQ(T.VornTmpCtrlSetCoolingControl(1), 1);
    EXPECT_TRUE(CoolingOn());
    // (c) the stop reports success with the cooling off.
    ASSERT_EQ(T.VornTmpCtrlSetCoolingControl(0), 1);
    EXPECT_FALSE(CoolingOn());
}

TEST_F(TmpCtrl, UninitialiseEndsARunningRamp) {
    auto& T = Tmp();
    OpenProgramCamera();
    ASSERT_EQ(T.VornTmpCtrlInitialize(), 1);
    ASSERT_EQ(T.VornTmpCtrlSetCoolingTemperature(-10), 1);
    ASSERT_EQ(T.VornTmpCtrlSetCoolingControl(1), 1);
    ASSERT_TRUE(Eventually([&] { return SetPoints().size() >= 3; }));
    ASSERT_EQ(T.VornTmpCtrlUninitialize(), 1);
    EXPECT_FALSE(CoolingOn());
    EXPECT_EQ(SetPoints().back(), -10);
    int on = 1;
    EXPECT_EQ(T.VornTmpCtrlGetCoolingControl(&on), 0);  // no longer initialised
}

}  // namespace tmpctrl_test
