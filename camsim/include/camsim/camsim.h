// The camera and driver simulator: USB camera drivers and PCI interface board drivers that
// answer the platform's device I/O control requests, with the cameras behind them.
//
// Attaching
//   A Simulator holds cameras built from CameraConfig values (or an INI file). Attach()
//   registers one plat::DeviceDriver that owns the cameras' device paths and registers each
//   board's COM port (a pseudo-terminal) with plat::RegisterComPort. Detach() stops every frame
//   writer, unregisters the driver and the COM ports; handles still open then fail their
//   requests with ERROR_GEN_FAILURE. The destructor detaches.
//
//   A program that only links libVornUSBDrv.so gets the simulator automatically: on the first
//   device call (open, enumeration, COM port) while no driver has ever been registered in the
//   process, the platform dlopens libvorncamsim.so (program folder first) and calls the
//   extern "C" function vorn_camsim_attach_default(), which builds a Simulator from the
//   environment (VORN_CAMSIM) and attaches it for the life of the process. VORN_CAMSIM=none
//   turns this off. A test that attaches its own Simulator (or registers any driver) first is
//   never overridden: the automatic attach is tried at most once and only while no driver was
//   ever registered.
//
// Configuration (INI file named by VORN_CAMSIM; unset: one default USB camera; empty: none)
//   Sections [usb0], [usb1], ... are USB cameras, [board0] to [board9] boards (the number is the
//   one in "\\.\brenhold_%d"). Numbers are decimal or 0x hexadecimal. Keys (defaults in
//   CameraConfig below): com, width, height, bytes_per_pixel, frame_period_ms, driver_version,
//   board_type, board_number, probe (nak|ack|none), frames (run|stall), skip_slots (a,b,...),
//   status.NAME = DriverStatus, fail.NAME = Windows error, protocol (default text), model,
//   noise (amplitude, 0 = none), measured_value (hundredths), max_memory (bytes), input_bits,
//   reply_delay_ms, channel (normal|silent|short|garbled). Every key is also kept verbatim in
//   CameraConfig::keys for extensions.
//   NAME is the request as the driver receives it, the control code's name without
//   "IOCTL_CAMERA_": INITIALIZE, TERMINATE, INQUIRY, SIO_SET_PARAMETER, SIO_GET_PARAMETER,
//   SIO_SEND, SIO_CLEAR_TX, SIO_RECV, SIO_CLEAR_RX, SIO_CHECK_BUFFER, SIO_ERROR_RESET,
//   SIO_GET_LINE_STATE, SIO_SET_LINE_STATE, IMG_ARM_ACQUIRE, IMG_ARM_MONITOR, IMG_BIND_BUFFER,
//   IMG_GET_LAST_FRAME, IMG_STOP, IMG_GET_FRAME_INDEX, IMG_GET_STATUS, IMG_SET_TRIGGER,
//   IMG_GET_VALUE, IMG_SOFT_START, SET_IMAGE_MODE, GET_IMAGE_MODE, GET_VERSION,
//   IMG_GET_TRIGGER, IMG_GET_MAX_MEMORY, IMG_ARM_SKIP_MONITOR (boards only; USB skip monitoring
//   arrives as IMG_ARM_MONITOR), ETC_SET_IO_SIGNAL, ETC_GET_IO_SIGNAL, SET_TIMEOUT, GET_TIMEOUT;
//   and OPEN for opening the device path (fail.OPEN only).
//   VORN_CAMSIM_LOG names a file to which one line is appended per open ("usb0 OPEN <path>"),
//   per request
//   ("usb0 REQ 0x0022000F INQUIRY in=<hex bytes>") and per command received on the command
//   channel ("usb0 CMD ?CIF:CPN" for a text line, "usb0 CMD hex=02 00 00 00 00" for bytes that
//   are not a text line, such as the probe or binary records).
//
// Driver behaviour
//   Records are read and written field by field, 32-bit little-endian. Replies start with the
//   DriverStatus. A request whose code the driver does not know fails as a platform call with
//   ERROR_INVALID_FUNCTION (as a real driver does for an unknown request); a reply area too
//   small for the reply fails with ERROR_INSUFFICIENT_BUFFER; a request record that is too
//   short is answered with DriverStatus -99. A board driver decodes its board codes; on
//   Windows 98/ME (plat::GetOsVersion at the time of the request: the 95/98/ME platform with
//   minor version 10 or 90) it expects board index x 0x400 added to every code, elsewhere
//   (Windows 95 included) none. On the whole 95/98/ME platform a board driver takes the event
//   values of arming records as OpenVxDHandle made them. The USB driver knows one monitor arming
//   code (IMG_ARM_MONITOR); a board also knows IMG_ARM_SKIP_MONITOR. GET_VERSION, SET_TIMEOUT and
//   GET_TIMEOUT are USB only; the serial parameter and line-state requests are boards only (USB
//   answers them with -99). Everything set (serial settings, timeouts, trigger, outputs, image
//   mode) is kept and answered back. A device path opens once at a time (a second open fails
//   with ERROR_SHARING_VIOLATION, as an unshared open does).
//   IMG_BIND_BUFFER has no reply record: without arming it fails with ERROR_GEN_FAILURE, while
//   bound with 170 (busy), with an area smaller than frame size x frames with
//   ERROR_INSUFFICIENT_BUFFER; status.IMG_BIND_BUFFER makes it return without taking the area
//   (no frames come). Arming while bound answers -34, a frame size <= 0 -31, no frames -32.
//
// Frames
//   Arming gives frame size S and frame count N (ring slots R for monitoring); last frame
//   number -1 and ring index -1 until the first frame. After IMG_BIND_BUFFER has returned, the
//   camera's writer thread writes one frame per frame_period_ms (0: as fast as it can).
//   Each frame's exposure begins half a period before the frame is written (with a period of
//   0, and under StepFrames unless BeginFrame came first, as it is written): the trigger event
//   (when given) is signalled then. So a frame's trigger event always comes before its end
//   event and apart from it, and apart from the previous frame's end event: the library clears
//   a pending end event whenever it takes the trigger event, and a driver that signalled both
//   at once would lose its frame reports. Acquisition writes frame k to buffer + k*S for
//   k = 0..N-1, sets the last frame number to k, signals the pulse event (when given) for each
//   frame, and signals the end event once after frame N-1 (never per frame: the library ends
//   its acquisition on the end event); then it writes nothing more. Monitoring (and skip
//   monitoring) writes frame f into slot f mod R, sets the ring index to that slot and the last
//   frame number to f, signals the pulse event when given and the end event for every frame,
//   endlessly. A slot listed in skip_slots is never written: its frame is lost
//   (no index change, no event) on every lap. IMG_STOP ends the writing before it returns
//   (nothing is written into the area afterwards); closing the handle does the same. Stops and
//   closes may come from any number of threads at once. The writer thread itself lives from
//   the first binding of an open handle until the handle is closed. A bound area larger than
//   max_memory is not taken: the last frame number reads -2 and nothing is written. On a board with
//   a trigger mode other than 0 the armed frames wait for IMG_SOFT_START (or
//   Camera::ExternalTrigger()). Pixel values: for pixel p of the frame (p = byte offset /
//   bytes_per_pixel) and frame number f (0 for the first frame after arming), value = (p + f) &
//   mask, mask 0xFF for one byte per pixel and 0xFFFF otherwise, stored little-endian in
//   bytes_per_pixel bytes (a trailing partial pixel holds the low bytes of its value). With noise =
//   a > 0, a pseudo-random value in 0..a (seeded by f) is added to each pixel, modulo mask + 1.
//
// Command channel
//   SIO_SEND bytes go to the camera; its reply bytes queue in the receive buffer that SIO_RECV
//   reads and SIO_CHECK_BUFFER counts. The probe, 5 bytes of value 0 arriving with no partial
//   line pending, is answered at once with the record 0x02 0x15 0x00 0x00 0x00 (probe = nak),
//   0x02 0x06 0x00 0x00 0x00 (ack), or nothing (none). The "text" protocol collects bytes up
//   to LF (a CR before it is dropped; a lone CR also ends a line) and offers each line, without
//   CR LF, to the camera's line handlers, newest first; the first that returns a value queues
//   that reply as given. Built in (asked last): "?CIF:CPN" -> "CPN/<model>" CR LF; any other
//   line -> "ERR000" CR LF. Other protocol kinds register themselves by name (ProtocolRegistrar)
//   and are chosen with the key protocol.
// -------------------------------------------------------------------------------------------
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace plat {
class Clock;
}

namespace camsim {

enum class Bus { Usb, Board };
enum class ProbeAnswer { Nak, Ack, None };
enum class FrameMode { Run, Stall };
// How the command channel delivers the camera's replies: as they are; not at all; only the
// first half of each reply; each reply with its bytes garbled (every byte XOR 0x5A, LF kept).
enum class ChannelFault { Normal, Silent, Short, Garbled };

struct CameraConfig {
    Bus bus = Bus::Usb;
    int index = 0;  // the N of [usbN] / [boardN]
    int com = 0;    // board with a serial port: the n of its "COMn" (0: none)
    std::uint32_t width = 1024;
    std::uint32_t height = 1;
    std::uint32_t bytesPerPixel = 2;
    std::uint32_t framePeriodMs = 10;
    std::uint32_t driverVersion = 0x0213;  // USB driver version word / board interface version
    std::int32_t boardType = 0;            // BoardTypeCode 0..3
    std::int32_t boardNumber = 0;
    ProbeAnswer probe = ProbeAnswer::Nak;
    FrameMode frames = FrameMode::Run;
    std::vector<std::uint32_t> skipSlots;
    std::map<std::string, std::int32_t> status;  // request NAME -> DriverStatus answered
    std::map<std::string, std::uint32_t> fail;   // request NAME -> Windows error of the call
    std::string protocol = "text";
    std::string model = "K4712";           // product number answered to "?CIF:CPN"
    std::uint32_t noise = 0;               // noise amplitude, 0 = deterministic frames
    std::int32_t measuredValue = 2500;     // IMG_GET_VALUE, hundredths
    std::uint64_t maxMemory = 256u << 20;  // IMG_GET_MAX_MEMORY and the largest area taken
    std::uint32_t inputBits = 0;           // ETC_GET_IO_SIGNAL input bits
    std::uint32_t replyDelayMs = 0;        // command replies become readable this much later
    ChannelFault channel = ChannelFault::Normal;
    std::map<std::string, std::string> keys;  // every INI key as read (lower-case names)

    // Applies one INI key (case-insensitive). False with *error set for a bad value of a key
    // listed above or an unknown request NAME; other keys are kept in `keys` only.
    bool Apply(const std::string& key, const std::string& value, std::string* error = nullptr);
    // "usb0", "board3": the INI section name.
    std::string Name() const;
    // The device path the driver answers: "\\?\usb#vid_ffff&pid_4712#usb<N>#{8e4fd20c-...}"
    // for USB, "\\.\brenhold_<N>" for a board. The vendor number ffff is no real maker's:
    // the simulator claims none, and a vendor number given to a simulated camera later defaults
    // to the same.
    std::string DevicePath() const;
};

// The default camera of a section that lists no keys.
CameraConfig DefaultCamera(Bus bus, int index);

// Parses an INI text into cameras, in section order. False with *error for a malformed file
// (unknown or repeated section, a line that is no key = value, a bad value); cameras is empty
// then.
bool ParseConfig(const std::string& iniText, std::vector<CameraConfig>* cameras,
                 std::string* error);

// The names of a control code as the drivers receive them: "INQUIRY", "IMG_STOP", ... for
// USB codes (RequestName(code, Bus::Usb)) and board codes (Bus::Board, without the 98/ME
// offset); empty for a code the driver does not know.
std::string RequestName(std::uint32_t code, Bus bus);

// Snapshot of what a camera's driver holds, for tests.
struct DriverState {
    bool open = false;
    bool initialized = false;
    std::int32_t sio[5] = {9600, 8, 0, 0, 0};  // baud, byte size, parity, stop bits, fifth
    std::int32_t lineState[2] = {0, 0};
    std::int32_t timeouts[2] = {0, 3000};
    std::int32_t trigger[5] = {0, 0, 1, 1, 0};  // mode, through, input, output, pulse
    std::uint32_t outputBits = 0;
    std::int32_t imageMode = 0;
    bool armed = false;
    bool monitor = false;
    bool bound = false;
    bool softStarted = false;
    std::uint32_t frameSize = 0;
    std::uint32_t frameCount = 0;  // frames (acquisition) or ring slots (monitoring)
    std::int32_t ringArgument = 0;
    std::int32_t lastFrame = -1;
    std::int32_t ringIndex = -1;
    std::uint64_t framesWritten = 0;  // since the last arming
    std::uint32_t endEvent = 0, triggerEvent = 0, pulseEvent = 0, eachFrame = 0;
};

class Camera;

// A line handler: the received ASCII line without CR LF; a returned text is queued as the
// reply exactly as given (include the CR LF or LF the camera sends).
using LineHandler = std::function<std::optional<std::string>(const std::string& line)>;

// A command protocol kind: receives the raw command-channel bytes the camera gets and queues
// reply bytes with Camera::QueueReply. One object per camera; calls are serialised by the
// camera.
class Protocol {
public:
    virtual ~Protocol() = default;
    virtual void OnBytes(Camera& camera, const std::uint8_t* data, std::size_t size) = 0;
    // Forget a partial command (the channel was cleared).
    virtual void Reset() {}
};
using ProtocolFactory = std::function<std::unique_ptr<Protocol>(Camera&)>;

// Registers a protocol kind by name at static-initialisation time:
//   static camsim::ProtocolRegistrar reg("bin5", [](camsim::Camera&) { return ...; });
struct ProtocolRegistrar {
    ProtocolRegistrar(const std::string& name, ProtocolFactory factory);
};
std::vector<std::string> ProtocolNames();

// Runs for every camera a Simulator creates (after its configuration and built-in handlers),
// so other camsim files can add their command sets (line handlers) to the models they know:
//   static camsim::CameraSetupRegistrar reg([](camsim::Camera& c) { if (c.Config().model ==
//       "K51517") c.AddLineHandler(...); });
struct CameraSetupRegistrar {
    explicit CameraSetupRegistrar(std::function<void(Camera&)> setup);
};

class Camera {
public:
    ~Camera();
    Camera(const Camera&) = delete;
    Camera& operator=(const Camera&) = delete;

    const CameraConfig& Config() const;
    DriverState State() const;

    // Command channel. Handlers added later are asked first.
    void AddLineHandler(LineHandler handler);
    // Queues reply bytes from the camera (subject to the channel fault and reply delay).
    void QueueReply(const std::string& bytes);
    // What a camera keeps of its command channel is bounded, so that a camera polled for days
    // holds its memory flat: at most kKeptBytes bytes and kKeptLines lines, the newest ones
    // (when a record would outgrow its bound, its older half goes).
    static constexpr std::size_t kKeptBytes = 65536;
    static constexpr std::size_t kKeptLines = 4096;
    // The bytes the camera has received on its command channel, in order.
    std::string ReceivedBytes() const;
    // The text lines the camera has received (without CR LF), in order.
    std::vector<std::string> ReceivedLines() const;
    // Forgets what was received so far (a long run that never reads it keeps its memory).
    void ClearReceived();
    void SetChannelFault(ChannelFault fault);
    void SetReplyDelayMs(std::uint32_t ms);
    void SetProbeAnswer(ProbeAnswer answer);
    // Holds sent bytes in the driver's transmit buffer (SIO_CHECK_BUFFER counts them,
    // SIO_CLEAR_TX drops them) until the hold is released, which delivers them to the camera.
    // Without a hold the transmit buffer empties as soon as bytes are sent.
    void SetTransmitHold(bool hold);
    // Queues the configured answer to the probe (for protocol kinds that see it themselves).
    void AnswerProbe();
    // Offers a received text line to the line handlers (for protocol kinds that frame text).
    void HandleLine(const std::string& line);

    // Driver faults, by request NAME (see above): answer that DriverStatus, or fail the
    // platform call with that Windows error (the next `times` calls only, when times > 0).
    // ClearFaults() removes both kinds.
    void SetStatus(const std::string& name, std::int32_t driverStatus);
    void SetFail(const std::string& name, std::uint32_t windowsError, int times = 0);
    void ClearFaults();

    // Frames. Stall stops automatic frames; StepFrames(n) writes up to n frames now on the
    // calling thread (as the writer would, events included) and returns how many it wrote. A
    // lost frame (skipped slot) that BeginFrame began ends the step: the frame after it begins
    // apart from its write, at the next BeginFrame.
    void SetFrameMode(FrameMode mode);
    std::uint32_t StepFrames(std::uint32_t n);
    void SetSkipSlots(std::vector<std::uint32_t> slots);
    void SetNoise(std::uint32_t amplitude);
    void SetFramePeriodMs(std::uint32_t ms);
    // The area bound by IMG_BIND_BUFFER is reported as not taken (last frame -2).
    void SetMemoryFailure(bool fail);
    // Begins the next frame's exposure ahead of its write, as the writer does half a frame
    // period before each frame: its trigger event comes now, its end event when StepFrames
    // writes it (without a second trigger). False when no frame is due or it has begun.
    bool BeginFrame();
    // Board trigger mode waiting for a start: starts the armed frames as SOFT_START does.
    void ExternalTrigger();
    void SetMeasuredValue(std::int32_t hundredths);
    void SetInputBits(std::uint32_t bits);
    // Blocks until at least n frames were written since arming or timeoutMs passed (real
    // time; for frame periods of 0 or a few ms). True when they were.
    bool WaitFramesWritten(std::uint64_t n, std::uint32_t timeoutMs);

    // The expected value of pixel p of frame f (without noise), as documented above.
    static std::uint32_t PixelValue(std::uint64_t p, std::uint64_t f, std::uint32_t bytesPerPixel);

    struct Impl;
    explicit Camera(std::unique_ptr<Impl> impl);
    Impl& impl() { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

class Simulator {
public:
    Simulator();
    explicit Simulator(const std::vector<CameraConfig>& cameras);
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // From the INI file that VORN_CAMSIM names (unset: one USB camera, model K20946; "none" or a
    // missing/malformed file: no camera, with *error set for a malformed one).
    static std::unique_ptr<Simulator> FromEnvironment(std::string* error = nullptr);
    static std::unique_ptr<Simulator> FromIniFile(const std::string& path,
                                                  std::string* error = nullptr);

    // Adds a camera (before or after Attach; a camera added while attached is present at once).
    Camera& AddCamera(const CameraConfig& config);
    // Unplugs a camera: it leaves enumeration; its open handles fail with ERROR_GEN_FAILURE.
    void RemoveCamera(const std::string& name);
    Camera* Find(const std::string& name);  // "usb0", "board3"
    std::vector<Camera*> Cameras();

    void Attach();
    void Detach();
    bool Attached() const;

    // Log of requests and commands (same lines as VORN_CAMSIM_LOG): the newest kLogLines lines
    // stay in memory; the file, when set (the environment's by default), gets every line
    // appended as well.
    static constexpr std::size_t kLogLines = 4096;
    std::vector<std::string> Log() const;
    void ClearLog();
    void SetLogFile(const std::string& path);

    // Clock for reply delays (default plat::SystemClock()).
    void SetClock(plat::Clock* clock);

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace camsim

// Called by the platform through dlsym on first device use (see above). Returns the number of
// cameras attached, or -1 when the configuration file could not be read.
extern "C" int vorn_camsim_attach_default(void);
