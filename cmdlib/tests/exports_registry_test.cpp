// The camera type registry through the exports: the model-text search with its order,
// selection, and the capability tables of every type.
#include <cstring>
#include <string>
#include <vector>

#include "exports_fixture.h"

namespace {

// The selection test walks these codes. Its last two, 0x2000A and 0x999, have no switch turned on
// in the capability table below, so the walk also covers codes that select successfully but offer
// nothing.
constexpr int kAllTypes[] = {0,       0x101,   0x102,   0x103,   0x301,   0x1001,  0x1002,
                             0x1101,  0x2001,  0x2002,  0x2003,  0x2004,  0x2005,  0x3000,
                             0x20006, 0x20007, 0x20008, 0x20009, 0x20010, 0x20011, 0x20012,
                             0x20013, 0x20014, 0x2000A, 0x999};

// A row matches when its whole model text is a prefix of the upper-cased input, so k4712-xx finds
// K4712, while XK4712 and the shorter K471 find nothing. Row order decides between overlapping
// rows: K21372-01X has to be tried before K21372-01, and that before plain K21372. If the shortest
// came first, all three would answer 0x20008. K5151 likewise has to stay behind K51516 and K51517.
TEST_F(CmdLib, SearchTakesTheFirstRowThatBeginsTheUpperCasedText) {
    struct Case {
        const char* text;
        int type;
    } cases[] = {
        {"K4712", 0x101},
        {"k4712-xx", 0x101},
        {"XK4712", 0},
        {"K4857", 0x102},
        {"K3158", 0x103},
        {"K51516", 0x2002},
        {"DC for R30587", 0},
        {"DC FOR R30587", 0},
        {"K20946", 0x2003},
        {"K21449", 0x2004},
        {"K21450", 0x2005},
        {"K51517", 0x20006},
        {"K51517-99", 0x20006},
        {"K51517-00", 0x20006},
        {"K51517-02", 0x20006},
        {"K21683", 0x20006},
        {"K21327", 0x20007},
        {"K21372-01X", 0x20014},
        {"K21372-01Y", 0x20013},
        {"K21372-01", 0x20013},
        {"K21372-02", 0x20008},
        {"K21372", 0x20008},
        {"K21684", 0x20009},
        {"K21685", 0x20010},
        {"K22031", 0x20011},
        {"K22032", 0x20012},
        {"K51519", 0x1002},
        {"K5151", 0x1002},
        {"K5050-00", 0x1002},
        {"K5050", 0x1002},
        {"K20574", 0x1002},
        {"K4390", 0x1001},
        {"USB-CAMERA", 0x2001},
        {"usb-camera 2", 0x2001},
        {"CPN1234567890123", 0x3000},
        {"K471", 0},
        {"", 0},
    };
    // The length passed is strlen, without the terminator, and the empty text therefore arrives
    // with length 0 and yields type 0.
    for (const Case& c : cases)
        EXPECT_EQ(VornCmdSearchCamType(c.text, static_cast<int>(std::strlen(c.text))), c.type)
            << c.text;
    // Only the given number of characters is read.
    EXPECT_EQ(VornCmdSearchCamType("K21372-01X", 6), 0x20008);
    // Four characters leave K471, which is shorter than the K4712 row and so cannot contain it,
    // although the fifth character is there in memory.
    EXPECT_EQ(VornCmdSearchCamType("K4712", 4), 0);
}

TEST_F(CmdLib, SearchStopsAtTheTerminatorAndRefusesBadLengths) {
    // A heap block of exactly the text and its terminator: reading past it is an overflow.
    std::vector<char> text = {'K', '4', '7', '1', '2', '\0'};
    // The claimed length is far larger than the six-byte block, so the search has to end at the
    // terminator and still match the five characters before it.
    EXPECT_EQ(VornCmdSearchCamType(text.data(), 4096), 0x101);
    // Zero and negative lengths and a null text all yield 0, the same answer as a text that
    // matches no row.
    EXPECT_EQ(VornCmdSearchCamType(text.data(), 0), 0);
    EXPECT_EQ(VornCmdSearchCamType(text.data(), -5), 0);
    EXPECT_EQ(VornCmdSearchCamType(nullptr, 5), 0);
}

// Selection stores the code without checking it against a list of known types, which is why 0x999
// reads back unchanged. What unselecting does depends on whether the selected type brought a
// codec.
TEST_F(CmdLib, SelectAcceptsAnyCodeAndUnselectKeepsATypeWithoutCodec) {
    for (int type : kAllTypes) {
        EXPECT_EQ(VornCmdSelectCamara(type), 1);
        EXPECT_EQ(VornCmdGetCameraType(), type);
    }
    // Type 0x101 has no codec to drop: the call still reports 1, but the type stays selected.
    VornCmdSelectCamara(0x101);
    EXPECT_EQ(VornCmdTerminated(), 1);
    EXPECT_EQ(VornCmdGetCameraType(), 0x101);

    // The framed family's codec: unselecting it returns to type 0 and interface type 0.
    VornCmdSelectCamara(0x3000);
    // 6 is the highest interface type accepted; the next test shows 7 being refused. A nonzero
    // value is needed here so that the reset to 0 can be seen.
    ASSERT_EQ(VornSetCamInterfaceType(6), 1);
    EXPECT_EQ(VornCmdTerminated(), 1);
    EXPECT_EQ(VornCmdGetCameraType(), 0);
    EXPECT_EQ(VornGetCamInterfaceType(), 0);
    // A second call, now with type 0 and no codec, reports success as well, so callers may repeat
    // it.
    EXPECT_EQ(VornCmdTerminated(), 1);
}

// Interface type, sensor id and camera mode are held apart from the selected type, so choosing
// another type must not reset them. Each is set, followed by a selection, and then read back.
TEST_F(CmdLib, SettingsKeptAcrossSelections) {
    // Refused values return 0 and leave the stored value alone, which the read two lines down
    // confirms.
    EXPECT_EQ(VornSetCamInterfaceType(7), 0);
    EXPECT_EQ(VornSetCamInterfaceType(-1), 0);
    EXPECT_EQ(VornGetCamInterfaceType(), 0);
    EXPECT_EQ(VornSetCamInterfaceType(5), 1);
    VornCmdSelectCamara(0x103);
    EXPECT_EQ(VornGetCamInterfaceType(), 5);

    // The setter answers with the id it was given rather than with a success flag of 1.
    EXPECT_EQ(VornCmdSetSensorID(34), 34);
    VornCmdSelectCamara(0x20007);
    EXPECT_EQ(VornCmdGetSensorID(), 34);

    // Modes 0 and 1 bound the range: 2 and -1 are refused. The refused -1 comes after the accepted
    // 1 and must not overwrite it, or the gain check below would read 0.
    EXPECT_EQ(VornCmdSetCameraMode(2), 0);
    EXPECT_EQ(VornCmdSetCameraMode(1), 1);
    EXPECT_EQ(VornCmdSetCameraMode(-1), 0);
    VornCmdSelectCamara(0);
    // The mode is observed through type 0, whose gain value is 0 in mode 0 and 1 in mode 1.
    int gain = -1;
    EXPECT_EQ(VornCmdIsGain(&gain), 1);
    EXPECT_EQ(gain, 1);  // camera mode 1 kept

    EXPECT_EQ(VornCmdIsWaitTime(), 0);
    EXPECT_EQ(VornCmdIsFanCtrl(), 1);
    int ports = 0;
    EXPECT_EQ(VornCmdGetPortCount(&ports), 1);
    EXPECT_EQ(ports, 1);
    EXPECT_EQ(VornCmdGetPortCount(nullptr), 0);
}

// The sensor list is built during selection from the id held at that moment, so the id must be set
// first. Id 34 puts R31321-2048 at index 0; -1 and 33 both give the list that starts with id 8.
TEST_F(CmdLib, SensorListOf20007FollowsTheSensorIdHeldAtSelection) {
    struct Case {
        int sensorId;
        int firstId;
        const char* model;
    };
    const Case cases[] = {{-1, 8, "R31320-2048"}, {33, 8, "R31320-2048"}, {34, 34, "R31321-2048"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sensorId);
        VornCmdSetSensorID(c.sensorId);
        VornCmdSelectCamara(0x20007);
        // The start values differ from what the rows expect, so an output that was not stored
        // would show up in the id check.
        int id = -7, width = 0, height = 0, value = -7;
        char model[32] = {}, label[32] = {};
        ASSERT_EQ(VornCmdGetSensorInfo(0, &id, model, sizeof model, label, sizeof label, &width,
                                       &height, &value),
                  1);
        EXPECT_EQ(id, c.firstId);
        EXPECT_STREQ(model, c.model);
    }
}

// Each row is one type and each column one query. The queries answer in two ways: plain switches
// return the value itself, while the others return success and store the value through a pointer.
TEST_F(CmdLib, CapabilitySwitchesByType) {
    constexpr int F = -1;  // the query fails and stores nothing
    // F and 0 mean different things here: gain 0 is a successful answer with value 0, while gain F
    // returns 0 and leaves the output alone. An empty storageCmd likewise means success with an
    // empty text, as for 0x1001, whereas null means the query fails.
    struct Case {
        int type, com, temp, pulse, gain, offset, freq, stdTime, cmdType, lines, useType;
        const char* storageCmd;  // null: fails
        int sensorCmd;
    } cases[] = {
        {0, 1, 1, 0, 0, 1, 0, 0, F, 0, 0, nullptr, 0},
        {0x101, 1, 0, 0, 0, 1, 1, 0, 0, 0, 0, nullptr, 0},
        {0x102, 1, 0, 0, 0, 1, 1, 0, 0, 0, 0, nullptr, 0},
        {0x103, 1, 1, 1, 0, 1, 1, 0, 0, 0, 0, nullptr, 0},
        {0x301, 0, 0, 1, F, 0, F, 0, 0, 0, 0, nullptr, 0},
        {0x1001, 0, 0, 0, 0, 1, 2, 0, 0, 0, 0, "", 1},
        {0x1002, 0, 0, 0, 0, 1, 2, 0, 0, 100, 1, "MDC", 1},
        {0x1101, 0, 1, 0, 1, 0, 4, 0, 0, 0, 0, nullptr, 0},
        {0x2001, 0, 0, 0, 0, 1, 2, 0, 0, 100, 1, "MDC", 1},
        {0x2002, 0, 0, 1, 0, 1, 3, 1, 1, 100, 5, "MDC", 1},
        {0x2003, 0, 0, 1, F, 1, 3, 1, 1, 100, 5, "MDC", 1},
        {0x2004, 0, 0, 1, F, 1, 3, 1, 1, 100, 5, "MDC", 1},
        {0x2005, 0, 0, 1, F, 1, 5, 1, 1, 100, 5, "MDC", 1},
        {0x3000, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, nullptr, 0},
        {0x20006, 0, 1, 1, 0, 1, 6, 1, 1, 100, 5, "MDC", 1},
        {0x20010, 0, 1, 1, 0, 1, 6, 1, 1, 100, 5, "MDC", 1},
        {0x20007, 0, 0, 1, 0, 1, 6, 1, 1, 100, 5, "MDC", 1},
        {0x20008, 0, 0, 1, 0, 1, 6, 1, 1, 100, 5, "MDC", 1},
        {0x20009, 0, 0, 1, 0, 1, 6, 1, 1, 100, 5, "MDC", 1},
        {0x20013, 0, 0, 1, 0, 1, 6, 1, 1, 100, 5, "MDC", 1},
        {0x20014, 0, 0, 1, 0, 1, 6, 1, 1, 100, 5, "MDC", 1},
        {0x20011, 0, 0, 1, F, 1, 3, 1, 1, 100, 5, "MDC", 1},
        {0x20012, 0, 0, 1, F, 1, 3, 1, 1, 100, 5, "MDC", 1},
        {0x2000A, 0, 0, 0, F, 0, F, 0, 0, 0, 0, nullptr, 0},
        {0x999, 0, 0, 0, F, 0, F, 0, 0, 0, 0, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        VornCmdSelectCamara(c.type);
        EXPECT_EQ(VornCmdIsCOM(), c.com);
        EXPECT_EQ(VornCmdIsTempControl(), c.temp);
        EXPECT_EQ(VornCmdIsPulseOutControl(), c.pulse);
        EXPECT_EQ(VornCmdIsOffset(), c.offset);
        EXPECT_EQ(VornCmdIsStdTimeUnitCmd(), c.stdTime);
        // 77 is not an expected value in any column, so finding it afterwards proves that a
        // failing query stored nothing. It is set again before each query that may fail.
        int v = 77;
        EXPECT_EQ(VornCmdIsGain(&v), c.gain == F ? 0 : 1);
        EXPECT_EQ(v, c.gain == F ? 77 : c.gain);
        v = 77;
        EXPECT_EQ(VornCmdGetFrequencyCalc(&v), c.freq == F ? 0 : 1);
        EXPECT_EQ(v, c.freq == F ? 77 : c.freq);
        v = 77;
        EXPECT_EQ(VornCmdGetCmdType(&v), c.cmdType == F ? 0 : 1);
        EXPECT_EQ(v, c.cmdType == F ? 77 : c.cmdType);
        // The two storage line queries succeed for all the types listed, with 0 for those without
        // storage lines, so no reset of v is needed between them.
        EXPECT_EQ(VornCmdGetStorageLineCount(&v), 1);
        EXPECT_EQ(v, c.lines);
        EXPECT_EQ(VornCmdGetStorageLineUseType(&v), 1);
        EXPECT_EQ(v, c.useType);
        // The z fill does the same job for texts as 77 does for numbers: a failing query must
        // leave the first byte as it was.
        char text[8];
        std::memset(text, 'z', sizeof text);
        EXPECT_EQ(VornCmdGetStorageLineCmd(text, sizeof text), c.storageCmd ? 1 : 0);
        if (c.storageCmd) EXPECT_STREQ(text, c.storageCmd);
        else EXPECT_EQ(text[0], 'z');
        std::memset(text, 'z', sizeof text);
        // sensorCmd is both the expected return value and the choice of check: on 1 the text is
        // CCD, on 0 the buffer is untouched.
        EXPECT_EQ(VornCmdGetSensorTypeCmd(text, sizeof text), c.sensorCmd);
        if (c.sensorCmd) EXPECT_STREQ(text, "CCD");
        else EXPECT_EQ(text[0], 'z');
    }
    EXPECT_EQ(VornCmdIsGain(nullptr), 0);
    EXPECT_EQ(VornCmdGetStorageLineCount(nullptr), 0);
}

// Mode 1 overrides the table above: the six types in the loop have offset 1 there and answer 0
// here. Gain changes for type 0, while 0x2002 keeps its table value 0.
TEST_F(CmdLib, CameraModeOneTurnsOffsetOffAndGainOnForTypeZero) {
    // The mode is set once, before the first selection, and has to survive all the selections that
    // follow.
    ASSERT_EQ(VornCmdSetCameraMode(1), 1);
    int gain = -1;
    for (int type : {0, 0x101, 0x1001, 0x2002, 0x3000, 0x20007}) {
        VornCmdSelectCamara(type);
        EXPECT_EQ(VornCmdIsOffset(), 0) << type;
    }
    VornCmdSelectCamara(0x2002);
    EXPECT_EQ(VornCmdIsGain(&gain), 1);
    EXPECT_EQ(gain, 0);
    VornCmdSelectCamara(0);
    EXPECT_EQ(VornCmdIsGain(&gain), 1);
    EXPECT_EQ(gain, 1);
}

// The copy fills at most the given size and adds no terminator when it cuts: with size 2, MDC
// becomes MD and the two bytes behind it stay z.
TEST_F(CmdLib, StorageLineCommandCutsAndRefusesAnEmptyBuffer) {
    VornCmdSelectCamara(0x1002);
    char text[4] = {'z', 'z', 'z', 'z'};
    EXPECT_EQ(VornCmdGetStorageLineCmd(text, 2), 1);
    // The string is built from an explicit length because the cut text has no terminator to stop
    // at.
    EXPECT_EQ(std::string(text, 4), "MDzz");
    // Size 0 is refused here, unlike in the communication text and trigger name queries, which
    // still report that a text exists.
    EXPECT_EQ(VornCmdGetStorageLineCmd(text, 0), 0);
    EXPECT_EQ(VornCmdGetStorageLineCmd(nullptr, 4), 0);
    VornCmdSelectCamara(0x1001);
    // The command of 0x1001 is empty, so success shows as a terminator written over the old M.
    EXPECT_EQ(VornCmdGetStorageLineCmd(text, 4), 1);
    EXPECT_EQ(text[0], '\0');
}

// Three outcomes are kept apart: a text with result 1, result 0 with a zeroed buffer for 0x20010,
// and result 0 with an untouched buffer for types that have no entry at all.
TEST_F(CmdLib, ComTextsByType) {
    struct Case {
        int type;
        int result;
        const char* text;  // null: buffer untouched
    } cases[] = {
        {0x1001, 1, "FFT,2P,HS,IMG,0,12B"},
        {0x1002, 1, "FFT,2P,HS,LN,1,14B"},
        {0x2001, 1, "FFT,2P,HS,LN,1,14B"},
        {0x2002, 1, "FFT,4P,HS,LN,1,14B"},
        {0x2003, 1, "FFT,4P,HS,LN,1,14B"},
        {0x2004, 1, "FFT,4P,HS,LN,1,14B"},
        {0x2005, 1, "FFT,4P,HS,LN,1,14B"},
        {0x20011, 1, "FFT,4P,HS,LN,1,14B"},
        {0x20012, 1, "FFT,4P,HS,LN,1,14B"},
        {0x20006, 1, "FFT,4P,HS,IMG,2,16B"},
        {0x20009, 1, "FFT,4P,HS,LN,2,16B"},
        {0x20007, 1, "FFT,4P,HS,LN,2,16B"},
        {0x20008, 1, "FFT,4P,HS,LN,2,16B"},
        {0x20013, 1, "FFT,4P,HS,LN,2,16B"},
        {0x20014, 1, "FFT,4P,HS,LN,2,16B"},
        {0x20010, 0, ""},
        {0, 0, nullptr},
        {0x101, 0, nullptr},
        {0x3000, 0, nullptr},
        {0x999, 0, nullptr},
    };
    for (const Case& c : cases) {
        VornCmdSelectCamara(c.type);
        char text[32];
        std::memset(text, 'z', sizeof text);
        EXPECT_EQ(VornCmdGetCmdCOM(text, sizeof text), c.result) << c.type;
        if (c.text) {
            EXPECT_STREQ(text, c.text) << c.type;
            // The longest text here has 19 characters, so byte 31 lies well beyond its terminator
            // and can be zero only if the rest of the buffer was filled.
            EXPECT_EQ(text[31], '\0') << "zero-filled to the size";
        } else {
            EXPECT_EQ(text[0], 'z') << c.type;
        }
    }
    VornCmdSelectCamara(0x1001);
    // One byte more than the size passed: the sixth z is a guard that must survive the cut after
    // FFT,2.
    char cut[6] = {'z', 'z', 'z', 'z', 'z', 'z'};
    EXPECT_EQ(VornCmdGetCmdCOM(cut, 5), 1);
    EXPECT_EQ(std::string(cut, 6), "FFT,2z");
    // A size of 0 writes nothing but still answers whether the type has a text.
    EXPECT_EQ(VornCmdGetCmdCOM(cut, 0), 1);
    EXPECT_EQ(std::string(cut, 6), "FFT,2z");
    // A negative size and a null buffer are refused even though the selected type has a text. The
    // null check holds with size 0 too, where nothing would be written.
    EXPECT_EQ(VornCmdGetCmdCOM(cut, -1), 0);
    EXPECT_EQ(VornCmdGetCmdCOM(nullptr, 0), 0);
    VornCmdSelectCamara(0x20010);
    // With size 0 the result depends on the type alone, so 0x20010 answers 0 where 0x1001 answered
    // 1.
    EXPECT_EQ(VornCmdGetCmdCOM(cut, 0), 0);
}

// One expected list entry. The name is what kind 0 of the name query returns and the token is what
// kind 1 returns; use[k] is the flag for kind k of the use query.
struct Trigger {
    const char* name;
    const char* token;
    int use[4];
};

// Compares the list of the currently selected type with the expected one, entry by entry and in
// order, so the caller must select the type first. A failed ASSERT leaves this helper only, and
// the calling test carries on.
void ExpectTriggerList(const std::vector<Trigger>& expected) {
    int count = -1;
    EXPECT_EQ(VornCmdGetTriggerCount(&count), 1);
    // This has to be fatal: the loop below runs to count and would index past the end of expected
    // if the list were longer.
    ASSERT_EQ(count, static_cast<int>(expected.size()));
    for (int i = 0; i < count; ++i) {
        char text[64];
        ASSERT_EQ(VornCmdGetTriggerName(0, i, text, sizeof text), 1);
        EXPECT_STREQ(text, expected[static_cast<size_t>(i)].name);
        ASSERT_EQ(VornCmdGetTriggerName(1, i, text, sizeof text), 1);
        EXPECT_STREQ(text, expected[static_cast<size_t>(i)].token);
        for (int k = 0; k < 4; ++k) {
            int flag = -1;
            ASSERT_EQ(VornCmdGetTriggerUse(k, i, &flag), 1);
            EXPECT_EQ(flag, expected[static_cast<size_t>(i)].use[k])
                << "entry " << i << " use " << k;
        }
    }
}

const std::vector<Trigger> kListA = {
    {"Int. (Shutter)", "INSH", {1, 0, 0, 0}},
    {"Ext. (Sync. Start)", "ESST", {1, 1, 1, 1}},
    {"Ext. (Async. Start)", "EAST", {1, 1, 1, 1}},
    {"Ext. (Sync. Level)", "EALV", {0, 1, 1, 1}},
    {"Ext. (Async. Liner Array)", "EALA", {0, 1, 0, 1}},
};
// The tokens are digits that do not follow the positions: index 0 carries token 2, index 1 carries
// 0 and index 2 carries 1. Code that sends a token must therefore look it up rather than use the
// index.
const std::vector<Trigger> kListB = {
    {"Int. (Shutter)", "2", {1, 0, 0, 0}},
    {"Data Collection Mode 0", "0", {0, 0, 0, 0}},
    {"Data Collection Mode 1", "1", {0, 0, 0, 0}},
};
// The first four entries of kListA with the synchronous and asynchronous start swapped, and
// without the EALA entry. Index 1 thus means EAST here but ESST in kListA.
const std::vector<Trigger> kList3000 = {
    {"Int. (Shutter)", "INSH", {1, 0, 0, 0}},
    {"Ext. (Async. Start)", "EAST", {1, 1, 1, 1}},
    {"Ext. (Sync. Start)", "ESST", {1, 1, 1, 1}},
    {"Ext. (Sync. Level)", "EALV", {0, 1, 1, 1}},
};

TEST_F(CmdLib, TriggerListsOfTheTypesWithoutAFamilyList) {
    // The unknown code 0x999 is among these, so kListA is also the fallback for codes without a
    // list of their own.
    for (int type : {0, 0x103, 0x301, 0x1101, 0x999}) {
        SCOPED_TRACE(type);
        VornCmdSelectCamara(type);
        ExpectTriggerList(kListA);
    }
    for (int type : {0x101, 0x102}) {
        SCOPED_TRACE(type);
        VornCmdSelectCamara(type);
        ExpectTriggerList(kListB);
    }
    VornCmdSelectCamara(0x3000);
    ExpectTriggerList(kList3000);
}

// The body selects no type itself and still gets a list, whose valid indexes end at 4. Bad
// arguments return 0 and write nothing.
TEST_F(CmdLib, TriggerQueriesRefuseBadIndexesAndKindsAndCutNames) {
    char text[8];
    std::memset(text, 'z', sizeof text);
    EXPECT_EQ(VornCmdGetTriggerName(0, 5, text, sizeof text), 0);
    EXPECT_EQ(VornCmdGetTriggerName(0, -1, text, sizeof text), 0);
    EXPECT_EQ(VornCmdGetTriggerName(2, 0, text, sizeof text), 0);
    EXPECT_EQ(text[0], 'z');
    // Size 4 keeps exactly the four characters of Int. and leaves the fifth byte, so a cut name
    // has no terminator.
    EXPECT_EQ(VornCmdGetTriggerName(0, 0, text, 4), 1);
    EXPECT_EQ(std::string(text, 5), "Int.z");
    EXPECT_EQ(VornCmdGetTriggerName(1, 0, text, 0), 1);  // nothing written, the name exists
    EXPECT_EQ(std::string(text, 5), "Int.z");
    EXPECT_EQ(VornCmdGetTriggerName(1, 0, text, -1), 0);
    int flag = 9;
    // The use query knows kinds 0 to 3, while the name query above already refuses kind 2.
    EXPECT_EQ(VornCmdGetTriggerUse(4, 0, &flag), 0);
    EXPECT_EQ(VornCmdGetTriggerUse(0, 5, &flag), 0);
    EXPECT_EQ(VornCmdGetTriggerUse(0, 0, nullptr), 0);
    EXPECT_EQ(flag, 9);
}

// Kind 0 and kind 2 have ranges and kind 1 has none for any type. F marks a query that fails,
// which differs from the 0 to 0 range of 0x301 for kind 2: that one succeeds and stores both
// zeros.
TEST_F(CmdLib, TriggerInputRanges) {
    constexpr int F = -1;
    // Both bounds of a failing range carry F, but the success check looks at the minimum alone, so
    // a new row must set the two together.
    struct Case {
        int type, sensorId;
        int min0, max0;  // F: fails
        int min2, max2;
    } cases[] = {
        {0x103, -1, 0, 0xFFFFFF, 0, 0xFFFF},
        {0x301, -1, 0, 0x3FFFFFF, 0, 0},
        {0x1001, -1, 0, 0xFFFF, F, F},
        {0x1002, -1, 0, 0xFFFF, F, F},
        {0x1101, -1, 0, 0xFFFF, F, F},
        {0x2001, -1, 0, 0xFFFF, F, F},
        {0x2002, -1, 0, 0x3FFF, 0, 1023},
        {0x2005, -1, 0, 0x3FFF, 0, 1023},
        {0x20011, -1, 0, 0x3FFF, 0, 1023},
        {0x20012, -1, 0, 0x3FFF, 0, 1023},
        {0x3000, -1, 0, 0xFFFFFF, 0, 0xFFFF},
        {0x20006, -1, 40, 0xFFFFFF, 0, 0xFFFFFF},
        {0x20007, -1, 12, 0xFFFFFF, 0, 0xFFFFFF},
        {0x20007, 34, 7, 0xFFFFFF, 0, 0xFFFFFF},
        {0x20007, 35, 7, 0xFFFFFF, 0, 0xFFFFFF},
        {0x20007, 36, 12, 0xFFFFFF, 0, 0xFFFFFF},
        {0x20008, 34, 12, 0xFFFFFF, 0, 0xFFFFFF},
        {0x20013, -1, 12, 0xFFFFFF, 0, 0xFFFFFF},
        {0x20014, -1, 12, 0xFFFFFF, 0, 0xFFFFFF},
        {0x20009, -1, 6, 0xFFFFFF, 0, 0xFFFFFF},
        {0x20010, -1, 6, 0xFFFFFF, 0, 0xFFFFFF},
        {0, -1, F, F, F, F},
        {0x101, -1, F, F, F, F},
        {0x999, -1, F, F, F, F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << std::hex << c.type << " sensor " << std::dec << c.sensorId);
        // The id goes in before the selection and is set for each row, so 34 from one row cannot
        // leak into the next. It matters for 0x20007, whose kind 0 minimum is 7 with sensor 34 or
        // 35 and 12 otherwise; 0x20008 stays at 12 even with 34.
        VornCmdSetSensorID(c.sensorId);
        VornCmdSelectCamara(c.type);
        int lo = 77, hi = 77;
        EXPECT_EQ(VornCmdGetTriggerInpSize(0, &lo, &hi), c.min0 == F ? 0 : 1);
        EXPECT_EQ(lo, c.min0 == F ? 77 : c.min0);
        EXPECT_EQ(hi, c.max0 == F ? 77 : c.max0);
        // Both outputs are refilled because the first query may have stored its range in them.
        lo = hi = 77;
        EXPECT_EQ(VornCmdGetTriggerInpSize(2, &lo, &hi), c.min2 == F ? 0 : 1);
        EXPECT_EQ(lo, c.min2 == F ? 77 : c.min2);
        EXPECT_EQ(hi, c.max2 == F ? 77 : c.max2);
        EXPECT_EQ(VornCmdGetTriggerInpSize(1, &lo, &hi), 0);
    }
}

// Kinds 2 and 3 have an input range starting at 0, and the upper ends differ by type: 0x2002
// allows 255 and 1023, 0x20009 allows 0xFFFFFF for both. Kind 4 is in use for 0x103 alone among
// these rows.
TEST_F(CmdLib, PulseOutSettingsByType) {
    struct Case {
        int type;
        int mode;  // -2: the type has no pulse output, every query fails
        int use[5];
        int max2, max3;
    } cases[] = {
        {0x103, 0, {1, 1, 1, 1, 1}, 0xFFFFFF, 0xFFFFFF},
        {0x301, 1, {1, 1, 1, 1, 0}, 0x3FFFFFF, 0x3FFFFFF},
        {0x2002, 1, {1, 1, 1, 1, 0}, 255, 1023},
        {0x2005, 1, {1, 1, 1, 1, 0}, 255, 1023},
        {0x20006, 1, {1, 1, 1, 1, 0}, 255, 1023},
        {0x20008, 1, {1, 1, 1, 1, 0}, 255, 1023},
        {0x20011, 1, {1, 1, 1, 1, 0}, 255, 1023},
        {0x20014, 1, {1, 1, 1, 1, 0}, 255, 1023},
        {0x20009, 1, {1, 1, 1, 1, 0}, 0xFFFFFF, 0xFFFFFF},
        {0x20010, 1, {1, 1, 1, 1, 0}, 0xFFFFFF, 0xFFFFFF},
        {0x3000, 0, {1, 1, 1, 1, 0}, 0xFFFFFF, 0xFFFFFF},
        {0, -2, {}, 0, 0},
        {0x1002, -2, {}, 0, 0},
        {0x999, -2, {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        VornCmdSelectCamara(c.type);
        int v = 77, lo = 77, hi = 77;
        // Types without pulse output refuse all three queries and store nothing; the remaining
        // checks would not apply to them.
        if (c.mode == -2) {
            EXPECT_EQ(VornCmdGetPulseOutMode(&v), 0);
            EXPECT_EQ(VornCmdGetPulseOutUse(0, &v), 0);
            EXPECT_EQ(VornCmdGetPulseOutInpSize(2, &lo, &hi), 0);
            EXPECT_EQ(v, 77);
            EXPECT_EQ(lo, 77);
            continue;
        }
        EXPECT_EQ(VornCmdGetPulseOutMode(&v), 1);
        EXPECT_EQ(v, c.mode);
        for (int k = 0; k <= 4; ++k) {
            EXPECT_EQ(VornCmdGetPulseOutUse(k, &v), 1);
            EXPECT_EQ(v, c.use[k]) << "kind " << k;
        }
        // Kind 5 lies just past the last valid kind and is refused, while an unused kind such as 4
        // is answered with flag 0.
        EXPECT_EQ(VornCmdGetPulseOutUse(5, &v), 0);
        EXPECT_EQ(VornCmdGetPulseOutInpSize(2, &lo, &hi), 1);
        EXPECT_EQ(lo, 0);
        EXPECT_EQ(hi, c.max2);
        EXPECT_EQ(VornCmdGetPulseOutInpSize(3, &lo, &hi), 1);
        EXPECT_EQ(hi, c.max3);
        EXPECT_EQ(VornCmdGetPulseOutInpSize(1, &lo, &hi), 0);
    }
}

// An empty sensor list and a missing answer are different results: the first group reports success
// with count 0, while 0x301 and 0x999 return 0 and leave the count as it was.
TEST_F(CmdLib, SensorQueriesOfTheTypesWithoutAFamilyCodec) {
    for (int type : {0, 0x101, 0x102, 0x103, 0x1101, 0x3000}) {
        VornCmdSelectCamara(type);
        int count = 77;
        EXPECT_EQ(VornCmdGetSensorCount(&count), 1) << type;
        EXPECT_EQ(count, 0) << type;
        int id, w, h, v;
        char model[8], label[8];
        EXPECT_EQ(VornCmdGetSensorInfo(0, &id, model, 8, label, 8, &w, &h, &v), 0) << type;
    }
    for (int type : {0x301, 0x999}) {
        VornCmdSelectCamara(type);
        int count = 77;
        EXPECT_EQ(VornCmdGetSensorCount(&count), 0) << type;
        EXPECT_EQ(count, 77);
    }
    EXPECT_EQ(VornCmdGetSensorCount(nullptr), 0);
}

// The use query succeeds for each type and kind tried, and a kind without binning shows as two
// zeros. Type 0 answers 1 and 1 even for kind 7.
TEST_F(CmdLib, BinningByTypeAndKind) {
    struct Use {
        int type, kind, first, second;
    } uses[] = {
        {0, 0, 1, 1},      {0, 1, 1, 1},      {0, 2, 1, 1},       {0, 7, 1, 1},
        {0x1001, 0, 0, 0}, {0x1001, 2, 1, 0}, {0x1002, 0, 1, 0},  {0x1002, 1, 0, 0},
        {0x1002, 2, 1, 0}, {0x2003, 0, 1, 0}, {0x20010, 2, 1, 0}, {0x20014, 0, 1, 0},
        {0x101, 0, 0, 0},  {0x3000, 2, 0, 0}, {0x2000A, 0, 0, 0},
    };
    for (const Use& u : uses) {
        VornCmdSelectCamara(u.type);
        int first = 9, second = 9;
        EXPECT_EQ(VornCmdGetBinningUse(u.kind, &first, &second), 1);
        EXPECT_EQ(first, u.first) << u.type << " kind " << u.kind;
        EXPECT_EQ(second, u.second) << u.type << " kind " << u.kind;
    }
    EXPECT_EQ(VornCmdGetBinningUse(0, nullptr, nullptr), 0);

    // Result 1 does not promise a text. An index past the end of a list that exists, such as index
    // 5 of kind 2 for type 0, returns 1 and leaves the buffer alone; a kind without a list returns
    // 0. Callers have to prepare the buffer to tell the cases apart.
    struct Info {
        int type, kind, index, result;
        const char* text;  // null: buffer unchanged
    } infos[] = {
        {0, 0, 0, 1, "manual"},     {0, 1, 6, 1, "all"},       {0, 2, 4, 1, "16x16"},
        {0, 2, 5, 1, nullptr},      {0x1001, 2, 1, 1, "2x2"},  {0x1001, 0, 0, 0, nullptr},
        {0x2003, 0, 1, 1, "all"},   {0x2003, 2, 0, 1, "1x1"},  {0x2003, 1, 0, 0, nullptr},
        {0x2003, 0, 2, 1, nullptr}, {0x101, 0, 0, 0, nullptr},
    };
    for (const Info& i : infos) {
        VornCmdSelectCamara(i.type);
        char text[8];
        std::memset(text, 'z', sizeof text);
        EXPECT_EQ(VornCmdGetBinningInfo(i.kind, i.index, text, sizeof text), i.result) << i.type;
        if (i.text) EXPECT_STREQ(text, i.text);
        else EXPECT_EQ(text[0], 'z');
    }
    VornCmdSelectCamara(0);
    char text[4] = {'z', 'z', 'z', 'z'};
    // 16x16 is cut to three characters without a terminator, and the fourth byte stays z. Size 0
    // is refused outright.
    EXPECT_EQ(VornCmdGetBinningInfo(2, 4, text, 3), 1);
    EXPECT_EQ(std::string(text, 4), "16xz");
    EXPECT_EQ(VornCmdGetBinningInfo(2, 4, text, 0), 0);
}

TEST_F(CmdLib, TerminalNamesByType) {
    struct Case {
        int type;
        std::vector<std::string> names;
    } cases[] = {
        {0x1001, {"Single-end", "Differential"}},
        {0x3000, {"Single-end"}},
        {0x2003, {"Single-end", "Differential", "Both(AND)", "Both(OR)"}},
        {0x999, {"Single-end", "Differential", "Both(AND)", "Both(OR)"}},
    };
    for (const Case& c : cases) {
        VornCmdSelectCamara(c.type);
        // The query takes no buffer size, so the caller must provide room for the longest name:
        // Differential has 12 characters, plus the terminator.
        char name[13];
        for (size_t i = 0; i < c.names.size(); ++i) {
            ASSERT_EQ(VornCmdGetTerminalInfo(static_cast<int>(i), name), 1);
            EXPECT_EQ(std::string(name), c.names[i]);
        }
        // The number of names is the first index out of range: 2 for 0x1001, 1 for 0x3000 and 4
        // for the others.
        EXPECT_EQ(VornCmdGetTerminalInfo(static_cast<int>(c.names.size()), name), 0);
        EXPECT_EQ(VornCmdGetTerminalInfo(-1, name), 0);
    }
    EXPECT_EQ(VornCmdGetTerminalInfo(0, nullptr), 0);
}

// For 0x1001 the terminal name sets the kind 1 flag of trigger entries 1 and 2: Differential turns
// it on, Single-end turns it off. The change is made in the current list, so the type must be
// selected before the call.
TEST_F(CmdLib, TerminalChangesTheExternalModesOfType1001Only) {
    VornCmdSelectCamara(0x1001);
    int flag = -1;
    ASSERT_EQ(VornCmdChangeTrigerInfo("Differential"), 1);
    for (int i : {1, 2}) {
        ASSERT_EQ(VornCmdGetTriggerUse(1, i, &flag), 1);
        EXPECT_EQ(flag, 1);
    }
    ASSERT_EQ(VornCmdChangeTrigerInfo("Single-end"), 1);
    for (int i : {1, 2}) {
        ASSERT_EQ(VornCmdGetTriggerUse(1, i, &flag), 1);
        EXPECT_EQ(flag, 0);
    }
    EXPECT_EQ(VornCmdChangeTrigerInfo(nullptr), 0);

    VornCmdSelectCamara(0x2003);
    // The flags are recorded before the call because 0x2003 also answers 1; only comparing them
    // shows that nothing was changed.
    std::vector<int> before;
    int count = 0;
    VornCmdGetTriggerCount(&count);
    for (int i = 0; i < count; ++i) {
        VornCmdGetTriggerUse(1, i, &flag);
        before.push_back(flag);
    }
    EXPECT_EQ(VornCmdChangeTrigerInfo("Single-end"), 1);
    for (int i = 0; i < count; ++i) {
        VornCmdGetTriggerUse(1, i, &flag);
        EXPECT_EQ(flag, before[static_cast<size_t>(i)]);
    }
}

// The result depends on both texts: External together with Single-end gives N, while the other two
// pairs leave P in the variable. A null text is refused.
TEST_F(CmdLib, PolarityAnswersForType1001Only) {
    VornCmdSelectCamara(0x1001);
    char polarity = 'P';
    EXPECT_EQ(VornCmdGetPolarity(&polarity, "Internal", "Single-end"), 1);
    EXPECT_EQ(polarity, 'P');
    EXPECT_EQ(VornCmdGetPolarity(&polarity, "External", "Differential"), 1);
    EXPECT_EQ(polarity, 'P');
    EXPECT_EQ(VornCmdGetPolarity(&polarity, "External", "Single-end"), 1);
    EXPECT_EQ(polarity, 'N');
    EXPECT_EQ(VornCmdGetPolarity(&polarity, nullptr, "Single-end"), 0);
    VornCmdSelectCamara(0x2003);
    // Put back to P because the earlier N would hide whether the failing call had written
    // anything.
    polarity = 'P';
    EXPECT_EQ(VornCmdGetPolarity(&polarity, "External", "Single-end"), 0);
    EXPECT_EQ(polarity, 'P');
}

// Each step moves to a type with different answers, so anything left from the previous one would
// show. The pulse limit 0xFFFFFF belongs to 0x20009, while 0x2002 and 0x2005 stop at 255; 0x101
// then has to bring its own trigger list, an empty sensor list and frequency value 1.
TEST_F(CmdLib, ReselectionReplacesListsAndSettings) {
    VornCmdSelectCamara(0x2003);
    VornCmdSelectCamara(0x20009);
    int lo = 0, hi = 0;
    ASSERT_EQ(VornCmdGetPulseOutInpSize(2, &lo, &hi), 1);
    EXPECT_EQ(hi, 0xFFFFFF);
    VornCmdSelectCamara(0x101);
    ExpectTriggerList(kListB);
    int count = 77, freq = 77;
    EXPECT_EQ(VornCmdGetSensorCount(&count), 1);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(VornCmdGetFrequencyCalc(&freq), 1);
    EXPECT_EQ(freq, 1);
}

}  // namespace
