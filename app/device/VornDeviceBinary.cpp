// CVornDevice: camera identification and the binary command path of the camera families that
// take binary command records.
#include "VornDevice.h"

// The binary command path is not built yet: a command for a binary-family camera fails with
// LASTSTATE_REQUEST_ERROR ("Request Error"), is recorded in the history with an empty reply and
// is reported when the flag is set.
int CVornDevice::SendBinaryCommand(const std::string& line, std::string& reply, int report) {
    unsigned int state = LASTSTATE_REQUEST_ERROR;
    {
        std::lock_guard<std::mutex> lock(TransportLock());
        reply.clear();
        RecordExchange(vorncmd::Upper(line), reply);
    }
    ReportIfFailed(state, report);
    return 0;
}
