// The registry's record paths with a family codec, driven through a fixture family so that
// the rules of the frame (record size, slot copying, the 0x2002 product-number rules, the
// hand-over of lists and texts) are tested apart from the real families.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CameraTypeRegistry.h"
#include "shared_rules_codec.h"

namespace {

using Bytes = std::vector<int>;

// The third column is the command code, sent as the second byte of a record; a query has the code
// of its setting plus 0x80, as 0x0A and 0x8A show. The last row has a null name and carries no
// command.
const tagCOMMAND_TABLE_INFO kTable[] = {
    {8, 0, 0x0A, "TGM"},        {0, 1, 0x8A, "?TGM"}, {26, 26, 0x10, "CIF:CPN"},
    {26, 26, 0x90, "?CIF:CPN"}, {0, 0, 0, nullptr},
};

// Global because the registry creates the codec through the factory and the tests hold no pointer
// to it. SetUp puts it back to 1 so that one test's count does not reach the next.
int g_records = 0;  // record count the fixture reports for any known command

// Supplies recognizable lists and texts, while encoding and decoding come from the shared base
// class and the command table given in the constructor.
class FixtureCodec : public codec_test::SharedRulesCodec {
public:
    explicit FixtureCodec(int type) : type_(type) { BuildCommandTable(kTable); }
    // Unknown commands report 0 records whatever g_records holds, which lets the size query fail
    // for XYZ.
    int GetRecordCount(const std::string& command) override {
        return FindCommand(command, nullptr) ? g_records : 0;
    }
    // The type number is part of the name, so a test can tell which selection built the list:
    // 0x2003 appears as Fixture 8195.
    int BuildTriggerList(int type, std::vector<tagTRIGGER_TYPE_INFO>& list) override {
        list.clear();
        list.push_back({"Fixture " + std::to_string(type), "FIX", {1, 0, 1, 0}});
        return 1;
    }
    int BuildSensorList(int, std::vector<tagSENSOR_TYPE_INFO>& list) override {
        list.clear();
        list.push_back({7, 2068, 70, 1, "S10420", "7 - 2068 x 70"});
        list.push_back({8, 1044, 128, 0, "S10421", "8 - 1044 x 128"});
        return 1;
    }
    // Returns 1 for 0x20006 alone; for other types the text is empty and the result 0.
    int GetComText(std::string& text) override {
        text = type_ == 0x20006 ? "FIXTURE,IMG" : "";
        return !text.empty();
    }

private:
    int type_;
};

// Null stands for a type without a codec. 0x20007 is left out on purpose of the list, and a later
// test relies on that.
std::unique_ptr<CCommandConverter> FixtureFactory(int type) {
    if (type == 0x1002 || type == 0x2002 || type == 0x2003 || type == 0x20006 || type == 0x20010)
        return std::make_unique<FixtureCodec>(type);
    return nullptr;
}

class RegistryRecordPath : public ::testing::Test {
protected:
    void SetUp() override { g_records = 1; }
    CCameraTypeRegistry registry{&FixtureFactory};
};

// Size is record count times record size, which is 9 bytes for 0x2003 and 5 for 0x1002. With
// g_records at 3 that makes 27 and 15. A trailing line end on the command is accepted, and an
// unknown command sets both outputs to 0.
TEST_F(RegistryRecordPath, RecordCountTimesTheTypesRecordSize) {
    int bytes = -1, records = -1;
    registry.Select(0x2003);
    g_records = 3;
    EXPECT_EQ(registry.GetBinCmdSize("?CIF:CPN\r\n", &bytes, &records), 1);
    EXPECT_EQ(records, 3);
    EXPECT_EQ(bytes, 27);
    registry.Select(0x1002);
    EXPECT_EQ(registry.GetBinCmdSize("?CIF:CPN", &bytes, &records), 1);
    EXPECT_EQ(bytes, 15);
    EXPECT_EQ(registry.GetBinCmdSize("XYZ", &bytes, &records), 0);
    EXPECT_EQ(records, 0);
    EXPECT_EQ(bytes, 0);
}

// The buffer is divided into whole records: 20 bytes hold two of nine. Values above one byte go
// out low byte first, so 772, which is 0x0304, becomes 4, 3 and 1286 becomes 6, 5.
TEST_F(RegistryRecordPath, SendCopiesTheFirstRecordSizeBytesOfEverySlot) {
    registry.Select(0x2003);
    std::vector<unsigned char> out(20, 0xEE);
    ASSERT_EQ(registry.GetCmdSend("TGM:1,2,772,1286\r\n", out.data(), 20), 1);
    // Two slots of nine bytes; the second is all zero; the last two bytes are not touched.
    EXPECT_EQ(Bytes(out.begin(), out.end()),
              (Bytes{8, 0x0A, 1, 2, 4, 3, 6, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xEE, 0xEE}));
    std::vector<unsigned char> small(8, 0xEE);
    EXPECT_EQ(registry.GetCmdSend("TGM:1,2,772,1286", small.data(), 8), 0);  // no whole slot
    EXPECT_EQ(registry.GetCmdSend("TGM:1", out.data(), 9), 0);               // refused
    EXPECT_EQ(out[0], 8);                                                    // untouched
}

// Type 0x1002 reads five bytes per record, so the sixth byte, 0xAA, belongs to no whole record and
// is ignored. The second byte is the acknowledgement: 6 lets the value 9 through, 21 turns the
// reply into ERR000.
TEST_F(RegistryRecordPath, ReceiveSpreadsAnswerRecordsIntoSlots) {
    registry.Select(0x1002);
    const unsigned char answer[] = {3, 6, 9, 0, 0, 0xAA};
    char reply[16];
    std::memset(reply, 'z', sizeof reply);
    ASSERT_EQ(registry.GetCmdRecv("?TGM", answer, 6, reply, 16), 1);
    EXPECT_STREQ(reply, "9\r\n");
    const unsigned char refused[] = {3, 21, 9, 0, 0};
    ASSERT_EQ(registry.GetCmdRecv("?TGM", refused, 5, reply, 16), 1);
    EXPECT_STREQ(reply, "ERR000\r\n");
    std::memset(reply, 'z', sizeof reply);
    EXPECT_EQ(registry.GetCmdRecv("XYZ", answer, 5, reply, 16), 0);
    EXPECT_EQ(reply[0], 'z');
}

// For 0x2002 the registry steps in before the codec: sending the number is refused with the buffer
// untouched, and an answer of two records gives a fixed text instead of the K4712 it contains.
TEST_F(RegistryRecordPath, Type2002NeitherWritesNorReadsItsProductNumber) {
    registry.Select(0x2002);
    std::vector<unsigned char> out(18, 0xEE);
    EXPECT_EQ(registry.GetCmdSend("CIF:CPN,K51516", out.data(), 18), 0);
    EXPECT_EQ(out[0], 0xEE);
    const std::vector<unsigned char> answers = {5, 6, 'K', 0x68, 0x12, 0, 0, 0, 0,
                                                5, 6, 10,  0,    0,    0, 0, 0, 0};
    char reply[32];
    ASSERT_EQ(registry.GetCmdRecv("?CIF:CPN", answers.data(), 18, reply, 32), 1);
    EXPECT_STREQ(reply, "CPN/DC for R30587");
    // One answer goes to the codec.
    ASSERT_EQ(registry.GetCmdRecv("?CIF:CPN", answers.data(), 9, reply, 32), 1);
    EXPECT_STREQ(reply, "ERR001\r\n");

    // Type 0x2003 of the same family writes and reads it.
    registry.Select(0x2003);
    ASSERT_EQ(registry.GetCmdSend("CIF:CPN,K20946", out.data(), 18), 1);
    // The letter is followed by the first four digits as a number, low byte first: 2094 is 0x082E.
    // Reading reverses this, so 0x68, 0x12 gives 4712.
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 5), (Bytes{5, 0x10, 'K', 0x2E, 0x08}));  // K2094
    ASSERT_EQ(registry.GetCmdRecv("?CIF:CPN", answers.data(), 18, reply, 32), 1);
    EXPECT_STREQ(reply, "CPN/K4712\r\n");
}

TEST_F(RegistryRecordPath, SelectTakesListsFromTheCodecAndUnselectDeletesIt) {
    registry.Select(0x2003);
    int count = 0;
    ASSERT_EQ(registry.GetTriggerCount(&count), 1);
    EXPECT_EQ(count, 1);
    char text[32];
    ASSERT_EQ(registry.GetTriggerName(0, 0, text, 32), 1);
    EXPECT_STREQ(text, "Fixture 8195");
    ASSERT_EQ(registry.GetSensorCount(&count), 1);
    EXPECT_EQ(count, 2);
    int id, w, h, v;
    // Four bytes are too few for S10421, which makes the cut visible.
    char model[4], label[32];
    ASSERT_EQ(registry.GetSensorInfo(1, &id, model, 4, label, 32, &w, &h, &v), 1);
    EXPECT_EQ(id, 8);
    EXPECT_EQ(w, 1044);
    EXPECT_EQ(h, 128);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(std::string(model, 4), "S104");  // cut without a terminator
    EXPECT_STREQ(label, "8 - 1044 x 128");
    // Index 2 is one past the two fixture sensors. A model size of 0 and a null output are refused
    // even though index 0 is valid.
    EXPECT_EQ(registry.GetSensorInfo(2, &id, model, 4, label, 32, &w, &h, &v), 0);
    EXPECT_EQ(registry.GetSensorInfo(0, &id, model, 0, label, 32, &w, &h, &v), 0);
    EXPECT_EQ(registry.GetSensorInfo(0, nullptr, model, 4, label, 32, &w, &h, &v), 0);

    // A nonzero value is stored first so that the reset by Unselect can be seen.
    registry.SetCamInterfaceType(3);
    EXPECT_EQ(registry.Unselect(), 1);
    EXPECT_EQ(registry.GetCameraType(), 0);
    EXPECT_EQ(registry.GetCamInterfaceType(), 0);
    ASSERT_EQ(registry.GetTriggerCount(&count), 1);  // the lists stay until the next select
    EXPECT_EQ(count, 1);
}

// The factory returns null for 0x20007, so the lists must not keep the fixture entries of 0x2003.
TEST_F(RegistryRecordPath, AFamilyTypeWithoutItsCodecBehavesAsATypeWithoutOne) {
    registry.Select(0x2003);
    registry.Select(0x20007);  // no fixture codec for it
    int count = -1;
    ASSERT_EQ(registry.GetSensorCount(&count), 1);
    EXPECT_EQ(count, 0);
    ASSERT_EQ(registry.GetTriggerCount(&count), 1);
    EXPECT_EQ(count, 5);  // the list of the types without a family list
    int bytes, records;
    // The product number query is answered without a codec: a fixture codec would report one
    // record here, since g_records is 1, and not 27 bytes. The ?TGM query has no such answer and
    // fails.
    EXPECT_EQ(registry.GetBinCmdSize("?CIF:CPN", &bytes, &records), 1);
    EXPECT_EQ(bytes, 27);
    EXPECT_EQ(registry.GetBinCmdSize("?TGM", &bytes, &records), 0);
    // Reports success but keeps the type, because there is no codec to delete.
    EXPECT_EQ(registry.Unselect(), 1);
    EXPECT_EQ(registry.GetCameraType(), 0x20007);
}

TEST_F(RegistryRecordPath, ComTextOfThe20006FamilyComesFromItsCodec) {
    char text[32];
    registry.Select(0x20006);
    ASSERT_EQ(registry.GetCmdCOM(text, 32), 1);
    EXPECT_STREQ(text, "FIXTURE,IMG");
    // The fixture gives an empty text for 0x20010, so the result is 0, yet the buffer has been
    // cleared.
    registry.Select(0x20010);
    std::memset(text, 'z', sizeof text);
    EXPECT_EQ(registry.GetCmdCOM(text, 32), 0);
    EXPECT_EQ(text[0], '\0');  // zero-filled
    registry.Select(0x2003);   // another family: the registry's own text
    // The fixture would return an empty text for 0x2003 too, so this result shows that its codec
    // is not asked.
    ASSERT_EQ(registry.GetCmdCOM(text, 32), 1);
    EXPECT_STREQ(text, "FFT,4P,HS,LN,1,14B");
}

}  // namespace
