/*
 * Shows a block of 16-bit pixel values, with or without dark values between them, as a table that
 * can be edited, selected and printed. Grid coordinates count the headings as row 0 and column 0,
 * and CellSource turns a grid cell into a data position for text and edits alike. The Qt model
 * exposes at most kRowWindow rows starting at m_rowBase, and that window moves with scrolling and
 * focus jumps, so model rows go through GridRow. Edits bypass the model's setData: FinishEdit
 * parses the editor's text and writes it into the lent buffer, which stays the caller's and must
 * outlive its use here.
 */
#include "SpreadSheetGrid.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "Dc.h"
#include "StringTable.h"
#include "ViewStatistics.h"

namespace {
constexpr int kCellMargin = 2;
constexpr int kPrintColumns = 20;  // data columns per printed page

// The format has to take its width through an asterisk, followed by one unsigned value.
std::string Printf(const char* format, int width, unsigned value) {
    char text[32];
    std::snprintf(text, sizeof(text), format, width, value);
    return text;
}

// Counts by repeated division: 4095 has 4 digits in base 10 and 3 in base 16, and 0 has 1.
int DigitCount(std::uint32_t value, unsigned base) {
    int digits = 1;
    while (value >= base) {
        value /= base;
        ++digits;
    }
    return digits;
}

// These keys end an edit and move the focus. Keep the list in step with the cases of
// MoveFocusByKey: a key without a case there would close the editor and reopen it on the same
// cell.
bool IsNavigationKey(int key) {
    switch (key) {
        case Qt::Key_Tab:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_End:
        case Qt::Key_Home:
        case Qt::Key_Left:
        case Qt::Key_Up:
        case Qt::Key_Right:
        case Qt::Key_Down:
            return true;
        default:
            return false;
    }
}

// Qt makes the editor a child of the viewport, not of the grid itself, so the search walks up the
// parents.
CSpreadSheetGrid* GridOf(QWidget* editor) {
    for (QWidget* w = editor; w != nullptr; w = w->parentWidget())
        if (auto* grid = dynamic_cast<CSpreadSheetGrid*>(w)) return grid;
    return nullptr;
}
}  // namespace

// ------------------------------------------------------------------------------------ the cells

CSheetCells::~CSheetCells() = default;

// Stores the pointers without copying, so the buffers must stay valid until others are lent or the
// data is cleared.
void CSheetBuffers::Lend(int stride, std::uint16_t* values, std::uint16_t* dark,
                         const double* averages, const double* deviations) {
    m_stride = static_cast<std::size_t>(std::max(stride, 0));
    m_values = values;
    m_dark = dark;
    m_averages = averages;
    m_deviations = deviations;
}

// Upper bounds are the caller's job; CellSource has checked them by then. With a stride of 512, x
// 3 and y 2 give element 1027.
std::uint16_t* CSheetBuffers::Cell(int x, int y, bool dark) {
    std::uint16_t* buffer = dark ? m_dark : m_values;
    if (buffer == nullptr || x < 0 || y < 0) return nullptr;
    return buffer + static_cast<std::size_t>(y) * m_stride + static_cast<std::size_t>(x);
}

// Kind 0 reads the averages and 1 the deviations, one number per pixel x. False makes GetCellText
// fall back to the 16-bit value.
bool CSheetBuffers::Real(int kind, int x, double* value) {
    const double* real = kind == 0 ? m_averages : kind == 1 ? m_deviations : nullptr;
    if (real == nullptr || x < 0) return false;
    *value = real[x];
    return true;
}

// ---------------------------------------------------------------------------------- the model

class CSpreadSheetModel : public QAbstractTableModel {
public:
    explicit CSpreadSheetModel(CSpreadSheetGrid* grid) : QAbstractTableModel(grid), m_grid(grid) {}

    // m_rows includes the heading row, hence the minus 1. The cap keeps Qt from laying out more
    // than kRowWindow rows, however tall the data.
    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid()
                   ? 0
                   : std::min(std::max(m_grid->m_rows - 1, 0), CSpreadSheetGrid::kRowWindow);
    }
    int columnCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : std::max(m_grid->m_columns - 1, 0);
    }
    // Texts are made on demand from the lent buffers, so changed pixels show at the next repaint
    // without a model reset.
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid()) return {};
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return QString::fromStdString(
                m_grid->GetCellText(m_grid->GridRow(index.row()), index.column() + 1));
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
        return {};
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (role == Qt::DisplayRole)
            return QString::fromStdString(
                orientation == Qt::Horizontal
                    ? m_grid->GetHeadingText(0, section + 1)
                    : m_grid->GetHeadingText(m_grid->GridRow(section), 0));
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
        return {};
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (index.isValid() && m_grid->m_editable != 0 &&
            !m_grid->IsReadOnlyCell(m_grid->GridRow(index.row()), index.column() + 1))
            f |= Qt::ItemIsEditable;
        return f;
    }
    // Bracket a change of the counts or of m_rowBase with this pair. The reset makes Qt drop the
    // current index, so a caller that wants to keep the focus reads it beforehand.
    void BeginReset() { beginResetModel(); }
    void EndReset() { endResetModel(); }
    // Takes grid coordinates. A row outside the window gives an invalid index, and nothing is
    // signalled.
    void CellChanged(int row, int column) {
        const QModelIndex i = index(row - 1 - m_grid->m_rowBase, column - 1);
        if (i.isValid()) emit dataChanged(i, i);
    }

private:
    CSpreadSheetGrid* m_grid;
};

// ------------------------------------------------------------------------ editor and painting

CInPlaceEditNum::CInPlaceEditNum(QWidget* parent, int row, int column, const QString& text, int hex)
    : QLineEdit(text, parent), m_row(row), m_column(column), m_hex(hex == 1 ? 1 : 0) {
    setObjectName(QStringLiteral("8"));
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setFrame(false);
}

// Backspace, tab, line feed, return and space pass in either base, the letters a to f in hex
// alone. The size of the number is checked later, in SetCellFromText.
bool CInPlaceEditNum::AcceptsChar(QChar ch, int hex) {
    const char16_t c = ch.unicode();
    if (c == 8 || c == 9 || c == 10 || c == 13 || c == 32) return true;
    if (c >= u'0' && c <= u'9') return true;
    return hex == 1 && ((c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'));
}

// The keys are caught here because Qt turns Tab into a focus change before keyPressEvent would see
// it. The delegate's event filter runs earlier and lets these keys through.
bool CInPlaceEditNum::event(QEvent* e) {
    // The editor wants every key: Tab and the navigation keys end the edit here instead of
    // moving the focus or the caret.
    if (e->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(e);
        if (IsNavigationKey(key->key()) && (key->modifiers() & Qt::AltModifier) == 0) {
            m_lastKey = key->key();
            // FinishEdit closes this editor, but Qt deletes it later from the event loop, so
            // returning from here is still valid.
            if (CSpreadSheetGrid* grid = GridOf(this)) grid->FinishEdit(m_lastKey);
            return true;
        }
    }
    return QLineEdit::event(e);
}

// Filters what may be typed. A refused key is accepted as an event, which keeps it from travelling
// on to the grid, where it could act as a grid key.
void CInPlaceEditNum::keyPressEvent(QKeyEvent* event) {
    const QString text = event->text();
    if (text.size() == 1 && text[0].isPrint() && !AcceptsChar(text[0], m_hex)) {
        event->accept();  // dropped
        return;
    }
    // Other control characters are swallowed too, so a Ctrl combination that arrives as one does
    // not trigger QLineEdit's own shortcuts.
    if (text.size() == 1 && text[0].unicode() < 32 && !AcceptsChar(text[0], m_hex) &&
        event->key() != Qt::Key_Backspace) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

namespace {
// Creates the number editor, decides when an edit ends and paints the cells; the writing is left
// to CSpreadSheetGrid::FinishEdit.
class CSpreadSheetDelegate : public QStyledItemDelegate {
public:
    explicit CSpreadSheetDelegate(CSpreadSheetGrid* grid)
        : QStyledItemDelegate(grid), m_grid(grid) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex& index) const override {
        // The editor is given grid coordinates, not model ones, so FinishEdit can pass them
        // straight to GetCellText and SetCellFromText.
        const int row = m_grid->GridRow(index.row()), column = index.column() + 1;
        auto* editor = new CInPlaceEditNum(parent, row, column,
                                           QString::fromStdString(m_grid->GetCellText(row, column)),
                                           m_grid->GetNumberBase());
        editor->setFont(m_grid->font());
        // Registers the editor before Qt shows it: FinishEdit, CancelEdit and the focus test below
        // work on this pointer.
        m_grid->SetEditor(editor);
        return editor;
    }
    // The editor keeps what is typed; its text was set at creation.
    void setEditorData(QWidget*, const QModelIndex&) const override {}
    // Qt's own commit path must stay empty, since FinishEdit reads the editor and stores the value
    // itself.
    void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}

    // Replaces the base class filter without calling it, so Qt's usual commit on Tab, Enter or
    // loss of focus does not run beside FinishEdit.
    bool eventFilter(QObject* object, QEvent* event) override {
        auto* editor = dynamic_cast<CInPlaceEditNum*>(object);
        if (editor == nullptr) return false;
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                // Key 0 is no navigation key: the value is stored, the focus stays and no further
                // editor opens.
                m_grid->FinishEdit(0);
                return true;
            }
            // Esc belongs to the main window's accelerators: the edit stays open.
            return key == Qt::Key_Escape;
        }
        // FinishEdit and CancelEdit clear the grid's pointer before closing, so the focus loss
        // caused by the closing itself does not end the edit a second time.
        if (event->type() == QEvent::FocusOut && m_grid->Editor() == editor) {
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            // none
            if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
                m_grid->FinishEdit(0);
        }
        return false;
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // none
        const int row = m_grid->GridRow(index.row()), column = index.column() + 1;
        const QRect block = m_grid->GetSelectedBlock();
        const QPoint focus = m_grid->GetFocusCell();
        const bool isFocus = focus == QPoint(column, row);
        // A block without cells has left -1, which the last test rules out.
        const bool inBlock = column >= block.left() && column <= block.right() &&
                             row >= block.top() && row <= block.bottom() && block.left() >= 0;
        QColor back, fore;
        // The focus cell keeps its normal colours inside a block and gets a frame instead, so it
        // stands out from the highlighted cells.
        if (inBlock && !isFocus) {
            back = option.palette.color(QPalette::Highlight);
            fore = option.palette.color(QPalette::HighlightedText);
        } else {
            // Stripes run along the pixel direction, rows when transposed and columns otherwise.
            // With dark values on, position 1 is a pixel's value and 2 its dark value, so the even
            // positions are the dark ones.
            const bool even = m_grid->IsTransposed() ? row % 2 == 0 : column % 2 == 0;
            back = ToQColor(m_grid->GetDarkMode() != 0 && even ? 0xFFFFE0 : 0xE0FFFF);
            fore = option.palette.color(QPalette::Text);
        }
        painter->fillRect(option.rect, back);
        QRect text = option.rect.adjusted(kCellMargin, 0, -kCellMargin, 0);
        if (isFocus) {
            painter->setPen(Qt::black);
            painter->setBrush(Qt::NoBrush);
            // QPainter draws a rectangle's outline one pixel past its width and height, hence the
            // minus 1.
            painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
            text.adjust(1, 1, -1, -1);
        }
        painter->setPen(fore);
        painter->setFont(m_grid->font());
        painter->drawText(text, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                          index.data().toString());
    }

private:
    CSpreadSheetGrid* m_grid;
};

// The headings: the focus cell's row and column semibold and sunken, the others raised.
class CSpreadSheetHeader : public QHeaderView {
public:
    CSpreadSheetHeader(Qt::Orientation orientation, CSpreadSheetGrid* grid)
        : QHeaderView(orientation, grid), m_grid(grid) {}
    // The grid sets the heading size from its font: the heading texts are never measured.
    void SetHint(const QSize& hint) {
        m_hint = hint;
        if (orientation() == Qt::Horizontal) setFixedHeight(hint.height());
        else setFixedWidth(hint.width());
    }
    // Until SetHint has run, Qt's own measurement applies.
    QSize sizeHint() const override { return m_hint.isValid() ? m_hint : QHeaderView::sizeHint(); }

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
        painter->save();
        const QPoint focus = m_grid->GetFocusCell();
        // A horizontal section is a column, off by one from the grid; a vertical one is a row of
        // the model's window and needs GridRow.
        const bool focusLine = orientation() == Qt::Horizontal
                                   ? focus.x() == logicalIndex + 1
                                   : focus.y() == m_grid->GridRow(logicalIndex);
        painter->fillRect(rect, palette().color(QPalette::Button));
        const QColor light = palette().color(QPalette::Light);
        const QColor dark = palette().color(QPalette::Shadow);
        const QRect r = rect.adjusted(0, 0, -1, -1);
        // The two edge colours trade places on the focus lines, which turns the raised look into
        // the sunken one.
        painter->setPen(focusLine ? dark : light);
        painter->drawLine(r.topLeft(), r.topRight());
        painter->drawLine(r.topLeft(), r.bottomLeft());
        painter->setPen(focusLine ? light : dark);
        painter->drawLine(r.bottomLeft(), r.bottomRight());
        painter->drawLine(r.topRight(), r.bottomRight());
        QFont font = m_grid->font();
        if (focusLine) font.setWeight(QFont::DemiBold);
        painter->setFont(font);
        painter->setPen(palette().color(QPalette::ButtonText));
        const QString text = model() != nullptr
                                 ? model()->headerData(logicalIndex, orientation()).toString()
                                 : QString();
        painter->drawText(rect.adjusted(kCellMargin, 0, -kCellMargin, 0),
                          Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, text);
        painter->restore();
    }

private:
    CSpreadSheetGrid* m_grid;
    QSize m_hint;
};
}  // namespace

// ----------------------------------------------------------------------------------- the grid

CSpreadSheetGrid::CSpreadSheetGrid(QWidget* parent)
    : QTableView(parent), m_model(new CSpreadSheetModel(this)), m_corner(new QLabel(this)) {
    // The grid font: "Terminal", -12 pixels (-14 with the Japanese texts).
    QFont gridFont(QStringLiteral("Terminal"));
    gridFont.setPixelSize(vornres::LoadString(20002) == "JPN" ? 14 : 12);
    setFont(gridFont);
    // ApplyColumnWidths casts both headers to this class without a check, so no other header type
    // may be installed.
    setHorizontalHeader(new CSpreadSheetHeader(Qt::Horizontal, this));
    setVerticalHeader(new CSpreadSheetHeader(Qt::Vertical, this));
    setModel(m_model);
    setItemDelegate(new CSpreadSheetDelegate(this));
    // Qt's selection is off because the block is the span between m_anchor and the current index,
    // painted by the delegate.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::AnyKeyPressed);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    // Outside an edit Tab is left to Qt's focus chain; during one the editor takes it.
    setTabKeyNavigation(false);
    for (QHeaderView* header : {horizontalHeader(), verticalHeader()}) {
        header->setSectionResizeMode(QHeaderView::Fixed);
        header->setSectionsClickable(false);
        header->setHighlightSections(false);
        header->setFont(gridFont);
    }
    const int rowHeight = QFontMetrics(gridFont).height() + 2 * kCellMargin;
    verticalHeader()->setDefaultSectionSize(rowHeight);
    // The style's own minimum could be wider than the computed size; 1 lets the computed sizes
    // stand.
    verticalHeader()->setMinimumSectionSize(1);
    horizontalHeader()->setMinimumSectionSize(1);
    // The signal also fires when MoveRowWindow scrolls the view itself; m_movingWindow stops that
    // loop.
    QObject::connect(verticalScrollBar(), &QScrollBar::valueChanged, this,
                     [this](int) { FollowScrolling(); });
    m_corner->setObjectName(QStringLiteral("corner"));
    m_corner->setFont(gridFont);
    m_corner->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_corner->setAutoFillBackground(true);
}

// Qt calls this when the layout changes. The base class goes first because it settles the heading
// sizes that the corner label is fitted to, and raising the label keeps it above Qt's own widgets
// there.
void CSpreadSheetGrid::updateGeometries() {
    QTableView::updateGeometries();
    m_corner->setText(m_transposed != 0 && m_cells != nullptr ? QStringLiteral("Pixel Number")
                                                              : QString());
    m_corner->setGeometry(frameWidth(), frameWidth(), verticalHeader()->width(),
                          horizontalHeader()->height());
    m_corner->raise();
}

CSpreadSheetGrid::~CSpreadSheetGrid() = default;

// 12 bits give 4095; a depth outside 1 to 16 counts as 16 bits, 65535.
std::uint32_t CSpreadSheetGrid::FullScale() const {
    return m_bits >= 1 && m_bits <= 16 ? (1u << m_bits) - 1u : 0xFFFFu;
}

std::string CSpreadSheetGrid::GetCaption(int index) const {
    return index >= 0 && index < GetCaptionCount() ? m_captions[static_cast<std::size_t>(index)]
                                                   : std::string();
}

// Another base is refused with 0 and changes nothing. The columns need no new width, as
// ColumnMeasure works from decimal text, which has at least as many digits as hex.
int CSpreadSheetGrid::SetNumberBase(int base) {
    if (base != 0 && base != 1) return 0;
    m_numberBase = base;
    viewport()->update();
    return 1;
}

// Redraws and measures nothing; the column widths follow when ApplyColumnWidths next runs, as it
// does in SetData.
void CSpreadSheetGrid::SetBitDepth(int bits) { m_bits = bits; }

// Switching editing off drops an open edit without storing its text.
void CSpreadSheetGrid::SetEditable(int editable) {
    m_editable = editable != 0 ? 1 : 0;
    if (m_editable == 0) CancelEdit();
}

// Derives the grid size from the inclusive pixel and row ranges, plus one heading each way. Pixels
// 0 to 9 and rows 0 to 4 with dark values give 6 rows by 21 columns, or 21 by 6 transposed. A last
// index one below the first leaves the headings alone.
void CSpreadSheetGrid::UpdateCounts() {
    const int pixels = std::max(m_lastX - m_firstX + 1, 0);
    const int rows = std::max(m_lastY - m_firstY + 1, 0);
    const int doubled = m_darkMode != 0 ? 2 * pixels : pixels;
    if (m_transposed != 0) {
        m_rows = doubled + 1;
        m_columns = rows + 1;
    } else {
        m_rows = rows + 1;
        m_columns = doubled + 1;
    }
}

void CSpreadSheetGrid::ApplyColumnWidths() {
    // The headings get fixed sizes from the font, so that a rebuild measures no heading text.
    const QFontMetrics metrics = fontMetrics();
    // The widest row heading is estimated from the larger last coordinate plus one spare digit:
    // 1023 is measured as "10230".
    const int widest = std::max({std::abs(m_lastX), std::abs(m_lastY), 0});
    const int height = metrics.height() + 2 * kCellMargin;
    int headingWidth = metrics.horizontalAdvance(QString::number(widest) + QStringLiteral("0"));
    if (m_transposed != 0)
        headingWidth =
            std::max(headingWidth, metrics.horizontalAdvance(QStringLiteral("Pixel Number")));
    static_cast<CSpreadSheetHeader*>(verticalHeader())
        ->SetHint(QSize(headingWidth + 2 * kCellMargin, height));
    static_cast<CSpreadSheetHeader*>(horizontalHeader())
        ->SetHint(QSize(MeasureColumnWidth(0), height));
    QHeaderView* header = horizontalHeader();
    header->setDefaultSectionSize(MeasureColumnWidth(0));
    if (m_transposed == 0) return;
    // The columns captioned "AVE" and "SD" hold real numbers; only the captioned columns are
    // looked at (a column a frame follows them).
    for (int i = std::max(m_firstY, 0); i < GetCaptionCount(); ++i) {
        // Caption i stands in grid column i - m_firstY + 1, which is header section c - 1. With
        // m_firstY 1, caption 1 is in column 1, section 0.
        const int c = i - m_firstY + 1;
        if (c >= m_columns) break;
        const std::string& caption = m_captions[static_cast<std::size_t>(i)];
        if (caption == "AVE" || caption == "SD")
            header->resizeSection(c - 1, MeasureColumnWidth(1));
    }
}

// Takes plain buffers and passes them on through m_lent. The pointers are kept, not the pixels.
// Null values leave the sheet with its size but without texts, even when dark values are given.
void CSpreadSheetGrid::SetData(int stride, int dataRows, int firstX, int firstY, int lastX,
                               int lastY, std::uint16_t* values, std::uint16_t* dark,
                               const double* averages, const double* deviations, int redraw) {
    // Ends the edit before the buffers under it change; the same call in the other overload then
    // finds nothing open.
    CancelEdit();
    m_lent.Lend(stride, values, dark, averages, deviations);
    SetData(stride, dataRows, firstX, firstY, lastX, lastY, values != nullptr ? &m_lent : nullptr,
            redraw);
}

// Replaces range and source in one model reset. The cells object is used by pointer and is not
// owned here.
void CSpreadSheetGrid::SetData(int stride, int dataRows, int firstX, int firstY, int lastX,
                               int lastY, CSheetCells* cells, int redraw) {
    CancelEdit();
    // Focus and anchor are read before the reset, which clears the current index, and while
    // m_rowBase still matches the old rows.
    const QPoint focus = GetFocusCell();
    const QPoint anchor = m_anchor;
    m_model->BeginReset();
    m_stride = std::max(stride, 0);
    m_dataRows = std::max(dataRows, 0);
    m_firstX = firstX;
    m_lastX = lastX;
    m_firstY = firstY;
    m_lastY = lastY;
    m_cells = cells;
    UpdateCounts();
    // The window returns to the top; CellIndex below moves it again if the kept focus lies further
    // down.
    m_rowBase = 0;
    m_model->EndReset();
    ApplyColumnWidths();
    // The focus and the anchor stay where they were when the grid still has those cells.
    auto inside = [this](QPoint p) {
        return p.x() >= 1 && p.y() >= 1 && p.x() < m_columns && p.y() < m_rows;
    };
    if (inside(focus)) setCurrentIndex(CellIndex(focus.y(), focus.x()));
    // Without a usable anchor the block shrinks to the focus cell, or to none when there is no
    // focus.
    m_anchor = inside(anchor) ? anchor : GetFocusCell();
    if (redraw != 0) viewport()->update();
}

// Last indices of -1 give zero pixels and zero rows, so the headings remain as the sole row and
// column.
void CSpreadSheetGrid::ClearData() { SetData(0, 0, 0, 0, -1, -1, nullptr, 0); }

// Returns 0 for an unknown mode and 1 otherwise. Setting the current mode again is a no-op that
// leaves an open edit alone.
int CSpreadSheetGrid::SetDarkMode(int mode) {
    if (mode != 0 && mode != 1) return 0;
    if (mode == m_darkMode) return 1;
    CancelEdit();
    m_model->BeginReset();
    m_darkMode = mode;
    UpdateCounts();
    // Switching the dark values off halves the data rows of a transposed sheet, so the base is
    // pulled back to where the window still fits.
    m_rowBase = std::clamp(m_rowBase, 0, std::max(m_rows - 1 - kRowWindow, 0));
    m_model->EndReset();
    ApplyColumnWidths();
    // The reset has cleared the current cell, so this sets the anchor to (-1, -1) and no block is
    // shown.
    m_anchor = GetFocusCell();
    viewport()->update();
    return 1;
}

// Gives the model index of a grid cell, first moving the window to put the row near its middle
// when it lies outside. That move resets the model, so indexes obtained earlier must not be used
// afterwards.
QModelIndex CSpreadSheetGrid::CellIndex(int row, int column) {
    if (row - 1 < m_rowBase || row - 1 >= m_rowBase + kRowWindow)
        MoveRowWindow(row - 1 - kRowWindow / 2);
    return m_model->index(row - 1 - m_rowBase, column - 1);
}

// Makes the model show another stretch of rows, starting at the zero-based data row `base`. An
// open edit is dropped without being stored.
void CSpreadSheetGrid::MoveRowWindow(int base) {
    // A sheet no taller than the window is clamped to base 0, so it stays put.
    base = std::clamp(base, 0, std::max(m_rows - 1 - kRowWindow, 0));
    // The reset and the scrolling below move the scroll bar, which leads back here through
    // FollowScrolling; the flag ends that recursion.
    if (base == m_rowBase || m_movingWindow) return;
    m_movingWindow = true;
    // The focus, the anchor and the top row shown stay where they are in the grid.
    const QPoint focus = GetFocusCell();
    const QPoint anchor = m_anchor;
    // The top row is remembered as a grid row, since the same model row means another one after
    // the move. rowAt gives -1 without rows, hence the lower limit of 0.
    const int top = GridRow(std::max(rowAt(0), 0));
    const int left = std::max(columnAt(0), 0);
    CancelEdit();
    m_model->BeginReset();
    m_rowBase = base;
    m_model->EndReset();
    ApplyColumnWidths();
    // A current index exists just for rows inside the window. Without a focus, y is -1 and the
    // test fails as well.
    if (focus.y() - 1 >= m_rowBase && focus.y() - 1 < m_rowBase + kRowWindow)
        setCurrentIndex(m_model->index(focus.y() - 1 - m_rowBase, focus.x() - 1));
    m_anchor = anchor;
    // Restoring the top row comes last because setting the current index can scroll the view too.
    const int topRow = std::clamp(top - 1 - m_rowBase, 0, kRowWindow - 1);
    scrollTo(m_model->index(topRow, left), PositionAtTop);
    viewport()->update();
    verticalHeader()->viewport()->update();
    m_movingWindow = false;
}

void CSpreadSheetGrid::FollowScrolling() {
    // A sheet that fits into the window has nothing beyond it to load.
    if (m_movingWindow || m_rows - 1 <= kRowWindow) return;
    const int top = rowAt(0);
    if (top < 0) return;
    const int shown = std::max(viewport()->height() / std::max(rowHeight(0), 1), 1);
    // Near either end of the window, with more rows beyond it, the window moves to put the
    // rows shown in its middle.
    const bool nearEnd =
        top + shown >= kRowWindow - kRowWindow / 8 && m_rowBase + kRowWindow < m_rows - 1;
    const bool nearStart = top < kRowWindow / 8 && m_rowBase > 0;
    // If kRowWindow were 800, the margins would be 100 rows: at base 0 with top row 680 and 30
    // rows shown, 710 passes 700, and the base becomes 0 + 680 - 400 = 280. The same top row is
    // then model row 400, the middle.
    if (nearEnd || nearStart) MoveRowWindow(m_rowBase + top - kRowWindow / 2);
}

bool CSpreadSheetGrid::GetCellSource(int row, int column, int* x, int* y, bool* dark) const {
    return CellSource(row, column, x, y, dark);
}

// Maps a grid cell to its data column x, data row y and value or dark buffer. With m_firstX 10 and
// dark values on, pixel position 3 is the value of x 11 and position 4 its dark value. Headings
// give false with the outputs untouched.
bool CSpreadSheetGrid::CellSource(int row, int column, int* x, int* y, bool* dark) const {
    if (row < 1 || column < 1 || row >= m_rows || column >= m_columns) return false;
    const int pixelPos = m_transposed != 0 ? row : column;
    const int dataPos = m_transposed != 0 ? column : row;
    // Along the doubled direction each pixel has its value, then its dark value.
    const int i = pixelPos - 1;
    *x = m_firstX + (m_darkMode != 0 ? i / 2 : i);
    *dark = m_darkMode != 0 && i % 2 == 1;
    *y = m_firstY + dataPos - 1;
    // The range shown may reach past the data; such cells exist in the grid but give false, so
    // they stay blank and take no edit.
    return *x >= 0 && *y >= 0 && *x < m_stride && *y < m_dataRows;
}

bool CSpreadSheetGrid::IsDarkCell(int row, int column) const {
    int x = 0, y = 0;
    bool dark = false;
    return CellSource(row, column, &x, &y, &dark) && dark;
}

// Captioned columns occur in transposed sheets alone, and they take the first data rows; those and
// cells without data are locked. An untransposed sheet locks nothing here, and SetCellFromText
// checks the position itself.
bool CSpreadSheetGrid::IsReadOnlyCell(int row, int column) const {
    if (m_transposed == 0) return false;
    int x = 0, y = 0;
    bool dark = false;
    if (!CellSource(row, column, &x, &y, &dark)) return true;
    return y < GetCaptionCount();
}

// Pads to the digits of full scale. At 12 bits the value 5 reads "005" in hex and "   5" in
// decimal.
std::string CSpreadSheetGrid::FormatValue(std::uint32_t value) const {
    const std::uint32_t full = FullScale();
    if (m_numberBase == 1) return Printf("%0*X", DigitCount(full, 16), value);
    return Printf("%*u", DigitCount(full, 10), value);
}

// Dark values have a fixed minimum width whatever the bit depth; a longer number is printed in
// full.
std::string CSpreadSheetGrid::FormatDark(std::uint32_t value) const {
    return m_numberBase == 1 ? Printf("%0*X", 3, value) : Printf("%*u", 4, value);
}

// Headings come from the range, not from the pixels. The second position of a doubled pixel stays
// blank, so its number appears once, over the value.
std::string CSpreadSheetGrid::GetHeadingText(int row, int column) const {
    if (m_cells == nullptr || (row == 0 && column == 0)) return "";
    if (row < 0 || column < 0 || row >= m_rows || column >= m_columns) return "";
    auto pixelHeading = [this](int position) {
        const int i = position - 1;
        if (m_darkMode != 0 && i % 2 == 1) return std::string();
        return std::to_string(m_firstX + (m_darkMode != 0 ? i / 2 : i));
    };
    if (row == 0) {
        if (m_transposed == 0) return pixelHeading(column);
        // Captioned columns come first and the rest count from 1: with 3 captions, data row 3 is
        // headed "1" and data row 4 "2".
        const int y = m_firstY + column - 1;
        if (y < GetCaptionCount()) return GetCaption(y);
        return std::to_string(y - GetCaptionCount() + 1);
    }
    if (column == 0) {
        if (m_transposed == 0) return std::to_string(m_firstY + row - 1);
        return pixelHeading(row);
    }
    return "";
}

// The one source of cell text for display, the editor and printing. FinishEdit also compares the
// typed text with it to see whether anything changed.
std::string CSpreadSheetGrid::GetCellText(int row, int column) const {
    if (m_cells == nullptr) return "";
    if (row == 0 || column == 0) {
        if (m_transposed != 0 && row == 0 && column == 0) return "Pixel Number";
        return GetHeadingText(row, column);
    }
    int x = 0, y = 0;
    bool dark = false;
    if (!CellSource(row, column, &x, &y, &dark)) return "";
    if (dark) {
        const std::uint16_t* value = m_cells->Cell(x, y, true);
        return value != nullptr ? FormatDark(*value) : std::string();
    }
    double real = 0.0;
    // Data rows 0 and 1 of a transposed sheet take their real numbers from the averages and
    // deviations. In hex, or without those arrays, the 16-bit value is shown instead.
    if (m_transposed != 0 && m_numberBase == 0 && y < 2 && m_cells->Real(y, x, &real)) {
        char text[48];
        const int width = DigitCount(FullScale(), 10);
        // A value that is no number, or one wider than its column is made for, shows the dashes,
        // as in every view and print: never a piece of its digits.
        const int n = std::isfinite(real) ? std::snprintf(text, sizeof(text), "%*.2f", width,
                                                          std::floor(real * 100.0 + 0.5) * 0.01)
                                          : -1;
        // The limit is the text the column width is measured from. At 12 bits that is "4095.990",
        // 8 characters unless the row count is longer, so "4095.99" fits and "123456.00" becomes
        // dashes. A failed conversion gives a negative count and ends there too.
        if (n > 0 && static_cast<std::size_t>(n) <= ColumnMeasure(1).size()) return text;
        std::string dashes = DashesReal();
        if (static_cast<int>(dashes.size()) < width)
            dashes.insert(0, static_cast<std::size_t>(width) - dashes.size(), ' ');
        return dashes;
    }
    const std::uint16_t* value = m_cells->Cell(x, y, false);
    return value != nullptr ? FormatValue(*value) : std::string();
}

// Stores typed text in the lent buffer and returns 1, or returns 0 and leaves the cell as it was.
int CSpreadSheetGrid::SetCellFromText(int row, int column, const std::string& text) {
    if (m_cells == nullptr || IsReadOnlyCell(row, column)) return 0;
    int x = 0, y = 0;
    bool dark = false;
    if (!CellSource(row, column, &x, &y, &dark)) return 0;
    const std::size_t b = text.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return 0;  // empty: the cell keeps its value
    // Trimming is needed because the editor starts with the padded cell text, and from_chars
    // accepts no leading blanks.
    const std::size_t e = text.find_last_not_of(" \t\r\n");
    const char* first = text.data() + b;
    const char* last = text.data() + e + 1;
    unsigned long value = 0;
    const auto result = std::from_chars(first, last, value, m_numberBase == 1 ? 16 : 10);
    // The whole text must be one number, so "12 3" is refused, as are signs and a "0x" prefix. A
    // value above full scale is refused rather than clipped: at 12 bits 4096 changes nothing.
    if (result.ec != std::errc() || result.ptr != last || value > FullScale()) return 0;
    std::uint16_t* cell = m_cells->Cell(x, y, dark);
    if (cell == nullptr) return 0;
    *cell = static_cast<std::uint16_t>(value);
    m_model->CellChanged(row, column);
    return 1;
}

// x is the column and y the row, in grid coordinates; (-1, -1) means that there is no focus.
QPoint CSpreadSheetGrid::GetFocusCell() const {
    const QModelIndex current = currentIndex();
    if (!current.isValid()) return QPoint(-1, -1);
    return QPoint(current.column() + 1, GridRow(current.row()));
}

// The corners are inclusive and ordered: anchor (5, 2) and focus (3, 7) give left 3, top 2, right
// 5, bottom 7. During an edit the block is the focus cell alone.
QRect CSpreadSheetGrid::GetSelectedBlock() const {
    const QPoint focus = GetFocusCell();
    // While editing the anchor takes the focus's place.
    const QPoint anchor = m_editing != 0 ? focus : m_anchor;
    if (focus.x() < 0 || anchor.x() < 0) return QRect(QPoint(-1, -1), QPoint(-1, -1));
    return QRect(QPoint(std::min(anchor.x(), focus.x()), std::min(anchor.y(), focus.y())),
                 QPoint(std::max(anchor.x(), focus.x()), std::max(anchor.y(), focus.y())));
}

// A block that touches the headings or leaves the grid is ignored as a whole. The top-left cell
// becomes the anchor and the bottom-right one the focus, which may move the row window.
void CSpreadSheetGrid::SelectBlock(const QRect& block) {
    if (block.left() < 1 || block.top() < 1 || block.right() >= m_columns ||
        block.bottom() >= m_rows)
        return;
    m_anchor = block.topLeft();
    setCurrentIndex(CellIndex(block.bottom(), block.right()));
    viewport()->update();
}

void CSpreadSheetGrid::SelectAllCells() {
    if (m_rows > 1 && m_columns > 1)
        SelectBlock(QRect(QPoint(1, 1), QPoint(m_columns - 1, m_rows - 1)));
}

// Sample text for a column's width: the longer of full scale and the data extent, plus one spare
// digit. At 12 bits with a stride of 512 this is "40950", with statistics "4095.990". GetCellText
// uses its length as a limit, so a change here also changes when dashes appear.
std::string CSpreadSheetGrid::ColumnMeasure(int statistics) const {
    std::string a = std::to_string(FullScale());
    if (statistics != 0) a += ".99";
    const std::string b = std::to_string(m_transposed != 0 ? m_dataRows : m_stride);
    return (b.size() > a.size() ? b : a) + "0";
}

int CSpreadSheetGrid::MeasureColumnWidth(int statistics) const {
    return fontMetrics().horizontalAdvance(QString::fromStdString(ColumnMeasure(statistics))) +
           2 * kCellMargin;
}

// ------------------------------------------------------------------------------------ editing

bool CSpreadSheetGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    // Double clicks and typed keys pass the checks below; other triggers go to Qt unchanged.
    if ((trigger & (DoubleClicked | AnyKeyPressed)) == 0 || !index.isValid())
        return QTableView::edit(index, trigger, event);
    if (m_editor != nullptr) return false;
    const int row = GridRow(index.row()), column = index.column() + 1;
    // Scrolling comes before the visibility test, so a cell that was off screen can still be
    // edited.
    scrollTo(index);
    if (m_editable == 0 || m_cells == nullptr || IsReadOnlyCell(row, column)) return false;
    if (visualRect(index).isEmpty()) return false;
    // The begin notice goes out before the editor exists, so its receiver runs while the cell
    // still has its old text.
    if (m_notify) m_notify(GVN_BEGINLABELEDIT, row, column, false);
    if (!QTableView::edit(index, trigger, event)) return false;
    // Set once Qt has opened the editor; from here GetSelectedBlock reports the edited cell alone.
    m_editing = 1;
    return true;
}

// Poses as a double click so that it goes through the same checks as the user's own edit.
bool CSpreadSheetGrid::BeginEdit() {
    const QModelIndex current = currentIndex();
    return current.isValid() && edit(current, DoubleClicked, nullptr);
}

// Stores the open editor's text, closes it and reports the result. With a navigation key it then
// moves the focus and opens the next editor, so a user can type through a run of cells.
void CSpreadSheetGrid::FinishEdit(int key) {
    CInPlaceEditNum* editor = m_editor;
    if (editor == nullptr) return;
    // Cleared before closing, because closing takes the focus from the editor and the delegate's
    // filter would otherwise call this again.
    m_editor = nullptr;
    const int row = editor->GetRow(), column = editor->GetColumn();
    const std::string text = editor->text().toStdString();
    bool modified = false;
    // Unchanged text is not parsed or written. Refused text leaves the old value, and the notice
    // then says unmodified.
    if (text != GetCellText(row, column)) modified = SetCellFromText(row, column, text) != 0;
    QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
    m_editing = 0;
    viewport()->update();
    // Sent before the next edit begins, so the receiver gets the end of one cell ahead of the
    // start of another.
    if (m_notify) m_notify(GVN_ENDLABELEDIT, row, column, modified);
    if (IsNavigationKey(key)) {
        MoveFocusByKey(key);
        // At the edge of the sheet the focus cannot move and the same cell opens again; on a
        // read-only cell no editor opens.
        BeginEdit();
    }
}

// Discards the typed text and sends no end notice. Changes of range, dark mode or row window call
// it first, since the editor's row and column may not fit afterwards.
void CSpreadSheetGrid::CancelEdit() {
    CInPlaceEditNum* editor = m_editor;
    if (editor == nullptr) return;
    m_editor = nullptr;
    QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
    m_editing = 0;
    viewport()->update();
}

// Moves the focus by one key, stopping at the edges without wrapping into the next row or column.
// Home and End stay in the row.
void CSpreadSheetGrid::MoveFocusByKey(int key) {
    QPoint focus = GetFocusCell();
    if (focus.x() < 0) return;
    const int pageRows = std::max(viewport()->height() / std::max(rowHeight(0), 1), 1);
    switch (key) {
        case Qt::Key_Tab:
        case Qt::Key_Right:
            focus.rx() = std::min(focus.x() + 1, m_columns - 1);
            break;
        case Qt::Key_Left:
            focus.rx() = std::max(focus.x() - 1, 1);
            break;
        case Qt::Key_Up:
            focus.ry() = std::max(focus.y() - 1, 1);
            break;
        case Qt::Key_Down:
            focus.ry() = std::min(focus.y() + 1, m_rows - 1);
            break;
        case Qt::Key_PageUp:
            focus.ry() = std::max(focus.y() - pageRows, 1);
            break;
        case Qt::Key_PageDown:
            focus.ry() = std::min(focus.y() + pageRows, m_rows - 1);
            break;
        case Qt::Key_Home:
            focus.rx() = 1;
            break;
        case Qt::Key_End:
            focus.rx() = m_columns - 1;
            break;
        default:
            return;
    }
    // CellIndex takes the row first, while the point holds the column in x.
    setCurrentIndex(CellIndex(focus.y(), focus.x()));
    // The anchor follows, which shrinks the block to one cell; keyPressEvent puts the old anchor
    // back when Shift is held.
    m_anchor = focus;
}

// ------------------------------------------------------------------------------ mouse and keys

void CSpreadSheetGrid::mousePressEvent(QMouseEvent* event) {
    viewport()->update();
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid()) {
        QTableView::mousePressEvent(event);
        return;
    }
    // Clicking another cell stores the open edit before the focus moves away from it.
    if (m_editor != nullptr) FinishEdit(0);
    const QPoint cell(index.column() + 1, GridRow(index.row()));
    setCurrentIndex(index);
    // With Shift the old anchor stays and the click stretches the block; without an anchor the
    // clicked cell becomes one.
    if ((event->modifiers() & Qt::ShiftModifier) == 0 || m_anchor.x() < 0) m_anchor = cell;
    m_dragging = event->button() == Qt::LeftButton;
    setFocus(Qt::MouseFocusReason);
    // Qt's own press handling is bypassed for a hit on a cell, so it cannot interfere with the
    // anchor and focus set above.
    event->accept();
}

void CSpreadSheetGrid::mouseMoveEvent(QMouseEvent* event) {
    // A button released without the grid noticing ends the drag at the next move.
    if (!m_dragging || (event->buttons() & Qt::LeftButton) == 0) {
        m_dragging = false;
        return;
    }
    const QModelIndex index = indexAt(event->position().toPoint());
    // Moving the current cell while the anchor stays is what stretches the block.
    if (index.isValid() && index != currentIndex()) {
        setCurrentIndex(index);
        viewport()->update();  // the previous and the new block
    }
}

// Navigation keys move the focus here. What reaches the base class includes typed characters,
// which start an edit through the AnyKeyPressed trigger.
void CSpreadSheetGrid::keyPressEvent(QKeyEvent* event) {
    viewport()->update();
    // The clipboard keys and Select All belong to the view and the main window.
    if (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::Cut) ||
        event->matches(QKeySequence::Paste) || event->matches(QKeySequence::SelectAll)) {
        event->ignore();
        return;
    }
    const int key = event->key();
    if (IsNavigationKey(key) && key != Qt::Key_Tab) {
        const bool extend = (event->modifiers() & Qt::ShiftModifier) != 0;
        // Saved first because MoveFocusByKey overwrites the anchor.
        const QPoint anchor = m_anchor;
        MoveFocusByKey(key);
        if (extend) m_anchor = anchor;
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

// A full repaint is needed: Qt refreshes the old and new current cells, but the block and the
// highlighted headings change with the focus too.
void CSpreadSheetGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    viewport()->update();
    horizontalHeader()->viewport()->update();
    verticalHeader()->viewport()->update();
}

// ----------------------------------------------------------------------------------- printing

void CSpreadSheetGrid::OnBeginPrinting(CDC* dc, int horzRes, int vertRes) {
    // Zeroed first, so an early return leaves a job without pages instead of the layout of an
    // earlier one.
    m_rowsPerPage = m_columnsPerPage = m_pagesDown = m_pagesAcross = 0;
    if (dc == nullptr || horzRes <= 0 || vertRes <= 0 || m_rows < 2) return;
    QFont font(QStringLiteral("Times New Roman"));
    font.setPixelSize(9);
    const QFontMetrics metrics(font);
    // The text is 53 characters long, with an A too many, and left(52) cuts it to the count the
    // average is divided by.
    const QString measure =
        QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSATUVWXYZ").left(52);
    m_charWidth = std::max(metrics.horizontalAdvance(measure) / 52, 1);
    m_charHeight = std::max(metrics.height(), 1);
    // The lower limits keep hidden or empty headings from giving a zero size; row0 is a divisor
    // below.
    const int column0 = std::max(verticalHeader()->width(), 1);
    const int row0 = std::max(horizontalHeader()->height(), 1);
    // The logical page is sized in screen pixels: the row heading, 20 columns of that same width
    // and 8 characters of margin.
    m_pageWidth = column0 * (1 + kPrintColumns) + 8 * m_charWidth;
    // Keeps the paper's proportions: a width of 1000 on 2000 by 3000 dots gives 1500. The wider
    // type keeps the product from overflowing.
    m_pageHeight = static_cast<int>(static_cast<long long>(m_pageWidth) * vertRes / horzRes);
    const int usable = m_pageHeight - 6 * m_charHeight - row0;
    // At least one data row per page, however tall the headings.
    m_rowsPerPage = std::max(1 + (usable + 1) / row0, 2);
    // Both per-page counts include the heading, which is repeated on each page. A usable height of
    // 599 with 20-pixel rows gives 31 rows, 30 of them data.
    m_columnsPerPage = 1 + kPrintColumns;
    // Rounds up, so a partly filled page counts: 100 data rows at 30 a page need 4 pages, and 45
    // data columns at 20 a page need 3.
    m_pagesDown = (m_rows - 1 + m_rowsPerPage - 2) / (m_rowsPerPage - 1);
    m_pagesAcross = (m_columns - 1 + kPrintColumns - 1) / kPrintColumns;
}

// Draws one bordered cell at a place in logical page units; row and column are grid coordinates,
// and `fixed` picks the heading text and colour.
void CSpreadSheetGrid::DrawPageCell(CDC* dc, int row, int column, const QRect& rect, bool fixed) {
    QPainter* p = dc->Painter();
    p->fillRect(rect, fixed ? QColor(0xD4, 0xD0, 0xC8) : ToQColor(m_cellColor));
    p->setPen(Qt::black);
    p->drawRect(rect.adjusted(0, 0, -1, -1));  // grid lines both ways
    const std::string text = fixed ? GetHeadingText(row, column) : GetCellText(row, column);
    p->drawText(rect.adjusted(kCellMargin, 0, -kCellMargin, 0),
                Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                QString::fromStdString(text));
}

// Draws one page, counted from 1. OnBeginPrinting must have run, as the page size, the character
// sizes and the page counts come from it.
void CSpreadSheetGrid::OnPrint(CDC* dc, int page, int horzRes, int vertRes) {
    if (dc == nullptr || page < 1 || page > GetPageCount()) return;
    QPainter* p = dc->Painter();
    p->save();
    // The logical page mapped onto the paper, its origin 4 characters to the left.
    p->setWindow(QRect(-4 * m_charWidth, 0, m_pageWidth, m_pageHeight));
    // Window and viewport together scale screen-pixel units to the paper, so the layout below is
    // the same at any printer resolution.
    p->setViewport(QRect(0, 0, horzRes, vertRes));
    QFont font(QStringLiteral("Times New Roman"));
    font.setPixelSize(9);
    p->setFont(font);
    // Pages run across before they run down: with 3 across, page 5 is row block 1, column block 1.
    const int rowBlock = (page - 1) / m_pagesAcross;
    const int columnBlock = (page - 1) % m_pagesAcross;
    // Header band.
    QWidget* owner = window();
    p->setPen(Qt::black);
    p->drawText(QRect(0, 0, m_pageWidth - 8 * m_charWidth, 2 * m_charHeight),
                Qt::AlignLeft | Qt::AlignVCenter,
                owner != nullptr ? owner->windowTitle() : QString());
    const int column0 = std::max(verticalHeader()->width(), 1);
    const int row0 = std::max(horizontalHeader()->height(), 1);
    const int rowHeightPx = std::max(rowHeight(0), 1);
    const int firstColumn = 1 + columnBlock * kPrintColumns;
    const int lastColumn = std::min(firstColumn + kPrintColumns - 1, m_columns - 1);
    // With 31 rows a page including the heading, block 0 prints rows 1 to 30 and block 1 rows 31
    // to 60.
    const int firstRow = 1 + rowBlock * (m_rowsPerPage - 1);
    const int lastRow = std::min(firstRow + m_rowsPerPage - 2, m_rows - 1);
    auto columnX = [&](int c) {
        int x = column0;
        // Real widths are added up because the "AVE" and "SD" columns can be wider than the
        // others.
        for (int k = firstColumn; k < c; ++k) x += columnWidth(k - 1);
        return x;
    };
    int y = 2 * m_charHeight;
    // The heading row for the page's columns.
    DrawPageCell(dc, 0, 0, QRect(0, y, column0, row0), true);
    for (int c = firstColumn; c <= lastColumn; ++c)
        DrawPageCell(dc, 0, c, QRect(columnX(c), y, columnWidth(c - 1), row0), true);
    y += row0;
    for (int r = firstRow; r <= lastRow; ++r) {
        DrawPageCell(dc, r, 0, QRect(0, y, column0, rowHeightPx), true);
        for (int c = firstColumn; c <= lastColumn; ++c)
            DrawPageCell(dc, r, c, QRect(columnX(c), y, columnWidth(c - 1), rowHeightPx), false);
        y += rowHeightPx;
    }
    // Footer.
    p->drawText(
        QRect(0, m_pageHeight - 2 * m_charHeight, m_pageWidth - 8 * m_charWidth, 2 * m_charHeight),
        Qt::AlignHCenter | Qt::AlignVCenter,
        QStringLiteral("Page %1 of %2").arg(page).arg(GetPageCount()));
    // Undoes the page mapping, font and pen, so the next user of the painter starts from its own
    // settings.
    p->restore();
}

// Clears the character sizes, which the next OnBeginPrinting measures again.
void CSpreadSheetGrid::OnEndPrinting() { m_charWidth = m_charHeight = 0; }
