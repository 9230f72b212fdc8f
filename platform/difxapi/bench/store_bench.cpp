// The driver store's calls beside the number of packages it holds: one install of a new package
// and its uninstall, with n packages recorded in driverstore.ini and n devices in devices.ini.
//
// Goal: a call's time grows linearly with its files (the fitted complexity is O(N)), each file
// being read once a call. Baseline: one read() of driverstore.ini and devices.ini.
#include <benchmark/benchmark.h>

#include "difxapi.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

const char kGuid[] = "{8E4FD20C-48DD-4485-BB71-C5847A8F582B}";

// A Windows directory of its own (in memory where there is such a file system, as the store
// flushes every file it writes) holding n recorded packages and n devices, and a package to
// install beside them.
class StoreOf {
public:
    explicit StoreOf(int n) {
        const fs::path base =
            fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        dir_ = base / ("vorn_store_bench_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "package");
        fs::create_directories(dir_ / "inf");
        fs::create_directories(dir_ / "system32/drivers");
        ::setenv("VORN_WINDIR", dir_.c_str(), 1);
        std::ofstream store(dir_ / "driverstore.ini", std::ios::binary);
        std::ofstream devices(dir_ / "devices.ini", std::ios::binary);
        for (int i = 0; i < n; ++i) {
            const std::string k = std::to_string(i);
            store << "[oem" << k << ".inf]\r\nSource=/packages/p" << k
                  << "/p.inf\r\nClassGuid=" << kGuid << "\r\nFiles=p" << k
                  << ".sys\r\nFlags=0x00000015\r\n";
            devices << "[USB\\DEV\\" << k << "]\r\nHardwareID=USB\\Vid_1234&Pid_" << k << "\r\n";
            std::ofstream(dir_ / ("inf/oem" + k + ".inf")) << "[Version]\r\n";
            std::ofstream(dir_ / ("system32/drivers/p" + k + ".sys")) << "driver";
        }
        devices << "[USB\\CAM\\1]\r\nHardwareID=USB\\Vid_FFFF&Pid_3400\r\n";
        std::ofstream(dir_ / "package/Tarnwick.inf", std::ios::binary)
            << "[Version]\r\nClassGuid=" << kGuid
            << "\r\n[SourceDisksFiles]\r\nTarnwick.sys = 1\r\n[Models]\r\n"
               "%DeviceDesc%=Camera, USB\\VID_FFFF&PID_3400\r\n[Strings]\r\nDeviceDesc=Camera\r\n";
        std::ofstream(dir_ / "package/Tarnwick.sys") << "driver";
        copy_ = (dir_ / ("inf/oem" + std::to_string(n) + ".inf")).string();
    }
    ~StoreOf() {
        ::unsetenv("VORN_WINDIR");
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string Package() const { return (dir_ / "package/Tarnwick.inf").string(); }
    const std::string& Copy() const { return copy_; }
    std::string File(const char* name) const { return (dir_ / name).string(); }

private:
    fs::path dir_;
    std::string copy_;
};

void BM_InstallAndUninstall(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    StoreOf store(n);
    for (auto _ : state) {
        if (DriverPackageInstallA(store.Package().c_str(), 0x15, nullptr, nullptr) != 0 ||
            DriverPackageUninstallA(store.Copy().c_str(), 4, nullptr, nullptr) != 0) {
            state.SkipWithError("a store call failed");
            break;
        }
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_InstallAndUninstall)
    ->Arg(1000)
    ->Arg(3000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// The baseline: one read() of each of the two files the calls read.
void BM_ReadStoreFiles(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    StoreOf store(n);
    static char buf[1 << 16];
    for (auto _ : state) {
        for (const char* name : {"driverstore.ini", "devices.ini"}) {
            const int fd = ::open(store.File(name).c_str(), O_RDONLY | O_CLOEXEC);
            while (::read(fd, buf, sizeof buf) > 0) {
            }
            ::close(fd);
        }
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_ReadStoreFiles)
    ->Arg(1000)
    ->Arg(3000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace
