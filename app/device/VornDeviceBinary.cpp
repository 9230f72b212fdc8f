// CVornDevice: camera identification (binary-record or text camera, model code, camera type in
// the command library) and the binary command path of the camera families that take binary
// command records.
#include <algorithm>
#include <cstring>
#include <vector>

#include "VornDevice.h"
#include "plat/win.h"

namespace {

constexpr std::uint8_t kNak = 0x15;
// The probe: a record that a binary-record camera refuses with NAK and a text camera does not
// take for a command of its own.
constexpr std::uint8_t kProbe[7] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0D};
constexpr int kReceiveArea = 1024;

bool BeginsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// A text out of a library buffer that may lack its terminator, without CR and LF.
std::string TextOfBuffer(const char* buffer, std::size_t size) {
    std::string text(buffer, strnlen(buffer, size));
    text.erase(
        std::remove_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }),
        text.end());
    return text;
}

}  // namespace

// ============================================================================ identification

int CVornDevice::IdentifyCamera() {
    const int keptBinary = GetBinaryMode();
    int binary = 0;
    if (!ProbeBinaryMode(&binary)) {
        SetBinaryMode(keptBinary);
        return 0;
    }
    SetBinaryMode(binary);

    const int keptType = m_conv.GetCameraType();
    if (!m_conv.SelectCamara(0)) {
        m_conv.SelectCamara(keptType);
        SetBinaryMode(keptBinary);
        return 0;
    }

    // The first answer after the probe may still carry the probe's remains: ask twice.
    std::string model;
    GetCameraInfo("CPN", model, 0);
    model.clear();
    if (!GetCameraInfo("CPN", model, 0)) m_conv.SelectCamara(0x20006);

    if (!SelectCameraTypeFromModel(model.c_str(), static_cast<int>(model.size()))) {
        m_conv.SelectCamara(keptType);
        SetBinaryMode(keptBinary);
        return 0;
    }
    const int type = GetCameraType();
    EnableOnBoardChips(&type);
    return 1;
}

int CVornDevice::ProbeBinaryMode(int* binary) {
    if (!m_conv.IsLoaded()) return 0;
    std::uint8_t answer[5] = {};
    if (!ExchangeRaw(kProbe, sizeof kProbe, answer, sizeof answer, 1, 1)) return 0;
    *binary = (answer[0] == 0x02 && answer[1] == kNak) ? 1 : 0;
    return 1;
}

int CVornDevice::SelectCameraTypeFromModel(const char* model, int length) {
    if (model == nullptr || length <= 0 || !m_conv.IsLoaded()) return 0;
    const int found = m_conv.SearchCamType(model, length);
    if (found == 0) return 1;  // an unknown model leaves the type as it is
    const int kept = m_conv.GetCameraType();
    auto restore = [&] {
        if (kept != 0) m_conv.SelectCamara(kept);
        else m_conv.Initialize();
    };
    if (!m_conv.SelectCamara(found)) {
        restore();
        return 0;
    }
    int sensor = 0;
    GetSensorType(&sensor, 1);
    // Selecting again builds the type's lists with the sensor id the library now holds.
    if (!m_conv.SelectCamara(found)) {
        restore();
        return 0;
    }
    return 1;
}

// ============================================================================ raw exchange

int CVornDevice::ExchangeRaw(const void* send, int sendLength, void* receive, int receiveLength,
                             int wait, int acceptShort) {
    if (VornGetDeviceTypeID() == CONNECT_NONE) return 0;
    std::lock_guard<std::mutex> lock(TransportLock());
    ClearChannel();
    if (!VornSioSendData(send, sendLength)) return 0;
    Clock().SleepMs(50);
    if (!wait) return 1;
    char area[kReceiveArea] = {};
    int count = VornSioRecvData(area, kReceiveArea);
    if (count < 0) {
        // A failed receive is no answer at all: with short answers accepted that is an empty
        // (all-zero) answer, otherwise a failure whose reason the library's last state tells.
        if (!acceptShort) return 0;
        std::memset(area, 0, sizeof area);
        count = 0;
    }
    if (count < receiveLength && !acceptShort) return 0;
    std::memcpy(receive, area,
                static_cast<std::size_t>(std::clamp(receiveLength, 0, kReceiveArea)));
    return 1;
}

// ============================================================================ binary commands

int CVornDevice::SendBinaryCommand(const std::string& line, std::string& reply, int report) {
    return ExecuteBinaryCommand(line, reply, report);
}

int CVornDevice::ExecuteBinaryCommand(const std::string& line, std::string& reply, int report) {
    if (!m_conv.IsLoaded() || !GetBinaryMode()) {
        // Nothing can translate the line: a failure, never a success without an exchange.
        ReportIfFailed(LASTSTATE_REQUEST_ERROR, report);
        return 0;
    }
    if (line.empty()) return 0;

    const std::string upper = vorncmd::Upper(line);
    const int length = static_cast<int>(upper.size());
    unsigned int state = LASTSTATE_SUCCESS;
    reply.clear();

    if (BeginsWith(upper, "?COM") && !m_conv.IsCOM()) {
        char text[kReceiveArea] = {};
        m_conv.GetCmdCOM(text, sizeof text);
        reply = TextOfBuffer(text, sizeof text);
    } else {
        int bytes = 0, records = 0;
        std::vector<std::uint8_t> sendArea;
        if (!m_conv.GetBinCmdSize(upper.c_str(), length, &bytes, &records) || bytes <= 0 ||
            records <= 0) {
            reply = "ERR000";
        } else {
            sendArea.assign(static_cast<std::size_t>(bytes), 0);
            if (!m_conv.GetCmdSend(upper.c_str(), length, sendArea.data(), bytes)) reply = "ERR001";
        }
        if (reply.empty()) {
            std::vector<std::uint8_t> receiveArea(static_cast<std::size_t>(bytes), 0);
            const int recordSize = bytes / records;
            for (int i = 0; i < records; ++i) {
                const std::size_t at = static_cast<std::size_t>(i) * recordSize;
                if (ExchangeRaw(sendArea.data() + at, recordSize, receiveArea.data() + at,
                                recordSize, 1, 0))
                    continue;
                // The product number is decoded from whatever came; any other command fails.
                if (BeginsWith(upper, "?CIF:CPN")) break;
                state = VornGetLastState();
                // A record that simply did not come back leaves the library's state at success.
                if (state == LASTSTATE_SUCCESS) state = LASTSTATE_COMMAND_TIMEOUT;
                {
                    std::lock_guard<std::mutex> lock(TransportLock());
                    RecordExchange(upper, reply);
                }
                ReportIfFailed(state, report);
                return 0;
            }
            char text[kReceiveArea] = {};
            if (m_conv.GetCmdRecv(upper.c_str(), length, receiveArea.data(), bytes, text,
                                  sizeof text))
                reply = TextOfBuffer(text, sizeof text);
            else reply = "ERR001";  // the answer could not be turned into a reply
        }
    }

    reply = vorncmd::Upper(reply);
    state = ApplyErrorReply(reply, state);
    {
        std::lock_guard<std::mutex> lock(TransportLock());
        RecordExchange(upper, reply);
    }
    return FinishExchange(state, report);
}
