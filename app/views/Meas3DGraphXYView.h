// CMeas3DGraphXYView: the one implementation of the multi X and multi Y line profile views. For
// the current data slot it draws every stored frame's row through the cursor (multi X) or
// column through the cursor (multi Y) as a waterfall, with an overview of the shown frame, and
// the results of the shown line and of the cursor pixel across the frames in the panel.
#pragma once

#include "FramePicture.h"
#include "WaterfallView.h"

class CSimple2DImage;
class CDC;

// What tells the two views apart.
struct tagMULTI_XY_KIND {
    int viewId;
    int menuId;
    int graphType;
    int overviewId;
    int direction;   // 0 the row at the cursor Y, 1 the column at the cursor X
    int profileBit;  // the document's profile line shown while the view is open
    COLORREF lineColor;
    COLORREF traceColor;
    const char* titleFormat;  // with the cursor Y (multi X) or X (multi Y)
    unsigned printTitleId;
    int formWidth, formHeight;  // dialog units
    int graphHeight;            // dialog units
};
extern const tagMULTI_XY_KIND kMultiXKind;
extern const tagMULTI_XY_KIND kMultiYKind;

class CMeas3DGraphXYView : public CWaterfallView {
public:
    explicit CMeas3DGraphXYView(const tagMULTI_XY_KIND& kind);
    ~CMeas3DGraphXYView() override;

    const tagMULTI_XY_KIND& Kind() const { return m_kind; }
    CSimple2DImage* GetOverview() const { return m_overview; }

    void BuildLines() override;
    void UpdateStatistics() override;
    void UpdateOverview();

    void OnDestroy() override;
    // The printed page: title, date, frame number, the panel's results and the waterfall.
    void OnPrint(CViewPrintPage& page) override;

protected:
    void DoInitialUpdate() override;
    void DoUpdate(unsigned int hint) override;
    int KeyCursorAxis() const override { return m_kind.direction; }

private:
    // The cursor pixel along the line.
    int CursorPixel() const;
    // The view's own coordinate fields of a block (x fields for multi X, y fields for multi Y)
    // and the other view's.
    int OwnCoordinate(const tagPANEL_ROW_IDS& row) const;
    int OtherCoordinate(const tagPANEL_ROW_IDS& row) const;

    const tagMULTI_XY_KIND& m_kind;
    CSimple2DImage* m_overview;
    pic::PictureBuffers m_pictureBuffers;  // the overview's, reused from one update to the next
};
