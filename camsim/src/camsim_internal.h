// Internals shared by the simulator's source files.
#pragma once

#include "camsim/camsim.h"
#include "plat/win.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <span>
#include <thread>

namespace camsim {

// The log and clock every camera of one simulator shares.
struct Shared {
    std::mutex mutex;
    std::deque<std::string> lines;
    std::FILE* file = nullptr;
    plat::Clock* clock = nullptr;

    ~Shared();
    void Write(const std::string& line);
    std::uint64_t NowMs();
    void SleepMs(std::uint32_t ms);
};

std::string HexBytes(const void* data, std::size_t size);

// Where a reply goes: the driver's receive buffer or the board's COM port.
enum class Sink { Driver, ComPort };

struct PtyPortState;

// A board's COM port: a pseudo-terminal whose other side is the camera's command channel
// (simulator.cpp).
class PtyPort {
public:
    explicit PtyPort(Camera::Impl* camera);
    ~PtyPort();
    const std::string& Path() const;

private:
    std::unique_ptr<PtyPortState> s_;
};

struct Camera::Impl {
    Impl(const CameraConfig& config, std::shared_ptr<Shared> shared);
    ~Impl();

    // Requests from the platform (DeviceFile::Control).
    bool Control(std::uint32_t code, const void* in, std::uint32_t inLen, void* out,
                 std::uint32_t outLen, std::uint32_t* returned, std::uint32_t* error);
    bool TryOpen(std::uint32_t* error);  // exclusive open
    void Close();                        // the handle was closed
    // Unplugged (removed or detached): the writer stops, requests fail.
    void SetPresent(bool present);

    // Command channel: bytes that arrived from `sink`, and due replies for it.
    void ChannelBytes(const std::uint8_t* data, std::size_t size, Sink sink);
    std::string TakeDueReplies(Sink sink, std::size_t max);
    std::size_t DueReplyCount(Sink sink);
    // Waits on the simulator's clock up to timeoutMs for a driver reply to become due; false
    // when none did.
    bool WaitForReply(std::int32_t timeoutMs);

    // Frames.
    // Ends the writing into the bound memory (IMG_STOP); the writer thread waits for the next
    // binding.
    void StopWriter(std::unique_lock<std::mutex>& lock);
    // Ends the writer thread (the handle was closed or the camera unplugged).
    void EndWriterThread(std::unique_lock<std::mutex>& lock);
    bool WriteNextFrame(std::unique_lock<std::mutex>& lock);  // false: nothing to write
    // The slot of the next frame; false when that frame is lost (a skipped slot) or, for an
    // acquisition, when all frames are written.
    bool NextSlot(std::uint32_t* slot) const;
    // The next frame's exposure begins: its trigger event is signalled. False when no frame is
    // due or it has begun already.
    bool BeginNextFrame();
    void WriterLoop(std::uint64_t generation);  // runs while its generation is current
    void Signal(std::uint32_t eventValue);
    void BuildPattern();

    Camera* owner = nullptr;
    CameraConfig cfg;
    std::shared_ptr<Shared> shared;

    // Driver state, guarded by mutex.
    mutable std::mutex mutex;
    std::condition_variable cv;
    DriverState st;
    bool present = true;
    std::map<std::string, std::int32_t> status;
    std::map<std::string, std::uint32_t> fail;
    std::map<std::string, int> failTimes;  // calls left to fail; a name not listed fails always
    std::uint8_t* buffer = nullptr;
    std::size_t bufferLen = 0;
    bool memoryTaken = false;
    bool memoryFailure = false;
    bool waitingStart = false;
    bool acquireDone = false;
    bool writing = false;
    std::uint64_t binding = 0;           // counts IMG_BIND_BUFFER requests that took the memory
    std::uint64_t writerGeneration = 0;  // each writer thread's start and end begin a new one
    std::uint64_t frameNo = 0;           // frames since arming, lost ones included
    // The frame-done signal: frames whose bytes are all written (frame number + 1), stored with
    // release ordering after the bytes and read with acquire ordering by the requests that name
    // a finished frame.
    std::atomic<std::uint64_t> framesDone{0};
    bool nextBegun = false;  // frame frameNo has begun (its trigger event was signalled)
    std::vector<std::uint8_t> pattern;
    std::uint32_t patternPeriod = 0;  // pixels
    std::thread writer;

    // Command channel, guarded by channelMutex (recursive: handlers may queue replies).
    std::recursive_mutex channelMutex;
    struct Pending {
        std::string bytes;
        std::uint64_t readyAt;
        Sink sink;
    };
    std::deque<Pending> pending;
    std::string ready;     // readable bytes of the driver's receive buffer
    std::string transmit;  // sent bytes held back from the camera (SetTransmitHold)
    bool transmitHold = false;
    std::string received;
    std::vector<std::string> lines;
    std::vector<LineHandler> handlers;
    std::unique_ptr<Protocol> protocol;
    Sink currentSink = Sink::Driver;
    ChannelFault channelFault = ChannelFault::Normal;
    std::uint32_t replyDelayMs = 0;
    ProbeAnswer probe = ProbeAnswer::Nak;

    std::unique_ptr<PtyPort> pty;
};

// Protocol registry.
std::unique_ptr<Protocol> MakeProtocol(const std::string& name, Camera& camera);
bool ProtocolKnown(const std::string& name);
void RunSetupHooks(Camera& camera);

// Control codes.
struct RequestInfo {
    const char* name;
    std::uint32_t usbFunction;    // 0: not a USB request
    std::uint32_t boardFunction;  // 0: not a board request
};
std::span<const RequestInfo> Requests();
constexpr std::uint32_t Code(std::uint32_t function) { return 0x220000u + function * 4u + 3u; }

}  // namespace camsim
