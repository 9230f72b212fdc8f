// The command transaction: raw exchanges under the command lock, commands with their one-shot
// time-out, the ping, and the measurement stop command.
#include <algorithm>
#include <cstring>

#include <plat/process_clock.h>

#include "camio/DriverIo.h"
#include "UsbCameraDevice.h"
#include "VornUSB.h"

namespace camlib {

using namespace camio;

// Runs exchanges with the camera one at a time under the command lock, from raw packets to encoded
// commands. Transact and ExecuteCommand take the lock and pass their bytes to TransactLocked,
// which clears the channel, sends, and collects the answer. ExecuteCommand and Ping also wrap the
// exchange in ArmOneShot and DisarmOneShot, which swap the driver's time-out for a single command
// and put it back. Transact leaves that pending time-out alone.
int CUsbCameraDevice::Transact(const void* packet, int length, void* reply, int replySize,
                               int wantReply) {
    if (packet == nullptr || length <= 0 || (wantReply && (reply == nullptr || replySize <= 0)))
        return Fail(CAMERR_BAD_ARGUMENT);
    std::lock_guard lock(m_commandLock);
    int received = 0;
    return TransactLocked(packet, length, reply, replySize, wantReply, &received);
}

// The caller must hold m_commandLock, since the clearing, sending and receiving belong to one
// exchange.
int CUsbCameraDevice::TransactLocked(const void* packet, int length, void* reply, int replySize,
                                     int wantReply, int* received) {
    *received = 0;
    // Leftovers of an earlier exchange, such as a late answer, would otherwise be read as the
    // answer to this packet.
    ClearChannel(IOCTL_CAMERA_SIO_CLEAR_TX);
    ClearChannel(IOCTL_CAMERA_SIO_CLEAR_RX);
    ResetChannelErrors();
    if (!SendBytes(packet, length)) return 0;
    if (!wantReply) {
        // The pause runs with the lock held, so it also delays the next command of another thread.
        plat::ProcessClock().SleepMs(50);
        return 1;
    }
    // Bytes behind a short answer read as zero, which Ping relies on when it looks at byte 1.
    std::memset(reply, 0, static_cast<std::size_t>(replySize));
    std::uint8_t own[kReplyBytes];
    const int n = ReceiveBytes(own, static_cast<int>(sizeof own));
    if (n < 0) return 0;
    *received = n;
    // The caller's buffer may be smaller than the answer: the excess is dropped, while received
    // still reports the full length.
    std::memcpy(reply, own, static_cast<std::size_t>(std::min(n, replySize)));
    return 1;
}

void CUsbCameraDevice::SetOneShotTimeout(int mode, int milliseconds) {
    if (milliseconds < 0 || (mode != 0 && mode != 1)) return;
    m_oneShotMode.store(mode);
    m_oneShotMs.store(milliseconds);
}

// Returns 1 with swapped false when no time-out is pending, so the command runs with the driver's
// normal one. On 0 nothing was swapped and the request stays pending for the next command.
int CUsbCameraDevice::ArmOneShot(bool* swapped, std::int32_t* a, std::int32_t* previous) {
    *swapped = false;
    const int ms = m_oneShotMs.load();
    if (m_oneShotMode.load() == 0 || ms <= 0) return 1;
    if (!GetDriverTimeout(a, previous)) return 0;
    if (!SetDriverTimeout(*a, ms)) return 0;
    *swapped = true;
    return 1;
}

void CUsbCameraDevice::DisarmOneShot(bool swapped, std::int32_t a, std::int32_t previous) {
    if (!swapped) return;
    // Restoring the time-out makes further driver calls, and their outcome must not replace the
    // error of the command itself.
    const int kept = LastError();
    SetDriverTimeout(a, previous);
    SetOneShotTimeout(0, 0);
    SetLastError(kept);
}

int CUsbCameraDevice::ExecuteCommand(CameraCommandRecord* record) {
    if (record == nullptr) return Fail(CAMERR_BAD_ARGUMENT);
    // The whole command, time-out swap included, is one step for other threads: interleaved
    // swaps could leave the driver's time-out long for good.
    std::lock_guard lock(m_commandLock);
    bool swapped = false;
    std::int32_t a = 0, previous = 0;
    if (!ArmOneShot(&swapped, &a, &previous)) return 0;
    int result = 0;
    std::uint8_t request[kRequestBytes];
    // An encoding failure falls through to DisarmOneShot instead of returning, because the
    // time-out may already be swapped.
    if (!EncodeCommand(*record, m_sensorType.load(), request)) {
        Fail(CAMERR_BAD_ARGUMENT);
    } else {
        std::uint8_t reply[kReplyBytes] = {};
        int received = 0;
        if (TransactLocked(request, kRequestBytes, reply, sizeof reply, 1, &received)) {
            if (!DecodeReply(reply, static_cast<std::size_t>(received), *record))
                Fail(CAMERR_FAILED);
            else if (record->status != kAck) Fail(CAMERR_FAILED);
            else if (static_cast<std::size_t>(received) < ReplyLayoutBytes(record->code))
                Fail(CAMERR_FAILED);  // acknowledged, but its values did not come
            else result = 1;
        }
    }
    DisarmOneShot(swapped, a, previous);
    return result;
}

int CUsbCameraDevice::Ping(int* acknowledged) {
    if (acknowledged) *acknowledged = 0;
    std::lock_guard lock(m_commandLock);
    bool swapped = false;
    std::int32_t a = 0, previous = 0;
    if (!ArmOneShot(&swapped, &a, &previous)) return 0;
    const std::uint8_t request[kRequestBytes] = {};
    std::uint8_t reply[kReplyBytes] = {};
    int received = 0;
    const int ok = TransactLocked(request, kRequestBytes, reply, sizeof reply, 1, &received);
    DisarmOneShot(swapped, a, previous);
    if (!ok) return 0;  // the failing call's error stays
    // Either status proves that the camera answers, so a refusal also returns 1 and only
    // acknowledged tells them apart.
    if (reply[1] == kAck || reply[1] == kNak) {
        if (acknowledged) *acknowledged = reply[1] == kAck ? 1 : 0;
        return 1;
    }
    return Fail(CAMERR_FAILED);
}

int CUsbCameraDevice::IsAnswering() {
    if (!IsOpen()) return Fail(CAMERR_NOT_OPEN);
    int acknowledged = 0;
    return Ping(&acknowledged);
}

int CUsbCameraDevice::SendMeasurementStop() {
    CameraCommandRecord r;
    r.code = 13;
    r.b1 = 0;
    const int ok = ExecuteCommand(&r);
    // Cleared even when the command failed, so the flag does not show whether the camera accepted
    // the stop.
    m_measurementStarted.store(0);
    return ok;
}

}  // namespace camlib
