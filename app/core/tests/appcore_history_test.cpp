// Command history: contents after adds, trims, locks and exclusions, and rendering.
#include "HistoryList.h"

#include <gtest/gtest.h>

#include <climits>
#include <thread>
#include <vector>

namespace {

// Checks a command history through its public calls: what it holds after additions, trims, locks
// and exclusions, and the text it renders. Lines copies a list out by index, newest addition
// first, so that a test compares the whole contents with one V literal. Each list is local to its
// test, so no flag or exclusion carries over. Only the last test shares a list between threads,
// and it checks the final contents after joining the writer.
std::vector<std::string> Lines(const CHistoryList& list) {
    std::vector<std::string> lines;
    for (int i = 0; i < list.GetCount(); ++i) lines.push_back(list.GetLine(i));
    return lines;
}

using V = std::vector<std::string>;

TEST(HistoryListTest, KeepsNewestFirstWithinTheMaximum) {
    CHistoryList list(3);
    for (const char* s : {"a", "b", "c", "d"}) list.AddLine(s);
    EXPECT_EQ(Lines(list), (V{"d", "c", "b"}));
    // Shrinking trims at once and drops the oldest line. Raising the maximum later brings nothing
    // back, so after "e" the list holds three lines of a possible five.
    list.SetMaxCount(2);
    EXPECT_EQ(Lines(list), (V{"d", "c"}));
    list.SetMaxCount(5);
    list.AddLine("e");
    EXPECT_EQ(Lines(list), (V{"e", "d", "c"}));
    list.Clear();
    EXPECT_EQ(list.GetCount(), 0);
    // A maximum of zero or below means no limit and reads back as INT_MAX.
    EXPECT_EQ(CHistoryList(0).GetMaxCount(), INT_MAX);
    EXPECT_EQ(CHistoryList(-4).GetMaxCount(), INT_MAX);
}

TEST(HistoryListTest, TrimLockKeepsEveryLineUntilTheNextAdditionAfterUnlock) {
    CHistoryList list(2);
    list.m_trimLock = true;
    for (const char* s : {"a", "b", "c", "d"}) list.AddLine(s);
    EXPECT_EQ(list.GetCount(), 4);
    list.SetMaxCount(1);  // shrinking while locked trims nothing either
    EXPECT_EQ(list.GetCount(), 4);
    list.m_trimLock = false;
    // This addition applies the maximum of 1 set under the lock: five lines shrink to the newest
    // in one go.
    list.AddLine("e");
    EXPECT_EQ(Lines(list), (V{"e"}));
}

TEST(HistoryListTest, InsertClampsPositions) {
    CHistoryList list(10);
    list.AddLine("x");
    list.AddLine("y");  // y, x
    list.InsertLine(-5, "front");
    list.InsertLine(99, "back");
    // Index 1 counts the lines as they stand now, after "front" went in, so "mid" lands between
    // "front" and "y".
    list.InsertLine(1, "mid");
    EXPECT_EQ(Lines(list), (V{"front", "mid", "y", "x", "back"}));
    // The list holds five lines, so 100 is clamped to index 5. An exchange is stored as one line:
    // command, marker, reply.
    list.InsertExchange(100, "?A", "1");
    EXPECT_EQ(list.GetLine(5), std::string("?A") + CHistoryList::kExchangeMarker + "1");
}

TEST(HistoryListTest, ExclusionsByModeIgnoreCase) {
    struct Case {
        const char* pattern;
        int mode;
        std::string line;
        bool excluded;
    } cases[] = {
        {"?COM", 1, std::string("?com") + CHistoryList::kExchangeMarker + "LN", true},
        {"?COM", 1, std::string("?COM") + CHistoryList::kExchangeMarker + "LN", true},
        {"?COM", 1, std::string("?CIF") + CHistoryList::kExchangeMarker + "X", false},
        {"?COM", 0, std::string("?COM") + CHistoryList::kExchangeMarker + "", false},
        {"?com", 0, "?COM", true},
        {"TMP", 2, "?tmp", true},
        {"TMP", 2, "TMP?", false},
        {"gan", 3, "SET:GAN,1", true},
        {"LONGPATTERN", 1, "LONG", false},
        {"LONGPATTERN", 2, "LONG", false},
        {"LONGPATTERN", 3, "LONG", false},
        {"A", 4, "A", false},
        {"A", -1, "A", false},
    };
    // Mode 0 compares the whole line, so "?COM" followed by a marker does not match; 1 compares
    // the start, 2 the end, 3 looks anywhere. Other modes match nothing, nor does a pattern longer
    // than the line.
    for (const auto& c : cases) {
        CHistoryList list(10);
        list.AddExclude(c.pattern, c.mode);
        EXPECT_EQ(list.IsExcluded(c.line), c.excluded) << c.pattern << " mode " << c.mode;
        list.AddLine(c.line);
        EXPECT_EQ(list.GetCount(), c.excluded ? 0 : 1) << c.pattern << " mode " << c.mode;
    }
}

TEST(HistoryListTest, ExcludeListKeepsOrderAndSurvivesClear) {
    CHistoryList list(10);
    list.AddExclude("b", 0);
    list.InsertExclude(-3, "a", 0);
    list.InsertExclude(50, "c", 3);
    const auto ex = list.GetExcludes();
    ASSERT_EQ(ex.size(), 3u);
    EXPECT_EQ(ex[0].pattern, "a");
    EXPECT_EQ(ex[1].pattern, "b");
    EXPECT_EQ(ex[2].pattern, "c");
    EXPECT_EQ(ex[2].matchMode, 3);
    // Clear drops the lines but not the exclusions; those go only with ClearExcludes.
    list.Clear();
    EXPECT_TRUE(list.IsExcluded("B"));
    list.ClearExcludes();
    EXPECT_FALSE(list.IsExcluded("B"));
}

TEST(HistoryListTest, SplitExchange) {
    // Preset so that a failed split can be seen to leave the command alone.
    std::string c = "keep", r = "keep";
    EXPECT_FALSE(CHistoryList::SplitExchange("plain", c, r));
    EXPECT_EQ(c, "keep");
    EXPECT_TRUE(CHistoryList::SplitExchange(
        std::string("?GAN") + CHistoryList::kExchangeMarker + "12", c, r));
    EXPECT_EQ(c, "?GAN");
    EXPECT_EQ(r, "12");
    // Pins the marker's characters: the other tests build their expectations from the constant and
    // would follow a changed one unnoticed.
    EXPECT_EQ(std::string(CHistoryList::kExchangeMarker), std::string("\n\v\a\r\t\n"));
}

// The device's list: prefixes "<-- : " and " -->: ", prefix and separator flags set.
TEST(HistoryListTest, RendersTheDeviceListSettings) {
    CHistoryList list(200);
    list.SetSendPrefix("<-- : ");
    list.SetReceivePrefix(" -->: ");
    list.m_prefix = true;
    list.m_separator = true;
    list.AddExchange("?GAN", "12");
    // The separator a list has when SetSeparator was not called.
    const std::string sep(41, '^');
    EXPECT_EQ(list.FormatLine(0), "<-- : ?GAN\r\n -->: 12\r\n" + sep);
    EXPECT_EQ(list.GetText(), "<-- : ?GAN\r\n -->: 12\r\n" + sep);
    list.AddLine("note");
    // A plain line gets no prefix but does get a separator. Entries are joined by a line break,
    // with none after the last.
    EXPECT_EQ(list.GetText(), "note\r\n" + sep + "\r\n<-- : ?GAN\r\n -->: 12\r\n" + sep);
    list.m_lfOnly = true;
    EXPECT_EQ(list.GetText(), "note\n" + sep + "\n<-- : ?GAN\n -->: 12\n" + sep);
    // Two entries are held, so 2 and -1 are both out of range and render as empty text.
    EXPECT_EQ(list.FormatLine(2), "");
    EXPECT_EQ(list.FormatLine(-1), "");
}

TEST(HistoryListTest, RenderingRulesForEmptyPartsAndFlags) {
    struct Case {
        bool prefix, separator, skipEmpty;
        std::string command, reply, expected;
    } cases[] = {
        // Without prefixes, command and reply follow each other directly.
        {false, false, false, "?A", "1", "?A1"},
        {true, false, false, "?A", "1", "<< ?A\r\n>> 1"},
        {true, true, false, "?A", "", "<< ?A\r\n>> \r\n---"},
        {true, true, true, "?A", "", "<< ?A"},
        {true, true, true, "", "1", ">> 1\r\n---"},
        {true, false, true, "?A", "1", "<< ?A\r\n>> 1"},
    };
    // With skipEmpty an empty part goes together with its prefix and break. An empty reply takes
    // the separator with it too, while an empty command leaves it in place.
    for (const auto& c : cases) {
        CHistoryList list(10);
        list.SetSeparator("---");
        list.m_prefix = c.prefix;
        list.m_separator = c.separator;
        list.m_skipEmpty = c.skipEmpty;
        list.AddExchange(c.command, c.reply);
        EXPECT_EQ(list.FormatLine(0), c.expected)
            << c.prefix << c.separator << c.skipEmpty << " [" << c.command << "|" << c.reply << "]";
    }
    CHistoryList one(10);
    one.AddLine("only");
    EXPECT_EQ(one.GetText(), "only");
    EXPECT_EQ(CHistoryList(10).GetText(), "");
}

// The inner break goes only between command and reply; the line break between entries and
// before a separator. LF-only replaces both.
TEST(HistoryListTest, InnerAndLineBreaksGoTheirOwnPlaces) {
    CHistoryList list(10);
    list.m_innerBreak = "|";
    list.m_lineBreak = "#";
    list.m_prefix = true;
    list.m_separator = true;
    list.SetSeparator("--");
    list.AddLine("note");
    list.AddExchange("?A", "1");
    EXPECT_EQ(list.GetText(), "<< ?A|>> 1#--#note#--");
    list.m_lfOnly = true;
    EXPECT_EQ(list.GetText(), "<< ?A\n>> 1\n--\nnote\n--");
}

TEST(HistoryListTest, AdditionsFromAnotherThreadWhileRendering) {
    CHistoryList list(50);
    list.m_prefix = true;
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i) list.AddExchange("?T" + std::to_string(i), "1");
    });
    for (int i = 0; i < 200; ++i) {
        const std::string text = list.GetText();
        // Empty text is right only before the writer's first addition. After that the text must
        // begin with a complete newest entry, whatever moment the rendering caught.
        EXPECT_TRUE(text.empty() || text.rfind("<< ?T", 0) == 0);
    }
    writer.join();
    // The exact contents are settled only after the join: the last 50 of 2000 exchanges, with
    // number 1999 in front.
    EXPECT_EQ(list.GetCount(), 50);
    EXPECT_EQ(list.GetLine(0), std::string("?T1999") + CHistoryList::kExchangeMarker + "1");
}

}  // namespace
