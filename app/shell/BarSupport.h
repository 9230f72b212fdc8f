// What the control bars share: the device, the current document, the main frame and its other
// bars, the permission check of a bar's row, the camera-type groups, and helpers that build a
// bar's controls.
#pragma once

#include <QString>

#include <cstdint>
#include <string>

#include "CameraTypeGroups.h"

class CMainFrame;
class CSpinEdit;
class CVornAPLDoc;
class CVornDevice;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QWidget;

namespace bar {

// The application's camera device; null outside the application's life.
CVornDevice* Device();
// The application's current document (null without one).
CVornAPLDoc* CurrentDocument();
// The application's main frame (null before it exists).
CMainFrame* Frame();
// A camera is connected (the device library reports a connection kind other than 0).
bool Connected();
// The device's measurement state (0 without a device).
int MeasureState();
// The device's camera type code (0 without a device).
int CameraType();
// The permission table allows the row in the device's measurement state with cooling flag 0.
bool Allowed(int permissionRow);
// Connected and allowed.
bool Usable(int permissionRow);
bool FactoryMode();
int PartNumberFlag();
// The application's measure mode: 1 line, 2 area.
int MeasureMode();
void SetApplicationPlayFlag(int flag);
int ApplicationPlayFlag();

// Controls named by their id, placed on `body` at (x, y, w, h) given in pixels of the 8-point
// template font (scaled to the font in use).
QLabel* Label(QWidget* body, int id, const QString& text, int x, int y, int w, int h);
QPushButton* Button(QWidget* body, int id, const QString& text, int x, int y, int w, int h);
QCheckBox* Check(QWidget* body, int id, const QString& text, int x, int y, int w, int h);
QRadioButton* Radio(QWidget* body, int id, const QString& text, int x, int y, int w, int h);
QComboBox* Combo(QWidget* body, int id, int x, int y, int w, int h, bool editable = false);
QGroupBox* Group(QWidget* body, int id, const QString& title, int x, int y, int w, int h);
// A spin edit with `owner` receiving its notifications.
CSpinEdit* Spin(QWidget* body, QWidget* owner, int id, unsigned char type, double minimum,
                double maximum, int x, int y, int w, int h);

// The 32 bits of a spin edit's whole value as a camera's register keeps them (a held negative
// value as its unsigned twin).
std::uint32_t Bits32(const CSpinEdit& spin);

// "The Line Number to exceed %d cannot be specified ..." with the maximum (MB_OK).
void ShowLineNumberMessage(int maximum);

// printf into a std::string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace bar
