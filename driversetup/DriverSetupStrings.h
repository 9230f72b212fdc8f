// The English string tables of the installer and the uninstaller, keyed by their numeric ids.
// The two programs number their strings on their own, so each has its table.
#pragma once

#include <QString>

// Strings of ModuleSetup; an id it does not have gives an empty text.
QString SetupString(int id);
// Strings of ModuleRemove; an id it does not have gives an empty text.
QString RemoveString(int id);
