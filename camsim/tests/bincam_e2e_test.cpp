// End to end: text commands become records in the command library (loaded by name, as the
// application loads it), go through the device access library's command channel to a
// simulated binary camera record by record, and its answers come back as reply text.
#include <dlfcn.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "camsim/bincam.h"
#include "camsim/camsim.h"

namespace {

// TearDown passes this with null paths to end the connection.
constexpr int kConnectNone = 0;
constexpr int kConnectUsb = 3;

// The entry points a client binds by name.
struct Libraries {
    // Neither handle is closed, so the entry points bound below stay valid until the process ends.
    void* cmd = nullptr;
    void* drv = nullptr;
    int (*Initialize)() = nullptr;
    int (*Select)(int) = nullptr;
    int (*GetCameraType)() = nullptr;
    int (*SearchCamType)(const char*, int) = nullptr;
    int (*GetBinCmdSize)(const char*, int, int*, int*) = nullptr;
    int (*GetCmdSend)(const char*, int, void*, int) = nullptr;
    int (*GetCmdRecv)(const char*, int, const void*, int, char*, int) = nullptr;
    int (*GetSensorCount)(int*) = nullptr;
    int (*GetSensorInfo)(int, int*, char*, int, char*, int, int*, int*, int*) = nullptr;
    int (*GetTriggerCount)(int*) = nullptr;
    int (*GetTriggerName)(int, int, char*, int) = nullptr;
    int (*GetCmdCOM)(char*, int) = nullptr;
    int (*Connect)(int, const char*, const char*) = nullptr;
    int (*SioSend)(const void*, int) = nullptr;
    int (*SioRecv)(void*, int) = nullptr;
    int (*SioClear)(int) = nullptr;
    int (*SioErrorReset)() = nullptr;
    int (*CheckConnect)() = nullptr;
    // Stays empty when both libraries and all the names were found; SetUp refuses to run a test
    // otherwise.
    std::string error;

    // The pointer type is taken from the member it fills. dlsym checks the name alone, so each
    // signature above must be kept equal to the library's by hand. A missing name is added to the
    // error instead of stopping, so one run reports all of them.
    template <typename F>
    void Bind(void* lib, F*& f, const char* name) {
        f = reinterpret_cast<F*>(dlsym(lib, name));
        if (!f) error += std::string(" missing ") + name;
    }

    Libraries() {
        // The program folder: VORN_PROGDIR, else the folder of this test program (every library
        // and program of the build lands in one folder).
        std::string base;
        if (const char* dir = std::getenv("VORN_PROGDIR"); dir && *dir) {
            base = std::string(dir) + "/";
        } else {
            char self[4096];
            // readlink writes no terminating zero, so the length it returns is used to build the
            // string.
            const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
            if (n > 0) {
                base.assign(self, static_cast<size_t>(n));
                // Cuts behind the last slash and keeps it, so "/a/b/test" becomes "/a/b/". If
                // readlink failed, base stays empty and dlopen gets a bare file name, which it
                // looks up in the loader's search path.
                base.erase(base.rfind('/') + 1);
            }
        }
        // RTLD_NOW resolves the function references at load, so an unresolved one fails here and
        // not in the middle of a test. RTLD_LOCAL keeps each library's symbols out of the other's
        // lookup.
        cmd = dlopen((base + "libVornUSBCmd.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        drv = dlopen((base + "libVornUSBDrv.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        // Returning before the first Bind leaves all the entry points null, which is why TearDown
        // checks Connect before it calls it.
        if (!cmd || !drv) {
            error = "cannot load the libraries from '" + base + "'";
            return;
        }
        Bind(cmd, Initialize, "VornCmdInitialize");
        Bind(cmd, Select, "VornCmdSelectCamara");
        Bind(cmd, GetCameraType, "VornCmdGetCameraType");
        Bind(cmd, SearchCamType, "VornCmdSearchCamType");
        Bind(cmd, GetBinCmdSize, "VornCmdGetBinCmdSize");
        Bind(cmd, GetCmdSend, "VornCmdGetCmdSend");
        Bind(cmd, GetCmdRecv, "VornCmdGetCmdRecv");
        Bind(cmd, GetSensorCount, "VornCmdGetSensorCount");
        Bind(cmd, GetSensorInfo, "VornCmdGetSensorInfo");
        Bind(cmd, GetTriggerCount, "VornCmdGetTriggerCount");
        Bind(cmd, GetTriggerName, "VornCmdGetTriggerName");
        Bind(cmd, GetCmdCOM, "VornCmdGetCmdCOM");
        Bind(drv, Connect, "VornConnectDevice");
        Bind(drv, SioSend, "VornSioSendData");
        Bind(drv, SioRecv, "VornSioRecvData");
        Bind(drv, SioClear, "VornSioClearBuffer");
        Bind(drv, SioErrorReset, "VornSioErrorReset");
        Bind(drv, CheckConnect, "VornCheckConnect");
    }
};

Libraries& Libs() {
    static Libraries libs;  // loaded once for the process, never unloaded
    return libs;
}

class BinaryCameraEndToEnd : public ::testing::Test {
protected:
    // A fatal failure here makes the test framework skip the test body, but TearDown still runs.
    void SetUp() override { ASSERT_TRUE(Libs().error.empty()) << Libs().error; }
    // Disconnects first and destroys the simulator afterwards, so the device library lets go of
    // the camera while it still exists. It can run twice in a row: ConnectionCheck calls it by
    // hand between two cameras, and the framework calls it again at the end.
    void TearDown() override {
        if (Libs().Connect) Libs().Connect(kConnectNone, nullptr, nullptr);
        sim_.reset();
    }

    // A simulated USB camera of the protocol kind, connected through the device library.
    camsim::BinaryCamera& Start(const std::string& protocol, const std::string& model,
                                const std::string& moreKeys = "") {
        // moreKeys is appended to the [usb0] section as it stands, so each key in it needs its own
        // line end.
        std::vector<camsim::CameraConfig> cameras;
        std::string error;
        EXPECT_TRUE(camsim::ParseConfig(
            "[usb0]\nprotocol=" + protocol + "\nmodel=" + model + "\n" + moreKeys, &cameras,
            &error))
            << error;
        sim_ = std::make_unique<camsim::Simulator>(cameras);
        // The simulator must be attached before Connect, which opens the camera by its device
        // path.
        sim_->Attach();
        camsim::Camera* cam = sim_->Find("usb0");
        EXPECT_EQ(Libs().Connect(kConnectUsb, cameras[0].DevicePath().c_str(), nullptr), 1);
        Libs().Initialize();
        // The reference points into the simulator that sim_ owns and is valid until TearDown. The
        // protocol must be one of the binary ones, because a text camera has no binary engine to
        // return.
        return *camsim::FindBinaryCamera(*cam);
    }

    // One command as the device object runs it on a binary camera: size, records, one record
    // out and one answer back each, reply text without CR LF. "<size>" / "<send>" when the
    // library refuses the command, "<no answer>" when a record gets no whole answer.
    std::string Run(const std::string& command) {
        Libraries& l = Libs();
        int bytes = 0, records = 0;
        if (!l.GetBinCmdSize(command.c_str(), static_cast<int>(command.size()), &bytes, &records) ||
            bytes <= 0 || records <= 0)
            return "<size>";
        std::vector<unsigned char> send(static_cast<size_t>(bytes));
        if (!l.GetCmdSend(command.c_str(), static_cast<int>(command.size()), send.data(), bytes))
            return "<send>";
        // The library reports the total and the number of records, and the records are equally
        // long. A product number read as three 5-byte records gives 15 / 3 = 5.
        const int recordSize = bytes / records;
        // Filled with zeros, so that a record left unanswered is decoded as zeros.
        std::vector<unsigned char> answers(static_cast<size_t>(bytes), 0);
        for (int r = 0; r < records; ++r) {
            // Both clears and the error reset run before each record, so that bytes or an error
            // left by one exchange are not taken for the answer to the next.
            l.SioClear(0);
            l.SioClear(1);
            l.SioErrorReset();
            if (l.SioSend(send.data() + r * recordSize, recordSize) != 1) return "<send failed>";
            // Larger than a record on purpose: a camera with 9-byte records answers a 5-byte
            // request with nine bytes.
            unsigned char in[1024];
            const int n = l.SioRecv(in, sizeof in);
            // Whatever exceeds the record size is dropped. For the product number asked with
            // 5-byte records, the four bytes cut from a 9-byte answer are padding.
            if (n >= recordSize) {
                std::memcpy(answers.data() + r * recordSize, in, static_cast<size_t>(recordSize));
            } else if (command.rfind("?CIF:CPN", 0) != 0) {
                return "<no answer>";  // the product number alone is decoded from what came
            }
        }
        char reply[1024];
        if (!l.GetCmdRecv(command.c_str(), static_cast<int>(command.size()), answers.data(), bytes,
                          reply, sizeof reply))
            return "<recv>";
        // strnlen bounds the text even if the reply fills the buffer without a terminating zero.
        std::string text(reply, strnlen(reply, sizeof reply));
        std::string clean;
        for (char c : text)
            if (c != '\r' && c != '\n') clean += c;
        return clean;
    }

    // Reads the product number as the device object does before the type is known, selects
    // the type it names and checks it.
    void Identify(const char* expectedReply, int expectedType) {
        // Type 0 stands for a camera not yet identified; the product number query has to work in
        // that state because the type is derived from its answer.
        Libs().Select(0);
        const std::string reply = Run("?CIF:CPN\r\n");
        EXPECT_EQ(reply, expectedReply);
        // "CPN/K4390" gives "K4390". Without a slash, find returns npos and npos + 1 is 0, so the
        // whole reply is looked up and shows in the failure message.
        const std::string model = reply.substr(reply.find('/') + 1);
        const int type = Libs().SearchCamType(model.c_str(), static_cast<int>(model.size()));
        // A non-fatal check, so the type found is still selected and the later steps run and
        // report their own results.
        EXPECT_EQ(type, expectedType) << model;
        Libs().Select(type);
    }

    struct Step {
        const char* command;
        const char* reply;
    };
    // The steps run in order on one camera, so a query depends on the settings above it. A failed
    // step does not stop the rest.
    void Steps(std::initializer_list<Step> steps) {
        for (const Step& s : steps) EXPECT_EQ(Run(s.command), s.reply) << s.command;
    }

    std::unique_ptr<camsim::Simulator> sim_;
};

TEST_F(BinaryCameraEndToEnd, Family1001) {
    Start("bin1001", "K4390");
    Identify("CPN/K4390", 0x1001);
    // The last three steps show the two places of refusal. The library knows a size for EPM but
    // will not build its record, while ?XYZ and MDC already fail at the size. BCG keeps a value
    // per register, so register 4 still reads zeros after register 3 was set. The serial number is
    // also readable in parts: CSN1 gives the leading "07XY" of "07XY00042".
    Steps({
        {"DRV:7", "ACK"},
        {"?DRV", "7"},
        {"TGM:EAEG:100:N:0:D", "ACK"},
        {"?TGM", "EAEG,100,N,0,D"},
        {"TGM:EALV:250:P:0:S", "ACK"},
        {"?TGM", "EALV,250,N,0,S"},
        {"BCG:3:101", "ACK"},
        {"?BCG:3", "3/00000000101"},
        {"?BCG:4", "4/00000000000"},
        {"CCD:1", "ACK"},
        {"?PXF:H", "H/0,1700,0"},
        {"?PXF:V", "V/0,1200,0"},
        {"BPF:AB:2X", "ACK"},
        {"?BPF", "AB/2X"},
        {"?CIF:CSN", "CSN/12AB34567"},
        {"CIF:CSN,07XY00042", "ACK"},
        {"?CIF:CSN", "CSN/07XY00042"},
        {"?CIF:CSN1", "CSN1/07XY"},
        {"CIF:CPN1,K1234", "ACK"},
        {"?CIF:CPN1", "CPN1/K1234"},
        {"?CIF:CFV", "CFV/V1.23C_V4.56F"},
        {"CIF:CFV2,V7.89F", "ACK"},
        {"?CIF:CFV2", "CFV2/V7.89F"},
        {"EPM:1", "<send>"},
        {"?XYZ", "<size>"},
        {"MDC:1", "<size>"},
    });
}

TEST_F(BinaryCameraEndToEnd, Family1002) {
    Start("bin1002", "K5151");
    Identify("CPN/K5151", 0x1002);
    // TGM is sent without its last two fields, and the reply supplies them as 0 and S. 513 is
    // 0x0201, so VCF needs two bytes, and exchanging them would read back as 258.
    Steps({
        {"MDC:3", "ACK"},
        {"?MDC", "3"},
        {"TGM:EALV:100:P", "ACK"},
        {"?TGM", "EALV,100,P,0,S"},
        {"BPF:LPB:F&N", "ACK"},
        {"?BPF", "LPB/F&N"},
        {"CCD:1", "ACK"},
        {"?PXF:V", "V/0,70,0"},
        {"VCF:513", "ACK"},
        {"?VCF", "513"},
        // The user-version row reads even its setting's answer as a version.
        {"CIF:CUV,V2.34U", "CFV/V0.00U"},
        {"?CIF:CUV", "CFV/V2.34U"},
    });
}

TEST_F(BinaryCameraEndToEnd, Family2001) {
    camsim::BinaryCamera& cam = Start("bin2001", "K0000");
    // Code 179 is 0xB3, and these bytes are what @TMP reports below. Two-byte values are stored
    // low byte first: FA 00 is 250, 2C 01 is 300, 05 00 is 5, and the last byte is 1.
    cam.SetReadOnly(179, {0xFA, 0x00, 0x2C, 0x01, 0x05, 0x00, 0x01});
    // The type is selected directly here, without going through the product number.
    Libs().Select(0x2001);
    // A one-digit prefix number is padded to two digits, so CSN1 set to 9Z reads back as 09Z.
    Steps({
        {"TGM:1:2:100:5", "ACK"},
        {"?TGM", "1,2,100,5"},
        {"EPM:1:2:3:400", "ACK"},
        {"?EPM", "1,2,3,400"},
        {"RPT:3:4", "ACK"},
        {"?RPT", "3,4"},
        {"@TCR:2", "ACK"},
        {"@TMP", "250,300,5,1"},
        {"CIF:CSN2:34567", "ACK"},
        {"?CIF:CSN2", "CSN2/34567"},
        {"CIF:CSN1:9Z", "ACK"},
        {"?CIF:CSN1", "CSN1/09Z"},
        {"CCD:4", "ACK"},
        {"?PXF:V", "V/0,256,0"},
        {"?PXF:H", "H/0,2068,0"},
        {"?FPV", "ACK"},
    });
}

TEST_F(BinaryCameraEndToEnd, Family2002) {
    Start("bin2002", "K51516");
    Identify("CPN/K51516", 0x2002);
    // CDT replies carry a sign and two decimals, so 1.999 comes back rounded as +2.00. The last
    // step is refused while the library builds the record, which means nothing of it reaches the
    // camera.
    Steps({
        {"TGM:EAEG:100:N:5", "ACK"},
        {"?TGM", "EAEG,100,N,5,S"},
        {"EPM:E:N:10:100", "ACK"},
        {"?EPM", "E,N,10,100,S"},
        {"LED:TEST:3", "ACK"},
        {"?LED", "TEST/3"},
        {"CDT:SGN:-1.25", "ACK"},
        {"?CDT:SGN", "SGN/-1.25"},
        {"CDT:SGN:1.999", "ACK"},
        {"?CDT:SGN", "SGN/+2.00"},
        {"ACQ", "ACK"},
        {"CMD:STP", "ACK"},
        {"SPC:2:101", "ACK"},
        {"?SPC:2", "2/00000000101"},
        {"CIF:CSN:12AB34567", "ACK"},
        {"?CIF:CSN", "CSN/12AB34567"},
        {"PLT:1", "ACK"},
        {"?PLT", "1"},
        {"BPF:LPB:F&N", "ACK"},
        {"?BPF", "LPB/F&N"},
        {"CCD:4", "ACK"},
        {"?PXF:H", "H/0,1044,0"},
        {"TGM:INSH:16384:N:0", "<send>"},
    });
}

TEST_F(BinaryCameraEndToEnd, Family20007) {
    Start("bin20007", "K21372-01X");
    // The protocol key picks the record family, but the type comes from the product number, so a
    // bin20007 camera can be identified as 0x20014.
    Identify("CPN/K21372-01X", 0x20014);
    // The values are picked by size. OFS takes both -5 and 200, which do not fit together in one
    // signed byte, and the exposure of 70000 exceeds the 65535 of two bytes. IIC returns its bytes
    // directly instead of ACK, with the two left out read as 0.
    Steps({
        {"OFS:-5", "ACK"},
        {"?OFS", "-5"},
        {"OFS:200", "ACK"},
        {"?OFS", "200"},
        {"TGM:EALV:N", "ACK"},
        {"?TGM", "EALV,N"},
        {"EPM:A:P", "ACK"},
        {"?EPM", "A,P"},
        {"TGM_EXP:70000", "ACK"},
        {"?TGM_EXP", "70000"},
        {"EPM_DEL:12", "ACK"},
        {"?EPM_DEL", "12"},
        {"SSW:1:2:3", "ACK"},
        {"?SSW:1", "1/2,3"},
        {"DAC:1:2:1000", "ACK"},
        {"?DAC:1:2", "1,2,1000"},
        {"LED:ON", "ACK"},
        {"?LED", "ON"},
        {"IIC:1:2:3", "1,2,3,0,0"},
        {"CIF:CSN:07XY00042", "ACK"},
        {"?CIF:CSN", "CSN/07XY00042"},
        {"?PXF:H", "H/0,2068,0"},
    });
}

TEST_F(BinaryCameraEndToEnd, Family20006) {
    Start("bin20006", "K21684");
    Identify("CPN/K21684", 0x20009);
    // MDC at 300 needs more than one byte, and OAS must keep its sign. No CCD step comes first, so
    // ?PXF:H reports the sensor that belongs to the model. SSW works for 0x20014 but has no size
    // for this type.
    Steps({
        {"TGM:EAEG3:N", "ACK"},
        {"?TGM", "EAEG3,N"},
        {"OAS:1:-5", "ACK"},
        {"?OAS:1", "-5"},
        {"MDC:300", "ACK"},
        {"?MDC", "300"},
        {"TGM_EXP:6", "ACK"},
        {"?TGM_EXP", "6"},
        {"?PXF:H", "H/0,256,0"},
        {"SSW:1:2:3", "<size>"},
    });
}

// The device library's connection check (five zero bytes) and a command around it.
TEST_F(BinaryCameraEndToEnd, ConnectionCheck) {
    Start("bin20007", "K21327");
    EXPECT_EQ(Libs().CheckConnect(), 1);
    Libs().Select(0x20007);
    EXPECT_EQ(Run("?TGM"), "INSH,P");
    // Checked again after a command, so an exchange that left the channel in disorder would show
    // here.
    EXPECT_EQ(Libs().CheckConnect(), 1);
    // Ends the first connection and simulator before Start builds another camera under the same
    // name, usb0.
    TearDown();
    Start("bin20007", "K21327", "probe=none\n");
    // With probe=none the five zero bytes get no answer, yet the command below still does. A
    // failed check therefore does not mean that commands fail.
    EXPECT_EQ(Libs().CheckConnect(), 0);
    Libs().Select(0x20007);
    EXPECT_EQ(Run("?CCD"), "8");
}

// The lists the application builds its bars from, for the type the camera named.
TEST_F(BinaryCameraEndToEnd, ListsOfTheIdentifiedType) {
    Start("bin20006", "K21684");
    Identify("CPN/K21684", 0x20009);
    int count = 0;
    ASSERT_EQ(Libs().GetSensorCount(&count), 1);
    EXPECT_EQ(count, 8);
    int id = 0, width = 0, height = 0, value = 0;
    char model[32], label[32];
    // The list position and the sensor id are different numbers: position 4 holds id 30, and the
    // label begins with the position.
    ASSERT_EQ(Libs().GetSensorInfo(4, &id, model, sizeof model, label, sizeof label, &width,
                                   &height, &value),
              1);
    EXPECT_EQ(id, 30);
    EXPECT_STREQ(model, "Eval(562 x 1)");
    EXPECT_STREQ(label, "4 - 562 x 1");
    EXPECT_EQ(width, 562);
    EXPECT_EQ(value, 1);
    ASSERT_EQ(Libs().GetTriggerCount(&count), 1);
    EXPECT_EQ(count, 7);
    char name[32];
    // The name has to match the one the command takes: Family20006 sends TGM:EAEG3 to this type.
    ASSERT_EQ(Libs().GetTriggerName(1, 3, name, sizeof name), 1);
    EXPECT_STREQ(name, "EAEG3");
    char com[64];
    ASSERT_EQ(Libs().GetCmdCOM(com, sizeof com), 1);
    EXPECT_STREQ(com, "FFT,4P,HS,LN,2,16B");
    // The camera's sensor id reads back through the pixel-format query of the same type.
    EXPECT_EQ(Run("?CCD"), "26");
}

TEST_F(BinaryCameraEndToEnd, CameraFaultsBecomeReplies) {
    camsim::BinaryCamera& cam = Start("bin2002", "K51516");
    Libs().Select(0x2002);
    ASSERT_EQ(Run("TGM:EAEG:100:N:5"), "ACK");
    // 0x8A is the query that belongs to the setting code 0x0A, with the top bit added. Each
    // SetFault on it replaces the one before. A refusal becomes ERR000 and a wrong count ERR001,
    // while missing and short answers both stop in Run for want of a whole record.
    cam.SetFault(0x8A, camsim::BinFault::Nak);
    EXPECT_EQ(Run("?TGM"), "ERR000");
    cam.SetFault(0x8A, camsim::BinFault::WrongCount);
    EXPECT_EQ(Run("?TGM"), "ERR001");
    cam.SetFault(0x8A, camsim::BinFault::Missing);
    EXPECT_EQ(Run("?TGM"), "<no answer>");
    cam.SetFault(0x8A, camsim::BinFault::Short);
    EXPECT_EQ(Run("?TGM"), "<no answer>");
    // This faults the setting code, and the Short fault on the query stays active as well until
    // ClearFaults, so the stored value can be read back only after that.
    cam.SetFault(0x0A, camsim::BinFault::Nak);
    EXPECT_EQ(Run("TGM:INSH:1:P:0"), "ERR000");
    cam.ClearFaults();
    EXPECT_EQ(Run("?TGM"), "EAEG,100,N,5,S");  // the refused setting changed nothing
    // The product number without its third record is still read from what came.
    cam.SetFault(0xFB, camsim::BinFault::Missing);
    // The third record carries the end of a suffix. Its zeros in the answer buffer read as none,
    // and K51516 has none, so the number comes out whole.
    Libs().Select(0);
    EXPECT_EQ(Run("?CIF:CPN"), "CPN/K51516");
    // A serial number whose number record is refused is reported as refused, not as "ACK".
    Libs().Select(0x2002);
    // A serial number goes out as a prefix record and a number record, 0x76. The prefix is
    // accepted here, so the reply must take both answers into account.
    cam.SetFault(0x76, camsim::BinFault::Nak);
    EXPECT_EQ(Run("CIF:CSN:07XY00042"), "ERR000");
    cam.ClearFaults();
    EXPECT_EQ(Run("CIF:CSN:00042"), "ACK");  // no prefix: its empty record is not judged
    EXPECT_EQ(Run("?CIF:CSN2"), "CSN2/00042");
}

}  // namespace
