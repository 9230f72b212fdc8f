// Helpers shared by the controls, graphs and image windows: Windows colour values, the system
// colours, the user-interface language check for font sizes and the WM_NOTIFY stand-in.
#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <cstdint>

class QWidget;

// A Windows colour value: 0x00BBGGRR (0xFF0000 is blue).
using COLORREF = std::uint32_t;

constexpr COLORREF RGB(int r, int g, int b) {
    return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int GetRValue(COLORREF c) { return static_cast<int>(c & 0xFF); }
constexpr int GetGValue(COLORREF c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int GetBValue(COLORREF c) { return static_cast<int>((c >> 16) & 0xFF); }

inline QColor ToQColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }
inline COLORREF FromQColor(const QColor& c) { return RGB(c.red(), c.green(), c.blue()); }

// A rectangle in pixels (left, top, right, bottom), as the Windows one.
struct CRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    // Swaps the edges so that left <= right and top <= bottom.
    void NormalizeRect();
    bool operator==(const CRect&) const = default;
};

// The first lowest and the first highest of values taken in turn, with where each was taken:
// the extremes that a reduced line or a pixel column of a graph keeps in their order.
template <typename T>
struct FirstExtremes {
    T low{};
    T high{};
    int lowAt = 0;
    int highAt = 0;
    void Start(T value, int at) {
        low = high = value;
        lowAt = highAt = at;
    }
    void Take(T value, int at) {
        if (value < low) {
            low = value;
            lowAt = at;
        }
        if (value > high) {
            high = value;
            highAt = at;
        }
    }
};

// System colour indices, with the values of the Windows ones.
enum : int {
    COLOR_SCROLLBAR = 0,
    COLOR_ACTIVEBORDER = 10,
    COLOR_BTNFACE = 15,
};

// The system colour `index` taken from the application's palette (button face: QPalette::Button,
// scroll bar: QPalette::Mid, active border: QPalette::Window); black for other indices.
COLORREF GetSysColor(int index);

// True when the user-interface language string (string 20002) reads "JPN"; the graphs and
// controls choose their font sizes by it.
bool IsJapaneseUi();

// The WM_NOTIFY header: the sending window, its control id (its objectName read as a number,
// 0 when it is not one) and the notification code.
struct NMHDR {
    QWidget* hwndFrom = nullptr;
    std::uintptr_t idFrom = 0;
    unsigned int code = 0;
};

// A window that takes WM_NOTIFY from its child controls. The call is synchronous: the child's
// state (positions, values) may be read inside it.
class INotifyReceiver {
public:
    virtual ~INotifyReceiver() = default;
    virtual long OnNotify(std::uintptr_t wParam, const NMHDR& header) = 0;
};

// The control id of a window: its objectName as a decimal number, 0 when it is not one.
std::uintptr_t ControlId(const QWidget* window);

// Sends WM_NOTIFY (wParam 0, header {window, ControlId(window), code}) to the window's parent
// when the parent takes notifications; returns the parent's answer, 0 when there is none.
long SendNotify(QWidget* window, unsigned int code);
// The same to `target` (a control's owner) in place of the parent.
long SendNotifyTo(QWidget* target, QWidget* window, unsigned int code);

// A window that takes WM_COMMAND from its child controls (posted: it arrives from the event
// loop, after the control's handler has returned).
class ICommandReceiver {
public:
    virtual ~ICommandReceiver() = default;
    // wParam: the command id in the low word; from: the control that sent it (null when it is
    // gone by then).
    virtual void OnCommand(std::uintptr_t wParam, QWidget* from) = 0;
};

// Posts WM_COMMAND to `target` when it takes commands; nothing when it is gone by then.
void PostCommand(QWidget* target, std::uintptr_t wParam, QWidget* from);

// A picture whose pixels the caller writes whole before they are read, in a block mapped for
// that (plat::MappedBlock: huge pages where the system has them), zeroed; freed with the last
// image that shares it, and then kept for the next picture of its size, so that a picture made
// again does not fault in fresh pages. Null when the memory runs out.
QImage MappedImage(int width, int height, QImage::Format format);
