// INI files with the semantics of the Windows profile functions.
//
//  - Sections and keys are matched case-insensitively (ASCII); the first match counts.
//  - Names and values are trimmed of blanks and tabs; a value enclosed in one pair of matching
//    quotes ('...' or "...") is returned without them.
//  - Edits happen in place: every other line (comments, blank lines, other sections and keys)
//    keeps its text and its order. A new key goes after the last key line of its section; a
//    new section goes at the end of the file.
//  - A line ends at LF, CR LF or a lone CR. Every line keeps its own ending when the file is
//    written back (untouched lines keep their bytes); lines a write adds take the file's first
//    line ending, CR LF in a new file.
//  - A line "=value" is a key with an empty name, found by the key "" (never listed).
//  - A file name without a folder ("win.ini") lives in the Windows directory (plat/folders.h).
//    Backslashes in a file path are taken as folder separators.
//  - A write reads, changes and replaces the file under the file's update lock, shared with
//    every other process (plat::FileUpdateLock), and replaces it through plat::AtomicFile, so a
//    failed write never destroys the previous file, a reader never sees half a file and
//    writers in several processes lose none of each other's changes.
//  - A symbolic link at a profile file's name is not followed: it is a file that cannot be read
//    (ProfileReadable is false, reads give the defaults) and a write refuses it
//    (ERROR_ACCESS_DENIED), leaving the link and the file it names untouched.
//
// The user's profile (the non-private functions) is the file "win.ini" in the Windows directory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plat {

// Reads a value into buf (size bytes, always zero-terminated when size > 0) and returns the
// number of characters stored, not counting the terminator.
//  - key null: buf receives the key names of the section, each zero-terminated, the list ended
//    by a second zero.
//  - section null: buf receives the section names the same way.
//  - a missing section or key gives the default (null means ""), trimmed of trailing blanks.
//  - a value or list that does not fit is cut: a value to size - 1 characters (result size - 1),
//    a list to size - 2 (result size - 2). A list fits only when its final zero lies before the
//    buffer's last byte: a list of exactly size bytes counts as cut.
std::uint32_t GetPrivateProfileString(const char* section, const char* key, const char* def,
                                      char* buf, std::uint32_t size, const char* file);

// Reads an integer: leading blanks skipped, an optional sign, decimal digits (or "0x" and hex
// digits) up to the first other character; no digits give 0; a missing key gives def.
int GetPrivateProfileInt(const char* section, const char* key, int def, const char* file);

// Writes a value. key null deletes the whole section; value null deletes the key. Creates the
// file (and the section) when needed. False with the last error set when the file cannot be
// written or is there but cannot be read, when section or file is null, or when a part would
// break the file's structure (a CR or LF anywhere, ']' in the section, '=' in the key, a key
// that is blank or begins with '[', ';' or '#'); the file is then left untouched.
bool WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const char* file);

// The same on the user's profile file.
std::uint32_t GetProfileString(const char* section, const char* key, const char* def, char* buf,
                               std::uint32_t size);
int GetProfileInt(const char* section, const char* key, int def);
bool WriteProfileString(const char* section, const char* key, const char* value);

// Convenience forms for our own code: the whole value (no size limit) or the default.
std::string ReadProfileValue(const std::string& file, const std::string& section,
                             const std::string& key, const std::string& def);
// Section names in file order; key names of one section in file order (empty when missing).
std::vector<std::string> ListProfileSections(const std::string& file);
std::vector<std::string> ListProfileKeys(const std::string& file, const std::string& section);
// The key lines of one section in file order, each key as written with its value (trimmed and
// unquoted), for a caller that tells keys apart by their letter case.
std::vector<std::pair<std::string, std::string>> ListProfileEntries(const std::string& file,
                                                                    const std::string& section);

// Adds an empty section at the end of the file when the file has none of that name (same
// checks and same atomic write as WritePrivateProfileString). True when it exists afterwards.
bool CreateProfileSection(const std::string& file, const std::string& section);

// Replaces every key line of a section with the entries (key, value), in their order, where
// the section's first key was (else after its header), in one write: a reader sees the old keys
// or the new ones, never a mix. Creates the file and the section when needed; comments and
// blank lines of the section stay. Same checks for each part and same atomic write as
// WritePrivateProfileString; nothing is written when any part is refused.
bool WriteProfileSection(const std::string& file, const std::string& section,
                         const std::vector<std::pair<std::string, std::string>>& entries);

// One change of WriteProfileSections: Replace replaces every key line of the section with the
// entries (as WriteProfileSection), Set writes each entry as WritePrivateProfileString does,
// Delete removes the section (entries unused).
struct ProfileChange {
    enum class Kind { Replace, Set, Delete };
    Kind kind;
    std::string section;
    std::vector<std::pair<std::string, std::string>> entries;
};

// Makes the changes, in their order, in one write: a reader sees all of them or none. Same
// checks for each part and same atomic write as WritePrivateProfileString; nothing is written
// when any part is refused.
bool WriteProfileSections(const std::string& file, const std::vector<ProfileChange>& changes);

// An INI file read once, for a caller that reads many of its values in one call: sections, keys
// and values are found as the functions above find them (first match, letter case aside, trimmed
// and unquoted), a section by its name without going through the file again, so that reading
// every value of every section takes time linear in the file. It holds the text as it was when
// it was made; later writes are not seen.
class ProfileSnapshot {
public:
    explicit ProfileSnapshot(const std::string& file);
    ~ProfileSnapshot();
    ProfileSnapshot(const ProfileSnapshot&) = delete;
    ProfileSnapshot& operator=(const ProfileSnapshot&) = delete;

    // False when the file is there but could not be read (see ProfileReadable); it then reads
    // as empty.
    bool Readable() const;
    std::vector<std::string> Sections() const;
    bool HasSection(const std::string& section) const;
    std::vector<std::string> Keys(const std::string& section) const;
    bool HasKey(const std::string& section, const std::string& key) const;
    std::string Value(const std::string& section, const std::string& key,
                      const std::string& def) const;

private:
    struct Data;
    Data* m_data;
};

// False, with the last error ERROR_ACCESS_DENIED, when the file is there but cannot be read (a
// folder, a named pipe, no read permission): the functions above read such a file as empty.
// True for a readable file and for a missing one.
bool ProfileReadable(const std::string& file);

// Texts that a line of an INI file cannot hold as they are. A text with a line break (CR or LF)
// is stored as szx:"text" with CR, LF and '%' written as %0D, %0A and %25, so that it stays on
// its line and reads back byte for byte (the text between the quotes is not trimmed). Used by
// the registry and the driver store.
bool HasLineBreak(std::string_view text);
std::string EscapeText(std::string_view text);
// True when a stored value begins like the escaped form (szx:").
bool IsEscapedText(std::string_view stored);
// The text of an escaped form; nullopt when the value is not one (no closing quote, or a '%'
// not followed by 0D, 0A or 25, letter case aside).
std::optional<std::string> UnescapeText(std::string_view stored);

// The path a profile file name resolves to (Windows directory for a bare name, backslashes
// taken as separators).
std::string ResolveProfilePath(const std::string& file);

}  // namespace plat
