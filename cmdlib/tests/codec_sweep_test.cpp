// Every convertible row of every family table, sent to the simulated camera of its family
// (written from the wire layouts on its own) and its answer decoded: the two sides must agree
// on every command code, answer layout and count byte.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "codec_factory.h"
#include "codec_family.h"

namespace {

// Loads the simulated cameras from a shared library at run time and sends them what the family
// codecs encode. A row travels one path in both tests: sample command text, Encode into records,
// one exchange with the camera per record, then Decode of the answers with the same command text.
// The library is loaded once and shared by both tests, while a camera is created per family and
// destroyed after its table. Ready must hold before the function pointers are called.
struct Simulator {
    // Not closed again, because the three function pointers point into the library and are used
    // until the process ends.
    void* lib = nullptr;
    void* (*create)(const char*, const char*) = nullptr;
    // Takes the camera handle, the request and its length, then the answer buffer and its
    // capacity. The tests compare the returned count with the record size.
    int (*exchange)(void*, const unsigned char*, int, unsigned char*, int) = nullptr;
    void (*destroy)(void*) = nullptr;

    Simulator() {
        std::string dir;
        // A variable that is set but empty counts as unset, otherwise the path would become "/"
        // plus the library name.
        if (const char* d = std::getenv("VORN_PROGDIR"); d && *d) {
            dir = std::string(d) + "/";
        } else {
            char self[4096];
            // readlink adds no terminating zero, so the length it returns decides how much of the
            // buffer is used.
            const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
            // Keeps the path up to and including the last slash, so "/a/b/test" becomes "/a/b/".
            // If readlink fails, dir stays empty and dlopen searches its usual library paths for
            // the bare name.
            if (n > 0) dir.assign(self, static_cast<size_t>(n)), dir.erase(dir.rfind('/') + 1);
        }
        lib = dlopen((dir + "libvorncamsim.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        // The pointers stay null here, so a missing library shows up as Ready() being false and
        // not as a crash on the first call.
        if (!lib) return;
        create = reinterpret_cast<decltype(create)>(dlsym(lib, "vorn_bincam_create"));
        exchange = reinterpret_cast<decltype(exchange)>(dlsym(lib, "vorn_bincam_exchange"));
        destroy = reinterpret_cast<decltype(destroy)>(dlsym(lib, "vorn_bincam_destroy"));
    }
    bool Ready() const { return create && exchange && destroy; }
};

// The library is loaded on the first call, and later calls from either test get the same instance.
Simulator& Sim() {
    static Simulator sim;
    return sim;
}

// The command a row is tried with: its text and arguments of 1 (pixel-format queries name
// an axis), or nothing for the rows that take none.
std::string SampleCommand(const CommandTableRow& row, int pixelFormatKind) {
    // Comes before the numeric case, so a query that answers in the pixel-format kind gets an axis
    // whatever its request kind is.
    if (row.answerKind == pixelFormatKind) return row.text + ":H";
    // Six values cover the longest numeric layout, kind 10. Shorter kinds leave the surplus
    // unused, and 1 fits every field width.
    if (row.requestKind >= 1 && row.requestKind <= 14) return row.text + ":1:1:1:1:1:1";
    return row.text;
}

TEST(FamilySweep, EveryRowTalksToTheSimulatedCamera) {
    ASSERT_TRUE(Sim().Ready()) << "libvorncamsim.so with the binary cameras is needed";
    struct Family {
        int type;
        const char* protocol;
        const char* model;
        int pixelFormatKind;
    } families[] = {
        {0x1001, "bin1001", "K4390", 33},    {0x1002, "bin1002", "K5151", 33},
        {0x2001, "bin2001", "K0000", 33},    {0x2002, "bin2002", "K51516", 39},
        {0x20007, "bin20007", "K21327", 39}, {0x20008, "bin20007", "K21372", 39},
        {0x20006, "bin20006", "K51517", 39}, {0x20009, "bin20006", "K21684", 39},
    };
    for (const Family& f : families) {
        auto codec = CreateFamilyCodec(f.type);
        ASSERT_TRUE(codec);
        // The cast is unchecked and relies on the factory returning a CFamilyCodec. The size
        // serves both as request length and as the exact answer length expected.
        const int recordSize = static_cast<CFamilyCodec&>(*codec).RecordSize();
        // One camera serves the whole table, so each row meets whatever state the rows before it
        // left behind.
        void* camera = Sim().create(f.protocol, f.model);
        ASSERT_NE(camera, nullptr);
        int tried = 0;
        for (const CommandTableRow& row : codec->Table()) {
            const bool plain = row.requestKind >= 0 && row.requestKind <= 14;
            const bool identQuery =
                row.text[0] == '?' && row.requestKind >= 17 && row.requestKind <= 30;
            if (!plain && !identQuery)
                continue;  // family forms and identification writes: own tests
            const std::string command = SampleCommand(row, f.pixelFormatKind);
            const int records = codec->GetRecordCount(command);
            ASSERT_GT(records, 0) << command;
            // Encode fills caller-owned slots, so the vector is sized from GetRecordCount first; a
            // command may span several records.
            std::vector<CameraCommandPacket> slots(static_cast<size_t>(records),
                                                   CameraCommandPacket{});
            ASSERT_EQ(codec->Encode(command, slots.data(), records), 1)
                << std::hex << f.type << " " << command;
            std::vector<CameraCommandPacket> answers(slots.size(), CameraCommandPacket{});
            for (size_t r = 0; r < slots.size(); ++r) {
                unsigned char out[64];
                const int n =
                    Sim().exchange(camera, reinterpret_cast<const unsigned char*>(&slots[r]),
                                   recordSize, out, sizeof out);
                // Must precede the copy: it proves that recordSize bytes of out were really
                // written.
                ASSERT_EQ(n, recordSize) << std::hex << f.type << " " << command << " record " << r;
                std::memcpy(&answers[r], out, static_cast<size_t>(recordSize));
            }
            std::string reply;
            ASSERT_EQ(codec->Decode(answers.data(), records, command, reply), 1) << command;
            // Decode returns 1 even for a refusal and reports it in the reply text, so the return
            // value alone would hide it.
            EXPECT_NE(reply, "ERR000\r\n")
                << std::hex << f.type << " " << command << ": the camera refused it";
            EXPECT_NE(reply, "ERR001\r\n")
                << std::hex << f.type << " " << command << ": answer not understood";
            if (row.answerKind == 0) {
                EXPECT_EQ(reply, "ACK\r\n") << command;
            }
            ++tried;
        }
        // Keeps the test from passing on nothing if the kind filter skipped nearly every row.
        EXPECT_GT(tried, 40) << std::hex << f.type;
        Sim().destroy(camera);
    }
}

// The family-form settings with a sample of their arguments: the camera must take each.
TEST(FamilySweep, EveryFormSettingIsTakenByTheSimulatedCamera) {
    ASSERT_TRUE(Sim().Ready());
    // Tried from the top for each row; the first sample that Encode accepts is the one sent.
    const char* samples[] = {
        ":1:101",          ":LPB:F&N",      ":AB:1X",      ":H:0:1500:0", ":H:0:2080:0",
        ":EAEG:100:N:0:D", ":EAEG:100:N:5", ":EAEG:100:N", ":EAEG:N",     ":EAEG1:N",
        ":E:N:10:100",     ":E:N",          ":SGN:1.5",    ":ON",         ":100",
        ":1:2:3",          ":1:2",          ":1",          ":ACQ",        ""};
    struct Family {
        int type;
        const char* protocol;
    } families[] = {{0x1001, "bin1001"}, {0x1002, "bin1002"},   {0x2001, "bin2001"},
                    {0x2002, "bin2002"}, {0x20007, "bin20007"}, {0x20006, "bin20006"}};
    for (const Family& f : families) {
        auto codec = CreateFamilyCodec(f.type);
        const int recordSize = static_cast<CFamilyCodec&>(*codec).RecordSize();
        void* camera = Sim().create(f.protocol, "K0000");
        int tried = 0;
        for (const CommandTableRow& row : codec->Table()) {
            if (row.requestKind < 33) continue;
            CameraCommandPacket slot{};
            std::string command;
            for (const char* sample : samples) {
                // Cleared for each attempt, so bytes a refused sample may have written cannot end
                // up in the record that is sent.
                slot = CameraCommandPacket{};
                if (codec->Encode(row.text + sample, &slot, 1)) {
                    command = row.text + sample;
                    break;
                }
            }
            if (command.empty()) {
                // Only the pixel-format setting of the nine-byte families is refused whatever it
                // holds.
                EXPECT_TRUE(row.text == "PXF" && recordSize == 9)
                    << std::hex << f.type << " " << row.text;
                continue;
            }
            unsigned char out[64];
            ASSERT_EQ(Sim().exchange(camera, reinterpret_cast<const unsigned char*>(&slot),
                                     recordSize, out, sizeof out),
                      recordSize)
                << command;
            CameraCommandPacket answer{};
            std::memcpy(&answer, out, static_cast<size_t>(recordSize));
            std::string reply;
            ASSERT_EQ(codec->Decode(&answer, 1, command, reply), 1) << command;
            // Code 6 marks an accepted command; a refusal carries 21, which the shared decode
            // rules turn into ERR000.
            EXPECT_EQ(answer.code, 6) << std::hex << f.type << " " << command << " refused";
            EXPECT_NE(reply.substr(0, 3), "ERR") << std::hex << f.type << " " << command;
            ++tried;
        }
        EXPECT_GE(tried, 2) << std::hex << f.type;
        Sim().destroy(camera);
    }
}

}  // namespace
