// A second process for the tests of the named mutexes:
//   camlib_helper init <library> [<init> <last error>]
//                                            loads the library, calls its initialisation
//                                            (VornInitialize); exits with 0 on success, else the
//                                            last error (VornGetLastError)
//   camlib_helper hold <name> <ready> <release>
//                                            owns the named mutex (the file <ready> is made once
//                                            it is owned) until the file <release> is there;
//                                            exits 0
//   camlib_helper leave <library> open|capture
//                                            loads the library, opens the camera (and starts a
//                                            capture) and returns from main without closing:
//                                            the library's unload ends it all during the exit
#include <dlfcn.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <plat/named_mutex.h>

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "init") == 0) {
        void* lib = dlopen(argv[2], RTLD_NOW | RTLD_LOCAL);
        if (!lib) return 90;
        const char* initName = argc >= 5 ? argv[3] : "VornInitialize";
        const char* lastName = argc >= 5 ? argv[4] : "VornGetLastError";
        auto init = reinterpret_cast<int (*)()>(dlsym(lib, initName));
        auto last = reinterpret_cast<int (*)()>(dlsym(lib, lastName));
        if (!init || !last) return 91;
        const int ok = init();
        const int code = ok ? 0 : last();
        std::_Exit(code);  // no unload: the answer is all that counts
    }
    if (argc >= 5 && std::strcmp(argv[1], "hold") == 0) {
        const plat::Handle m = plat::CreateNamedMutex(argv[2]);
        if (!m || plat::WaitForNamedMutex(m, plat::INFINITE) != plat::WAIT_OBJECT_0) return 92;
        std::ofstream(argv[3]) << "held";
        while (!std::filesystem::exists(argv[4]))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        plat::ReleaseNamedMutex(m);
        return 0;
    }
    if (argc >= 4 && std::strcmp(argv[1], "leave") == 0) {
        void* lib = dlopen(argv[2], RTLD_NOW | RTLD_LOCAL);
        if (!lib) return 90;
        auto init = reinterpret_cast<int (*)()>(dlsym(lib, "VornInitialize"));
        auto open = reinterpret_cast<int (*)()>(dlsym(lib, "VornOpen"));
        auto bytes = reinterpret_cast<int (*)(int*)>(dlsym(lib, "VornGetCaptureBytes"));
        auto capture = reinterpret_cast<int (*)(void*, int)>(dlsym(lib, "VornCapture"));
        if (!init || !open || !bytes || !capture) return 91;
        if (!init() || !open()) return 93;
        if (std::strcmp(argv[3], "capture") == 0) {
            int size = 0;
            if (!bytes(&size) || size <= 0) return 94;
            // The frames' memory stays for the whole exit: the unload ends the capture into it.
            static void* buffer = nullptr;
            buffer = std::malloc(static_cast<std::size_t>(size));
            if (!capture(buffer, size)) return 95;
        }
        return 0;
    }
    return 99;
}
