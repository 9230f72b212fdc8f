// The simulator's frame writer: frames written into a bound ring per second, beside a plain
// memcpy of the same size.
#include "camsim/camsim.h"
#include "plat/win.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

// Stores x as four little-endian bytes, the layout of the driver's records: 1 << 20 becomes 00 00
// 10 00. The vector must already reach at + 4, as nothing here grows it.
void Put(std::vector<std::uint8_t>& v, std::size_t at, std::uint32_t x) {
    for (int b = 0; b < 4; ++b)
        v[at + static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(x >> (8 * b));
}

void BM_Memcpy(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    std::vector<std::uint8_t> src(size, 1), dst(size);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), size);
        // Keeps the compiler from dropping a copy whose result is otherwise unused.
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

void BM_StepFrames(benchmark::State& state) {
    const auto size = static_cast<std::uint32_t>(state.range(0));
    // Must come before the first device call, so that only the simulator built here answers.
    plat::SetSimulatorAutoAttach(false);
    auto cfg = camsim::DefaultCamera(camsim::Bus::Usb, 0);
    cfg.frames = camsim::FrameMode::Stall;  // frames come only from StepFrames
    cfg.noise = state.range(1) ? 8 : 0;
    camsim::Simulator sim({cfg});
    sim.Attach();
    plat::Handle h = plat::OpenDevicePath(cfg.DevicePath());
    std::vector<std::uint8_t> arm(28, 0), reply(4);
    Put(arm, 0, size);
    Put(arm, 4, 4);  // ring of four frames
    Put(arm, 8, 4);
    std::uint32_t n = 0;
    // Arming has to precede binding, which fails without it; a failed arming therefore surfaces as
    // "bind failed".
    plat::DeviceIoControl(h, 0x22040B, arm.data(), 28, reply.data(), 4, &n);
    // Binding needs frame size times four: 32 MiB for 8 MiB frames, within the default max_memory
    // of 256 MiB.
    std::vector<std::uint8_t> ring(std::size_t{size} * 4);
    if (!plat::DeviceIoControl(h, 0x22040F, nullptr, 0, ring.data(),
                               static_cast<std::uint32_t>(ring.size()), &n)) {
        state.SkipWithError("bind failed");
        return;
    }
    camsim::Camera* cam = sim.Find("usb0");
    // StepFrames writes on this thread, so the timing covers the write itself.
    for (auto _ : state) benchmark::DoNotOptimize(cam->StepFrames(1));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
    plat::CloseHandle(h);
}

}  // namespace

BENCHMARK(BM_Memcpy)->Arg(1 << 20)->Arg(8 << 20);
// The second argument switches noise on, so the last run shows its cost at 1 MiB.
BENCHMARK(BM_StepFrames)->Args({1 << 20, 0})->Args({8 << 20, 0})->Args({1 << 20, 1});
