/*
 * Switches the camera's calibration through two radio buttons and sends a checked text file to the
 * camera. The radio choice follows the usual page path: it is read into m_calibration, shown,
 * taken back and written as "E" or "D". The file transfer runs apart from that path, directly from
 * the button: TransferCorrectionData asks for the file, locks the dialog, lets ReadAndSend do the
 * work and unlocks again. ReadCorrectionFile checks the whole file before anything is sent, so a
 * malformed line means that the camera receives nothing.
 */
#include "UserSetupPPCalib.h"

#include <cstdio>
#include <memory>

#include <unistd.h>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCoreApplication>
#include <QGroupBox>
#include <QPushButton>

#include "DialogService.h"
#include "DialogSupport.h"
#include "MessageService.h"
#include "SetupRadios.h"
#include "StringTable.h"
#include "VornDevice.h"
#include "plat/files.h"
#include "plat/win.h"

namespace {

// The file dialog's filter chosen last, for the program run.
int g_lastFilterIndex = 1;

enum LineClass { LINE_DATA, LINE_END, LINE_INVALID };

// Lower-case letters and spaces are not accepted.
bool IsDataCharacter(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || c == '\t';
}

// Expects the line without its line end. The length limit comes first and so also holds for an end
// line: "*END" ends the data, while "*FINISH" with seven characters is invalid. "1A03" is data;
// "2A03" is invalid because of its first character.
LineClass Classify(const std::string& line) {
    if (line.size() >= 7 || line.empty()) return LINE_INVALID;
    if (line[0] == '*') return LINE_END;
    if (line[0] != '0' && line[0] != '1') return LINE_INVALID;
    for (char c : line)
        if (!IsDataCharacter(c)) return LINE_INVALID;
    return LINE_DATA;
}

// Dispatches what is pending for the windows, so they stay painted.
void PumpMessages() { QCoreApplication::processEvents(); }

}  // namespace

CUserSetupPPCalib::CUserSetupPPCalib(CVornDevice& device)
    : CSetupPage(IDD, "Calibration"),
      m_device(device),
      m_group(new QButtonGroup(this)),
      m_select(new QPushButton("Select Correction Data File", this)) {
    auto* box = new QGroupBox("Real Time Calibration", this);
    box->setGeometry(DluX(7), DluY(4), DluX(150), DluY(50));
    AddSetupRadio(this, m_group, IDC_ENABLE, "Enable", 17, 18, 70);
    AddSetupRadio(this, m_group, IDC_DISABLE, "Disable", 17, 34, 70);
    PlaceControl(m_select, IDC_SELECT_FILE, 7, 62, 150, 14);
    connect(m_group, &QButtonGroup::idClicked, this, [this](int) { OnRadioClicked(); });
    connect(m_select, &QPushButton::clicked, this, [this] { TransferCorrectionData(); });
    resize(DluX(164), DluY(83));
}

int CUserSetupPPCalib::ReadFromCamera() {
    std::string setting;
    if (m_device.GetRealTimeCalibration(setting, 0) == 0) return 0;
    // An answer other than E or D selects nothing, so nothing is written back.
    m_calibration = setting == "E" ? 0 : setting == "D" ? 1 : -1;
    // Remembering the value read lets OnRadioClicked tell a real change from a click on the radio
    // already chosen.
    m_last = m_calibration;
    return 1;
}

bool CUserSetupPPCalib::UpdateData(bool take) {
    if (take) m_calibration = CheckedSetupRadio(m_group);
    else CheckSetupRadio(m_group, m_calibration);
    return true;
}

void CUserSetupPPCalib::EnableControls(bool enable) {
    for (QAbstractButton* radio : m_group->buttons()) radio->setEnabled(enable);
    m_select->setEnabled(enable);
}

void CUserSetupPPCalib::OnInitDialog() {
    CSetupPage::OnInitDialog();
    if (m_enabled == 0) EnableControls(false);
    // A running measurement blocks only the file transfer; the radios keep the state that the
    // page's permission gave them.
    if (m_device.GetMeasureState() != 0) m_select->setEnabled(false);
}

// A button group also reports a click on the radio that is already checked; comparing with m_last
// keeps such a click from marking the page modified.
void CUserSetupPPCalib::OnRadioClicked() {
    UpdateData(true);
    if (m_calibration == m_last) return;
    m_modified = 1;
    m_last = m_calibration;
    SendToSheet(WM_PAGE_MODIFIED);
}

int CUserSetupPPCalib::WriteToCamera() {
    // A disabled page counts as written, so it does not look like a failure to the caller.
    if (m_enabled == 0) return 1;
    if (m_calibration == 0) return m_device.SetRealTimeCalibration("E", 1);
    if (m_calibration == 1) return m_device.SetRealTimeCalibration("D", 1);
    return 1;  // the camera's setting is unknown: left as it is
}

int CUserSetupPPCalib::ReadCorrectionFile(const std::string& path, std::string& text) {
    text.clear();
    // A named pipe or a device at the name is refused at once, never waited for.
    const int fd = plat::OpenFileToRead(path);
    if (fd < 0) return TRANSFER_OPEN_FAILED;
    // Once fdopen succeeds, the stream owns the descriptor and fclose closes both on every return.
    // When it fails, the descriptor is still open and has to be closed by hand.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(::fdopen(fd, "rb"), &std::fclose);
    if (!file) {
        ::close(fd);
        return TRANSFER_OPEN_FAILED;
    }
    int dataLines = 0;
    for (;;) {
        // At most 8 characters of a line are kept: a line that long is invalid whatever
        // follows, so a huge or binary file is never read whole.
        std::string line;
        bool ended = false, atEnd = false;
        // The limit of 8 leaves room for six characters and a CR: "1A0345" with CR LF gives seven
        // kept characters before the LF ends the line, and six once the CR is dropped.
        while (line.size() < 8) {
            const int c = std::fgetc(file.get());
            if (c == EOF) {
                if (std::ferror(file.get())) return TRANSFER_READ_FAILED;
                atEnd = true;
                break;
            }
            if (c == '\n') {
                ended = true;
                break;
            }
            line += static_cast<char>(c);
        }
        if (!ended && !atEnd) return TRANSFER_BAD_FORMAT;  // 8 characters and no line end
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (atEnd && line.empty()) break;  // the end of the file after a line end
        // A last line without a line end gets here too and is checked like the others; the atEnd
        // test below then leaves the loop.
        const LineClass kind = Classify(line);
        if (kind == LINE_INVALID) return TRANSFER_BAD_FORMAT;
        if (kind == LINE_END) break;
        text += line;
        text += '\r';
        if (++dataLines > kMaxDataLines) return TRANSFER_TOO_MANY_LINES;
        if (atEnd) break;
    }
    // Two lines "0A" and "1B" become "0A", CR, "1B", CR, CR, LF: the closing pair comes on top of
    // the last line's own CR.
    text += "\r\n";
    return TRANSFER_OK;
}

int CUserSetupPPCalib::ReadAndSend(const std::string& path) {
    CWaitCursor wait;
    std::string text;
    const int result = ReadCorrectionFile(path, text);
    if (result != TRANSFER_OK) return result;
    // Pending events are handled between reading and sending, so the windows are painted before
    // the transfer starts.
    PumpMessages();
    std::string reply;
    return m_device.ExecuteFileTransfer(text, reply, 0, 1) != 0 ? TRANSFER_OK
                                                                : TRANSFER_SEND_FAILED;
}

int CUserSetupPPCalib::TransferCorrectionData() {
    if (m_device.GetMeasureState() != 0) return 0;
    tagFILE_DIALOG_INFO info;
    info.open = true;
    info.fileName = "*.txt";
    info.filter = "Calibration File(*.txt)|*.txt|All Files(*.*)|*.*|";
    info.filterIndex = g_lastFilterIndex;
    info.fileMustExist = true;
    info.hideReadOnly = true;
    if (!GetFileDialogService().GetFileName(info, this)) return 0;
    // The filter is remembered as soon as a file is chosen, even if the user then cancels at the
    // confirmation.
    g_lastFilterIndex = info.filterIndex;
    if (AppMessageBox(vornres::LoadString(31008), MB_OKCANCEL | MB_ICONINFORMATION) != IDOK)
        return 0;

    // From here to the unlock there must be no early return, or the dialog would stay locked;
    // every result therefore passes through the switch below.
    EnableControls(false);
    SendToSheet(WM_SETUP_LOCK);
    m_device.Clock().SleepMs(100);
    PumpMessages();

    const int result = ReadAndSend(info.fileName);
    switch (result) {
        case TRANSFER_OK:
            break;
        case TRANSFER_OPEN_FAILED:
        case TRANSFER_READ_FAILED:
            AppMessageBox("Read failed.", MB_ICONERROR);
            break;
        case TRANSFER_TOO_MANY_LINES:
            AppMessageBox(vornres::LoadString(30013), MB_ICONERROR);
            break;
        case TRANSFER_BAD_FORMAT:
            AppMessageBox(vornres::LoadString(30012), MB_ICONERROR);
            break;
        default:
            AppMessageBox("Send failed.", MB_ICONERROR);
            break;
    }
    // Enabling everything is right here because the transfer started from a usable button with no
    // measurement running.
    EnableControls(true);
    SendToSheet(WM_SETUP_UNLOCK);
    if (result != TRANSFER_OK) return 0;
    AppMessageBox("Successful completion.", MB_ICONINFORMATION);
    return 1;
}
