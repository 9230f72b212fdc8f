// The install's steps (see Install.h).
#include "Install.h"

#include "ClassKey.h"
#include "InfFile.h"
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
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace difx {
namespace {

// Whether a device of devices.ini has a hardware id that equals, in any letter case, an id of
// the INF's models sections; nullopt (the error logged) when devices.ini is there but cannot be
// read.
std::optional<bool> DevicePresentFor(const InfFile& inf) {
    const plat::ProfileSnapshot devices(DevicesFile());
    if (!devices.Readable()) {
        plat::SetLastError(plat::ERROR_ACCESS_DENIED);
        FileError(DevicesFile(), "cannot be read");
        return std::nullopt;
    }
    const auto ids = inf.ModelIds();
    for (const auto& section : devices.Sections()) {
        for (const auto& id : Split(devices.Value(section, "HardwareID", ""), '|'))
            if (ids.count(Lower(id)) != 0) return true;
    }
    return false;
}

// A copy into the store, written in full and flushed under a temporary name before the journal
// names it. A link at the target is replaced, never written through.
struct StagedCopy {
    std::string folder;  // "inf" or "drivers"
    std::string name;
    bool existed = false;      // a file was at the target before: put in place only once recorded
    bool shared = false;       // another record lists the file: put in place only once recorded
    std::string id;            // the staged file's identity
    std::string former = "-";  // the identity of the file it replaces ("-": none)
    std::unique_ptr<plat::AtomicFile> file = std::make_unique<plat::AtomicFile>();
    bool placed = false;       // put in place where no file was: taken back by deleting it
    bool exchanged = false;    // in place, the file it replaced under its temporary name
    bool overwritten = false;  // renamed onto the file it replaced, which cannot come back

    bool Stage(const std::string& source) {
        const std::string target = StoreFolder(folder) + "/" + name;
        existed = Exists(target);
        former = IdentityOf(target);
        if (!file->Open(target, plat::AtomicFile::Link::Replace) ||
            !plat::CopyFileInto(source.c_str(), *file))
            return false;
        // On disk before the journal names it, so that the journal can always finish the copy.
        const int fd = ::open(file->TempPath().c_str(), O_RDONLY | O_CLOEXEC);
        const bool flushed = fd >= 0 && ::fsync(fd) == 0;
        if (fd >= 0) ::close(fd);
        id = IdentityOf(file->TempPath());
        return flushed && IsIdentity(id) && id != "-" && IsIdentity(former);
    }
    std::string Target() const { return StoreFolder(folder) + "/" + name; }
    std::string TempName() const { return fs::path(file->TempPath()).filename().string(); }
    // A copy that replaces a file (another record's, the package's own earlier one, or one no
    // record lists) goes in place only once the install is recorded, so that a failed or killed
    // install leaves every file it found as it was.
    bool Replaces() const { return shared || existed; }
    // Puts the copy in place. One that replaces a file changes places with it, with its bits:
    // the replaced file waits under the temporary name (removed with it) until the install is
    // done, so that a failure can still put it back. A file system that cannot exchange two
    // names gets the copy renamed onto the file. False with the last error set.
    bool PutInPlace() {
        if (!TakeTargetBits(file->TempPath(), Target())) return placed = file->Commit();
        const std::uint32_t before = plat::GetLastError();
        if (ExchangeInPlace(file->TempPath(), Target())) return exchanged = true;
        if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
        // No failure yet: the copy is renamed onto the file instead.
        plat::SetLastError(before);
        return overwritten = file->Commit();
    }
    // Takes the copy out of its place: the replaced file back, or a new file deleted; false when
    // the replaced file cannot come back. The last error stays the one of the failure taken back.
    bool PutBack() {
        if (placed) placed = ::unlink(Target().c_str()) != 0 && errno != ENOENT;
        if (exchanged) {
            const std::uint32_t e = plat::GetLastError();
            exchanged = !ExchangeInPlace(file->TempPath(), Target());
            plat::SetLastError(e);
        }
        return !placed && !exchanged && !overwritten;
    }
    // The journal's line: what is done to the target, its folder, its name, the temporary file,
    // its identity and, for a copy that replaces a file, that file's.
    JournalFile Line() const {
        return {shared    ? "share"
                : existed ? "replace"
                          : "new",
                folder,
                name,
                TempName(),
                id,
                Replaces() ? former : std::string()};
    }
};

// The store folders that an install made, removed again (when empty) unless it succeeded, so
// that a failed install leaves the Windows directory as it found it.
class MadeFolders {
public:
    MadeFolders() = default;
    MadeFolders(const MadeFolders&) = delete;
    MadeFolders& operator=(const MadeFolders&) = delete;
    ~MadeFolders() {
        if (m_keep) return;
        for (auto it = m_made.rbegin(); it != m_made.rend(); ++it) ::rmdir(it->c_str());
    }
    // Makes the folder and the folders above it up to the Windows directory; false (the error
    // logged) when it cannot.
    bool Make(const std::string& dir) {
        std::vector<std::string> missing;
        for (fs::path p(dir); p.string().size() > WinDir().size() && !Exists(p.string());
             p = p.parent_path())
            missing.push_back(p.string());
        plat::SetLastError(plat::ERROR_SUCCESS);
        const bool made = plat::MakeSureDirectoryPathExists((dir + "/").c_str());
        for (auto it = missing.rbegin(); it != missing.rend(); ++it)
            if (Exists(*it)) m_made.push_back(*it);
        if (!made) FileError(dir, "cannot be created");
        return made;
    }
    void Keep() { m_keep = true; }
    void Undo() { m_keep = false; }

private:
    std::vector<std::string> m_made;
    bool m_keep = false;
};

// Takes back the files of an install that failed: the new copies already in place go, and the
// files that copies replaced go back in place, so that every file the install found is as it
// was. False when a replaced file cannot go back.
bool TakeBackFiles(std::vector<StagedCopy>& copies) {
    bool back = true;
    for (auto& copy : copies) back = copy.PutBack() && back;
    return back;
}

// Takes back an install that failed before its record was written: its files (above), the class
// key put back and the journal dropped. When the journal cannot be dropped, the copies that
// replace files stay staged as it names them (and the store folders that hold them), for the
// next call to take it back.
void TakeBack(std::vector<StagedCopy>& copies, ClassKey& classKey, MadeFolders& made) {
    TakeBackFiles(copies);
    classKey.Undo();
    const std::vector<plat::ProfileChange> drop = {DropJournal()};
    if (!StoreWritesFail() && plat::WriteProfileSections(StoreFile(), drop)) return;
    made.Keep();
    for (const auto& copy : copies)
        if (copy.Replaces()) copy.file->Keep();
}

// Takes back an install that failed after its record was written, while its copies that replace
// files were put in place: first, in one write, the record as it was before (or none), the
// install's journal again and the call counted (`count`, the key the record's write counted it
// under) with its failure; then what the install did, as before its record. The error to
// return: `e`, else the store's when driverstore.ini cannot be written; then everything stays
// as it is with the record and its journal, and the next call finishes the install.
std::uint32_t TakeBackRecorded(std::vector<StagedCopy>& copies, ClassKey& classKey,
                               MadeFolders& made, const plat::ProfileSnapshot& before,
                               const std::string& record, const plat::ProfileChange& journal,
                               const plat::ProfileChange& count, std::uint32_t e) {
    plat::ProfileChange former{plat::ProfileChange::Kind::Delete, record, {}};
    if (before.HasSection(record)) {
        former.kind = plat::ProfileChange::Kind::Replace;
        for (const auto& key : before.Keys(record))
            former.entries.emplace_back(key, before.Value(record, key, ""));
    }
    if (StoreWritesFail() || !plat::WriteProfileSections(StoreFile(), {former, journal, count})) {
        made.Keep();
        for (const auto& copy : copies)
            if (copy.Replaces()) copy.file->Keep();
        return FileError(StoreFile(), "cannot be written");
    }
    Step();
    TakeBack(copies, classKey, made);
    return e;
}

}  // namespace

// Installs under the store's lock (see the entry points). The copies are staged, the journal
// names them, the record and the class key as it was; the class key is written, the new files
// are put in place and each copy that replaces a file (another record's, the package's earlier
// one, a file no record lists) changes places with it; then the record goes in with the call
// counted, in one write, and the replaced files go. A failure or a kill before the record is
// taken back (by this call, or from the journal by the next): nothing of the install stays and
// every file it found is as it was. Once the record is written the package is installed and
// the call says so; only the deletion of files that an earlier record of the source listed and
// this one does not can be left, under a "Finish" journal that the next call completes.
Outcome Install(const CallInfo& call) {
    if (!call.infPath || !*call.infPath) return {plat::ERROR_FILE_NOT_FOUND};
    const std::string inf = FullPath(call.infPath);
    if (!IsRegularFile(inf)) return {plat::ERROR_FILE_NOT_FOUND};
    const auto text = ReadText(inf);
    if (!text) return {FileError(inf, "cannot be read")};
    const plat::ProfileSnapshot infIni(inf);
    const InfFile infFile(*text);
    const std::string classLine = infFile.Value("Version", "ClassGuid");
    if (classLine.empty()) return {kErrorInvalidName};
    // The class GUID in its one form wherever the store writes it (the record, the journal, the
    // class key's name); a value that is no GUID, which would name another key than the one the
    // class is looked up by, is refused naming its line. It may be given as %key% of [Strings].
    const auto classGuid = plat::GuidText(infFile.Expand(classLine));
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
    const auto device = DevicePresentFor(infFile);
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

    // Store folders that lead out of the Windows directory are not written through, and no
    // copy replaces a link, a folder or a file the store cannot write. The folders are made only
    // then, and go again unless the install succeeds.
    std::vector<std::pair<std::string, bool>> targets = {{InfFolder() + "/" + name, false}};
    for (const auto& f : files)
        targets.emplace_back(DriversFolder() + "/" + plat::NativePath(f), false);
    if (const std::uint32_t e = FirstFault(targets, true)) return Refused(e);
    MadeFolders made;
    for (const std::string& dir : {InfFolder(), DriversFolder()})
        if (!made.Make(dir)) return {LastErrorOr(plat::ERROR_ACCESS_DENIED)};
    if (const std::uint32_t e = StoreFoldersOutside()) return Refused(e);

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
    for (const auto& copy : copies) lines.push_back(copy.Line().Line());
    const std::vector<plat::ProfileChange> journal = {
        JournalChange("Install", name, entries, lines)};
    if (FailsNow() || !plat::WriteProfileSections(store, journal)) return StoreUnwritable();
    Step();

    if (*device) {
        if (const std::uint32_t e =
                FailsNow() ? FileError(HiveFile(), "cannot be written") : classKey.Write(desc)) {
            TakeBack(copies, classKey, made);
            return {e};
        }
        Step();
    }
    for (auto& copy : copies) {
        if (copy.Replaces()) continue;
        plat::SetLastError(plat::ERROR_SUCCESS);
        if (FailsNow() || !copy.PutInPlace()) {
            const std::uint32_t e = FileError(copy.Target(), "cannot be written");
            TakeBack(copies, classKey, made);
            return {e};
        }
        Step();
    }
    // With the record: what is left to do once it is there, the copies that replace files and
    // the files that an earlier install of this source listed and this one does not.
    std::vector<JournalFile> rest;
    for (const auto& copy : copies)
        if (copy.Replaces()) rest.push_back(copy.Line());
    const auto dropped = DriverFilesToDelete(snapshot, name, files);
    rest.insert(rest.end(), dropped.begin(), dropped.end());
    const std::uint32_t result = *device ? 0 : DIFX_ERROR_NO_SUCH_DEVINST;
    const plat::ProfileChange count = CountCall(call, result);
    const std::vector<plat::ProfileChange> recorded = {
        {plat::ProfileChange::Kind::Replace, name, record},
        rest.empty() ? DropJournal() : FinishJournal(name, snapshot.Value(name, "Files", ""), rest),
        count};
    if (FailsNow() || !plat::WriteProfileSections(store, recorded)) {
        const Outcome failed = StoreUnwritable();
        TakeBack(copies, classKey, made);
        return failed;
    }
    made.Keep();
    Step();
    if (rest.empty()) return {result, true};
    // The copies that replace files go in place; one that cannot takes the whole install back,
    // the record included, so that the result says what the files show.
    for (auto& copy : copies) {
        if (!copy.Replaces()) continue;
        plat::SetLastError(plat::ERROR_SUCCESS);
        if (FailsNow() || !copy.PutInPlace()) {
            const std::uint32_t e = FileError(copy.Target(), "cannot be written");
            // A file system that could not exchange names lost a replaced file already: the
            // install cannot be taken back, and the next call finishes it from its journal.
            if (std::any_of(copies.begin(), copies.end(),
                            [](const StagedCopy& c) { return c.overwritten; })) {
                for (const auto& c : copies)
                    if (c.Replaces()) c.file->Keep();
                return {e, true};
            }
            plat::ProfileChange failed = CountCall(call, e);
            failed.entries = {{count.entries.front().first, failed.entries.front().second}};
            made.Undo();
            return {TakeBackRecorded(copies, classKey, made, snapshot, name, journal.front(),
                                     failed, e),
                    true};
        }
        Step();
    }
    // Installed. The files that the record no longer lists go; one that cannot stays in the
    // journal for the next call to delete (its error logged), and the install stands.
    if (FailsNow()) {
        FileError(StoreFile(), "keeps files to delete for the next call");
        return {result, true};
    }
    DeleteJournalFiles(dropped, {DropJournal()});
    return {result, true};
}

}  // namespace difx
