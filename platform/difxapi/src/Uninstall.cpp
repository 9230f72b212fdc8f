// The uninstall's steps (see Uninstall.h).
#include "Uninstall.h"

#include "InfFile.h"
#include "Journal.h"
#include "Records.h"
#include "StepHook.h"
#include "StoreFiles.h"

#include "plat/files.h"
#include "plat/profile.h"
#include "plat/registry.h"
#include "plat/win.h"

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace difx {
namespace {

// The class of a record: the one it was recorded with, else (a record of an earlier store) the
// ClassGuid of its INF copy; empty when neither names one.
std::string RecordClass(const plat::ProfileSnapshot& store, const std::string& record,
                        const std::string& copy) {
    if (const auto guid = plat::GuidText(store.Value(record, "ClassGuid", ""))) return *guid;
    const auto text = ReadText(copy);
    if (!text) return {};
    const InfFile inf(*text);
    return plat::GuidText(inf.Expand(inf.Value("Version", "ClassGuid"))).value_or("");
}

}  // namespace

// Uninstalls under the store's lock: the record goes with the journal naming the files to
// delete (and carrying the record) and the note of its class's removal ([Removed]), in one write;
// then the files go, and the journal is dropped with the call counted. A kill leaves the package
// unrecorded, and the next call deletes the rest of its files.
Outcome Uninstall(const CallInfo& call, const Recovered& recovered) {
    if (!call.infPath || !*call.infPath) return {plat::ERROR_FILE_NOT_FOUND};
    const std::string inf = FullPath(call.infPath);
    std::error_code ec;
    const bool inStoreFolder =
        fs::equivalent(fs::path(inf).parent_path(), fs::path(InfFolder()), ec) && !ec;
    const std::string name = fs::path(inf).filename().string();
    const plat::ProfileSnapshot snapshot(StoreFile());
    std::string record;
    // The copy's name is its record's exactly: a name that differs in case is another file.
    if (inStoreFolder && IsRecordCopy(snapshot, name)) record = name;
    // A record whose copy is missing can still be removed; a copy without a record cannot.
    if (record.empty()) {
        if (inStoreFolder && name == recovered.uninstalled) return {0};
        return {IsRegularFile(inf) ? DIFX_ERROR_PACKAGE_NOT_IN_STORE : plat::ERROR_FILE_NOT_FOUND};
    }
    // Nothing is removed through a store folder that leads out of the Windows directory.
    if (const std::uint32_t e = StoreFoldersOutside()) return Refused(e);
    // The devices are the uninstaller's to remove after this call: a list that cannot be read
    // or written fails the call before anything is removed.
    if (!plat::ProfileReadable(DevicesFile())) return {FileError(DevicesFile(), "cannot be read")};
    if (const std::uint32_t e = UnwritableError(DevicesFile())) return {e};

    // The package's files go unless another package lists them too.
    const std::string store = StoreFile();
    JournalFile copy{Action::Delete, "inf", Exists(inf) ? name : record, {}, {}, {}};
    copy.id = IdentityOf(copy.Target());
    std::vector<JournalFile> deletes = {copy};
    const auto drivers = DriverFilesToDelete(snapshot, record, {});
    deletes.insert(deletes.end(), drivers.begin(), drivers.end());
    // A link, a folder or a file that cannot go among them fails the call before anything goes.
    std::vector<std::pair<std::string, bool>> paths;
    for (const auto& f : deletes) paths.emplace_back(f.Target(), false);
    if (const std::uint32_t e = FirstFault(paths, true)) return Refused(e);
    Entries removed;
    for (const char* key : {"Source", "ClassGuid", "Files", "Flags"})
        removed.emplace_back(key, snapshot.Value(record, key, ""));
    std::vector<std::string> lines;
    for (const auto& f : deletes) lines.push_back(f.Line());
    std::vector<plat::ProfileChange> changes = {{plat::ProfileChange::Kind::Delete, record, {}},
                                                JournalChange("Uninstall", record, removed, lines)};
    if (const std::string cls = RecordClass(snapshot, record, inf); !cls.empty())
        changes.push_back(RemovalNote(cls, record));
    if (!plat::WriteProfileSections(store, changes)) return StoreUnwritable();
    Step();
    if (const std::uint32_t e = DeleteJournalFiles(deletes, {DropJournal(), CountCall(call, 0)}))
        return {e};
    return {0, true};
}

}  // namespace difx
