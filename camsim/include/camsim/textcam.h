// The text camera: the part of a simulated camera that answers the ASCII command lines of the
// command channel. A line is a query ("?" + mnemonic, optionally ":" and key parameters) or a
// setting (mnemonic, ":" and the arguments separated by "," or "/"); a setting changes the
// camera's state and the matching query reads it back. Refused lines are answered "ERRnnn".
//
// Faults can be injected per mnemonic: silence (no reply, so the host times out), a reply
// delivered in pieces, a garbled or short reply, an error reply.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace camsim {

// How a camera type sends its trigger and pulse-output settings: one command for the whole
// record (TGM:mode,exposure,polarity,line time,terminal; EPM:mode,polarity,delay,width,terminal)
// or the split form (TGM:mode,polarity,terminal with TGM_EXP and OVC; EPM:mode,polarity with
// EPM_DEL and EPM_WID). The split TGM and TGM_EXP may leave the terminal empty ("TGM:INSH,P,"):
// the camera keeps the terminal it has.
enum class TriggerForm { Single, Split };

// One camera type. In the simulator's INI file a camera section describes it with the keys in
// brackets (the model is the section's "model" key).
struct TextCameraType {
    std::string model = "K4712";                      // model        answer of ?CIF:CPN
    std::string composition = "FFT,2P,HS,IMG,1,16B";  // text.com     answer of ?COM
    std::string pixelH = "4,1024,4";                  // text.pxf.h   H1,H2,H3
    std::string pixelV = "2,64,2";                    // text.pxf.v   V1,V2,V3
    std::string binning = "LPB/N&N";                  // text.bpf     answer of ?BPF
    TriggerForm triggerForm = TriggerForm::Single;    // text.trigger single | split
    std::string sensorCommand = "CCD";   // text.sensorcmd  mnemonic of the sensor-type command
    int sensorId = 0;                    // text.sensorid
    std::string storageCommand = "MDC";  // text.storagecmd mnemonic of the storage-line command
    std::string setReply = "OK";         // text.setreply   answer to a setting or an action
    bool usb = true;                     // ?USB is answered only on USB cameras
    // text.state.<query> presets any further state: "text.state.?gan = 12",
    // "text.state.?dac:1,2 = 1,2,+1.50".
    std::map<std::string, std::string> presets;
};

// The text camera type of a camera section: `keys` as the simulator keeps them (lower-case
// names), `model` its model key. Absent keys keep the defaults, except that every model answers
// ?COM with its camera type's composition (K51516, K20946, K21449, K21450, K22031 and K22032
// "FFT,4P,HS,LN,1,14B"; K51517 and K21683 "FFT,4P,HS,IMG,2,16B"; K21327, the K21372 models,
// K21684 and K21685 "FFT,4P,HS,LN,2,16B"; K4712, K4857 and K3158 the default), the models of the
// camera types with the split trigger and pulse-out commands (K51517, K21683, K21327, K21372,
// K21684, K21685 and their variants) take the split form and a sensor of their type's list
// (10, 10, 8, 12, 27, 14), K21684 and K21685 sample pulses within their short ranges
// (?SPTU 1,2,1,2,1,0), K21684 the readout selection of its 1 MHz (?SHF 1) and the K21372
// models the start value of their TG pulse width (?SSW:0 0/2,0, or 0/0,12 for K21372-01), and
// the InGaAs models (K51517, K21683, K21684, K21685) the 12-bit code 1638 (2.000 V) on outputs
// 1 to 4 of their bias and offset DACs 1 and 2 (?DAC:d,c d,c,1638); a bad number is ignored.
TextCameraType TextCameraTypeFromKeys(const std::map<std::string, std::string>& keys,
                                      const std::string& model);

// The product numbers of the cameras the text camera stands in for, each answering with the
// defaults of its model: the cameras of the documented camera types that talk in text lines
// (a camera identified only through a binary family's reply is not among them).
const std::vector<std::string>& TextCameraModels();

enum class TextFaultKind {
    None,
    Silence,  // nothing is answered; the host's reply timeout runs out
    Pieces,   // the reply is delivered in pieces (TextReply::pieces, with a pause between)
    Garbled,  // the reply's bytes are replaced by unprintable noise of the same length
    Short,    // the last token of the reply is dropped (a reply of one token becomes empty)
    Error,    // the reply is "ERR" and the fault's number, three digits
    NoEnd,    // the reply is sent without its CR LF, so it never ends
    Refused,  // the camera refuses the line: it changes nothing and answers as Error does
};

struct TextFault {
    TextFaultKind kind = TextFaultKind::None;
    int errorNumber = 0;               // Error: the number n of "ERRnnn"
    int pieceCount = 2;                // Pieces: how many pieces
    std::uint32_t pieceDelayMs = 100;  // Pieces: pause before each later piece
};

// What the camera sends back for one line: the pieces in order (one piece normally), each to be
// delivered after its delay. Every piece is raw bytes; the last one ends in CR LF unless the
// fault said otherwise. An empty reply (no pieces) is silence.
struct TextReply {
    struct Piece {
        std::string bytes;
        std::uint32_t delayMs = 0;
    };
    std::vector<Piece> pieces;
    std::string Joined() const;
};

// The fault key of the correction data block (InjectFault(kCorrectionBlockFault, ...)).
inline constexpr const char* kCorrectionBlockFault = "#BLOCK";

// Refusal numbers of the camera.
enum : int {
    kErrUnknownCommand = 1,  // mnemonic not known, or a form the command does not have
    kErrBadParameter = 2,    // wrong number of arguments or a value out of range
    kErrNoSuchItem = 3,      // a query for a key that holds nothing
};

struct TextCommand;

class TextCamera {
public:
    explicit TextCamera(TextCameraType type = {});

    // Handles one received line (without CR LF; case does not matter) and gives the reply
    // text without CR LF, or std::nullopt for silence. Faults that need framing control
    // (pieces, no end) are available only through Exchange.
    std::optional<std::string> HandleLine(std::string_view line);
    // Handles one line and gives the bytes to send back, faults applied.
    TextReply Exchange(std::string_view line);
    // A correction data block as the protocol hands it on: data lines each ended by CR.
    static bool IsCorrectionBlock(std::string_view text);
    // Takes a correction data block and gives the camera's one reply ("OK"; faults injected
    // for kCorrectionBlockFault apply). The block is kept for CorrectionBlocks.
    TextReply ExchangeBlock(std::string_view block);
    std::vector<std::string> CorrectionBlocks() const;

    // True when the line's mnemonic is one of this camera's commands (lines for the temperature
    // controller, "@...", and unknown mnemonics are left to other handlers of the simulator).
    bool Handles(std::string_view line) const;

    // Faults: for the next `times` lines whose mnemonic is `mnemonic` ("" matches every line;
    // the query and the setting of a mnemonic both match it), times < 0 for ever.
    void InjectFault(const std::string& mnemonic, const TextFault& fault, int times = 1);
    void ClearFaults();

    // State as the queries read it: key is the query line without "?" ("GAN", "DAC:1,2").
    // "WCP" copies the whole state into the camera's EEPROM and "RCP" copies it back.
    std::optional<std::string> State(const std::string& key) const;
    void SetState(const std::string& key, const std::string& value);
    // The whole state, by key.
    std::map<std::string, std::string> States() const;

    // The lines received, upper-cased, in order (at most kKeptLines, the newest: when the record
    // would outgrow its bound, its older half goes); and counts of the actions ACQ, MON, STP,
    // WCP, RCP and CRD.
    static constexpr std::size_t kKeptLines = 4096;
    std::vector<std::string> ReceivedLines() const;
    void ClearReceivedLines();
    int ActionCount(const std::string& mnemonic) const;
    bool Running() const;  // between ACQ/MON and STP

    const TextCameraType& Type() const { return type_; }

private:
    struct PendingFault {
        std::string mnemonic;
        TextFault fault;
        int times;
    };

    std::string Handle(const std::string& line, std::string& mnemonic);
    // The reply bytes of `reply` with `fault` (taken for the line's mnemonic) applied.
    TextReply Shape(std::string reply, const std::optional<TextFault>& fault);
    const TextCommand* Find(const std::string& mnemonic) const;
    std::optional<TextFault> TakeFault(const std::string& mnemonic);

    TextCameraType type_;
    mutable std::mutex mutex_;
    std::map<std::string, std::string> state_;
    std::map<std::string, std::string> stored_;  // the EEPROM's copy of state_ (WCP, RCP)
    std::vector<PendingFault> faults_;
    std::vector<std::string> received_;
    std::vector<std::string> blocks_;
    std::map<std::string, int> actions_;
    bool running_ = false;
};

class Camera;

// Puts a text camera behind a simulated camera's command channel (as its newest line handler;
// lines it does not handle go on to the older handlers). Every camera of the "text" protocol
// gets one from its section's keys when the simulator builds it. Replies in pieces are queued
// with the camera's reply delay plus the piece's pause (the simulator's clock decides when they
// become readable).
std::shared_ptr<TextCamera> AttachTextCamera(Camera& camera, const TextCameraType& type);
// The text camera behind a simulated camera; null when it has none.
std::shared_ptr<TextCamera> TextCameraOf(const Camera& camera);

}  // namespace camsim
