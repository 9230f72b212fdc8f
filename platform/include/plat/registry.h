// The registry: a file-backed stand-in for the Windows registry functions.
//
// Each predefined root key is one INI file in the Windows directory's "registry" folder
// (registry/HKEY_LOCAL_MACHINE.ini, ...), written through the platform's INI functions (so
// names are matched case-insensitively and every change is an atomic rewrite):
//  - one section per key, named by its path below the root with backslashes
//    ("SOFTWARE\Microsoft\Windows"); creating a key creates the sections of its parents too;
//  - one line per value: Name=sz:"text" for REG_SZ, Name=dword:0x0000002A for REG_DWORD. The
//    text between the first and the last quote is the value byte for byte (no quote inside
//    is escaped), so a text's blanks at either end survive; only this registry reads the form,
//    other INI files keep the Windows trimming. A text holding a line break (CR or LF) is
//    written Name=szx:"text" instead, with CR, LF and '%' as %0D, %0A and %25, so that it
//    stays on its line; every other text keeps the plain form.
// Names and texts are kept as the caller built them. Names that the file cannot hold (empty,
// blanks at either end, ']' in a key name, '=' in a value name, line breaks) are refused with
// ERROR_INVALID_PARAMETER; only REG_SZ and REG_DWORD values are supported.
#pragma once

#include "plat/win.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plat {

using HKEY = Handle;
using LONG = std::int32_t;

constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u;
constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;
constexpr HKEY HKEY_USERS = 0x80000003u;

// Access rights an open key carries; queries, value writes, enumeration and subkey creation
// need theirs (ERROR_ACCESS_DENIED otherwise). Predefined roots carry all of them.
constexpr std::uint32_t KEY_QUERY_VALUE = 0x0001;
constexpr std::uint32_t KEY_SET_VALUE = 0x0002;
constexpr std::uint32_t KEY_CREATE_SUB_KEY = 0x0004;
constexpr std::uint32_t KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr std::uint32_t KEY_READ = 0x20019;
constexpr std::uint32_t KEY_WRITE = 0x20006;
constexpr std::uint32_t KEY_ALL_ACCESS = 0xF003F;

constexpr std::uint32_t REG_NONE = 0;
constexpr std::uint32_t REG_SZ = 1;
constexpr std::uint32_t REG_DWORD = 4;
constexpr std::uint32_t REG_MULTI_SZ = 7;

constexpr std::uint32_t REG_CREATED_NEW_KEY = 1;
constexpr std::uint32_t REG_OPENED_EXISTING_KEY = 2;

constexpr std::uint32_t ERROR_MORE_DATA = 234;
constexpr std::uint32_t ERROR_KEY_DELETED = 1018;

// Each function returns a Windows error code (ERROR_SUCCESS on success); a key deleted while
// open answers ERROR_KEY_DELETED, a handle that is not an open key ERROR_INVALID_HANDLE. A hive
// file that is there but cannot be read (a folder, a named pipe, no permission) fails every call
// on its keys with ERROR_ACCESS_DENIED, never as a hive without the key.

// The file of a predefined root's hive (empty for any other handle), for naming it in errors.
std::string RegistryFile(HKEY root);

// The longest key name (one component of a key path), in characters.
constexpr std::size_t kMaxKeyNameLength = 255;

// Opens subKey below key, creating it and any missing parents; a component longer than
// kMaxKeyNameLength is refused with ERROR_INVALID_PARAMETER. *disposition (may be null)
// tells whether it was created.
LONG RegCreateKeyEx(HKEY key, const char* subKey, std::uint32_t access, HKEY* result,
                    std::uint32_t* disposition);
// Opens an existing key (ERROR_FILE_NOT_FOUND when missing); a null or empty subKey opens
// key itself again.
LONG RegOpenKeyEx(HKEY key, const char* subKey, std::uint32_t access, HKEY* result);
// REG_SZ: data is the text, size counts its terminator (the text ends at the first zero).
// REG_DWORD: size is 4.
LONG RegSetValueEx(HKEY key, const char* name, std::uint32_t type, const void* data,
                   std::uint32_t size);
// Reads a value: *type (may be null) its type; with data null, *size receives the size the
// value needs (a text with its terminator); a *size too small gives ERROR_MORE_DATA with the
// size needed and nothing copied. A missing value is ERROR_FILE_NOT_FOUND.
LONG RegQueryValueEx(HKEY key, const char* name, std::uint32_t* type, void* data,
                     std::uint32_t* size);
// The index-th direct subkey in name order (case-insensitive): *nameSize holds the buffer
// size and receives the name's length without terminator; ERROR_MORE_DATA when it does not
// fit, ERROR_NO_MORE_ITEMS past the last one.
LONG RegEnumKeyEx(HKEY key, std::uint32_t index, char* name, std::uint32_t* nameSize);
// Deletes subKey with its values; ERROR_ACCESS_DENIED while it has subkeys,
// ERROR_FILE_NOT_FOUND when missing.
LONG RegDeleteKey(HKEY key, const char* subKey);
LONG RegCloseKey(HKEY key);

// The one form of a GUID that keys are named by and texts compared in: upper-case hexadecimal
// digits grouped 8-4-4-4-12 in braces, "{8E4FD20C-48DD-4485-BB71-C5847A8F582B}". The text may
// spell it in any letter case, with or without the braces, with blanks around it or inside the
// braces, and in double quotes; nullopt when it is no GUID.
std::optional<std::string> GuidText(std::string_view text);

}  // namespace plat
