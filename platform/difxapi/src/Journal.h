// The journal of the call under way ([Transaction] in driverstore.ini, see difxapi.h), the file
// steps it names, and the recovery that finishes or takes back what a killed call left.
#pragma once

#include "StoreFiles.h"

#include "plat/profile.h"

#include <cstdint>
#include <string>
#include <vector>

namespace difx {

// What a journal line does to its file: a staged copy put in place where no file is ("new"),
// one that replaces a file ("replace") or a file another record lists ("share"), or a file
// deleted ("delete"), as the line names it.
enum class Action { New, Replace, Share, Delete };
const char* ActionName(Action action);

// The journal's file lines ("File1", "File2", ...): action, folder, name, temporary file (staged
// copies only), the identity of the file the action concerns (the staged copy's, or the
// deleted file's as it was when the journal was written) and, for a copy that replaces a file,
// the identity of the file it replaces (a journal of an earlier store lacks it).
struct JournalFile {
    Action action;
    std::string folder;
    std::string name;
    std::string temp;
    std::string id;
    std::string former;  // the replaced file's identity; empty when the line has none
    std::string Target() const { return StoreFolder(folder) + "/" + name; }
    std::string TempPath() const {
        return temp.empty() ? std::string() : StoreFolder(folder) + "/" + temp;
    }
    std::string Line() const {
        return ActionName(action) + ("|" + folder) + "|" + name + "|" +
               (temp.empty() ? "" : temp + "|") + id + (former.empty() ? "" : "|" + former);
    }
    // Where the file that the copy replaced waits to be put back, when the copy is in place of
    // it: the copy, by its identity, at the target, and the replaced file, by its identity and
    // whatever other links it has, under the temporary name (the two changed names) or, with
    // the temporary name gone, under its spare name (FileMoves.h). Empty when the copy is not
    // in place of a file kept so.
    std::string Replaced() const;
};

// What Recover did: its error (0: none), and the record whose removal it completed (empty:
// none).
struct Recovered {
    std::uint32_t error = 0;
    std::string uninstalled;
};

// The journal dropped.
plat::ProfileChange DropJournal();
// The store's folders as an install's journal names those it made (Made), in the order they are
// made; besides them, Made may name driverstore.ini, which it makes first.
inline constexpr const char* kStoreFolders[] = {"inf", "system32", "system32/drivers"};
// Drops the journal of an install taken back, under the store's lock: driverstore.ini goes with
// it when the install made it (`made`, the journal's Made) and it holds nothing else, so that the
// store is as the install found it. False when driverstore.ini cannot be written.
bool DropTakenBackJournal(const std::vector<std::string>& made);
// A journal: its kind, its record, its other entries and its file lines.
plat::ProfileChange JournalChange(const char* kind, const std::string& record,
                                  const Entries& entries, const std::vector<std::string>& lines);
// The journal written with an install's record when something is left to do once the record is
// there: the copies of the files other records list too put in place, then the files the
// record's former list (`former`, the entry Files) held and its new one does not deleted.
plat::ProfileChange FinishJournal(const std::string& record, const std::string& former,
                                  const std::vector<JournalFile>& lines);
// The files of a record's list in the drivers folder that no other record lists and that are
// not kept, each as a "delete" line with its identity now.
std::vector<JournalFile> DriverFilesToDelete(const plat::ProfileSnapshot& store,
                                             const std::string& record,
                                             const std::vector<std::string>& kept);
// Deletes the files that a journal names, then makes the last changes (the journal dropped, the
// call counted) in one write. A file that cannot go stays in the journal: the next call tries
// again.
std::uint32_t DeleteJournalFiles(const std::vector<JournalFile>& deletes,
                                 const std::vector<plat::ProfileChange>& last);
// Finishes the call that a killed process left in the journal of the store's `snapshot`, or
// takes it back: an install killed before its record is taken back (its new files go, the class
// key is put back, the files it found were never replaced, or go back in place); one that was
// recorded puts its replacing copies in place; an uninstall deletes the rest of its files. Only
// a file that the journal's call made or meant, by its identity, is moved or deleted: a journal
// that is not one the store writes is refused (ERROR_INVALID_DATA, logged naming the store) and
// nothing is moved or deleted. The error is the store's when it cannot be written.
Recovered Recover(const plat::ProfileSnapshot& snapshot);

}  // namespace difx
