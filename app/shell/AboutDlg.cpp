/*
 * Builds the About box once, in the constructor, so it shows the versions and the camera as they
 * were when it was created. The version lines and the camera lines are gathered as name and value
 * pairs, and a query that fails leaves its row out. Each set is then joined into two texts with
 * the same number of lines, because the two columns are separate labels that match row for row
 * only by their line breaks.
 */
#include "AboutDlg.h"

#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "AppIcons.h"
#include "DialogSupport.h"
#include "VornDevice.h"
#include "VornUSBDrv.h"
#include "plat/win.h"

#ifndef VORN_PRODUCT_NAME
#define VORN_PRODUCT_NAME ""
#endif
#ifndef VORN_COMPANY_NAME
#define VORN_COMPANY_NAME ""
#endif
#ifndef VORN_LEGAL_COPYRIGHT
#define VORN_LEGAL_COPYRIGHT ""
#endif

namespace {

using Lines = std::vector<std::pair<std::string, std::string>>;

// "Heading\n" + names, "\n" + ": value" lines; nothing without lines.
void JoinColumns(const char* heading, const Lines& lines, std::string& names, std::string& values) {
    // Both outputs are cleared first, so with no lines the caller sees empty strings, which the
    // constructor tests before it adds the camera block.
    names.clear();
    values.clear();
    if (lines.empty()) return;
    names = std::string(heading) + "\n";
    values = "\n";
    // The break goes before each row but the first, so neither text ends in one. Heading H with
    // the rows a=1 and b=2 gives "H\na\nb" and "\n: 1\n: 2", three lines each; the empty first
    // value line stands beside the heading.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i != 0) {
            names += "\n";
            values += "\n";
        }
        names += lines[i].first;
        values += ": " + lines[i].second;
    }
}

// The query is told one byte less than the zeroed buffer holds, so the result stays terminated
// even if it fills all it was given. A failed query gives an empty string, which drops the row.
std::string Library(int (*query)(char*, int)) {
    char buffer[256] = {};
    if (!query(buffer, static_cast<int>(sizeof buffer - 1))) return std::string();
    return buffer;
}

}  // namespace

// Passes its own address so that the version is looked up for the module that holds this code. On
// a return of 0 `out` is left untouched, so callers start with an empty string.
int CAboutDlg::QueryVersionString(std::string& out, std::size_t length, const std::string& key) {
    // The build gives the program its version information; without a FileVersion it has none.
    const std::string fileVersion =
        plat::ModuleFileVersion(reinterpret_cast<const void*>(&CAboutDlg::QueryVersionString));
    if (fileVersion.empty()) return 0;
    std::string value;
    if (key == "FileVersion") value = fileVersion;
    else if (key == "ProductName") value = VORN_PRODUCT_NAME;
    else if (key == "CompanyName") value = VORN_COMPANY_NAME;
    else if (key == "LegalCopyright") value = VORN_LEGAL_COPYRIGHT;
    else return 0;
    // A value that is defined but empty still returns 1, so a caller that needs text must test the
    // string as well as the result.
    out = value.substr(0, length);
    return 1;
}

CAboutDlg::CAboutDlg(CVornDevice& device, QWidget* parent) : QDialog(parent), m_device(device) {
    setObjectName(QString::number(IDD));
    setWindowTitle(QStringLiteral("About Vorn-USB"));
    auto label = [this](int id, int x, int y, int cx, int cy) {
        auto* l = new QLabel(this);
        PlaceControl(l, id, x, y, cx, cy);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return l;
    };
    // The program's icon at its usual size, left of the product name.
    QLabel* icon = label(IDI_PROGRAM, 10, 10, 21, 20);
    icon->setPixmap(vornres::ProgramIcon().pixmap(32, 32));
    QLabel* product = label(IDC_PRODUCT, 40, 10, 200, 10);
    QLabel* legal = label(IDC_LEGAL, 40, 22, 200, 10);
    QLabel* names = label(IDC_NAMES, 10, 40, 130, 150);
    QLabel* values = label(IDC_VALUES, 140, 40, 110, 150);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    PlaceControl(ok, 1, 200, 195, 50, 14);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    setFixedSize(DluX(260), DluY(215));

    // The product name, then the legal notice with the company.
    std::string text;
    // The && runs the query before `text` is read; a failed query and an empty name both fall back
    // to the fixed title.
    product->setText(
        QString::fromStdString(QueryVersionString(text, 255, "ProductName") && !text.empty()
                                   ? text
                                   : std::string("Vorn Application")));
    std::string company, notice;
    QueryVersionString(company, 255, "CompanyName");
    if (!company.empty()) QueryVersionString(notice, 255, "LegalCopyright");
    legal->setText(QString::fromStdString(!company.empty() && !notice.empty()
                                              ? notice + " " + company
                                              : std::string("Copyright (C) Vorn-USB")));
    // The names and values of the versions, then of the camera, in two columns.
    std::string versionNames, versionValues, cameraNames, cameraValues;
    GetVersionLines(versionNames, versionValues);
    GetCameraLines(cameraNames, cameraValues);
    // The same two breaks go into both columns, so the blank line between the blocks keeps later
    // rows level.
    if (!cameraNames.empty()) {
        versionNames += "\n\n" + cameraNames;
        versionValues += "\n\n" + cameraValues;
    }
    names->setText(QString::fromStdString(versionNames));
    values->setText(QString::fromStdString(versionValues));
}

// The application and library versions are asked for whatever the connection; the driver, hardware
// and board rows need a known interface kind, and the transfer rate needs USB.
void CAboutDlg::GetVersionLines(std::string& names, std::string& values) {
    const int kind = VornGetDeviceTypeID();
    // Any other kind leaves this empty, and that skips the whole driver and hardware block below.
    const std::string interface = kind == CONNECT_PCI_SERIAL  ? "PCIwithSerial"
                                  : kind == CONNECT_PCI_BOARD ? "PCI"
                                  : kind == CONNECT_USB       ? "USB"
                                                              : "";
    Lines lines;
    std::string version;
    if (QueryVersionString(version, 255, "FileVersion")) {
        std::replace(version.begin(), version.end(), ',', '.');
        lines.emplace_back("  Application Version ", version);
    }
    const std::string library = Library(&VornGetVersion);
    if (!library.empty()) lines.emplace_back("  Driver Control DLL File Version ", library);
    if (!interface.empty()) {
        // The inquiry record's third value is the driver's version dword, its four numbers
        // from the most significant byte down.
        int first = 0, second = 0, version = 0;
        if (VornInquiryDriver(&first, &second, &version)) {
            // Made unsigned so that a top byte of 0x80 or more does not shift down as a negative
            // number: 0x81020304 prints as "129. 2. 3. 4".
            const auto v = static_cast<std::uint32_t>(version);
            char text[64];
            std::snprintf(text, sizeof text, "%ld. %ld. %ld. %ld", static_cast<long>(v >> 24),
                          static_cast<long>((v >> 16) & 0xFF), static_cast<long>((v >> 8) & 0xFF),
                          static_cast<long>(v & 0xFF));
            lines.emplace_back("  " + interface + " Driver Version ", text);
        }
        char info[256] = {};
        if (VornGetDeviceInfo(0, info, static_cast<int>(sizeof info - 1)))
            lines.emplace_back("  " + interface + " Hardware Version ", info);
        // Cleared between the two questions so that no tail of the hardware version can show in
        // the board ID, and the last byte is zero again.
        std::fill(std::begin(info), std::end(info), '\0');
        if (VornGetDeviceInfo(1, info, static_cast<int>(sizeof info - 1)))
            lines.emplace_back("  " + interface + " Board ID ", info);
    }
    int rate = 0;
    if (kind == CONNECT_USB && m_device.GetUsbTransferRate(&rate, 0))
        lines.emplace_back("  USB transfer rate ", rate != 0 ? "USB 2.0" : "USB 1.1");
    JoinColumns("Version Information", lines, names, values);
}

// Each key is asked for separately, so a camera that does not answer one of them loses that row
// and keeps the others, in the table's order.
void CAboutDlg::GetCameraLines(std::string& names, std::string& values) {
    static const std::pair<const char*, const char*> kItems[] = {
        {"dpn", "  Chip Type "},   {"dln", "  Chip Lot No. "}, {"dsn", "  Chip S/N "},
        {"cpn", "  Camera Type "}, {"csn", "  Camera S/N "},   {"cfv", "  Camera Ver. "},
    };
    Lines lines;
    // Asked without error boxes: offline there are simply no camera lines.
    if (VornGetDeviceTypeID() != CONNECT_NONE) {
        for (const auto& [key, name] : kItems) {
            std::string value;
            if (m_device.GetCameraInfo(key, value, 0)) lines.emplace_back(name, value);
        }
    }
    JoinColumns("Camera Information", lines, names, values);
}
