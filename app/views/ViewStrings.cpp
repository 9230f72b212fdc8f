/*
 * Fetches the views' texts by id from the string table.
 */
#include "ViewStrings.h"

#include "StringTable.h"

std::string ViewString(unsigned id) { return vornres::LoadString(id); }
