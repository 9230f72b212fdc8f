// The journal of the call under way and its recovery (see Journal.h).
#include "Journal.h"

#include "ClassKey.h"
#include "FileMoves.h"
#include "Records.h"
#include "StepHook.h"
#include "StoreFiles.h"

#include "plat/atomic_file.h"
#include "plat/files.h"
#include "plat/folders.h"
#include "plat/profile.h"
#include "plat/registry.h"
#include "plat/win.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iterator>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace difx {

namespace {

// ERROR_INVALID_DATA: a journal that the store did not write.
constexpr std::uint32_t kErrorInvalidData = 13;

// Deletes a store file; one already gone counts as deleted.
bool Remove(const std::string& path) {
    plat::SetLastError(plat::ERROR_SUCCESS);
    return plat::DeleteFile(path.c_str()) || plat::GetLastError() == plat::ERROR_FILE_NOT_FOUND;
}

// What a file of the store's folders is: there or not, its kind, links and identity.
struct FileState {
    bool there = false;
    bool regular = false;
    bool oneLink = false;
    std::string id = "-";
    explicit FileState(const std::string& path) {
        struct stat st {};
        if (path.empty() || ::lstat(path.c_str(), &st) != 0) return;
        there = true;
        regular = S_ISREG(st.st_mode);
        oneLink = st.st_nlink == 1;
        id = IdentityOf(path);
    }
};

}  // namespace

std::string JournalFile::Replaced() const {
    if (former.empty() || former == "-" || former == id || IdentityOf(Target()) != id) return {};
    const FileState temp(TempPath());
    const std::string kept = temp.there ? TempPath() : SpareName(TempPath());
    const FileState replaced = temp.there ? temp : FileState(kept);
    return replaced.regular && replaced.id == former ? kept : std::string();
}

namespace {

constexpr const char* kActionNames[] = {"new", "replace", "share", "delete"};

std::optional<Action> ActionNamed(const std::string& name) {
    for (std::size_t i = 0; i < std::size(kActionNames); ++i)
        if (name == kActionNames[i]) return static_cast<Action>(i);
    return std::nullopt;
}

}  // namespace

const char* ActionName(Action action) { return kActionNames[static_cast<std::size_t>(action)]; }

namespace {

// The section of driverstore.ini that holds the call in progress (see difxapi.h).
constexpr char kJournal[] = "Transaction";

}  // namespace

plat::ProfileChange DropJournal() { return {plat::ProfileChange::Kind::Delete, kJournal, {}}; }

bool DropTakenBackJournal(const std::vector<std::string>& made) {
    const std::string store = StoreFile();
    if (std::find(made.begin(), made.end(), DIFX_STORE_FILE) != made.end()) {
        const plat::FileUpdateLock lock(store);
        // Only a store that holds the journal alone: a writer of its own may have come since.
        const plat::ProfileSnapshot snapshot(store);
        const auto sections = snapshot.Sections();
        struct stat st {};
        if (lock.Locked() && snapshot.Readable() && sections.size() == 1 &&
            Lower(sections[0]) == Lower(kJournal) && ::lstat(store.c_str(), &st) == 0 &&
            S_ISREG(st.st_mode) && ::unlink(store.c_str()) == 0)
            return true;
    }
    return plat::WriteProfileSections(store, {DropJournal()});
}

// The files of a record's list in the drivers folder that no other record lists and that are
// not kept (names compared as the folder holds them), each with its identity now. A name that
// is not plain (a hand-edited record) is skipped.
std::vector<JournalFile> DriverFilesToDelete(const plat::ProfileSnapshot& store,
                                             const std::string& record,
                                             const std::vector<std::string>& kept) {
    std::vector<JournalFile> deletes;
    if (!plat::IsFolderInside(WinDir(), DriversFolder())) return deletes;
    auto others = FilesOfOtherRecords(store, record);
    for (const auto& k : kept) others.insert(plat::NativePath(k));
    for (const auto& f : Split(store.Value(record, "Files", ""), '|')) {
        if (!IsPlainName(f) || others.count(plat::NativePath(f)) != 0) continue;
        JournalFile d{Action::Delete, "drivers", plat::NativePath(f), {}, {}, {}};
        d.id = IdentityOf(d.Target());
        deletes.push_back(std::move(d));
    }
    return deletes;
}

plat::ProfileChange JournalChange(const char* kind, const std::string& record,
                                  const Entries& entries, const std::vector<std::string>& lines) {
    Entries journal = {{"Kind", kind}, {"Record", record}};
    journal.insert(journal.end(), entries.begin(), entries.end());
    for (std::size_t i = 0; i < lines.size(); ++i)
        journal.emplace_back("File" + std::to_string(i + 1), lines[i]);
    return {plat::ProfileChange::Kind::Replace, kJournal, journal};
}

plat::ProfileChange FinishJournal(const std::string& record, const std::string& former,
                                  const std::vector<JournalFile>& lines) {
    std::vector<std::string> text;
    for (const auto& l : lines) text.push_back(l.Line());
    return JournalChange("Finish", record, {{"Files", former}}, text);
}

std::uint32_t DeleteJournalFiles(const std::vector<JournalFile>& deletes,
                                 const std::vector<plat::ProfileChange>& last) {
    for (const auto& f : deletes) {
        if (!Remove(f.Target())) return FileError(f.Target(), "cannot be deleted");
        Step();
    }
    if (!plat::WriteProfileSections(StoreFile(), last))
        return FileError(StoreFile(), "cannot be written");
    Step();
    return 0;
}

namespace {

// A call under way, as the store writes it in [Transaction].
struct Journal {
    std::string kind;    // "Install", "Finish" or "Uninstall"
    std::string record;  // the record's section, "oemN.inf"
    std::vector<JournalFile> files;
};

// The journal when it is one that this store writes, else nullopt. Every kind names its record
// and carries its list of files (Files); each line names one file of the store's folders by a
// plain name, with its identity.
//  - "Install": the record's entries (a class key description when it had a device) and one
//    line per staged copy: the driver files of its list in their order, then the INF copy
//    under the record's name. A file that another record lists is "share"d (put in place only
//    once the record is written), the others are "new" or "replace"; each temporary file has
//    the name the store's writer gives a temporary of that target. A record of that name
//    already there is of the same source.
//  - "Finish" (written with the record, which is there): the shared copies of its list, then
//    the driver files its former list (Files) held that neither it nor another record lists.
//  - "Uninstall" (the record gone with its write): the removed record's entries, its INF copy,
//    then the driver files of its list that no other record lists.
// No line names a file that a record other than the journal's own lists, but for a shared
// copy, nor a temporary file of another record's file.
std::optional<Journal> ParseJournal(const plat::ProfileSnapshot& store) {
    Journal j;
    j.kind = store.Value(kJournal, "Kind", "");
    j.record = store.Value(kJournal, "Record", "");
    const bool install = j.kind == "Install";
    const bool finish = j.kind == "Finish";
    if ((!install && !finish && j.kind != "Uninstall") || !RecordNumber(j.record))
        return std::nullopt;
    std::vector<std::string> named = {"kind", "record", "files"};
    if (!finish) named.insert(named.end(), {"source", "classguid", "flags"});
    if (install)
        named.insert(named.end(), {"desc", "classkey", "classkeydesc", "classkeyparents", "made"});
    for (const auto& key : store.Keys(kJournal)) {
        const std::string k = Lower(key);
        if (k == "file" + std::to_string(j.files.size() + 1)) {
            const auto parts = Split(store.Value(kJournal, key, ""), '|');
            if (parts.size() < 4) return std::nullopt;
            const auto action = ActionNamed(parts[0]);
            if (!action) return std::nullopt;
            const bool staged = *action != Action::Delete;
            const bool former = parts.size() == 6 && *action != Action::New && IsIdentity(parts[5]);
            const bool fits = staged ? (parts.size() == 5 || former) &&
                                           (install || (finish && *action != Action::New))
                                     : parts.size() == 4 && !install;
            const std::string& id = parts[staged ? 4 : 3];
            if (!fits || (parts[1] != "inf" && parts[1] != "drivers") || !IsPlainName(parts[2]) ||
                !IsIdentity(id) ||
                (staged && (id == "-" || !plat::IsTemporaryNameFor(parts[3], parts[2]))))
                return std::nullopt;
            j.files.push_back({*action, parts[1], parts[2], staged ? parts[3] : std::string(), id,
                               former ? parts[5] : std::string()});
        } else if (std::find(named.begin(), named.end(), k) == named.end()) {
            return std::nullopt;
        }
    }
    // What an install made of the store: driverstore.ini and the store's folders, each once. An
    // install's first journal, written before it makes folders, names no file yet.
    const auto made = Split(store.Value(kJournal, "Made", ""), '|');
    if (store.HasKey(kJournal, "Made")) {
        for (std::size_t i = 0; i < made.size(); ++i) {
            const bool known = made[i] == DIFX_STORE_FILE ||
                               std::find(std::begin(kStoreFolders), std::end(kStoreFolders),
                                         made[i]) != std::end(kStoreFolders);
            if (!known || std::find(made.begin(), made.begin() + i, made[i]) != made.begin() + i)
                return std::nullopt;
        }
    }
    const bool madeFolders = std::any_of(made.begin(), made.end(),
                                         [](const std::string& m) { return m != DIFX_STORE_FILE; });
    const bool first = install && j.files.empty() && madeFolders;
    if ((j.files.empty() && !first) || !store.HasKey(kJournal, "Files")) return std::nullopt;
    for (const char* key : {"Source", "ClassGuid", "Flags"})
        if (!finish && !store.HasKey(kJournal, key)) return std::nullopt;
    const bool recorded = store.HasSection(j.record);
    const auto listed = Split(store.Value(kJournal, "Files", ""), '|');
    const auto othersFiles = FilesOfOtherRecords(store, j.record);
    const auto othersFile = [&](const std::string& folder, const std::string& name) {
        return folder == "inf" ? name != j.record && IsRecordCopy(store, name)
                               : othersFiles.count(name) != 0;
    };
    for (const auto& f : j.files) {
        const bool shared = f.action == Action::Share;
        if ((shared && (f.folder != "drivers" || !othersFile(f.folder, f.name))) ||
            (!shared && othersFile(f.folder, f.name)) ||
            (!f.temp.empty() && othersFile(f.folder, f.temp)))
            return std::nullopt;
    }
    if (install) {
        // The class key's state before the install, with its description (kept when the
        // install had a device for the package, which is when it writes the key).
        const bool keyState = store.HasKey(kJournal, "ClassKey");
        if ((keyState && (!store.HasKey(kJournal, "Desc") ||
                          !ClassKey::IsJournalState(store.Value(kJournal, "ClassKey", "")))) ||
            store.HasKey(kJournal, "ClassKeyDesc") !=
                (store.Value(kJournal, "ClassKey", "") == "desc") ||
            (store.HasKey(kJournal, "ClassKeyParents") &&
             (store.Value(kJournal, "ClassKey", "") != "none" ||
              !ClassKey::IsJournalParents(store.Value(kJournal, "ClassKeyParents", "")))))
            return std::nullopt;
        // The class key's GUID, in a form the store writes it in.
        if (!plat::GuidText(store.Value(kJournal, "ClassGuid", "")) ||
            ReadStoreValue(store, kJournal, "Source").empty() ||
            (!first && listed.size() + 1 != j.files.size()))
            return std::nullopt;
        if (first)
            return recorded && ReadStoreValue(store, j.record, "Source") !=
                                   ReadStoreValue(store, kJournal, "Source")
                       ? std::nullopt
                       : std::optional<Journal>(j);
        // The lines follow the list, then the INF copy.
        for (std::size_t i = 0; i < listed.size(); ++i)
            if (!IsPlainName(listed[i]) || j.files[i].folder != "drivers" ||
                j.files[i].name != plat::NativePath(listed[i]))
                return std::nullopt;
        const JournalFile& copy = j.files.back();
        if (copy.folder != "inf" || copy.action == Action::Share || copy.name != j.record)
            return std::nullopt;
        if (recorded &&
            ReadStoreValue(store, j.record, "Source") != ReadStoreValue(store, kJournal, "Source"))
            return std::nullopt;
        return j;
    }
    if (finish) {
        // The record came with the journal: the copies of its files that replace files (the INF
        // copy's included), and files only its former list held.
        if (!recorded) return std::nullopt;
        const auto own = Split(store.Value(j.record, "Files", ""), '|');
        for (const auto& f : j.files) {
            const bool infCopy = f.folder == "inf";
            const bool fits = f.action == Action::Share ? !infCopy && Lists(own, f.name)
                              : f.action == Action::Replace
                                  ? (infCopy ? f.name == j.record : Lists(own, f.name))
                                  : !infCopy && Lists(listed, f.name) && !Lists(own, f.name);
            if (!fits) return std::nullopt;
        }
        return j;
    }
    // The uninstalled record went with the journal's write: its INF copy, then files of its list.
    if (recorded || j.files.front().folder != "inf" || j.files.front().name != j.record)
        return std::nullopt;
    for (std::size_t i = 1; i < j.files.size(); ++i)
        if (j.files[i].folder != "drivers" || !Lists(listed, j.files[i].name)) return std::nullopt;
    return j;
}

// What in the store's folders keeps a journal from being finished or taken back: a file it
// names that is a link or no regular file; a temporary file that is not the copy the store
// staged (another file, one with other links, one whose writer still runs), but for the file
// that an install's copy took the place of, known by the identity the journal recorded for it
// whatever other links it has (JournalFile::Replaced); a file to delete, or the target of a new
// copy, that is not the one the journal means; a replaced file that is neither in place nor
// staged. Empty when there is nothing.
std::string JournalFault(const Journal& journal) {
    for (const auto& f : journal.files) {
        const std::string target = f.Target();
        const std::string temp = f.TempPath();
        const FileState t(target);
        const FileState staged(temp);
        if (t.there && !t.regular) return target + " is no regular file";
        // An install's copy in place of the file it replaces: that file waits under the
        // temporary name (or its spare name) to be put back, or removed once recorded.
        const bool exchanged = !f.Replaced().empty();
        // A copy of the very bytes it replaces may have changed names with that file, which
        // keeps its links.
        const bool replacedBytes = !f.former.empty() && f.former != "-" && staged.id == f.former;
        if (staged.there && !exchanged) {
            if (!staged.regular) return temp + " is no regular file";
            if (!staged.oneLink && !replacedBytes) return temp + " has other links";
            if (staged.id != f.id) return temp + " is not the copy the store staged";
            if (!plat::IsStaleTemporaryFile(temp))
                return temp + " is a temporary file of a writer that still runs";
        }
        const bool mine = t.there && t.id == f.id;
        if (f.action == Action::Delete && t.there && !mine)
            return target + " is not the file the call meant to delete";
        if (f.action == Action::New && t.there && !mine)
            return target + " was not made by the call that names it new";
        // (Once recorded, a replacing copy that is gone leaves the file it was to replace; one
        // taken back leaves the replaced file in place.)
        const bool replacedInPlace =
            t.there && !f.former.empty() && f.former != "-" && t.id == f.former;
        if (f.action == Action::Replace && journal.kind == "Install" && !staged.there && !mine &&
            !replacedInPlace)
            return "the replaced " + target + " is neither in place nor staged";
    }
    return {};
}

}  // namespace

namespace {

// The store's folders that a taken-back install made (its journal's Made), deepest first, each
// when it is empty but for temporary files that dead writers left (the install's staged
// copies): the Windows directory as the install found it.
void RemoveMadeFolders(const std::vector<std::string>& made) {
    for (auto it = made.rbegin(); it != made.rend(); ++it) {
        if (*it == DIFX_STORE_FILE) continue;
        const std::string dir = WinDir() + "/" + *it;
        struct stat st {};
        if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
            !plat::IsFolderInside(WinDir(), dir))
            continue;
        plat::RemoveStaleTemporaryFiles(dir);
        ::rmdir(dir.c_str());
    }
}

// Finishes a "Finish" journal: the staged copies that replace files go in place (one whose copy
// is gone, or in place already, leaves the file as it is), the files of the former list go, and the
// journal is dropped.
std::uint32_t FinishRecorded(const Journal& journal) {
    std::vector<JournalFile> deletes;
    for (const auto& f : journal.files) {
        if (f.action == Action::Delete) {
            if (FileState(f.Target()).there) deletes.push_back(f);
            continue;
        }
        // A copy gone, or one in place already (the replaced file under its name), is done.
        if (FileState(f.TempPath()).id != f.id) continue;
        if (!PutInPlace(f.TempPath(), f.Target()))
            return FileError(f.Target(), "cannot be written");
        Step();
    }
    return DeleteJournalFiles(deletes, {DropJournal()});
}

}  // namespace

Recovered Recover(const plat::ProfileSnapshot& snapshot) {
    if (!snapshot.HasSection(kJournal)) return {};
    const std::string store = StoreFile();
    // Nothing is done through a store folder that leads out of the Windows directory.
    if (const std::uint32_t e = StoreFoldersOutside()) return {e, {}};
    const auto journal = ParseJournal(snapshot);
    const std::string fault = journal ? JournalFault(*journal) : std::string();
    if (!journal || !fault.empty()) {
        plat::SetLastError(kErrorInvalidData);
        const std::string what = "holds a [Transaction] that the store did not write" +
                                 (fault.empty() ? std::string() : " (" + fault + ")") +
                                 "; nothing is moved or deleted";
        return {FileError(store, what.c_str()), {}};
    }
    const auto& files = journal->files;
    const std::string& record = journal->record;
    if (journal->kind == "Finish") return {FinishRecorded(*journal), {}};
    Recovered done;
    if (journal->kind == "Uninstall") {
        for (const auto& f : files) {
            if (!Remove(f.Target())) return {FileError(f.Target(), "cannot be deleted"), {}};
            Step();
        }
        done.uninstalled = record;
    } else {
        // An install killed before its record is taken back: its copies that replace files were
        // never put in place, so every file it found is as it was (or they were, and the files
        // they replaced wait to go back: an install that failed after its record). Only a
        // journal in which a replaced file already holds its copy, the replaced file gone (an
        // earlier store put such copies in place before the record), is finished, when each copy
        // is staged or in place, as that store did.
        const bool replacedAlready =
            std::any_of(files.begin(), files.end(), [](const JournalFile& f) {
                const FileState target(f.Target());
                return f.action == Action::Replace && !FileState(f.TempPath()).there &&
                       target.there && target.id == f.id && f.Replaced().empty();
            });
        const bool complete =
            replacedAlready && std::all_of(files.begin(), files.end(), [](const JournalFile& f) {
                const FileState staged(f.TempPath());
                const FileState target(f.Target());
                return f.action == Action::Share
                           ? staged.there && target.regular
                           : staged.there || (target.there && target.id == f.id);
            });
        bool finished = complete;
        std::vector<JournalFile> shared;
        for (const auto& f : files) {
            if (!complete) break;
            if (f.action == Action::Share) {
                shared.push_back(f);
            } else if (FileState(f.TempPath()).id == f.id) {
                finished = PutInPlace(f.TempPath(), f.Target()) && finished;
                Step();
            }
        }
        // The class key, when the install had a device for the package.
        if (finished && snapshot.HasKey(kJournal, "Desc")) {
            finished = ClassKey(*plat::GuidText(snapshot.Value(kJournal, "ClassGuid", "")))
                           .Write(ReadStoreValue(snapshot, kJournal, "Desc")) == 0;
            Step();
        }
        if (finished) {
            // As the install would have: the record, then its shared copies, and the files an
            // earlier record of the source listed that this one does not go.
            auto rest = shared;
            const auto dropped = DriverFilesToDelete(
                snapshot, record, Split(snapshot.Value(kJournal, "Files", ""), '|'));
            rest.insert(rest.end(), dropped.begin(), dropped.end());
            Entries entries;
            for (const char* key : {"Source", "ClassGuid", "Files", "Flags"})
                entries.emplace_back(key, snapshot.Value(kJournal, key, ""));
            const Journal finish{"Finish", record, rest};
            if (!plat::WriteProfileSections(
                    store, {{plat::ProfileChange::Kind::Replace, record, entries},
                            rest.empty() ? DropJournal()
                                         : FinishJournal(
                                               record, snapshot.Value(record, "Files", ""), rest)}))
                return {FileError(store, "cannot be written"), {}};
            Step();
            if (rest.empty()) return {};
            return {FinishRecorded(finish), {}};
        }
        // Taken back: the files that copies replaced go back in place (an install that failed
        // after its record rewrote this journal before taking itself back), the new files the
        // call put in place and their staged copies go, the class key goes back to the state
        // the journal kept; the files it found are as they were. The copies staged to replace
        // files stay until the journal is dropped (the sweep of dead writers' files takes them),
        // so that a kill meanwhile leaves a journal that names them.
        for (const auto& f : files) {
            if (f.action == Action::New) continue;
            const std::string replaced = f.Replaced();
            if (replaced.empty()) continue;
            if (::rename(replaced.c_str(), f.Target().c_str()) != 0) {
                plat::SetLastError(plat::ErrorFromErrno(errno));
                return {FileError(f.Target(), "cannot be written"), {}};
            }
            Step();
        }
        for (const auto& f : files) {
            if (f.action != Action::New) continue;
            Remove(f.TempPath());
            const FileState target(f.Target());
            if (f.action == Action::New && target.there && target.id == f.id && !Remove(f.Target()))
                return {FileError(f.Target(), "cannot be deleted"), {}};
            Step();
        }
        if (snapshot.HasKey(kJournal, "ClassKey") &&
            ClassKey(snapshot.Value(kJournal, "ClassGuid", ""))
                .Restore(snapshot.Value(kJournal, "ClassKey", ""),
                         ReadStoreValue(snapshot, kJournal, "ClassKeyDesc"),
                         snapshot.Value(kJournal, "ClassKeyParents", "")))
            Step();
        // What of the store it made goes too: its folders before the journal that names them,
        // driverstore.ini with it.
        const auto made = Split(snapshot.Value(kJournal, "Made", ""), '|');
        RemoveMadeFolders(made);
        if (!DropTakenBackJournal(made)) return {FileError(store, "cannot be written"), {}};
        Step();
        return done;
    }
    if (!plat::WriteProfileSections(store, {DropJournal()}))
        return {FileError(store, "cannot be written"), {}};
    Step();
    return done;
}

}  // namespace difx
