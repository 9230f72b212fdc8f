// The library as a client sees it: loaded by name, its entry points bound by name, exactly
// the 43 names exported, and the state of a freshly loaded library.
#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "VornUSBCmd.h"

namespace {

// The exported interface in ordinal order, from the list that makes the linker version script;
// each name must be one the header declares.
const char* const kExports[] = {
#define VORN_EXPORT(ordinal, name) (static_cast<void>(&::name), #name),
#include "../src/Ordinals.inc"
#undef VORN_EXPORT
};

// Asks the loader which file holds one of the library's functions, so the tests inspect the very
// library this program is running with and need no configured path.
std::string LibraryPath() {
    Dl_info info{};
    // dladdr returns 0 on failure, unlike most calls of its family.
    EXPECT_NE(dladdr(reinterpret_cast<void*>(&VornCmdInitialize), &info), 0);
    return info.dli_fname;
}

// The defined global symbols of an ELF64 shared object's dynamic symbol table.
std::set<std::string> DefinedDynamicSymbols(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> file(std::filesystem::file_size(path));
    in.read(file.data(), static_cast<std::streamsize>(file.size()));
    std::set<std::string> names;
    // Too short for an ELF header: the empty set then fails the comparison with the expected
    // names.
    if (file.size() < sizeof(Elf64_Ehdr)) return names;
    Elf64_Ehdr eh;
    // Copied out instead of cast, since offsets in a char buffer need not be aligned for the
    // structures.
    std::memcpy(&eh, file.data(), sizeof eh);
    std::vector<Elf64_Shdr> sections(eh.e_shnum);
    for (size_t i = 0; i < sections.size(); ++i)
        std::memcpy(&sections[i], file.data() + eh.e_shoff + i * eh.e_shentsize,
                    sizeof(Elf64_Shdr));
    for (const Elf64_Shdr& sh : sections) {
        if (sh.sh_type != SHT_DYNSYM) continue;
        // For a dynamic symbol table, sh_link is the index of the section that holds its names.
        const Elf64_Shdr& strtab = sections[sh.sh_link];
        for (size_t off = 0; off + sizeof(Elf64_Sym) <= sh.sh_size; off += sizeof(Elf64_Sym)) {
            Elf64_Sym sym;
            std::memcpy(&sym, file.data() + sh.sh_offset + off, sizeof sym);
            const int bind = ELF64_ST_BIND(sym.st_info);
            // Undefined entries are imports, not exports. Weak symbols count as exported because
            // other modules can bind to them too.
            if (sym.st_shndx == SHN_UNDEF || (bind != STB_GLOBAL && bind != STB_WEAK)) continue;
            // st_name is an offset into the string table, where each name ends with a zero.
            names.insert(file.data() + strtab.sh_offset + sym.st_name);
        }
    }
    return names;
}

TEST(ExportedInterface, ExportsExactlyTheFortyThreeNames) {
    const std::set<std::string> expected(std::begin(kExports), std::end(kExports));
    // A name listed twice would shrink the set, so this also checks that the list has no
    // duplicates.
    ASSERT_EQ(expected.size(), 43u);
    // Comparing whole sets catches a missing export and an extra one alike.
    EXPECT_EQ(DefinedDynamicSymbols(LibraryPath()), expected);
}

// A private copy of the library is a second, freshly loaded instance with its own state.
class FreshLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        // The process ID keeps test programs that run at the same time out of each other's
        // directory.
        dir_ = std::filesystem::temp_directory_path() / ("vorncmd-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
        const auto copy = dir_ / "libVornUSBCmd.so";
        // Opening the original path would return the instance already loaded, with whatever state
        // earlier tests gave it. A separate file is loaded anew.
        std::filesystem::copy_file(LibraryPath(), copy,
                                   std::filesystem::copy_options::overwrite_existing);
        // RTLD_NOW makes an unresolved symbol fail here and not at a later call; RTLD_LOCAL keeps
        // the copy's names from being used to resolve symbols elsewhere.
        handle_ = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle_, nullptr) << dlerror();
    }
    void TearDown() override {
        // The handle is null when SetUp failed, and TearDown runs even then.
        if (handle_) dlclose(handle_);
        std::filesystem::remove_all(dir_);
    }
    // Looks the name up through the copy's handle; a plain call would reach the linked library.
    // The cast is unchecked, so F must match the function's real signature.
    template <typename F>
    F Bind(const char* name) {
        return reinterpret_cast<F>(dlsym(handle_, name));
    }
    std::filesystem::path dir_;
    void* handle_ = nullptr;
};

TEST_F(FreshLibrary, BindsEveryEntryPointByName) {
    for (const char* name : kExports) EXPECT_NE(dlsym(handle_, name), nullptr) << name;
    // A mangled C++ name from inside the library must not be reachable.
    EXPECT_EQ(dlsym(handle_, "_ZN19CCameraTypeRegistry6SelectEi"), nullptr);
}

TEST_F(FreshLibrary, StartsAtTypeZeroWithNothingSelected) {
    auto getType = Bind<PFN_VornCmdGetCameraType>("VornCmdGetCameraType");
    auto getInterface = Bind<PFN_VornGetCamInterfaceType>("VornGetCamInterfaceType");
    auto getSensorId = Bind<PFN_VornCmdGetSensorID>("VornCmdGetSensorID");
    auto triggerCount = Bind<PFN_VornCmdGetTriggerCount>("VornCmdGetTriggerCount");
    auto sensorCount = Bind<PFN_VornCmdGetSensorCount>("VornCmdGetSensorCount");
    auto terminal = Bind<PFN_VornCmdGetTerminalInfo>("VornCmdGetTerminalInfo");
    auto isOffset = Bind<PFN_VornCmdIsOffset>("VornCmdIsOffset");
    auto initialize = Bind<PFN_VornCmdInitialize>("VornCmdInitialize");
    auto size = Bind<PFN_VornCmdGetBinCmdSize>("VornCmdGetBinCmdSize");

    EXPECT_EQ(getType(), 0);
    EXPECT_EQ(getInterface(), 0);
    EXPECT_EQ(getSensorId(), -1);
    EXPECT_EQ(isOffset(), 1);  // camera mode 0
    // Starts at 99 so that the zeros below prove a write, even from the call that returns 0.
    int count = 99;
    EXPECT_EQ(triggerCount(&count), 0);
    EXPECT_EQ(count, 0);
    // Succeeds with a count of 0, whereas the trigger count fails before initialization.
    EXPECT_EQ(sensorCount(&count), 1);
    EXPECT_EQ(count, 0);
    char name[16] = "untouched";
    EXPECT_EQ(terminal(0, name), 0);
    EXPECT_STREQ(name, "untouched");
    int bytes = 0, records = 0;
    // The product query can already be sized before initialization.
    EXPECT_EQ(size("?CIF:CPN", 8, &bytes, &records), 1);
    EXPECT_EQ(records, 3);
    EXPECT_EQ(bytes, 15);

    // After this call the trigger count and terminal names that were refused above become
    // available.
    EXPECT_EQ(initialize(), 1);
    EXPECT_EQ(triggerCount(&count), 1);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(terminal(3, name), 1);
    EXPECT_STREQ(name, "Both(OR)");
}

}  // namespace
