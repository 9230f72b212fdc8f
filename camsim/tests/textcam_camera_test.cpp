// The text camera: settings read back by queries, the camera type's answers, refusals and the
// injected faults.
#include <gtest/gtest.h>

#include "camsim/textcam.h"

namespace camsim {
namespace {

// Turns a missing reply into a text that no expected answer equals, so silence shows up as an
// ordinary mismatch. Replies come back without the line end, which Exchange adds.
std::string Ask(TextCamera& cam, const std::string& line) {
    auto r = cam.HandleLine(line);
    return r ? *r : std::string("<silence>");
}

// For settings with several items, the query names the item and the reply repeats it before the
// value: "RPT:1/DLY/9" is asked for as "?RPT:1/DLY" and answers "1/DLY/9".
TEST(TextCameraTest, SettingIsReadBackByItsQuery) {
    struct Case {
        const char* set;
        const char* query;
        const char* reply;
    };
    const Case cases[] = {
        {"GAN:12", "?GAN", "12"},
        {"OFS:-5", "?OFS", "-5"},
        {"COM:FT,3P,LS,LN,2,12B", "?COM", "FT,3P,LS,LN,2,12B"},
        {"PXF:V/1,256,3", "?PXF:V", "V/1,256,3"},
        {"BPF:AB/2X", "?BPF", "AB/2X"},
        {"CIF:DLN/ABC-9", "?CIF:DLN", "DLN/ABC-9"},
        {"CDT:SGN,2.50", "?CDT:SGN", "SGN,2.50"},
        {"DAC:2,3,+1.25", "?DAC:2,3", "2,3,+1.25"},
        {"SPC:4,3F", "?SPC:4", "4,3F"},
        {"RPT:1/DLY/9", "?RPT:1/DLY", "1/DLY/9"},
        {"SPT:2/SHP,WID/7", "?SPT:2/SHP,WID", "2/SHP,WID/7"},
        {"BCG:3/H", "?BCG:3", "3/H"},
        {"SSW:1/40,50", "?SSW:1", "1/40,50"},
        {"OAS:2,-17", "?OAS:2", "-17"},  // answered without the channel
        {"MCF:1,2,3,4,5,6", "?MCF", "1,2,3,4,5,6"},
        {"LED:TEST/12", "?LED", "TEST/12"},
        {"TGM:EXT,500,N,20,T", "?TGM", "EXT,500,N,20,T"},
        {"EPM:A,N,100,200,T", "?EPM", "A,N,100,200,T"},
        {"PCK:C,N", "?PCK", "C,N"},
        {"DCM:2,300", "?DCM", "2,300"},
        {"AQM:5,E/2,D,D", "?AQM", "5,E/2,D,D"},
        {"CCD:27", "?CCD", "27"},
        {"MDC:64", "?MDC", "64"},
    };
    for (const Case& c : cases) {
        // A fresh camera for each case, so no setting made by an earlier case can satisfy a later
        // query.
        TextCamera cam;
        EXPECT_EQ(Ask(cam, c.set), "OK") << c.set;
        EXPECT_EQ(Ask(cam, c.query), c.reply) << c.set;
    }
}

TEST(TextCameraTest, AnswersComeFromTheCameraType) {
    TextCameraType type;
    type.model = "K21684";
    type.composition = "FFT,2P,HS,LN,1,12B";
    type.pixelH = "10,1024,14";
    type.pixelV = "2,64,2";
    type.binning = "LPB/F&N";
    // Presets map a query line, question mark included, to the answer held at power-up.
    type.presets["?GAN"] = "7";
    TextCamera cam(type);
    EXPECT_EQ(Ask(cam, "?cif:cpn"), "CPN/K21684");  // lines arrive in any letter case
    EXPECT_EQ(Ask(cam, "?COM"), "FFT,2P,HS,LN,1,12B");
    EXPECT_EQ(Ask(cam, "?PXF:H"), "H/10,1024,14");
    EXPECT_EQ(Ask(cam, "?PXF:v"), "V/2,64,2");
    EXPECT_EQ(Ask(cam, "?BPF"), "LPB/F&N");
    EXPECT_EQ(Ask(cam, "?GAN"), "7");
    // Items never set answer their key and a default value.
    EXPECT_EQ(Ask(cam, "?RPT:2/WID"), "2/WID/0");
    // The default follows the reply form of its command: ?OAS leaves out the channel, so this is
    // "0" and not "1,0".
    EXPECT_EQ(Ask(cam, "?OAS:1"), "0");
}

// In the split form TGM carries three fields and the exposure time has its own command, TGM_EXP.
// The five-field TGM of the default type is refused here, and the three-field one is refused by
// the default type.
TEST(TextCameraTest, SplitTypesTakeTheShortTriggerAndPulseCommands) {
    TextCameraType type;
    type.triggerForm = TriggerForm::Split;
    TextCamera cam(type);
    EXPECT_EQ(Ask(cam, "?TGM"), "INSH,P,S");
    EXPECT_EQ(Ask(cam, "TGM:EXT,500,N,20,T"), "ERR002");
    EXPECT_EQ(Ask(cam, "TGM:EXT,N,S"), "OK");
    EXPECT_EQ(Ask(cam, "TGM_EXP:250,S"), "OK");
    EXPECT_EQ(Ask(cam, "?TGM_EXP"), "250,S");
    EXPECT_EQ(Ask(cam, "EPM:E,P"), "OK");
    EXPECT_EQ(Ask(cam, "?EPM"), "E,P");
    // An empty terminal keeps the camera's.
    EXPECT_EQ(Ask(cam, "TGM:INSH,P,"), "OK");
    EXPECT_EQ(Ask(cam, "?TGM"), "INSH,P,S");
    // Unlike the TGM reply, the one for TGM_EXP shows no terminal after an empty one was sent:
    // "300", not "300,S".
    EXPECT_EQ(Ask(cam, "TGM_EXP:300,"), "OK");
    EXPECT_EQ(Ask(cam, "?TGM_EXP"), "300");
    // The terminal may be empty, but an empty second field makes the line invalid.
    EXPECT_EQ(Ask(cam, "TGM:INSH,,"), "ERR002");

    TextCamera single;
    EXPECT_EQ(Ask(single, "TGM:EXT,N,S"), "ERR002");
    // The five-field form has no such allowance for an empty last field.
    EXPECT_EQ(Ask(single, "TGM:INSH,1000,P,0,"), "ERR002");
}

// ERR001 means that this camera has no such command in that direction, ERR002 that the arguments
// or the key are wrong, and ERR003 that the key is well formed but holds nothing.
TEST(TextCameraTest, RefusedLinesAnswerTheirErrorNumber) {
    TextCameraType board;
    // With usb off, even the query ?USB is an unknown command.
    board.usb = false;
    TextCamera cam(board);
    const std::pair<const char*, const char*> cases[] = {
        {"XYZ:1", "ERR001"},                          // unknown mnemonic
        {"?ACQ", "ERR001"},                           // an action has no query
        {"USB:1", "ERR001"},                          // a query-only item cannot be set
        {"?USB", "ERR001"},                           // not a USB camera
        {"GAN", "ERR002"},                            // a setting without arguments
        {"GAN:1,2", "ERR002"},                        // too many arguments
        {"DAC:1,2", "ERR002"},                        // too few
        {"?DAC:1", "ERR002"},                         // key incomplete
        {"LED:TEST/1A", "ERR002"},                    // level not a number
        {"LED:TEST/256", "ERR002"},                   // more than a byte
        {"LED:TEST/99999999999999999999", "ERR002"},  // more than any number
        {"LED:BLINK", "ERR002"},
        {"LED:", "ERR002"},
        {"CRD:0", "ERR002"},  // address outside 1..1000
        {"CRD:1001", "ERR002"},
        {"BPF:XY/1", "ERR002"},
        {"PXF:D/1,2,3", "ERR002"},
        {"?CIF:NOPE", "ERR003"},  // nothing stored under that key
        {"ACQ:1", "ERR002"},
    };
    // The lines share one camera, so each refusal must also leave the camera able to answer the
    // next line.
    for (const auto& [line, reply] : cases) EXPECT_EQ(Ask(cam, line), reply) << line;
    EXPECT_EQ(Ask(cam, "CRD:1000"), "OK");
    // CRD:0 and CRD:1001 were refused above and are not counted; the one counted is CRD:1000, the
    // upper limit.
    EXPECT_EQ(cam.ActionCount("CRD"), 1);
}

TEST(TextCameraTest, ActionsRunAndStopTheCamera) {
    TextCamera cam;
    EXPECT_FALSE(cam.Running());
    EXPECT_EQ(Ask(cam, "MON"), "OK");
    EXPECT_TRUE(cam.Running());
    EXPECT_EQ(Ask(cam, "STP"), "OK");
    EXPECT_FALSE(cam.Running());
    // WCP is accepted while the camera is stopped. Each action keeps its own count, so neither STP
    // nor WCP alters the count of MON.
    EXPECT_EQ(Ask(cam, "WCP"), "OK");
    EXPECT_EQ(cam.ActionCount("WCP"), 1);
    EXPECT_EQ(cam.ActionCount("MON"), 1);
    // Lines are recorded in order of arrival.
    EXPECT_EQ(cam.ReceivedLines(), (std::vector<std::string>{"MON", "STP", "WCP"}));
}

TEST(TextCameraTest, EepromStoresAndReloadsTheRegisters) {
    TextCamera cam;
    // Power-on registers are what the EEPROM holds: RCP before any WCP restores them.
    EXPECT_EQ(Ask(cam, "GAN:4"), "OK");
    EXPECT_EQ(Ask(cam, "RCP"), "OK");
    // The power-on value, so RCP has discarded the 4 set before it.
    EXPECT_EQ(Ask(cam, "?GAN"), "1");
    EXPECT_EQ(Ask(cam, "CIF:DLN/ABC"), "OK");
    // The leading zeros have to survive storing and reloading, so the value must be kept as text
    // and not as a number.
    EXPECT_EQ(Ask(cam, "SPC:2,00000000101"), "OK");
    EXPECT_EQ(Ask(cam, "WCP"), "OK");
    EXPECT_EQ(Ask(cam, "CIF:DLN/XYZ"), "OK");
    EXPECT_EQ(Ask(cam, "SPC:2,00000000111"), "OK");
    // Shows that the new value was in force before RCP, so the old one read afterwards really
    // comes from the stored copy.
    EXPECT_EQ(Ask(cam, "?CIF:DLN"), "DLN/XYZ");
    EXPECT_EQ(Ask(cam, "RCP"), "OK");
    EXPECT_EQ(Ask(cam, "?CIF:DLN"), "DLN/ABC");
    EXPECT_EQ(Ask(cam, "?SPC:2"), "2,00000000101");
    EXPECT_EQ(cam.ActionCount("WCP"), 1);
    // Reloading restores the registers but not the action counts, which still include the RCP at
    // the start.
    EXPECT_EQ(cam.ActionCount("RCP"), 2);
}

TEST(TextCameraTest, HandlesOnlyItsOwnMnemonics) {
    TextCamera cam;
    // The check ignores the line end and the letter case, and accepts both queries and settings.
    EXPECT_TRUE(cam.Handles("?GAN\r\n"));
    EXPECT_TRUE(cam.Handles("ccd:3"));
    EXPECT_FALSE(cam.Handles("@?PID"));  // the temperature controller's
    // The cooling simulation answers ?TMP, so a claim on it here would make two handlers compete
    // for the same line.
    EXPECT_FALSE(cam.Handles("?TMP:1"));
    EXPECT_FALSE(cam.Handles(""));
}

TEST(TextCameraTest, FaultsChangeTheReplyBytes) {
    TextCameraType type;
    type.composition = "FFT,2P,HS,IMG,1,16B";
    TextCamera cam(type);

    // A fault is armed for a mnemonic and, without a count, is used up by one matching line. Each
    // block below therefore arms its own fault before the exchange.
    cam.InjectFault("COM", {TextFaultKind::Silence});
    EXPECT_TRUE(cam.Exchange("?COM").pieces.empty());
    EXPECT_EQ(cam.Exchange("?COM").Joined(), "FFT,2P,HS,IMG,1,16B\r\n");  // once only

    // The mnemonic may be given with its question mark. The error number is padded to three
    // digits, so 7 becomes ERR007.
    cam.InjectFault("?COM", {TextFaultKind::Error, 7});
    EXPECT_EQ(cam.Exchange("?COM").Joined(), "ERR007\r\n");

    // A short reply loses its last field, here ",16B", but keeps its line end; NoEnd below does
    // the opposite.
    cam.InjectFault("COM", {TextFaultKind::Short});
    EXPECT_EQ(cam.Exchange("?COM").Joined(), "FFT,2P,HS,IMG,1\r\n");

    cam.InjectFault("COM", {TextFaultKind::NoEnd});
    EXPECT_EQ(cam.Exchange("?COM").Joined(), "FFT,2P,HS,IMG,1,16B");

    cam.InjectFault("COM", {TextFaultKind::Garbled});
    const std::string garbled = cam.Exchange("?COM").Joined();
    ASSERT_EQ(garbled.size(), std::string("FFT,2P,HS,IMG,1,16B\r\n").size());
    // Garbling keeps the length and sets the top bit of the 19 text bytes; the last two, the line
    // end, are not checked. Writing i + 2 < size() avoids an unsigned wrap that size() - 2 would
    // risk on a very short reply.
    for (std::size_t i = 0; i + 2 < garbled.size(); ++i)
        EXPECT_GE(static_cast<unsigned char>(garbled[i]), 0x80u);

    // The reply is split into three pieces, the first sent at once and the second after 100 ms.
    // Joined in order they must give the complete reply, line end included.
    TextFault pieces{TextFaultKind::Pieces};
    pieces.pieceCount = 3;
    pieces.pieceDelayMs = 100;
    cam.InjectFault("COM", pieces);
    const TextReply r = cam.Exchange("?COM");
    ASSERT_EQ(r.pieces.size(), 3u);
    EXPECT_EQ(r.pieces[0].delayMs, 0u);
    EXPECT_EQ(r.pieces[1].delayMs, 100u);
    EXPECT_EQ(r.Joined(), "FFT,2P,HS,IMG,1,16B\r\n");
}

TEST(TextCameraTest, FaultsMatchTheirMnemonicAndCount) {
    TextCamera cam;
    // The count of 2 is spent by the next two GAN lines, the setting and the first query. The ?OFS
    // between does not match and uses up nothing.
    cam.InjectFault("GAN", {TextFaultKind::Error, 2}, 2);
    EXPECT_EQ(Ask(cam, "?OFS"), "0");        // other commands unaffected
    EXPECT_EQ(Ask(cam, "GAN:3"), "ERR002");  // the setting of the mnemonic matches too
    EXPECT_EQ(Ask(cam, "?GAN"), "ERR002");
    EXPECT_EQ(Ask(cam, "?GAN"), "3");  // the refused reply did not undo the setting
    // Refused stops the line before it takes effect, whereas Error lets it run and replaces just
    // the reply. That is why GAN stays 3 here although GAN:3 above was stored.
    cam.InjectFault("GAN", {TextFaultKind::Refused, 5});
    EXPECT_EQ(Ask(cam, "GAN:4"), "ERR005");
    EXPECT_EQ(Ask(cam, "?GAN"), "3");  // a refused line changes nothing

    cam.InjectFault("", {TextFaultKind::Silence}, -1);  // every line, for ever
    EXPECT_EQ(Ask(cam, "?GAN"), "<silence>");
    EXPECT_EQ(Ask(cam, "?OFS"), "<silence>");
    // A count of -1 does not run out, so ClearFaults is needed before the camera answers again.
    cam.ClearFaults();
    EXPECT_EQ(Ask(cam, "?OFS"), "0");
}

TEST(TextCameraTest, TypeFromSimulatorKeys) {
    // The type's keys carry the prefix "text."; a bare "com" must not end up as the composition.
    // The unknown "text.sensorid.bad" must leave the sensor number at 29.
    const std::map<std::string, std::string> keys = {
        {"com", "3"},  // the board's COM port, not ours
        {"text.com", "FFT,2P,LS,LN,1,8B"},
        {"text.pxf.h", "0,2048,0"},
        {"text.pxf.v", "0,1,0"},
        {"text.bpf", "LPB/F&N"},
        {"text.trigger", "Split"},
        {"text.sensorcmd", "STY"},
        {"text.sensorid", "29"},
        {"text.sensorid.bad", "x"},
        {"text.storagecmd", "STL"},
        {"text.setreply", "ACK"},
        {"text.state.?gan", "4"},
    };
    // The model is passed separately and is not read from the keys.
    const TextCameraType type = TextCameraTypeFromKeys(keys, "K22031");
    EXPECT_EQ(type.model, "K22031");
    EXPECT_EQ(type.composition, "FFT,2P,LS,LN,1,8B");
    EXPECT_EQ(type.pixelH, "0,2048,0");
    EXPECT_EQ(type.pixelV, "0,1,0");
    EXPECT_EQ(type.binning, "LPB/F&N");
    EXPECT_EQ(type.triggerForm, TriggerForm::Split);
    EXPECT_EQ(type.sensorCommand, "STY");
    EXPECT_EQ(type.sensorId, 29);
    EXPECT_EQ(type.storageCommand, "STL");
    EXPECT_EQ(type.setReply, "ACK");

    TextCamera cam(type);
    // The type names its own commands: "text.sensorcmd" makes ?STY the query for the sensor
    // number, and "text.storagecmd" makes STL a setting that can be read back.
    EXPECT_EQ(Ask(cam, "?STY"), "29");
    // The key "text.state.?gan" was written in lower case and still presets the answer to ?GAN.
    EXPECT_EQ(Ask(cam, "?GAN"), "4");
    // "text.setreply" replaces the usual OK after a setting; query answers are unaffected.
    EXPECT_EQ(Ask(cam, "STL:12"), "ACK");
    EXPECT_EQ(Ask(cam, "?STL"), "12");
}

}  // namespace
}  // namespace camsim
