// CUserSetupPPCalib: the "Calibration" page of Camera Setup (template 219). It switches the
// camera's real-time calibration ("CAL") on or off, and sends a correction data file to the
// camera in one block: a text file of short coded lines ("0" or "1" and then digits, upper-case
// letters or TABs, at most six characters), ended by the file's end or a line starting with
// "*". The transfer locks the dialog while it runs and reports its result in a box.
#pragma once

#include <string>

#include "SetupPage.h"

class CVornDevice;
class QButtonGroup;
class QPushButton;

class CUserSetupPPCalib : public CSetupPage {
public:
    enum : int { IDD = 219, IDC_ENABLE = 1415, IDC_DISABLE = 1416, IDC_SELECT_FILE = 1417 };
    // Results of reading and sending a correction file.
    enum : int {
        TRANSFER_OK = 0,
        TRANSFER_SEND_FAILED = -1,
        TRANSFER_OPEN_FAILED = -2,
        TRANSFER_BAD_FORMAT = -3,
        TRANSFER_TOO_MANY_LINES = -5,
        TRANSFER_READ_FAILED = -6,
    };
    static constexpr int kMaxDataLines = 1024;

    explicit CUserSetupPPCalib(CVornDevice& device);

    int ReadFromCamera() override;
    int WriteToCamera() override;
    bool UpdateData(bool take) override;

    // Reads a correction file into the transfer text: each data line followed by CR, then a
    // final CR LF. TRANSFER_OK or the reason it cannot be sent.
    static int ReadCorrectionFile(const std::string& path, std::string& text);
    // The whole transfer behind button 1417: 1 on success, 0 otherwise (also when cancelled).
    int TransferCorrectionData();

    int m_calibration = 0;  // 0 enable, 1 disable, -1 unknown
    int m_last = 0;

protected:
    void OnInitDialog() override;

private:
    void OnRadioClicked();
    void EnableControls(bool enable);
    int ReadAndSend(const std::string& path);

    CVornDevice& m_device;
    QButtonGroup* m_group;
    QPushButton* m_select;
};
