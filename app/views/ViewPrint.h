// Printing of the measurement views: the printed page's frame (font fitted to the widest row,
// title, date line, bracketed value cells, the graphic box), a recorder that keeps every printed
// text with its position and alignment, the clock of the date line, and the print service that
// stands between the views and the print dialog and preview (so tests answer them).
#pragma once

#include <QRect>
#include <QSize>
#include <QString>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Dc.h"

class QPainter;
class QPrinter;
class QWidget;

// Text alignment of a printed text: x is its left end, right end or centre; y is its top.
enum : int {
    PRINT_ALIGN_LEFT = 0,
    PRINT_ALIGN_RIGHT = 2,
    PRINT_ALIGN_CENTER = 6,
};

// One printed text as the recorder keeps it.
struct tagPRINT_TEXT_INFO {
    int x = 0;
    int y = 0;
    int align = PRINT_ALIGN_LEFT;
    std::string text;
    int points = 0;  // the font's point size
};

// A graphic drawn on the page ("image", "graph", "x profile", ...) and its box.
struct tagPRINT_BOX_INFO {
    std::string what;
    QRect box;  // left, top, right + 1, bottom + 1 as QRect keeps them
};

// Keeps what the pages printed while it lives (one recorder at a time).
class CPrintRecorder {
public:
    CPrintRecorder();
    ~CPrintRecorder();
    CPrintRecorder(const CPrintRecorder&) = delete;
    CPrintRecorder& operator=(const CPrintRecorder&) = delete;

    std::vector<tagPRINT_TEXT_INFO> texts;
    std::vector<tagPRINT_BOX_INFO> boxes;
    int pages = 0;

    // The first text equal to `text`, or null.
    const tagPRINT_TEXT_INFO* Find(const std::string& text) const;
    // The first box of the kind, or null.
    const tagPRINT_BOX_INFO* FindBox(const std::string& what) const;
};

// The local time of the date line; tests install their own (null restores the system's).
using PrintClock = std::function<std::tm()>;
void SetPrintClock(PrintClock clock);
// "%b %#d, %Y  %#I:%#M:%#S %p ": English month, numbers without leading zeros, two blanks
// after the year and one at the end ("Dec 5, 2026  3:7:9 PM ").
std::string FormatPrintDate(const std::tm& time);

// One part of a value cell: its separator (drawn left-aligned), the template whose width the
// value is right-aligned in, and the value's text.
struct tagPRINT_CELL_PART {
    std::string separator;
    std::string widthTemplate;
    std::string value;
};

// The frame of a printed page on a painter over a printer (or any device). Coordinates are the
// device's pixels; the drawing rectangle is the printable area. The font is "MS Sans Serif"
// from 10 pt down to 4 pt; the painter's font comes back when the page goes.
class CViewPrintPage {
public:
    CViewPrintPage(QPainter& painter, const QRect& drawRect);
    ~CViewPrintPage();
    CViewPrintPage(const CViewPrintPage&) = delete;
    CViewPrintPage& operator=(const CViewPrintPage&) = delete;

    // Starting at 10 pt, takes 1 pt less while the needed width (measured with the page's
    // current font) exceeds the page width and the size is above 4 pt.
    void FitFont(const std::function<int()>& neededWidth);
    int GetPointSize() const { return m_points; }

    int TextWidth(const std::string& text) const;
    int TextHeight() const;
    // Draws the text at (x, y) with the alignment; the text's height.
    int TextOut(int x, int y, const std::string& text, int align = PRINT_ALIGN_LEFT);

    // Draws a value cell from x on row y: the first separator at x; each value right-aligned
    // ending at the preceding text's end plus its template's width, the next separator from
    // there; with a unit the unit text right-aligned ending a blank and the unit further; " ]"
    // closes the cell there. The cell's end (after " ]").
    int Cell(int x, int y, const std::vector<tagPRINT_CELL_PART>& parts, const std::string* unit);

    // The title centred on W / 2 at the top and the date line right-aligned at W; afterwards
    // x = left + M and y is three text heights below the date.
    void PrintHeader(const std::string& title);

    // The graphic box under the text block: from left + M to right - M and from `top` to
    // bottom - H x 0.1; with `twoToOne` its width is at most twice its height (left kept),
    // else its height becomes half its width (top kept).
    QRect GraphicBox(int top, bool twoToOne) const;
    // Notes a graphic drawn into the box for the recorder.
    void NoteBox(const std::string& what, const QRect& box) const;

    QPainter& Painter() { return m_painter; }
    // A drawing context on the page's painter with the printing flag set.
    CDC& Dc() { return m_dc; }

    int Left() const { return m_rect.left(); }
    int Top() const { return m_rect.top(); }
    int Right() const { return m_rect.left() + m_rect.width(); }
    int Bottom() const { return m_rect.top() + m_rect.height(); }
    int Width() const { return m_rect.width(); }
    int Height() const { return m_rect.height(); }
    int Margin() const { return static_cast<int>(m_rect.width() * 0.1); }

    // The text position the page's rows advance.
    int x = 0;
    int y = 0;

private:
    void SetPoints(int points);

    QPainter& m_painter;
    QRect m_rect;
    CDC m_dc;
    QFont m_previousFont;
    int m_points = 10;
};

// Shows the print dialog and the print preview; tests install their own.
class IPrintService {
public:
    virtual ~IPrintService() = default;
    // The print dialog on the printer: true when the user chose to print.
    virtual bool ChoosePrinter(QPrinter& printer, QWidget* parent) = 0;
    // Readies the printer for printing without a dialog (the default printer).
    virtual void PrepareDirect(QPrinter& printer) = 0;
    // The preview of the page that `paint` prints on the printer; returns when it is closed.
    virtual void Preview(QPrinter& printer, const std::function<void(QPrinter&)>& paint,
                         QWidget* parent) = 0;
    // Closes the preview that Preview shows now, so that Preview returns.
    virtual void EndPreview() = 0;
};

IPrintService& GetPrintService();
// Installs a service (null restores the Qt one); returns the previous one (null for the Qt one).
IPrintService* SetPrintService(IPrintService* service);

// A view's print preview: ShowPrintPreview runs the service's preview and notes it as shown
// until it returns; IsPrintPreviewShown tells whether one is shown and EndPrintPreview closes it
// (the frame ends a preview before it closes).
void ShowPrintPreview(IPrintService& service, QPrinter& printer,
                      const std::function<void(QPrinter&)>& paint, QWidget* parent);
bool IsPrintPreviewShown();
void EndPrintPreview();

// Test double: every printer prints to a PDF file of the given page size (the same file each
// time); the dialog answers `accept`; the preview prints once, then runs `whileShown` (what
// happens while the user looks at it) unless EndPreview was called.
class CTestPrintService final : public IPrintService {
public:
    bool ChoosePrinter(QPrinter& printer, QWidget* parent) override;
    void PrepareDirect(QPrinter& printer) override;
    void Preview(QPrinter& printer, const std::function<void(QPrinter&)>& paint,
                 QWidget* parent) override;
    void EndPreview() override;

    std::string pdfPath;
    QSize pageMillimetres{210, 297};
    bool accept = true;
    int dialogs = 0;
    int previews = 0;
    int endedPreviews = 0;
    std::function<void()> whileShown;
    int directs = 0;

private:
    void ToPdf(QPrinter& printer) const;
};
