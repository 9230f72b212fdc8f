// The two folders the system knows by name.
//  - The "Windows directory": $VORN_WINDIR when set, else ~/.config/vorn. It holds the user's
//    profile file, lock files and the registry stand-ins.
//  - The "program folder": $VORN_PROGDIR when set, else the folder of the running executable.
//    Libraries loaded by name and the settings files beside the program live there.
#pragma once

#include <string>

namespace plat {

// The Windows directory, without a trailing separator. Never empty: without VORN_WINDIR and
// without a home folder it falls back to the current directory's "vorn" folder.
std::string GetWindowsDirectory();

// Creates the Windows directory (and its parents) when it does not exist, a backslash in its
// path taken as a separator. True when it exists afterwards.
bool EnsureWindowsDirectory();

// The program folder, without a trailing separator; empty when it cannot be found.
std::string GetProgramDirectory();

// The full path of the running program's file. With VORN_PROGDIR set it is that folder plus the
// executable's own file name, so that everything derived from it (the program folder, files
// beside the program) follows the override. Empty when it cannot be found.
std::string GetModuleFileName();

}  // namespace plat
