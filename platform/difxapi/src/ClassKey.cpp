// The setup class key of a package (see ClassKey.h).
#include "ClassKey.h"

#include "StoreFiles.h"

#include "plat/atomic_file.h"
#include "plat/profile.h"
#include "plat/registry.h"
#include "plat/win.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace difx {
namespace {

// Records how a package's class key stood in the registry, writes DriverDesc under its subkey
// 0000, and puts the earlier state back. The state fields are filled either by Capture, from the
// live hive, or by Restore, from the strings a journal kept, and Undo works from them in both
// cases. Write captures first if that has not been done, and calls Undo itself when it fails. The
// capture has to come before the first write, since keys the write made would otherwise count as
// having been there.
constexpr char kClassRoot[] = "SYSTEM\\CurrentControlSet\\Control\\Class\\";
// How the journal names a hive that was not there (ClassKeyParents): without it, or without the
// registry's folder too.
constexpr char kNoHive[] = "nohive";
constexpr char kNoRegistry[] = "noregistry";

// lstat does not follow links, so a link whose target is gone still counts as there.
bool FileThere(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Built for the tests only (the library that the tests link): with VORN_DIFX_FAIL_CLASS_KEY
// set, writing a class key's description fails as a hive that could no longer be written
// would, so that a test can fail an install after its copies.
#ifdef VORN_DIFX_STEP_HOOK
bool ClassKeyFails() { return std::getenv("VORN_DIFX_FAIL_CLASS_KEY") != nullptr; }
#else
bool ClassKeyFails() { return false; }
#endif

}  // namespace

ClassKey::ClassKey(const std::string& classGuid)
    : m_key(kClassRoot + classGuid), m_subkey(m_key + "\\0000") {
    // Each backslash ends one parent, so the list runs SYSTEM, SYSTEM\CurrentControlSet, then
    // those ending in Control and Class: four entries, with the GUID key itself left out.
    for (auto at = m_key.find('\\'); at != std::string::npos; at = m_key.find('\\', at + 1))
        m_parents.push_back(m_key.substr(0, at));
    m_parentsExisted = m_parents.size();
}

void ClassKey::Capture() {
    const std::string hive = HiveFile();
    m_hiveExisted = FileThere(hive);
    m_registryExisted = FileThere(std::filesystem::path(hive).parent_path().string());
    m_keyExisted = Exists(m_key);
    m_parentsExisted = 0;
    // A key cannot exist below a missing one, so the count stops at the first gap and describes a
    // prefix of m_parents.
    while (m_parentsExisted < m_parents.size() && Exists(m_parents[m_parentsExisted]))
        ++m_parentsExisted;
    m_subkeyExisted = m_keyExisted && Exists(m_subkey);
    m_desc = m_subkeyExisted ? Desc() : std::nullopt;
    m_captured = true;
}

Entries ClassKey::JournalEntries() const {
    // Tested before the parent count, which is also 0 without a hive: "0" alone would not tell
    // Undo that the hive file itself has to go.
    if (!m_keyExisted && !m_hiveExisted)
        return {{"ClassKey", "none"},
                {"ClassKeyParents", m_registryExisted ? kNoHive : kNoRegistry}};
    if (!m_keyExisted && m_parentsExisted < m_parents.size())
        return {{"ClassKey", "none"}, {"ClassKeyParents", std::to_string(m_parentsExisted)}};
    if (!m_keyExisted) return {{"ClassKey", "none"}};
    if (!m_subkeyExisted) return {{"ClassKey", "key"}};
    if (!m_desc) return {{"ClassKey", "subkey"}};
    return {{"ClassKey", "desc"}, {"ClassKeyDesc", StoreValue(*m_desc)}};
}

bool ClassKey::IsJournalState(const std::string& state) {
    return state == "none" || state == "key" || state == "subkey" || state == "desc";
}

bool ClassKey::IsJournalParents(const std::string& parents) {
    // One digit up to 3 is enough, because there are four parents and JournalEntries leaves the
    // entry out when all of them existed.
    return (parents.size() == 1 && parents[0] >= '0' && parents[0] <= '3') || parents == kNoHive ||
           parents == kNoRegistry;
}

bool ClassKey::Restore(const std::string& state, const std::string& desc,
                       const std::string& parents) {
    if (!IsJournalState(state)) return false;
    m_hiveExisted = parents != kNoHive && parents != kNoRegistry;
    m_registryExisted = parents != kNoRegistry;
    // "2" gives 2, so Undo may delete the two lowest parents, Class and Control. An absent or
    // unknown value counts as all four, which leaves every parent alone.
    m_parentsExisted = !m_hiveExisted              ? 0
                       : IsJournalParents(parents) ? static_cast<std::size_t>(parents[0] - '0')
                                                   : m_parents.size();
    m_keyExisted = state != "none";
    m_subkeyExisted = state == "subkey" || state == "desc";
    m_desc = state == "desc" ? std::optional<std::string>(desc) : std::nullopt;
    m_captured = true;
    // This object wrote nothing itself, and Undo returns at once unless the flag is set.
    m_written = true;
    Undo();
    return true;
}

std::uint32_t ClassKey::Write(const std::string& driverDesc) {
    if (!m_captured) Capture();
    plat::HKEY key = 0;
    plat::LONG e = plat::RegCreateKeyEx(plat::HKEY_LOCAL_MACHINE, m_subkey.c_str(),
                                        plat::KEY_ALL_ACCESS, &key, nullptr);
    if (e == 0) {
        // Set as soon as the key is open, before the value is written, so that a failed value
        // still gets the newly made keys removed.
        m_written = true;
        e = ClassKeyFails()
                ? static_cast<plat::LONG>(plat::ERROR_ACCESS_DENIED)
                : plat::RegSetValueEx(key, "DriverDesc", plat::REG_SZ, driverDesc.c_str(),
                                      static_cast<std::uint32_t>(driverDesc.size() + 1));
        plat::RegCloseKey(key);
    }
    if (e != 0) {
        Undo();
        // Set after Undo, whose own registry and file calls could replace the error.
        plat::SetLastError(static_cast<std::uint32_t>(e));
        FileError(HiveFile(), "cannot be written");
    }
    return static_cast<std::uint32_t>(e);
}

void ClassKey::Undo() {
    if (!m_written) return;
    // Cleared before the work, so a second call does nothing, even if this one stops partway.
    m_written = false;
    // Keys go from the deepest up, since RegDeleteKey refuses a key that still has subkeys.
    if (!m_subkeyExisted) {
        plat::RegDeleteKey(plat::HKEY_LOCAL_MACHINE, m_subkey.c_str());
        if (!m_keyExisted) {
            plat::RegDeleteKey(plat::HKEY_LOCAL_MACHINE, m_key.c_str());
            // The keys above it that the write made, each while it holds nothing else.
            for (std::size_t i = m_parents.size(); i > m_parentsExisted; --i)
                if (plat::RegDeleteKey(plat::HKEY_LOCAL_MACHINE, m_parents[i - 1].c_str()) != 0)
                    break;
            if (!m_hiveExisted) RemoveMadeHive();
        }
    } else if (m_desc) {
        plat::HKEY key = 0;
        if (plat::RegOpenKeyEx(plat::HKEY_LOCAL_MACHINE, m_subkey.c_str(), plat::KEY_ALL_ACCESS,
                               &key) != 0)
            return;
        plat::RegSetValueEx(key, "DriverDesc", plat::REG_SZ, m_desc->c_str(),
                            static_cast<std::uint32_t>(m_desc->size() + 1));
        plat::RegCloseKey(key);
    }
}

void ClassKey::RemoveMadeHive() const {
    const std::string hive = HiveFile();
    const std::string folder = std::filesystem::path(hive).parent_path().string();
    // Held from the check to the unlink, so that no writer using the same lock can add a key in
    // between.
    const plat::FileUpdateLock lock(hive);
    if (!lock.Locked()) return;
    // Only a hive that holds nothing: another writer may have put a key of its own there since.
    const plat::ProfileSnapshot snapshot(hive);
    if (!snapshot.Readable() || !snapshot.Sections().empty()) return;
    struct stat st {};
    // A hive that is already gone is no obstacle: the folder is still dealt with.
    if (::lstat(hive.c_str(), &st) == 0 && (!S_ISREG(st.st_mode) || ::unlink(hive.c_str()) != 0))
        return;
    // The lock file goes first because rmdir removes only an empty folder.
    if (m_registryExisted) return;
    // The folder, with the lock file the write made in it, unless something else is there.
    if (plat::RemoveUpdateLockFile(hive)) ::rmdir(folder.c_str());
}

bool ClassKey::Exists(const std::string& path) {
    plat::HKEY key = 0;
    if (plat::RegOpenKeyEx(plat::HKEY_LOCAL_MACHINE, path.c_str(), plat::KEY_READ, &key) != 0)
        return false;
    plat::RegCloseKey(key);
    return true;
}

// Gives nullopt when the subkey or the value is missing, which keeps "no description" apart from
// an empty one.
std::optional<std::string> ClassKey::Desc() const {
    plat::HKEY key = 0;
    if (plat::RegOpenKeyEx(plat::HKEY_LOCAL_MACHINE, m_subkey.c_str(), plat::KEY_READ, &key) != 0)
        return std::nullopt;
    std::uint32_t size = 0;
    std::optional<std::string> desc;
    if (plat::RegQueryValueEx(key, "DriverDesc", nullptr, nullptr, &size) == 0) {
        // The first query gave the size with the terminating NUL, so "Modem" takes 6 bytes;
        // assigning through c_str() drops the NUL again.
        std::string text(size, '\0');
        if (plat::RegQueryValueEx(key, "DriverDesc", nullptr, text.data(), &size) == 0)
            desc = text.c_str();
    }
    plat::RegCloseKey(key);
    return desc;
}

}  // namespace difx
