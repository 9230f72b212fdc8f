// Serial command channel: a COM port for kind 1, the driver's serial requests otherwise.
#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

#include "CameraPort.h"
#include "camio/DriverIo.h"

namespace devlib {

using namespace camio;

namespace {

// A length of 0 is refused like a negative one. The callers cast the length to an unsigned type
// afterwards, where -1 would become 4294967295.
bool BadBuffer(const void* p, int length) { return p == nullptr || length <= 0; }

}  // namespace

// On a COM port the current state is read, four fields are replaced and the whole is written back,
// so its other settings stay as they were. The fifth value goes only to the driver of a PCI board;
// any other kind is refused.
int CCameraPort::SioSetParameter(int baud, std::uint8_t size, std::uint8_t parity,
                                 std::uint8_t stop, int fifth) {
    if (!RequireConnection()) return 0;
    if (kind_ == CONNECT_PCI_SERIAL) {
        // Queues of 1024 bytes each way; reads return at once with what has arrived; writes
        // may take 3 ms a byte plus 100 ms.
        constexpr std::uint32_t kQueueBytes = 1024;
        // With these values a write of 10 bytes may take 3 * 10 + 100 = 130 ms.
        const plat::CommTimeouts timeouts{0xFFFFFFFFu, 0, 0, 3, 100};
        plat::CommState state{};
        // The steps stop at the first failure. The line parameters are then unchanged, though the
        // queue sizes or timeouts may already be the new ones.
        if (!ComResult(plat::SetupComm(comHandle_, kQueueBytes, kQueueBytes) &&
                       plat::SetCommTimeouts(comHandle_, timeouts) &&
                       plat::GetCommState(comHandle_, &state)))
            return 0;
        state.baudRate = static_cast<std::uint32_t>(baud);
        state.byteSize = size;
        state.parity = parity;
        state.stopBits = stop;
        return ComResult(plat::SetCommState(comHandle_, state)) ? 1 : 0;
    }
    if (!RequireKind(CONNECT_PCI_BOARD)) return 0;
    std::uint8_t record[kSioParameterRecord];
    PutI32(record, 0, baud);
    // The driver's record has 32-bit fields, and these three bytes are sign-extended into them: 8
    // stays 8, but 0xFF goes out as -1. SioGetParameter cuts the value back to a byte, which gives
    // 0xFF again.
    PutI32(record, 4, static_cast<std::int8_t>(size));
    PutI32(record, 8, static_cast<std::int8_t>(parity));
    PutI32(record, 12, static_cast<std::int8_t>(stop));
    PutI32(record, 16, fifth);
    return SimpleRequest(IOCTL_CAMERA_SIO_SET_PARAMETER, record, sizeof record) ? 1 : 0;
}

// The pointers are checked before anything is requested, and the outputs are written only after
// the request succeeded, so a failed call leaves them untouched. A COM port has no fifth value and
// reports 0 for it.
int CCameraPort::SioGetParameter(int* baud, std::uint8_t* size, std::uint8_t* parity,
                                 std::uint8_t* stop, int* fifth) {
    if (!RequireConnection() || !OutputsGiven(baud, size, parity, stop, fifth)) return 0;
    if (kind_ == CONNECT_PCI_SERIAL) {
        plat::CommState state{};
        if (!ComResult(plat::GetCommState(comHandle_, &state))) return 0;
        *baud = static_cast<int>(state.baudRate);
        *size = state.byteSize;
        *parity = state.parity;
        *stop = state.stopBits;
        *fifth = 0;
        return 1;
    }
    if (!RequireKind(CONNECT_PCI_BOARD)) return 0;
    // The reply holds the fields in the order of the set record, but 4 bytes further on: baud
    // moves from offset 0 to 4, the fifth value from 16 to 20.
    std::uint8_t reply[kSioParameterReply];
    if (!StatusRequest(IOCTL_CAMERA_SIO_GET_PARAMETER, nullptr, 0, reply, sizeof reply)) return 0;
    *baud = GetI32(reply, 4);
    *size = static_cast<std::uint8_t>(GetI32(reply, 8));
    *parity = static_cast<std::uint8_t>(GetI32(reply, 12));
    *stop = static_cast<std::uint8_t>(GetI32(reply, 16));
    *fifth = GetI32(reply, 20);
    return 1;
}

// Unlike the parameter calls, this one has no check for a PCI board, so USB devices send through
// the same driver request.
int CCameraPort::SioSend(const void* data, int length) {
    if (!RequireConnection()) return 0;
    if (BadBuffer(data, length)) {
        SetLastState(LASTSTATE_PARAMETER_ERROR);
        return 0;
    }
    if (kind_ == CONNECT_PCI_SERIAL) {
        std::uint32_t done = 0;
        return ComResult(
                   plat::WriteFile(comHandle_, data, static_cast<std::uint32_t>(length), &done))
                   ? 1
                   : 0;
    }
    return SimpleRequest(IOCTL_CAMERA_SIO_SEND, data, static_cast<std::uint32_t>(length)) ? 1 : 0;
}

int CCameraPort::RecvThroughDriver(void* buffer, int length) {
    // The received bytes start at offset 4 of the reply, so the area is 4 bytes longer than the
    // caller's buffer: 104 for a length of 100.
    std::vector<std::uint8_t> area(static_cast<std::size_t>(length) + 4, 0);
    std::uint32_t returned = 0;
    if (!StatusRequest(IOCTL_CAMERA_SIO_RECV, nullptr, 0, area.data(),
                       static_cast<std::uint32_t>(area.size()), &returned))
        return -1;
    // The count is the driver's word: never copy more than the caller's buffer holds.
    const std::uint32_t delivered = returned > 4 ? returned - 4 : 0;
    // For a length of 10, a returned count of 9 gives 5 bytes, and 4 or less gives 0 instead of
    // wrapping around. The limit also keeps the copy inside area, which holds length + 4 bytes.
    const std::size_t n = std::min<std::size_t>(delivered, static_cast<std::size_t>(length));
    std::memcpy(buffer, area.data() + 4, n);
    return static_cast<int>(n);
}

// Returns the number of bytes received. Failure is -1, because 0 is a valid result when nothing
// has arrived.
int CCameraPort::SioRecv(void* buffer, int length) {
    if (!RequireConnection()) return -1;
    if (BadBuffer(buffer, length)) {
        SetLastState(LASTSTATE_PARAMETER_ERROR);
        return -1;
    }
    // Cleared before either way of reading, so the bytes behind a short answer are zero.
    std::memset(buffer, 0, static_cast<std::size_t>(length));
    if (kind_ != CONNECT_PCI_SERIAL) return RecvThroughDriver(buffer, length);
    std::uint32_t done = 0;
    if (!ComResult(plat::ReadFile(comHandle_, buffer, static_cast<std::uint32_t>(length), &done)))
        return -1;
    return static_cast<int>(std::min<std::uint32_t>(done, static_cast<std::uint32_t>(length)));
}

// Gives the number of bytes waiting in the chosen queue, or -1 on failure, since an empty queue is
// 0.
int CCameraPort::SioCheckBuffer(int which) {
    if (!RequireConnection()) return -1;
    if (which != SIO_BUFFER_TX && which != SIO_BUFFER_RX) {
        SetLastState(LASTSTATE_PARAMETER_ERROR);
        return -1;
    }
    if (kind_ == CONNECT_PCI_SERIAL) {
        std::uint32_t errors = 0, rx = 0, tx = 0;
        if (!ComResult(plat::ClearCommError(comHandle_, &errors, &rx, &tx))) return -1;
        return static_cast<int>(which == SIO_BUFFER_TX ? tx : rx);
    }
    std::uint8_t reply[kSioCheckBufferReply];
    if (!StatusRequest(IOCTL_CAMERA_SIO_CHECK_BUFFER, nullptr, 0, reply, sizeof reply)) return -1;
    return GetI32(reply, which == SIO_BUFFER_TX ? 12 : 16);
}

// One call empties one direction; clearing both takes two calls.
int CCameraPort::SioClearBuffer(int which) {
    if (!RequireConnection()) return 0;
    if (which != SIO_BUFFER_TX && which != SIO_BUFFER_RX) {
        SetLastState(LASTSTATE_PARAMETER_ERROR);
        return 0;
    }
    if (kind_ == CONNECT_PCI_SERIAL)
        return ComResult(plat::PurgeComm(
                   comHandle_, which == SIO_BUFFER_TX ? plat::PURGE_TXCLEAR : plat::PURGE_RXCLEAR))
                   ? 1
                   : 0;
    return SimpleRequest(which == SIO_BUFFER_TX ? IOCTL_CAMERA_SIO_CLEAR_TX
                                                : IOCTL_CAMERA_SIO_CLEAR_RX)
               ? 1
               : 0;
}

int CCameraPort::SioErrorReset() {
    if (!RequireConnection()) return 0;
    if (kind_ == CONNECT_PCI_SERIAL) return ComResult(true) ? 1 : 0;  // nothing to reset
    return SimpleRequest(IOCTL_CAMERA_SIO_ERROR_RESET) ? 1 : 0;
}

// The order decides which state the caller sees: a missing connection comes first, then a COM port
// gets LASTSTATE_REQUEST_ERROR, and only the remaining kinds go through the check for a PCI board.
bool CCameraPort::LineStateAvailable() {
    if (!RequireConnection()) return false;
    if (kind_ == CONNECT_PCI_SERIAL) {
        SetLastState(LASTSTATE_REQUEST_ERROR);
        return false;
    }
    return RequireKind(CONNECT_PCI_BOARD);
}

int CCameraPort::SioSetLineState(int state, int second) {
    if (!LineStateAvailable()) return 0;
    std::uint8_t record[kSioLineStateRecord];
    PutI32(record, 0, state);
    PutI32(record, 4, second);
    return SimpleRequest(IOCTL_CAMERA_SIO_SET_LINE_STATE, record, sizeof record) ? 1 : 0;
}

// The outputs are checked only once the line state is available, so on a COM port null pointers
// still end in LASTSTATE_REQUEST_ERROR.
int CCameraPort::SioGetLineState(int* s1, int* s2, int* s3, int* s4) {
    if (!LineStateAvailable() || !OutputsGiven(s1, s2, s3, s4)) return 0;
    std::uint8_t reply[kSioLineStateReply];
    if (!StatusRequest(IOCTL_CAMERA_SIO_GET_LINE_STATE, nullptr, 0, reply, sizeof reply)) return 0;
    *s1 = GetI32(reply, 4);
    *s2 = GetI32(reply, 8);
    *s3 = GetI32(reply, 12);
    *s4 = GetI32(reply, 16);
    return 1;
}

// For USB devices only. On a PCI board it returns 0 with LASTSTATE_WRONG_KIND and sends nothing.
int CCameraPort::SioSetTimeout(int first, int ms) {
    if (!RequireConnection() || !RequireKind(CONNECT_USB)) return 0;
    std::uint8_t record[kTimeoutRecord];
    PutI32(record, 0, first);
    PutI32(record, 4, ms);
    return SimpleRequest(IOCTL_CAMERA_SET_TIMEOUT, record, sizeof record) ? 1 : 0;
}

int CCameraPort::SioGetTimeout(int* first, int* ms) {
    if (!RequireConnection() || !RequireKind(CONNECT_USB) || !OutputsGiven(first, ms)) return 0;
    std::uint8_t reply[kTimeoutReply];
    if (!StatusRequest(IOCTL_CAMERA_GET_TIMEOUT, nullptr, 0, reply, sizeof reply)) return 0;
    *first = GetI32(reply, 4);
    *ms = GetI32(reply, 8);
    return 1;
}

int CCameraPort::SioSendFile(const void* data, int length) {
    // Other kinds take the ordinary send. So does a closed port, which SioSend then refuses
    // through its own connection check.
    if (kind_ != CONNECT_PCI_SERIAL || !IsConnected()) return SioSend(data, length);
    if (BadBuffer(data, length)) {
        SetLastState(LASTSTATE_PARAMETER_ERROR);
        return 0;
    }
    // The completion event of the byte-wise writes.
    const plat::Handle event = plat::CreateEvent(true, false);
    if (event == 0) {
        SetLastState(LASTSTATE_UNKNOWN_ERROR);
        return 0;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::uint32_t failure = 0;
    for (int i = 0; i < length; ++i) {
        std::uint32_t done = 0;
        // The code is fetched right after the failed write, before CloseHandle can replace it. The
        // loop goes on with the remaining bytes, and the latest failure is the one reported.
        if (!plat::WriteFile(comHandle_, bytes + i, 1, &done)) failure = plat::GetLastError();
    }
    plat::CloseHandle(event);
    if (failure != 0) {
        SetLastState(failure);
        return 0;
    }
    SetLastState(LASTSTATE_SUCCESS);
    return 1;
}

// Reads the one byte that the port's count said is waiting. The count can run a moment ahead of
// what a read sees (a pseudo-terminal counts bytes that its line discipline has not yet handed
// to readers): a read that finds nothing is pending, and waits up to 2000 ms for the byte.
bool CCameraPort::ReadPendingByte(std::uint8_t* byte, std::uint32_t* done) {
    // Under the timeouts that SioSetParameter sets, this read returns at once, with a count of 0
    // when nothing is there yet.
    if (!plat::ReadFile(comHandle_, byte, 1, done)) return false;
    if (*done != 0) return true;
    // The port's own timeouts are kept here and put back after the waiting read. Without that, a
    // later SioRecv on an empty port could wait 2000 ms instead of returning at once.
    plat::CommTimeouts kept{};
    if (!plat::GetCommTimeouts(comHandle_, &kept)) return false;
    plat::CommTimeouts pending = kept;
    pending.readIntervalTimeout = 0xFFFFFFFFu;  // with the two below: wait for the first byte only
    pending.readTotalTimeoutMultiplier = 0xFFFFFFFFu;
    pending.readTotalTimeoutConstant = 2000;
    if (!plat::SetCommTimeouts(comHandle_, pending)) return false;
    const bool ok = plat::ReadFile(comHandle_, byte, 1, done);
    // Saved before the timeouts are restored, because that call can change the last error. It is
    // set again below, since SioRecvFile reads it after a failure.
    const std::uint32_t error = plat::GetLastError();
    plat::SetCommTimeouts(comHandle_, kept);
    if (!ok) plat::SetLastError(error);
    // True with a count of 0 means that the wait ran out without a byte.
    return ok;
}

// Reads one line, up to and including the line feed, and returns the number of bytes stored.
// "OK\r\n" gives 4 with a large buffer; with a length of 2 it gives 2, and the "\r\n" stays in the
// port for the next call.
int CCameraPort::SioRecvFile(char* buffer, int length) {
    if (kind_ != CONNECT_PCI_SERIAL || !IsConnected()) return SioRecv(buffer, length);
    if (BadBuffer(buffer, length)) {
        SetLastState(LASTSTATE_PARAMETER_ERROR);
        return -1;
    }
    std::memset(buffer, 0, static_cast<std::size_t>(length));
    const plat::Handle event = plat::CreateEvent(true, false);
    if (event == 0) {
        SetLastState(LASTSTATE_UNKNOWN_ERROR);
        return -1;
    }
    plat::Clock& clock = LibClock();
    const std::uint64_t start = clock.NowMs();
    int stored = 0;
    std::uint32_t failure = 0;
    // A full buffer ends the loop before another byte is taken from the port, so no byte is
    // read and then dropped.
    while (stored < length && clock.NowMs() - start < 10000) {
        std::uint32_t errors = 0, rx = 0, tx = 0;
        if (!plat::ClearCommError(comHandle_, &errors, &rx, &tx)) {
            failure = plat::GetLastError();
            break;
        }
        std::this_thread::yield();
        // An empty port is no failure: the loop keeps asking until a byte comes or the time is up.
        if (rx == 0) continue;
        std::uint8_t byte = 0;
        std::uint32_t done = 0;
        if (!ReadPendingByte(&byte, &done)) {
            failure = plat::GetLastError();
            break;
        }
        // The announced byte did not come within the wait. What is stored so far is returned as a
        // success.
        if (done == 0) break;
        buffer[stored++] = static_cast<char>(byte);
        if (byte == 0x0A) break;
    }
    plat::CloseHandle(event);
    // After a failure the count is dropped and -1 returned, although the buffer may already hold
    // the first bytes of the line.
    if (failure != 0) {
        SetLastState(failure);
        return -1;
    }
    // A line cut short by the time limit also ends here, so callers look for the line feed to know
    // that it is complete.
    SetLastState(LASTSTATE_SUCCESS);
    return stored;
}

}  // namespace devlib
