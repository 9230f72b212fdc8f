// The application's string tables: one table per language (English, Japanese), keyed by the
// numeric string ids. The language follows the system locale unless a setting forces one.
#pragma once

#include <optional>
#include <string>

namespace vornres {

enum class Language { English, Japanese };

// String ids that have no place in a numbered series of their own.
enum : unsigned {
    IDS_NO_USB_CONNECTIONS = 49001,  // "No USB connections."
    IDS_DEVICE_ERROR_BASE = 50000,   // + k: text of the device error code 0xA0010000 + k
    IDS_CAMERA_ERROR_BASE = 51000,   // + n: camera reply "ERR" n
};

// The language of the system locale: LC_ALL, LC_MESSAGES, then LANG; "ja..." is Japanese,
// anything else English.
Language SystemLanguage();

// The setting that forces a language; std::nullopt follows the system locale again. The
// environment variable VORN_LANGUAGE ("en" or "ja") forces one as well when no setting is made.
void SetForcedLanguage(std::optional<Language> language);
Language CurrentLanguage();

// The text of string `id` in the current language (UTF-8). False and an empty text when the
// table has no such string.
bool LoadString(unsigned id, std::string& text);
bool LoadString(Language language, unsigned id, std::string& text);
// The text, or an empty text when there is none.
std::string LoadString(unsigned id);

}  // namespace vornres
