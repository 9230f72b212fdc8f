/*
 * Lays out printed pages and runs the print dialogs. A CViewPrintPage draws text, cells and a
 * header through a borrowed painter and reports what it draws to the current CPrintRecorder, if
 * there is one. Choosing a printer, printing directly and previewing go through an IPrintService,
 * which SetPrintService can replace. The recorder, the clock, the installed service and the
 * service now previewing are process-wide, and the pointers among them own nothing, so whoever
 * sets one must keep the object alive while it is in use.
 */
#include "ViewPrint.h"

#include <QFontMetrics>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPointer>
#include <QPrinter>
#include <cstdio>

#include "DialogService.h"

namespace {

CPrintRecorder*& Recorder() {
    static CPrintRecorder* recorder = nullptr;
    return recorder;
}

PrintClock& Clock() {
    static PrintClock clock;
    return clock;
}

// localtime_r fills a buffer of our own instead of the C library's shared one.
std::tm LocalNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

class CQtPrintService final : public IPrintService {
public:
    bool ChoosePrinter(QPrinter& printer, QWidget* parent) override {
        QPrintDialog dialog(&printer, parent);
        return RunModal(dialog) == QDialog::Accepted;
    }
    void PrepareDirect(QPrinter& /*printer*/) override {}
    void Preview(QPrinter& printer, const std::function<void(QPrinter&)>& paint,
                 QWidget* parent) override {
        QPrintPreviewDialog dialog(&printer, parent);
        // Capturing paint by reference holds because RunModal returns only after the dialog has
        // closed, within this call.
        QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested,
                         [&paint](QPrinter* target) { paint(*target); });
        // Restored afterwards, so a preview opened from within another leaves the outer one
        // reachable for EndPreview.
        QPointer<QPrintPreviewDialog> previous = m_shown;
        m_shown = &dialog;
        RunModal(dialog);
        m_shown = previous;
    }
    void EndPreview() override {
        // Rejecting the dialog ends its modal loop, so the waiting Preview call returns.
        if (m_shown != nullptr) m_shown->reject();
    }

private:
    QPointer<QPrintPreviewDialog> m_shown;
};

// The service whose preview a view shows now.
IPrintService*& ShownPreview() {
    static IPrintService* service = nullptr;
    return service;
}

IPrintService*& InstalledService() {
    static IPrintService* service = nullptr;
    return service;
}

}  // namespace

// The recorder made last receives the records.
CPrintRecorder::CPrintRecorder() { Recorder() = this; }

CPrintRecorder::~CPrintRecorder() {
    // Leaves a newer recorder in place: with A made before B, destroying A changes nothing.
    if (Recorder() == this) Recorder() = nullptr;
}

const tagPRINT_TEXT_INFO* CPrintRecorder::Find(const std::string& text) const {
    for (const auto& t : texts)
        if (t.text == text) return &t;
    return nullptr;
}

const tagPRINT_BOX_INFO* CPrintRecorder::FindBox(const std::string& what) const {
    for (const auto& b : boxes)
        if (b.what == what) return &b;
    return nullptr;
}

// An empty function brings the system time back, as PrintHeader tests for it.
void SetPrintClock(PrintClock clock) { Clock() = std::move(clock); }

// Numbers are not padded and a blank ends the text: hour 0, minute 7, second 9 prints as "12:7:9
// AM ", and hour 13 as 1 PM. A month outside 0 to 11 prints as Jan.
std::string FormatPrintDate(const std::tm& time) {
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const int month = time.tm_mon >= 0 && time.tm_mon < 12 ? time.tm_mon : 0;
    int hour12 = time.tm_hour % 12;
    if (hour12 == 0) hour12 = 12;
    char text[64];
    std::snprintf(text, sizeof text, "%s %d, %d  %d:%d:%d %s ", kMonths[month], time.tm_mday,
                  time.tm_year + 1900, hour12, time.tm_min, time.tm_sec,
                  time.tm_hour < 12 ? "AM" : "PM");
    return text;
}

CViewPrintPage::CViewPrintPage(QPainter& painter, const QRect& drawRect)
    : m_painter(painter), m_rect(drawRect), m_dc(&painter, true), m_previousFont(painter.font()) {
    x = Left();
    y = Top();
    SetPoints(10);
    if (CPrintRecorder* recorder = Recorder()) ++recorder->pages;
}

// Gives the painter back with the font it came with.
CViewPrintPage::~CViewPrintPage() { m_painter.setFont(m_previousFont); }

void CViewPrintPage::SetPoints(int points) {
    m_points = points;
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSize(points);
    // Measured for the painter's device, as a font created for the printer's context.
    m_painter.setFont(QFont(font, m_painter.device()));
}

// Steps down from 10 points until the content fits, stopping at 4 even if it is still too wide.
// neededWidth is called again after each step and must measure with the current font.
void CViewPrintPage::FitFont(const std::function<int()>& neededWidth) {
    SetPoints(10);
    while (neededWidth() > Width() && m_points > 4) SetPoints(m_points - 1);
}

int CViewPrintPage::TextWidth(const std::string& text) const {
    return QFontMetrics(m_painter.font(), m_painter.device())
        .horizontalAdvance(QString::fromStdString(text));
}

int CViewPrintPage::TextHeight() const {
    return QFontMetrics(m_painter.font(), m_painter.device()).height();
}

// ty is the top of the line, while drawText wants the baseline, hence the added ascent. A text 120
// wide at tx 500 starts at 380 when right-aligned and at 440 when centred. The recorder gets the
// tx passed in, not the computed left edge; the returned height lets callers move down.
int CViewPrintPage::TextOut(int tx, int ty, const std::string& text, int align) {
    const QString s = QString::fromStdString(text);
    const QFontMetrics metrics(m_painter.font(), m_painter.device());
    int left = tx;
    if (align == PRINT_ALIGN_RIGHT) left = tx - metrics.horizontalAdvance(s);
    else if (align == PRINT_ALIGN_CENTER) left = tx - metrics.horizontalAdvance(s) / 2;
    m_painter.setPen(Qt::black);
    m_painter.drawText(QPoint(left, ty + metrics.ascent()), s);
    if (CPrintRecorder* recorder = Recorder())
        recorder->texts.push_back({tx, ty, align, text, m_points});
    return metrics.height();
}

// Room is reserved by each part's widthTemplate, not its value, so cells with the same templates
// line up in every row. From cx 100, a separator 10 wide and a template 40 wide put the value's
// right edge at 150. Returns the x after the closing bracket.
int CViewPrintPage::Cell(int cx, int cy, const std::vector<tagPRINT_CELL_PART>& parts,
                         const std::string* unit) {
    int end = cx;
    for (const tagPRINT_CELL_PART& part : parts) {
        TextOut(end, cy, part.separator);
        end += TextWidth(part.separator) + TextWidth(part.widthTemplate);
        TextOut(end, cy, part.value, PRINT_ALIGN_RIGHT);
    }
    if (unit != nullptr) {
        end += TextWidth(" " + *unit);
        TextOut(end, cy, *unit, PRINT_ALIGN_RIGHT);
    }
    TextOut(end, cy, " ]");
    return end + TextWidth(" ]");
}

// Starts again at the top of the page, then leaves x and y where the body begins: one margin in,
// and three date lines below the title, the date's own line included.
void CViewPrintPage::PrintHeader(const std::string& title) {
    x = Left();
    y = Top();
    y += TextOut(Width() / 2, y, title, PRINT_ALIGN_CENTER);
    const std::tm now = Clock() ? Clock()() : LocalNow();
    const int h = TextOut(Width(), y, FormatPrintDate(now), PRINT_ALIGN_RIGHT);
    x += Margin();
    y += 3 * h;
}

// Keeps the lowest tenth of the page height free. With twoToOne the longer side shrinks: a space
// of 1000 x 400 becomes 800 x 400, and 600 x 400 becomes 600 x 300.
QRect CViewPrintPage::GraphicBox(int top, bool twoToOne) const {
    const int left = Left() + Margin();
    int right = Right() - Margin();
    int bottom = Bottom() - static_cast<int>(Height() * 0.1);
    if (twoToOne) {
        if (right - left > 2 * (bottom - top)) right = left + 2 * (bottom - top);
        else bottom = top + (right - left) / 2;
    }
    // QRect's corner points are inclusive, while right and bottom here are one past the box.
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

void CViewPrintPage::NoteBox(const std::string& what, const QRect& box) const {
    if (CPrintRecorder* recorder = Recorder()) recorder->boxes.push_back({what, box});
}

IPrintService& GetPrintService() {
    static CQtPrintService qtService;
    IPrintService* service = InstalledService();
    return service != nullptr ? *service : qtService;
}

// Returns the service installed before, so a caller can put it back; null selects the Qt service.
IPrintService* SetPrintService(IPrintService* service) {
    IPrintService* previous = InstalledService();
    InstalledService() = service;
    return previous;
}

void CTestPrintService::ToPdf(QPrinter& printer) const {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdfPath));
    printer.setPageSize(QPageSize(QSizeF(pageMillimetres), QPageSize::Millimeter));
}

// A refused dialog leaves the printer's settings untouched.
bool CTestPrintService::ChoosePrinter(QPrinter& printer, QWidget* /*parent*/) {
    ++dialogs;
    if (accept) ToPdf(printer);
    return accept;
}

void CTestPrintService::PrepareDirect(QPrinter& printer) {
    ++directs;
    ToPdf(printer);
}

// Paints at once into the PDF instead of waiting for a dialog. whileShown is skipped if the
// painting itself already ended the preview, which shows as a changed endedPreviews count.
void CTestPrintService::Preview(QPrinter& printer, const std::function<void(QPrinter&)>& paint,
                                QWidget* /*parent*/) {
    ++previews;
    const int ended = endedPreviews;
    ToPdf(printer);
    paint(printer);
    if (whileShown && endedPreviews == ended) whileShown();
}

void CTestPrintService::EndPreview() { ++endedPreviews; }

void ShowPrintPreview(IPrintService& service, QPrinter& printer,
                      const std::function<void(QPrinter&)>& paint, QWidget* parent) {
    // Set before Preview, which blocks while a dialog is open, so that EndPrintPreview can reach
    // the service meanwhile; the outer preview's service is restored afterwards.
    IPrintService* const previous = ShownPreview();
    ShownPreview() = &service;
    service.Preview(printer, paint, parent);
    ShownPreview() = previous;
}

bool IsPrintPreviewShown() { return ShownPreview() != nullptr; }

// Does nothing when no preview is shown.
void EndPrintPreview() {
    if (IPrintService* service = ShownPreview()) service->EndPreview();
}
