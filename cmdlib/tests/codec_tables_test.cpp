// Family tables and lists: every row is reachable in matching order, and the trigger, sensor
// and terminal data the registry takes from the codecs.
#include <gtest/gtest.h>

#include <cstring>

#include "codec_family.h"
#include "codec_factory.h"

namespace {

// Checks the static data a codec hands out: command tables, trigger and sensor lists, Com texts
// and terminal rules. Nothing is encoded or sent. The table tests go through FindCommand, where
// the first row whose text begins the command wins, so row order is part of what is checked. The
// list tests flatten a whole list into one string with a Describe overload and compare it in one
// step. Codecs are created per case, so a sensor id set for one case does not reach the next.
TEST(FamilyTables, EveryRowIsFoundByItsOwnText) {
    // A row whose text begins with an earlier row's text would never be selected.
    struct Family {
        int type;
        // The exact row count of the table, so adding or removing a row means changing this number
        // too.
        size_t rows;
    } families[] = {{0x1001, 104}, {0x1002, 102}, {0x2001, 75},
                    {0x2002, 76},  {0x20007, 88}, {0x20006, 86}};
    for (const Family& f : families) {
        auto codec = CreateFamilyCodec(f.type);
        ASSERT_TRUE(codec);
        const auto& table = codec->Table();
        EXPECT_EQ(table.size(), f.rows) << std::hex << f.type;
        for (const CommandTableRow& row : table) {
            CommandTableRow found;
            // The added ":1" makes the text look like a real command with an argument. If a row
            // "CIF" stood before "CIF6", looking up "CIF6:1" would return "CIF" and the text
            // comparison below would fail.
            ASSERT_TRUE(codec->FindCommand(row.text + ":1", &found)) << row.text;
            EXPECT_EQ(found.text, row.text) << std::hex << f.type << " shadowed by " << found.text;
            // Catches two rows with equal text: the lookup returns the earlier one, and a
            // different code gives it away.
            EXPECT_EQ(found.code, row.code);
        }
    }
}

TEST(FamilyTables, FamiliesDifferWhereTheirVocabulariesDo) {
    auto c1001 = CreateFamilyCodec(0x1001), c1002 = CreateFamilyCodec(0x1002);
    auto c20007 = CreateFamilyCodec(0x20007), c20006 = CreateFamilyCodec(0x20006);
    CommandTableRow row;
    ASSERT_TRUE(c1002->FindCommand("CIF:CUV", &row));
    EXPECT_EQ(row.requestKind, 29);
    // 0x1002 keeps the user-version rows behind "CIF:DSN"; 0x1001 before "CIF6" ...
    const auto& t1001 = c1001->Table();
    const auto& t1002 = c1002->Table();
    // Finds a row by its exact text and gives its zero-based position, unlike FindCommand, which
    // matches prefixes. A row that is absent gives -1.
    auto index = [](const std::vector<CommandTableRow>& t, const char* text) {
        for (size_t i = 0; i < t.size(); ++i)
            if (t[i].text == text) return static_cast<int>(i);
        return -1;
    };
    EXPECT_EQ(index(t1001, "CIF:CUV"), 33);
    // Demands direct neighbours. If CIF:CUV were absent, its -1 could not equal the right side,
    // which is at least 0.
    EXPECT_EQ(index(t1002, "CIF:CUV"), index(t1002, "CIF:DSN") + 1);
    EXPECT_EQ(index(t1002, "?CIF:CUV"), index(t1002, "?CIF:DSN") + 1);
    EXPECT_EQ(index(t1002, "UMD"), -1);
    // The same command text carries another code and request kind in each family, so a row cannot
    // be copied between these tables unchanged.
    ASSERT_TRUE(c20006->FindCommand("CIF:CSN", &row));
    EXPECT_EQ(row.code, 118);
    EXPECT_EQ(row.requestKind, 18);
    ASSERT_TRUE(c20007->FindCommand("CIF:CSN", &row));
    EXPECT_EQ(row.code, 125);
    EXPECT_EQ(row.requestKind, 22);
    // Code 174 belongs to ?STC in this family and to ?SSW in 0x20007, so a code has a meaning only
    // together with its family.
    ASSERT_TRUE(c20006->FindCommand("?STC", &row));
    EXPECT_EQ(row.code, 174);
    ASSERT_TRUE(c20007->FindCommand("?SSW", &row));
    EXPECT_EQ(row.code, 174);
}

// Writes each entry as name, token and the use flags run together, as in "Internal/INSH/1000;", so
// the order of entries and every flag take part in the comparison.
std::string Describe(const std::vector<tagTRIGGER_TYPE_INFO>& list) {
    std::string s;
    for (const auto& t : list) {
        s += t.displayName + "/" + t.commandToken + "/";
        for (int u : t.use) s += std::to_string(u);
        s += ";";
    }
    return s;
}

// Types can share names and tokens and differ just in the flags: External Level is 0000 for
// 0x2001, 0100 for 0x20011 and 1100 for 0x20014.
TEST(FamilyLists, TriggerModesByType) {
    struct Case {
        int type;
        const char* expected;
    } cases[] = {
        {0x1001, "Internal/INSH/1000;External Edge/EAEG/1001;External Level/EALV/0001;"},
        {0x1002, "Internal/INSH/1000;External Edge/EAEG/1000;External Level/EALV/0000;"},
        {0x2001, "Internal/INSH/1000;External Edge/EAEG/1000;External Level/EALV/0000;"},
        {0x20011, "Internal/INSH/1000;External Edge/EAEG/1100;External Level/EALV/0100;"},
        {0x20014, "Internal/INSH/1000;External Edge/EAEG/1100;External Level/EALV/1100;"},
        {0x20006,
         "INT. Mode/INSH/0000;EXT. Edge1 Mode/EAEG1/0100;EXT. Edge2 Mode/EAEG2/0100;"
         "EXT. Edge3 Mode/EALV3/0100;EXT. Level1 Mode/EALV1/0100;EXT. Level2 Mode/EALV2/0100;"
         "EXT. Gated Mode/EAGM/0100;"},
        {0x20010,
         "INT. Mode/INSH/0000;EXT. Edge1 Mode/EAEG1/0100;EXT. Edge2 Mode/EAEG2/0100;"
         "EXT. Edge3 Mode/EAEG3/0100;EXT. Level1 Mode/EALV1/0100;EXT. Level2 Mode/EALV2/0100;"
         "EXT. Gated Mode/EAGM/0100;"},
    };
    for (const Case& c : cases) {
        auto codec = CreateFamilyCodec(c.type);
        std::vector<tagTRIGGER_TYPE_INFO> list(2);  // emptied first
        EXPECT_EQ(codec->BuildTriggerList(c.type, list), 1);
        EXPECT_EQ(Describe(list), c.expected) << std::hex << c.type;
    }
}

// Writes id, size, value, model text and label, as in "10,64x64,0,W27350,0 - 64 x 64;". The id and
// the number that opens the label are separate: id 2 of type 0x2004 is labelled "1 - 2068 x 22".
std::string Describe(const std::vector<tagSENSOR_TYPE_INFO>& list) {
    std::string s;
    for (const auto& e : list)
        s += std::to_string(e.id) + "," + std::to_string(e.width) + "x" + std::to_string(e.height) +
             "," + std::to_string(e.value) + "," + e.modelText + "," + e.labelText + ";";
    return s;
}

TEST(FamilyLists, SensorsByType) {
    struct Case {
        int type;
        // Handed to the codec before the list is built. For 0x20007, -1 and 33 give the same three
        // sensors and 34 gives two others, whose labels go on from 3. Type 0x20013 keeps its own
        // list with 34.
        int sensorId;
        const char* expected;
    } cases[] = {
        {0x1001, -1,
         "0,1500x1000,0,0 - 1500 x 1000,0 - 1500 x 1000;1,1700x1200,0,1 - 1700 x 1200,1 - 1700 x "
         "1200;"
         "2,600x400,0,2 - 600 x 400,2 - 600 x 400;3,1706x1200,0,3 - 1706 x 1200,3 - 1706 x 1200;"},
        {0x1002, -1,
         "0,2080x20,0,0 - 2080 x 20,0 - 2080 x 20;1,2130x70,0,1 - 2130 x 70,1 - 2130 x 70;"},
        // The factory-mode value marks every entry but the two full-height sensors.
        {0x2003, -1,
         "0,2068x70,0,R30587-2309,0 - 2068 x 70;1,2068x38,1,R30587-2308,1 - 2068 x 38;"
         "2,2068x22,1,R30587-2307,2 - 2068 x 22;3,1044x70,0,R30587-2209,3 - 1044 x 70;"
         "4,1044x38,1,R30587-2208,4 - 1044 x 38;5,1044x22,1,R30587-2207,5 - 1044 x 22;"
         "6,2118x120,1,Eval(2118x120),6 - 2118 x 120;7,2118x190,1,Eval(2118x190),7 - 2118 x 190;"},
        {0x2004, -1,
         "0,2068x70,0,R30587-2309-01,0 - 2068 x 70;2,2068x22,0,R30587-2307-01,1 - 2068 x 22;"
         "3,1044x70,0,R30587-2209-01,2 - 1044 x 70;5,1044x22,0,R30587-2207-01,3 - 1044 x 22;"
         "6,2118x120,1,Eval(2118x120),4 - 2118 x 120;"},
        {0x20012, -1,
         "0,2068x70,0,R31238-2309,0 - 2068 x 70;2,2068x22,0,R31238-2307,1 - 2068 x 22;"
         "3,1044x70,0,R31238-2209,2 - 1044 x 70;5,1044x22,0,R31238-2207,3 - 1044 x 22;"
         "6,2118x120,1,Eval(2118x120),4 - 2118 x 120;"},
        {0x20007, -1,
         "8,2068x1,0,R31320-2048,0 - 2068 x 1;9,2068x1,0,R31321-2048,1 - 2068 x 1;"
         "11,2118x1,1,Eval(2118 x 1),2 - 2118 x 1;"},
        {0x20007, 33,
         "8,2068x1,0,R31320-2048,0 - 2068 x 1;9,2068x1,0,R31321-2048,1 - 2068 x 1;"
         "11,2118x1,1,Eval(2118 x 1),2 - 2118 x 1;"},
        {0x20007, 34,
         "34,2056x1,0,R31321-2048,3 - 2056 x 1;35,2106x1,1,Eval(2106 x 1),4 - 2106 x 1;"},
        {0x20013, 34,
         "12,2068x1,0,R31325-2048,0 - 2068 x 1;13,2068x1,0,R31326-2048,1 - 2068 x 1;"
         "11,2118x1,1,Eval(2118 x 1),2 - 2118 x 1;"},
        {0x20006, -1, "10,64x64,0,W27350,0 - 64 x 64;"},
        {0x20010, -1, "14,32x1,0,W27388-32S,0 - 32 x 1;15,64x1,0,W27388-64S,0 - 64 x 1;"},
    };
    for (const Case& c : cases) {
        auto codec = CreateFamilyCodec(c.type);
        // Has to come before BuildSensorList, which takes the sensor id into account when it picks
        // the entries.
        static_cast<CFamilyCodec&>(*codec).SetSensorId(c.sensorId);
        std::vector<tagSENSOR_TYPE_INFO> list(1);
        EXPECT_EQ(codec->BuildSensorList(c.type, list), 1);
        EXPECT_EQ(Describe(list), c.expected)
            << std::hex << c.type << " id " << std::dec << c.sensorId;
    }
    auto c2001 = CreateFamilyCodec(0x2001);
    std::vector<tagSENSOR_TYPE_INFO> list;
    c2001->BuildSensorList(0x2001, list);
    // An assertion, because the lines below index into the list and must not run on a shorter one.
    ASSERT_EQ(list.size(), 7u);
    EXPECT_EQ(list[1].labelText, "1 - 1044 * 256");
    EXPECT_EQ(list[6].value, 1);
    auto c20009 = CreateFamilyCodec(0x20009);
    // Reuses the list that still holds seven entries, so a size of 8 also shows that the old ones
    // were removed.
    c20009->BuildSensorList(0x20009, list);
    ASSERT_EQ(list.size(), 8u);
    EXPECT_EQ(list[7].id, 33);
    EXPECT_EQ(list[7].labelText, "7 - 562 x 1");
}

TEST(FamilyLists, ComTextsAndStorageLineUse) {
    std::string text = "x";
    EXPECT_EQ(CreateFamilyCodec(0x20006)->GetComText(text), 1);
    EXPECT_EQ(text, "FFT,4P,HS,IMG,2,16B");
    EXPECT_EQ(CreateFamilyCodec(0x20009)->GetComText(text), 1);
    EXPECT_EQ(text, "FFT,4P,HS,LN,2,16B");
    // A result of 0 still changes the text: it is emptied, so the previous family's text does not
    // linger.
    EXPECT_EQ(CreateFamilyCodec(0x20010)->GetComText(text), 0);
    EXPECT_EQ(text, "");
    text = "x";
    EXPECT_EQ(CreateFamilyCodec(0x2002)->GetComText(text), 0);  // the registry's own table
    EXPECT_EQ(CFamilyCodec(CodecFamily::F1001, 0x1001).StorageLineUseType(), 0);
    EXPECT_EQ(CFamilyCodec(CodecFamily::F2001, 0x2001).StorageLineUseType(), 1);
    EXPECT_EQ(CFamilyCodec(CodecFamily::F20006, 0x20006).StorageLineUseType(), 5);
    // A type without a codec gives a null pointer, which callers have to test. 0x2000A follows
    // 0x20009 in hexadecimal, but the next type used in these tests is 0x20010.
    EXPECT_EQ(CreateFamilyCodec(0x3000), nullptr);
    EXPECT_EQ(CreateFamilyCodec(0x2000A), nullptr);
}

TEST(Family1001Terminals, ExternalModesFollowTheTerminal) {
    CCommandConverter1001 codec;
    std::vector<tagTRIGGER_TYPE_INFO> list;
    codec.BuildTriggerList(0x1001, list);
    // Works on the entries by position: 1 is the edge mode, 2 the level mode. Flag 1 of both is
    // set for "Differential" and cleared for another terminal.
    EXPECT_EQ(CCommandConverter1001::ChangeTriggerInfo(list, "Differential"), 1);
    EXPECT_EQ(list[1].use[1], 1);
    EXPECT_EQ(list[2].use[1], 1);
    EXPECT_EQ(list[1].use[3], 1);  // other flags untouched
    // The comparison is case-sensitive. The lower-case name counts as another terminal, so the
    // call succeeds and clears the flags.
    EXPECT_EQ(CCommandConverter1001::ChangeTriggerInfo(list, "differential"), 1);
    EXPECT_EQ(list[1].use[1], 0);
    EXPECT_EQ(list[2].use[1], 0);
    list.pop_back();
    // With two entries left there is no level mode to change, so the call returns 0 and leaves the
    // edge mode's flag as it was.
    EXPECT_EQ(CCommandConverter1001::ChangeTriggerInfo(list, "Differential"), 0);
    EXPECT_EQ(list[1].use[1], 0);

    char polarity = 'P';
    EXPECT_EQ(CCommandConverter1001::GetPolarity(&polarity, "Internal", "Single-end"), 1);
    EXPECT_EQ(polarity, 'P');
    EXPECT_EQ(CCommandConverter1001::GetPolarity(&polarity, "External Edge", "Differential"), 1);
    EXPECT_EQ(polarity, 'P');
    // An external mode on a terminal other than Differential turns the polarity to 'N'. The
    // internal mode and the Differential terminal above both give 'P'.
    EXPECT_EQ(CCommandConverter1001::GetPolarity(&polarity, "External Edge", "Both(AND)"), 1);
    EXPECT_EQ(polarity, 'N');
    EXPECT_EQ(CCommandConverter1001::GetPolarity(&polarity, nullptr, "Single-end"), 0);
}

}  // namespace
