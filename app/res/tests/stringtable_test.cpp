// The two string tables as the lookup needs them: each sorted by id without repeats (the
// lookup is a binary search, so one entry out of order hides its neighbours), and both holding
// the same ids (the Japanese lookup has no English fallback).
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "StringTable.h"
#include "StringTableData.h"

namespace {

struct Table {
    const char* name;
    const vornres::StringEntry* entries;
    std::size_t count;
    vornres::Language language;
};

const Table kTables[] = {
    {"English", vornres::kStringsEnglish, vornres::kStringsEnglishCount,
     vornres::Language::English},
    {"Japanese", vornres::kStringsJapanese, vornres::kStringsJapaneseCount,
     vornres::Language::Japanese},
};

std::set<unsigned> Ids(const Table& t) {
    std::set<unsigned> ids;
    for (std::size_t i = 0; i < t.count; ++i) ids.insert(t.entries[i].id);
    return ids;
}

TEST(StringTableDataTest, EachTableIsSortedWithoutRepeatedIds) {
    for (const Table& t : kTables) {
        ASSERT_GT(t.count, 0u) << t.name;
        for (std::size_t i = 1; i < t.count; ++i)
            EXPECT_LT(t.entries[i - 1].id, t.entries[i].id)
                << t.name << ": entry " << i << " (id " << t.entries[i].id << ") follows id "
                << t.entries[i - 1].id;
    }
}

TEST(StringTableDataTest, BothTablesHoldTheSameIds) {
    const std::set<unsigned> english = Ids(kTables[0]);
    const std::set<unsigned> japanese = Ids(kTables[1]);
    for (unsigned id : english)
        EXPECT_TRUE(japanese.count(id) != 0) << id << " has no Japanese text";
    for (unsigned id : japanese)
        EXPECT_TRUE(english.count(id) != 0) << id << " has no English text";
}

TEST(StringTableDataTest, EveryEntryIsFoundByItsId) {
    // Through the lookup: an entry shadowed by the formatted camera error texts (51000 to
    // 51999) or one the search cannot reach shows here.
    for (const Table& t : kTables) {
        for (std::size_t i = 0; i < t.count; ++i) {
            std::string text;
            EXPECT_TRUE(vornres::LoadString(t.language, t.entries[i].id, text))
                << t.name << " " << t.entries[i].id;
            EXPECT_EQ(text, t.entries[i].text) << t.name << " " << t.entries[i].id;
        }
    }
}

}  // namespace
