// CMeas2DGraphView: the single line profile view. One line of the shown frame (the row through
// the cursor, or the column with profile direction 1) as a 2-D graph against the calibrated X
// axis, in the chosen Y unit, with marker lines at the ROI's ends and the cursor, optional
// maximum and minimum marks, and the statistics of the ROI range above the graph.
#pragma once

#include <cstdint>
#include <string>

#include "DisplayCommon.h"
#include "MeasFormView.h"

class CGraphWnd2D;

// The X scale of a line of n pixels made consistent: mode 0 start from the end, mode 1 end from
// the start, mode 2 the ratio from both ends (end - start for one pixel).
void CompleteXScale(int mode, int n, double* start, double* end, double* ratio);

// Form 147's control ids.
enum : int {
    IDC_SLP_GRAPH = 1066,
    IDC_SLP_MAX_X = 1198,
    IDC_SLP_MAX_Y = 1199,
    IDC_SLP_MAX_UNIT = 1351,
    IDC_SLP_MIN_X = 1143,
    IDC_SLP_MIN_Y = 1144,
    IDC_SLP_MIN_UNIT = 1352,
    IDC_SLP_CURSOR_X = 1149,
    IDC_SLP_CURSOR_VALUE = 1150,
    IDC_SLP_CURSOR_UNIT = 1353,
    IDC_SLP_STD_DEV = 1200,
    IDC_SLP_STD_DEV_UNIT = 1354,
    IDC_SLP_AVERAGE = 1201,
    IDC_SLP_AVERAGE_UNIT = 1355,
};

class CMeas2DGraphView : public CMeasFormView, public INotifyReceiver {
public:
    CMeas2DGraphView();
    ~CMeas2DGraphView() override;

    CGraphWnd2D* GetGraphWnd() const { return m_graphWnd; }
    void LoadProfile();
    void ShowStatistics();
    // The graph's drag notifications (rubber band, cursor and range markers).
    long OnNotify(std::uintptr_t wParam, const NMHDR& header) override;
    // The key table; true when the key was one of the view's.
    bool HandleKey(int key, Qt::KeyboardModifiers modifiers);
    // "&Property...": the graph settings dialog over the graph's scales and the document's line
    // settings.
    void OnProperty();
    // The printed page: line number, the statistics rows and the graph in a 2:1 box.
    void OnPrint(CViewPrintPage& page) override;

    int IsDataValid() const { return m_valid; }
    double GetMaxX() const { return m_maxX; }
    double GetMaxY() const { return m_maxY; }
    double GetMinX() const { return m_minX; }
    double GetMinY() const { return m_minY; }
    double GetMean() const { return m_mean; }
    double GetStdDev() const { return m_stdDev; }
    double GetCursorXValue() const { return m_cursorX; }
    double GetCursorValue() const { return m_cursorValue; }

protected:
    void DoInitialUpdate() override;
    void DoUpdate(unsigned int hint) override;
    int SavePictureFile(const std::string& path, int tiff) override;
    void CopyPicture() override;
    void InvalidatePicture() override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void OnAdjust();
    void ToggleAutoScale(int axis);
    void LayoutGraph();
    // The pixel along the line of an X value, by the completed scale of the last load.
    bool PixelOf(double x, int* pixel) const;

    CGraphWnd2D* m_graphWnd;
    int m_minWidth = 0;
    int m_minHeight = 0;
    int m_valid = 0;
    double m_maxX = 0.0, m_maxY = 0.0;
    double m_minX = 0.0, m_minY = 0.0;
    double m_stdDev = 0.0, m_mean = 0.0;
    double m_rangeStartX = 0.0, m_rangeEndX = 0.0;
    double m_cursorX = 0.0, m_cursorValue = 0.0;
    // The X scale LoadProfile completed for the shown line (the drags convert with it).
    double m_xStart = 0.0;
    double m_xRatio = 1.0;
    int m_yUnitId = 0;
    std::string m_yUnit;
};
