// Test support shared by the application-core, device and cooling tests: a clock that moves
// only when someone sleeps, and temporary Windows and program folders.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>

#include "plat/win.h"

// Time moves only when someone sleeps, so reply timeouts and waits pass at once.
class CFakeClock : public plat::Clock {
public:
    std::uint64_t NowMs() override { return m_now.load(); }
    void SleepMs(std::uint32_t ms) override {
        m_now += ms;
        std::this_thread::yield();
    }
    std::atomic<std::uint64_t> m_now{100000};
};

// Sets (or, with a null value, clears) an environment variable for the life of the object and
// restores it afterwards.
class CScopedEnv {
public:
    CScopedEnv(const char* name, const char* value) : m_name(name) {
        const char* old = std::getenv(name);
        m_had = old != nullptr;
        if (m_had) m_old = old;
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~CScopedEnv() {
        if (m_had) setenv(m_name.c_str(), m_old.c_str(), 1);
        else unsetenv(m_name.c_str());
    }
    CScopedEnv(const CScopedEnv&) = delete;
    CScopedEnv& operator=(const CScopedEnv&) = delete;

private:
    std::string m_name;
    std::string m_old;
    bool m_had = false;
};

// Makes a library unavailable by name for the life of the object, wherever its file lies (the
// loader would otherwise find a built one beside the test program).
class CScopedLibraryAbsent {
public:
    explicit CScopedLibraryAbsent(std::string name) : m_name(std::move(name)) {
        plat::SetLibraryAvailable(m_name, false);
    }
    ~CScopedLibraryAbsent() { plat::SetLibraryAvailable(m_name, true); }
    CScopedLibraryAbsent(const CScopedLibraryAbsent&) = delete;
    CScopedLibraryAbsent& operator=(const CScopedLibraryAbsent&) = delete;

private:
    std::string m_name;
};

// VORN_WINDIR and VORN_PROGDIR point at fresh temporary folders (named after `tag`) for the
// life of the object and are restored afterwards. With `withCommandLibrary` the program folder
// holds a link to the command library built beside the test program.
class CTempFolders {
public:
    explicit CTempFolders(const std::string& tag, bool withCommandLibrary = false)
        : m_base(MakeFolders(tag)),
          m_winDir("VORN_WINDIR", Win().c_str()),
          m_progDir("VORN_PROGDIR", Prog().c_str()) {
        if (withCommandLibrary) {
            std::error_code ec;
            const std::filesystem::path library =
                std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() /
                "libVornUSBCmd.so";
            if (!ec && std::filesystem::exists(library, ec))
                std::filesystem::create_symlink(library, Prog() / "libVornUSBCmd.so");
        }
    }
    ~CTempFolders() {
        std::error_code ec;
        std::filesystem::remove_all(m_base, ec);
    }
    CTempFolders(const CTempFolders&) = delete;
    CTempFolders& operator=(const CTempFolders&) = delete;

    std::filesystem::path Base() const { return m_base; }
    std::filesystem::path Win() const { return m_base / "win"; }
    std::filesystem::path Prog() const { return m_base / "prog"; }

    void WriteProgFile(const std::string& name, const std::string& text) const {
        std::ofstream(Prog() / name, std::ios::binary) << text;
    }
    std::string ReadProgFile(const std::string& name) const {
        std::ifstream in(Prog() / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    static std::filesystem::path MakeFolders(const std::string& tag) {
        const std::filesystem::path base =
            std::filesystem::temp_directory_path() /
            ("vorn_" + tag + "_" + std::to_string(::getpid()) + "_" + std::to_string(s_count++));
        std::filesystem::remove_all(base);
        std::filesystem::create_directories(base / "win");
        std::filesystem::create_directories(base / "prog");
        return base;
    }
    static inline int s_count = 0;
    std::filesystem::path m_base;
    CScopedEnv m_winDir;
    CScopedEnv m_progDir;
};
