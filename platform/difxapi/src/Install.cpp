// The install's steps (see Install.h).
#include "Install.h"

#include "ClassKey.h"
#include "Journal.h"
#include "Records.h"
#include "StoreFiles.h"

#include "plat/atomic_file.h"
#include "plat/files.h"
#include "plat/folders.h"
#include "plat/profile.h"
#include "plat/registry.h"
#include "plat/win.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace difx {
namespace {

// Whether a device of devices.ini has a hardware id that the INF text contains; nullopt (the
// error logged) when devices.ini is there but cannot be read.
std::optional<bool> DevicePresentFor(const std::string& infText) {
    const plat::ProfileSnapshot devices(DevicesFile());
    if (!devices.Readable()) {
        plat::SetLastError(plat::ERROR_ACCESS_DENIED);
        FileError(DevicesFile(), "cannot be read");
        return std::nullopt;
    }
    const std::string text = Lower(infText);
    for (const auto& section : devices.Sections()) {
        for (const auto& id : Split(devices.Value(section, "HardwareID", ""), '|'))
            if (text.find(Lower(id)) != std::string::npos) return true;
    }
    return false;
}

// A copy into the store, written in full and flushed under a temporary name before the journal
// names it. A link at the target is replaced, never written through.
struct StagedCopy {
    std::string folder;  // "inf" or "drivers"
    std::string name;
    bool existed = false;  // a file was at the target before: put in place only once recorded
    bool shared = false;   // another record lists the file: put in place only once recorded
    std::string id;        // the staged file's identity
    std::unique_ptr<plat::AtomicFile> file = std::make_unique<plat::AtomicFile>();

    bool Stage(const std::string& source) {
        const std::string target = StoreFolder(folder) + "/" + name;
        existed = Exists(target);
        if (!file->Open(target, plat::AtomicFile::Link::Replace) ||
            !plat::CopyFileInto(source.c_str(), *file))
            return false;
        // On disk before the journal names it, so that the journal can always finish the copy.
        const int fd = ::open(file->TempPath().c_str(), O_RDONLY | O_CLOEXEC);
        const bool flushed = fd >= 0 && ::fsync(fd) == 0;
        if (fd >= 0) ::close(fd);
        id = IdentityOf(file->TempPath());
        return flushed && IsIdentity(id) && id != "-";
    }
    std::string Target() const { return StoreFolder(folder) + "/" + name; }
    // A copy that replaces a file (another record's, the package's own earlier one, or one no
    // record lists) goes in place only once the install is recorded, so that a failed or killed
    // install leaves every file it found as it was.
    bool Deferred() const { return shared || existed; }
    // The journal's line: what is done to the target, its folder, its name, the temporary file
    // and its identity.
    std::string JournalLine() const {
        return std::string(shared    ? "share"
                           : existed ? "replace"
                                     : "new") +
               "|" + folder + "|" + name + "|" + fs::path(file->TempPath()).filename().string() +
               "|" + id;
    }
};

// Takes back an install that failed before its record was written: the new copies already in
// place go, the class key is put back and the journal dropped; the copies that replace files
// were not put in place and are removed by their writers, so that every file the install found
// stays as it was. When the journal cannot be dropped, those copies stay staged as it names
// them, for the next call (of another process) to take it back.
void TakeBack(const std::vector<StagedCopy>& copies, std::size_t committed, ClassKey& classKey) {
    for (std::size_t j = 0; j < committed; ++j)
        if (!copies[j].Deferred()) ::unlink(copies[j].Target().c_str());
    classKey.Undo();
    const std::vector<plat::ProfileChange> drop = {DropJournal()};
    if (!StoreWritesFail() && plat::WriteProfileSections(StoreFile(), drop)) return;
    for (const auto& copy : copies)
        if (copy.Deferred()) copy.file->Keep();
}

}  // namespace

// Installs under the store's lock (see the entry points). The copies are staged, the journal
// names them, the record and the class key as it was, the class key is written, the new files
// are put in place and the record goes in with the call counted, in one write; then the copies
// that replace files (another record's, the package's earlier ones, files no record lists)
// replace them and the files the record no longer lists go, under a "Finish" journal written
// with the record. A kill before the record leaves the package unrecorded with the journal,
// which the next call takes back; after it, recorded with the rest to finish. A failure before
// the record takes back the steps before it: nothing of a failed install stays and every file
// it found is as it was.
Outcome Install(const CallInfo& call) {
    if (!call.infPath || !*call.infPath) return {plat::ERROR_FILE_NOT_FOUND};
    const std::string inf = FullPath(call.infPath);
    if (!IsRegularFile(inf)) return {plat::ERROR_FILE_NOT_FOUND};
    const auto text = ReadText(inf);
    if (!text) return {FileError(inf, "cannot be read")};
    const plat::ProfileSnapshot infIni(inf);
    const std::string classLine = infIni.Value("Version", "ClassGuid", "");
    if (classLine.empty()) return {kErrorInvalidName};
    // The class GUID in its one form wherever the store writes it (the record, the journal, the
    // class key's name); a value that is no GUID, which would name another key than the one the
    // class is looked up by, is refused naming its line. A comment may follow the value.
    const auto classGuid = plat::GuidText(classLine.substr(0, classLine.find(';')));
    if (!classGuid) {
        LogError(kErrorInvalidName, inf + ": the line \"ClassGuid=" + classLine +
                                        "\" of [Version] holds no class GUID");
        return {kErrorInvalidName};
    }
    const std::string folder = fs::path(inf).parent_path().string();
    const auto files = infIni.Keys("SourceDisksFiles");
    // Names that are not plain files of the package: not valid.
    if (!std::all_of(files.begin(), files.end(),
                     [&](const std::string& n) { return IsPlainNameIn(folder, n); }))
        return {kErrorInvalidName};
    for (const auto& f : files)
        if (!IsRegularFile(folder + "/" + plat::NativePath(f))) return {DIFX_ERROR_MISSING_FILE};
    const auto device = DevicePresentFor(*text);
    if (!device) return {LastErrorOr(plat::ERROR_ACCESS_DENIED)};

    // The record of the same source keeps its number; else the lowest number that neither a
    // record nor a file in the INF folder takes.
    const std::string store = StoreFile();
    const plat::ProfileSnapshot snapshot(store);
    std::optional<unsigned> number;
    std::unordered_set<unsigned> taken;
    for (const auto& r : Records(snapshot)) {
        taken.insert(*RecordNumber(r));
        if (ReadStoreValue(snapshot, r, "Source") == inf) number = RecordNumber(r);
    }
    for (const auto& f : plat::FindFileNames(InfFolder() + "/oem*.inf"))
        if (const auto n = RecordNumber(f)) taken.insert(*n);
    for (unsigned n = 0; !number; ++n)
        if (taken.count(n) == 0) number = n;
    const std::string name = "oem" + std::to_string(*number) + ".inf";

    for (const std::string& dir : {InfFolder(), DriversFolder()}) {
        plat::SetLastError(plat::ERROR_SUCCESS);
        if (!plat::MakeSureDirectoryPathExists((dir + "/").c_str()))
            return {FileError(dir, "cannot be created")};
    }
    // Store folders that lead out of the Windows directory are not written through, and no
    // copy replaces a link, a folder or a file the store cannot write.
    if (const std::uint32_t e = StoreFoldersOutside()) return Refused(e);
    std::vector<std::pair<std::string, bool>> targets = {{InfFolder() + "/" + name, false}};
    for (const auto& f : files)
        targets.emplace_back(DriversFolder() + "/" + plat::NativePath(f), false);
    if (const std::uint32_t e = FirstFault(targets, true)) return Refused(e);

    // A driver file that another record lists too is staged with the rest but put in place only
    // once this record is written: until then the other record's file stays as it was.
    const auto othersFiles = FilesOfOtherRecords(snapshot, name);
    std::vector<StagedCopy> copies(files.size() + 1);
    for (std::size_t i = 0; i <= files.size(); ++i) {
        const bool isInf = i == files.size();
        copies[i].folder = isInf ? "inf" : "drivers";
        copies[i].name = isInf ? name : plat::NativePath(files[i]);
        copies[i].shared = !isInf && othersFiles.count(copies[i].name) != 0;
        plat::SetLastError(plat::ERROR_SUCCESS);
        if (FailsNow() || !copies[i].Stage(isInf ? inf : folder + "/" + copies[i].name))
            return {FileError(copies[i].Target(), "cannot be written")};
        Step();
    }

    const std::string desc = infIni.Value("Strings", "DeviceDesc", "");
    const Entries record = {{"Source", StoreValue(inf)},
                            {"ClassGuid", *classGuid},
                            {"Files", Join(files, '|')},
                            {"Flags", Hex(call.flags)}};
    Entries entries = record;
    ClassKey classKey(*classGuid);
    if (*device) {
        // The class key as it is, for the next call to put back should this one be killed.
        classKey.Capture();
        entries.emplace_back("Desc", StoreValue(desc));
        const Entries before = classKey.JournalEntries();
        entries.insert(entries.end(), before.begin(), before.end());
    }
    std::vector<std::string> lines;
    for (const auto& copy : copies) lines.push_back(copy.JournalLine());
    const std::vector<plat::ProfileChange> journal = {
        JournalChange("Install", name, entries, lines)};
    if (FailsNow() || !plat::WriteProfileSections(store, journal)) return StoreUnwritable();
    Step();

    if (*device) {
        if (const std::uint32_t e =
                FailsNow() ? FileError(HiveFile(), "cannot be written") : classKey.Write(desc)) {
            TakeBack(copies, 0, classKey);
            return {e};
        }
        Step();
    }
    for (std::size_t i = 0; i < copies.size(); ++i) {
        if (copies[i].Deferred()) continue;
        plat::SetLastError(plat::ERROR_SUCCESS);
        if (FailsNow() || !copies[i].file->Commit()) {
            const std::uint32_t e = FileError(copies[i].Target(), "cannot be written");
            TakeBack(copies, i, classKey);
            return {e};
        }
        Step();
    }
    // With the record: what is left to do once it is there, the copies that replace files and
    // the files that an earlier install of this source listed and this one does not.
    std::vector<JournalFile> rest;
    for (const auto& copy : copies)
        if (copy.Deferred())
            rest.push_back({copy.shared ? "share" : "replace", copy.folder, copy.name,
                            fs::path(copy.file->TempPath()).filename().string(), copy.id});
    const auto dropped = DriverFilesToDelete(snapshot, name, files);
    rest.insert(rest.end(), dropped.begin(), dropped.end());
    const std::uint32_t result = *device ? 0 : DIFX_ERROR_NO_SUCH_DEVINST;
    const std::vector<plat::ProfileChange> recorded = {
        {plat::ProfileChange::Kind::Replace, name, record},
        rest.empty() ? DropJournal() : FinishJournal(name, snapshot.Value(name, "Files", ""), rest),
        CountCall(call, result)};
    if (FailsNow() || !plat::WriteProfileSections(store, recorded)) {
        const Outcome failed = StoreUnwritable();
        TakeBack(copies, copies.size(), classKey);
        return failed;
    }
    Step();
    if (rest.empty()) return {result, true};
    for (auto& copy : copies) {
        if (!copy.Deferred()) continue;
        plat::SetLastError(plat::ERROR_SUCCESS);
        if (!copy.file->Commit()) return {FileError(copy.Target(), "cannot be written"), true};
        Step();
    }
    if (const std::uint32_t e = DeleteJournalFiles(dropped, {DropJournal()})) return {e, true};
    return {result, true};
}

}  // namespace difx
