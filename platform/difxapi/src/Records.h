// The store's records (the "oemN.inf" sections of driverstore.ini) and the count of its calls.
#pragma once

#include "plat/profile.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace difx {

// The number of a record's name, "oemN.inf"; nullopt for any other name.
std::optional<unsigned> RecordNumber(const std::string& name);
// The records' names.
std::vector<std::string> Records(const plat::ProfileSnapshot& store);
// Whether a file of the INF folder is the copy of a record (the name compared exactly).
bool IsRecordCopy(const plat::ProfileSnapshot& store, const std::string& name);
// The names, as the drivers folder holds them, of the files the records but `except` list.
std::unordered_set<std::string> FilesOfOtherRecords(const plat::ProfileSnapshot& store,
                                                    const std::string& except);
// Whether a record's list names the file of the drivers folder, as the folder holds it.
bool Lists(const std::vector<std::string>& list, const std::string& name);

// The notes of the removals ([Removed]): one line per class whose package an uninstall took out
// of the store since they were last taken, "{class GUID}=<the last record removed>", each
// written with the removal of the record, so that what a removal did is known after it, also
// when the caller was killed before it could see the call's result.
inline constexpr char kRemovedSection[] = "Removed";
// The note that the record of the class (its GUID in its one form) left the store.
plat::ProfileChange RemovalNote(const std::string& classGuid, const std::string& record);
// [Removed] without the class's note.
plat::ProfileChange WithoutRemovalNote(const plat::ProfileSnapshot& store,
                                       const std::string& classGuid);

// The call being made, and the change of driverstore.ini that counts it in [Calls]: under the
// key after those of the calls counted before it (`counted`, read once under the store's lock),
// whichever of its writes counts it.
struct CallInfo {
    const char* entry;
    const char* infPath;
    std::uint32_t flags;
    std::size_t counted = 0;
};
plat::ProfileChange CountCall(const CallInfo& call, std::uint32_t result);

// A call's result, whether its own last write already counted it, and whether driverstore.ini
// could not be written (then the count is not tried again: its error is logged once).
struct Outcome {
    std::uint32_t result;
    bool counted = false;
    bool storeUnwritable = false;
};
// A call refused before it changed anything, for a path of the store that it cannot use: not
// counted either, so that driverstore.ini stays as it was.
Outcome Refused(std::uint32_t result);
// driverstore.ini could not be written: its error, logged.
Outcome StoreUnwritable();

}  // namespace difx
