// Fuzz target of the device object's reply parsing, against the simulated camera and the real
// command library. Input: byte 0 picks the camera type the command library holds; the rest,
// split at LF, are the camera's replies to the next command lines, in order (each sent with
// CR LF; once they run out the simulated camera answers as usual). The typed queries, the image
// format, the transfer frequencies and the on-board chip readings run over them; the format and
// the frequencies must come out sound or be refused.
#include "fuzz_check.h"
#include "MessageService.h"
#include "VornDevice.h"
#include "camsim/camsim.h"
#include "test_support.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace {

const int kTypes[] = {0x101, 0x1001, 0x2002, 0x2003, 0x2005, 0x20006, 0x20007, 0x20009, 0x20010};

void Check(bool ok, const char* what) { FuzzCheck(ok, "replies fuzz", what); }

// Boxes are answered and forgotten: a fuzz run shows thousands.
class CQuietMessages final : public IMessageService {
public:
    int MessageBox(const std::string&, const std::string&, unsigned int type) override {
        return DefaultButtonFor(type);
    }
};

struct Harness {
    CTempFolders folders{"replies_fuzz", true};
    CFakeClock clock;
    CQuietMessages boxes;
    camsim::Simulator sim;
    camsim::Camera* camera = nullptr;
    CVornDevice* device = nullptr;
    std::mutex mutex;
    std::deque<std::string> replies;

    Harness() {
        SetMessageService(&boxes);
        sim.SetClock(&clock);
        camsim::CameraConfig config = camsim::DefaultCamera(camsim::Bus::Usb, 0);
        config.Apply("model", "K4712");
        camera = &sim.AddCamera(config);
        camera->AddLineHandler([this](const std::string&) -> std::optional<std::string> {
            std::lock_guard<std::mutex> lock(mutex);
            if (replies.empty()) return std::nullopt;
            std::string reply = replies.front() + "\r\n";
            replies.pop_front();
            return reply;
        });
        sim.Attach();
        device = new CVornDevice;  // lives as long as the process, as the application's does
        device->SetClock(&clock);
        Check(device->Connect(CONNECT_USB, config.DevicePath().c_str(), "", 0) == 1, "connect");
        Check(device->CamConvert().IsLoaded(), "command library");
    }
};

// The harness lives as long as the process (the fuzzer never returns to tear it down); only its
// folders are removed at exit, so that runs leave nothing behind in the temporary folder.
Harness& Get() {
    static Harness* harness = [] {
        auto* h = new Harness;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(Get().folders.Base(), ec);
        });
        return h;
    }();
    return *harness;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Get();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    Harness& h = Get();
    CVornDevice& d = *h.device;
    const int type = kTypes[data[0] % (sizeof kTypes / sizeof kTypes[0])];
    h.camera->ClearReceived();
    h.sim.ClearLog();
    d.CamConvert().SelectCamara(type);
    d.EnableOnBoardChips(&type);
    {
        std::lock_guard<std::mutex> lock(h.mutex);
        h.replies.clear();
        const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
        std::size_t start = 0;
        while (start <= text.size()) {
            const std::size_t end = text.find('\n', start);
            h.replies.push_back(text.substr(start, end == std::string::npos ? end : end - start));
            if (end == std::string::npos) break;
            start = end + 1;
        }
    }

    tagIMAGE_FORMAT_INFO format;
    tagMEAS_AREA_INFO area;
    if (d.QueryCameraConfig(&format, &area)) {
        Check(format.width >= 0 && format.height >= 0, "negative frame size");
        Check(format.h1 >= 0 && format.h2 >= 0 && format.h3 >= 0, "negative pixel count");
    }
    double vertical = -1, horizontal = -1;
    if (d.CalcTransferFrequencies(&vertical, &horizontal)) {
        Check(std::isfinite(horizontal) && horizontal > 0, "horizontal frequency");
        Check(std::isfinite(vertical) && vertical >= 0, "vertical frequency");
    } else {
        Check(vertical == 0 && horizontal == 0, "refused frequencies not zero");
    }

    int a = 0, b = 0, c = 0, e = 0, f = 0, g = 0;
    std::string s1, s2;
    double real = 0;
    float volts = 0;
    std::uint16_t code16 = 0;
    d.GetPixelFormat("v", &a, &b, &c, 0);
    d.GetBinningFormat(s1, s2, 0);
    d.GetGainCode(0, s1, &real, 0);
    d.GetClockSynthesizer(&a, &b, &c, &e, &f, &g, 0);
    d.GetTgPulseWidth(1, &a, &b, 0);
    d.GetDacCode(1, 1, &code16, 0);
    d.GetDacVoltage(1, 1, &volts, 0);
    d.GetMeasureModeAndBits(&a, &b);
    d.GetSensorType(&a, 0);
    d.GetCoolingTempRange(&a, &b, 0);

    std::uint8_t reg = 0, byte = 0;
    unsigned int adc = 0;
    d.ReadControlRegister(&reg, 0);
    d.ReadAdc8Channel(data[0] % 7, &adc, 0);
    d.GetOnBoardCoolingState(&a, 0);
    for (int m = 0; m < 3; ++m) d.ReadCoolingValue(m, &real, 0);
    d.GetOnBoardCoolingTemperature(&a, 0);
    d.GetRdacTolerance(data[0] % 4, &real, 0);
    d.GetPeltierCurrent(&byte, 0);
    return 0;
}
