// One simulated camera: its driver's requests, its command channel and its frame writer.
#include "camsim_internal.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string_view>

namespace camsim {

namespace {

// Assembles a little-endian value byte by byte, so the offset need not be aligned and the host's
// byte order does not matter. Bytes FE FF FF FF give -2. The caller must have checked that offset
// + 4 lies within the record; Control does so through RequestSize.
std::int32_t Get32(const void* base, std::size_t offset) {
    const auto* p = static_cast<const std::uint8_t*>(base) + offset;
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
        static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24);
}

// Counterpart of Get32. The wide parameter takes signed and unsigned fields alike and keeps only
// the low 32 bits, so -1 is stored as FF FF FF FF.
void Put32(void* base, std::size_t offset, std::int64_t value) {
    auto* p = static_cast<std::uint8_t*>(base) + offset;
    const auto v = static_cast<std::uint32_t>(value);
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

// Byte size, parity and stop bits travel as 8-bit values widened with sign.
std::int32_t LowByte(std::int32_t v) { return static_cast<std::int8_t>(v & 0xFF); }

// Windows error for a second IMG_BIND_BUFFER while a buffer is still bound.
constexpr std::uint32_t kErrorBusy = 170;

// Sizes of the reply and request records by request name. Constant data, so that a request made
// while the process exits (a library's unload stopping its camera) never meets a destroyed table.
struct RecordSize {
    std::string_view name;
    std::uint32_t size;
};

// A reply begins with a 4-byte driver status, and the sizes here include it: IMG_GET_LAST_FRAME is
// status plus one value, 8 bytes. SIO_RECV lists only its fixed part, since the received bytes
// follow it. Names that are absent get 4, the status alone.
constexpr RecordSize kReplySizes[] = {
    {"SIO_GET_PARAMETER", 24},  {"SIO_RECV", 4},           {"SIO_CHECK_BUFFER", 20},
    {"SIO_GET_LINE_STATE", 24}, {"IMG_GET_LAST_FRAME", 8}, {"IMG_GET_FRAME_INDEX", 8},
    {"IMG_GET_TRIGGER", 24},    {"IMG_GET_VALUE", 12},     {"GET_IMAGE_MODE", 8},
    {"GET_VERSION", 8},         {"IMG_GET_MAX_MEMORY", 8}, {"ETC_GET_IO_SIGNAL", 12},
    {"GET_TIMEOUT", 12},        {"IMG_BIND_BUFFER", 0},
};

// The least input each request must bring, which lets Control read its fields with Get32 without
// further checks. IMG_ARM_ACQUIRE has two sizes and four event fields, 24 bytes; the monitor forms
// have one more argument before the events, 28 bytes.
constexpr RecordSize kRequestSizes[] = {
    {"SIO_SET_PARAMETER", 20}, {"SIO_SET_LINE_STATE", 8},    {"IMG_ARM_ACQUIRE", 24},
    {"IMG_ARM_MONITOR", 28},   {"IMG_ARM_SKIP_MONITOR", 28}, {"IMG_SET_TRIGGER", 20},
    {"SET_IMAGE_MODE", 4},     {"ETC_SET_IO_SIGNAL", 4},     {"SET_TIMEOUT", 8},
};

std::uint32_t SizeOf(std::span<const RecordSize> table, std::string_view name,
                     std::uint32_t otherwise) {
    for (const RecordSize& r : table)
        if (r.name == name) return r.size;
    return otherwise;
}

// INQUIRY is the one reply whose size depends on the bus: the board form has three more 32-bit
// fields after the first 16 bytes.
std::uint32_t ReplySize(const std::string& name, Bus bus) {
    if (name == "INQUIRY") return bus == Bus::Usb ? 16 : 28;
    return SizeOf(kReplySizes, name, 4);
}

// Zero means that the request needs no input, and Control then skips its length check.
std::uint32_t RequestSize(const std::string& name) { return SizeOf(kRequestSizes, name, 0); }

bool KnownBaud(std::int32_t baud) {
    static constexpr std::int32_t bauds[] = {110,   300,    600,    1200,   2400,
                                             4800,  9600,   14400,  19200,  38400,
                                             57600, 115200, 230400, 460800, 921600};
    return std::find(std::begin(bauds), std::end(bauds), baud) != std::end(bauds);
}

// Mask of a pixel's value, and one less than the pattern's period. Pixels wider than two bytes
// still carry a 16-bit value in their first two bytes.
std::uint32_t PixelMask(std::uint32_t bpp) { return bpp == 1 ? 0xFFu : 0xFFFFu; }

}  // namespace

// ---------------------------------------------------------------------------------------------

Camera::Impl::Impl(const CameraConfig& config, std::shared_ptr<Shared> sh)
    : cfg(config), shared(std::move(sh)) {
    // The fault settings are copied into live members that the setters change later, so
    // ClearFaults also removes the statuses and failures that came with the configuration, while
    // cfg keeps them.
    status = cfg.status;
    fail = cfg.fail;
    channelFault = cfg.channel;
    replyDelayMs = cfg.replyDelayMs;
    probe = cfg.probe;
    memoryFailure = false;
}

// The writer thread uses this object, so it must be stopped and joined before the members go away.
Camera::Impl::~Impl() {
    pty.reset();
    std::unique_lock lock(mutex);
    StopWriter(lock);
    EndWriterThread(lock);
}

// Takes the device for one user at a time. The checks run in a fixed order: an absent camera is
// reported before a failure set for "OPEN", and that before a sharing violation. The attempt is
// logged even when it is refused.
bool Camera::Impl::TryOpen(std::uint32_t* error) {
    shared->Write(cfg.Name() + " OPEN " + cfg.DevicePath());
    std::lock_guard lock(mutex);
    if (!present) {
        *error = plat::ERROR_FILE_NOT_FOUND;
        return false;
    }
    if (auto it = fail.find("OPEN"); it != fail.end()) {
        *error = it->second;
        return false;
    }
    if (st.open) {
        *error = plat::ERROR_SHARING_VIOLATION;
        return false;
    }
    st.open = true;
    return true;
}

// Stops and joins the writer before clearing the state, so that no frame is still going into the
// caller's memory when the handle is gone. Trigger, timeouts and serial settings are not reset
// here and outlast the handle.
void Camera::Impl::Close() {
    std::unique_lock lock(mutex);
    StopWriter(lock);
    EndWriterThread(lock);
    st.bound = false;
    st.armed = false;
    buffer = nullptr;
    st.open = false;
    st.initialized = false;
}

// Unplugging ends a running acquisition as Close does but leaves st.open alone: the holder still
// has a handle, its requests fail with ERROR_GEN_FAILURE, and it must close the handle before the
// camera can be opened again.
void Camera::Impl::SetPresent(bool p) {
    std::unique_lock lock(mutex);
    if (!p) {
        StopWriter(lock);
        EndWriterThread(lock);
        st.bound = false;
        st.armed = false;
        buffer = nullptr;
    }
    present = p;
}

// Needs the mutex held through lock. The wait releases it, which lets WriteNextFrame take it
// again, see that the buffer is unbound and clear writing.
void Camera::Impl::StopWriter(std::unique_lock<std::mutex>& lock) {
    // Unbound, nothing more is written; once the frame in hand is done, the caller's memory is
    // free again. Any number of threads may stop at once.
    st.bound = false;
    cv.notify_all();
    cv.wait(lock, [&] { return !writing; });
}

void Camera::Impl::EndWriterThread(std::unique_lock<std::mutex>& lock) {
    // A new generation ends the thread for good: nothing undoes it, so any number of threads
    // may end it at once. The first one joins it.
    ++writerGeneration;
    cv.notify_all();
    if (writer.joinable()) {
        // The thread object is moved out under the mutex, so a second caller finds writer not
        // joinable and does not join it too. The mutex must be free during the join, because
        // WriterLoop needs it to notice the new generation and return.
        std::thread t = std::move(writer);
        lock.unlock();
        t.join();
        lock.lock();
    }
}

// Zero stands for "no event given" in the arm request, so it is ignored here and callers need not
// test for it.
void Camera::Impl::Signal(std::uint32_t value) {
    if (value == 0) return;
    plat::Handle h = value;
    // A Windows 98/ME board driver receives the values OpenVxDHandle made; a plain handle
    // there is not an event it can signal.
    if (cfg.bus == Bus::Board &&
        plat::GetOsVersion().platformId == plat::VER_PLATFORM_WIN32_WINDOWS) {
        h = plat::VxdHandleToEvent(value);
        if (h == 0) return;
    }
    plat::SetEvent(h);
}

// Prepares the pixel values once per binding, so that a frame costs one memcpy. The buffer is one
// full period longer than a frame, because FillFrame starts reading up to period - 1 pixels in. A
// frame of 307200 one-byte pixels needs 307200 + 256 bytes.
void Camera::Impl::BuildPattern() {
    const std::uint32_t bpp = cfg.bytesPerPixel;
    const std::uint32_t mask = PixelMask(bpp);
    const std::size_t size = st.frameSize + static_cast<std::size_t>(mask + 1) * bpp;
    // The content depends only on the frame size and the pixel size, so a new binding with the
    // same layout keeps the old pattern.
    if (pattern.size() == size && patternPeriod == mask + 1) return;
    pattern.assign(size, 0);
    // One period of values, then copies of it: the pattern repeats every mask + 1 pixels.
    const std::size_t period = static_cast<std::size_t>(mask + 1) * bpp;
    for (std::size_t p = 0; p <= mask; ++p) {
        std::uint8_t* d = pattern.data() + p * bpp;
        // Only the low two bytes of a pixel get the value, low byte first; further bytes stay at
        // the zero set by assign.
        for (std::uint32_t b = 0; b < bpp && b < 2; ++b)
            d[b] = static_cast<std::uint8_t>(p >> (8 * b));
    }
    // Each pass copies what is already there, so the filled part doubles: 256, 512, 1024 bytes and
    // so on. Since n is at most done, source and target do not overlap.
    for (std::size_t done = period; done < size;) {
        const std::size_t n = std::min(done, size - done);
        std::memcpy(pattern.data() + done, pattern.data(), n);
        done += n;
    }
    patternPeriod = mask + 1;
}

#if defined(__SANITIZE_THREAD__)
extern "C" void AnnotateIgnoreWritesBegin(const char* file, int line);
extern "C" void AnnotateIgnoreWritesEnd(const char* file, int line);
#endif

// The frame's bytes are the device's writes into the bound memory, made from outside the
// program as a camera's transfer would be: ThreadSanitizer does not take them for the program's
// own stores. A slot that the writer laps while a slow reader still copies it is torn, as on a
// camera; the reader learns of each frame only through the frame-done signal below.
template <class Write>
static void DeviceWrite(Write&& write) {
#if defined(__SANITIZE_THREAD__)
    AnnotateIgnoreWritesBegin(__FILE__, __LINE__);
    write();
    AnnotateIgnoreWritesEnd(__FILE__, __LINE__);
#else
    write();
#endif
}

// Writes frame f so that pixel p holds (p + f) masked to the pixel's value range, the same formula
// as Camera::PixelValue. Starting the copy f pixels into the pattern does this: with one-byte
// pixels, frame 258 starts at pixel 2 and reads 2, 3, 4 and so on.
static void FillFrame(std::uint8_t* dst, std::size_t size, std::uint64_t f,
                      const std::vector<std::uint8_t>& pattern, std::uint32_t period,
                      std::uint32_t bpp, std::uint32_t noise) {
    const std::size_t shift = static_cast<std::size_t>(f % period) * bpp;
    std::memcpy(dst, pattern.data() + shift, size);
    if (noise == 0) return;
    const std::uint32_t mask = PixelMask(bpp);
    // The noise is seeded from the frame number alone, so the same frame number with the same
    // amplitude gives the same bytes on each run.
    std::uint64_t x = f * 0x9E3779B97F4A7C15ull + 0x2545F4914F6CDD1Dull;
    const std::size_t pixels = size / bpp;
    const std::uint32_t vb = bpp == 1 ? 1 : 2;  // bytes that carry the value
    for (std::size_t p = 0; p < pixels; ++p) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        std::uint8_t* d = dst + p * bpp;
        std::uint32_t v = d[0] | (vb == 2 ? static_cast<std::uint32_t>(d[1]) << 8 : 0u);
        // Adds 0 to noise to the value and wraps at the mask: with one-byte pixels, 254 plus 3
        // becomes 1. With noise on, a pixel therefore no longer has to equal PixelValue.
        v = (v + static_cast<std::uint32_t>(x % (noise + 1u))) & mask;
        d[0] = static_cast<std::uint8_t>(v);
        if (vb == 2) d[1] = static_cast<std::uint8_t>(v >> 8);
    }
}

// Says where the next frame goes and whether it will be written. An acquisition fills slots 0 to
// frameCount - 1 once and ignores skipSlots; a monitor goes round the ring by frame number, and
// false there means that the frame is lost.
bool Camera::Impl::NextSlot(std::uint32_t* slot) const {
    if (!st.monitor) {
        if (st.framesWritten >= st.frameCount) return false;
        *slot = static_cast<std::uint32_t>(st.framesWritten);
        return true;
    }
    *slot = static_cast<std::uint32_t>(frameNo % st.frameCount);
    return std::find(cfg.skipSlots.begin(), cfg.skipSlots.end(), *slot) == cfg.skipSlots.end();
}

// Starts the exposure of the next frame, apart from its writing. It returns false when there is
// nothing to begin: unbound, finished, still waiting for a start, or already begun. nextBegun then
// keeps WriteNextFrame from signalling the trigger event a second time. The caller holds the
// mutex.
bool Camera::Impl::BeginNextFrame() {
    if (!st.bound || !memoryTaken || acquireDone || waitingStart || nextBegun) return false;
    if (!st.monitor && st.framesWritten >= st.frameCount) return false;
    nextBegun = true;
    std::uint32_t slot = 0;
    if (NextSlot(&slot)) Signal(st.triggerEvent);  // a lost frame gives no event at all
    return true;
}

// Writes one frame and moves the counters on. It is entered and left with the mutex held but
// releases it during the fill, so state read before may have changed afterwards. True means that
// the frame number advanced, which includes a lost frame; callers that need written frames compare
// st.framesWritten.
bool Camera::Impl::WriteNextFrame(std::unique_lock<std::mutex>& lock) {
    if (!st.bound || !memoryTaken || acquireDone || writing) return false;
    const std::size_t size = st.frameSize;
    const std::uint64_t f = frameNo;
    std::uint32_t slot;
    if (!st.monitor) {
        if (st.framesWritten >= st.frameCount) {
            acquireDone = true;
            return false;
        }
        slot = static_cast<std::uint32_t>(st.framesWritten);
    } else {
        slot = static_cast<std::uint32_t>(f % st.frameCount);
        if (std::find(cfg.skipSlots.begin(), cfg.skipSlots.end(), slot) != cfg.skipSlots.end()) {
            ++frameNo;  // this slot is never written: the frame is lost
            nextBegun = false;
            return true;
        }
    }
    if (!nextBegun) {  // no exposure time: the frame begins as it is written
        nextBegun = true;
        Signal(st.triggerEvent);
    }
    std::uint8_t* dst = buffer + static_cast<std::size_t>(slot) * size;
    // Copied while the mutex is held, because SetNoise may change the setting during the unlocked
    // fill.
    const std::uint32_t noise = cfg.noise;
    // Marks the buffer as in use while the mutex is free: StopWriter waits for this flag to clear
    // before the caller gets the memory back, and a second WriteNextFrame refuses to start.
    writing = true;
    lock.unlock();
    DeviceWrite([&] { FillFrame(dst, size, f, pattern, patternPeriod, cfg.bytesPerPixel, noise); });
    // Frame done: published with release ordering before the index, the last frame number and
    // the end event tell of it; whoever learns of it through them acquires the whole frame.
    framesDone.store(f + 1, std::memory_order_release);
    lock.lock();
    writing = false;
    if (!st.bound) {  // stopped while this frame was written: it does not count
        cv.notify_all();
        return false;
    }
    ++frameNo;
    ++st.framesWritten;
    nextBegun = false;
    // A monitor reports the running frame number, an acquisition the slot. In a ring of 4, frame 6
    // goes to slot 2, giving lastFrame 6 and ringIndex 2.
    st.lastFrame = st.monitor ? static_cast<std::int32_t>(f) : static_cast<std::int32_t>(slot);
    st.ringIndex = static_cast<std::int32_t>(slot);
    Signal(st.pulseEvent);
    // An acquisition signals the end event once, after its last frame; a monitor signals it after
    // each written frame. The counters are updated first, and the mutex is still held, so a thread
    // woken by the event reads the new values.
    if (!st.monitor) {
        if (st.framesWritten >= st.frameCount) {
            acquireDone = true;
            Signal(st.endEvent);
        }
    } else {
        Signal(st.endEvent);
    }
    // Wakes WaitFramesWritten, and StopWriter or StepFrames waiting for writing to clear.
    cv.notify_all();
    return true;
}

// Body of the writer thread. Each turn looks at the state afresh, then waits, begins a frame or
// writes one, and it ends when writerGeneration no longer matches its own. With a period of 100 ms
// started at time 0, the trigger event comes at 50 and the frame at 100.
void Camera::Impl::WriterLoop(std::uint64_t generation) {
    using clock = std::chrono::steady_clock;
    std::unique_lock lock(mutex);
    auto period = std::chrono::milliseconds(cfg.framePeriodMs);
    // When the next frame is written, and when its exposure begins (its trigger event).
    auto next = clock::now() + period;
    auto beginAt = next - period / 2;
    std::uint64_t seen = binding;
    const auto restart = [&] {
        period = std::chrono::milliseconds(cfg.framePeriodMs);
        next = clock::now() + period;
        beginAt = next - period / 2;
    };
    while (writerGeneration == generation) {
        if (cfg.frames == FrameMode::Stall || waitingStart || !memoryTaken || acquireDone ||
            !st.bound) {
            // No time limit is needed: whatever ends one of these conditions must notify cv, as
            // SetFrameMode, ExternalTrigger, IMG_SOFT_START and the binding do. The schedule
            // restarts on waking, so the idle time does not count as lateness.
            cv.wait(lock);
            restart();
            continue;
        }
        if (seen != binding) {  // bound anew while this thread was not looking: time from now
            seen = binding;
            restart();
        }
        period = std::chrono::milliseconds(cfg.framePeriodMs);
        // A period of 0 skips the waits, and frames are written one after another; WriteNextFrame
        // then signals the trigger event itself.
        if (period.count() > 0) {
            // Half a period always separates a frame's trigger from its end event and from the
            // previous frame's end event, even when this thread runs late: lateness delays the
            // events, it never brings two together.
            const auto now = clock::now();
            if (!nextBegun) {
                if (now < beginAt) {
                    cv.wait_until(lock, beginAt);
                    continue;  // look at the state again: a stop or a stall may have come
                }
                if (BeginNextFrame()) {
                    // A late beginning pushes the write back too. With a period of 100, a frame
                    // due at 100 but begun at 80 is written at 130 instead, half a period after
                    // its trigger.
                    next = std::max(next, now + period / 2);
                    continue;
                }
            }
            if (now < next) {
                cv.wait_until(lock, next);
                continue;
            }
        }
        WriteNextFrame(lock);
        if (period.count() > 0) {
            const auto done = clock::now();
            next += period;
            if (next < done) next = done + period;  // fell behind: do not catch up in a burst
            // The next exposure keeps to the schedule unless this write ended late. With a period
            // of 100, a write due at 130 and done at 135 sets next to 230, and beginAt to 185
            // rather than 180.
            beginAt = std::max(next - period / 2, done + period / 2);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Requests

bool Camera::Impl::Control(std::uint32_t code, const void* in, std::uint32_t inLen, void* out,
                           std::uint32_t outLen, std::uint32_t* returned, std::uint32_t* error) {
    *returned = 0;
    // Decode: a board on Windows 98/ME sees board index x 0x400 added to every code; Windows 95
    // (the same platform line, minor version 0) does not.
    std::string name;
    if ((code >> 16) == 0x22 && (code & 3) == 3) {
        std::uint32_t fn = (code >> 2) & 0xFFF;
        bool ok = true;
        const plat::OsVersion os = plat::GetOsVersion();
        if (cfg.bus == Bus::Board && os.platformId == plat::VER_PLATFORM_WIN32_WINDOWS &&
            (os.minor == 10 || os.minor == 90)) {
            // 0x400 in the full code is 0x100 in the function number, as the low two bits are
            // shifted out. For board 1, code 0x222403 gives function 0x900, and taking off 0x100
            // leaves 0x800. A number below the offset belongs to no request of this board.
            const std::uint32_t offset = static_cast<std::uint32_t>(cfg.index) * 0x100u;
            ok = fn >= offset;
            fn -= offset;
        }
        if (ok) name = RequestName(Code(fn), cfg.bus);
    }
    {
        char head[64];
        std::snprintf(head, sizeof head, " REQ 0x%08X ", code);
        // Logged before the checks below, so refused and unknown requests show up in the log as
        // well.
        shared->Write(cfg.Name() + head + (name.empty() ? "?" : name) +
                      " in=" + (in ? HexBytes(in, inLen) : std::string{}));
    }
    if (name.empty()) {
        *error = plat::ERROR_INVALID_FUNCTION;
        return false;
    }

    std::unique_lock lock(mutex);
    if (!present) {
        *error = plat::ERROR_GEN_FAILURE;
        return false;
    }
    // A failure set by SetFail comes before the request has any effect. With a count of 2, the
    // next two such requests fail and the third is handled normally; without an entry in failTimes
    // the failure stays until it is changed or cleared.
    if (auto it = fail.find(name); it != fail.end()) {
        *error = it->second;
        if (auto times = failTimes.find(name); times != failTimes.end() && --times->second <= 0) {
            failTimes.erase(times);
            fail.erase(it);
        }
        return false;
    }
    auto* o = static_cast<std::uint8_t*>(out);

    // Handled before the common reply code, which would zero the start of the output area and put
    // a status there; here that area is the caller's frame memory.
    if (name == "IMG_BIND_BUFFER") {
        if (!st.armed) {
            *error = plat::ERROR_GEN_FAILURE;
            return false;
        }
        if (st.bound) {
            *error = kErrorBusy;
            return false;
        }
        // Multiplied in 64 bits, since a large frame size times the frame count can exceed 32 bits
        // and would then pass the length check below.
        const std::uint64_t need = static_cast<std::uint64_t>(st.frameSize) * st.frameCount;
        if (!out || outLen < need) {
            *error = plat::ERROR_INSUFFICIENT_BUFFER;
            return false;
        }
        if (status.count(name)) return true;  // answered with a status: the area is not taken
        st.bound = true;
        buffer = o;
        bufferLen = static_cast<std::size_t>(need);
        // Running out of memory does not fail the request. The buffer counts as bound but no frame
        // is written, and the caller learns of it from the last frame number, -2, until it stops.
        memoryTaken = !memoryFailure && need <= cfg.maxMemory;
        acquireDone = false;
        if (!memoryTaken) {
            st.lastFrame = -2;
            return true;
        }
        BuildPattern();
        // Only a board with a trigger mode set waits for a start. An IMG_SOFT_START that came
        // between arming and binding already counts, so the frames then begin at once.
        waitingStart = cfg.bus == Bus::Board && st.trigger[0] != 0 && !st.softStarted;
        // The writer thread stays from the first binding until the handle is closed, so a new
        // start costs no thread.
        ++binding;
        // The new thread first blocks on the mutex held here, so it sees the completed binding.
        // Its generation is passed by value; a later EndWriterThread makes it stale.
        if (!writer.joinable()) writer = std::thread(&Impl::WriterLoop, this, ++writerGeneration);
        cv.notify_all();
        return true;
    }

    const std::uint32_t replySize = ReplySize(name, cfg.bus);
    if (!out || outLen < replySize) {
        *error = plat::ERROR_INSUFFICIENT_BUFFER;
        return false;
    }
    // Cleared before any status is set, so fields that a request does not fill, and the rest of a
    // refused reply, read as zero.
    std::memset(o, 0, replySize);
    *returned = replySize;
    auto answer = [&](std::int32_t s) {
        Put32(o, 0, s);
        return true;
    };
    auto answerValue = [&](std::int64_t v) {  // a {DriverStatus, value} reply
        Put32(o, 4, v);
        return answer(0);
    };
    // A status set by SetStatus replaces the handling altogether: the request changes nothing and
    // the reply holds just that status.
    if (auto it = status.find(name); it != status.end()) return answer(it->second);
    const std::uint32_t need = RequestSize(name);
    if (need && (!in || inLen < need)) return answer(-99);
    const bool usb = cfg.bus == Bus::Usb;

    if (name == "INITIALIZE") {
        st.initialized = true;
        return answer(0);
    }
    if (name == "TERMINATE") {
        st.initialized = false;
        return answer(0);
    }
    if (name == "INQUIRY") {
        Put32(o, 4, 1);
        Put32(o, 8, cfg.index);
        Put32(o, 12, cfg.driverVersion);
        if (!usb) {
            Put32(o, 16, cfg.driverVersion);
            Put32(o, 20, cfg.boardType);
            Put32(o, 24, cfg.boardNumber);
        }
        return answer(0);
    }
    if (name == "SIO_SET_PARAMETER" || name == "SIO_GET_PARAMETER" ||
        name == "SIO_SET_LINE_STATE" || name == "SIO_GET_LINE_STATE") {
        if (usb) return answer(-99);  // the board's serial channel settings
        if (name == "SIO_SET_PARAMETER") {
            // The four values are checked before any is stored, so a refused request leaves the
            // old settings whole. LowByte drops the upper bits: 0x108 counts as size 8, while a
            // parity of 0xFF becomes -1 and is refused.
            const std::int32_t baud = Get32(in, 0), size = LowByte(Get32(in, 4)),
                               parity = LowByte(Get32(in, 8)), stop = LowByte(Get32(in, 12));
            if (!KnownBaud(baud)) return answer(-21);
            if (size < 5 || size > 8) return answer(-22);
            if (parity < 0 || parity > 4) return answer(-23);
            if (stop < 0 || stop > 2) return answer(-24);
            st.sio[0] = baud;
            st.sio[1] = size;
            st.sio[2] = parity;
            st.sio[3] = stop;
            st.sio[4] = Get32(in, 16);
        } else if (name == "SIO_GET_PARAMETER") {
            for (int i = 0; i < 5; ++i) Put32(o, 4 + 4 * i, st.sio[i]);
        } else if (name == "SIO_SET_LINE_STATE") {
            st.lineState[0] = Get32(in, 0);
            st.lineState[1] = Get32(in, 4);
        } else {
            Put32(o, 4, st.lineState[0]);
            Put32(o, 8, st.lineState[1]);
        }
        return answer(0);
    }
    if (name == "SIO_SEND" || name == "SIO_RECV" || name == "SIO_CHECK_BUFFER" ||
        name == "SIO_CLEAR_RX" || name == "SIO_CLEAR_TX" || name == "SIO_ERROR_RESET") {
        const std::int32_t commandTimeout = st.timeouts[1];
        // Handlers run with channelMutex held and may take the state mutex, for example through
        // State. Taking channelMutex while holding the state mutex could therefore deadlock.
        // Releasing it also lets other requests, such as a stop, go on while SIO_RECV waits.
        lock.unlock();  // the camera's handlers may look at the driver state
        if (name == "SIO_SEND") {
            std::unique_lock ch(channelMutex);
            if (in && inLen && transmitHold) {
                transmit.append(static_cast<const char*>(in), inLen);
            } else if (in && inLen) {
                ch.unlock();
                ChannelBytes(static_cast<const std::uint8_t*>(in), inLen, Sink::Driver);
            }
        } else if (name == "SIO_RECV") {
            // Only the "usbcam" protocol waits, up to the second value of SET_TIMEOUT, and answers
            // -11 when nothing came. Otherwise the request returns at once, possibly with no bytes
            // after the status.
            if (cfg.protocol == "usbcam" && !WaitForReply(commandTimeout)) return answer(-11);
            // At most outLen - 4 bytes fit behind the status, and outLen was checked to be at
            // least 4. What does not fit stays queued for the next SIO_RECV.
            std::string bytes = TakeDueReplies(Sink::Driver, outLen - 4);
            std::memcpy(o + 4, bytes.data(), bytes.size());
            *returned = 4 + static_cast<std::uint32_t>(bytes.size());
        } else if (name == "SIO_CHECK_BUFFER") {
            std::lock_guard ch(channelMutex);
            Put32(o, 12, static_cast<std::int64_t>(transmit.size()));
            Put32(o, 16, static_cast<std::int64_t>(DueReplyCount(Sink::Driver)));
        } else if (name == "SIO_CLEAR_RX") {
            std::lock_guard ch(channelMutex);
            // Moves the replies that are due into ready first, so that they are dropped too.
            // Replies whose delay has not passed stay pending and still arrive later.
            DueReplyCount(Sink::Driver);
            ready.clear();
        } else if (name == "SIO_CLEAR_TX") {
            // Held bytes are dropped; the camera forgets an unfinished command.
            std::lock_guard ch(channelMutex);
            transmit.clear();
            if (protocol) protocol->Reset();
        }
        return answer(0);
    }
    if (name == "IMG_ARM_ACQUIRE" || name == "IMG_ARM_MONITOR" || name == "IMG_ARM_SKIP_MONITOR") {
        // Size and count must not change while a buffer is bound, as they determine where frames
        // are written in it. The caller has to stop first.
        if (st.bound) return answer(-34);
        const std::int32_t size = Get32(in, 0), count = Get32(in, 4);
        if (size <= 0) return answer(-31);
        if (count <= 0) return answer(-32);
        const bool monitor = name != "IMG_ARM_ACQUIRE";
        st.armed = true;
        st.monitor = monitor;
        st.frameSize = static_cast<std::uint32_t>(size);
        st.frameCount = static_cast<std::uint32_t>(count);
        st.ringArgument = monitor ? Get32(in, 8) : 0;
        // The monitor forms carry one more argument before the four event fields, so these start
        // at offset 12 instead of 8.
        const std::size_t base = monitor ? 12 : 8;
        st.endEvent = static_cast<std::uint32_t>(Get32(in, base));
        st.eachFrame = static_cast<std::uint32_t>(Get32(in, base + 4));
        st.triggerEvent = static_cast<std::uint32_t>(Get32(in, base + 8));
        st.pulseEvent = static_cast<std::uint32_t>(Get32(in, base + 12));
        // Minus 1 means that no frame has been written yet, and stays until the first one is done.
        st.lastFrame = -1;
        st.ringIndex = -1;
        st.framesWritten = 0;
        st.softStarted = false;
        frameNo = 0;
        nextBegun = false;
        acquireDone = false;
        return answer(0);
    }
    if (name == "IMG_STOP") {
        // Waits for a frame in hand, so the caller may free its memory once this returns. The
        // thread itself stays for the next start. lastFrame and framesWritten keep their values
        // until the camera is armed again.
        StopWriter(lock);
        st.armed = false;
        buffer = nullptr;
        waitingStart = false;
        return answer(0);
    }
    if (name == "IMG_GET_LAST_FRAME" || name == "IMG_GET_FRAME_INDEX") {
        // Pairs with the release store in WriteNextFrame; the loaded value itself is not needed.
        framesDone.load(std::memory_order_acquire);  // the frame it names is complete
        return answerValue(name == "IMG_GET_LAST_FRAME" ? st.lastFrame : st.ringIndex);
    }
    if (name == "IMG_GET_STATUS") return answer(0);
    if (name == "IMG_SET_TRIGGER") {
        for (int i = 0; i < 5; ++i) st.trigger[i] = Get32(in, 4 * i);
        return answer(0);
    }
    if (name == "IMG_GET_TRIGGER") {
        for (int i = 0; i < 5; ++i) Put32(o, 4 + 4 * i, st.trigger[i]);
        return answer(0);
    }
    if (name == "IMG_GET_VALUE") {
        Put32(o, 8, cfg.measuredValue);
        return answer(0);
    }
    if (name == "IMG_SOFT_START") {
        // Remembered as well as acted on, so that a start sent before the buffer is bound is not
        // lost. Arming clears it.
        st.softStarted = true;
        waitingStart = false;
        cv.notify_all();
        return answer(0);
    }
    if (name == "SET_IMAGE_MODE") {
        const std::int32_t mode = Get32(in, 0);
        if (mode != 0 && mode != 1) return answer(-99);
        st.imageMode = mode;
        return answer(0);
    }
    if (name == "GET_IMAGE_MODE") return answerValue(st.imageMode);
    if (name == "GET_VERSION") return answerValue(cfg.driverVersion);
    if (name == "IMG_GET_MAX_MEMORY")
        return answerValue(
            static_cast<std::int64_t>(std::min<std::uint64_t>(cfg.maxMemory, INT32_MAX)));
    if (name == "ETC_SET_IO_SIGNAL") {
        // Only the three lowest output bits are kept: 0xF is stored as 7.
        st.outputBits = static_cast<std::uint32_t>(Get32(in, 0)) & 7u;
        return answer(0);
    }
    if (name == "ETC_GET_IO_SIGNAL") {
        Put32(o, 4, cfg.inputBits);
        Put32(o, 8, st.outputBits);
        return answer(0);
    }
    if (name == "SET_TIMEOUT") {
        st.timeouts[0] = Get32(in, 0);
        st.timeouts[1] = Get32(in, 4);
        return answer(0);
    }
    if (name == "GET_TIMEOUT") {
        Put32(o, 4, st.timeouts[0]);
        Put32(o, 8, st.timeouts[1]);
        return answer(0);
    }
    return answer(-99);
}

// ---------------------------------------------------------------------------------------------
// Command channel

void Camera::Impl::ChannelBytes(const std::uint8_t* data, std::size_t size, Sink sink) {
    std::lock_guard lock(channelMutex);
    received.append(reinterpret_cast<const char*>(data), size);
    if (received.size() > Camera::kKeptBytes)
        received.erase(0, received.size() - Camera::kKeptBytes / 2);
    currentSink = sink;
    if (cfg.protocol != "text") shared->Write(cfg.Name() + " CMD hex=" + HexBytes(data, size));
    if (protocol) protocol->OnBytes(*owner, data, size);
    currentSink = Sink::Driver;
}

// Moves the driver's due replies from pending to ready and returns the number of bytes waiting
// there, not the number of replies. Entries for the other sink are stepped over.
std::size_t Camera::Impl::DueReplyCount(Sink sink) {
    std::lock_guard lock(channelMutex);
    const std::uint64_t now = shared->NowMs();
    for (auto it = pending.begin(); it != pending.end();) {
        if (it->sink == sink && it->readyAt <= now) {
            if (sink == Sink::Driver) ready += it->bytes;
            it = pending.erase(it);
        } else if (it->sink == sink) {
            // A reply that is not due holds back those behind it, even if the delay was shortened
            // in between and their own time has come.
            break;  // replies arrive in order
        } else {
            ++it;
        }
    }
    return ready.size();
}

// Sleeps until the first pending reply is due or the deadline passes. At time 1000 with a timeout
// of 500 and a reply due at 1030, it sleeps 30 ms and returns true. A negative timeout counts as
// 0, which still finds a reply that is already due.
bool Camera::Impl::WaitForReply(std::int32_t timeoutMs) {
    const std::uint64_t deadline =
        shared->NowMs() + static_cast<std::uint64_t>(std::max(timeoutMs, 0));
    for (;;) {
        std::uint64_t next = deadline;
        {
            std::lock_guard lock(channelMutex);
            if (DueReplyCount(Sink::Driver) > 0) return true;
            for (const Pending& p : pending) {
                if (p.sink == Sink::Driver) {
                    next = std::min(next, p.readyAt);
                    break;  // replies arrive in order
                }
            }
        }
        const std::uint64_t now = shared->NowMs();
        if (now >= deadline) return false;
        // Sleeps at least 1 ms: a reply may have come due since the check above, and next - now
        // would then be zero or wrap round. channelMutex is not held during the sleep, so others
        // can use the channel.
        shared->SleepMs(static_cast<std::uint32_t>(std::max<std::uint64_t>(next, now + 1) - now));
    }
}

// The COM port gets the bytes of its due replies in full, and max is not applied to it. The driver
// gets at most max bytes, and the rest stays in ready, so one reply may be split over several
// reads.
std::string Camera::Impl::TakeDueReplies(Sink sink, std::size_t max) {
    std::lock_guard lock(channelMutex);
    if (sink == Sink::ComPort) {
        std::string out;
        const std::uint64_t now = shared->NowMs();
        for (auto it = pending.begin(); it != pending.end();) {
            if (it->sink != Sink::ComPort) {
                ++it;
                continue;
            }
            if (it->readyAt > now) break;
            out += it->bytes;
            it = pending.erase(it);
        }
        return out;
    }
    DueReplyCount(Sink::Driver);
    const std::size_t n = std::min(max, ready.size());
    std::string out = ready.substr(0, n);
    ready.erase(0, n);
    return out;
}

// ---------------------------------------------------------------------------------------------
// Public interface

Camera::Camera(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) { impl_->owner = this; }
Camera::~Camera() = default;

const CameraConfig& Camera::Config() const { return impl_->cfg; }

// Returns a copy taken under the mutex, so the fields belong to one moment; it does not follow
// later changes.
DriverState Camera::State() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->st;
}

void Camera::AddLineHandler(LineHandler handler) {
    std::lock_guard lock(impl_->channelMutex);
    impl_->handlers.push_back(std::move(handler));
}

// Applies the channel fault and the delay, then files the reply under the sink of the command
// being handled. Fault and delay are fixed at this point: changing them later does not affect
// replies already queued.
void Camera::QueueReply(const std::string& bytes) {
    auto& m = *impl_;
    std::lock_guard lock(m.channelMutex);
    std::string r = bytes;
    switch (m.channelFault) {
        case ChannelFault::Normal:
            break;
        case ChannelFault::Silent:
            return;
        case ChannelFault::Short:
            // Keeps the first half, rounded down: 5 bytes become 2, and a single byte becomes an
            // empty reply, which is dropped below.
            r.resize(r.size() / 2);
            break;
        case ChannelFault::Garbled:
            for (auto& c : r)
                if (c != '\n') c = static_cast<char>(c ^ 0x5A);
            break;
    }
    if (r.empty()) return;
    m.pending.push_back({std::move(r), m.shared->NowMs() + m.replyDelayMs, m.currentSink});
}

std::string Camera::ReceivedBytes() const {
    std::lock_guard lock(impl_->channelMutex);
    return impl_->received;
}

std::vector<std::string> Camera::ReceivedLines() const {
    std::lock_guard lock(impl_->channelMutex);
    return impl_->lines;
}

void Camera::ClearReceived() {
    std::lock_guard lock(impl_->channelMutex);
    impl_->received.clear();
    impl_->lines.clear();
}

void Camera::SetChannelFault(ChannelFault fault) {
    std::lock_guard lock(impl_->channelMutex);
    impl_->channelFault = fault;
}

void Camera::SetReplyDelayMs(std::uint32_t ms) {
    std::lock_guard lock(impl_->channelMutex);
    impl_->replyDelayMs = ms;
}

void Camera::SetProbeAnswer(ProbeAnswer answer) {
    std::lock_guard lock(impl_->channelMutex);
    impl_->probe = answer;
}

void Camera::SetTransmitHold(bool hold) {
    auto& m = *impl_;
    std::string release;
    {
        std::lock_guard lock(m.channelMutex);
        m.transmitHold = hold;
        // Takes the held bytes out under the lock, then sends them on in one piece, as if the
        // driver had sent them now.
        if (!hold) release.swap(m.transmit);
    }
    if (!release.empty())
        m.ChannelBytes(reinterpret_cast<const std::uint8_t*>(release.data()), release.size(),
                       Sink::Driver);
}

// With any setting other than Nak or Ack the probe is logged but gets no answer. The length 5 is
// given explicitly because the replies contain zero bytes, at which a plain string literal would
// end.
void Camera::AnswerProbe() {
    auto& m = *impl_;
    std::lock_guard lock(m.channelMutex);
    m.shared->Write(m.cfg.Name() + " CMD hex=00 00 00 00 00");
    if (m.probe == ProbeAnswer::Nak) QueueReply(std::string("\x02\x15\0\0\0", 5));
    if (m.probe == ProbeAnswer::Ack) QueueReply(std::string("\x02\x06\0\0\0", 5));
}

// Records the line, then asks the handlers, newest first, until one gives a reply; a handler added
// later can thus override an earlier one. If none replies, nothing is sent.
void Camera::HandleLine(const std::string& line) {
    auto& m = *impl_;
    std::vector<LineHandler> handlers;
    {
        std::lock_guard lock(m.channelMutex);
        m.shared->Write(m.cfg.Name() + " CMD " + line);
        if (m.lines.size() >= Camera::kKeptLines)
            m.lines.erase(m.lines.begin(), m.lines.begin() + Camera::kKeptLines / 2);
        m.lines.push_back(line);
        // The loop runs over a copy, so a handler may itself call AddLineHandler without
        // disturbing the iteration.
        handlers = m.handlers;
    }
    std::lock_guard lock(m.channelMutex);  // keeps the reply's sink for this command
    for (auto it = handlers.rbegin(); it != handlers.rend(); ++it) {
        if (auto reply = (*it)(line)) {
            QueueReply(*reply);
            return;
        }
    }
}

// The named request is still answered, but with this driver status and without its usual effect.
// SetFail instead makes the request itself fail with a Windows error, and goes first if both are
// set.
void Camera::SetStatus(const std::string& name, std::int32_t driverStatus) {
    std::lock_guard lock(impl_->mutex);
    impl_->status[name] = driverStatus;
}

// A count above 0 limits the failure to that many requests. Otherwise an old count is erased, so
// that it does not end the new, lasting failure.
void Camera::SetFail(const std::string& name, std::uint32_t windowsError, int times) {
    std::lock_guard lock(impl_->mutex);
    impl_->fail[name] = windowsError;
    if (times > 0) impl_->failTimes[name] = times;
    else impl_->failTimes.erase(name);
}

// Clears only request statuses and failures; the channel fault and the memory failure have setters
// of their own.
void Camera::ClearFaults() {
    std::lock_guard lock(impl_->mutex);
    impl_->status.clear();
    impl_->fail.clear();
    impl_->failTimes.clear();
}

void Camera::SetFrameMode(FrameMode mode) {
    std::lock_guard lock(impl_->mutex);
    impl_->cfg.frames = mode;
    // A stalled writer sleeps without a time limit, so it must be woken to see the new mode.
    impl_->cv.notify_all();
}

// Writes up to n frames on the calling thread, without regard to the frame period, and returns how
// many were written. Lost frames are passed over and not counted. It ends early when there is
// nothing bound, the acquisition is done or a start is awaited.
std::uint32_t Camera::StepFrames(std::uint32_t n) {
    auto& m = *impl_;
    std::unique_lock lock(m.mutex);
    std::uint32_t done = 0;
    std::uint64_t skipped = 0;
    while (done < n) {
        // WriteNextFrame refuses while another thread is writing, which would look like the end of
        // the frames here.
        m.cv.wait(lock, [&] { return !m.writing; });
        if (m.waitingStart) break;
        const std::uint64_t before = m.st.framesWritten;
        const bool begun = m.nextBegun;
        if (!m.WriteNextFrame(lock)) break;
        if (m.st.framesWritten != before) {
            ++done;
            skipped = 0;
        } else if (begun) {
            // BeginFrame had begun this lost frame: its time has passed, and the next frame
            // begins apart from its write (BeginFrame again), not with it.
            break;
        } else if (++skipped > m.st.frameCount) {
            break;  // every slot is skipped
        }
    }
    return done;
}

void Camera::SetSkipSlots(std::vector<std::uint32_t> slots) {
    std::lock_guard lock(impl_->mutex);
    impl_->cfg.skipSlots = std::move(slots);
}

void Camera::SetNoise(std::uint32_t amplitude) {
    std::lock_guard lock(impl_->mutex);
    impl_->cfg.noise = amplitude;
}

// A frame already scheduled keeps its time, and the new period counts from the one after it. The
// wake-up matters for 0, which ends a wait in progress and writes at once.
void Camera::SetFramePeriodMs(std::uint32_t ms) {
    std::lock_guard lock(impl_->mutex);
    impl_->cfg.framePeriodMs = ms;
    impl_->cv.notify_all();
}

// Looked at only when a buffer is bound, so a running acquisition goes on and the next binding is
// the first to be affected.
void Camera::SetMemoryFailure(bool failure) {
    std::lock_guard lock(impl_->mutex);
    impl_->memoryFailure = failure;
}

// Waits for a frame in hand, because its completion clears nextBegun and would otherwise leave the
// next frame unable to begin.
bool Camera::BeginFrame() {
    std::unique_lock lock(impl_->mutex);
    impl_->cv.wait(lock, [&] { return !impl_->writing; });
    return impl_->BeginNextFrame();
}

// Releases only a start that is being waited for now. Unlike IMG_SOFT_START it is not remembered,
// so a trigger before the buffer is bound has no effect.
void Camera::ExternalTrigger() {
    std::lock_guard lock(impl_->mutex);
    impl_->waitingStart = false;
    impl_->cv.notify_all();
}

void Camera::SetMeasuredValue(std::int32_t hundredths) {
    std::lock_guard lock(impl_->mutex);
    impl_->cfg.measuredValue = hundredths;
}

void Camera::SetInputBits(std::uint32_t bits) {
    std::lock_guard lock(impl_->mutex);
    impl_->cfg.inputBits = bits;
}

// Counts frames written since the camera was last armed; lost frames do not count. Returns false
// if the time runs out first, and true at once when n frames are already there.
bool Camera::WaitFramesWritten(std::uint64_t n, std::uint32_t timeoutMs) {
    std::unique_lock lock(impl_->mutex);
    return impl_->cv.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return impl_->st.framesWritten >= n; });
}

// The value that pixel p of frame f holds without noise, for checking received frames: one-byte
// pixel 250 of frame 10 is 260 & 0xFF = 4. In a monitor f is the running frame number, not the
// slot.
std::uint32_t Camera::PixelValue(std::uint64_t p, std::uint64_t f, std::uint32_t bytesPerPixel) {
    return static_cast<std::uint32_t>((p + f) & PixelMask(bytesPerPixel));
}

}  // namespace camsim
