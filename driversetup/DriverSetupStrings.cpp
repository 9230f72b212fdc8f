// English string tables of ModuleSetup and ModuleRemove.
#include "DriverSetupStrings.h"

#include <iterator>

namespace {

// Looks up the wizards' texts by number: each program has its own table, and both public functions
// scan theirs through one shared template.
struct StringEntry {
    int id;
    const char* text;
};

const StringEntry kSetupStrings[] = {
    {101, "&Abort..."},        {102, "Welcome to the Driver Installer"},
    {103, "ModuleSetup"},      {105, "This Product is not supported on current Operating System"},
    {106, "ModuleRemove.exe"}, {107, "\\$QMXUSBUninstall$\\"},
    {108, "difxapi.dll"},      {109, "QUILLMARK CCD Signaling Process Module"},
    {114, "Tarnwick"},         {115, "-2000XP32"},
    {116, "-VISTA32"},
};

// Ids don't carry over between the tables: 107 is the uninstaller's file name here but its folder
// in kSetupStrings.
const StringEntry kRemoveStrings[] = {
    {101, "&Abort..."},        {102, "ModuleRemove"},
    {107, "ModuleRemove.exe"}, {108, "\\$QMXUSBUninstall$\\"},
    {109, "difxapi.dll"},      {110, "QUILLMARK CCD Signaling Process Module"},
};

template <std::size_t N>
QString Find(const StringEntry (&table)[N], int id) {
    for (const auto& e : table)
        if (e.id == id) return QString::fromUtf8(e.text);
    // An unknown id raises no error; used in a path, it simply adds nothing.
    return {};
}

}  // namespace

QString SetupString(int id) { return Find(kSetupStrings, id); }
QString RemoveString(int id) { return Find(kRemoveStrings, id); }
