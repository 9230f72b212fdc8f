// Typed access to one selected INI file, and the program's path helpers.
//
// Usage: build the path (GetSettingsIniPath, or GetProgramFolder plus a file name), select it
// with CProfileIO::SetFile, then read or write values. Every function returns 1 for success
// and 0 for failure; nothing throws or shows a message.
//
// A read fails (0) for a missing key, an empty value, or a value that is literally the missing
// sentinel; the out value is then left unchanged (ReadString, ReadDouble, ...) so callers keep
// their built-in defaults. A value is cut before its first TAB and at 1023 characters.
// Without a selected file the values go to the user's profile file (plat/profile.h).
//
// Paths: the separator on this system is '/'. GetProgramFolder ends in one, SetTrailingBackslash
// and JoinPath add '/' and also recognise a trailing or leading '\' as a separator.
#pragma once

#include <cstdint>
#include <string>

class CProfileIO {
public:
    // Text given to the platform as the default of every read, so a missing key can be told.
    static constexpr const char* kMissingSentinel = "__CPROFILEIO_ERROR_CODE_STRING__";

    static int SetFile(const std::string& path);
    static std::string GetFile();  // the selected path, empty when none

    static int Write(const char* section, const char* key, const char* text);
    static int WriteString(const char* section, const char* key, const std::string& value);
    static int WriteDouble(const char* section, const char* key, double value);        // "%lf"
    static int WriteULong(const char* section, const char* key, std::uint32_t value);  // "%lu"
    static int WriteInt(const char* section, const char* key, int value);              // "%d"
    static int WriteUInt(const char* section, const char* key, unsigned int value);    // "%u"

    // out is emptied first; 1 and the value when the key holds a non-empty value.
    static int Read(const char* section, const char* key, std::string& out);
    static int ReadString(const char* section, const char* key, std::string& value);
    static int ReadDouble(const char* section, const char* key, double& value);
    static int ReadInt(const char* section, const char* key, int& value);
    // Unsigned 32-bit: "-1" gives 0xFFFFFFFF, a value above 0xFFFFFFFF gives 0xFFFFFFFF.
    static int ReadLong(const char* section, const char* key, std::uint32_t& value);
};

// The running program's folder, ending in '/'. 0 (out empty) when it cannot be found.
int GetProgramFolder(std::string& folder);
// add = 1: append '/' unless the text already ends in '/' or '\'; else remove one trailing
// separator. Always 1.
int SetTrailingBackslash(std::string& path, int add);
// folder + exactly one separator + name (one leading '/' or '\' of the name dropped); empty when
// folder or name is null or empty.
std::string JoinPath(const char* folder, const char* name);
// The program folder followed by "Vorn-USB.ini" (the bare name when no folder is found). Always 1.
int GetSettingsIniPath(std::string& path);
