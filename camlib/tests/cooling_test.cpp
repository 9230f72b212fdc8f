// Cooling: the control register, the set-point sequences on the on-board chips under the
// cooling mutex, the readings and their conversions.
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include <camsim/iic.h>
#include <camsim/tempctl.h>

#include "CamlibTestSupport.h"

namespace cooling_test {
using namespace camtest;

namespace {

using Transfer = std::pair<int, std::vector<int>>;  // address, the four bytes

// Fixture for the cooling tests. A test either lets the simulated two-wire bus answer and inspects
// its transfer log, or replaces the answers for one command code with a handler: 40 carries a bus
// exchange, 166 an A/D reading. Handlers take `mutex_` around `written_` and `control_`, and
// Written() takes it too, so the list can be read while the simulator may be calling the handler.
class Cooling : public CamlibTest {
protected:
    // With `initialize`, VornInitialize comes first (it is refused while a device is open).
    void OpenCooled(std::map<std::string, std::string> keys = {}, bool initialize = false) {
        if (initialize) {
            ASSERT_EQ(Lib().VornInitialize(), 1);
        }
        // Set on the by-value copy, so the caller's map stays as it was and a "cooling" entry
        // passed in is overridden.
        keys["cooling"] = "iic";
        OpenCamera(keys);
        // Drops whatever the open itself sent to the chips, so that index 0 of Transfers() is the
        // first transfer of the call under test.
        Bus().ClearTransfers();
    }
    // Dereferences without a check: valid only once a camera simulated with cooling=iic is
    // attached.
    camsim::IicBus& Bus() { return *camsim::CoolingOf(Cam())->Iic(); }
    std::vector<Transfer> Transfers() {
        std::vector<Transfer> out;
        for (const auto& t : Bus().Transfers())
            out.push_back({t.address, {t.bytes[0], t.bytes[1], t.bytes[2], t.bytes[3]}});
        return out;
    }
    // The camera answers reads of the control register with `value` and keeps the writes.
    void FakeControlRegister(std::uint8_t value) {
        control_ = value;
        // Bytes 2 to 6 of the request are the address and four data bytes, and the reply has the
        // same layout. Address 0x41 reads the chip that 0x40 writes. A write is recorded and
        // echoed but does not change `control_`, so the next read still returns the value given
        // here.
        Engine().SetCodeHandler(40, [this](const std::uint8_t* r, std::size_t) {
            std::lock_guard lock(mutex_);
            if (r[2] == 0x40) written_.push_back(r[3]);
            const std::uint8_t reply0 = r[2] == 0x41 ? control_ : r[3];
            return std::optional<std::vector<std::uint8_t>>(
                std::vector<std::uint8_t>{7, 6, r[2], reply0, r[4], r[5], r[6]});
        });
    }
    // Pins the codes the camera's A/D channels answer (command 166, channel = w1).
    void PinCodes(std::map<int, int> codes) {
        // The map is captured by copy because the handler outlives this call.
        Engine().SetCodeHandler(166, [codes](const std::uint8_t* r, std::size_t) {
            const int channel = r[2] | r[3] << 8;
            const auto it = codes.find(channel);
            // A channel that was not pinned answers code 0 instead of failing.
            const int code = it == codes.end() ? 0 : it->second;
            // The 12-bit code is split: the low eight bits go into the fifth byte, the high four
            // share the sixth with the channel. Code 1800 (0x708) on channel 1 gives 0x08, 0x17.
            return std::optional<std::vector<std::uint8_t>>(
                std::vector<std::uint8_t>{6, 6, r[2], r[3], std::uint8_t(code & 0xFF),
                                          std::uint8_t((channel << 4) | (code >> 8))});
        });
    }
    std::vector<int> Written() {
        std::lock_guard lock(mutex_);
        return written_;
    }

    std::mutex mutex_;
    std::uint8_t control_ = 0;
    std::vector<int> written_;
};

// Whether thread `tid` of this process is asleep in a timed sleep (nanosleep, clock_nanosleep).
bool SleepsNow(int tid) {
    // Zero means that the thread has not stored its id yet.
    if (tid == 0) return false;
    // The kernel's file starts with the number of the system call a blocked thread is in. For a
    // running thread it holds a word instead, so the extraction fails and the answer is false.
    std::ifstream syscall("/proc/self/task/" + std::to_string(tid) + "/syscall");
    long number = -1;
    return syscall >> number && (number == SYS_nanosleep || number == SYS_clock_nanosleep);
}

double FormulaA(int code) {
    const double v = code * 2.5 / 4095;
    return 1 / (std::log(10 / (2.5 / v - 1)) / 3450 + 1.0 / 298) - 273;
}
// The same equation for the 8-bit converter. It has a usable logarithm only for codes 1 to 199: at
// 200 the factor in the brackets reaches zero, and above that it is negative. Code 100 gives about
// 72.8 degrees, code 40 about 35.4.
double FormulaC(int code) {
    return 1 / (std::log((1 / (0.005 * code) - 1) * 0.16) / 3950 + 1.0 / 298) - 273;
}

}  // namespace

// Checks how single bits of the control register are decoded. Bit 0x20 set means cooling off. The
// low two bits give the status: 3 is 2, 1 is 1, 0 is 0. For the thermistor, a clear 0x04 gives 1,
// otherwise a clear 0x08 gives 2, and both set give 0; so 0x14 reads as on, status 0, thermistor
// 2.
TEST_F(Cooling, ControlRegisterTables) {
    OpenCamera();
    int v = -1;
    FakeControlRegister(0x3F);
    ASSERT_EQ(Lib().VornSetCoolingControl(1), 1);
    EXPECT_EQ(Written(), std::vector<int>{0x1F});
    // The fake still reads 0x3F, not the 0x1F just written, so switching off sets bit 0x20 in a
    // value that already has it and writes 0x3F.
    ASSERT_EQ(Lib().VornSetCoolingControl(0), 1);
    EXPECT_EQ(Written(), (std::vector<int>{0x1F, 0x3F}));
    EXPECT_EQ(Lib().VornSetCoolingControl(2), 0);
    EXPECT_EQ(Lib().VornGetLastError(), CAMERR_BAD_ARGUMENT);
    const struct {
        std::uint8_t reg;
        int on, status, thermistor;
    } table[] = {{0x1F, 1, 2, 0}, {0x3F, 0, 2, 0}, {0x13, 1, 2, 1}, {0x11, 1, 1, 1},
                 {0x18, 1, 0, 1}, {0x14, 1, 0, 2}, {0x1C, 1, 0, 0}, {0x10, 1, 0, 1}};
    for (const auto& row : table) {
        FakeControlRegister(row.reg);
        ASSERT_EQ(Lib().VornGetCoolingControl(&v), 1);
        EXPECT_EQ(v, row.on) << int(row.reg);
        ASSERT_EQ(Lib().VornGetCoolingStatus(&v), 1);
        EXPECT_EQ(v, row.status) << int(row.reg);
        ASSERT_EQ(Lib().VornGetThermistorStatus(&v), 1);
        EXPECT_EQ(v, row.thermistor) << int(row.reg);
    }
    Engine().SetCodeHandler(40, nullptr);  // no chip answers
    EXPECT_EQ(Lib().VornGetCoolingStatus(&v), 0);
    EXPECT_EQ(Lib().VornGetLastError(), CAMERR_NOT_OPEN);
    // Even with no chip answering, a null pointer is reported as a bad argument and not as "not
    // open".
    EXPECT_EQ(Lib().VornGetCoolingControl(nullptr), 0);
    EXPECT_EQ(Lib().VornGetLastError(), CAMERR_BAD_ARGUMENT);
}

TEST_F(Cooling, SetPointSequenceAndTolerances) {
    Attach({UsbCam(0, {{"cooling", "iic"}})});
    // The deviations are in place before the open, so that the set points below have to come out
    // right in spite of them.
    Bus().SetTolerance(2, 5.0);
    Bus().SetTolerance(3, -3.0);
    ASSERT_EQ(Lib().VornOpen(), 1);
    Bus().Exchange(0x40, {0xBF, 0, 0, 0});  // cooling off, write enable low
    Bus().ClearTransfers();
    sim_->ClearLog();

    EXPECT_EQ(Lib().VornSetCoolingTemperature(-5), 0);  // no cooling mutex yet
    EXPECT_EQ(Lib().VornGetLastError(), CAMERR_NOT_OPEN);
    EXPECT_TRUE(Commands().empty());
    ASSERT_EQ(Lib().VornClose(), 1);
    ASSERT_EQ(Lib().VornInitialize(), 1);
    ASSERT_EQ(Lib().VornOpen(), 1);
    Bus().ClearTransfers();
    sim_->ClearLog();
    // The nearest values outside the range; the loop below covers both of its ends, -10 and 40. A
    // refusal must come before any command is sent.
    for (int refused : {41, -11}) {
        EXPECT_EQ(Lib().VornSetCoolingTemperature(refused), 0);
        EXPECT_EQ(Lib().VornGetLastError(), CAMERR_BAD_ARGUMENT);
    }
    EXPECT_TRUE(Commands().empty());

    for (int degrees : {-10, -5, 0, 20, 40}) {
        Bus().ClearTransfers();
        ASSERT_EQ(Lib().VornSetCoolingTemperature(degrees), 1) << Lib().VornGetLastError();
        // The sequence reads the control register (0xBF), raises bit 0x40 to get 0xFF, writes the
        // two potentiometer channels and puts 0xBF back. The bit is raised only while the
        // potentiometer at 0x58 is being written.
        const auto t = Transfers();
        ASSERT_EQ(t.size(), 5u);
        EXPECT_EQ(t[0], (Transfer{0x41, {0, 0, 0, 0}}));
        EXPECT_EQ(t[1], (Transfer{0x40, {0xFF, 0, 0, 0}}));
        EXPECT_EQ(t[2], (Transfer{0x58, {2, 255, 0, 0}}));
        // The value byte of channel 3 depends on the tolerances, so it is not compared; its effect
        // is checked through the resulting set point.
        EXPECT_EQ(t[3].first, 0x58);
        EXPECT_EQ(t[3].second[0], 3);
        EXPECT_EQ(t[4], (Transfer{0x40, {0xBF, 0, 0, 0}}));
        EXPECT_NEAR(Bus().SetpointC(), degrees, 0.5);
        // 99 is no valid set point, so a getter that leaves its output alone is noticed.
        int read = 99;
        ASSERT_EQ(Lib().VornGetCoolingTemperature(&read), 1);
        EXPECT_EQ(read, degrees);
    }
}

TEST_F(Cooling, LoadAndSaveRunUnderTheWriteEnable) {
    OpenCooled();
    EXPECT_EQ(Lib().VornLoadCoolingTemperature(), 0);
    EXPECT_EQ(Lib().VornGetLastError(), CAMERR_NOT_OPEN);
    // VornInitialize has to precede the open, so the test starts over with a fresh fixture instead
    // of going on with the open camera.
    TearDown();
    SetUp();
    OpenCooled({}, true);
    Bus().Exchange(0x40, {0xBF, 0, 0, 0});
    Bus().ClearTransfers();
    ASSERT_EQ(Lib().VornSaveCoolingTemperature(), 1);
    ASSERT_EQ(Lib().VornLoadCoolingTemperature(), 1);
    // Each call brackets its own two commands with the write enable, giving five transfers for the
    // save and then five for the load. The command byte joins the operation with channel 2 or 3:
    // 0x90 for the save, 0x88 for the load.
    EXPECT_EQ(Transfers(), (std::vector<Transfer>{{0x41, {0, 0, 0, 0}},
                                                  {0x40, {0xFF, 0, 0, 0}},
                                                  {0x58, {0x92, 0, 0, 0}},
                                                  {0x58, {0x93, 0, 0, 0}},
                                                  {0x40, {0xBF, 0, 0, 0}},
                                                  {0x41, {0, 0, 0, 0}},
                                                  {0x40, {0xFF, 0, 0, 0}},
                                                  {0x58, {0x8A, 0, 0, 0}},
                                                  {0x58, {0x8B, 0, 0, 0}},
                                                  {0x40, {0xBF, 0, 0, 0}}}));
}

TEST_F(Cooling, FailedSequenceDoesNotLeaveTheWriteEnableRaised) {
    OpenCooled({}, true);
    // Starts with bit 0x40 low, so a high bit at the end can only have been left by the failed
    // call.
    Bus().Exchange(0x40, {0xBF, 0, 0, 0});
    // The potentiometer refuses its restore: the control register is written back anyway.
    Engine().SetCodeHandler(
        40, [this](const std::uint8_t* r, std::size_t) -> std::optional<std::vector<std::uint8_t>> {
            // Only the potentiometer fails. Other exchanges go on to the simulated bus, so its
            // latch shows what the library really wrote last.
            if (r[2] == 0x58) return std::nullopt;
            auto reply = Bus().Exchange(r[2], {r[3], r[4], r[5], r[6]});
            if (!reply) return std::nullopt;
            return std::vector<std::uint8_t>{7,           6,           r[2],       (*reply)[0],
                                             (*reply)[1], (*reply)[2], (*reply)[3]};
        });
    EXPECT_EQ(Lib().VornLoadCoolingTemperature(), 0);
    EXPECT_EQ(Lib().VornGetLastError(), CAMERR_FAILED);
    EXPECT_EQ(Bus().Latch() & 0x40, 0);
}

TEST_F(Cooling, ReadingsBySensorType) {
    // Formula A for the area types.
    OpenCooled({{"sensor_id", "0"}});
    int degrees = 0, tenths = 0;
    double exact = 0;
    PinCodes({{1, 1800}});
    ASSERT_EQ(Lib().VornGetCoolingTemperatureCurrentD(&exact), 1);
    EXPECT_NEAR(exact, FormulaA(1800), 1e-9);
    int code = -1;
    // Codes are tried from the warm end and one step here is about 0.02 degrees, so the first hit
    // lies just below -10.66. Truncation toward zero then gives -10 and -106, where rounding would
    // give -11 and -107.
    for (int c = 1; c < 4095 && code < 0; ++c) {
        const double t = FormulaA(c);
        if (t > -10.74 && t < -10.66) code = c;
    }
    ASSERT_GT(code, 0);
    PinCodes({{1, code}});
    ASSERT_EQ(Lib().VornGetCoolingTemperatureCurrent(&degrees), 1);
    ASSERT_EQ(Lib().VornGetCoolingTemperatureCurrentDetail(&tenths), 1);
    EXPECT_EQ(degrees, -10);
    EXPECT_EQ(tenths, -106);
    // Code 0 counts as a successful reading of 0.0, unlike the saturated code below, which fails.
    PinCodes({{1, 0}});
    ASSERT_EQ(Lib().VornGetCoolingTemperatureCurrentD(&exact), 1);
    EXPECT_EQ(exact, 0.0);
    PinCodes({{1, 4095}});  // saturated: no temperature
    EXPECT_EQ(Lib().VornGetCoolingTemperatureCurrent(&degrees), 0);
    EXPECT_EQ(Lib().VornGetLastError(), CAMERR_FAILED);
    EXPECT_EQ(Lib().VornGetCoolingTemperatureCurrentD(nullptr), 0);
    EXPECT_EQ(Lib().VornGetLastError(), CAMERR_BAD_ARGUMENT);

    // Formula C on the 8-bit converter for types 26 to 29.
    TearDown();
    SetUp();
    OpenCooled({{"sensor_id", "27"}});
    // Codes 0, 200 and 255 lie outside the usable range of formula C and must read as 0.0, not as
    // infinity or NaN.
    for (auto [adc, expected] :
         {std::pair{0, 0.0}, {200, 0.0}, {255, 0.0}, {100, FormulaC(100)}, {40, FormulaC(40)}}) {
        Bus().SetAdc8(6, static_cast<std::uint8_t>(adc));
        ASSERT_EQ(Lib().VornGetCoolingTemperatureCurrentD(&exact), 1);
        EXPECT_NEAR(exact, expected, 1e-9) << adc;
    }

    // The 12-bit converter item for every other type: the camera's own conversion inverted.
    TearDown();
    SetUp();
    OpenCooled({{"sensor_id", "12"}});
    for (double t : {-10.0, 0.0, 25.0}) {
        PinCodes({{1, camsim::TemperatureToCode(t)}});
        ASSERT_EQ(Lib().VornGetCoolingTemperatureCurrentD(&exact), 1);
        // The simulator's code is a whole number, so the way back is only approximate.
        EXPECT_NEAR(exact, t, 0.1);
    }
    // Channel 1 carries the temperature and channel 2 the current. Both current getters report the
    // simulated 1.2 as the whole number 1.
    PinCodes({{1, 1234}, {2, camsim::TecCurrentToCode(1.2)}});
    int current = -1;
    ASSERT_EQ(Lib().VornGetCoolingControlConsumptionCurrent(&current), 1);
    EXPECT_EQ(current, 1);
    // Reset, so that the second getter cannot pass on the first one's result.
    current = -1;
    ASSERT_EQ(Lib().VornGetPeltierConsumptionCurrent(&current), 1);
    EXPECT_EQ(current, 1);
    // This call returns the raw code without conversion; index 0 is answered from channel 1.
    ASSERT_EQ(Lib().VornGetCurrentTemperature(0, &code), 1);
    EXPECT_EQ(code, 1234);
    EXPECT_EQ(Lib().VornGetCurrentTemperature(3, &code), 0);
    EXPECT_EQ(Lib().VornGetLastError(), CAMERR_NOT_OPEN);
    int step = 0, period = 0, reserve = 0;
    ASSERT_EQ(Lib().VornGetCoolingCondition(&step, &period, &reserve), 1);
    EXPECT_EQ(std::vector<int>({step, period, reserve}), std::vector<int>({1, 1, 1}));
}

TEST_F(Cooling, SwitchWaitsForASetPointSequence) {
    OpenCooled({}, true);
    Bus().Exchange(0x40, {0xBF, 0, 0, 0});
    Bus().ClearTransfers();
    std::thread switcher;
    std::atomic<bool> started{false};
    Engine().SetCodeHandler(
        40, [&](const std::uint8_t* r, std::size_t) -> std::optional<std::vector<std::uint8_t>> {
            // The first write with bit 0x40 set is the start of the sequence, so the switching
            // thread begins in the middle of it. `exchange` is reached only for such writes and
            // lets just one thread start.
            if (r[2] == 0x40 && (r[3] & 0x40) && !started.exchange(true))
                switcher = std::thread([] { EXPECT_EQ(Lib().VornSetCoolingControl(1), 1); });
            auto reply = Bus().Exchange(r[2], {r[3], r[4], r[5], r[6]});
            if (!reply) return std::nullopt;
            return std::vector<std::uint8_t>{7,           6,           r[2],       (*reply)[0],
                                             (*reply)[1], (*reply)[2], (*reply)[3]};
        });
    ASSERT_EQ(Lib().VornSetCoolingTemperature(-5), 1);
    // Must precede the join: joining a thread that was never started throws.
    ASSERT_TRUE(started.load());
    switcher.join();
    const auto t = Transfers();
    ASSERT_EQ(t.size(), 7u);
    EXPECT_EQ(t[4], (Transfer{0x40, {0xBF, 0, 0, 0}}));  // the sequence ends first
    EXPECT_EQ(t[5].first, 0x41);                         // then the switch reads
    // 0xBF with bit 0x20 cleared. Had the switch read in the middle of the sequence, it would have
    // seen 0xFF and written 0xDF, and the sequence's closing 0xBF would have turned cooling off
    // again.
    EXPECT_EQ(t[6], (Transfer{0x40, {0x9F, 0, 0, 0}}));
    EXPECT_EQ(Bus().Latch() & 0x60, 0);  // cooling on, write enable low
}

// While another process owns the cooling mutex, a set point waits for it: nothing of its
// sequence reaches the camera before that process lets go, and the whole sequence follows.
TEST_F(Cooling, AnotherProcessHoldingTheMutexDelaysASetPoint) {
    OpenCooled({}, true);
    // Two files serve as signals between the processes: the helper's `ready` file shows that it
    // owns the mutex, and the `release` file lets it go.
    const std::string ready = (folders_->Base() / "held").string();
    const std::string release = (folders_->Base() / "release").string();
    const std::string helper = BinDir() + "/camlib_helper";
    // Ends the wait below if the helper exits without ever creating its file.
    std::atomic<bool> holderEnded{false};
    std::thread holder([&] {
        EXPECT_EQ(RunProgram({helper, "hold", "VORN_PCF8574", ready, release}), 0);
        holderEnded = true;
    });
    // Has to run on every way out of the test, because destroying a thread that is still joinable
    // terminates the program.
    const auto letGo = [&] {
        std::ofstream(release) << "go";
        holder.join();
    };
    while (!std::filesystem::exists(ready) && !holderEnded)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!std::filesystem::exists(ready)) {
        letGo();
        FAIL() << "the other process never owned the mutex";
    }
    std::atomic<int> caller{0};
    std::atomic<bool> done{false};
    std::thread setPoint([&] {
        caller = static_cast<int>(::gettid());
        EXPECT_EQ(Lib().VornSetCoolingTemperature(-5), 1);
        done = true;
    });
    // The call is waiting once its thread sleeps between its tries at the mutex (or it is over).
    while (!done && !SleepsNow(caller)) std::this_thread::yield();
    // Checks that do not return, since the helper must still be released and both threads joined.
    EXPECT_FALSE(done) << "the set point did not wait for the other process";
    EXPECT_TRUE(Transfers().empty()) << "the camera was written while another process owned "
                                        "the mutex";
    letGo();
    setPoint.join();
    const auto t = Transfers();
    ASSERT_EQ(t.size(), 5u);
    // The register's starting value is not set in this test, so only the addresses of its
    // transfers are compared.
    EXPECT_EQ(t[0].first, 0x41);  // the control register read, write-enabled
    EXPECT_EQ(t[1].first, 0x40);
    EXPECT_EQ(t[2], (Transfer{0x58, {2, 255, 0, 0}}));  // the set point
    EXPECT_EQ(t[3].first, 0x58);
    EXPECT_EQ(t[4].first, 0x40);  // and written back
}

// Before the first open the chips are not set up: every cooling call fails with "not open" and
// nothing reaches the camera.
TEST_F(Cooling, CoolingCallsBeforeTheFirstOpenStoreNotOpen) {
    Attach({UsbCam(0, {{"cooling", "iic"}})});
    // With the mutex created, the "not open" below can come only from the chips not being set up.
    ASSERT_EQ(Lib().VornInitialize(), 1);
    sim_->ClearLog();
    const std::pair<const char*, std::function<int()>> calls[] = {
        {"SetCoolingControl", [] { return Lib().VornSetCoolingControl(1); }},
        {"SetCoolingTemperature", [] { return Lib().VornSetCoolingTemperature(20); }},
        {"LoadCoolingTemperature", [] { return Lib().VornLoadCoolingTemperature(); }},
        {"SaveCoolingTemperature", [] { return Lib().VornSaveCoolingTemperature(); }},
        {"GetCoolingControl",
         [] {
             int on = 0;
             return Lib().VornGetCoolingControl(&on);
         }},
    };
    for (const auto& [name, call] : calls) {
        // A code no cooling call stores, so that an unchanged last error shows.
        Lib().VornGetCaptureBytes(nullptr);
        ASSERT_EQ(Lib().VornGetLastError(), CAMERR_BAD_ARGUMENT) << name;
        EXPECT_EQ(call(), 0) << name;
        EXPECT_EQ(Lib().VornGetLastError(), CAMERR_NOT_OPEN) << name;
    }
    EXPECT_TRUE(Commands().empty());
}

}  // namespace cooling_test
