// The threads of a test program that are still running when it ends. A thread that ends without
// being joined (Qt's pooled threads, which the application object's end waits for and deletes
// while each one's own last steps, freeing its thread data, still run; a detached thread of a
// test) may still hold memory when the sanitizer's leak check runs at the program's exit, and
// that memory is then reported as lost or not by chance. The test programs' main functions and
// the fuzz targets' replays wait for them before they return, and fail when one is left.
// Qt's global thread pool keeps its idle threads for 30 s; without an application object, whose
// end would wait for the pool, nothing ends them: the wait first has the pool end them, so that
// only threads the program's own code started are counted.
#pragma once

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__SANITIZE_THREAD__)
#define VORN_THREADS_LEFT_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VORN_THREADS_LEFT_TSAN 1
#endif
#endif

// The ids of this process's threads.
inline std::set<int> ProcessThreads() {
    std::set<int> ids;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        try {
            ids.insert(std::stoi(task.path().filename().string()));
        } catch (const std::exception&) {
        }
    }
    return ids;
}

// Whether this process may fork: a fork copies only the calling thread, so with another one
// running, a lock it held would stay taken in the child. Built with ThreadSanitizer, the
// checker's own thread, which runs from the start and whose state the checker takes through a
// fork, is allowed.
inline bool ForkIsSafe() {
#if defined(VORN_THREADS_LEFT_TSAN)
    constexpr std::size_t kCheckerThreads = 1;
#else
    constexpr std::size_t kCheckerThreads = 0;
#endif
    return ProcessThreads().size() == 1 + kCheckerThreads;
}

// Has Qt's global thread pool, when Qt is loaded and the pool still exists, finish its work and
// end its threads (QThreadPool::globalInstance()->waitForDone(msecs)). Looked up at run time, so
// that programs without Qt need not link it.
inline void EndQtPoolThreads(int msecs) {
    void* qt = dlopen("libQt6Core.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (qt == nullptr) return;
    using GlobalInstance = void* (*)();
    using WaitForDone = bool (*)(void* pool, int msecs);
    const auto instance =
        reinterpret_cast<GlobalInstance>(dlsym(qt, "_ZN11QThreadPool14globalInstanceEv"));
    const auto wait = reinterpret_cast<WaitForDone>(dlsym(qt, "_ZN11QThreadPool11waitForDoneEi"));
    // The pool is gone once the program's statics are destroyed (null then); its end waited.
    if (instance != nullptr && wait != nullptr)
        if (void* pool = instance()) wait(pool, msecs);
    dlclose(qt);
}

// Waits, at most `limit`, until no thread of this process is left but those of `kept` (the ones
// that ran before the program's own code: its main thread, a sanitizer's own); returns each
// thread still left as "id (name)". Calls nothing of Qt's, so that it may run at the program's
// exit, once Qt's statics (its global pool among them) may be gone.
inline std::vector<std::string> WaitForThreadsLeft(const std::set<int>& kept,
                                                   std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        std::vector<std::string> left;
        for (const int id : ProcessThreads()) {
            if (kept.count(id) != 0) continue;
            std::ifstream comm("/proc/self/task/" + std::to_string(id) + "/comm");
            std::string name;
            if (!std::getline(comm, name)) continue;  // it ended meanwhile
            left.push_back(std::to_string(id) + " (" + name + ")");
        }
        if (left.empty() || std::chrono::steady_clock::now() >= end) return left;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// The same, Qt's global pool first asked to end its threads: only while Qt is whole (before the
// program's statics are destroyed).
inline std::vector<std::string> WaitForThreadsToEnd(const std::set<int>& kept,
                                                    std::chrono::milliseconds limit) {
    const auto start = std::chrono::steady_clock::now();
    EndQtPoolThreads(static_cast<int>(limit.count()));
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    return WaitForThreadsLeft(kept, std::max(limit - spent, std::chrono::milliseconds(0)));
}

// A test program's exit status `status` once the threads it started have ended (at most ten
// seconds after its last test): 1 when one of them is still running, which is named, on the
// standard error and, when `note` names a file, in that file for the test command's summary
// (testing/test_summary.py), which then names the program's failure as such. Built with
// ThreadSanitizer, which checks no leaks and starts a thread of its own with the program's first
// one, the status is returned as it is.
inline int StatusOnceThreadsEnded(int status, const std::set<int>& threadsAtStart,
                                  const std::string& note = std::string()) {
#if defined(VORN_THREADS_LEFT_TSAN)
    static_cast<void>(threadsAtStart);
    static_cast<void>(note);
    return status;
#else
    const std::vector<std::string> left =
        WaitForThreadsToEnd(threadsAtStart, std::chrono::seconds(10));
    std::error_code ignored;
    if (!note.empty()) std::filesystem::remove(note, ignored);  // an earlier run's
    if (left.empty()) return status;
    std::string names;
    for (const std::string& thread : left) names += " " + thread;
    std::fprintf(stderr, "threads still running ten seconds after the last test:%s\n",
                 names.c_str());
    if (!note.empty())
        std::ofstream(note) << "threads still running ten seconds after the last test:" << names
                            << "\n";
    return 1;
#endif
}
