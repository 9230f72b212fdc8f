// The setup class key of a package, and how it was before the install wrote it, so that a
// failed install, or the call after a killed one, can put it back.
#pragma once

#include "StoreFiles.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace difx {

class ClassKey {
public:
    // The GUID in its one form (plat::GuidText), so that the key has one name however the INF
    // spelled it.
    explicit ClassKey(const std::string& classGuid);

    // Notes how the key is before the install writes it.
    void Capture();
    // How the key was, as the install's journal keeps it: "none" (no key), "key" (without the
    // subkey 0000), "subkey" (0000 without DriverDesc) or "desc" (with it, in the entry
    // ClassKeyDesc), so that the next call can put it back after a kill; with "none", how many
    // of the keys above it the hive held (ClassKeyParents, when not all of them), or that there
    // was no hive ("nohive") or not even the registry's folder ("noregistry").
    Entries JournalEntries() const;
    static bool IsJournalState(const std::string& state);
    static bool IsJournalParents(const std::string& parents);
    // Takes the key back to the state a journal kept (JournalEntries); false when it names none.
    bool Restore(const std::string& state, const std::string& desc, const std::string& parents);
    // Writes the subkey 0000 with DriverDesc; on failure takes back what it wrote, logs the
    // hive's error and returns it.
    std::uint32_t Write(const std::string& driverDesc);
    // Takes back what Write changed: the keys it created, or the description it replaced; a
    // hive that it made goes when it holds nothing, and so do the registry's folder and the
    // hive's lock file that it made.
    void Undo();

private:
    static bool Exists(const std::string& path);
    void RemoveMadeHive() const;
    std::optional<std::string> Desc() const;

    std::string m_key;
    std::string m_subkey;
    std::vector<std::string> m_parents;  // the keys above m_key, from the hive's root down
    std::size_t m_parentsExisted = 0;    // how many of them the hive held
    bool m_hiveExisted = true;
    bool m_registryExisted = true;
    bool m_keyExisted = false;
    bool m_subkeyExisted = false;
    std::optional<std::string> m_desc;
    bool m_captured = false;
    bool m_written = false;
};

}  // namespace difx
