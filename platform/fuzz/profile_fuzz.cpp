// Fuzz target of the INI layer. Input: byte 0 picks the size of the list buffers (1 to 64),
// byte 1 picks the write, the rest is the file's content.
//  - the section list, each section's key list and each value are read into buffers of exactly
//    the given size (on the heap, so a byte written past one is seen), and each result must lie
//    inside its buffer with its terminators;
//  - a snapshot of the file lists the same sections and keys and reads the same values;
//  - one key is written (the first key of the file, or a new key in a new section); every
//    other key must then read as before, the written one as written, and a refused write must
//    leave the file's bytes as they were.
#include "fuzz_check.h"
#include "plat/profile.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

std::string g_file;

void Check(bool ok, const char* what) { FuzzCheck(ok, "profile fuzz", what); }

std::string Contents() {
    std::ifstream in(g_file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// A list read into a buffer of exactly `size` bytes: the result and the two zeros it ends with
// lie inside the buffer.
void ReadList(const char* section, std::uint32_t size) {
    std::unique_ptr<char[]> buf(new char[size]);
    const std::uint32_t n =
        plat::GetPrivateProfileString(section, nullptr, "", buf.get(), size, g_file.c_str());
    if (size == 1) {
        Check(n == 0 && buf[0] == '\0', "list into one byte");
        return;
    }
    Check(n <= size - 2, "list result past size - 2");
    // A whole list ends with the last name's zero and one more; a cut one with two zeros at
    // size - 2 and size - 1.
    Check(buf[n] == '\0' && ((n > 0 && buf[n - 1] == '\0') || buf[n + 1] == '\0'),
          "list not ended by two zeros");
}

void ReadValue(const std::string& section, const std::string& key, std::uint32_t size) {
    std::unique_ptr<char[]> buf(new char[size]);
    const std::uint32_t n = plat::GetPrivateProfileString(section.c_str(), key.c_str(), "",
                                                          buf.get(), size, g_file.c_str());
    Check(n <= size - 1 && buf[n] == '\0', "value past its buffer");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char dir[] = "/tmp/vorn_profile_fuzz_XXXXXX";
    if (::mkdtemp(dir) == nullptr) std::abort();
    ::setenv("VORN_WINDIR", dir, 1);
    g_file = std::string(dir) + "/fuzz.ini";
    // The folder goes at exit, so that runs leave nothing behind in the temporary folder.
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(std::filesystem::path(g_file).parent_path(), ec);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (g_file.empty()) LLVMFuzzerInitialize(nullptr, nullptr);
    if (size < 2) return 0;
    const std::uint32_t listSize = 1u + data[0] % 64u;
    const bool writeFirstKey = (data[1] & 1) == 0;
    const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
    {
        std::ofstream out(g_file, std::ios::binary | std::ios::trunc);
        out << text;
    }

    ReadList(nullptr, listSize);
    std::vector<std::pair<std::string, std::string>> keys;
    for (const auto& section : plat::ListProfileSections(g_file)) {
        ReadList(section.c_str(), listSize);
        for (const auto& key : plat::ListProfileKeys(g_file, section)) {
            keys.emplace_back(section, key);
            const std::string value = plat::ReadProfileValue(g_file, section, key, "");
            ReadValue(section, key, static_cast<std::uint32_t>(value.size()) + 1);
            ReadValue(section, key, listSize);
        }
    }
    std::vector<std::string> before;
    for (const auto& [section, key] : keys)
        before.push_back(plat::ReadProfileValue(g_file, section, key, "\x01missing"));
    // The file read once answers as the functions that read it each time.
    {
        const plat::ProfileSnapshot snapshot(g_file);
        const auto sections = plat::ListProfileSections(g_file);
        Check(snapshot.Sections() == sections, "a snapshot lists other sections");
        for (const auto& s : sections)
            Check(snapshot.HasSection(s) && snapshot.Keys(s) == plat::ListProfileKeys(g_file, s),
                  "a snapshot lists other keys");
        for (std::size_t i = 0; i < keys.size(); ++i)
            Check(snapshot.Value(keys[i].first, keys[i].second, "\x01missing") == before[i],
                  "a snapshot reads another value");
    }

    std::string section = "FuzzSection";
    std::string key = "FuzzKey";
    // Names reach the functions as C texts: a name holding a zero byte cannot be written.
    const auto plain = [](const std::string& t) { return t.find('\0') == std::string::npos; };
    for (const auto& [s, k] : keys) {
        if (!writeFirstKey || !plain(s) || !plain(k)) continue;
        section = s;
        key = k;
        break;
    }
    const std::string value = "w" + std::to_string(size);
    const std::string bytesBefore = Contents();
    if (!plat::WritePrivateProfileString(section.c_str(), key.c_str(), value.c_str(),
                                         g_file.c_str())) {
        Check(Contents() == bytesBefore, "a refused write changed the file");
        return 0;
    }
    Check(plat::ReadProfileValue(g_file, section, key, "\x01missing") == value,
          "the written key does not read back");
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (SameName(keys[i].first, section) && SameName(keys[i].second, key)) continue;
        Check(plat::ReadProfileValue(g_file, keys[i].first, keys[i].second, "\x01missing") ==
                  before[i],
              "a key the write did not touch reads differently");
    }
    return 0;
}
