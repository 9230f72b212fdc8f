// CAboutDlg: "About Vorn-USB" (dialog 100): the program's icon, the product name, the legal notice,
// the versions of the program, the device access library, the driver and the interface hardware,
// and the connected camera's identity in two columns (names 1192, values 1193).
#pragma once

#include <QDialog>

#include <string>

class CVornDevice;

class CAboutDlg : public QDialog {
public:
    enum : int {
        IDD = 100,
        IDI_PROGRAM = 128,  // the program's icon
        IDC_NAMES = 1192,
        IDC_VALUES = 1193,
        IDC_LEGAL = 1194,
        IDC_PRODUCT = 1195
    };

    explicit CAboutDlg(CVornDevice& device, QWidget* parent = nullptr);

    // A value of the program's version information ("FileVersion", "ProductName",
    // "CompanyName", "LegalCopyright"), cut to `length` characters; 0 when the program has no
    // version information or not that value.
    static int QueryVersionString(std::string& out, std::size_t length, const std::string& key);
    // The version and camera lines: names and values, one to one.
    void GetVersionLines(std::string& names, std::string& values);
    void GetCameraLines(std::string& names, std::string& values);

private:
    CVornDevice& m_device;
};
