/*
 * Shows the document's pixel values in a grid and writes edited ones back. An update whose hint
 * touches the sheet's values runs Rebuild, which picks one of five layouts, describes it in a
 * Shape for m_rows and hands m_rows to the grid, which then asks it for the cells it shows. The
 * grid must let go of m_rows before m_rows is reset, so Rebuild clears the grid first. Edits take
 * the reverse path: the grid's notification reaches WriteBack, which turns the cell into a pixel
 * and frame, stores the value in the document and updates the views.
 */
#include "SpreadSheetView.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPrinter>
#include <QResizeEvent>
#include <algorithm>
#include <charconv>
#include <vector>

#include "AppServices.h"
#include "CameraTypeGroups.h"
#include "DialogSupport.h"
#include "Dc.h"
#include "DocTemplate.h"
#include "SpreadSheetGrid.h"
#include "SpreadSheetRows.h"
#include "ViewCommands.h"
#include "VornAPLDoc.h"
#include "VornDevice.h"

namespace {
constexpr int kFormWidth = 600;
constexpr int kFormHeight = 400;
constexpr int kStatisticsRows = 5;
const char* const kCaptions[kStatisticsRows] = {"AVE", "SD", "P-P", "MAX", "MIN"};

// An empty function means no override; CameraType then asks the device.
std::function<int()>& CameraTypeQuery() {
    static std::function<int()> query;
    return query;
}

// Without an override and without a device the type is 0.
int CameraType() {
    if (CameraTypeQuery()) return CameraTypeQuery()();
    CVornDevice* device = AppSettings().Device();
    return device != nullptr ? device->GetCameraType() : 0;
}

// a x b x c values, or 0 when the count does not fit in memory's size type.
std::size_t CheckedCount(std::size_t a, std::size_t b, std::size_t c = 1) {
    // A zero factor also gives 0, so callers cannot tell an empty shape from an overflowing one;
    // Rebuild shows no cells for either. 640 x 480 gives 307200.
    std::size_t ab = 0, abc = 0;
    if (__builtin_mul_overflow(a, b, &ab) || __builtin_mul_overflow(ab, c, &abc)) return 0;
    return abc;
}

}  // namespace

void CSpreadSheetView::SetCameraTypeQuery(std::function<int()> query) {
    CameraTypeQuery() = std::move(query);
}

CSpreadSheetView::CSpreadSheetView()
    : CMeasFormView(VIEWID_SPREADSHEET, 134, kFormWidth, kFormHeight),
      m_darkBox(new QCheckBox(QStringLiteral("Dark Value"), Form())),
      m_grid(new CSpreadSheetGrid(Form())) {
    m_darkBox->setObjectName(QString::number(IDC_SHEET_DARK_VALUE));
    m_darkBox->setGeometry(8, 6, 120, 22);
    m_grid->setObjectName(QString::number(IDC_SHEET_GRID));
    m_grid->setGeometry(8, 34, kFormWidth - 16, kFormHeight - 42);
    // Qt emits clicked for the user's clicks but not for setChecked, so Rebuild can set the box
    // without coming back into OnDarkCheck.
    QObject::connect(m_darkBox, &QCheckBox::clicked, m_grid, [this] { OnDarkCheck(); });
    m_grid->SetNotifyHandler([this](int code, int row, int column, bool modified) {
        OnGridNotify(code, row, column, modified);
    });
    // Printing is the grid's; there is no picture to save.
    MapUpdate(IDV_SAVE_IMAGE, [](CCmdUI& ui) { ui.Enable(false); });

    MapCommand(IDV_SHEET_COPY, [this] { OnCopy(); });
    MapUpdate(IDV_SHEET_COPY, [](CCmdUI& ui) { ui.Enable(); });
    MapCommand(IDV_SHEET_SELECT_ALL, [this] { m_grid->SelectAllCells(); });
    MapUpdate(IDV_SHEET_SELECT_ALL, [](CCmdUI& ui) { ui.Enable(); });
    MapCommand(IDV_SHEET_DEC_MODE, [this] { SetBase(0); });
    // Base 0 is decimal and 1 hexadecimal, the same numbers WriteBack parses by.
    MapUpdate(IDV_SHEET_DEC_MODE, [this](CCmdUI& ui) {
        ui.Enable();
        ui.SetCheck(GetDoc() != nullptr && GetDoc()->GetNumberBase() == 0 ? 1 : 0);
    });
    MapCommand(IDV_SHEET_HEX_MODE, [this] { SetBase(1); });
    MapUpdate(IDV_SHEET_HEX_MODE, [this](CCmdUI& ui) {
        ui.Enable();
        ui.SetCheck(GetDoc() != nullptr && GetDoc()->GetNumberBase() == 1 ? 1 : 0);
    });
    // The index in this array is the document's sheet data mode (0 image, 1 X profile, 2 Y
    // profile) that Rebuild tests, so the order of the ids matters.
    const int modes[3] = {IDV_SHEET_IMAGE_DATA, IDV_SHEET_X_PROFILE_DATA, IDV_SHEET_Y_PROFILE_DATA};
    for (int mode = 0; mode < 3; ++mode) {
        MapCommand(modes[mode], [this, mode] { SetSheetMode(mode); });
        MapUpdate(modes[mode], [this, mode](CCmdUI& ui) {
            ui.Enable(AppSettings().GetScanningMode() == 2);
            ui.SetCheck(GetDoc() != nullptr && GetDoc()->GetSheetDataMode() == mode ? 1 : 0);
        });
    }
    MapCommand(IDV_AUTO_FIT, [] {});
}

// m_rows is a member and is destroyed right after this body, while the grid is a child widget of
// the form and may outlive it.
CSpreadSheetView::~CSpreadSheetView() {
    // The grid must not keep the buffers this view frees.
    m_grid->ClearData();
}

void CSpreadSheetView::DoInitialUpdate() {
    CVornAPLDoc* doc = GetDoc();
    m_grid->SetNumberBase(doc->GetNumberBase());
    m_grid->SetBitDepth(doc->GetImageFormat().bitsPerPixel);
    // Edits are open only while no measurement is active and no slot is being acquired; later
    // changes of state arrive through DoUpdate.
    m_grid->SetEditable(doc->IsMeasurementActive() == 0 && doc->GetAcquiringSlot() == -1);
    // Makes Rebuild treat the view as visible, since it may not be on screen yet during its first
    // update.
    m_initialUpdate = 1;
    {
        CFrameStoreGuard guard(doc->FrameStoreLock());
        OnUpdate(nullptr, HINT_NEW_FRAMES | HINT_DARK);
    }
    m_initialUpdate = 0;
}

// The upper 16 bits of the hint carry a measurement state and the lower ones say what changed.
// Editability follows the state even when the values did not change, so it is settled before the
// early return.
void CSpreadSheetView::DoUpdate(unsigned int hint) {
    CVornAPLDoc* doc = GetDoc();
    // Compared for equality, not as a bit: during playback a pure position change is dropped, but
    // one combined with other hints still goes through.
    if (hint == HINT_FRAME_POS && doc->GetPlaybackFlag() != 0) return;
    const int state = static_cast<int>(hint >> 16);
    // Editing by the measurement state; a measurement starting ends an edit in progress.
    if (state >= MEAS_STATE_ACQUIRE && state <= MEAS_STATE_COMPLETED)
        m_grid->SetEditable(state == MEAS_STATE_STOPPED || state == MEAS_STATE_COMPLETED);
    if ((hint & HINT_SHEET_VALUES) == 0) return;
    Rebuild();
}

// Works out layout, stride, number of data rows and visible range, then resets m_rows and gives it
// to the grid. Along a data row x counts values, and y counts data rows, even where the grid shows
// them transposed.
void CSpreadSheetView::Rebuild() {
    CVornAPLDoc* doc = GetDoc();
    int w = 0, h = 0;
    doc->GetImageSize(-1, &w, &h);
    const DocRect roi = doc->GetROI();
    const int sheetMode = doc->GetSheetDataMode();
    m_grid->SetNumberBase(doc->GetNumberBase());
    m_grid->SetBitDepth(doc->GetImageFormat().bitsPerPixel);
    m_grid->ClearCaptions();
    m_captionRows = 0;
    // The grid lets go of the cells before they change.
    m_grid->ClearData();

    const int frames = doc->GetFrameCount();
    // The order decides: line scanning wins over the sheet mode, a chosen profile wins over the
    // frame sequence, and a sequence needs more than one frame. All else is the image layout.
    if (AppSettings().GetScanningMode() == 1) m_layout = LAYOUT_LINE;
    else if (sheetMode == 1) m_layout = LAYOUT_X_PROFILE;
    else if (sheetMode == 2) m_layout = LAYOUT_Y_PROFILE;
    else if (MeasuresFrameSequences(CameraType()) && frames > 1) m_layout = LAYOUT_FRAME_SEQUENCE;
    else m_layout = LAYOUT_IMAGE;
    const bool statistics = m_layout == LAYOUT_LINE || m_layout == LAYOUT_FRAME_SEQUENCE;
    if (statistics) {
        for (const char* caption : kCaptions) m_grid->AddCaption(caption);
        m_captionRows = kStatisticsRows;
    }
    // Clamped before the casts below, because a negative count would turn into a huge unsigned
    // one.
    const int n = std::max(frames, 0);
    const std::size_t width = static_cast<std::size_t>(std::max(w, 0));
    const std::size_t height = static_cast<std::size_t>(std::max(h, 0));
    const std::size_t frameSize = CheckedCount(width, height);
    std::size_t stride = width;
    int firstX = roi.left, lastX = roi.right;
    int firstY = 0, lastY = 0;
    // Statistics rows come first, then one row a frame: 5 captions and 100 frames make 105 data
    // rows. The profiles have no captions, and the image layout replaces this count.
    std::size_t dataRows = static_cast<std::size_t>(m_captionRows + n);
    CSpreadSheetRows::Shape shape;
    shape.rotate = doc->GetRotateType();
    shape.reverse = doc->GetReverseType();
    shape.width = w;
    shape.height = h;
    shape.captionRows = m_captionRows;
    switch (m_layout) {
        case LAYOUT_LINE:
            shape.kind = CSpreadSheetRows::ROWS_LINE;
            break;
        case LAYOUT_X_PROFILE:
            shape.kind = CSpreadSheetRows::ROWS_X_PROFILE;
            shape.position = doc->GetCursorY();
            break;
        case LAYOUT_Y_PROFILE:
            shape.kind = CSpreadSheetRows::ROWS_Y_PROFILE;
            shape.position = doc->GetCursorX();
            // A column of the picture is read here, so a data row has as many values as the
            // picture is high, and the region's top and bottom bound it.
            stride = height;
            firstX = roi.top;
            lastX = roi.bottom;
            break;
        case LAYOUT_FRAME_SEQUENCE:
            shape.kind = CSpreadSheetRows::ROWS_FRAME_SEQUENCE;
            // A whole frame is one data row, and the region of interest does not limit it: 640 x
            // 480 gives a stride of 307200 and a lastX of 307199.
            stride = frameSize;
            lastX = static_cast<int>(std::min<std::size_t>(frameSize, 0x7FFFFFFF)) - 1;
            break;
        case LAYOUT_IMAGE:
            shape.kind = CSpreadSheetRows::ROWS_IMAGE;
            shape.position = doc->GetFramePosition();
            // Data rows are the picture's own rows here, whatever the number of frames.
            dataRows = height;
            firstY = roi.top;
            lastY = roi.bottom;
            break;
        default:
            break;
    }
    if (m_layout != LAYOUT_IMAGE) {
        if (frames < 1) dataRows = 1;  // one empty data row
        lastY = static_cast<int>(dataRows) - 1;
    }
    // The cells are read as the grid shows them; without frames every cell is empty.
    const bool hasDark = doc->GetDarkFrame() != nullptr;
    // The shape and the grid take int, so a stride or row count beyond that range shows no cells,
    // like an empty or overflowing product.
    const bool shown = frames >= 1 && CheckedCount(stride, dataRows) > 0 && stride <= 0x7FFFFFFF &&
                       dataRows <= 0x7FFFFFFF;
    // The limit only matters when shown is false; it keeps the cast to int in range.
    shape.stride = static_cast<int>(std::min<std::size_t>(stride, 0x7FFFFFFF));
    shape.dataRows = static_cast<int>(std::min<std::size_t>(dataRows, 0x7FFFFFFF));
    shape.dark = hasDark;
    // Reset before SetData below, so that the grid never asks for cells of the previous shape.
    m_rows.Reset(shown ? doc : nullptr, shape);
    // With no dark frame left there are no dark values to show, so the mode is switched off and
    // the box is cleared at the end.
    if (!hasDark) {
        m_grid->SetDarkMode(0);
        m_darkCheck = 0;
    }
    // Enabled again once a dark frame exists.
    m_darkBox->setEnabled(hasDark);

    // Kept so that SetBase can hand the same shape to the grid again without a rebuild.
    m_stride = shape.stride;
    m_dataRows = shape.dataRows;
    m_firstX = firstX;
    m_lastX = lastX;
    m_firstY = firstY;
    m_lastY = lastY;
    ++m_rebuilds;
    // In all layouts but the image the pixels run down the sheet and each data row is a column.
    m_grid->SetTransposed(m_layout != LAYOUT_IMAGE);
    m_grid->SetData(m_stride, m_dataRows, firstX, firstY, lastX, lastY, shown ? &m_rows : nullptr,
                    isVisible() || m_initialUpdate != 0);
    m_darkBox->setChecked(m_darkCheck != 0);
}

// Needs no rebuild: m_rows serves values and dark values alike, and the grid says which it wants
// with each cell.
void CSpreadSheetView::OnDarkCheck() {
    m_darkCheck = m_darkBox->isChecked() ? 1 : 0;
    m_grid->SetDarkMode(m_darkCheck);
}

void CSpreadSheetView::OnGridNotify(int code, int row, int column, bool modified) {
    if (code == GVN_ENDLABELEDIT && modified) WriteBack(row, column);
}

// Parses the cell's text in the grid's base, maps the cell back to a pixel and stores the value.
// Blank text, text without leading digits and a number too large to parse leave the pixel as it
// was.
void CSpreadSheetView::WriteBack(int row, int column) {
    CVornAPLDoc* doc = GetDoc();
    if (doc == nullptr) return;
    int px = 0, dataRow = 0;
    bool dark = false;
    if (!m_grid->GetCellSource(row, column, &px, &dataRow, &dark)) return;
    const std::string text = m_grid->GetCellText(row, column);
    // std::from_chars does not skip leading blanks itself, but stops at trailing ones by its own
    // rule.
    const std::size_t b = text.find_first_not_of(' ');
    if (b == std::string::npos) return;
    unsigned long value = 0;
    const auto parsed = std::from_chars(text.data() + b, text.data() + text.size(), value,
                                        m_grid->GetNumberBase() == 1 ? 16 : 10);
    if (parsed.ec != std::errc()) return;
    // In the image layout these already are the pixel's coordinates, and frame stays -1.
    int x = px, y = dataRow, frame = -1;
    if (m_layout != LAYOUT_IMAGE) {
        // The cell's row is a pixel of the frame of the cell's column.
        frame = dataRow - m_captionRows;
        if (frame < 0) return;  // statistics take no edits
        int w = 0, h = 0;
        doc->GetImageSize(-1, &w, &h);
        switch (m_layout) {
            case LAYOUT_LINE:
                x = px, y = 0;
                break;
            case LAYOUT_X_PROFILE:
                x = px, y = doc->GetCursorY();
                break;
            case LAYOUT_Y_PROFILE:
                x = doc->GetCursorX(), y = px;
                break;
            case LAYOUT_FRAME_SEQUENCE:
                // Guards the division below. With a width of 640, px 1290 is x 10, y 2.
                if (w <= 0) return;
                x = px % w, y = px / w;
                break;
            default:
                return;
        }
    }
    const int v = static_cast<int>(value);
    if (dark) doc->SetDarkPixel(v, x, y, -1, -1);
    else doc->SetPixelValue(v, frame, x, y, -1, -1, 1);
    // One edit can change the statistics and makes cached segments stale, so a full update is sent
    // instead of redrawing the cell.
    doc->UpdateViews(HINT_NEW_FRAMES | HINT_DARK);
}

// Returns an empty string without a selection. Transposed sheets also get the heading row and each
// line's first column, so a block of 2 columns and 2 rows gives 3 lines of 3 fields; the image
// layout copies the bare cells.
std::string CSpreadSheetView::CopyText() const {
    const QRect block = m_grid->GetSelectedBlock();
    if (block.left() < 0) return "";
    const bool transposed = m_grid->IsTransposed() != 0;
    std::string text;
    // Each cell appends a TAB, and the last one of a line becomes the line break.
    auto endLine = [&text] {
        if (!text.empty() && text.back() == '\t') text.back() = '\n';
    };
    if (transposed) {
        text += m_grid->GetCellText(0, 0) + "\t";
        for (int c = block.left(); c <= block.right(); ++c)
            text += m_grid->GetCellText(0, c) + "\t";
        endLine();
    }
    if (!transposed) {
        for (int r = block.top(); r <= block.bottom(); ++r) {
            for (int c = block.left(); c <= block.right(); ++c)
                text += m_grid->GetCellText(r, c) + "\t";
            endLine();
        }
        return text;
    }
    // Transposed, a column is a data row: the lines are gathered a few columns at a time, so
    // that each data row is read once whatever the block's height.
    const int lines = block.bottom() - block.top() + 1;
    std::vector<std::string> line(static_cast<std::size_t>(lines));
    for (int r = 0; r < lines; ++r)
        line[static_cast<std::size_t>(r)] = m_grid->GetCellText(block.top() + r, 0) + "\t";
    // Half of kCachedSegments, so the segments under one band stay cached while the lines run down
    // it. Columns 1 to 100 are taken as 1-32, 33-64, 65-96 and 97-100.
    constexpr int kColumnsAtOnce = 32;
    for (int from = block.left(); from <= block.right(); from += kColumnsAtOnce) {
        const int to = std::min(from + kColumnsAtOnce - 1, block.right());
        for (int r = 0; r < lines; ++r)
            for (int c = from; c <= to; ++c)
                line[static_cast<std::size_t>(r)] += m_grid->GetCellText(block.top() + r, c) + "\t";
    }
    for (std::string& l : line) {
        text += l;
        // Frees each line once it is appended, so a large block is not held twice to the end.
        std::string().swap(l);
        endLine();
    }
    return text;
}

void CSpreadSheetView::OnCopy() {
    // A second copy request arriving while one is running is dropped.
    if (m_copyBusy != 0) return;
    // Another window active: the copy belongs to the focused widget there.
    QMdiSubWindow* frame = CMultiDocTemplate::FrameOfView(this);
    if (frame != nullptr && frame->mdiArea() != nullptr &&
        frame->mdiArea()->activeSubWindow() != frame) {
        // Called by name, so it works for any widget with a copy slot; Qt only logs a warning for
        // others.
        if (QWidget* focus = QApplication::focusWidget(); focus != nullptr && !isAncestorOf(focus))
            QMetaObject::invokeMethod(focus, "copy");
        return;
    }
    if (GetDoc() == nullptr) return;
    m_copyBusy = 1;
    {
        CWaitCursor wait;
        const std::string text = CopyText();
        // An empty text leaves the clipboard's contents alone.
        if (!text.empty())
            if (QClipboard* clipboard = QGuiApplication::clipboard())
                clipboard->setText(QString::fromStdString(text));
    }
    m_copyBusy = 0;
}

// Stores the base in the document and the grid. The layouts with statistics, and a grid whose
// orientation does not fit the sheet mode, go through a document update; otherwise the grid takes
// the same cells again and m_rows keeps its cache.
void CSpreadSheetView::SetBase(int base) {
    CVornAPLDoc* doc = GetDoc();
    if (doc == nullptr) return;
    doc->SetNumberBase(base);
    m_grid->SetNumberBase(base);
    const int mode = doc->GetSheetDataMode();
    const bool transposed = m_grid->IsTransposed() != 0;
    const bool mismatch = (transposed && mode == 0) || (!transposed && (mode == 1 || mode == 2));
    if (mismatch || m_layout == LAYOUT_LINE || m_layout == LAYOUT_FRAME_SEQUENCE) {
        doc->UpdateViews(HINT_NEW_FRAMES);
    } else {
        m_grid->SetData(m_stride, m_dataRows, m_firstX, m_firstY, m_lastX, m_lastY, m_grid->Cells(),
                        1);
    }
}

// Checks the same scanning mode that enables the menu items, as the command may come another way.
// The new layout itself is chosen in Rebuild.
void CSpreadSheetView::SetSheetMode(int mode) {
    CVornAPLDoc* doc = GetDoc();
    if (doc == nullptr || AppSettings().GetScanningMode() != 2) return;
    doc->SetSheetDataMode(mode);
    doc->UpdateViews(HINT_NEW_FRAMES);
}

void CSpreadSheetView::resizeEvent(QResizeEvent* event) {
    CMeasFormView::resizeEvent(event);
    // The grid's left offset serves as right and bottom margin too: at (8, 34) in a 600 x 400
    // client area it becomes 584 x 358.
    const int gl = m_grid->x();
    const QSize client = viewport()->size();
    m_grid->resize(std::max(client.width() - 2 * gl, 1),
                   std::max(client.height() - m_grid->y() - gl, 1));
}

void CSpreadSheetView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        OnCopy();
        event->accept();
        return;
    }
    CMeasFormView::keyPressEvent(event);
}

void CSpreadSheetView::contextMenuEvent(QContextMenuEvent* event) {
    // No view menu opens during a cell edit, yet the event is accepted either way so that no
    // parent widget handles it.
    if (m_grid->IsEditing() == 0) CMeasFormView::OnContextMenu(event->globalPos());
    event->accept();
}

bool CSpreadSheetView::PrintOnPrinter(QPrinter& printer) {
    QPainter painter;
    if (!painter.begin(&printer)) return false;
    CDC dc(&painter, true);
    const int width = printer.width(), height = printer.height();
    // Must come before the loop, which asks the grid for its page count once it knows the
    // printer's size.
    m_grid->OnBeginPrinting(&dc, width, height);
    for (int page = 1; page <= m_grid->GetPageCount(); ++page) {
        // The painter starts on the first page, so a new one is requested only from page 2 on.
        if (page > 1 && !printer.newPage()) break;
        m_grid->OnPrint(&dc, page, width, height);
    }
    m_grid->OnEndPrinting();
    painter.end();
    return true;
}
