// The Windows directory and the program folder follow their environment overrides.
#include "plat/folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// Sets or clears an environment variable for the life of the scope.
class EnvGuard {
public:
    // Keeps the name pointer without copying it, so the name must outlive the guard; the tests
    // pass literals. A null value unsets the variable.
    EnvGuard(const char* name, const char* value) : name_(name) {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        // Copied before setenv or unsetenv runs, since either may invalidate the pointer getenv
        // returned.
        if (had_) old_ = old;
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~EnvGuard() {
        if (had_) setenv(name_, old_.c_str(), 1);
        else unsetenv(name_);
    }

private:
    const char* name_;
    std::string old_;
    // Tells a variable that was unset from one set to an empty string, so the destructor restores
    // the right state.
    bool had_ = false;
};

TEST(FoldersTest, WindowsDirectoryFromEnvironmentOrHome) {
    {
        EnvGuard w("VORN_WINDIR", "/tmp/some/win/");
        EXPECT_EQ(plat::GetWindowsDirectory(), "/tmp/some/win");
    }
    {
        // HOME counts only while the override is unset, so a value from the caller's environment
        // has to be cleared first.
        EnvGuard w("VORN_WINDIR", nullptr);
        EnvGuard h("HOME", "/home/tester");
        EXPECT_EQ(plat::GetWindowsDirectory(), "/home/tester/.config/vorn");
    }
}

TEST(FoldersTest, EnsureWindowsDirectoryCreatesMissingLevels) {
    // The process id keeps test processes running at the same time out of each other's folders.
    const std::filesystem::path base =
        std::filesystem::temp_directory_path() / ("vorn_folders_" + std::to_string(::getpid()));
    std::filesystem::remove_all(base);
    // The temporary string may die after this statement because setenv copies the value.
    EnvGuard w("VORN_WINDIR", (base / "a" / "b").string().c_str());
    EXPECT_TRUE(plat::EnsureWindowsDirectory());
    EXPECT_TRUE(std::filesystem::is_directory(base / "a" / "b"));
    EXPECT_TRUE(plat::EnsureWindowsDirectory());  // already there
    std::filesystem::remove_all(base);
}

TEST(FoldersTest, ProgramFolderFollowsOverrideElseExecutable) {
    const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    {
        EnvGuard p("VORN_PROGDIR", "/opt/vorn/bin/");
        EXPECT_EQ(plat::GetProgramDirectory(), "/opt/vorn/bin");
        // The override replaces only the folder; the file name still comes from the running
        // executable.
        EXPECT_EQ(plat::GetModuleFileName(),
                  "/opt/vorn/bin/" + std::filesystem::path(exe).filename().string());
    }
    {
        EnvGuard p("VORN_PROGDIR", nullptr);
        EXPECT_EQ(plat::GetModuleFileName(), exe);
        EXPECT_EQ(plat::GetProgramDirectory(), std::filesystem::path(exe).parent_path().string());
    }
}

}  // namespace
