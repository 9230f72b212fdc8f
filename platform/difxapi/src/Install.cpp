// The install's steps (see Install.h).
#include "Install.h"

#include "ClassKey.h"
#include "FileMoves.h"
#include "InfFile.h"
#include "Journal.h"
#include "Records.h"
#include "StepHook.h"
#include "StoreFiles.h"
#include "StoreLog.h"

#include "plat/atomic_file.h"
#include "plat/files.h"
#include "plat/profile.h"
#include "plat/registry.h"
#include "plat/win.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <unordered_set>
#include <utility>
#include <vector>

namespace difx {
namespace {

// ERROR_INVALID_NAME: an INF without a valid [Version] ClassGuid or with a file name that is not
// plain.
constexpr std::uint32_t kErrorInvalidName = 123;

std::string Join(const std::vector<std::string>& parts, char sep) {
    std::string s;
    for (const auto& p : parts) {
        if (!s.empty()) s += sep;
        s += p;
    }
    return s;
}

// In the package's folder a name must also not be a link that leads out of it: the store reads
// the files there. (In the store's drivers folder a link at the name is replaced by the copy.)
bool IsPlainNameIn(const std::string& folder, const std::string& name) {
    if (!IsPlainName(name)) return false;
    std::error_code ec;
    const fs::path dir = fs::weakly_canonical(fs::path(folder), ec);
    if (ec) return false;
    const fs::path file = fs::weakly_canonical(dir / plat::NativePath(name), ec);
    return !ec && file.parent_path() == dir;
}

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
    bool placed = false;   // put in place where no file was: taken back by deleting it
    std::string replaced;  // where the file it took the place of waits to be put back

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
    // Puts the copy in place. One that replaces a file takes its place with its bits, the
    // replaced file kept (FileMoves.h) until the install is done, so that a failure can still
    // put it back. False with the last error set, and nothing changed.
    bool PutInPlace() {
        if (!Exists(Target())) return placed = file->Commit();
        replaced = ReplaceKeeping(file->TempPath(), Target());
        return !replaced.empty();
    }
    // Takes the copy out of its place: the replaced file back, or a new file deleted; false when
    // the replaced file cannot come back. The last error stays the one of the failure taken back.
    bool PutBack() {
        const std::uint32_t e = plat::GetLastError();
        if (placed) placed = ::unlink(Target().c_str()) != 0 && errno != ENOENT;
        if (!replaced.empty() && ::rename(replaced.c_str(), Target().c_str()) == 0)
            replaced.clear();
        plat::SetLastError(e);
        return !placed && replaced.empty();
    }
    // The install is done: the replaced file goes.
    void DropReplaced() {
        if (!replaced.empty()) ::unlink(replaced.c_str());
        replaced.clear();
    }
    // The journal's line: what is done to the target, its folder, its name, the temporary file,
    // its identity and, for a copy that replaces a file, that file's.
    JournalFile Line() const {
        return {shared    ? Action::Share
                : existed ? Action::Replace
                          : Action::New,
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

// What an INF says of its package, read and checked before anything is written.
struct Package {
    std::string inf;                 // the INF's absolute path
    std::string folder;              // the folder of the INF and the package's files
    std::string classGuid;           // in its one form (plat::GuidText)
    std::vector<std::string> files;  // [SourceDisksFiles], as the INF writes them
    std::string desc;                // [Strings] DeviceDesc
    bool device = false;             // a device of devices.ini is the package's
};

// Reads the package of the call's INF, as INF files are written (InfFile). The error, else 0:
// an INF that is missing or cannot be read; one without a ClassGuid, with one that is no GUID
// (logged naming its line) or with a file name that is not a plain file of the package
// (ERROR_INVALID_NAME); a file of the package missing; a device list that cannot be read.
std::uint32_t ReadPackage(const CallInfo& call, Package* package) {
    if (!call.infPath || !*call.infPath) return plat::ERROR_FILE_NOT_FOUND;
    package->inf = FullPath(call.infPath);
    const std::string& inf = package->inf;
    if (!IsRegularFile(inf)) return plat::ERROR_FILE_NOT_FOUND;
    const auto text = ReadText(inf);
    if (!text) return FileError(inf, "cannot be read");
    const InfFile infFile(*text);
    const std::string classLine = infFile.Value("Version", "ClassGuid");
    if (classLine.empty()) return kErrorInvalidName;
    // The class GUID in its one form wherever the store writes it (the record, the journal, the
    // class key's name); a value that is no GUID, which would name another key than the one the
    // class is looked up by, is refused naming its line. It may be given as %key% of [Strings].
    const auto classGuid = plat::GuidText(infFile.Expand(classLine));
    if (!classGuid) {
        LogError(kErrorInvalidName, inf + ": the line \"ClassGuid=" + classLine +
                                        "\" of [Version] holds no class GUID");
        return kErrorInvalidName;
    }
    package->classGuid = *classGuid;
    package->folder = fs::path(inf).parent_path().string();
    package->files = infFile.Names("SourceDisksFiles");
    for (const auto& f : package->files)
        if (!IsPlainNameIn(package->folder, f)) return kErrorInvalidName;
    for (const auto& f : package->files)
        if (!IsRegularFile(package->folder + "/" + plat::NativePath(f)))
            return DIFX_ERROR_MISSING_FILE;
    package->desc = infFile.Text("Strings", "DeviceDesc");
    const auto device = DevicePresentFor(infFile);
    if (!device) return LastErrorOr(plat::ERROR_ACCESS_DENIED);
    package->device = *device;
    return 0;
}

// The record's name: the record of the same source keeps its number; else the lowest number
// that neither a record nor a file in the INF folder takes.
std::string RecordName(const plat::ProfileSnapshot& store, const std::string& inf) {
    std::optional<unsigned> number;
    std::unordered_set<unsigned> taken;
    for (const auto& r : Records(store)) {
        taken.insert(*RecordNumber(r));
        if (ReadStoreValue(store, r, "Source") == inf) number = RecordNumber(r);
    }
    for (const auto& f : plat::FindFileNames(InfFolder() + "/oem*.inf"))
        if (const auto n = RecordNumber(f)) taken.insert(*n);
    for (unsigned n = 0; !number; ++n)
        if (taken.count(n) == 0) number = n;
    return "oem" + std::to_string(*number) + ".inf";
}

// The outcome of an install's step that ends it; nullopt when the install goes on.
using Ended = std::optional<Outcome>;

// One install of a package, a step to each function, in the order Run takes them (see Install).
class Installation {
public:
    Installation(const CallInfo& call, Package package)
        : m_call(call),
          m_package(std::move(package)),
          m_store(StoreFile()),
          m_name(RecordName(m_store, m_package.inf)),
          m_record({{"Source", StoreValue(m_package.inf)},
                    {"ClassGuid", m_package.classGuid},
                    {"Files", Join(m_package.files, '|')},
                    {"Flags", Hex(call.flags)}}),
          m_classKey(m_package.classGuid) {}

    Outcome Run() {
        for (const auto step :
             {&Installation::MakeFolders, &Installation::StageCopies, &Installation::WriteJournal,
              &Installation::WriteClassKey, &Installation::PlaceNewCopies,
              &Installation::WriteRecord, &Installation::PlaceReplacingCopies}) {
            if (const Ended ended = (this->*step)()) {
                if (m_earlyJournal) DropEarlyJournal();
                return *ended;
            }
        }
        DeleteDropped();
        return {Result(), true};
    }

private:
    // What the installed package's call returns: 0, or that no device is the package's.
    std::uint32_t Result() const { return m_package.device ? 0 : DIFX_ERROR_NO_SUCH_DEVINST; }

    // Store folders that lead out of the Windows directory are not written through, and no copy
    // replaces a link, a folder or a file the store cannot write. The folders are made only
    // then, and go again unless the install succeeds. What of the store the install makes
    // (driverstore.ini, the folders) is named in the journal, the folders in a first journal
    // before they are made, so that the call after a killed install takes them back too.
    Ended MakeFolders() {
        std::vector<std::pair<std::string, bool>> targets = {{InfFolder() + "/" + m_name, false}};
        for (const auto& f : m_package.files)
            targets.emplace_back(DriversFolder() + "/" + plat::NativePath(f), false);
        if (const std::uint32_t e = FirstFault(targets, true)) return Refused(e);
        if (!Exists(StoreFile())) m_madeNames.emplace_back(DIFX_STORE_FILE);
        bool folderMissing = false;
        for (const char* dir : kStoreFolders) {
            if (Exists(WinDir() + "/" + dir)) continue;
            m_madeNames.emplace_back(dir);
            folderMissing = true;
        }
        if (folderMissing) {
            if (!plat::WriteProfileSections(
                    StoreFile(), {JournalChange("Install", m_name, RecordAndMade(), {})}))
                return StoreUnwritable();
            m_earlyJournal = true;
        }
        for (const std::string& dir : {InfFolder(), DriversFolder()})
            if (!m_made.Make(dir)) return Outcome{LastErrorOr(plat::ERROR_ACCESS_DENIED)};
        if (const std::uint32_t e = StoreFoldersOutside()) return Refused(e);
        return {};
    }

    // The driver files and the INF copy staged. A driver file that another record lists too
    // is put in place only once this record is written: until then the other record's file
    // stays as it was.
    Ended StageCopies() {
        const auto& files = m_package.files;
        const auto othersFiles = FilesOfOtherRecords(m_store, m_name);
        m_copies.resize(files.size() + 1);
        for (std::size_t i = 0; i <= files.size(); ++i) {
            StagedCopy& copy = m_copies[i];
            const bool isInf = i == files.size();
            copy.folder = isInf ? "inf" : "drivers";
            copy.name = isInf ? m_name : plat::NativePath(files[i]);
            copy.shared = !isInf && othersFiles.count(copy.name) != 0;
            plat::SetLastError(plat::ERROR_SUCCESS);
            if (FailsNow() ||
                !copy.Stage(isInf ? m_package.inf : m_package.folder + "/" + copy.name))
                return Outcome{FileError(copy.Target(), "cannot be written")};
            Step();
        }
        return {};
    }

    // The journal names the staged copies with the record's entries and, when the install has
    // a device for the package, the class key as it is, for the next call to put back should
    // this one be killed.
    Ended WriteJournal() {
        Entries entries = RecordAndMade();
        if (m_package.device) {
            m_classKey.Capture();
            entries.emplace_back("Desc", StoreValue(m_package.desc));
            const Entries before = m_classKey.JournalEntries();
            entries.insert(entries.end(), before.begin(), before.end());
        }
        std::vector<std::string> lines;
        for (const auto& copy : m_copies) lines.push_back(copy.Line().Line());
        m_journal = JournalChange("Install", m_name, entries, lines);
        if (FailsNow() || !plat::WriteProfileSections(StoreFile(), {m_journal}))
            return StoreUnwritable();
        m_earlyJournal = false;
        Step();
        return {};
    }

    // The record's entries and what of the store the install made.
    Entries RecordAndMade() const {
        Entries entries = m_record;
        if (!m_madeNames.empty()) entries.emplace_back("Made", Join(m_madeNames, '|'));
        return entries;
    }

    // Drops the first journal of an install that ended before it wrote the whole one, with
    // driverstore.ini when the install made it; when it cannot, the folders stay for the next
    // call to take back with the journal.
    void DropEarlyJournal() {
        m_earlyJournal = false;
        if (StoreWritesFail() || !DropTakenBackJournal(m_madeNames)) m_made.Keep();
    }

    Ended WriteClassKey() {
        if (!m_package.device) return {};
        if (const std::uint32_t e = FailsNow() ? FileError(HiveFile(), "cannot be written")
                                               : m_classKey.Write(m_package.desc)) {
            TakeBack();
            return Outcome{e};
        }
        Step();
        return {};
    }

    // The copies that replace no file go in place.
    Ended PlaceNewCopies() {
        for (auto& copy : m_copies) {
            if (copy.Replaces()) continue;
            plat::SetLastError(plat::ERROR_SUCCESS);
            if (FailsNow() || !copy.PutInPlace()) {
                const std::uint32_t e = FileError(copy.Target(), "cannot be written");
                TakeBack();
                return Outcome{e};
            }
            Step();
        }
        return {};
    }

    // The record with the call counted, in one write, and with what is left to do once it is
    // there: the copies that replace files, and the files that an earlier install of this
    // source listed and this one does not. With nothing left, the install is done.
    Ended WriteRecord() {
        for (const auto& copy : m_copies)
            if (copy.Replaces()) m_rest.push_back(copy.Line());
        m_dropped = DriverFilesToDelete(m_store, m_name, m_package.files);
        m_rest.insert(m_rest.end(), m_dropped.begin(), m_dropped.end());
        const std::vector<plat::ProfileChange> recorded = {
            {plat::ProfileChange::Kind::Replace, m_name, m_record},
            m_rest.empty() ? DropJournal()
                           : FinishJournal(m_name, m_store.Value(m_name, "Files", ""), m_rest),
            CountCall(m_call, Result())};
        if (FailsNow() || !plat::WriteProfileSections(StoreFile(), recorded)) {
            const Outcome failed = StoreUnwritable();
            TakeBack();
            return failed;
        }
        m_made.Keep();
        Step();
        if (m_rest.empty()) return Outcome{Result(), true};
        return {};
    }

    // The copies that replace files take their places; one that cannot takes the whole install
    // back, the record included, so that the result says what the files show.
    Ended PlaceReplacingCopies() {
        for (auto& copy : m_copies) {
            if (!copy.Replaces()) continue;
            plat::SetLastError(plat::ERROR_SUCCESS);
            if (FailsNow() || !copy.PutInPlace()) {
                const std::uint32_t e = FileError(copy.Target(), "cannot be written");
                return Outcome{TakeBackRecorded(e), true};
            }
            Step();
        }
        return {};
    }

    // Installed: the replaced files and those that the record no longer lists go; one of the
    // latter that cannot stays in the journal for the next call to delete (its error logged),
    // and the install stands.
    void DeleteDropped() {
        for (auto& copy : m_copies) copy.DropReplaced();
        if (FailsNow()) {
            FileError(StoreFile(), "keeps files to delete for the next call");
            return;
        }
        DeleteJournalFiles(m_dropped, {DropJournal()});
    }

    // Takes back an install that failed before its record was written: the new copies already
    // in place go and the files that copies replaced go back in place, so that every file it
    // found is as it was; the class key is put back and the journal dropped. When the journal
    // cannot be dropped, the copies that replace files stay staged as it names them (and the
    // store folders that hold them), for the next call to take it back.
    void TakeBack() {
        for (auto& copy : m_copies) copy.PutBack();
        m_classKey.Undo();
        if (!StoreWritesFail() && plat::WriteProfileSections(StoreFile(), {DropJournal()})) {
            m_made.Undo();
            return;
        }
        KeepForTheJournal();
    }

    // Takes back an install that failed after its record was written, while its copies that
    // replace files were put in place: first, in one write, the record as it was before (or
    // none), the install's journal again and the call counted with its failure, under the key
    // the record's write counted it; then what the install did, as before its record. The
    // error to return: `e`, else the store's when driverstore.ini cannot be written; then
    // everything stays as it is with the record and its journal, and the next call finishes the
    // install.
    std::uint32_t TakeBackRecorded(std::uint32_t e) {
        plat::ProfileChange former{plat::ProfileChange::Kind::Delete, m_name, {}};
        if (m_store.HasSection(m_name)) {
            former.kind = plat::ProfileChange::Kind::Replace;
            for (const auto& key : m_store.Keys(m_name))
                former.entries.emplace_back(key, m_store.Value(m_name, key, ""));
        }
        if (StoreWritesFail() ||
            !plat::WriteProfileSections(StoreFile(), {former, m_journal, CountCall(m_call, e)})) {
            KeepForTheJournal();
            return FileError(StoreFile(), "cannot be written");
        }
        Step();
        TakeBack();
        return e;
    }

    // What the journal left in driverstore.ini names stays for the next call: the store
    // folders and the copies staged to replace files.
    void KeepForTheJournal() {
        m_made.Keep();
        for (const auto& copy : m_copies)
            if (copy.Replaces()) copy.file->Keep();
    }

    const CallInfo& m_call;
    const Package m_package;
    const plat::ProfileSnapshot m_store;
    const std::string m_name;
    const Entries m_record;
    std::vector<std::string> m_madeNames;  // what of the store the install made (journal's Made)
    bool m_earlyJournal = false;           // the first journal, naming only that, is written
    MadeFolders m_made;  // (before the copies: their temporary files go before the folders)
    std::vector<StagedCopy> m_copies;
    ClassKey m_classKey;
    plat::ProfileChange m_journal;
    std::vector<JournalFile> m_rest;
    std::vector<JournalFile> m_dropped;
};

}  // namespace

// Installs under the store's lock (see the entry points). The copies are staged, the journal
// names them, the record and the class key as it was; the class key is written, the new files
// are put in place; then the record goes in with the call counted, in one write, each copy that
// replaces a file (another record's, the package's earlier one, a file no record lists) takes
// its place, and the replaced files go. A failure or a kill before the record is taken back (by
// this call, or from the journal by the next): nothing of the install stays and every file it
// found is as it was. A failure after it takes the install back with its record, and a kill
// after it leaves the install for the next call to finish; only the deletion of files that an
// earlier record of the source listed and this one does not can be left to the next call once
// the install is done, under a "Finish" journal.
Outcome Install(const CallInfo& call) {
    Package package;
    if (const std::uint32_t e = ReadPackage(call, &package)) return {e};
    return Installation(call, std::move(package)).Run();
}

}  // namespace difx
