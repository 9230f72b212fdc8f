// The file-backed registry: keys as sections, typed values, enumeration, deletion rules.
#include "plat/registry.h"

#include "plat/files.h"
#include "held_lock.h"
#include "temp_windir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

namespace registry_test {
using namespace plat;

namespace {

std::string QueryText(HKEY key, const char* name) {
    char buf[256] = {};
    std::uint32_t size = sizeof buf;
    std::uint32_t type = 0;
    if (RegQueryValueEx(key, name, &type, buf, &size) != 0 || type != REG_SZ) return "<none>";
    return buf;
}

// The size passed counts the terminating NUL, so "0123456789" goes in as 11 bytes. The result code
// is handed back untouched, because callers compare it with particular errors as well as with 0.
LONG SetText(HKEY key, const char* name, const std::string& text) {
    return RegSetValueEx(key, name, REG_SZ, text.c_str(),
                         static_cast<std::uint32_t>(text.size() + 1));
}

}  // namespace

TEST(Registry, CreatedKeysAndValuesAreSectionsAndTypedLines) {
    TempWinDir win;
    HKEY key = 0;
    std::uint32_t disposition = 0;
    // Neither SOFTWARE nor Vendor exists yet, so this one call has to make all three levels; the
    // file check below finds a section for each.
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Vendor\\USB Camera", KEY_ALL_ACCESS,
                             &key, &disposition),
              0);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    EXPECT_EQ(SetText(key, "DisplayName", "Camera  module"), 0);
    const std::uint32_t answer = 42;
    EXPECT_EQ(RegSetValueEx(key, "Count", REG_DWORD, &answer, 4), 0);
    EXPECT_EQ(RegCloseKey(key), 0);

    // The whole file is compared, so section order, CRLF line ends and number format are all
    // fixed: parents come before children, 42 is written as 0x0000002A, and the two spaces in the
    // display name survive inside the quotes.
    EXPECT_EQ(TempWinDir::Read(win / "registry/HKEY_LOCAL_MACHINE.ini"),
              "[SOFTWARE]\r\n[SOFTWARE\\Vendor]\r\n[SOFTWARE\\Vendor\\USB Camera]\r\n"
              "DisplayName=sz:\"Camera  module\"\r\nCount=dword:0x0000002A\r\n");

    // Opened again in another letter case: the values come back with their types.
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "software\\VENDOR\\usb camera", KEY_READ, &key,
                             &disposition),
              0);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    EXPECT_EQ(QueryText(key, "displayname"), "Camera  module");
    // On entry size is the room in value, the four bytes a REG_DWORD takes.
    std::uint32_t type = 0, value = 0, size = 4;
    EXPECT_EQ(RegQueryValueEx(key, "Count", &type, &value, &size), 0);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(value, 42u);
    // 2 is ERROR_FILE_NOT_FOUND, the same code for a missing value here and for a missing key
    // below.
    EXPECT_EQ(RegQueryValueEx(key, "Missing", &type, &value, &size), 2);
    // Read-only access refuses writes.
    EXPECT_EQ(SetText(key, "Other", "x"), 5);
    RegCloseKey(key);
    // Opening, unlike creating, does not make the key it fails to find.
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Nobody", KEY_READ, &key), 2);
}

TEST(Registry, ShortBufferGetsMoreDataAndTheSizeNeeded) {
    TempWinDir win;
    HKEY key = 0;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "K", KEY_ALL_ACCESS, &key, nullptr), 0);
    ASSERT_EQ(SetText(key, "Desc", "0123456789"), 0);
    // With no buffer the call only asks for the size: it succeeds and reports 11, ten characters
    // plus the NUL.
    std::uint32_t size = 0;
    EXPECT_EQ(RegQueryValueEx(key, "Desc", nullptr, nullptr, &size), 0);
    EXPECT_EQ(size, 11u);
    char buf[8];
    std::memset(buf, 'x', sizeof buf);
    // size works both ways: 8 goes in as the room available and 11 comes out as the room needed,
    // so a caller can allocate and ask again. The buffer is filled with 'x' beforehand because a
    // truncated copy would put '0' in its first byte.
    size = sizeof buf;
    EXPECT_EQ(RegQueryValueEx(key, "Desc", nullptr, buf, &size),
              static_cast<LONG>(ERROR_MORE_DATA));
    EXPECT_EQ(size, 11u);
    EXPECT_EQ(buf[0], 'x');  // nothing copied
    RegCloseKey(key);
}

TEST(Registry, SubkeysEnumerateInNameOrder) {
    TempWinDir win;
    // The keys are made out of name order, and Alpha exists only as the parent of Deep. The
    // listing must sort them, include Alpha, and leave out Deep, which is not a direct child of
    // Root.
    for (const char* name : {"Root\\beta", "Root\\Alpha\\Deep", "Root\\gamma"}) {
        HKEY k = 0;
        ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, name, KEY_ALL_ACCESS, &k, nullptr), 0);
        RegCloseKey(k);
    }
    HKEY root = 0;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Root", KEY_READ, &root), 0);
    std::string names;
    char buf[64];
    // Nothing gives the number of subkeys in advance, so the index runs until ERROR_NO_MORE_ITEMS.
    // Any other error leaves the test through the ASSERT, which keeps the loop from running on.
    // size is set afresh each round because the call overwrites it with the name's length.
    for (std::uint32_t i = 0;; ++i) {
        std::uint32_t size = sizeof buf;
        const LONG e = RegEnumKeyEx(root, i, buf, &size);
        if (e == static_cast<LONG>(ERROR_NO_MORE_ITEMS)) break;
        ASSERT_EQ(e, 0);
        // The length reported here leaves out the NUL, unlike the size RegQueryValueEx reports:
        // "Alpha" gives 5, not 6.
        EXPECT_EQ(size, std::strlen(buf));
        names += std::string(buf) + ";";
    }
    EXPECT_EQ(names, "Alpha;beta;gamma;");
    // "Alpha" needs 6 bytes with its NUL, so 3 is too small and the call must say so instead of
    // shortening the name.
    std::uint32_t small = 3;
    EXPECT_EQ(RegEnumKeyEx(root, 0, buf, &small), static_cast<LONG>(ERROR_MORE_DATA));
    RegCloseKey(root);
}

TEST(Registry, DeleteRefusesKeysWithSubkeysAndOpenHandlesSeeTheDeletion) {
    TempWinDir win;
    HKEY deep = 0, other = 0;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "A\\B\\C", KEY_ALL_ACCESS, &deep, nullptr), 0);
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "A\\Other", KEY_ALL_ACCESS, &other, nullptr), 0);
    ASSERT_EQ(SetText(other, "Keep", "me"), 0);
    // A\B still holds C, so it is refused with 5, ERROR_ACCESS_DENIED; a key that is not there
    // gives 2 instead. Deletion therefore has to go from the deepest key upwards, as the next
    // steps do.
    EXPECT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, "A\\B"), 5);
    EXPECT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, "A\\Missing"), 2);
    EXPECT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, "a\\b\\c"), 0);
    // The handle outlives its key. A write through it must fail, since storing the value would
    // bring the deleted section back.
    EXPECT_EQ(SetText(deep, "Late", "x"), static_cast<LONG>(ERROR_KEY_DELETED));
    // With C gone, B has no subkeys left and the same call that gave 5 above succeeds. The sibling
    // key A\Other and its value must come through both deletions.
    EXPECT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, "A\\B"), 0);
    EXPECT_EQ(QueryText(other, "Keep"), "me");
    // The handle to the deleted key still has to be closed, and that succeeds once; a second close
    // gives 6, ERROR_INVALID_HANDLE.
    EXPECT_EQ(RegCloseKey(deep), 0);
    EXPECT_EQ(RegCloseKey(deep), 6);
    RegCloseKey(other);
}

TEST(Registry, NamesTheFileCannotHoldAreRefusedAndLeaveItUntouched) {
    TempWinDir win;
    HKEY key = 0;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "K", KEY_ALL_ACCESS, &key, nullptr), 0);
    // The copy is taken once K exists, so the comparison at the end shows that no refused call
    // wrote even part of its change.
    const std::string before = TempWinDir::Read(win / "registry/HKEY_LOCAL_MACHINE.ini");
    HKEY bad = 0;
    // A ']' would end the section header early, so a name with one could not be read back. 87 is
    // ERROR_INVALID_PARAMETER.
    EXPECT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "K\\a]b", KEY_ALL_ACCESS, &bad, nullptr), 87);
    // After C++ escaping the path is K\\x: two separators with an empty key name between them.
    EXPECT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "K\\\\x", KEY_ALL_ACCESS, &bad, nullptr), 87);
    // In the file '=' divides a value's name from its data, so "a=b" would read back as a value
    // named "a".
    EXPECT_EQ(SetText(key, "a=b", "x"), 87);
    const std::uint32_t v = 1;
    // A REG_DWORD must be given as exactly four bytes; two are refused even though the pointer
    // leads to a whole number.
    EXPECT_EQ(RegSetValueEx(key, "Short", REG_DWORD, &v, 2), 87);
    EXPECT_EQ(TempWinDir::Read(win / "registry/HKEY_LOCAL_MACHINE.ini"), before);
    RegCloseKey(key);
}

TEST(Registry, TextsComeBackByteForByte) {
    TempWinDir win;
    HKEY key = 0;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "K", KEY_ALL_ACCESS, &key, nullptr), 0);
    // Each text is one that a line-based file could damage: blanks at the ends, quotes, line
    // breaks, a section header, and percent signs that look like escapes. All are stored under the
    // same name, so each write must also replace the one before it completely.
    for (const std::string text :
         {"  padded  ", "tab\t", " ", "", "\"quoted\"", "a \"b\" c ", "'x'", "one\r\n[Injected]",
          "/win\ndows\r", "\r\n", "100%0D%25 \n%"}) {
        SCOPED_TRACE("[" + text + "]");
        ASSERT_EQ(SetText(key, "Value", text), 0);
        EXPECT_EQ(QueryText(key, "Value"), text);
        std::uint32_t size = 0;
        EXPECT_EQ(RegQueryValueEx(key, "Value", nullptr, nullptr, &size), 0);
        // The size is that of the original text, not of its escaped form in the file; the empty
        // text gives 1, its NUL alone.
        EXPECT_EQ(size, text.size() + 1);
    }
    // A line break stays on the value's line, and the key holds no other section or value.
    ASSERT_EQ(SetText(key, "Value", "a%\r\n[Injected]\nx=1"), 0);
    EXPECT_EQ(TempWinDir::Read(win / "registry/HKEY_LOCAL_MACHINE.ini"),
              "[K]\r\nValue=szx:\"a%25%0D%0A[Injected]%0Ax=1\"\r\n");
    RegCloseKey(key);

    // Texts stored before the escaped form read as they did: a '%' in them is a '%'.
    TempWinDir::Write(win / "registry/HKEY_LOCAL_MACHINE.ini",
                      "[K]\r\nOld=sz:\"100%0D%25\"\r\nBad=szx:\"%zz\"\r\n");
    // The file was replaced on disk behind the registry's back, so the values read here have to
    // come from the new contents and not from anything remembered from the writes above.
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "K", KEY_READ, &key), 0);
    EXPECT_EQ(QueryText(key, "Old"), "100%0D%25");
    // "zz" is not a pair of hex digits, so the escaped text cannot be decoded. The value then
    // counts as absent; its raw text is not handed out.
    EXPECT_EQ(RegQueryValueEx(key, "Bad", nullptr, nullptr, nullptr), 2);  // not this registry's
    RegCloseKey(key);
}

// Links planted at the registry file's old temporary name and at the file itself: the write
// goes to neither link's target; a link at the registry file is refused and stays, the file it
// names untouched.
TEST(Registry, PlantedLinksNeitherReceiveNorFeedTheRegistry) {
    TempWinDir win;
    namespace fs = std::filesystem;
    const std::string outside = win / "outside.txt";
    const std::string secret = "[Secret]\r\nword=swordfish\r\n";
    TempWinDir::Write(outside, secret);
    // No key has been created yet, so the folder has to be made here before a link can be put in
    // it.
    fs::create_directories(win / "registry");
    const std::string file = win / "registry/HKEY_LOCAL_MACHINE.ini";
    // The name is built from the registry file's path, ".tmp" and this process's id. A write that
    // opened that name and followed the link would replace the contents of outside.txt.
    fs::create_symlink(outside, file + ".tmp" + std::to_string(::getpid()));

    HKEY key = 0;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "K", KEY_ALL_ACCESS, &key, nullptr), 0);
    ASSERT_EQ(SetText(key, "V", "one"), 0);
    RegCloseKey(key);
    EXPECT_EQ(TempWinDir::Read(outside), secret);
    // symlink_status looks at the entry itself. Plain status would follow a link and also report a
    // regular file when the link's target is one.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
    EXPECT_EQ(TempWinDir::Read(file), "[K]\r\nV=sz:\"one\"\r\n");

    fs::remove(file);
    fs::create_symlink(outside, file);
    // 5 is ERROR_ACCESS_DENIED. The link's target really has a [Secret] section, so success in the
    // open below would mean the link was followed, and 2 would mean the hive was taken for an
    // empty one.
    EXPECT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "K", KEY_ALL_ACCESS, &key, nullptr), 5);
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Secret", KEY_READ, &key), 5);
    EXPECT_EQ(TempWinDir::Read(outside), secret);
    // A refused create must also not swap the link for a fresh file.
    EXPECT_TRUE(fs::is_symlink(file));
}

TEST(Registry, KeyNamesOverTwoHundredFiftyFiveCharactersAreRefusedAtCreation) {
    TempWinDir win;
    // The limit is on each name in a path and not on the path as a whole: "Root\" followed by 255
    // characters is 260 long and is accepted further down.
    const std::string longest(255, 'k');
    const std::string tooLong(256, 'k');
    // The overlong name is tried alone, as the last part and in the middle of a path, so every
    // part has to be checked.
    for (const std::string& path : {tooLong, "Root\\" + tooLong, "Root\\" + tooLong + "\\Leaf"}) {
        SCOPED_TRACE(path.size());
        HKEY k = 0;
        EXPECT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, path.c_str(), KEY_ALL_ACCESS, &k, nullptr),
                  static_cast<LONG>(ERROR_INVALID_PARAMETER));
        // Root would be a valid parent, yet it must not be left behind: all names have to be
        // checked before the first section is made.
        EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Root", KEY_READ, &k), 2);  // nothing made
    }
    // The longest name is made, listed into 256 bytes and deleted.
    HKEY k = 0;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, ("Root\\" + longest).c_str(), KEY_ALL_ACCESS, &k,
                             nullptr),
              0);
    RegCloseKey(k);
    HKEY root = 0;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Root", KEY_READ, &root), 0);
    // 255 characters and the NUL fill these 256 bytes exactly.
    char name[256];
    std::uint32_t size = sizeof name;
    EXPECT_EQ(RegEnumKeyEx(root, 0, name, &size), 0);
    EXPECT_EQ(std::string(name), longest);
    RegCloseKey(root);
    EXPECT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, ("Root\\" + longest).c_str()), 0);
}

// A writer waiting for another process's lock of one hive holds up no write of another: while a
// write of the machine hive waits (the holder another process, the writer held halfway through
// its wait by the clock), every kind of write of the user's hive goes through at once.
TEST(Registry, WaitForTheMachineHiveHoldsUpNoWriteOfTheUserHive) {
    TempWinDir win;
    HKEY machine = 0, user = 0, old = 0;
    ASSERT_EQ(
        RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\Vorn", KEY_ALL_ACCESS, &machine, nullptr), 0);
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Vorn", KEY_ALL_ACCESS, &user, nullptr),
              0);
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Old", KEY_ALL_ACCESS, &old, nullptr), 0);
    RegCloseKey(old);
    HKEY made = 0;
    // Each entry is one kind of write on the user's hive; what names it in a failure message. The
    // lambdas run later, while the machine hive's writer is waiting.
    const struct {
        const char* what;
        std::function<LONG()> write;
    } userWrites[] = {
        {"create a key",
         [&] {
             return RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Vorn\\New", KEY_ALL_ACCESS, &made,
                                   nullptr);
         }},
        {"set a value", [&] { return SetText(user, "Name", "user"); }},
        {"delete a key", [&] { return RegDeleteKey(HKEY_CURRENT_USER, "Software\\Old"); }},
    };

    // All keys used below are made before this point, because once the other process has the lock
    // a write to the machine hive can only wait and fail.
    LockHolder holder(win / "registry/HKEY_LOCAL_MACHINE.ini");
    ASSERT_TRUE(holder.Locked());
    HeldClock clock;
    // The flag is read while the writer thread is still running, so it has to be atomic.
    // machineResult can be a plain LONG, as it is read only after the join.
    std::atomic<bool> machineDone{false};
    LONG machineResult = 0;
    {
        ClockInUse use(&clock);
        std::thread machineWriter([&] {
            machineResult = SetText(machine, "Name", "machine");
            machineDone = true;
        });
        // This is an EXPECT on purpose: an ASSERT would return from the test with the thread still
        // joinable, and destroying such a std::thread ends the process. It also fixes the order,
        // as the user writes start only once the other writer is waiting.
        EXPECT_TRUE(clock.WaitForSleepers(1)) << "the machine hive's writer never waited";
        for (const auto& w : userWrites) {
            SCOPED_TRACE(w.what);
            EXPECT_EQ(w.write(), ERROR_SUCCESS);
            // The machine writer must still be unfinished after each write. Had it finished, the
            // user's write might have succeeded only by waiting for it.
            EXPECT_FALSE(machineDone.load()) << "the write waited for the other hive's writer";
        }
        clock.Go();
        // The join comes before the end of the block, so the writer has finished before the clock
        // is taken out of use.
        machineWriter.join();
    }
    // The other process still has the lock when the wait runs out, so the write fails.
    EXPECT_EQ(machineResult, static_cast<LONG>(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(QueryText(user, "Name"), "user");
    HKEY k = 0;
    // Success codes alone are not enough: the deleted key must be gone and the new one must open.
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Old", KEY_READ, &k), 2);
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Vorn\\New", KEY_READ, &k), 0);
    RegCloseKey(k);
    RegCloseKey(made);

    // The same handle and the same write now succeed, so the failed wait left nothing locked
    // inside the process.
    holder.Release();
    EXPECT_EQ(SetText(machine, "Name", "machine"), 0);
    EXPECT_EQ(QueryText(machine, "Name"), "machine");
    RegCloseKey(machine);
    RegCloseKey(user);
}

// Two writers of one file, the registry's hive or the file attributes' list, both wait for the
// other process's lock on their own bound: the second is never held behind the first inside
// the process (both sleep on the process clock while the first is held halfway), and both give
// up with ERROR_SHARING_VIOLATION.
TEST(Registry, SecondWriterOfAFileWaitsForAnotherProcessOnItsOwnBound) {
    TempWinDir win;
    HKEY machine = 0;
    ASSERT_EQ(
        RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\Vorn", KEY_ALL_ACCESS, &machine, nullptr), 0);
    // The value and the hidden attribute on b.txt are stored while nothing is locked. They give
    // the writers below something to change, and the checks after the loop look for "old".
    ASSERT_EQ(SetText(machine, "Name", "old"), 0);
    TempWinDir::Write(win / "a.txt", "a");
    TempWinDir::Write(win / "b.txt", "b");
    ASSERT_TRUE(SetFileAttributes((win / "b.txt").c_str(), FILE_ATTRIBUTE_HIDDEN));
    const struct {
        const char* what;
        std::string file;  // the file whose lock another process holds
        std::function<bool()> first, second;
    } cases[] = {
        {"registry", win / "registry/HKEY_LOCAL_MACHINE.ini",
         [&] { return SetText(machine, "Name", "first") == ERROR_SUCCESS; },
         [&] {
             HKEY k = 0;
             return RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\Second", KEY_ALL_ACCESS, &k,
                                   nullptr) == ERROR_SUCCESS;
         }},
        {"attributes", win / "attributes.ini",
         [&] { return SetFileAttributes((win / "a.txt").c_str(), FILE_ATTRIBUTE_HIDDEN); },
         [&] {
             // The file moves; its attributes' entry cannot follow while the list is locked.
             return MoveFile((win / "b.txt").c_str(), (win / "c.txt").c_str()) &&
                    GetFileAttributes((win / "c.txt").c_str()) == FILE_ATTRIBUTE_HIDDEN;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LockHolder holder(c.file);
        ASSERT_TRUE(holder.Locked());
        HeldClock clock;
        // Both start as true, so a false after the joins can only come from the writers' own
        // results.
        bool firstDone = true, secondDone = true;
        {
            ClockInUse use(&clock);
            std::thread first([&] { firstDone = c.first(); });
            // The first writer has to be asleep before the second starts; otherwise the two could
            // change places, and the next check would say nothing about one waiting behind the
            // other.
            EXPECT_TRUE(clock.WaitForSleepers(1)) << "the first writer never waited";
            std::thread second([&] { secondDone = c.second(); });
            // Both must sleep at the same moment with the clock held. A writer blocked on a lock
            // inside the process would not sleep on the clock, and the count would stay at 1.
            EXPECT_TRUE(clock.WaitForSleepers(2))
                << "the second writer waited behind the first inside the process";
            clock.Go();
            first.join();
            second.join();
        }
        EXPECT_FALSE(firstDone);
        EXPECT_FALSE(secondDone);
    }
    // The writes that gave up must leave no trace: the old value is still there, the second key
    // was not made, and a.txt did not become hidden.
    EXPECT_EQ(QueryText(machine, "Name"), "old");
    HKEY k = 0;
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Second", KEY_READ, &k), 2);
    EXPECT_EQ(GetFileAttributes((win / "a.txt").c_str()), FILE_ATTRIBUTE_NORMAL);
    RegCloseKey(machine);
}

// A hive that is there but cannot be read (a folder or a named pipe at its name) fails every
// call on its keys with ERROR_ACCESS_DENIED, at once: it never reads as a hive without the key
// (ERROR_FILE_NOT_FOUND), which a caller would take for a key already deleted.
TEST(Registry, AnUnreadableHiveFailsEveryCallAndIsNeverEmpty) {
    TempWinDir win;
    HKEY key = 0;
    ASSERT_EQ(
        RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\Vorn\\Sub", KEY_ALL_ACCESS, &key, nullptr),
        0);
    ASSERT_EQ(SetText(key, "Name", "text"), 0);
    const std::string hive = win / "registry/HKEY_LOCAL_MACHINE.ini";
    EXPECT_EQ(RegistryFile(HKEY_LOCAL_MACHINE), hive);
    // The real hive is moved aside, not deleted, so each round can put it back with its contents.
    const std::string kept = hive + ".kept";
    for (const bool pipe : {false, true}) {
        SCOPED_TRACE(pipe ? "a named pipe" : "a folder");
        std::filesystem::rename(hive, kept);
        // A normal open of a named pipe for reading blocks until a writer appears, and none ever
        // does here. The pipe round therefore also shows that the calls return.
        if (pipe) ASSERT_EQ(::mkfifo(hive.c_str(), 0600), 0);
        else std::filesystem::create_directory(hive);
        HKEY other = 0;
        char name[256];
        std::uint32_t size = sizeof name;
        const std::uint32_t dword = 1;
        // The calls run in this order while the list is being built, before any result is checked,
        // so one wrong code does not keep the others from being tried.
        const std::pair<const char*, LONG> calls[] = {
            {"open", RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Vorn", KEY_READ, &other)},
            {"create",
             RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\New", KEY_ALL_ACCESS, &other, nullptr)},
            {"query", RegQueryValueEx(key, "Name", nullptr, name, &size)},
            {"set", RegSetValueEx(key, "Count", REG_DWORD, &dword, 4)},
            {"enumerate", RegEnumKeyEx(HKEY_LOCAL_MACHINE, 0, name, &size)},
            {"delete", RegDeleteKey(HKEY_LOCAL_MACHINE, "Software\\Vorn\\Sub")},
        };
        for (const auto& [what, result] : calls) EXPECT_EQ(result, 5) << what;
        std::filesystem::remove(hive);
        std::filesystem::rename(kept, hive);
    }
    // The handle opened before the swaps still works on the restored hive, and the refused delete
    // of its key had no effect.
    EXPECT_EQ(QueryText(key, "Name"), "text");
    RegCloseKey(key);
}

}  // namespace registry_test

// A GUID has one form however a text spells it; a text that is no GUID has none.
TEST(Registry, GuidTextGivesTheOneFormOfEverySpelling) {
    // The one form has upper-case digits and both braces, with no blanks or quotes.
    const std::string form = "{8E4FD20C-48DD-4485-BB71-C5847A8F582B}";
    // Braces may be present as a pair or left out, and blanks may stand around the GUID or just
    // inside the braces, but not among the digits. The entry without its first hyphen ends in an
    // extra 0, so it has the right length and must be refused for its shape.
    const struct {
        const char* text;
        bool guid;
    } cases[] = {
        {"{8E4FD20C-48DD-4485-BB71-C5847A8F582B}", true},
        {"{8e4fd20c-48dd-4485-bb71-c5847a8f582b}", true},
        {"{8e4FD20c-48Dd-4485-bB71-C5847a8F582b}", true},
        {"8E4FD20C-48DD-4485-BB71-C5847A8F582B", true},
        {"  {8E4FD20C-48DD-4485-BB71-C5847A8F582B}\t", true},
        {"{ 8E4FD20C-48DD-4485-BB71-C5847A8F582B }", true},
        {"{\t8e4fd20c-48dd-4485-bb71-c5847a8f582b}", true},
        {"\"{8E4FD20C-48DD-4485-BB71-C5847A8F582B}\"", true},
        {"\" { 8E4FD20C-48DD-4485-BB71-C5847A8F582B } \"", true},
        {"", false},
        {"{}", false},
        {"{8E4FD20C-48DD-4485-BB71-C5847A8F582B", false},
        {"8E4FD20C-48DD-4485-BB71-C5847A8F582B}", false},
        {"{{8E4FD20C-48DD-4485-BB71-C5847A8F582B}}", false},
        {"{8E4FD20C-48DD-4485-BB71-C5847A8F582}", false},
        {"{8E4FD20C-48DD-4485-BB71-C5847A8F582BB}", false},
        {"{8E4FD20C48DD-4485-BB71-C5847A8F582B0}", false},
        {"{8E4FD20C-48DD-4485-BB71-C5847A8F582G}", false},
        {"{8E4F D20C-48DD-4485-BB71-C5847A8F582B}", false},
        {"{8E4FD20C-48DD-4485-BB71-C5847A8F582B} x", false},
        {"'{8E4FD20C-48DD-4485-BB71-C5847A8F582B}'", false},
        {"a]b", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto guid = plat::GuidText(c.text);
        EXPECT_EQ(guid.has_value(), c.guid);
        // A failed EXPECT does not stop the test, so the value is read only if there is one.
        if (guid) {
            EXPECT_EQ(*guid, form);
        }
    }
    // A second GUID shows that the result is built from the input and is not tied to the one used
    // above.
    EXPECT_EQ(plat::GuidText("{4d36e972-e325-11ce-bfc1-08002be10318}"),
              "{4D36E972-E325-11CE-BFC1-08002BE10318}");
}
