// A temporary Windows directory for one test: VORN_WINDIR points at a fresh folder for the
// life of the object, and the folder is removed afterwards.
#pragma once

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

// Each object saves the VORN_WINDIR it finds and puts it back when destroyed, so nested objects
// unwind correctly in reverse order. The variable belongs to the whole process, so the newest
// object's folder is the one in force.
class TempWinDir {
public:
    TempWinDir() {
        // The process id separates programs running at once, the counter objects within one: names
        // end in _0, then _1.
        static std::atomic<int> counter{0};
        dir_ = std::filesystem::temp_directory_path() /
               ("vorn_windir_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        // A reused process id could otherwise bring back an earlier run's leftovers.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        const char* old = std::getenv("VORN_WINDIR");
        had_ = old != nullptr;
        // Copied before setenv, which may invalidate getenv's pointer.
        if (had_) old_ = old;
        setenv("VORN_WINDIR", dir_.c_str(), 1);
    }
    ~TempWinDir() {
        if (had_) setenv("VORN_WINDIR", old_.c_str(), 1);
        else unsetenv("VORN_WINDIR");
        std::error_code ec;
        // With an error code, a failed removal does not throw out of the destructor.
        std::filesystem::remove_all(dir_, ec);
    }
    std::string path() const { return dir_.string(); }
    std::string operator/(const std::string& name) const { return (dir_ / name).string(); }

    static void Write(const std::string& file, const std::string& text) {
        std::ofstream(file, std::ios::binary) << text;
    }
    static std::string Read(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        // A file that cannot be opened reads as empty text.
        return s.str();
    }

private:
    std::filesystem::path dir_;
    std::string old_;
    bool had_ = false;
};
