// Temporary Windows and program folders for a test, restored afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

// Environment variables belong to the whole process, so objects that overlap must be destroyed in
// reverse order, or the wrong values come back. Two live objects with the same tag would share one
// folder.
class CTempFolders {
public:
    explicit CTempFolders(const std::string& tag) {
        // The process id keeps test programs that run at the same time out of each other's
        // folders.
        base_ = std::filesystem::temp_directory_path() /
                ("vorn_" + tag + "_" + std::to_string(::getpid()));
        // Clears what a killed run with the same process id may have left, so the test starts with
        // empty folders.
        std::filesystem::remove_all(base_);
        std::filesystem::create_directories(base_ / "win");
        std::filesystem::create_directories(base_ / "prog");
        // The old values must be saved before setenv replaces them.
        Save("VORN_WINDIR", oldWin_, hadWin_);
        Save("VORN_PROGDIR", oldProg_, hadProg_);
        setenv("VORN_WINDIR", (base_ / "win").c_str(), 1);
        setenv("VORN_PROGDIR", (base_ / "prog").c_str(), 1);
    }
    ~CTempFolders() {
        Restore("VORN_WINDIR", oldWin_, hadWin_);
        Restore("VORN_PROGDIR", oldProg_, hadProg_);
        // With an error code remove_all reports a failure without throwing; an exception leaving a
        // destructor would end the program.
        std::error_code ec;
        std::filesystem::remove_all(base_, ec);
    }
    std::filesystem::path Base() const { return base_; }
    std::filesystem::path Win() const { return base_ / "win"; }
    std::filesystem::path Prog() const { return base_ / "prog"; }

private:
    static void Save(const char* name, std::string& old, bool& had) {
        const char* v = std::getenv(name);
        // Remembers unset apart from empty, so that Restore can remove a variable that did not
        // exist before.
        had = v != nullptr;
        if (had) old = v;
    }
    static void Restore(const char* name, const std::string& old, bool had) {
        if (had) setenv(name, old.c_str(), 1);
        else unsetenv(name);
    }
    std::filesystem::path base_;
    std::string oldWin_, oldProg_;
    bool hadWin_ = false, hadProg_ = false;
};
