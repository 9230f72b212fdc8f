// CSpreadSheetView: the pixel values of the current data slot as numbers in a grid (form 148:
// the "Dark Value" check box 1113 and the grid 1066). Five layouts: the image (rows y, columns
// x), and transposed with the pixels as rows: the line layout of line measurements and the
// frame-sequence layout (statistics rows "AVE", "SD", "P-P", "MAX", "MIN", then the frames), the
// X profile and the Y profile through the cursor (the frames). The cells are read from the
// document as the grid shows them (CSpreadSheetRows), so the sheet costs what it shows whatever
// the number of frames. Edited values go back into the document's frames or dark frame; a
// selected block copies as TAB-separated text.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "MeasFormView.h"
#include "SpreadSheetRows.h"

class CDC;
class CSpreadSheetGrid;
class QCheckBox;

enum : int {
    IDC_SHEET_DARK_VALUE = 1113,
    IDC_SHEET_GRID = 1066,
    IDV_SHEET_COPY = 32910,
    IDV_SHEET_SELECT_ALL = 32911,
    IDV_SHEET_DEC_MODE = 32920,
    IDV_SHEET_HEX_MODE = 32921,
    IDV_SHEET_IMAGE_DATA = 32938,
    IDV_SHEET_X_PROFILE_DATA = 32939,
    IDV_SHEET_Y_PROFILE_DATA = 32940,
};

class CSpreadSheetView : public CMeasFormView {
public:
    enum Layout {
        LAYOUT_NONE,
        LAYOUT_LINE,
        LAYOUT_X_PROFILE,
        LAYOUT_Y_PROFILE,
        LAYOUT_FRAME_SEQUENCE,
        LAYOUT_IMAGE
    };

    CSpreadSheetView();
    ~CSpreadSheetView() override;

    // The camera type the frame-sequence layout asks for (0x20006); by default the device's.
    static void SetCameraTypeQuery(std::function<int()> query);

    CSpreadSheetGrid* GetGrid() const { return m_grid; }
    QCheckBox* GetDarkCheck() const { return m_darkBox; }
    Layout GetLayout() const { return m_layout; }
    int GetCaptionRows() const { return m_captionRows; }
    // The cells read from the document as the grid showed them, since the last rebuild.
    const CSpreadSheetRows& GetRows() const { return m_rows; }
    // The rebuilds so far (each update whose hint asks for one).
    int GetRebuildCount() const { return m_rebuilds; }

    // Copies the selected block to the clipboard (command 32910 and Ctrl+C).
    void OnCopy();
    // The text OnCopy puts on the clipboard.
    std::string CopyText() const;

    // Prints the grid on as many pages as it needs.
    bool PrintOnPrinter(QPrinter& printer) override;

protected:
    void DoInitialUpdate() override;
    void DoUpdate(unsigned int hint) override;
    int SavePictureFile(const std::string&, int) override { return 0; }
    void CopyPicture() override {}
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void Rebuild();
    void OnGridNotify(int code, int row, int column, bool modified);
    void WriteBack(int row, int column);
    void SetBase(int base);
    void SetSheetMode(int mode);
    void OnDarkCheck();

    QCheckBox* m_darkBox;
    CSpreadSheetGrid* m_grid;
    int m_darkCheck = 0;
    CSpreadSheetRows m_rows;
    int m_captionRows = 0;
    int m_initialUpdate = 0;
    int m_copyBusy = 0;
    int m_rebuilds = 0;
    Layout m_layout = LAYOUT_NONE;
    // The shape handed to the grid in the last rebuild.
    int m_stride = 0, m_dataRows = 0, m_firstX = 0, m_firstY = 0, m_lastX = -1, m_lastY = -1;
};
