// The store's records and the count of its calls (see Records.h).
#include "Records.h"

#include "StoreFiles.h"

#include "plat/files.h"
#include "plat/profile.h"

#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

namespace difx {

// The numbers of the store's records ("oemN.inf" sections).
std::optional<unsigned> RecordNumber(const std::string& name) {
    const std::string n = Lower(name);
    if (n.size() < 8 || n.compare(0, 3, "oem") != 0 || n.compare(n.size() - 4, 4, ".inf") != 0)
        return std::nullopt;
    const std::string digits = n.substr(3, n.size() - 7);
    if (digits.empty() || digits.size() > 6 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return static_cast<unsigned>(std::stoul(digits));
}

std::vector<std::string> Records(const plat::ProfileSnapshot& store) {
    std::vector<std::string> names;
    for (const auto& s : store.Sections())
        if (RecordNumber(s)) names.push_back(s);
    return names;
}

plat::ProfileChange RemovalNote(const std::string& classGuid, const std::string& record) {
    return {plat::ProfileChange::Kind::Set, kRemovedSection, {{classGuid, record}}};
}

plat::ProfileChange WithoutRemovalNote(const plat::ProfileSnapshot& store,
                                       const std::string& classGuid) {
    Entries kept;
    for (const auto& key : store.Keys(kRemovedSection))
        if (Lower(key) != Lower(classGuid))
            kept.emplace_back(key, store.Value(kRemovedSection, key, ""));
    if (kept.empty()) return {plat::ProfileChange::Kind::Delete, kRemovedSection, {}};
    return {plat::ProfileChange::Kind::Replace, kRemovedSection, kept};
}

plat::ProfileChange CountCall(const CallInfo& call, std::uint32_t result) {
    const std::string line = std::string(call.entry) + "|" + (call.infPath ? call.infPath : "") +
                             "|" + Hex(call.flags) + "|" + Hex(result);
    return {plat::ProfileChange::Kind::Set,
            "Calls",
            {{std::to_string(call.counted + 1), StoreValue(line)}}};
}

Outcome Refused(std::uint32_t result) { return {result, true}; }

Outcome StoreUnwritable() { return {FileError(StoreFile(), "cannot be written"), false, true}; }

// Whether a file of the INF folder is the copy of a record: its name is the record's, exactly
// (the folder tells names apart by their case, as the store names its copies).
bool IsRecordCopy(const plat::ProfileSnapshot& store, const std::string& name) {
    const auto records = Records(store);
    return std::find(records.begin(), records.end(), name) != records.end();
}

// The names in the drivers folder of the files that the records other than `except` list: a
// record's names as the folder holds them, compared exactly, since the folder tells apart names
// that differ only in case.
std::unordered_set<std::string> FilesOfOtherRecords(const plat::ProfileSnapshot& store,
                                                    const std::string& except) {
    std::unordered_set<std::string> names;
    for (const auto& r : Records(store)) {
        if (r == except) continue;
        for (const auto& f : Split(store.Value(r, "Files", ""), '|'))
            names.insert(plat::NativePath(f));
    }
    return names;
}

// Whether a list of a record names the file of the drivers folder, as the folder holds it.
bool Lists(const std::vector<std::string>& list, const std::string& name) {
    return std::any_of(list.begin(), list.end(),
                       [&](const std::string& entry) { return plat::NativePath(entry) == name; });
}

}  // namespace difx
