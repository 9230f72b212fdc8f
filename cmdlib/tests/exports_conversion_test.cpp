// Command conversion through the exports: the "?CIF:CPN" path of a type without a codec, the
// buffer rules, and the framed packets of interface type 6.
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "exports_fixture.h"

namespace {

// Keeps the call's result next to every byte of the buffer, so a test can check which bytes the
// library left alone as well as which it wrote.
struct Sent {
    int result;
    Bytes bytes;  // the whole out buffer
};

// The 0xEE fill makes an untouched byte differ from a written zero. For a size of zero or less the
// vector still gets one byte, so the export receives a real pointer along with the odd size: Send
// with -15 tests the size rule, not the null rule.
Sent Send(const char* command, int outSize, int fill = 0xEE) {
    std::vector<unsigned char> out(static_cast<size_t>(outSize > 0 ? outSize : 1),
                                   static_cast<unsigned char>(fill));
    Sent s;
    s.result = VornCmdGetCmdSend(command, 0, out.data(), outSize);
    s.bytes = FromBytes(out.data(), out.size());
    return s;
}

// The full buffer is kept beside the reply because some tests look past the first zero, or at a
// buffer that has no zero at all.
struct Received {
    int result;
    std::string reply;  // up to the first zero of the buffer
    std::vector<char> buffer;
};

// Hands over the whole answer with its true size. The buffer starts as all 'z', so a 'z' at index
// 0 afterwards means that nothing was written. As in Send, the vector has at least one element
// while the size is passed on unchanged.
Received Recv(const char* command, const Bytes& answer, int replySize = 64) {
    const std::vector<unsigned char> a = ToBytes(answer);
    Received r;
    r.buffer.assign(static_cast<size_t>(replySize > 0 ? replySize : 1), 'z');
    r.result = VornCmdGetCmdRecv(command, 0, a.data(), static_cast<int>(a.size()), r.buffer.data(),
                                 replySize);
    // A reply that fills the buffer has no terminator, so the search for the zero must stop at the
    // buffer's size.
    r.reply = std::string(r.buffer.data(), strnlen(r.buffer.data(), r.buffer.size()));
    return r;
}

// Both outputs start at -1, a value no test expects, so a later check for 0 proves that the
// library stored it.
int Size(const char* command, int* bytes, int* records) {
    *bytes = -1;
    *records = -1;
    return VornCmdGetBinCmdSize(command, 0, bytes, records);
}

// An answer packet of the framed family: length, id, status, data from offset 8.
Bytes Framed(int length, int id, int status, const Bytes& data) {
    // Each field goes out low byte first. Framed(16, 0x0101, 0, ...) starts 16 0 0 0 1 1 0 0, then
    // come the data and zeros up to 16 bytes. The head is always written in full and nothing is
    // ever cut, so a length of 6 gives eight bytes that claim to be six.
    Bytes b = {length & 0xFF, (length >> 8) & 0xFF, 0, 0, id & 0xFF, (id >> 8) & 0xFF,
               status & 0xFF, (status >> 8) & 0xFF};
    b.insert(b.end(), data.begin(), data.end());
    while (static_cast<int>(b.size()) < length) b.push_back(0);
    return b;
}

// Widens each character to an int so that text can be used as packet data.
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Three records of five bytes. In the first, 0x4B is 'K' and 0x68 0x12, low byte first, is 0x1268
// = 4712; the other two supply the "-01X" of the reply "CPN/K4712-01X". The second byte is a
// status: 6 lets a record count, while the tests below put 21 there for a refused one.
const Bytes kK4712Answers = {5,    6,    0x4B, 0x68, 0x12, 5,    6,   0x0A,
                             0x2D, 0x01, 5,    6,    0x58, 0x00, 0x00};

// ---- the type-0 path ------------------------------------------------------------------------

TEST_F(CmdLib, ProductQueryOfATypeWithoutCodecNeedsThreeRecords) {
    int bytes, records;
    // Three records of five bytes each make the 15.
    EXPECT_EQ(Size("?CIF:CPN", &bytes, &records), 1);
    EXPECT_EQ(records, 3);
    EXPECT_EQ(bytes, 15);
    // A trailing CR LF does not change how the command is recognised.
    EXPECT_EQ(Size("?CIF:CPN\r\n", &bytes, &records), 1);
    EXPECT_EQ(records, 3);
    // An unknown command sets both outputs to 0 instead of leaving the -1 that Size put there.
    EXPECT_EQ(Size("?TGM", &bytes, &records), 0);
    EXPECT_EQ(records, 0);
    EXPECT_EQ(bytes, 0);
    // The call needs both output pointers and the command; any one of them being null gives 0.
    EXPECT_EQ(VornCmdGetBinCmdSize("?CIF:CPN", 8, nullptr, &records), 0);
    EXPECT_EQ(VornCmdGetBinCmdSize("?CIF:CPN", 8, &bytes, nullptr), 0);
    EXPECT_EQ(VornCmdGetBinCmdSize(nullptr, 8, &bytes, &records), 0);
}

TEST_F(CmdLib, ProductQueryRecordsFillWholeSlotsOnly) {
    // Ten bytes hold two of the three records, and that already counts as success. The caller
    // therefore can't read a result of 1 as "all records written".
    Sent s = Send("?CIF:CPN", 10);
    EXPECT_EQ(s.result, 1);
    EXPECT_EQ(s.bytes, (Bytes{2, 0x90, 0, 0, 0, 2, 0xFE, 0, 0, 0}));
    // 17 / 5 gives three whole slots. The two bytes left over keep their fill, since no part of a
    // record is written there.
    s = Send("?CIF:CPN\r\n", 17);
    EXPECT_EQ(s.result, 1);
    EXPECT_EQ(s.bytes, (Bytes{2, 0x90, 0, 0, 0, 2, 0xFE, 0, 0, 0, 2, 0xFB, 0, 0, 0, 0xEE, 0xEE}));
    // 9 / 5 gives one slot, and one record is not enough: the call fails before it writes even
    // that one.
    s = Send("?CIF:CPN", 9);  // room for one record only
    EXPECT_EQ(s.result, 0);
    EXPECT_EQ(s.bytes, Bytes(9, 0xEE));
    // Here the room would do, so the refusal comes from the command alone.
    s = Send("?TGM", 15);
    EXPECT_EQ(s.result, 0);
    EXPECT_EQ(s.bytes, Bytes(15, 0xEE));
    EXPECT_EQ(Send("?CIF:CPN", 0).result, 0);
    EXPECT_EQ(Send("?CIF:CPN", -15).result, 0);
    // Called directly because Send always passes a real buffer.
    unsigned char out[15];
    EXPECT_EQ(VornCmdGetCmdSend(nullptr, 0, out, 15), 0);
    EXPECT_EQ(VornCmdGetCmdSend("?CIF:CPN", 0, nullptr, 15), 0);
}

TEST_F(CmdLib, ProductQueryAnswersBecomeTheModelCode) {
    Received r = Recv("?CIF:CPN", kK4712Answers);
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.reply, "CPN/K4712-01X");  // no CR LF on this path
    EXPECT_EQ(r.buffer[20], '\0');        // zero-filled to the size
    // The second record has status 21, so its suffix is dropped while the code from the first
    // record stands.
    r = Recv("?CIF:CPN\r\n", {5, 6, 0x4B, 0x68, 0x12, 5, 21, 0x0A, 0x2D, 0x01});
    EXPECT_EQ(r.reply, "CPN/K4712");
    // The first record alone is enough for a reply; the suffix is optional.
    r = Recv("?CIF:CPN", {5, 6, 0x4B, 0x68, 0x12});
    EXPECT_EQ(r.reply, "CPN/K4712");
    // A letter byte that is zero or not a letter is left out; the number follows unharmed.
    EXPECT_EQ(Recv("?CIF:CPN", {5, 6, 0x00, 0x68, 0x12}).reply, "CPN/4712");
    EXPECT_EQ(Recv("?CIF:CPN", {5, 6, 0x0A, 0x68, 0x12}).reply, "CPN/4712");
    // A refused first record turns the whole reply into an error text, even though the second is
    // good. The result is still 1: it says that the answer was decoded, not that the camera
    // agreed.
    r = Recv("?CIF:CPN", {5, 21, 0x4B, 0x68, 0x12, 5, 6, 0x0A, 0x2D, 0x01});
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.reply, "ERR000");
    // Four bytes are one short of a record. Unlike the refused record above, this gives 0 and
    // leaves the buffer as it was.
    r = Recv("?CIF:CPN", {5, 6, 0x4B, 0x68});  // no whole record
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.buffer[0], 'z');
    // The answer is a whole record with status 6, so only the unknown command can cause the
    // failure.
    r = Recv("?TGM", {5, 6, 0, 0, 0});
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.buffer[0], 'z');
}

TEST_F(CmdLib, ReplyIsCutToTheBufferAndFailuresLeaveItUntouched) {
    // The full reply has 13 characters. The first 8 are stored and the result stays 1, so a caller
    // must not treat such a buffer as a terminated string.
    Received r = Recv("?CIF:CPN", kK4712Answers, 8);
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(std::string(r.buffer.data(), 8), "CPN/K471");  // no terminator
    // A reply size of 0 writes nothing; the result is still the decode's.
    r = Recv("?CIF:CPN", kK4712Answers, 0);
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.buffer[0], 'z');
    // A size of 0 does not hide a failure: an unknown command still gives 0.
    EXPECT_EQ(Recv("?TGM", kK4712Answers, 0).result, 0);
    // From here the same size rule is checked on the framed path, with type 0 still selected.
    VornSetCamInterfaceType(6);
    r = Recv("?CIF:CPN", Framed(16, 0x0101, 0, Bytes{3, 0, 'K', '4', '7', '1', '2'}), 0);
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.buffer[0], 'z');
    // Status 2 has no reply text, so the decode itself fails and the result is 0 even though there
    // was nothing to write.
    EXPECT_EQ(Recv("?CIF:CPN", Framed(16, 0x0101, 2, {}), 0).result, 0);
    // The remaining checks use five-byte records again, which need interface type 0.
    VornSetCamInterfaceType(0);
    // A negative size is refused outright, whereas 0 above still reports the decode.
    r = Recv("?CIF:CPN", kK4712Answers, -4);
    EXPECT_EQ(r.result, 0);
    // Recv can't pass null pointers, so these two calls go straight to the export, with a valid
    // reply buffer to leave the null as the only cause.
    char reply[8];
    EXPECT_EQ(VornCmdGetCmdRecv("?CIF:CPN", 0, nullptr, 15, reply, 8), 0);
    EXPECT_EQ(VornCmdGetCmdRecv(nullptr, 0, kK4712Answers.data(), 15, reply, 8), 0);
}

TEST_F(CmdLib, EveryTypeWithoutCodecTakesTheProductQueryButType1101TakesNothing) {
    // The product query must behave the same for each of these types, while an ordinary command
    // such as GAN:5 is refused although 15 bytes are available.
    for (int type : {0x101, 0x102, 0x103, 0x301, 0x3000, 0x999}) {
        VornCmdSelectCamara(type);
        int bytes, records;
        EXPECT_EQ(Size("?CIF:CPN", &bytes, &records), 1) << type;
        EXPECT_EQ(bytes, 15) << type;
        EXPECT_EQ(Recv("?CIF:CPN", kK4712Answers).reply, "CPN/K4712-01X") << type;
        EXPECT_EQ(Send("GAN:5", 15).result, 0) << type;
    }
    // This type refuses even the product query in all three calls: size, send and receive. The
    // size call also reports 0 records.
    VornCmdSelectCamara(0x1101);
    int bytes, records;
    EXPECT_EQ(Size("?CIF:CPN", &bytes, &records), 0);
    EXPECT_EQ(records, 0);
    EXPECT_EQ(Send("?CIF:CPN", 15).result, 0);
    EXPECT_EQ(Recv("?CIF:CPN", kK4712Answers).result, 0);
}

TEST_F(CmdLib, Type2002AnswersItsFixedModelTextAndDoesNotWriteItsProductNumber) {
    VornCmdSelectCamara(0x2002);
    // Two records of nine bytes here, not five. The first carries 'K' and 4712, yet neither shows
    // up in the expected reply: the text is fixed for this type.
    const Bytes answers = {9, 6, 'K', 0x68, 0x12, 0, 0, 0, 0, 9, 6, 10, 0, 0, 0, 0, 0, 0};
    const Received r = Recv("?CIF:CPN", answers);
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.reply, "CPN/DC for R30587");
    // 18 bytes would hold two nine-byte records, so the untouched fill shows that the command was
    // refused and not cut for lack of room.
    const Sent s = Send("CIF:CPN,K51516", 18);
    EXPECT_EQ(s.result, 0);
    EXPECT_EQ(s.bytes, Bytes(18, 0xEE));
}

// ---- framed packets for a type without the framed family ------------------------------------

TEST_F(CmdLib, FramedProductQueryOfAnyType) {
    // Select the type first, then the interface type; the checks below need both in force.
    VornCmdSelectCamara(0x2003);
    ASSERT_EQ(VornSetCamInterfaceType(6), 1);
    int bytes, records;
    // On the framed path the whole request is one packet of 8 bytes, in place of three records of
    // five.
    EXPECT_EQ(Size("?CIF:CPN\r\n", &bytes, &records), 1);
    EXPECT_EQ(records, 1);
    EXPECT_EQ(bytes, 8);
    // A refused command still reports one record here, with 0 bytes. On the type-0 path both are
    // 0, so callers should test the result or the byte count, not the records.
    EXPECT_EQ(Size("?TGM", &bytes, &records), 0);
    EXPECT_EQ(records, 1);
    EXPECT_EQ(bytes, 0);

    Sent s = Send("?CIF:CPN", 8);
    EXPECT_EQ(s.result, 1);
    // Length 8 in the first two bytes, id 0x0101 at offset 4, and index 3 at offset 6, which
    // selects CPN. The answer below must repeat both the id and the index.
    EXPECT_EQ(s.bytes, (Bytes{8, 0, 0, 0, 1, 1, 3, 0}));
    EXPECT_EQ(Send("?TGM", 8).result, 0);
    // A buffer shorter than the packet's own length field is refused and left alone: the camera
    // would wait for bytes that never come.
    s = Send("?CIF:CPN", 7);
    EXPECT_EQ(s.result, 0);
    EXPECT_EQ(s.bytes, Bytes(7, 0xEE));

    // The data begin with index 3 in two bytes; the text follows and ends at the packet's end or
    // at the zero padding.
    const Bytes answer = Framed(16, 0x0101, 0, Bytes{3, 0, 'K', '2', '0', '9', '4', '6'});
    Received r = Recv("?CIF:CPN", answer);
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.reply, "CPN/K20946");
    // Status 1 needs no data: BSY is returned without a look at the index, which is zero here.
    EXPECT_EQ(Recv("?CIF:CPN", Framed(16, 0x0101, 1, {})).reply, "BSY");
    // The digits of the error text are the status less 128, so 128 gives ERR000 and 137 gives
    // ERR009.
    EXPECT_EQ(Recv("?CIF:CPN", Framed(8, 0x0101, 128, {})).reply, "ERR000");
    EXPECT_EQ(Recv("?CIF:CPN", Framed(8, 0x0101, 137, {})).reply, "ERR009");
    // Not every status from 128 up has a text: 131 fails, although 130 and 134 to 137 are accepted
    // in the decode table further down.
    EXPECT_EQ(Recv("?CIF:CPN", Framed(16, 0x0101, 131, {})).result, 0);
    EXPECT_EQ(Recv("?CIF:CPN", Framed(16, 0x0102, 0, Bytes{3, 0, 'K'})).result, 0);  // another id
    EXPECT_EQ(Recv("?CIF:CPN", Framed(16, 0x0101, 0, Bytes{2, 0, 'K'})).result,
              0);  // another index
    // The answer that decoded well above fails for a command this type does not know.
    EXPECT_EQ(Recv("?TGM", answer).result, 0);
}

TEST_F(CmdLib, FramedAnswersMustHoldTheirHeadAndTheirOwnLength) {
    VornCmdSelectCamara(0x2003);
    VornSetCamInterfaceType(6);
    // A valid answer that the cases below shorten or alter.
    const Bytes good = Framed(16, 0x0101, 0, Bytes{3, 0, 'K', '2', '0', '9', '4', '6'});
    // Shorter than the 8-byte head: refused, not decoded from zero padding.
    EXPECT_EQ(Recv("?CIF:CPN", Bytes(good.begin(), good.begin() + 7)).result, 0);
    // Framed always writes eight bytes, so here the head is complete and it is the packet's own
    // length, 6 and then 4, that is too small.
    EXPECT_EQ(Recv("?CIF:CPN", Framed(6, 0x0101, 0, {})).result, 0);
    EXPECT_EQ(Recv("?CIF:CPN", Framed(4, 0x0101, 0, {})).result, 0);
    // Only the length byte differs from the good answer: it claims 30 where 16 bytes arrive.
    Bytes lying = good;
    lying[0] = 30;  // claims more than was received
    EXPECT_EQ(Recv("?CIF:CPN", lying).result, 0);
    // All 43 claimed bytes are present, so the length itself is over the limit. The longest
    // answers accepted in these tests are the 42-byte ones to ?BPF.
    Bytes huge = Framed(43, 0x0101, 0, Bytes{3, 0, 'K'});
    EXPECT_EQ(Recv("?CIF:CPN", huge).result, 0);
    // Bytes after the packet's own length are not part of it.
    Bytes trailing = Framed(12, 0x0101, 0, Bytes{3, 0, 'K', '1'});
    // These land at offsets 12 and 13, just past the claimed length of 12. Were they read, the
    // reply would be CPN/K199.
    trailing.insert(trailing.end(), {'9', '9'});
    EXPECT_EQ(Recv("?CIF:CPN", trailing).reply, "CPN/K1");
}

TEST_F(CmdLib, FramedReplyLongerThanTheBufferIsCutNotLostWithSuccess) {
    VornCmdSelectCamara(0x2003);
    VornSetCamInterfaceType(6);
    const Bytes answer = Framed(16, 0x0101, 0, Bytes{3, 0, 'K', '2', '0', '9', '4', '6'});
    // Six of the ten reply characters fit. They are stored and the result is 1, the same rule as
    // for five-byte records.
    Received r = Recv("?CIF:CPN", answer, 6);
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(std::string(r.buffer.data(), 6), "CPN/K2");
    // The reply has exactly ten characters, so it fits completely but leaves no room for a
    // terminator.
    r = Recv("?CIF:CPN", answer, 10);
    EXPECT_EQ(std::string(r.buffer.data(), 10), "CPN/K20946");
}

TEST_F(CmdLib, FramedSendNeverReadsPastTheFortyBytePacket) {
    VornCmdSelectCamara(0x3000);
    VornSetCamInterfaceType(6);
    // The packet for GAN:5 needs only 8 bytes, yet a size of 41 is refused: on this path a buffer
    // larger than the 40-byte maximum is an error, not spare room.
    EXPECT_EQ(Send("GAN:5", 41).result, 0);
    EXPECT_EQ(Send("GAN:5", 5).result, 0);
    // The BPF packet takes the full 40 bytes, which makes this the largest size that works.
    Sent s = Send("BPF:AB,abc", 40);
    EXPECT_EQ(s.result, 1);
    EXPECT_EQ(s.bytes.size(), 40u);
    // A buffer smaller than the packet's own length field is refused and left alone; one of
    // exactly that length gets the whole packet.
    s = Send("GAN:5", 6);
    EXPECT_EQ(s.result, 0);
    EXPECT_EQ(s.bytes, Bytes(6, 0xEE));
    // The length field says 8, so 8 is the smallest buffer accepted for this command.
    s = Send("GAN:5", 8);
    EXPECT_EQ(s.result, 1);
    EXPECT_EQ(s.bytes, (Bytes{8, 0, 0, 0, 5, 0, 5, 0}));
}

// ---- the framed family of type 0x3000 ---------------------------------------------------------

TEST_F(CmdLib, FramedFamilyEncodesEachRequestForm) {
    // The framed family needs both settings: this type and interface type 6.
    VornCmdSelectCamara(0x3000);
    ASSERT_EQ(VornSetCamInterfaceType(6), 1);
    // In a packet the length is at offset 0, the id at 4 and the fields from 6, low byte first.
    // For TGM:EAST,1000,N,20,S the length is 0x12 = 18 and the id 0x0B; then come 1 for EAST, 1000
    // as E8 03 00 00, 1 for N, 20 and 0 for S. Refused rows sit next to a valid one and differ
    // mostly in a single value, which marks the edge of a range, such as 255 passing and 256
    // failing.
    struct Case {
        const char* command;
        Bytes packet;  // empty: refused
    } cases[] = {
        {"GAN:5", {8, 0, 0, 0, 5, 0, 5, 0}},
        {"gan:-2", {8, 0, 0, 0, 5, 0, 0xFE, 0xFF}},
        {"TGM:EAST,1000,N,20,S",
         {0x12, 0, 0, 0, 0x0B, 0, 1, 0, 0xE8, 3, 0, 0, 1, 0, 0x14, 0, 0, 0}},
        {"TGM:EAST,16777216,N,20,S", {}},
        {"TGM:EAST,1000,N,20,X", {}},
        {"TGM:EAST,1000,N,65536,S", {}},
        {"TGM:EAST,1000,N", {}},
        {"TGM:XXXX,1000,N,20,S", {}},
        {"?CIF:CFV", {8, 0, 0, 0, 1, 1, 5, 0}},
        {"?CIF:CPN", {8, 0, 0, 0, 1, 1, 3, 0}},
        {"?cif:dpn", {}},  // the key is compared as written
        {"CIF:CPN,K4712",
         {0x18, 0, 0, 0, 1, 0, 3, 0, 'K', '4', '7', '1', '2', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"CIF:CPN", {}},
        {"@TPR:E,10,20,30,5,61", {0x12, 0, 0, 0, 4, 0x10, 1, 0, 10, 0, 20, 0, 30, 0, 5, 0, 61, 0}},
        {"@TPR:E,9,20,30,5,61", {}},
        {"@TPR:E,10,20,30,5,301", {}},
        {"@TPR:X,10,20,30,5,61", {}},
        {"WCP", {6, 0, 0, 0, 0x11, 0}},
        {"?COM", {6, 0, 0, 0, 2, 1}},
        {"COM:FFT,4P,HS,IMG,9,16B", {0x12, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 9, 0, 4, 0}},
        {"COM:FFT,4P,HS,IMG,5,16B", {}},
        {"COM:FFT,4P,HS,IMG,1,18B", {}},
        {"?PXF:H", {8, 0, 0, 0, 3, 1, 1, 0}},
        {"PXF:V,1,2,3", {0x0E, 0, 0, 0, 3, 0, 0, 0, 1, 0, 2, 0, 3, 0}},
        {"PXF:V,1,-2,3", {}},
        {"RPT:1,D,200", {0x0C, 0, 0, 0, 9, 0, 1, 0, 1, 0, 200, 0}},
        {"RPT:2,D,200", {}},
        {"RPT:1,D,256", {}},
        {"?RPT:1,W", {0x0A, 0, 0, 0, 9, 1, 1, 0, 0, 0}},
        {"SPT:1,CLP,W,7", {0x0E, 0, 0, 0, 0x0A, 0, 1, 0, 3, 0, 0, 0, 7, 0}},
        {"?SPT:1,ADC,W", {0x0C, 0, 0, 0, 0x0A, 1, 1, 0, 2, 0, 0, 0}},
        {"EPM:D,N,100,200,S",
         {0x14, 0, 0, 0, 0x0C, 0, 1, 0, 1, 0, 100, 0, 0, 0, 200, 0, 0, 0, 0, 0}},
        {"BPF:AE,x", {40, 0, 0, 0, 4, 0, 2, 0, 'x', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                      0,  0, 0, 0, 0, 0, 0, 0, 0,   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"CDT:SGN,1.5", {0x10, 0, 0, 0, 0x17, 0, 0, 0, '1', '.', '5', 0, 0, 0, 0, 0}},
        {"?CDT:SGN", {8, 0, 0, 0, 0x13, 1, 0, 0}},
        {"CDT:XXX,1.5", {}},
        {"AOS:A", {8, 0, 0, 0, 0x15, 0, 1, 0}},
        {"AOS:B", {8, 0, 0, 0, 0x15, 0, 0, 0}},
        {"MSR:ACQ", {8, 0, 0, 0, 0x14, 0, 2, 0}},
        {"MSR:GO", {}},
        {"@CCL:ON", {8, 0, 0, 0, 8, 0x10, 1, 0}},
        {"@FAN:OFF", {8, 0, 0, 0, 0x0A, 0x10, 0, 0}},
        {"@PAT:E", {8, 0, 0, 0, 6, 0x10, 1, 0}},
        {"MCF:1,2,3,4,5,-6", {0x12, 0, 0, 0, 7, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 0xFA, 0xFF}},
        {"MCF:1,2,3,4,5", {}},
        {"DAC:-1,65535", {0x0A, 0, 0, 0, 0x0E, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"@PID:1,2,3", {0x0C, 0, 0, 0, 5, 0x10, 1, 0, 2, 0, 3, 0}},
        {"@PID:1,X,3", {}},
        // Numbers that do not fit their field are refused, not sent as other values.
        {"GAN:40000", {}},
        {"GAN:-32769", {}},
        {"DAC:1,65536", {}},
        {"XYZ", {}},
    };
    for (const Case& c : cases) {
        // Adds the command to any failure message, since all rows share the same checks.
        SCOPED_TRACE(c.command);
        int bytes, records;
        // The result is not looked at, because the record count must be 1 for accepted and refused
        // commands alike.
        Size(c.command, &bytes, &records);
        EXPECT_EQ(records, 1);
        if (c.packet.empty()) {
            // 40 bytes hold every packet in the table, so a refusal here can't come from a short
            // buffer.
            const Sent s = Send(c.command, 40);
            EXPECT_EQ(s.result, 0);
            EXPECT_EQ(s.bytes, Bytes(40, 0xEE));
            continue;
        }
        EXPECT_EQ(bytes, static_cast<int>(c.packet.size()));
        // The buffer is exactly as long as the packet, so the comparison covers every byte and
        // also shows that the size reported above is enough.
        const Sent s = Send(c.command, static_cast<int>(c.packet.size()));
        EXPECT_EQ(s.result, 1);
        EXPECT_EQ(s.bytes, c.packet);
    }
}

TEST_F(CmdLib, FramedFamilyEncodesTheEventInfoAndControllerText) {
    VornCmdSelectCamara(0x3000);
    VornSetCamInterfaceType(6);
    // The six leading numbers take one byte each and ON becomes 1 0. The sixteen numbers that
    // follow are stored in groups of four, each group reversed: 1,2,3,4 goes out as 4 3 2 1. The
    // last, 513 = 0x0201, goes out as 1 2.
    Sent s = Send("EIF:1,2,3,4,5,6,ON,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,513", 32);
    ASSERT_EQ(s.result, 1);
    EXPECT_EQ(s.bytes, (Bytes{32, 0, 0, 0, 0x16, 0, 1,  2,  3,  4, 5,  6,  1,  0,  4, 3,
                              2,  1, 8, 7, 6,    5, 12, 11, 10, 9, 16, 15, 14, 13, 1, 2}));
    // The sixteenth number of the group part is 256, which does not fit its single byte, so the
    // whole command is refused.
    EXPECT_EQ(Send("EIF:1,2,3,4,5,6,ON,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,256,1", 32).result, 0);
    // The text starts at offset 6 and has 12 characters, so its last one is at 6 + 11 and the zero
    // padding begins at 6 + 12.
    s = Send("@TIF:controller-1", 34);
    ASSERT_EQ(s.result, 1);
    EXPECT_EQ(Bytes(s.bytes.begin(), s.bytes.begin() + 8), (Bytes{34, 0, 0, 0, 1, 0x10, 'c', 'o'}));
    EXPECT_EQ(s.bytes[6 + 11], '1');
    EXPECT_EQ(s.bytes[6 + 12], 0);
}

TEST_F(CmdLib, FramedFamilyDecodesEachAnswerForm) {
    VornCmdSelectCamara(0x3000);
    ASSERT_EQ(VornSetCamInterfaceType(6), 1);
    // Answers have the status at offset 6 and data from 8: for ?GAN, FD FF is read as the signed
    // value -3. A null reply marks an answer that must be refused. Codes without a name are not
    // always refused: in ?COM and ?TGM they leave an empty field, as in ",1000,,20,", while ?EIF,
    // @?CCL and @?PAT fail on them.
    struct Case {
        const char* command;
        Bytes answer;
        int result;
        const char* reply;
    } cases[] = {
        {"GAN:5", Framed(8, 0x0005, 0, {}), 1, "ACK"},
        {"?GAN", Framed(10, 0x0105, 0, {0xFD, 0xFF}), 1, "-3"},
        {"?MCF", Framed(20, 0x0107, 0, {1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 0xFA, 0xFF}), 1,
         "1,2,3,4,5,-6"},
        {"?DAC", Framed(12, 0x010E, 0, {0xFF, 0xFF, 0xFF, 0xFF}), 1, "-1,65535"},
        {"?FPH", Framed(14, 0x0114, 0, {0x40, 0x42, 0x0F, 0, 7, 0}), 1, "1000000,7"},
        {"@TMP", Framed(20, 0x1109, 0, {0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0, 3, 0, 0, 0}), 1,
         "-1,2,3"},
        {"@TCV", Framed(12, 0x110A, 0, {0xFF, 0xFF, 2, 0}), 1, "65535,2"},
        {"@LDR", Framed(10, 0x110B, 0, {0x34, 0x12}), 1, "4660"},
        {"@?TIF", Framed(14, 0x1101, 0, Text("ctl-1")), 1, "ctl-1"},
        {"@?PID", Framed(14, 0x1103, 0, {1, 0, 2, 0, 3, 0}), 1, "1,2,3"},
        {"?CIF:CFV", Framed(16, 0x0101, 0, Bytes{5, 0, 'V', '1', '.', '2', '3'}), 1, "CFV/V1.23"},
        {"?CIF:CFV", Framed(16, 0x0101, 0, Bytes{3, 0, 'V', '1', '.', '2', '3'}), 0, nullptr},
        {"?CIF:DSN", Framed(16, 0x0101, 0, Bytes{2, 0, 'S', '1'}), 1, "DSN/S1"},
        {"?COM", Framed(20, 0x0102, 0, {0, 0, 2, 0, 0, 0, 1, 0, 9, 0, 4, 0}), 1,
         "FFT,4P,HS,IMG,9,16B"},
        {"?COM", Framed(20, 0x0102, 0, {1, 0, 7, 0, 1, 0, 0, 0, 0, 0, 9, 0}), 1, "FT,,LS,LN,0,"},
        {"?COM", Framed(18, 0x0102, 0, {}), 0, nullptr},
        {"?PXF:H", Framed(16, 0x0103, 0, {1, 0, 1, 0, 2, 0, 3, 0}), 1, "H/1,2,3"},
        {"?PXF:H", Framed(16, 0x0103, 0, {2, 0, 1, 0, 2, 0, 3, 0}), 0, nullptr},
        {"?BPF", Framed(42, 0x0104, 0, Bytes{1, 0, 'A', 'B', '/', '2', 'X'}), 1, "AB/2X"},
        {"?BPF", Framed(42, 0x0104, 0, Bytes{0, 0, 'A', 'B', '/', '2', 'X'}), 0, nullptr},
        {"?TGM", Framed(20, 0x010B, 0, {1, 0, 0xE8, 3, 0, 0, 1, 0, 20, 0, 0, 0}), 1,
         "EAST,1000,N,20,S"},
        {"?TGM", Framed(18, 0x010B, 0, {1, 0, 0xE8, 3, 0, 0, 1, 0, 20, 0}), 0, nullptr},
        {"?TGM", Framed(20, 0x010C, 0, {1, 0, 0xE8, 3, 0, 0, 1, 0, 20, 0, 0, 0}), 0, nullptr},
        {"?TGM", Framed(20, 0x010B, 0, {9, 0, 0xE8, 3, 0, 0, 5, 0, 20, 0, 1, 0}), 1, ",1000,,20,"},
        {"?EPM", Framed(22, 0x010C, 0, {1, 0, 0, 0, 100, 0, 0, 0, 200, 0, 0, 0, 0, 0}), 1,
         "D,P,100,200,S"},
        {"?RPT:1,W", Framed(14, 0x0109, 0, {1, 0, 0, 0, 55, 0}), 1, "1/W/55"},
        {"?SPT:1,DT,D", Framed(16, 0x010A, 0, {1, 0, 1, 0, 1, 0, 9, 0}), 1, "1/DT,D/9"},
        {"?EIF", Framed(34, 0x0112, 0, {1, 2, 3, 4,  5,  6,  1, 0,  4,  3,  2,  1, 8,
                                        7, 6, 5, 12, 11, 10, 9, 16, 15, 14, 13, 1, 2}),
         1, "1,2,3,4,5,6,ON,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,513"},
        {"?EIF", Framed(34, 0x0112, 0, {1, 2, 3, 4, 5, 6, 2, 0}), 0, nullptr},
        {"?CDT:SGN", Framed(18, 0x0113, 0, Bytes{0, 0, '-', '1', '.', '2', '5'}), 1, "SGN,-1.25"},
        {"?CDT:SGN", Framed(18, 0x0113, 0, Bytes{1, 0, '-', '1'}), 0, nullptr},
        {"@?CCL", Framed(10, 0x1106, 0, {1, 0}), 1, "ON"},
        {"@?FAN", Framed(10, 0x1108, 0, {0, 0}), 1, "OFF"},
        {"@?CCL", Framed(10, 0x1106, 0, {2, 0}), 0, nullptr},
        {"@?TPR", Framed(20, 0x1102, 0, {1, 0, 10, 0, 20, 0, 30, 0, 5, 0, 61, 0}), 1,
         "e,10,20,30,5,61"},
        {"@?TPR", Framed(20, 0x1102, 0, {0, 0, 10, 0, 20, 0, 30, 0, 5, 0, 61, 0}), 1,
         "d,10,20,30,5,61"},
        {"@?PAT", Framed(16, 0x1104, 0, {1, 0, 10, 0, 20, 0, 30, 0}), 1, "e,10,20,30"},
        {"@?PAT", Framed(16, 0x1104, 0, {0, 0, 10, 0}), 1, "d"},
        {"@?PAT", Framed(16, 0x1104, 0, {3, 0}), 0, nullptr},
        {"GAN:5", Framed(8, 0x0005, 1, {}), 1, "BSY"},
        {"GAN:5", Framed(8, 0x0005, 128, {}), 1, "ERR000"},
        {"GAN:5", Framed(8, 0x0005, 130, {}), 1, "ERR002"},
        {"GAN:5", Framed(8, 0x0005, 134, {}), 1, "ERR006"},
        {"GAN:5", Framed(8, 0x0005, 135, {}), 1, "ERR007"},
        {"GAN:5", Framed(8, 0x0005, 136, {}), 1, "ERR008"},
        {"GAN:5", Framed(8, 0x0005, 137, {}), 1, "ERR009"},
        {"GAN:5", Framed(8, 0x0005, 2, {}), 0, nullptr},
        {"XYZ", Framed(8, 0x0005, 0, {}), 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // The default buffer of 64 is enough for the longest reply here, the 57 characters of
        // ?EIF.
        const Received r = Recv(c.command, c.answer);
        EXPECT_EQ(r.result, c.result);
        // With no expected text the buffer must be untouched, so a refused answer can't leave half
        // a reply behind.
        if (c.reply) EXPECT_EQ(r.reply, c.reply);
        else EXPECT_EQ(r.buffer[0], 'z');
    }
}

TEST_F(CmdLib, FramedFamilyOutsideInterfaceSixIsATypeWithoutCodec) {
    // The interface type is still 0 from the fixture, so selecting this type alone does not turn
    // on the framed commands.
    VornCmdSelectCamara(0x3000);
    int bytes, records;
    EXPECT_EQ(Size("GAN:5", &bytes, &records), 0);
    EXPECT_EQ(Size("?CIF:CPN", &bytes, &records), 1);
    // 15 bytes means the three five-byte records, not the 8-byte framed packet.
    EXPECT_EQ(bytes, 15);
}

// ---- one lock around the library's state -------------------------------------------------------

TEST_F(CmdLib, SelectionOnOneThreadAndConversionOnAnotherStayConsistent) {
    // Starts in the framed state so that the first conversions have something to convert.
    VornCmdSelectCamara(0x3000);
    VornSetCamInterfaceType(6);
    std::atomic<bool> stop{false};
    std::atomic<int> conversions{0};
    std::thread selector([&] {
        // Begins once the conversions run, so the two overlap however the threads are scheduled.
        while (conversions.load() == 0) std::this_thread::yield();
        // Odd passes select the framed type. The last, 1999, is odd, so the library ends in the
        // state it started in.
        for (int i = 0; i < 2000; ++i) {
            VornCmdSelectCamara(i % 2 ? 0x3000 : 0x101);  // frees and rebuilds the framed codec
            VornSetCamInterfaceType(6);
        }
        // Set after the last switch; this is what ends the converting loop below.
        stop = true;
    });
    const Bytes answer = Framed(10, 0x0105, 0, {7, 0});
    // The first pass always runs, because the selector can't set stop until a conversion has been
    // counted.
    while (!stop) {
        unsigned char out[40];
        const int sent = VornCmdGetCmdSend("GAN:5", 0, out, 8);
        // A refusal is correct while type 0x101 is selected, so only a success is checked: it must
        // be the complete packet, never a mix of two states.
        if (sent) {
            EXPECT_EQ(FromBytes(out, 8), (Bytes{8, 0, 0, 0, 5, 0, 5, 0}));
        }
        const Received r = Recv("?GAN", answer);
        // The same rule for decoding: 0 is allowed, but a success must give the right value.
        if (r.result) {
            EXPECT_EQ(r.reply, "7");
        }
        // The first increment releases the selector from its wait. Without it, both threads would
        // spin forever.
        ++conversions;
    }
    // The thread uses stop and conversions by reference, so it must end before they go out of
    // scope. The checks in the loop are EXPECTs for a related reason: an ASSERT would return early
    // and destroy a thread not yet joined, which terminates the program.
    selector.join();
}

}  // namespace
