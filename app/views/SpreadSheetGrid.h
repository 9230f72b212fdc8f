// CSpreadSheetGrid: the grid of the spreadsheet view. A QTableView over a table model that
// computes every text it shows, copies or edits from the 16-bit values of a cell source the view
// lends it (CSheetCells), asked only for the cells it shows; it keeps no per-cell data. Grid
// positions count the headings too: row 0 is the heading row and column 0 the heading column
// (the view's headers), data cells start at (1, 1).
//
// Layouts: untransposed, grid columns are the buffer's x and grid rows its data rows y;
// transposed (line, profile and frame-sequence layouts), grid rows are pixels x and grid
// columns data rows. In dark-value mode every value along the pixel direction is followed by
// the dark value of the same pixel.
//
// CInPlaceEditNum: the in-place editor, a right-aligned line edit that takes only digits (and
// the hexadecimal letters in hex mode).
#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QRect>
#include <QTableView>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "DisplayCommon.h"

class CDC;
class CSpreadSheetModel;
class QLabel;

// The grid's notifications to its owner.
enum : int {
    GVN_BEGINLABELEDIT = -105,
    GVN_ENDLABELEDIT = -106,
};

// The values a grid shows, asked for one cell at a time: pixel x of data row y (buffer
// coordinates, as SetData names them).
class CSheetCells {
public:
    virtual ~CSheetCells();
    // The value of the cell (dark: its dark value), writable for an edit; null when there is none
    // (an empty cell).
    virtual std::uint16_t* Cell(int x, int y, bool dark) = 0;
    // The real average (kind 0) or standard deviation (kind 1) of pixel x; false without one.
    virtual bool Real(int kind, int x, double* value) = 0;
};

// Cells over lent buffers: data row y of stride values starts at y x stride; the average and
// deviation arrays hold one value a pixel. Any buffer may be null.
class CSheetBuffers : public CSheetCells {
public:
    void Lend(int stride, std::uint16_t* values, std::uint16_t* dark, const double* averages,
              const double* deviations);
    std::uint16_t* Cell(int x, int y, bool dark) override;
    bool Real(int kind, int x, double* value) override;

private:
    std::size_t m_stride = 0;
    std::uint16_t* m_values = nullptr;
    std::uint16_t* m_dark = nullptr;
    const double* m_averages = nullptr;
    const double* m_deviations = nullptr;
};

class CInPlaceEditNum : public QLineEdit {
public:
    // hex: 1 hexadecimal (anything else 0). The text starts as `text`.
    CInPlaceEditNum(QWidget* parent, int row, int column, const QString& text, int hex);
    int GetRow() const { return m_row; }
    int GetColumn() const { return m_column; }
    int IsHex() const { return m_hex; }
    // The key that ended the edit (0: none of the navigation keys).
    int GetLastKey() const { return m_lastKey; }
    // BS, TAB, LF, CR, space and digits pass; a-f and A-F only in hex mode.
    static bool AcceptsChar(QChar ch, int hex);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    int m_row;
    int m_column;
    int m_hex;
    int m_lastKey = 0;
};

class CSpreadSheetGrid : public QTableView {
public:
    // code (GVN_*), grid row and column; for GVN_ENDLABELEDIT, whether the value changed.
    using NotifyHandler = std::function<void(int code, int row, int column, bool modified)>;

    explicit CSpreadSheetGrid(QWidget* parent = nullptr);
    ~CSpreadSheetGrid() override;

    // Stores the cells' shape and the shown range (buffer coordinates; transposed, x is the
    // grid row and y the grid column) and the borrowed cell source (null: every cell empty);
    // sets the row and column counts and the column widths; redraws when asked. An edit in
    // progress is cancelled.
    void SetData(int stride, int dataRows, int firstX, int firstY, int lastX, int lastY,
                 CSheetCells* cells, int redraw);
    // The same over lent buffers (values null: every cell empty).
    void SetData(int stride, int dataRows, int firstX, int firstY, int lastX, int lastY,
                 std::uint16_t* values, std::uint16_t* dark, const double* averages,
                 const double* deviations, int redraw);
    // Forgets the cells (every cell empty) before their owner frees them.
    void ClearData();
    // 0 plain, 1 values and dark values alternate; other values refused (0).
    int SetDarkMode(int mode);
    int GetDarkMode() const { return m_darkMode; }
    void SetTransposed(int transposed) { m_transposed = transposed != 0 ? 1 : 0; }
    int IsTransposed() const { return m_transposed; }
    void AddCaption(const std::string& text) { m_captions.push_back(text); }
    void ClearCaptions() { m_captions.clear(); }
    std::string GetCaption(int index) const;
    int GetCaptionCount() const { return static_cast<int>(m_captions.size()); }
    int SetNumberBase(int base);
    int GetNumberBase() const { return m_numberBase; }
    void SetBitDepth(int bits);
    int GetBitDepth() const { return m_bits; }
    int IsEditing() const { return m_editing; }
    // The kit's editable setting; switching it off cancels an edit in progress.
    void SetEditable(int editable);
    int IsEditable() const { return m_editable; }

    int GetRowCount() const { return m_rows; }
    int GetColumnCount() const { return m_columns; }
    int GetFirstX() const { return m_firstX; }
    int GetFirstY() const { return m_firstY; }

    std::string GetCellText(int row, int column) const;
    std::string GetHeadingText(int row, int column) const;
    // Parses and stores an edited value; 0 (nothing stored) for an empty or non-numeric text,
    // a value above full scale or a read-only cell.
    int SetCellFromText(int row, int column, const std::string& text);
    // The buffer cell a data cell shows: pixel x (the buffer column), data row y, and whether it
    // is the pixel's dark value; false outside the data.
    bool GetCellSource(int row, int column, int* x, int* y, bool* dark) const;
    // A statistics cell of the transposed layouts, which takes no edits.
    bool IsReadOnlyCell(int row, int column) const;

    // The normalised block between the selection anchor and the focus cell (left, top, right,
    // bottom as grid columns and rows); all -1 without a selection.
    QRect GetSelectedBlock() const;
    void SelectBlock(const QRect& block);
    // Every data cell.
    void SelectAllCells();
    QPoint GetFocusCell() const;  // (column, row); (-1, -1) without one

    // The text a column is made wide enough for (statistics 1: the "AVE" and "SD" columns).
    std::string ColumnMeasure(int statistics) const;
    int MeasureColumnWidth(int statistics) const;

    void SetNotifyHandler(NotifyHandler handler) { m_notify = std::move(handler); }

    // Printing: the page layout for the printer's resolution (at least one data row per page),
    // the page count, one page, the clean-up.
    void OnBeginPrinting(CDC* dc, int horzRes, int vertRes);
    int GetPageCount() const { return m_pagesDown * m_pagesAcross; }
    int GetRowsPerPage() const { return m_rowsPerPage; }
    int GetColumnsPerPage() const { return m_columnsPerPage; }
    void OnPrint(CDC* dc, int page, int horzRes, int vertRes);
    void OnEndPrinting();

    // The cell source shown (null: every cell empty).
    CSheetCells* Cells() const { return m_cells; }
    bool IsDarkCell(int row, int column) const;
    // Begins editing the focus cell (a typed character or a double click).
    bool BeginEdit();
    // Ends the open edit, storing the text; a navigation key then moves the focus and edits
    // the new focus cell.
    void FinishEdit(int key);
    // Closes the open edit without storing it.
    void CancelEdit();
    CInPlaceEditNum* Editor() const { return m_editor; }
    // The grid row of a row of the model (the model holds a window of the grid's rows).
    int GridRow(int modelRow) const { return modelRow + 1 + m_rowBase; }
    void SetEditor(CInPlaceEditNum* editor) { m_editor = editor; }

protected:
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void updateGeometries() override;

private:
    friend class CSpreadSheetModel;
    // The buffer cell of a data cell: pixel x, data row y, and whether it is a dark value.
    bool CellSource(int row, int column, int* x, int* y, bool* dark) const;
    std::string FormatValue(std::uint32_t value) const;
    std::string FormatDark(std::uint32_t value) const;
    std::uint32_t FullScale() const;
    void UpdateCounts();
    void ApplyColumnWidths();
    void MoveFocusByKey(int key);
    void DrawPageCell(CDC* dc, int row, int column, const QRect& rect, bool fixed);

    // The model shows at most kRowWindow grid rows, those after the first m_rowBase data rows:
    // Qt's header keeps a record for every row it is given, which for a frame flattened pixel
    // by pixel (16,777,216 rows) would cost 128 MB. The window follows the scrolling and the
    // focus; grid rows and columns everywhere else are the whole grid's.
    static constexpr int kRowWindow = 1 << 16;
    // The model index of a grid cell, the window moved to hold its row first.
    QModelIndex CellIndex(int row, int column);
    void MoveRowWindow(int base);
    void FollowScrolling();

    CSpreadSheetModel* m_model;
    int m_rowBase = 0;
    bool m_movingWindow = false;
    QLabel* m_corner;  // "Pixel Number" over the corner in the transposed layouts
    int m_darkMode = 0;
    int m_stride = 0;
    int m_dataRows = 0;
    int m_firstX = 0, m_lastX = -1;  // pixels shown
    int m_firstY = 0, m_lastY = -1;  // data rows shown
    CSheetCells* m_cells = nullptr;
    CSheetBuffers m_lent;  // the cells of the buffer form of SetData
    COLORREF m_cellColor = 0xE0FFFF;
    COLORREF m_alternateColor = 0xFFFFE0;
    int m_rowsPerPage = 0, m_columnsPerPage = 0, m_pagesDown = 0, m_pagesAcross = 0;
    int m_numberBase = 0;
    int m_bits = 16;
    int m_editing = 0;
    int m_transposed = 0;
    std::vector<std::string> m_captions;

    int m_rows = 1;     // grid rows with the heading row
    int m_columns = 1;  // grid columns with the heading column
    int m_editable = 1;
    QPoint m_anchor{-1, -1};  // (column, row)
    bool m_dragging = false;
    QPointer<CInPlaceEditNum> m_editor;
    NotifyHandler m_notify;
    // Printing: the character cell and the row and column extents of the page layout.
    int m_charWidth = 0, m_charHeight = 0;
    int m_pageWidth = 0, m_pageHeight = 0;
};
