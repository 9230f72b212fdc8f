// Test support of the camera control library: the built library loaded by path with every export
// bound by name, a simulator with usbcam cameras on the test's clock, and the simulator's log.
#pragma once

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <camsim/bincam.h>
#include <camsim/camsim.h>
#include <plat/process_clock.h>
#include <plat/win.h>

#include "VornUSB.h"
#include "test_support.h"

extern char** environ;

namespace camtest {

// A 9-byte record as the simulator's log shows it, from its leading bytes ("03 04 05").
inline std::string H(const std::string& lead) {
    std::string s = lead;
    for (std::size_t bytes = (lead.size() + 1) / 3; bytes < 9; ++bytes) s += " 00";
    return s;
}

// The folder of this test program, where the libraries are built.
inline std::string BinDir() {
    char self[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string dir(self, n > 0 ? static_cast<std::size_t>(n) : 0);
    return dir.substr(0, dir.find_last_of('/'));
}

// A library loaded by path with its exports bound by name.
struct Library {
    void* handle = nullptr;
#define VORN_EXPORT(ordinal, name) decltype(&::name) name = nullptr;
#include "Ordinals.inc"
#undef VORN_EXPORT

    explicit Library(const std::string& path) {
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            ADD_FAILURE() << dlerror();
            return;
        }
#define VORN_EXPORT(ordinal, name) name = reinterpret_cast<decltype(name)>(dlsym(handle, #name));
#include "Ordinals.inc"
#undef VORN_EXPORT
    }
};

// The library of the build, loaded once per test program.
inline Library& Lib() {
    static Library* lib = new Library(BinDir() + "/libVornUSB.so");
    return *lib;
}

// A usbcam camera: model "K4390-01", serial "34Y01234", firmware "V1.23C_V4.56F", sensor type
// 12 (a line sensor) unless the extra keys say otherwise.
inline camsim::CameraConfig UsbCam(int index, const std::map<std::string, std::string>& keys = {}) {
    camsim::CameraConfig c = camsim::DefaultCamera(camsim::Bus::Usb, index);
    std::map<std::string, std::string> all = {{"protocol", "usbcam"}, {"model", "K4390-01"},
                                              {"serial", "34Y01234"}, {"firmware", "V1.23C_V4.56F"},
                                              {"sensor_id", "12"},    {"frame_period_ms", "0"}};
    for (const auto& [k, v] : keys) all[k] = v;
    for (const auto& [k, v] : all) {
        std::string error;
        EXPECT_TRUE(c.Apply(k, v, &error)) << k << ": " << error;
    }
    return c;
}

class CamlibTest : public ::testing::Test {
protected:
    void SetUp() override {
        folders_ = std::make_unique<CTempFolders>("camlib");
        plat::SetProcessClock(&clock_);
        ASSERT_NE(Lib().handle, nullptr);
    }
    void TearDown() override {
        Lib().VornClose();
        Lib().VornUninitialize();
        sim_.reset();
        plat::SetProcessClock(nullptr);
        folders_.reset();
    }

    void Attach(const std::vector<camsim::CameraConfig>& cameras) {
        sim_ = std::make_unique<camsim::Simulator>(cameras);
        sim_->SetClock(&clock_);
        sim_->Attach();
    }
    // One camera attached and opened; the log cleared after the open.
    void OpenCamera(const std::map<std::string, std::string>& keys = {}) {
        Attach({UsbCam(0, keys)});
        ASSERT_EQ(Lib().VornOpen(), 1) << Lib().VornGetLastError();
        sim_->ClearLog();
    }
    camsim::Camera& Cam(const char* name = "usb0") { return *sim_->Find(name); }
    camsim::BinaryCamera& Engine(const char* name = "usb0") {
        return *camsim::FindBinaryCamera(*sim_->Find(name));
    }

    // The command records the camera received, as hex texts ("03 04 05 00 00 00 00 00 00").
    std::vector<std::string> Commands() const {
        std::vector<std::string> out;
        for (const std::string& line : sim_->Log()) {
            const auto at = line.find(" CMD hex=");
            if (at != std::string::npos && line.size() - at - 9 >= 26)  // whole 9-byte records
                out.push_back(line.substr(at + 9));
        }
        return out;
    }
    // The driver requests by name, in order.
    std::vector<std::string> Requests() const {
        std::vector<std::string> out;
        for (const std::string& line : sim_->Log()) {
            const auto at = line.find(" REQ 0x");
            if (at == std::string::npos) continue;
            const auto start = at + 16;
            out.push_back(line.substr(start, line.find(' ', start) - start));
        }
        return out;
    }

    CFakeClock clock_;
    std::unique_ptr<CTempFolders> folders_;
    std::unique_ptr<camsim::Simulator> sim_;
};

// Runs a program with its standard output discarded and returns its exit code (-1 when it did
// not exit normally); its standard error goes to the file `errors`, or stays the caller's when
// `errors` is empty.
inline int RunProgramLoggingErrors(const std::vector<std::string>& args,
                                   const std::string& errors) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (!errors.empty())
        posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs a program as RunProgramLoggingErrors does, its standard error the caller's.
inline int RunProgram(const std::vector<std::string>& args) {
    return RunProgramLoggingErrors(args, std::string());
}

}  // namespace camtest
