/*
 * Finds the text for a string id in the table of the chosen language. The language comes from the
 * forced setting, else VORN_LANGUAGE, else the locale variables, and is worked out anew at each
 * lookup that names none. Camera error texts are built from their number before either table is
 * searched. The forced language is the one shared state; it is atomic, so any thread may set or
 * read it.
 */
#include "StringTable.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "StringTableData.h"

namespace vornres {

namespace {

// -1 follows the system locale (or VORN_LANGUAGE), else the forced Language.
std::atomic<int> g_forced{-1};

bool StartsWithJa(const char* value) {
    return value != nullptr &&
           (std::strncmp(value, "ja", 2) == 0 || std::strncmp(value, "JA", 2) == 0);
}

// A variable set to an empty string counts as unset, so the search goes on to the next name.
const char* FirstSet(std::initializer_list<const char*> names) {
    for (const char* name : names) {
        const char* v = std::getenv(name);
        if (v != nullptr && *v != '\0') return v;
    }
    return nullptr;
}

bool Find(const StringEntry* table, std::size_t count, unsigned id, std::string& text) {
    const StringEntry* end = table + count;
    // The binary search stops at the first id not below the wanted one, which may be a larger id,
    // hence the equality test after it.
    const StringEntry* it = std::lower_bound(
        table, end, id, [](const StringEntry& e, unsigned key) { return e.id < key; });
    if (it == end || it->id != id) return false;
    text = it->text;
    return true;
}

}  // namespace

Language SystemLanguage() {
    // The first of these that is set decides, as the C library does for messages.
    return StartsWithJa(FirstSet({"LC_ALL", "LC_MESSAGES", "LANG"})) ? Language::Japanese
                                                                     : Language::English;
}

void SetForcedLanguage(std::optional<Language> language) {
    g_forced.store(language ? static_cast<int>(*language) : -1);
}

Language CurrentLanguage() {
    const int forced = g_forced.load();
    if (forced >= 0) return static_cast<Language>(forced);
    if (const char* env = std::getenv("VORN_LANGUAGE"); env != nullptr && *env != '\0')
        return StartsWithJa(env) ? Language::Japanese : Language::English;
    return SystemLanguage();
}

bool LoadString(Language language, unsigned id, std::string& text) {
    text.clear();
    // Every camera error number has its text: "Return Value = [Err%03d]".
    if (id >= IDS_CAMERA_ERROR_BASE && id <= IDS_CAMERA_ERROR_BASE + 999) {
        char buf[40];
        // Id 51007 gives "Return Value = [Err007]"; the range check above keeps the number within
        // three digits.
        std::snprintf(buf, sizeof buf, "Return Value = [Err%03u]", id - IDS_CAMERA_ERROR_BASE);
        text = buf;
        return true;
    }
    if (language == Language::Japanese)
        return Find(kStringsJapanese, kStringsJapaneseCount, id, text);
    return Find(kStringsEnglish, kStringsEnglishCount, id, text);
}

bool LoadString(unsigned id, std::string& text) { return LoadString(CurrentLanguage(), id, text); }

std::string LoadString(unsigned id) {
    std::string text;
    LoadString(id, text);
    return text;
}

}  // namespace vornres
