// Runs a fuzz target's LLVMFuzzerTestOneInput over the files given on the command line (folders
// are walked, files in name order), the way libFuzzer replays a corpus. Fails when no input was
// found, so a missing corpus cannot pass unnoticed, and when a thread that the target started
// still runs at the program's end, after the target's own ends at exit (its objects, held by
// function statics or ended by handlers of its own): memory that such a thread holds would be
// seen as a leak by chance.
#include "threads_left.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

std::set<int> g_threadsAtStart;

// Registered first, so run last of the program's own ends at exit. Qt's global pool has ended
// its threads before (main's end, or the target's application deleted at exit, which deletes
// the pool): Qt is not called here, as the pool it would hand over may be freed by now.
void CheckThreadsEnded() {
    const std::vector<std::string> left =
        WaitForThreadsLeft(g_threadsAtStart, std::chrono::seconds(10));
    if (left.empty()) return;
    std::fprintf(stderr, "threads still running at the program's end:");
    for (const std::string& thread : left) std::fprintf(stderr, " %s", thread.c_str());
    std::fprintf(stderr, "\n");
    std::_Exit(1);
}

// Replays the inputs the command line names; the program's status.
int Replay(int argc, char** argv) {
    if (LLVMFuzzerInitialize != nullptr) LLVMFuzzerInitialize(&argc, &argv);
    std::vector<std::filesystem::path> inputs;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path arg(argv[i]);
        if (std::filesystem::is_directory(arg)) {
            for (const auto& entry : std::filesystem::directory_iterator(arg))
                if (entry.is_regular_file()) inputs.push_back(entry.path());
        } else {
            inputs.push_back(arg);
        }
    }
    std::sort(inputs.begin(), inputs.end());
    if (inputs.empty()) {
        std::fprintf(stderr, "no corpus inputs found\n");
        return 1;
    }
    for (const auto& path : inputs) {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "cannot read %s\n", path.c_str());
            return 1;
        }
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
        // Exactly the input's size on the heap, so a read past it is seen by the sanitizer.
        std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
        std::printf("%s (%zu bytes)\n", path.filename().c_str(), data.size());
        std::fflush(stdout);
        LLVMFuzzerTestOneInput(data.empty() ? nullptr : data.data(), data.size());
    }
    std::printf("%zu inputs replayed\n", inputs.size());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    g_threadsAtStart = ProcessThreads();
    std::atexit(CheckThreadsEnded);
    const int status = Replay(argc, argv);
    // Qt's global pool ends its threads while Qt is whole.
    EndQtPoolThreads(10000);
    return status;
}
