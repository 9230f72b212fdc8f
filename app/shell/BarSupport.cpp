/*
 * Gives the control bars null-tolerant access to the application and builds their controls.
 * Without an application the state getters return null, 0 or false, so a bar can call them while
 * the program starts or ends. The control builders create a child of the bar's body and scale its
 * template pixels to the font in use.
 */
#include "BarSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "DialogSupport.h"
#include "MainFrame.h"
#include "MessageService.h"
#include "PermissionItem.h"
#include "Resource.h"
#include "SpinEdit.h"
#include "StringTable.h"
#include "VornAPLApp.h"
#include "VornUSBDrv.h"

namespace bar {

CVornDevice* Device() { return TheApp() != nullptr ? &TheApp()->GetDevice() : nullptr; }

CVornAPLDoc* CurrentDocument() {
    return TheApp() != nullptr ? TheApp()->CurrentDocument() : nullptr;
}

CMainFrame* Frame() { return TheApp() != nullptr ? TheApp()->MainFrame() : nullptr; }

// Asks the device library directly, so unlike its neighbours it does not depend on the application
// object.
bool Connected() { return VornGetDeviceTypeID() != 0; }

int MeasureState() { return Device() != nullptr ? Device()->GetMeasureState() : 0; }

int CameraType() { return Device() != nullptr ? Device()->GetCameraType() : 0; }

// Only a permission of exactly 1 counts as allowed; without an application the answer is no.
bool Allowed(int permissionRow) {
    return TheApp() != nullptr && TheApp()->GetPermission(permissionRow, MeasureState(), 0) == 1;
}

// The connection is tested first, so offline the permission table is not consulted.
bool Usable(int permissionRow) { return Connected() && Allowed(permissionRow); }

bool FactoryMode() { return TheApp() != nullptr && TheApp()->FactoryMode() != 0; }

int PartNumberFlag() { return TheApp() != nullptr ? TheApp()->PartNumberFlag() : 0; }

int MeasureMode() { return TheApp() != nullptr ? TheApp()->MeasureMode() : 0; }

void SetApplicationPlayFlag(int flag) {
    if (TheApp() != nullptr) TheApp()->SetPlayFlag(flag);
}

int ApplicationPlayFlag() { return TheApp() != nullptr ? TheApp()->PlayFlag() : 0; }

namespace {

// Returns the widget with its own type, so a builder can create, place and return it in one
// expression. An id of 0 or less leaves the object unnamed.
template <typename W>
W* Place(W* widget, int id, int x, int y, int w, int h) {
    if (id > 0) widget->setObjectName(QString::number(id));
    widget->setGeometry(TemplateX(x), TemplateY(y), TemplateX(w), TemplateY(h));
    return widget;
}

}  // namespace

QLabel* Label(QWidget* body, int id, const QString& text, int x, int y, int w, int h) {
    return Place(new QLabel(text, body), id, x, y, w, h);
}

QPushButton* Button(QWidget* body, int id, const QString& text, int x, int y, int w, int h) {
    auto* button = Place(new QPushButton(text, body), id, x, y, w, h);
    // Inside a dialog Qt makes push buttons auto-default, so Enter could press one; a dialog that
    // wants this turns it back on.
    button->setAutoDefault(false);
    return button;
}

QCheckBox* Check(QWidget* body, int id, const QString& text, int x, int y, int w, int h) {
    return Place(new QCheckBox(text, body), id, x, y, w, h);
}

QRadioButton* Radio(QWidget* body, int id, const QString& text, int x, int y, int w, int h) {
    return Place(new QRadioButton(text, body), id, x, y, w, h);
}

QComboBox* Combo(QWidget* body, int id, int x, int y, int w, int h, bool editable) {
    auto* combo = Place(new QComboBox(body), id, x, y, w, h);
    combo->setEditable(editable);
    return combo;
}

QGroupBox* Group(QWidget* body, int id, const QString& title, int x, int y, int w, int h) {
    auto* group = Place(new QGroupBox(title, body), id, x, y, w, h);
    // Sent to the bottom of the stack so that the box does not cover controls created on the body
    // before it and take their clicks.
    group->lower();
    return group;
}

CSpinEdit* Spin(QWidget* body, QWidget* owner, int id, unsigned char type, double minimum,
                double maximum, int x, int y, int w, int h) {
    CSpinEdit* spin = CSpinEdit::CreateChild(
        body, id, QRect(TemplateX(x), TemplateY(y), TemplateX(w), TemplateY(h)));
    spin->SetOwner(owner);
    // The minimum also fills the two arguments before the range, so they lie within it even when
    // the range excludes 0.
    spin->Configure(type, 0, minimum, minimum, minimum, maximum, 1, 0, std::string());
    return spin;
}

// Goes through a signed 64-bit integer because converting a negative floating-point value straight
// to unsigned is undefined. The fraction is dropped and the low 32 bits kept: -1 gives 0xFFFFFFFF.
std::uint32_t Bits32(const CSpinEdit& spin) {
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(spin.GetValue()));
}

void ShowLineNumberMessage(int maximum) {
    std::string text = vornres::LoadString(IDS_LINE_NUMBER_EXCEEDED);
    const auto at = text.find("%d");
    // Replaced by hand, not used as a printf format, so a text without %d is shown as it is.
    if (at != std::string::npos) text.replace(at, 2, std::to_string(maximum));
    AppMessageBox(text, MB_OK);
}

std::string Format(const char* format, ...) {
    // Longer results are cut to 511 characters, as vsnprintf keeps the last byte for the
    // terminator.
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

}  // namespace bar
