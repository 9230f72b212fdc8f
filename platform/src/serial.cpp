// "COMn" serial ports over termios.
#include "plat_internal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>

namespace plat {

namespace {

// Maps Windows-style COM port calls onto a non-blocking termios descriptor. OpenComPort turns a
// name into a port number and a device node, puts the line in raw mode and returns a handle; the
// calls that take a handle look the ComPort up again and work on its descriptor. The terminal
// driver times nothing: ReadFile and WriteFile turn the stored timeouts into deadlines and do
// their waiting in WaitFd. g_comMutex guards the two tables below, not the fields of a ComPort.
std::mutex g_comMutex;
std::map<int, std::string> g_registered;  // port number -> node the simulator provides
std::set<int> g_openPorts;                // a COM port opens once at a time

class ComPort final : public detail::Object {
public:
    ~ComPort() override {
        // The descriptor is closed before the number is given back, so whoever takes the number
        // next does not find this one still open.
        if (fd >= 0) close(fd);
        std::lock_guard lock(g_comMutex);
        g_openPorts.erase(number);
    }
    int fd = -1;
    int number = 0;
    // 9600 baud, 8 data bits, no parity and one stop bit; OpenComPort applies this to every line
    // it opens, whatever settings the line had before.
    CommState state{9600, 8, 0, 0};
    // With all five at 0 a transfer has no deadline, so a read waits until its whole count has
    // arrived or the line hangs up.
    CommTimeouts timeouts{0, 0, 0, 0, 0};
    CommProperties queues{0, 0};  // SetupComm sizes
};

// "COM3", "com3", "\\.\COM12" -> 3, 12; 0 for anything else.
int ParsePortNumber(const std::string& name) {
    std::string n = detail::Lower(name);
    if (n.rfind("\\\\.\\", 0) == 0) n = n.substr(4);
    // At least one character must follow "com", so a bare "COM" is refused here.
    if (n.size() < 4 || n.compare(0, 3, "com") != 0) return 0;
    int v = 0;
    for (std::size_t i = 3; i < n.size(); ++i) {
        // The limit on v is tested before the multiplication, which keeps the int from
        // overflowing: the largest result is 100000 * 10 + 9 = 1000009, and one more digit gives
        // 0.
        if (n[i] < '0' || n[i] > '9' || v > 100000) return 0;
        v = v * 10 + (n[i] - '0');
    }
    return v;
}

struct BaudEntry {
    std::uint32_t baud;
    speed_t speed;
};
// termios takes speed codes instead of plain numbers, so a rate can be set only if it has a row
// here; ApplyState refuses others with EINVAL.
constexpr BaudEntry kBauds[] = {
    {110, B110},       {300, B300},       {600, B600},       {1200, B1200},     {2400, B2400},
    {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
    {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
};

// Builds the complete settings first and hands them to the driver in one call at the end, so an
// unsupported field returns false with errno EINVAL and leaves the line as it was.
bool ApplyState(int fd, const CommState& s) {
    termios t{};
    if (tcgetattr(fd, &t) != 0) return false;
    // Raw mode passes bytes through unchanged, without echo, line editing or newline translation,
    // which binary protocols need.
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    // Bits from earlier settings must go first, because the switches below only add bits: going
    // from odd to even parity would otherwise keep PARODD. CLOCAL above makes the line ignore the
    // modem's carrier signal, and CREAD enables receiving.
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    switch (s.byteSize) {
        case 5:
            t.c_cflag |= CS5;
            break;
        case 6:
            t.c_cflag |= CS6;
            break;
        case 7:
            t.c_cflag |= CS7;
            break;
        case 8:
            t.c_cflag |= CS8;
            break;
        default:
            errno = EINVAL;
            return false;
    }
    // 0 is no parity, 1 odd and 2 even; PARENB alone means even, and PARODD turns it to odd.
    switch (s.parity) {
        case 0:
            break;
        case 1:
            t.c_cflag |= PARENB | PARODD;
            break;
        case 2:
            t.c_cflag |= PARENB;
            break;
        default:
            errno = EINVAL;
            return false;
    }
    switch (s.stopBits) {
        case 0:
            break;
        case 1:
        case 2:
            t.c_cflag |= CSTOPB;
            break;  // 1.5 stop bits: the nearest is two
        default:
            errno = EINVAL;
            return false;
    }
    const BaudEntry* b = nullptr;
    for (const auto& e : kBauds)
        if (e.baud == s.baudRate) b = &e;
    if (!b) {
        errno = EINVAL;
        return false;
    }
    cfsetispeed(&t, b->speed);
    cfsetospeed(&t, b->speed);
    // With VMIN and VTIME both 0 a read returns at once with what is there, which leaves the
    // waiting to WaitFd.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    return tcsetattr(fd, TCSANOW, &t) == 0;
}

// The returned pointer keeps the ComPort, and so its descriptor, alive until the caller lets go of
// it, even if the handle is closed in the meantime.
std::shared_ptr<ComPort> Port(Handle h) {
    auto p = detail::LookupAs<ComPort>(h);
    if (!p) SetLastError(ERROR_INVALID_HANDLE);
    return p;
}

// Copies a value the port keeps to the caller: false for a handle that is not an open port or a
// null output.
template <typename T>
bool CopyOut(Handle h, T* out, T ComPort::*field) {
    auto p = Port(h);
    if (!p) return false;
    if (!out) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    *out = (*p).*field;
    return true;
}

// The port and buffer checks that open a read or a write; null with the last error set.
std::shared_ptr<ComPort> TransferPort(Handle h, const void* data, std::uint32_t bytes,
                                      std::uint32_t* done) {
    // Cleared before the checks, so a refused call reports 0 bytes and not an old count.
    if (done) *done = 0;
    auto p = Port(h);
    // A null buffer is accepted for a transfer of 0 bytes, whose loop then never runs.
    if (p && !data && bytes) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return p;
}

// A read or write that failed after `count` bytes.
bool TransferFailed(std::uint32_t* done, std::uint32_t count, std::uint32_t error) {
    // The partial count goes out with the failure: a write of 100 bytes that stalls after 40
    // returns false and reports 40, so the caller can go on from there.
    if (done) *done = count;
    SetLastError(error);
    return false;
}

// The steady clock does not jump when the system time is changed, so deadlines made from it keep
// their length.
std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Waits until fd is ready for `events` or the deadline (-1: none) passes. 1 ready, 0 timeout,
// -1 error.
int WaitFd(int fd, short events, std::int64_t deadline) {
    for (;;) {
        // The remaining time is worked out anew on each pass, so a signal that interrupts poll
        // does not lengthen the wait.
        int ms = -1;
        if (deadline >= 0) {
            std::int64_t left = deadline - NowMs();
            // A deadline already past still polls once with 0 ms, so a line that is ready counts
            // as ready and not as timed out.
            if (left <= 0) left = 0;
            ms = static_cast<int>(left);
        }
        pollfd p{fd, events, 0};
        int r = poll(&p, 1, ms);
        // Requested events win over a hang-up, so data that arrived before it is still read. A
        // hang-up or error alone counts as a timeout; anything else, such as POLLNVAL, gives 1 and
        // lets the caller's next read or write meet the error.
        if (r > 0) return (p.revents & events) ? 1 : (p.revents & (POLLHUP | POLLERR)) ? 0 : 1;
        if (r == 0) return 0;
        if (errno != EINTR) return -1;
    }
}

}  // namespace

void RegisterComPort(int number, const std::string& deviceNode) {
    std::lock_guard lock(g_comMutex);
    // A second registration of a number replaces its node. Ports already open keep their
    // descriptor, since the node is looked up only in OpenComPort.
    g_registered[number] = deviceNode;
}

void UnregisterComPort(int number) {
    std::lock_guard lock(g_comMutex);
    g_registered.erase(number);
}

Handle OpenComPort(const std::string& name) {
    detail::EnsureSimulator();
    const int number = ParsePortNumber(name);
    if (number <= 0) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return kInvalidHandle;
    }
    // The node is copied under the lock, so opening the device, which may take time, runs without
    // holding it.
    std::string node;
    {
        std::lock_guard lock(g_comMutex);
        if (g_openPorts.count(number)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return kInvalidHandle;
        }
        auto it = g_registered.find(number);
        if (it != g_registered.end()) node = it->second;
    }
    if (node.empty()) {
        // Without a registered node, COM3 takes its path from PLAT_COM_DEVICE_3 if that is set and
        // not empty, else /dev/ttyS2, as ttyS numbers start at 0.
        std::string var = "PLAT_COM_DEVICE_" + std::to_string(number);
        const char* env = std::getenv(var.c_str());
        node = env && *env ? env : "/dev/ttyS" + std::to_string(number - 1);
    }
    // O_NONBLOCK keeps open from waiting for a carrier and keeps reads and writes from blocking
    // past their deadline. O_NOCTTY stops the line from becoming the controlling terminal, and
    // O_CLOEXEC keeps it out of programs started later.
    int fd = open(node.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        SetLastError(ErrorFromErrno(errno));
        return kInvalidHandle;
    }
    auto port = std::make_shared<ComPort>();
    // From here the ComPort owns the descriptor, so the early returns below need no close of their
    // own.
    port->fd = fd;
    port->number = number;
    termios t{};
    if (tcgetattr(fd, &t) != 0) {  // not a terminal
        SetLastError(ERROR_FILE_NOT_FOUND);
        return kInvalidHandle;
    }
    if (!ApplyState(fd, port->state)) {
        SetLastError(ErrorFromErrno(errno));
        return kInvalidHandle;
    }
    {
        std::lock_guard lock(g_comMutex);
        if (g_openPorts.count(number)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return kInvalidHandle;
        }
        g_openPorts.insert(number);
    }
    return detail::InsertHandle(std::move(port));
}

bool GetCommState(Handle h, CommState* s) { return CopyOut(h, s, &ComPort::state); }

bool SetCommState(Handle h, const CommState& s) {
    auto p = Port(h);
    if (!p) return false;
    if (!ApplyState(p->fd, s)) {
        // The error is recorded before the old settings are put back, because that second
        // ApplyState can change errno. EINVAL is what ApplyState sets for an unsupported field.
        SetLastError(errno == EINVAL ? ERROR_INVALID_PARAMETER : ErrorFromErrno(errno));
        ApplyState(p->fd, p->state);
        return false;
    }
    // Stored only after the line accepted it, so GetCommState returns the last settings that
    // worked and a failed change has something to go back to.
    p->state = s;
    return true;
}

bool SetupComm(Handle h, std::uint32_t inQueue, std::uint32_t outQueue) {
    // The kernel's tty buffers are fixed; the sizes are kept so that callers can read them back.
    auto p = Port(h);
    if (!p) return false;
    if (inQueue == 0 || outQueue == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    p->queues.currentRxQueue = inQueue;
    p->queues.currentTxQueue = outQueue;
    return true;
}

bool GetCommProperties(Handle h, CommProperties* props) {
    return CopyOut(h, props, &ComPort::queues);
}

bool SetCommTimeouts(Handle h, const CommTimeouts& t) {
    auto p = Port(h);
    if (!p) return false;
    p->timeouts = t;
    return true;
}

bool GetCommTimeouts(Handle h, CommTimeouts* t) { return CopyOut(h, t, &ComPort::timeouts); }

bool WriteFile(Handle h, const void* data, std::uint32_t bytes, std::uint32_t* done) {
    auto p = TransferPort(h, data, bytes, done);
    if (!p) return false;
    const auto& t = p->timeouts;
    // Computed in 64 bits because the product can exceed 32. With a multiplier of 10, 100 bytes
    // and a constant of 500 the limit is 1500 ms for the whole write, not for each piece; a total
    // of 0 means no limit.
    const std::uint64_t total = static_cast<std::uint64_t>(t.writeTotalTimeoutMultiplier) * bytes +
                                t.writeTotalTimeoutConstant;
    const std::int64_t deadline = total ? NowMs() + static_cast<std::int64_t>(total) : -1;
    const auto* src = static_cast<const unsigned char*>(data);
    std::uint32_t sent = 0;
    while (sent < bytes) {
        ssize_t n = write(p->fd, src + sent, bytes - sent);
        if (n > 0) {
            sent += static_cast<std::uint32_t>(n);
            continue;
        }
        // EAGAIN means the output buffer is full, and EINTR that a signal came; both go to the
        // wait below and then try again.
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return TransferFailed(done, sent, ErrorFromErrno(errno));
        int r = WaitFd(p->fd, POLLOUT, deadline);
        if (r == 0) return TransferFailed(done, sent, ERROR_TIMEOUT);
        if (r < 0) return TransferFailed(done, sent, ErrorFromErrno(errno));
    }
    if (done) *done = sent;
    return true;
}

bool ReadFile(Handle h, void* data, std::uint32_t bytes, std::uint32_t* done) {
    auto p = TransferPort(h, data, bytes, done);
    if (!p) return false;
    const auto& t = p->timeouts;
    constexpr std::uint32_t kMax = 0xFFFFFFFFu;
    // The Windows rules: interval MAXDWORD with both totals 0 returns at once with what has
    // arrived; interval MAXDWORD with multiplier MAXDWORD and a constant waits up to the
    // constant for the first byte; otherwise the total timeout (multiplier x bytes + constant,
    // none when 0) bounds the read and the interval timeout (none when 0) ends it after a
    // pause between bytes.
    bool immediate = t.readIntervalTimeout == kMax && t.readTotalTimeoutMultiplier == 0 &&
                     t.readTotalTimeoutConstant == 0;
    // A constant of 0 or MAXDWORD falls outside this rule and is handled as an ordinary total
    // timeout.
    bool firstByteOnly = t.readIntervalTimeout == kMax && t.readTotalTimeoutMultiplier == kMax &&
                         t.readTotalTimeoutConstant != 0 && t.readTotalTimeoutConstant != kMax;
    std::int64_t deadline = -1;
    std::uint32_t interval = 0;
    if (firstByteOnly) {
        deadline = NowMs() + t.readTotalTimeoutConstant;
    } else if (!immediate) {
        // A multiplier of 2, 50 bytes and a constant of 100 give 200 ms for the whole read.
        std::uint64_t total = static_cast<std::uint64_t>(t.readTotalTimeoutMultiplier) * bytes +
                              t.readTotalTimeoutConstant;
        if (total) deadline = NowMs() + static_cast<std::int64_t>(total);
        // MAXDWORD has a meaning only in the two special cases, so here it sets no limit between
        // bytes.
        if (t.readIntervalTimeout != kMax) interval = t.readIntervalTimeout;
    }
    auto* dst = static_cast<unsigned char*>(data);
    std::uint32_t got = 0;
    while (got < bytes) {
        ssize_t n = read(p->fd, dst + got, bytes - got);
        if (n > 0) {
            got += static_cast<std::uint32_t>(n);
            // One successful read is enough, and it may have brought more than one byte.
            if (firstByteOnly) break;
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            if (errno == EIO) break;  // the other side of a pseudo-terminal is closed
            return TransferFailed(done, got, ErrorFromErrno(errno));
        }
        // n == 0: nothing waiting (a raw line with VMIN 0 reads 0, not EAGAIN); a hung-up
        // line ends the wait below.
        if (immediate) break;
        std::int64_t until = deadline;
        // The pause is timed only after the first byte and starts again at each wait, but never
        // runs past the total deadline: an interval of 20 ms begun 190 ms into a 200 ms read ends
        // at 200, not 210.
        if (interval && got > 0) {
            std::int64_t iv = NowMs() + interval;
            until = until < 0 ? iv : std::min(until, iv);
        }
        int r = WaitFd(p->fd, POLLIN, until);
        // Unlike in WriteFile, running out of time is no failure: the read returns true with what
        // it got, perhaps nothing, so callers must check the count.
        if (r <= 0) break;
    }
    if (done) *done = got;
    return true;
}

bool PurgeComm(Handle h, std::uint32_t flags) {
    auto p = Port(h);
    if (!p) return false;
    // Only the two CLEAR bits have an effect, dropping unsent output or unread input; a call with
    // neither does nothing and returns true.
    if ((flags & PURGE_TXCLEAR) && (flags & PURGE_RXCLEAR)) tcflush(p->fd, TCIOFLUSH);
    else if (flags & PURGE_TXCLEAR) tcflush(p->fd, TCOFLUSH);
    else if (flags & PURGE_RXCLEAR) tcflush(p->fd, TCIFLUSH);
    return true;
}

bool ClearCommError(Handle h, std::uint32_t* errors, std::uint32_t* rx, std::uint32_t* tx) {
    auto p = Port(h);
    if (!p) return false;
    int in = 0, out = 0;
    // A count the driver cannot give is reported as 0 and does not fail the call. Each output
    // pointer may be null.
    if (ioctl(p->fd, FIONREAD, &in) != 0) in = 0;
    if (ioctl(p->fd, TIOCOUTQ, &out) != 0) out = 0;
    if (errors) *errors = 0;
    if (rx) *rx = static_cast<std::uint32_t>(in < 0 ? 0 : in);
    if (tx) *tx = static_cast<std::uint32_t>(out < 0 ? 0 : out);
    return true;
}

}  // namespace plat
