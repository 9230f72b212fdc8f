// The exported interface: names, nothing else, the first last error, aliases and versions.
#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <set>

#include "CamlibTestSupport.h"

namespace exports_test {
using namespace camtest;

namespace {

// The defined function symbols of a shared library file's dynamic symbol table.
std::set<std::string> ExportedFunctions(const std::string& path) {
    // Walks the ELF section headers of the file itself, so it also finds exports that nobody
    // thought to look up by name.
    std::ifstream in(path, std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), {});
    std::set<std::string> names;
    // A missing or cut-off file gives an empty set, which then fails the comparison in the test.
    if (file.size() < sizeof(Elf64_Ehdr)) return names;
    Elf64_Ehdr eh;
    std::memcpy(&eh, file.data(), sizeof eh);
    for (int i = 0; i < eh.e_shnum; ++i) {
        Elf64_Shdr sh;
        // Copied out because the string's buffer promises no alignment for the header structures.
        std::memcpy(&sh, file.data() + eh.e_shoff + std::size_t(i) * eh.e_shentsize, sizeof sh);
        if (sh.sh_type != SHT_DYNSYM) continue;
        Elf64_Shdr strings;
        // The `sh_link` of a symbol table is the index of the section that holds its names.
        std::memcpy(&strings, file.data() + eh.e_shoff + std::size_t(sh.sh_link) * eh.e_shentsize,
                    sizeof strings);
        for (std::size_t k = 0; k < sh.sh_size / sizeof(Elf64_Sym); ++k) {
            Elf64_Sym sym;
            std::memcpy(&sym, file.data() + sh.sh_offset + k * sizeof sym, sizeof sym);
            // Undefined symbols are imports, and symbols that are not functions are left out as
            // well.
            if (sym.st_shndx == SHN_UNDEF || ELF64_ST_TYPE(sym.st_info) != STT_FUNC) continue;
            names.insert(file.data() + strings.sh_offset + sym.st_name);
        }
    }
    return names;
}

class Exports : public CamlibTest {};

}  // namespace

// Compares in both directions: each listed name must resolve through dlsym, and the file's own
// symbol table must hold no further function.
TEST_F(Exports, EveryOrdinalNameAndNothingElse) {
    std::set<std::string> expected;
// Expanded once for each entry of the included list, so the list is the single source for both
// checks.
#define VORN_EXPORT(ordinal, name)                                          \
    EXPECT_NE(dlsym(Lib().handle, #name), nullptr) << ordinal << " " #name; \
    expected.insert(#name);
#include "Ordinals.inc"
#undef VORN_EXPORT
    // The set merges duplicates, so a name listed twice would show as a lower count.
    EXPECT_EQ(expected.size(), 102u);
    EXPECT_EQ(ExportedFunctions(BinDir() + "/libVornUSB.so"), expected);
}

TEST_F(Exports, LastErrorIsZeroRightAfterLoading) {
    // A copy at another path is a library object of its own, loaded now.
    const auto copy = folders_->Base() / "libVornUSB.so";
    std::filesystem::copy_file(BinDir() + "/libVornUSB.so", copy);
    Library fresh(copy.string());
    ASSERT_NE(fresh.handle, nullptr);
    EXPECT_EQ(fresh.VornGetLastError(), 0);
    // With no camera attached the open fails, which gives the fresh object an error that the first
    // one must not show.
    Attach({});
    EXPECT_EQ(fresh.VornOpen(), 0);
    EXPECT_EQ(fresh.VornGetLastError(), CAMERR_NOT_FOUND);
    EXPECT_EQ(Lib().VornGetLastError(), 0);  // each object keeps its own
}

TEST_F(Exports, AliasesSendWhatTheirPrimariesSend) {
    OpenCamera();
    struct Pair {
        std::function<int()> primary, alias;
    };
    int v = 0;
    const Pair pairs[] = {
        {[] { return Lib().VornSetDriveMode(1, 0); }, [] { return Lib().VornSetDRV(1, 0); }},
        {[&] { return Lib().VornGetDriveMode(&v); }, [&] { return Lib().VornGetDRV(&v); }},
        {[] { return Lib().VornSetCCDType(12); }, [] { return Lib().VornSetCCD(12); }},
        {[&] { return Lib().VornGetCCDType(&v); }, [&] { return Lib().VornGetCCD(&v); }},
    };
    // The log is cleared before each call, so the two recordings hold only what the primary and
    // the alias sent.
    for (const Pair& p : pairs) {
        sim_->ClearLog();
        EXPECT_EQ(p.primary(), 1);
        const auto first = Commands();
        sim_->ClearLog();
        EXPECT_EQ(p.alias(), 1);
        EXPECT_EQ(Commands(), first);
        // Without this, two calls that send nothing would count as equal.
        EXPECT_FALSE(first.empty());
    }
}

TEST_F(Exports, VersionsOfTheLibraryAndTheDriver) {
    char text[64];
    std::memset(text, 'x', sizeof text);
    ASSERT_EQ(Lib().VornGetVersion(text, sizeof text), 1);
    EXPECT_STREQ(text, VORN_TEST_FILE_VERSION);
    const std::string version = VORN_TEST_FILE_VERSION;
    // A buffer of exactly the text's length is one byte short here, while the driver version below
    // accepts just that.
    EXPECT_EQ(Lib().VornGetVersion(text, int(version.size())), 0);  // needs room for the zero
    EXPECT_EQ(Lib().VornGetLastError(), CAMERR_RESOURCE);
    EXPECT_EQ(Lib().VornGetVersion(nullptr, 10), 0);
    EXPECT_EQ(Lib().VornGetLastError(), CAMERR_BAD_ARGUMENT);

    // A second build of the library, which must report its own version and not that of the first.
    Library other(BinDir() + "/v1222/libVornUSB.so");
    ASSERT_NE(other.handle, nullptr);
    ASSERT_EQ(other.VornGetVersion(text, sizeof text), 1);
    EXPECT_STREQ(text, "1. 2. 2. 2");

    // Each byte of the number becomes one part of the text, the highest first.
    OpenCamera({{"driver_version", "0x01020304"}});
    const std::string driver = "1. 2. 3. 4";
    // The filler shows whether anything is written past the ten characters of the text.
    std::memset(text, 'x', sizeof text);
    ASSERT_EQ(Lib().VornGetDriverVersion(text, int(driver.size())), 1);
    EXPECT_EQ(std::string(text, driver.size()), driver);
    EXPECT_EQ(text[driver.size()], 'x');  // exactly the text, no terminator
    // Nine bytes are too few and give a resource error; a size of zero is a bad argument.
    EXPECT_EQ(Lib().VornGetDriverVersion(text, int(driver.size()) - 1), 0);
    EXPECT_EQ(Lib().VornGetLastError(), CAMERR_RESOURCE);
    EXPECT_EQ(Lib().VornGetDriverVersion(text, 0), 0);
    EXPECT_EQ(Lib().VornGetLastError(), CAMERR_BAD_ARGUMENT);
}

}  // namespace exports_test
