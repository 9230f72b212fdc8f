// CMeas2DImageView: the image view. The shown frame as an 8-bit grey or false-colour image with
// level correction, the row and column through the cursor as profiles below and right of it,
// the statistics of the region of interest and of both cursor lines; the "&Image" menu
// commands (palette, zoom, rotation, flip, cursor centring, profiles, property), the keys, the
// drags in the image and in the profiles, and the printed page.
#pragma once

#include <QRect>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "DisplayCommon.h"
#include "FramePicture.h"
#include "MeasFormView.h"

class CImageWnd2D;
class CGraphWnd2DVH;

// Form 145's control ids.
enum : int {
    IDC_IMG_WINDOW = 1152,
    IDC_IMG_X_PROFILE = 1298,
    IDC_IMG_Y_PROFILE = 1299,
    IDC_IMG_BASE_POSITION = 1399,
    IDC_IMG_PROFILE_POSITION = 1400,
    IDC_IMG_GROUP_X_LINE = 1436,
    IDC_IMG_GROUP_Y_LINE = 1437,
    IDC_IMG_MAX_X = 1140,
    IDC_IMG_MAX_Y = 1141,
    IDC_IMG_MIN_X = 1142,
    IDC_IMG_MIN_Y = 1143,
    IDC_IMG_CURSOR_X = 1144,
    IDC_IMG_CURSOR_Y = 1145,
    IDC_IMG_LEVEL_MIN = 1146,
    IDC_IMG_LEVEL_MAX = 1147,
    IDC_IMG_MAX_VALUE = 1149,
    IDC_IMG_MIN_VALUE = 1150,
    IDC_IMG_CURSOR_VALUE = 1204,
    IDC_IMG_MAX_UNIT = 1151,
    IDC_IMG_MIN_UNIT = 1153,
    IDC_IMG_CURSOR_UNIT = 1156,
    IDC_IMG_STD_DEV = 1202,
    IDC_IMG_STD_DEV_UNIT = 1155,
    IDC_IMG_AVERAGE = 1203,
    IDC_IMG_AVERAGE_UNIT = 1154,
    // "Cursor X Line": the column at the cursor's x.
    IDC_XL_MAX_POS = 1428,
    IDC_XL_MAX_VALUE = 1429,
    IDC_XL_MAX_UNIT = 1354,
    IDC_XL_MIN_POS = 1430,
    IDC_XL_MIN_VALUE = 1431,
    IDC_XL_MIN_UNIT = 1355,
    IDC_XL_STD_DEV = 1432,
    IDC_XL_STD_DEV_UNIT = 1434,
    IDC_XL_AVERAGE = 1433,
    IDC_XL_AVERAGE_UNIT = 1435,
    // "Cursor Y Line": the row at the cursor's y.
    IDC_YL_MAX_POS = 1353,
    IDC_YL_MAX_VALUE = 1356,
    IDC_YL_MAX_UNIT = 1377,
    IDC_YL_MIN_POS = 1364,
    IDC_YL_MIN_VALUE = 1365,
    IDC_YL_MIN_UNIT = 1378,
    IDC_YL_STD_DEV = 1370,
    IDC_YL_STD_DEV_UNIT = 1379,
    IDC_YL_AVERAGE = 1374,
    IDC_YL_AVERAGE_UNIT = 1380,
};

// The statistics of a cursor line: extremes (position and value), mean, sample deviation.
struct tagLINE_VIEW_STATISTICS {
    double maxPos = 0.0, maxValue = 0.0;
    double minPos = 0.0, minValue = 0.0;
    double mean = 0.0, stdDev = 0.0;
};

// The zoom that shows a selection (image pixels, inclusive) in a client of cw x ch: by its
// width when it is wider than high, else by its height.
int ZoomForSelection(const CRect& selection, int clientWidth, int clientHeight);

class CMeas2DImageView : public CMeasFormView, public INotifyReceiver {
public:
    CMeas2DImageView();
    ~CMeas2DImageView() override;

    CImageWnd2D* GetImageWnd() const { return m_imageWnd; }
    CGraphWnd2DVH* GetXProfile() const { return m_xProfile; }
    CGraphWnd2DVH* GetYProfile() const { return m_yProfile; }

    void UpdateImage();
    void UpdateProfiles();
    void ArrangeWindows(int cx, int cy);
    void ShowImageStatistics();
    void UpdateLineStatistics();
    void ShowLineStatistics();
    int GetAutoZoom() const;

    long OnNotify(std::uintptr_t wParam, const NMHDR& header) override;
    // The key table; true when the key was one of the view's.
    bool HandleKey(int key, Qt::KeyboardModifiers modifiers);
    // Ctrl as the drag handlers see it (tests may set it; null: the keyboard's).
    static void SetControlKeySource(bool (*source)());
    void OnPrint(CViewPrintPage& page) override;

    int GetAutoZoomFlag() const { return m_autoZoom; }
    int IsDataValid() const { return m_valid; }
    int GetMaxX() const { return m_maxX; }
    int GetMaxY() const { return m_maxY; }
    int GetMinX() const { return m_minX; }
    int GetMinY() const { return m_minY; }
    double GetMaxValue() const { return m_maxValue; }
    double GetMinValue() const { return m_minValue; }
    double GetMean() const { return m_mean; }
    double GetStdDev() const { return m_stdDev; }
    double GetCursorValue() const { return m_cursorValue; }
    double GetLevelMinimum() const { return m_levelMin; }
    double GetLevelMaximum() const { return m_levelMax; }
    const tagLINE_VIEW_STATISTICS& GetColumnStatistics() const { return m_column; }
    const tagLINE_VIEW_STATISTICS& GetRowStatistics() const { return m_row; }

protected:
    void DoInitialUpdate() override;
    void DoUpdate(unsigned int hint) override;
    int SavePictureFile(const std::string& path, int tiff) override;
    void CopyPicture() override;
    void InvalidatePicture() override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void SetScrollSizes();
    void OnZoom(int percent);
    void OnAutoZoom();
    // The zoom with the auto-zoom flag, then the profiles for the visible part.
    void ApplyZoom(int percent, int autoZoom);
    // Runs a notifying document setter; false when the document (or this view) went during the
    // update it ran.
    bool SetInDocument(const std::function<void(CVornAPLDoc&)>& set);
    void OnRotate(int type);
    void OnFlip(int type);
    void OnCursorCenter();
    void OnProfileSwitch();
    void OnProperty();
    void ApplyCursorFromWindow();
    void OnSelection();
    void SelectProfileRange(int id);
    void CenterOnCursorLine(int id);
    // The window's marks, cursor point and ROI from the document and the stored extremes.
    void ApplyWindowState();
    // The steps of UpdateImage (Meas2DImageView.cpp).
    void ResetImageStatistics();
    void ShowEmptyImage(int w, int h);
    void StoreImageStatistics(const pic::PicturePass& pass, double k, std::uint32_t cursorValue);
    int ProfileShown() const;

    CImageWnd2D* m_imageWnd;
    CGraphWnd2DVH* m_xProfile;
    CGraphWnd2DVH* m_yProfile;
    int m_minScrollWidth = 0;
    int m_minScrollHeight = 0;
    int m_valid = 0;
    int m_maxX = 0, m_maxY = 0;
    double m_maxValue = 0.0;
    int m_minX = 0, m_minY = 0;
    double m_minValue = 0.0;
    // Profile extremes: X profile (row) and Y profile (column).
    double m_xpMaxPos = 0.0, m_xpMaxValue = 0.0, m_xpMinPos = 0.0, m_xpMinValue = 0.0;
    double m_ypMaxPos = 0.0, m_ypMaxValue = 0.0, m_ypMinPos = 0.0, m_ypMinValue = 0.0;
    double m_stdDev = 0.0;
    double m_mean = 0.0;
    double m_cursorValue = 0.0;
    double m_levelMin = 0.0;
    double m_levelMax = 0.0;
    int m_autoZoom = 1;
    QRect m_basePosition;
    QRect m_profilePosition;
    int m_extraHeight = 0;
    tagLINE_VIEW_STATISTICS m_column;
    tagLINE_VIEW_STATISTICS m_row;
    int m_unitId = 0;
    std::string m_unitText;
    // The picture unit's buffers of the last update, kept to spare an allocation per frame.
    pic::PictureBuffers m_buffers;
};
