// Simulated cameras that take binary command records instead of ASCII lines.
//
// Each family is a protocol kind (INI key protocol): "bin1001", "bin1002", "bin2001",
// "bin2002", "bin20007", "bin20006" and "usbcam". The first two take 5-byte records, the others
// 9-byte records. A record is: count byte (meaningful bytes, 2..record size), command code,
// parameters (16-bit values little-endian). A request is answered when its record is complete,
// or at the end of the transfer once its count bytes are there: so a 5-byte record reaches a
// 9-byte camera as well (the product number is read that way before the family is known).
// The parameters are the record's bytes after the code, beyond the count byte too (the LED
// test value sits there).
//
// Answers are whole records of the family's size: ACK (status 6) for a setting or an action,
// the value layout with its count byte for a query, NAK (status 21) for a code the family does
// not know, a count byte below 2 (the all-zero record) or above the record size. In a simulated
// camera, a transfer of exactly 5 zero bytes (the connection check) gets the camera's
// configured probe answer instead (probe = nak, the default, is the same NAK record).
//
// The camera keeps every setting per command code (and per index for the indexed settings:
// register values, DAC channels, ...) and answers the matching query with it. A setting never
// made answers zeros, except the gain (1) and the vertical clock count (10) of every family but
// "usbcam", and on the cameras of the two newest families ("bin20007", "bin20006"), which start
// with more of the values a camera of the kind works with: exposure 1000, pulse width and OVC
// 10, line rate 100, signal gain +1.25, FPH 1000 kHz, capacitance 4, every DAC output 2 (whole
// volts) except outputs 1 to 4 of DACs 1 and 2 of the InGaAs cameras (bin20006), which hold the
// 12-bit code 1638 (2.000 V), the TG pulse width of the K21372 models (as the text camera's) and
// K21684's 1 MHz readout. It holds the identification (product number from the model key, serial
// number, firmware versions, user version, sensor id), which the identification commands read
// and write.
//
// "usbcam" is the camera that the camera control library speaks to: every command code of its
// protocol (the settings store their bytes and answer ACK, each query answers the bytes of its
// setting in the same layout from byte 2, 115 to 117 are actions, 13 keeps the measurement's
// start (2) and stop (0)), the identification queries, read-only 141 (clock), 150 (transfer
// rate, 1) and 166; its connection check is 9 zero bytes (the probe answer). On a usbcam
// camera SIO_RECV waits for a reply that is due within the driver's command time-out (the
// value set by SET_TIMEOUT, 3000 ms at first; time on the simulator's clock) and answers
// DriverStatus -11 without data when none comes.
//
// INI keys of a binary camera's section, beside protocol and model (the product number, as
// "K21372-01X"): serial ("12AB34567"), firmware ("V1.23C_V4.56F"), sensor_id (number), and
// bin_fault.CODE = nak | missing | short | wrong_count (CODE decimal or 0x hexadecimal).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace camsim {

class Camera;

enum class BinFamily { F1001, F1002, F2001, F2002, F20007, F20006, Usbcam };

// A fault injected for one command code.
enum class BinFault {
    None,
    Nak,         // answer NAK
    Missing,     // answer nothing
    Short,       // answer only the first 3 bytes of the record
    WrongCount,  // answer with a count byte that is not the layout's
};

// The binary-record engine of one simulated camera. Usable on its own (Exchange) or as the
// command protocol of a camsim::Camera; every operation may be called from any thread.
class BinaryCamera {
public:
    BinaryCamera(BinFamily family, const std::string& model);

    BinFamily Family() const { return family_; }
    int RecordSize() const;

    // Feeds one transfer of command-channel bytes and returns the answer bytes it produced.
    std::vector<std::uint8_t> Exchange(const std::uint8_t* data, std::size_t size);
    std::vector<std::uint8_t> Exchange(const std::vector<std::uint8_t>& data) {
        return Exchange(data.data(), data.size());
    }
    // Forgets a partly received request (the channel was cleared).
    void Reset();
    // No partly received request is waiting.
    bool Idle() const;

    // Identification. Product number as "K21372-01X"; serial as "12AB34567"; firmware
    // versions as "V1.23C" / "V4.56F"; the user version as "V1.23U".
    void SetProductNumber(const std::string& text);
    void SetSerialNumber(const std::string& text);
    void SetFirmwareVersions(const std::string& c, const std::string& f);
    void SetSensorId(int id);
    int SensorId() const;

    // The stored parameter bytes of a setting code (bytes 2.. of its last request after the
    // index bytes), or empty when it was never set. index: the index bytes of an indexed code.
    std::vector<std::uint8_t> Stored(int code, const std::vector<std::uint8_t>& index = {}) const;
    // Every value the camera holds, by value store and index bytes.
    using ValueMap = std::map<std::pair<int, std::vector<std::uint8_t>>, std::vector<std::uint8_t>>;
    ValueMap Values() const;
    // Sets the value a read-only query (temperatures, status words) answers.
    void SetReadOnly(int queryCode, const std::vector<std::uint8_t>& bytes);

    // Lets another part of the simulator answer one command code (the on-board bus, the
    // cooling electronics, ...): the handler gets the request record as received (count byte
    // first, `size` bytes) and returns the answer record (count byte, status, parameters; the
    // engine pads it to the record size), or nothing for a NAK. Injected faults still apply.
    // An empty handler gives the code back to the family's own handling.
    using CodeHandler = std::function<std::optional<std::vector<std::uint8_t>>(
        const std::uint8_t* record, std::size_t size)>;
    void SetCodeHandler(int code, CodeHandler handler);

    void SetFault(int code, BinFault fault);
    void ClearFaults();

    // The request records processed, as received (meaningful bytes only), in order: at most
    // kKeptRequests, the newest (when the record would outgrow its bound, its older half goes).
    static constexpr std::size_t kKeptRequests = 4096;
    std::vector<std::vector<std::uint8_t>> Requests() const;

    // How a code is handled; public for the family tables.
    enum class Op : std::uint8_t { Action, Set, Get, Echo };
    struct CodeDef {
        std::uint8_t code;
        Op op;
        int store;            // value store this code writes or reads
        std::uint8_t keyLen;  // leading parameter bytes that index the value
        bool echoKey;         // a query answer repeats the index bytes before the value
        std::uint8_t answerCount;
    };

private:
    void Handle(const std::uint8_t* record, std::size_t size, std::vector<std::uint8_t>& out);
    void Answer(std::vector<std::uint8_t>& out, int code, std::vector<std::uint8_t> record);
    void KeepRequest(std::vector<std::uint8_t> request);
    const CodeDef* Find(int code) const;

    BinFamily family_;
    std::vector<CodeDef> codes_;
    ValueMap values_;
    std::map<int, BinFault> faults_;
    std::map<int, CodeHandler> handlers_;
    std::vector<std::uint8_t> pending_;
    std::size_t skip_ = 0;
    int sensorStore_ = 7;
    std::vector<std::vector<std::uint8_t>> requests_;
    // The camera's channel and the test's thread both reach the engine; handlers may call back.
    mutable std::recursive_mutex mutex_;
};

// Family of a protocol name ("bin2002"), false for another name.
bool BinFamilyFromProtocol(const std::string& protocol, BinFamily* family);

// The binary engine behind a simulated camera whose protocol is a binary family, else null.
BinaryCamera* FindBinaryCamera(Camera& camera);

// Every camera the simulator stands in for: each text camera model, then each model of a
// binary-record family as the camera of that family it also is ("K51517 bin20006"). No product
// number the records carry identifies a camera of family 0x2001.
std::vector<std::string> EveryModelAndProtocol();
// The keys of a camera named as EveryModelAndProtocol names it: `model`, and `protocol` after
// a blank.
std::map<std::string, std::string> KeysOfModelAndProtocol(const std::string& modelAndProtocol);

}  // namespace camsim

// The same engine through a C interface, for programs that load libvorncamsim.so by name:
// vorn_bincam_create(protocol, model) (null for an unknown protocol), vorn_bincam_exchange
// (one transfer in; the answer bytes out, cut to outSize; their number, -1 for bad arguments)
// and vorn_bincam_destroy.
extern "C" {
void* vorn_bincam_create(const char* protocol, const char* model);
int vorn_bincam_exchange(void* camera, const unsigned char* data, int size, unsigned char* out,
                         int outSize);
void vorn_bincam_destroy(void* camera);
}
