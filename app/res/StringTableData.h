// One entry of a language's string table. The tables are sorted by id.
#pragma once

#include <cstddef>

namespace vornres {

struct StringEntry {
    unsigned id;
    const char* text;
};

extern const StringEntry kStringsEnglish[];
extern const std::size_t kStringsEnglishCount;
extern const StringEntry kStringsJapanese[];
extern const std::size_t kStringsJapaneseCount;

}  // namespace vornres
