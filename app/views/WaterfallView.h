// CWaterfallView: what the three waterfall views share (multi line, multi X and multi Y line
// profiles): one line per stored frame in a CGraphWnd3D with the shown line and the cursor
// pixel highlighted, the results of the shown line ("Single Line Calculation") and of the
// cursor pixel across the frames ("Single Pixel Calculation"), the statistics panel above the
// graph, the graph's scale commands, the ROI-portion switch, the setup dialog and the picture.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>

#include "DisplayCommon.h"
#include "MeasFormView.h"

class CGraph3D;
class CGraphWnd3D;
class CViewPrintPage;

// The command ids only the waterfall views carry.
enum : int {
    IDV_GRAPH_ROI_PORTION = 32969,
};

// The results of one waterfall build. A block that counted no point keeps zeros.
struct tagWATERFALL_RESULTS {
    int valid = 0;  // the panel shows numbers (1) or dashes (0)
    // The shown line: positions in the X unit, values in the Y unit; indices along the line.
    int lineCount = 0;
    double lineMaxPos = 0.0, lineMaxValue = 0.0;
    double lineMinPos = 0.0, lineMinValue = 0.0;
    int lineMaxIndex = 0, lineMinIndex = 0;
    // Where the graph holds them: the points of the shown line's extremes and the cursor
    // pixel's point (index - first while the lines are kept whole).
    int lineMaxPoint = 0, lineMinPoint = 0, cursorPoint = 0;
    double lineStdDev = 0.0, lineAverage = 0.0;
    // The cursor pixel across the frames; frames counted from 1.
    int pixelCount = 0;
    int pixelMaxFrame = 0, pixelMinFrame = 0;
    double pixelMaxValue = 0.0, pixelMinValue = 0.0;
    double pixelStdDev = 0.0, pixelAverage = 0.0;
};

// What one build reads: n points per line, `frames` lines read by `extract` into a zeroed
// buffer of `bufferSize` (>= n) values, the points first..last of each line (clamped to the
// line), the shown line p and the cursor pixel c, the X scale already completed over the n
// points, the Y unit and the bit depth.
struct tagWATERFALL_SOURCE {
    int n = 0;
    int frames = 0;
    int held = -1;  // the frames that the store holds (-1: all); the point budget is theirs
    std::size_t bufferSize = 0;
    int first = 0;
    int last = -1;
    int p = 0;
    int c = 0;
    int bits = 16;
    double xStart = 0.0;
    double xRatio = 1.0;
    int yUnitId = 0;
    double yRatio = 1.0;
    // Fills the buffer with line `frame`: nonzero, or 0 for a frame that the store does not hold
    // (which becomes an empty line). The build reads the frames in order; `ahead` is the frame
    // it reads two lines on (-1: none), whose line the reader may fetch ahead.
    std::function<int(std::uint16_t* buffer, int frame, int ahead)> extract;
};

// The most points a build keeps over all its lines (16 bytes each), a line's own record and
// arrays counted as kWaterfallLinePoints of them.
constexpr std::size_t kWaterfallPoints = std::size_t{1} << 20;
constexpr std::size_t kWaterfallLinePoints = 6;

// Replaces the graph's lines by the source's lines (first..last of each; a frame that the store
// does not hold an empty line) and computes the results (sample deviations) from the whole
// lines. Lines that would hold more than kWaterfallPoints points together keep, each, the lowest
// and highest point of every chunk of their points and the cursor point itself. 0 when the buffers
// cannot be allocated (the lines stay removed).
int BuildWaterfallLines(CGraph3D& graph, const tagWATERFALL_SOURCE& source,
                        tagWATERFALL_RESULTS* results);

// The marks of one build: the shown line's maximum (shape 4) and minimum (shape 1) on line p
// filled with `lineFill`, and the cursor pixel's across the frames filled with `pixelFill`
// when c lies in first..last; each pair by its flags.
void AddWaterfallMarks(CGraph3D& graph, const tagWATERFALL_RESULTS& results, int first, int last,
                       int p, int c, const int lineFlags[2], const int pixelFlags[2],
                       COLORREF lineFill, COLORREF pixelFill);

// The statistics panel's controls: two blocks of a "Maximum" and a "Minimum" row and two
// right-hand rows ("Standard deviation", "Average").
struct tagPANEL_ROW_IDS {
    int label, xOpen, x, ySep, y, zSep, value, unit, fSep, frame, close;
};
struct tagPANEL_SIDE_IDS {
    int label, open, value, unit, close;
};
struct tagPANEL_BLOCK_IDS {
    int title;
    tagPANEL_ROW_IDS max, min;
    tagPANEL_SIDE_IDS sd, ave;
};
extern const tagPANEL_BLOCK_IDS kPanelBlocks[2];

// Column positions and widths of a panel row in dialog units.
struct tagPANEL_COLUMNS {
    int label, labelW, xOpen, x, xW, ySep, y, yW, zSep, value, valueW, unit, unitW, fSep, frame,
        frameW, close;
    int sideLabel, sideLabelW, sideOpen, sideValue, sideValueW, sideUnit, sideUnitW, sideClose;
};

class CWaterfallView : public CMeasFormView {
public:
    CWaterfallView(int viewId, int menuId, int graphType, int formWidth, int formHeight);
    ~CWaterfallView() override;

    CGraphWnd3D* GetGraphWnd() const { return m_graphWnd; }
    CGraph3D* GetGraph() const;
    int GetGraphType() const { return m_graphType; }
    const tagWATERFALL_RESULTS& GetResults() const { return m_results; }
    int IsStatisticsValid() const { return m_results.valid; }
    int GetRoiPortion() const { return m_roiPortion; }

    // Fills the graph from the document and computes the results.
    virtual void BuildLines() = 0;
    // Shows the results in the panel and arranges it.
    virtual void UpdateStatistics() = 0;
    // The keys (neither Ctrl nor Shift held): Left and Right step the cursor along the line
    // within the image, Down and Up the frame position unless the frames play; true when the
    // key was one of these.
    bool HandleKey(int key, Qt::KeyboardModifiers modifiers);

    // The calculation flags of the view's graph type: line 1, pixel 0 when the document says
    // nothing.
    void GetCalculation(int* line, int* pixel) const;

protected:
    int SavePictureFile(const std::string& path, int tiff) override;
    void CopyPicture() override;
    void InvalidatePicture() override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

    // The common start of a build: axis captions and decimals, the results and the lines
    // cleared. Returns the document's scales (X completed later by the caller).
    struct Scales {
        int xMode = 0;
        double xStart = 0.0, xEnd = 0.0, xRatio = 1.0;
        std::string xUnit;
        int yUnitId = 0;
        double yRatio = 1.0;
        std::string yUnit;
    };
    Scales BeginBuild();

    // The graph's new top edge (the panel's second block shown or not); keeps its bottom.
    void MoveGraphTop(int top);
    // The cursor coordinate the arrow keys step: 0 X, 1 Y.
    virtual int KeyCursorAxis() const = 0;
    // The extra minimum height the layout gives the graph while the second block is hidden:
    // from the second block's title to the bottom of its "Minimum" row.
    int HiddenBlockHeight() const;
    // No points or no frames: the graph is redrawn empty, the results stay invalid; false.
    // Otherwise the results are valid when the frame position names a frame or frames are
    // averaged, and p is the frame position.
    bool CheckBuild(int n, int frames, int* p);
    // The rest of a build once the line range is known: the lines with the results, the
    // highlighted line p and point c - first, the trace colour, the marks of the view's graph
    // type (the line's filled with the highlight colour, the pixel's with the trace colour).
    struct BuildRange {
        int n, frames, first, last, p, c;
        std::size_t bufferSize;
    };
    void FinishBuild(const Scales& scales, const BuildRange& range, COLORREF traceColor,
                     const std::function<int(std::uint16_t*, int, int)>& extract);
    // Shows the second block (both calculations) or hides it with its `extra` texts, and moves
    // the graph's top below it or up to its title.
    void ArrangeSecondBlock(bool shown, std::initializer_list<int> extra);
    // The pixel results into a block: value fields, frame (line) fields, deviation and
    // average; `valueOf` picks a row's value field.
    void ShowPixelResults(const tagPANEL_BLOCK_IDS& block, int tagPANEL_ROW_IDS::*valueField);
    // Dashes into a block: the coordinate field of each row, values, frames, deviation and
    // average.
    void ShowDashes(const tagPANEL_BLOCK_IDS& block, int tagPANEL_ROW_IDS::*coordinateField,
                    int tagPANEL_ROW_IDS::*valueField);
    void LayoutGraph();
    // Records the graph's size as its minimum (the initial update).
    void RecordMinimumSize();

    // Creates the panel's texts with their form texts; without the z column the value sits in
    // the y field (the multi line form). `frameSep` is the frame (line) separator's text.
    // Builds the statistics panel at the form's columns, each row widened to its widest texts;
    // returns the panel's right edge (pixels).
    int BuildPanel(const tagPANEL_COLUMNS& columns, bool zColumn, const char* frameSep);
    // The graph control at its form place (dialog units).
    void PlaceGraph(int x, int y, int cx, int cy);
    // Printed rows at (x, y); o is the width of "Measure data type ", the frame (line) field
    // follows `frameSep`. A line result row: "[ x:" position ", y:" value unit " ]"; a pixel
    // result row: "[" "y:" value unit frameSep frame " ]"; a right-hand row: "[ " value unit " ]".
    // With the results not valid the numbers are dashes.
    void PrintLineRow(CViewPrintPage& page, int x, int y, const std::string& label, double position,
                      double value, const char* frameSep) const;
    void PrintPixelRow(CViewPrintPage& page, int x, int y, const std::string& label, double value,
                       int frame, const char* frameSep) const;
    void PrintSideRow(CViewPrintPage& page, int x, int y, const std::string& label,
                      double value) const;
    // The waterfall in the 2:1 box from `top` (nothing when the box is empty).
    void PrintGraph(CViewPrintPage& page, int top) const;
    // Panel text helpers (id = objectName).
    void SetText(int id, const std::string& text) { SetFieldText(id, text); }
    void ShowField(int id, bool shown);
    bool IsFieldShown(int id) const;
    QWidget* Field(int id) const;

    CGraphWnd3D* m_graphWnd;
    int m_graphType;
    int m_minWidth = 0;
    int m_minHeight = 0;
    tagWATERFALL_RESULTS m_results;
    int m_roiPortion = 1;
    int m_yUnitId = 0;
    std::string m_yUnit;

private:
    void ToggleAutoScale(int axis);
    void OnAdjust();
    void OnRoiPortion();
    void OnProperty();
};
