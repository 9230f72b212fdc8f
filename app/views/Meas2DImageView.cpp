/*
 * Shows one stored frame as a zoomable picture with the statistics of its region of interest
 * (ROI), and graphs of the row and the column through the cursor beside it. The document holds the
 * settings, the cursor and the ROI: user actions write to it, and the refresh methods read it
 * back. UpdateImage goes before ShowImageStatistics and UpdateLineStatistics, because it sets the
 * validity flag that both test. ArrangeWindows ties the graph axes to the picture's zoom and
 * scroll position, so a change of either is followed by UpdateProfiles, which calls it while the
 * profiles are shown. Frame data is read under the document's frame-store lock.
 */
#include "Meas2DImageView.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollBar>
#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <utility>

#include "AppServices.h"
#include "FramePicture.h"
#include "GraphWnd2DVH.h"
#include "ImageSettingDlg.h"
#include "ImagePrintPage.h"
#include "ImageWnd2D.h"
#include "LevelMap.h"
#include "Meas2DGraphView.h"
#include "ViewCommands.h"
#include "ViewPrint.h"
#include "ViewStatistics.h"
#include "ViewStrings.h"
#include "VornAPLDoc.h"

namespace {

constexpr int kFormWidth = 700;
constexpr int kFormHeight = 670;
// The hidden position controls: the image's place without profiles and with them.
const QRect kBasePosition(8, 200, 680, 460);
const QRect kProfilePosition(130, 200, 400, 300);

bool KeyboardControl() { return (QGuiApplication::keyboardModifiers() & Qt::ControlModifier) != 0; }
// One source for the whole program, not one per view. While it is null, ControlDown asks the real
// keyboard.
bool (*g_controlSource)() = nullptr;
bool ControlDown() { return g_controlSource != nullptr ? g_controlSource() : KeyboardControl(); }

// value = factor x raw for the unit (ConvertAdu as one factor).
double UnitFactor(int unitId, double ratio) { return ConvertAdu(1.0, unitId, ratio); }

// Statistics of a line's points [first, last] with their positions.
tagLINE_VIEW_STATISTICS LineStatistics(const std::vector<double>& values, int first, int last,
                                       double start, double ratio) {
    // A point's position is index x ratio + start: with start 10 and ratio 0.5, index 4 lies at
    // 12. With start 0 and ratio 1 the positions are plain pixel indices.
    tagLINE_VIEW_STATISTICS out;
    const tagVIEW_STATISTICS s =
        ComputeViewStatistics(values.data(), static_cast<int>(values.size()), first, last);
    // With no points counted the result keeps the values of a default tagLINE_VIEW_STATISTICS.
    if (s.count == 0) return out;
    out.maxPos = s.maxIndex * ratio + start;
    out.maxValue = s.maximum;
    out.minPos = s.minIndex * ratio + start;
    out.minValue = s.minimum;
    out.mean = s.mean;
    out.stdDev = s.stdDev;
    return out;
}

}  // namespace

// The selection's longer side alone picks the zoom, and on a tie the height does. Both ends belong
// to the selection, hence the + 1: columns 0 to 199 and rows 0 to 99 in a 400 x 400 client give
// 400 x 100 / 200 = 200 and 400 x 100 / 100 = 400, and the wider side makes it 200. The lower
// bound of 1 prevents a division by zero for a reversed rectangle.
int ZoomForSelection(const CRect& s, int clientWidth, int clientHeight) {
    const int zx = clientWidth * 100 / std::max(1, s.right - s.left + 1);
    const int zy = clientHeight * 100 / std::max(1, s.bottom - s.top + 1);
    return (s.right - s.left) > (s.bottom - s.top) ? zx : zy;
}

// Replaces the test for the Ctrl key that OnSelection makes when a drag ends. Null goes back to
// the keyboard.
void CMeas2DImageView::SetControlKeySource(bool (*source)()) { g_controlSource = source; }

// Builds the form at fixed coordinates and connects the menu commands. The command handlers
// capture this and fetch the document each time they run, because it can be absent or change
// during the view's life.
CMeas2DImageView::CMeas2DImageView()
    : CMeasFormView(VIEWID_IMAGE, 130, kFormWidth, kFormHeight),
      m_imageWnd(new CImageWnd2D(Form())),
      m_xProfile(new CGraphWnd2DVH(Form())),
      m_yProfile(new CGraphWnd2DVH(Form())) {
    struct Row {
        const char* label;
        int x, y, value, unit;
    };
    const Row rows[] = {
        {"Maximum", IDC_IMG_MAX_X, IDC_IMG_MAX_Y, IDC_IMG_MAX_VALUE, IDC_IMG_MAX_UNIT},
        {"Minimum", IDC_IMG_MIN_X, IDC_IMG_MIN_Y, IDC_IMG_MIN_VALUE, IDC_IMG_MIN_UNIT},
        {"Cursor ", IDC_IMG_CURSOR_X, IDC_IMG_CURSOR_Y, IDC_IMG_CURSOR_VALUE, IDC_IMG_CURSOR_UNIT}};
    // The three rows land at tops 8, 34 and 60. The labels to the right repeat these numbers as
    // literals, so a new row spacing has to be entered there too.
    int top = 8;
    for (const Row& r : rows) {
        AddLabel(r.label, 8, top, 70, 22);
        AddField(r.x, 80, top, 60, 22);
        AddField(r.y, 144, top, 60, 22);
        AddField(r.value, 208, top, 80, 22);
        AddField(r.unit, 292, top, 50, 22)->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        top += 26;
    }
    AddLabel("Standard deviation", 360, 8, 120, 22);
    AddField(IDC_IMG_STD_DEV, 480, 8, 80, 22);
    AddField(IDC_IMG_STD_DEV_UNIT, 564, 8, 50, 22)->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    AddLabel("Average", 360, 34, 120, 22);
    AddField(IDC_IMG_AVERAGE, 480, 34, 80, 22);
    AddField(IDC_IMG_AVERAGE_UNIT, 564, 34, 50, 22)->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    AddLabel("Image level", 360, 60, 120, 22);
    AddField(IDC_IMG_LEVEL_MIN, 480, 60, 60, 22);
    AddField(IDC_IMG_LEVEL_MAX, 544, 60, 60, 22);

    struct LineGroup {
        const char* title;
        int group, top;
        int maxPos, maxValue, maxUnit, minPos, minValue, minUnit, sd, sdUnit, avg, avgUnit;
    };
    // Each group is 54 high and starts 4 above its top, so the first box covers 88 to 142 and the
    // second begins at 142. Moving one group means moving the other by the same amount.
    const LineGroup groups[] = {
        {"Cursor X Line", IDC_IMG_GROUP_X_LINE, 92, IDC_XL_MAX_POS, IDC_XL_MAX_VALUE,
         IDC_XL_MAX_UNIT, IDC_XL_MIN_POS, IDC_XL_MIN_VALUE, IDC_XL_MIN_UNIT, IDC_XL_STD_DEV,
         IDC_XL_STD_DEV_UNIT, IDC_XL_AVERAGE, IDC_XL_AVERAGE_UNIT},
        {"Cursor Y Line", IDC_IMG_GROUP_Y_LINE, 146, IDC_YL_MAX_POS, IDC_YL_MAX_VALUE,
         IDC_YL_MAX_UNIT, IDC_YL_MIN_POS, IDC_YL_MIN_VALUE, IDC_YL_MIN_UNIT, IDC_YL_STD_DEV,
         IDC_YL_STD_DEV_UNIT, IDC_YL_AVERAGE, IDC_YL_AVERAGE_UNIT}};
    for (const LineGroup& g : groups) {
        // The form is the box's Qt parent and deletes it. The object name is the control id as
        // text, and DoInitialUpdate finds the box again by that name.
        auto* box = new QGroupBox(QString::fromUtf8(g.title), Form());
        box->setObjectName(QString::number(g.group));
        box->setGeometry(4, g.top - 4, 680, 54);
        AddLabel(g.title, 8, g.top, 90, 22);
        AddLabel("Maximum", 100, g.top, 60, 22);
        AddField(g.maxPos, 160, g.top, 60, 22);
        AddField(g.maxValue, 224, g.top, 80, 22);
        AddField(g.maxUnit, 308, g.top, 40, 22)->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        AddLabel("Minimum", 100, g.top + 24, 60, 22);
        AddField(g.minPos, 160, g.top + 24, 60, 22);
        AddField(g.minValue, 224, g.top + 24, 80, 22);
        AddField(g.minUnit, 308, g.top + 24, 40, 22)
            ->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        AddLabel("Standard deviation", 360, g.top, 120, 22);
        AddField(g.sd, 480, g.top, 80, 22);
        AddField(g.sdUnit, 564, g.top, 50, 22)->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        AddLabel("Average", 360, g.top + 24, 120, 22);
        AddField(g.avg, 480, g.top + 24, 80, 22);
        AddField(g.avgUnit, 564, g.top + 24, 50, 22)
            ->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
    for (const auto& [id, rect] : {std::pair{IDC_IMG_BASE_POSITION, kBasePosition},
                                   std::pair{IDC_IMG_PROFILE_POSITION, kProfilePosition}}) {
        // The markers carry the two rectangles under their control ids. ArrangeWindows does not
        // read them: it uses the members that DoInitialUpdate fills from the same constants, so
        // moving a marker has no effect on the layout.
        auto* marker = new QLabel(Form());
        marker->setObjectName(QString::number(id));
        marker->setGeometry(rect);
        marker->hide();
    }

    m_imageWnd->setObjectName(QString::number(IDC_IMG_WINDOW));
    m_imageWnd->setGeometry(kProfilePosition);
    m_xProfile->setObjectName(QString::number(IDC_IMG_X_PROFILE));
    m_yProfile->setObjectName(QString::number(IDC_IMG_Y_PROFILE));
    // The Y profile's data axis runs down beside the image.
    m_yProfile->GetGraph()->info.orientation = 1;
    // Lets the view take the focus by click and by Tab, without which keyPressEvent would not get
    // the arrow keys.
    setFocusPolicy(Qt::StrongFocus);

    struct Zoom {
        int id, percent;
    };
    for (const Zoom z : {Zoom{IDV_ZOOM_25, 25}, Zoom{IDV_ZOOM_50, 50}, Zoom{IDV_ZOOM_100, 100},
                         Zoom{IDV_ZOOM_200, 200}, Zoom{IDV_ZOOM_400, 400}}) {
        // z is copied into the handlers because the loop variable is gone when a command runs.
        MapCommand(z.id, [this, z] { OnZoom(z.percent); });
        MapUpdate(z.id, [this, z](CCmdUI& ui) {
            ui.Enable();
            // A fixed step is ticked only with automatic zoom off. A fit that happens to come out
            // at 100 percent therefore ticks the automatic entry and not the 100 percent one.
            ui.SetCheck(m_autoZoom == 0 && m_imageWnd->GetZoom() == z.percent ? 1 : 0);
        });
    }
    MapCommand(IDV_ZOOM_AUTO, [this] { OnAutoZoom(); });
    MapUpdate(IDV_ZOOM_AUTO, [this](CCmdUI& ui) {
        ui.Enable();
        ui.SetCheck(m_autoZoom != 0 ? 1 : 0);
    });
    // Shares the handler of the automatic zoom entry, so it also switches automatic zoom on and
    // later resizes fit the picture again.
    MapCommand(IDV_AUTO_FIT, [this] { OnAutoZoom(); });
    for (const auto& [id, kind] :
         {std::pair{IDV_PALETTE_GRAY, static_cast<int>(PALETTE_GRAY)},
          std::pair{IDV_PALETTE_RAINBOW, static_cast<int>(PALETTE_RAINBOW)}}) {
        // The capture kind = kind makes a real variable, because a structured binding cannot be
        // captured by name before C++20. The palette affects the display only, so a repaint is
        // enough and the statistics are not computed again.
        MapCommand(id, [this, kind = kind] {
            m_imageWnd->SetPalette(kind);
            m_imageWnd->update();
        });
        MapUpdate(id, [this, kind = kind](CCmdUI& ui) {
            ui.Enable();
            ui.SetCheck(m_imageWnd->GetPaletteKind() == kind ? 1 : 0);
        });
    }
    const std::pair<int, int> rotations[] = {
        {IDV_ROTATE_NONE, 0}, {IDV_ROTATE_90, 1}, {IDV_ROTATE_180, 2}, {IDV_ROTATE_270, 3}};
    for (const auto& [id, type] : rotations) {
        // The second number of each pair is the value the document stores, and the tick below
        // compares against the same number. A new entry needs its id and that value together.
        MapCommand(id, [this, type = type] { OnRotate(type); });
        MapUpdate(id, [this, type = type](CCmdUI& ui) {
            CVornAPLDoc* doc = GetDoc();
            ui.Enable(doc != nullptr);
            ui.SetCheck(doc != nullptr && doc->GetRotateType() == type ? 1 : 0);
        });
    }
    const std::pair<int, int> flips[] = {
        {IDV_FLIP_NONE, 0}, {IDV_FLIP_VERTICAL, 1}, {IDV_FLIP_HORIZONTAL, 2}};
    for (const auto& [id, type] : flips) {
        MapCommand(id, [this, type = type] { OnFlip(type); });
        MapUpdate(id, [this, type = type](CCmdUI& ui) {
            CVornAPLDoc* doc = GetDoc();
            ui.Enable(doc != nullptr);
            ui.SetCheck(doc != nullptr && doc->GetReverseType() == type ? 1 : 0);
        });
    }
    MapCommand(IDV_CURSOR_CENTER, [this] { OnCursorCenter(); });
    MapCommand(IDV_PROFILE_ON, [this] { OnProfileSwitch(); });
    MapUpdate(IDV_PROFILE_ON, [this](CCmdUI& ui) {
        ui.Enable();
        ui.SetCheck(ProfileShown());
    });
    MapCommand(IDV_IMAGE_PROPERTY, [this] { OnProperty(); });
    MapUpdate(IDV_IMAGE_PROPERTY, [](CCmdUI& ui) { ui.Enable(); });
    MapCommand(IDV_COPY_IMAGE, [this] { CopyPicture(); });
    MapCommand(IDV_BINNING, [this] { OnBinning(); });
    MapUpdate(IDV_BINNING, [](CCmdUI& ui) { ui.Enable(CanRunCameraSetup()); });
    MapCommand(IDV_HISTOGRAM, [this] { OnHistogram(); });
}

CMeas2DImageView::~CMeas2DImageView() = default;

// Reduces the document's flag to 0 or 1, so that it can serve directly as a menu tick. Without a
// document the profiles count as hidden.
int CMeas2DImageView::ProfileShown() const {
    CVornAPLDoc* doc = GetDoc();
    int flag = 0;
    if (doc != nullptr) doc->GetProfileShown(&flag);
    return flag != 0 ? 1 : 0;
}

// Call this after a change of the profile switch and before ArrangeWindows: the minimum size
// decides whether scroll bars take room from the viewport, whose size ArrangeWindows is given.
void CMeas2DImageView::SetScrollSizes() {
    // The form's minimum size is the scroll size: the minimum with profiles, else none (the
    // form then follows the view and no scroll bars show).
    if (ProfileShown()) Form()->setMinimumSize(m_minScrollWidth, m_minScrollHeight);
    else Form()->setMinimumSize(0, 0);
}

void CMeas2DImageView::DoInitialUpdate() {
    // Both positions have to be set before anything is arranged, because ArrangeWindows and
    // resizeEvent do nothing while the profile position is null.
    m_basePosition = kBasePosition;
    m_profilePosition = kProfilePosition;
    // The Y profile reaches this far below the plot: as far as the plot starts below the top.
    m_extraHeight = m_profilePosition.top();
    // With the constants above the minimum is 130 + 400 + 170 = 700 wide and 200 + 300 + 170 = 670
    // high, the same as kFormWidth and kFormHeight. A change of the profile position has to keep
    // these in step.
    m_minScrollWidth = m_profilePosition.left() + m_profilePosition.width() + 170;
    m_minScrollHeight = m_profilePosition.top() + m_profilePosition.height() + 170;
    SetScrollSizes();
    UpdateImage();
    ShowImageStatistics();
    UpdateLineStatistics();
    // The fit needs the picture's size, so it comes after UpdateImage. The profiles follow it
    // because their axes depend on the zoom.
    if (m_autoZoom != 0) {
        m_imageWnd->SetZoom(GetAutoZoom(), -1, -1);
        m_imageWnd->update();
    }
    UpdateProfiles();
    for (int id : {IDC_IMG_GROUP_X_LINE, IDC_IMG_GROUP_Y_LINE})
        if (auto* box = Form()->findChild<QGroupBox*>(QString::number(id))) box->hide();
    ArrangeWindows(viewport()->width(), viewport()->height());
}

void CMeas2DImageView::DoUpdate(unsigned int hint) {
    const unsigned int b = hint & HINT_ALL;
    if (b == 0) return;
    // New pixels leave the switches alone, so this branch does not arrange the windows itself;
    // UpdateProfiles still does while the profiles are shown. The other hints can follow a profile
    // switch, and then the layout without profiles has to be applied explicitly.
    if ((b & HINT_IMAGE_PIXELS) != 0) {
        SetScrollSizes();
        UpdateProfiles();
        UpdateImage();
        ShowImageStatistics();
        UpdateLineStatistics();
    } else {
        SetScrollSizes();
        UpdateProfiles();
        ArrangeWindows(viewport()->width(), viewport()->height());
        UpdateImage();
        ShowImageStatistics();
        UpdateLineStatistics();
    }
    if ((b & (HINT_PROFILE | HINT_CURSOR_X | HINT_CURSOR_Y)) != 0) {
        // UpdateImage can return before it hands the cursor to the window, for example when its
        // buffers cannot be reserved. Setting the point here keeps the cross on the document's
        // cursor in that case too.
        if (CVornAPLDoc* doc = GetDoc())
            m_imageWnd->SetCursorPoint(doc->GetCursorX(), doc->GetCursorY());
        m_imageWnd->update();
        UpdateProfiles();
    }
}

// Places the picture and both profiles for a viewport of cx by cy. With profiles shown it also
// sets the range of each position axis, so that a point on the graph lines up with the same pixel
// of the picture.
void CMeas2DImageView::ArrangeWindows(int cx, int cy) {
    const QRect& pp = m_profilePosition;
    if (pp.isNull()) return;  // before the initial update
    if (ProfileShown()) {
        // The 175 leaves room for a gap of 5, the Y profile's 165 and 5 more at the edge; the 165
        // below is the X profile's height. At the minimum size of 700 x 670 the picture window
        // gets 700 - 130 - 175 = 395 by 670 - 200 - 165 = 305.
        const int iw = std::max(cx, m_minScrollWidth) - pp.left() - 175;
        const int ih = std::max(cy, m_minScrollHeight) - pp.top() - 165;
        m_imageWnd->setGeometry(pp.left(), pp.top(), std::max(iw, 0), std::max(ih, 0));
        // The part of the window outside its client area. The plots leave it out, since no pixels
        // are shown there.
        const int ncx = m_imageWnd->width() - m_imageWnd->ClientWidth();
        const int ncy = m_imageWnd->height() - m_imageWnd->ClientHeight();
        // The zoom is a divisor below, and GetAutoZoom returns 0 while there is no picture.
        const int z = std::max(1, m_imageWnd->GetZoom());
        const int hpos = m_imageWnd->GetHScroll();
        const int vpos = m_imageWnd->GetVScroll();

        CGraph2DVH* xg = m_xProfile->GetGraph();
        xg->SetAutoScale(0, 0);
        // The axis spans the visible pixels: scrolled to 40 at zoom 200 with a client width of
        // 300, it runs from 40 to 40 + 300 x 100 / 200 = 190. Automatic scaling is off for this
        // axis, or it would not keep to that range.
        xg->SetRange(0, hpos, hpos + (iw - ncx) * 100.0 / z);
        // Plot coordinates count from the graph window's own corner. The window starts at 4 on the
        // form, so pp.left() - 4 puts the plot's left edge exactly under the picture's left edge.
        // The Y profile does the same with its top.
        m_xProfile->SetPlotRect(pp.left() - 4, 22, pp.left() + iw - ncx, 120);
        m_xProfile->setGeometry(4, pp.top() + ih, std::max(0, pp.left() + iw - ncx + 9), 165);
        m_xProfile->show();

        CGraph2DVH* yg = m_yProfile->GetGraph();
        yg->SetAutoScale(0, 0);
        yg->SetRange(0, vpos, vpos + (ih - ncy) * 100.0 / z);
        m_yProfile->SetPlotRect(22, pp.top() - 4, 120, pp.top() + ih - ncy);
        m_yProfile->setGeometry(pp.left() + iw + 5, 4, 165,
                                std::max(0, m_extraHeight + ih - ncy + 169));
        m_yProfile->show();
    } else {
        m_xProfile->hide();
        m_yProfile->hide();
        const int bl = m_basePosition.left();
        const int bt = m_basePosition.top();
        const int cw = viewport()->width();
        const int ch = viewport()->height();
        // The left margin is used on the right and below as well. A viewport of 900 x 700 gives a
        // picture window of 900 - 16 = 884 by 700 - 8 - 200 = 492.
        m_imageWnd->setGeometry(bl, bt, std::max(0, std::max(cx, cw) - 2 * bl),
                                std::max(0, std::max(cy, ch) - bl - bt));
    }
}

// Passes the marks, the cursor and the ROI to the window. The places of the extremes come from
// members, so call it after StoreImageStatistics, or after a reset, when they are all 0.
void CMeas2DImageView::ApplyWindowState() {
    CVornAPLDoc* doc = GetDoc();
    if (doc == nullptr) return;
    int maxFlag = 0, minFlag = 0, cursorFlag = 0;
    doc->GetImageMarks(&maxFlag, &minFlag);
    doc->GetCursorMark(&cursorFlag);
    const int cx = doc->GetCursorX();
    const int cy = doc->GetCursorY();
    m_imageWnd->SetCursorPoint(cx, cy);
    m_imageWnd->SetMaxMark(maxFlag, m_maxX, m_maxY);
    m_imageWnd->SetMinMark(minFlag, m_minX, m_minY);
    m_imageWnd->SetCursorMark(cursorFlag, cx, cy);
    const DocRect roi = doc->GetROI();
    m_imageWnd->SetRoi(roi.left, roi.top, roi.right, roi.bottom);
}

void CMeas2DImageView::UpdateImage() {
    CVornAPLDoc* doc = GetDoc();
    if (doc == nullptr) return;
    // Clearing first means that every early return below leaves m_valid at 0, and the statistics
    // then show dashes and not the numbers of an earlier frame.
    ResetImageStatistics();
    int w = 0, h = 0;
    doc->GetImageSize(-1, &w, &h);
    double ratio = 1.0;
    // Read before the test for frames, because the unit fields are filled and the kind of dashes
    // is chosen even when there is no picture.
    doc->GetImageScale(&m_unitId, &ratio, &m_unitText);
    int frames = 0;
    {
        CFrameStoreGuard guard(doc->FrameStoreLock());
        frames = doc->GetFrameCount();
    }
    if (w < 1 || h < 1 || frames < 1) {
        ShowEmptyImage(w, h);
        return;
    }
    // The old size has to be taken before SetImage replaces it. A refit is due only when an
    // existing picture changes size, as from 640 x 480 to 480 x 640 after a quarter turn; the
    // first picture is fitted by DoInitialUpdate.
    int size[2] = {0, 0};
    m_imageWnd->GetImageSize(size);
    const bool refit =
        m_autoZoom != 0 && size[0] > 0 && size[1] > 0 && (size[0] != w || size[1] != h);
    // The document's picture settings (levels, region of interest, shown orientation).
    pic::PictureInput in;
    if (!ReadPictureInput(*doc, &in)) return;
    pic::PicturePass pass(in, m_buffers);
    if (!pass.Reserve()) return;  // the previous picture stays
    // No pixels are handed over here. The window provides the rows, and the pass writes the mapped
    // picture straight into them. If the window has no picture, the pass gets null rows, Map is
    // left out, and the frame is still read so that m_valid can be set.
    const bool haveImage = m_imageWnd->SetImage(w, h, nullptr) != 0;
    pass.AttachRows(haveImage ? m_imageWnd->GetBits() : nullptr,
                    haveImage ? m_imageWnd->GetStride() : 0);
    const int cx = doc->GetCursorX(), cy = doc->GetCursorY();
    bool extracted = false;
    tagLEVEL_RANGE used;
    std::uint32_t cursorValue = 0;
    // The picture unit reads the frame in the shown orientation under the frame-store lock.
    {
        CFrameStoreGuard guard(doc->FrameStoreLock());
        pic::StoredFrame frame;
        // The lock was released after the frames were counted, so the frame may be gone by now.
        // Null data tells the pass that there is nothing to read.
        if (!doc->GetStoredFrame(-1, 1, &frame)) frame.data = nullptr;
        extracted = pass.Read(frame);
        if (haveImage) used = pass.Map();
        // The pass is asked for a value only inside its ROI. With the cursor elsewhere the value
        // stays 0.
        if (cx >= pass.RoiLeft() && cx <= pass.RoiRight() && cy >= pass.RoiTop() &&
            cy <= pass.RoiBottom())
            cursorValue = pass.ValueAt(cx, cy);
    }
    // Both conditions have to hold: the pixels were read, and the document's data counts as valid
    // under the averaging setting. This is set before the return below, so it also holds when the
    // window has no picture.
    m_valid = extracted && IsViewDataValid(*doc, AppSettings().GetAveragingFlag()) != 0;
    if (!haveImage) return;
    m_levelMin = used.minimum;
    m_levelMax = used.maximum;
    StoreImageStatistics(pass, UnitFactor(m_unitId, ratio), cursorValue);
    ApplyWindowState();
    // GetAutoZoom reads the size from the window, so the fit has to wait until the new picture is
    // in place.
    if (refit) m_imageWnd->SetZoom(GetAutoZoom(), -1, -1);
    m_imageWnd->update();
}

void CMeas2DImageView::ResetImageStatistics() {
    m_valid = 0;
    m_maxX = m_maxY = m_minX = m_minY = 0;
    m_maxValue = m_minValue = m_mean = m_stdDev = m_cursorValue = 0.0;
}

// No data: an empty picture of the size with the document's marks.
void CMeas2DImageView::ShowEmptyImage(int w, int h) {
    m_imageWnd->SetImage(w, h, nullptr);
    if (std::uint8_t* rows = m_imageWnd->GetBits())
        std::fill_n(rows, static_cast<std::size_t>(m_imageWnd->GetStride()) * h, 0);
    ApplyWindowState();
    m_imageWnd->update();
}

// The ROI's statistics in the unit (a factor k) from the pass's sums: extremes, mean, sample
// deviation and the value at the cursor (read where the cursor is in the ROI).
void CMeas2DImageView::StoreImageStatistics(const pic::PicturePass& pass, double k,
                                            std::uint32_t cursorValue) {
    const pic::RegionSums sums = pass.Sums();
    // Without pixels in the region the values from ResetImageStatistics stay, and the divisions
    // below are not reached.
    if (sums.n == 0) return;
    const std::uint64_t n = sums.n;
    const double mean = static_cast<double>(sums.sum) / static_cast<double>(n);
    // n x sum of squares - sum^2 is exact in 128 bits: no cancellation.
    const unsigned __int128 spread = static_cast<unsigned __int128>(n) * sums.squares -
                                     static_cast<unsigned __int128>(sums.sum) * sums.sum;
    // For the raw values 2, 4 and 6, n is 3, the sum 12 and the sum of squares 56: 3 x 56 - 144 =
    // 24, divided by 3 x 2 gives a variance of 4 and a deviation of 2. A single pixel has no
    // sample deviation, so 0 is used and the division by n - 1 = 0 is avoided.
    const double variance =
        n > 1 ? static_cast<double>(spread) / (static_cast<double>(n) * static_cast<double>(n - 1))
              : 0.0;
    // A factor below 0 turns the extremes round; 0 makes every value equal (the first).
    if (k > 0.0) {
        m_maxX = sums.highX, m_maxY = sums.highY, m_minX = sums.lowX, m_minY = sums.lowY;
    } else if (k < 0.0) {
        m_maxX = sums.lowX, m_maxY = sums.lowY, m_minX = sums.highX, m_minY = sums.highY;
    } else {
        m_maxX = m_minX = pass.RoiLeft();
        m_maxY = m_minY = pass.RoiTop();
    }
    // With k = -2, a low of 10 and a high of 50, the maximum is -20 at the place of the raw low
    // and the minimum is -100 at the place of the raw high. The sign test has to agree with the
    // one that chose the positions above.
    m_maxValue = k * (k >= 0.0 ? sums.high : sums.low);
    m_minValue = k * (k >= 0.0 ? sums.low : sums.high);
    // Also turns a negative zero, which a factor of -0.0 would produce, into a plain 0.
    if (k == 0.0) m_maxValue = m_minValue = 0.0;
    m_mean = k * mean;
    // A deviation cannot be negative, so it is scaled by the size of the factor without its sign.
    m_stdDev = std::fabs(k) * std::sqrt(variance);
    // The document is used without a test because UpdateImage, the caller, has already returned if
    // there is none.
    CVornAPLDoc* doc = GetDoc();
    const int cx = doc->GetCursorX(), cy = doc->GetCursorY();
    if (cx >= pass.RoiLeft() && cx <= pass.RoiRight() && cy >= pass.RoiTop() &&
        cy <= pass.RoiBottom())
        m_cursorValue = k * cursorValue;
}

// The largest whole percentage at which the picture fits the client area less 20 in each
// direction. For a client of 420 x 320 and a picture of 800 x 400, the width allows 400 / 800 = 50
// percent and the height 300 / 400 = 75, so the result is 50. The cast drops fractions, so
// rounding cannot push the picture over the edge. 0 means there is no picture to fit.
int CMeas2DImageView::GetAutoZoom() const {
    int size[2] = {0, 0};
    m_imageWnd->GetImageSize(size);
    if (size[0] <= 0 || size[1] <= 0) return 0;
    const double aw = m_imageWnd->ClientWidth() - 20;
    const double ah = m_imageWnd->ClientHeight() - 20;
    return std::min(static_cast<int>(aw / size[0] * 100.0), static_cast<int>(ah / size[1] * 100.0));
}

// Reads the row and the column through the cursor, finds their extremes within the ROI, and
// refills both graphs if they are shown. The lines come from the document and not from the picture
// window, so this may run before UpdateImage.
void CMeas2DImageView::UpdateProfiles() {
    CVornAPLDoc* doc = GetDoc();
    if (doc == nullptr) return;
    int mode = LEVEL_FIXED, manualMin = 0, manualMax = 0, roiFlag = 0;
    doc->GetLevelCorrection(&mode, &manualMin, &manualMax, &roiFlag);
    int w = 0, h = 0;
    doc->GetImageSize(-1, &w, &h);
    int unitId = 0;
    double ratio = 1.0;
    std::string unit;
    doc->GetImageScale(&unitId, &ratio, &unit);
    m_xpMaxPos = m_xpMaxValue = m_xpMinPos = m_xpMinValue = 0.0;
    m_ypMaxPos = m_ypMaxValue = m_ypMinPos = m_ypMinValue = 0.0;
    // The document's ROI for the current orientation (the window's may lag an update behind).
    const DocRect roi = doc->GetROI();
    const int cx = doc->GetCursorX();
    const int cy = doc->GetCursorY();

    CGraph2DVH* xg = m_xProfile->GetGraph();
    CGraph2DVH* yg = m_yProfile->GetGraph();
    xg->SetCaption(0, "X Pixel Numbar");
    xg->SetCaption(1, unit.c_str());
    // The X profile is the row at the cursor's Y, so its title gives the Y coordinate; the other
    // title gives X for the same reason.
    m_xProfile->SetTitle(FormatC("Y Line = %d", cy).c_str());
    yg->SetCaption(0, "Y Pixel Numbar");
    yg->SetCaption(1, unit.c_str());
    m_yProfile->SetTitle(FormatC("X Line = %d", cx).c_str());
    xg->titleShown = 1;
    yg->titleShown = 1;

    int frames = 0;
    {
        CFrameStoreGuard guard(doc->FrameStoreLock());
        frames = doc->GetFrameCount();
    }
    const bool shown = ProfileShown() != 0;
    if (w < 1 || h < 1 || frames < 1) {
        if (shown) ArrangeWindows(viewport()->width(), viewport()->height());
        m_xProfile->update();
        m_yProfile->update();
        return;
    }
    std::vector<std::uint16_t> row, column;
    std::vector<double> xs, ys, xv, yv;
    try {
        // The buffers are made before the lock is taken, so the frame store is not held during
        // allocation. If memory runs out, the graphs keep their former series.
        row.assign(static_cast<std::size_t>(w), 0);
        column.assign(static_cast<std::size_t>(h), 0);
        xs.resize(static_cast<std::size_t>(w));
        xv.resize(static_cast<std::size_t>(w));
        ys.resize(static_cast<std::size_t>(h));
        yv.resize(static_cast<std::size_t>(h));
    } catch (const std::bad_alloc&) {
        return;
    }
    {
        // Both lines are read under one lock, so no other holder of it can change the store
        // between the row and the column.
        CFrameStoreGuard guard(doc->FrameStoreLock());
        doc->ExtractLine(row.data(), -1, 0, -1, -1, -1, 1);
        doc->ExtractLine(column.data(), -1, 1, -1, -1, -1, 1);
    }
    for (int i = 0; i < w; ++i) {
        xs[static_cast<std::size_t>(i)] = i;
        xv[static_cast<std::size_t>(i)] =
            ConvertAdu(row[static_cast<std::size_t>(i)], unitId, ratio);
    }
    for (int i = 0; i < h; ++i) {
        ys[static_cast<std::size_t>(i)] = i;
        yv[static_cast<std::size_t>(i)] =
            ConvertAdu(column[static_cast<std::size_t>(i)], unitId, ratio);
    }
    // Positions here are plain pixel indices, to match the graphs' axes. UpdateLineStatistics
    // computes the same ranges again on the calibrated scale.
    const tagLINE_VIEW_STATISTICS xsStat = LineStatistics(xv, roi.left, roi.right, 0.0, 1.0);
    const tagLINE_VIEW_STATISTICS ysStat = LineStatistics(yv, roi.top, roi.bottom, 0.0, 1.0);
    m_xpMaxPos = xsStat.maxPos, m_xpMaxValue = xsStat.maxValue;
    m_xpMinPos = xsStat.minPos, m_xpMinValue = xsStat.minValue;
    m_ypMaxPos = ysStat.maxPos, m_ypMaxValue = ysStat.maxValue;
    m_ypMinPos = ysStat.minPos, m_ypMinValue = ysStat.minValue;
    // The extremes are stored even for hidden profiles; only the drawing is left out.
    if (!shown) return;

    ArrangeWindows(viewport()->width(), viewport()->height());
    int maxFlag = 0, minFlag = 0;
    doc->GetProfileMarks(&maxFlag, &minFlag);
    // The largest raw value of the pixel depth, 4095 for 12 bits. The clamp keeps the shift within
    // 1 to 32, and the 64-bit operand leaves room for a shift by 32.
    const double full = static_cast<double>(
        (std::int64_t{1} << std::clamp(doc->GetImageFormat().bitsPerPixel, 1, 32)) - 1);
    struct Profile {
        CGraphWnd2DVH* wnd;
        const std::vector<double>* x;
        const std::vector<double>* y;
        double maxPos, maxValue, minPos, minValue;
        int cursor, rangeStart, rangeEnd;
        COLORREF series, range, cursorColor;
    };
    const Profile profiles[] = {
        {m_xProfile, &xs, &xv, m_xpMaxPos, m_xpMaxValue, m_xpMinPos, m_xpMinValue, cx, roi.left,
         roi.right, RGB(0, 0, 255), RGB(0, 255, 204), RGB(255, 0, 0)},
        {m_yProfile, &ys, &yv, m_ypMaxPos, m_ypMaxValue, m_ypMinPos, m_ypMinValue, cy, roi.top,
         roi.bottom, RGB(255, 0, 0), RGB(255, 153, 0), RGB(0, 0, 255)}};
    for (const Profile& p : profiles) {
        CGraph2DVH* g = p.wnd->GetGraph();
        while (g->GetSeriesCount() < 1) g->AddSeries();
        g->SetSeriesData(0, p.x->data(), p.y->data(), static_cast<int>(p.x->size()));
        p.wnd->SetMaxMarkPos(p.maxPos, p.maxValue);
        p.wnd->SetMinMarkPos(p.minPos, p.minValue);
        p.wnd->ShowMaxMark(maxFlag);
        p.wnd->ShowMinMark(minFlag);
        // While a marker is being dragged in this graph, the document still has the old position,
        // and setting the lines now would pull the marker back from under the mouse.
        if (p.wnd->GetDragKind() == GRAPHVH_HIT_OUTSIDE) {
            g->SetCursorLine(p.cursor, 1);
            g->SetRangeStartLine(p.rangeStart, 1);
            g->SetRangeEndLine(p.rangeEnd, 1);
        }
        p.wnd->SetSeriesColor(p.series);
        g->SetRangeStartLineColor(p.range);
        g->SetRangeEndLineColor(p.range);
        g->SetCursorLineColor(p.cursorColor);
        // The order of the cases matters: levels taken from the ROI come before the automatic and
        // the manual mode. A line between 100 and 300 then gets the range 100 to 300 + 200 x 0.1 =
        // 320, which leaves space above the peak.
        if (roiFlag != 0) {
            g->SetAutoScale(1, 0);
            g->SetRange(1, p.minValue, p.maxValue + (p.maxValue - p.minValue) * 0.1);
        } else if (mode == LEVEL_AUTO) {
            g->SetAutoScale(1, 1);
        } else if (mode == LEVEL_MANUAL) {
            g->SetAutoScale(1, 0);
            g->SetRange(1, manualMin, manualMax);
        } else {
            g->SetAutoScale(1, 0);
            g->SetRange(1, 0.0, full);
        }
        // Unit 0 is shown in whole numbers, the other units with two decimals.
        g->SetDecimals(1, unitId != 0 ? 2 : 0);
        p.wnd->update();
    }
}

void CMeas2DImageView::ShowImageStatistics() {
    const std::string dash = DashesInteger();
    const std::string dashReal = DashesReal();
    if (m_valid != 0) {
        CVornAPLDoc* doc = GetDoc();
        SetFieldText(IDC_IMG_MAX_X, FormatPixel(m_maxX));
        SetFieldText(IDC_IMG_MAX_Y, FormatPixel(m_maxY));
        SetFieldText(IDC_IMG_MIN_X, FormatPixel(m_minX));
        SetFieldText(IDC_IMG_MIN_Y, FormatPixel(m_minY));
        SetFieldText(IDC_IMG_CURSOR_X, FormatPixel(doc != nullptr ? doc->GetCursorX() : 0));
        SetFieldText(IDC_IMG_CURSOR_Y, FormatPixel(doc != nullptr ? doc->GetCursorY() : 0));
        SetFieldText(IDC_IMG_MAX_VALUE, FormatValue(m_maxValue, m_unitId));
        SetFieldText(IDC_IMG_MIN_VALUE, FormatValue(m_minValue, m_unitId));
        SetFieldText(IDC_IMG_CURSOR_VALUE, FormatValue(m_cursorValue, m_unitId));
        SetFieldText(IDC_IMG_STD_DEV, FormatReal(m_stdDev));
        SetFieldText(IDC_IMG_AVERAGE, FormatReal(m_mean));
        SetFieldText(IDC_IMG_LEVEL_MIN, FormatAdu(m_levelMin));
        SetFieldText(IDC_IMG_LEVEL_MAX, FormatAdu(m_levelMax));
    } else {
        // The fields of the two line groups are cleared here too, because UpdateLineStatistics
        // returns without touching them when m_valid is 0.
        for (int id : {IDC_IMG_MAX_X, IDC_IMG_MAX_Y, IDC_IMG_MIN_X, IDC_IMG_MIN_Y, IDC_IMG_CURSOR_X,
                       IDC_IMG_CURSOR_Y, IDC_IMG_MAX_VALUE, IDC_IMG_MIN_VALUE, IDC_IMG_CURSOR_VALUE,
                       IDC_IMG_LEVEL_MIN, IDC_IMG_LEVEL_MAX, IDC_XL_MAX_POS, IDC_XL_MAX_VALUE,
                       IDC_XL_MIN_POS, IDC_XL_MIN_VALUE, IDC_YL_MAX_POS, IDC_YL_MAX_VALUE,
                       IDC_YL_MIN_POS, IDC_YL_MIN_VALUE})
            SetFieldText(id, dash);
        for (int id : {IDC_IMG_STD_DEV, IDC_IMG_AVERAGE, IDC_XL_STD_DEV, IDC_XL_AVERAGE,
                       IDC_YL_STD_DEV, IDC_YL_AVERAGE})
            SetFieldText(id, dashReal);
        // Replaces the integer dashes set above, so that the placeholder has the form of the
        // values this unit would show.
        if (m_unitId != 0)
            for (int id : {IDC_IMG_MAX_VALUE, IDC_IMG_MIN_VALUE, IDC_IMG_CURSOR_VALUE})
                SetFieldText(id, dashReal);
    }
    for (int id : {IDC_IMG_MAX_UNIT, IDC_IMG_MIN_UNIT, IDC_IMG_CURSOR_UNIT, IDC_IMG_STD_DEV_UNIT,
                   IDC_IMG_AVERAGE_UNIT})
        SetFieldText(id, m_unitText);
}

// Fills the two line groups with the statistics of the cursor's row and column. It depends on
// m_valid and on the dashes already written, so it runs after UpdateImage and ShowImageStatistics.
void CMeas2DImageView::UpdateLineStatistics() {
    CVornAPLDoc* doc = GetDoc();
    if (doc == nullptr) return;
    int w = 0, h = 0;
    doc->GetImageSize(-1, &w, &h);
    int frames = 0;
    std::vector<std::uint16_t> row, column;
    try {
        // A negative size would become a huge number in the cast to size_t, so it is raised to 0,
        // which gives an empty buffer.
        row.assign(static_cast<std::size_t>(std::max(w, 0)), 0);
        column.assign(static_cast<std::size_t>(std::max(h, 0)), 0);
    } catch (const std::bad_alloc&) {
        return;
    }
    {
        CFrameStoreGuard guard(doc->FrameStoreLock());
        frames = doc->GetFrameCount();
        if (frames >= 1 && w >= 1 && h >= 1) {
            doc->ExtractLine(row.data(), -1, 0, -1, -1, -1, 1);
            doc->ExtractLine(column.data(), -1, 1, -1, -1, -1, 1);
        }
    }
    // Without valid data (no frame received, or a frame position beyond the stored frames) the
    // line groups keep the dashes the image statistics gave them.
    if (frames < 1 || w < 1 || h < 1 || m_valid == 0) return;
    // Positions on the multi X line profile's X scale; values in the image unit, as the
    // profiles and the unit fields beside them show.
    int mode = 0;
    double start = 0.0, end = 0.0, ratio = 1.0;
    std::string xUnit;
    doc->GetXAxisScale(GRAPH_MULTI_X, &mode, &start, &end, &ratio, &xUnit);
    // The axis setting fixes part of the scale, and this works out the rest from the line length.
    // It has to come before the positions are computed, since they use both start and ratio.
    CompleteXScale(mode, w, &start, &end, &ratio);
    int unitId = 0;
    double unitRatio = 1.0;
    doc->GetImageScale(&unitId, &unitRatio, &m_unitText);
    const std::uint32_t mask = ViewBitMask(doc->GetImageFormat().bitsPerPixel);
    auto convert = [&](const std::vector<std::uint16_t>& raw) {
        std::vector<double> out(raw.size());
        for (std::size_t i = 0; i < raw.size(); ++i)
            out[i] = ConvertAdu(raw[i] & mask, unitId, unitRatio);
        return out;
    };
    const DocRect roi = doc->GetROI();
    // The row runs along X and is limited by the ROI's left and right; the column runs along Y and
    // is limited by top and bottom.
    m_row = LineStatistics(convert(row), roi.left, roi.right, start, ratio);
    m_column = LineStatistics(convert(column), roi.top, roi.bottom, start, ratio);
    ShowLineStatistics();
}

void CMeas2DImageView::ShowLineStatistics() {
    // The number format is chosen by the unit's text, not by its id. In ADU the extremes lose
    // their decimals, while mean and deviation keep them because they are seldom whole.
    const bool adu = m_unitText == "ADU";
    auto value = [adu](double v) { return adu ? FormatTruncated(v, 0) : FormatReal(v); };
    struct Group {
        const tagLINE_VIEW_STATISTICS* s;
        int maxPos, maxValue, minPos, minValue, sd, avg;
        int units[4];
    };
    // The XL fields take m_column because the line at a fixed X is a column; in the same way the
    // YL fields take m_row.
    const Group groups[] = {
        {&m_column,
         IDC_XL_MAX_POS,
         IDC_XL_MAX_VALUE,
         IDC_XL_MIN_POS,
         IDC_XL_MIN_VALUE,
         IDC_XL_STD_DEV,
         IDC_XL_AVERAGE,
         {IDC_XL_MAX_UNIT, IDC_XL_MIN_UNIT, IDC_XL_STD_DEV_UNIT, IDC_XL_AVERAGE_UNIT}},
        {&m_row,
         IDC_YL_MAX_POS,
         IDC_YL_MAX_VALUE,
         IDC_YL_MIN_POS,
         IDC_YL_MIN_VALUE,
         IDC_YL_STD_DEV,
         IDC_YL_AVERAGE,
         {IDC_YL_MAX_UNIT, IDC_YL_MIN_UNIT, IDC_YL_STD_DEV_UNIT, IDC_YL_AVERAGE_UNIT}}};
    for (const Group& g : groups) {
        for (int id : g.units) SetFieldText(id, m_unitText);
        SetFieldText(g.maxPos, FormatTruncated(g.s->maxPos, 0));
        SetFieldText(g.minPos, FormatTruncated(g.s->minPos, 0));
        SetFieldText(g.maxValue, value(g.s->maxValue));
        SetFieldText(g.minValue, value(g.s->minValue));
        SetFieldText(g.sd, FormatReal(g.s->stdDev));
        SetFieldText(g.avg, FormatReal(g.s->mean));
    }
}

// ---- Commands

void CMeas2DImageView::OnZoom(int percent) { ApplyZoom(percent, 0); }

void CMeas2DImageView::OnAutoZoom() { ApplyZoom(GetAutoZoom(), 1); }

// The one path for zoom commands. A fixed percentage passes 0 and thereby stops the refits on
// resize. The profiles are redone because the part of the line they show changes with the zoom.
void CMeas2DImageView::ApplyZoom(int percent, int autoZoom) {
    m_imageWnd->SetZoom(percent, -1, -1);
    m_imageWnd->update();
    m_autoZoom = autoZoom;
    UpdateProfiles();
}

bool CMeas2DImageView::SetInDocument(const std::function<void(CVornAPLDoc&)>& set) {
    CVornAPLDoc* doc = GetDoc();
    if (doc == nullptr) return false;
    // The setter can make the document update its views, and this view or its document may be gone
    // when it returns. The QPointer turns null if the view was destroyed. On false the caller has
    // to return at once without using a member.
    QPointer<CMeas2DImageView> self(this);
    set(*doc);
    return self != nullptr && GetDoc() != nullptr;
}

void CMeas2DImageView::OnRotate(int type) {
    if (!SetInDocument([type](CVornAPLDoc& doc) { doc.SetRotateType(type, 1); })) return;
    // A quarter turn swaps width and height, so the old fit no longer applies. A flip keeps the
    // size, which is why OnFlip does not refit.
    if (m_autoZoom != 0) OnAutoZoom();
    UpdateProfiles();
}

void CMeas2DImageView::OnFlip(int type) {
    if (!SetInDocument([type](CVornAPLDoc& doc) { doc.SetReverseType(type, 1); })) return;
    UpdateProfiles();
}

void CMeas2DImageView::OnCursorCenter() {
    CVornAPLDoc* doc = GetDoc();
    if (doc == nullptr) return;
    const double z = std::max(1, m_imageWnd->GetZoom());
    const double hs = m_imageWnd->GetHScroll();
    const double vs = m_imageWnd->GetVScroll();
    const int x0 = static_cast<int>(std::ceil(hs));
    // The right edge of the visible part in image pixels: unscrolled, a client of 420 at zoom 200
    // gives 400 x 100 / 200 = 200 and a centre of 100. If the picture is only 120 wide, the end is
    // cut to 120 and the centre is 60.
    const int x1 = static_cast<int>(std::ceil((m_imageWnd->ClientWidth() - 20) * 100 / z + hs));
    const int y0 = static_cast<int>(std::ceil(vs));
    const int y1 = static_cast<int>(std::ceil((m_imageWnd->ClientHeight() - 20) * 100 / z + vs));
    // The visible part ends at the image's edge: a centre past it is a point the document
    // refuses while the window would show it.
    int size[2] = {0, 0};
    m_imageWnd->GetImageSize(size);
    const int cx = x0 + (std::min(x1, size[0]) - x0) / 2;
    const int cy = y0 + (std::min(y1, size[1]) - y0) / 2;
    m_imageWnd->SetCursorPoint(cx, cy);
    m_imageWnd->SetCursorMark(m_imageWnd->GetCursorMarkVisible(), cx, cy);
    m_imageWnd->update();
    // Both coordinates are stored first and the views are told once afterwards, so they do not
    // redraw with only one coordinate moved.
    doc->SetCursorX(cx, 0);
    doc->SetCursorY(cy, 0);
    doc->UpdateViews(0);
}

void CMeas2DImageView::OnProfileSwitch() {
    const int shown = ProfileShown();
    if (!SetInDocument([shown](CVornAPLDoc& doc) { doc.SetProfileShown(shown != 0 ? 0 : 1, 1); }))
        return;
    // Showing or hiding the profiles changes the room for the picture, so the fit is computed
    // again. UpdateProfiles comes last because its axes use the new zoom.
    if (m_autoZoom != 0) m_imageWnd->SetZoom(GetAutoZoom(), -1, -1);
    m_imageWnd->update();
    UpdateProfiles();
}

void CMeas2DImageView::OnProperty() {
    CVornAPLDoc* doc = GetDoc();
    CVornDevice* device = AppSettings().Device();
    if (doc == nullptr || device == nullptr) return;
    // The dialog works on this copy. Unless it ends with 1, the document keeps its settings.
    tagIMAGE_SETTING_INFO info;
    doc->GetProfileShown(&info.profileOn);
    doc->GetImageScale(&info.unitId, &info.unitRatio, &info.unitText);
    doc->GetImageMarks(&info.imageMaximumMark, &info.imageMinimumMark);
    doc->GetCursorMark(&info.cursorMark);
    doc->GetProfileMarks(&info.profileMaximumMark, &info.profileMinimumMark);
    doc->GetLevelCorrection(&info.levelMode, &info.levelMinimum, &info.levelMaximum,
                            &info.levelRoi);
    // Events go on being handled while the dialog is open, so the view can be destroyed meanwhile.
    // That has to be tested before any member is used, even GetDoc.
    QPointer<CMeas2DImageView> self(this);
    CImageSettingDlg dialog(&info, *device, this);
    if (dialog.DoModal() != 1 || self == nullptr) return;
    doc = GetDoc();
    if (doc == nullptr) return;  // the document went while the dialog was open
    doc->SetProfileShown(info.profileOn, 0);
    doc->SetImageScale(info.unitId, info.unitRatio, info.unitText, 0);
    doc->SetImageMarks(info.imageMaximumMark, info.imageMinimumMark, 0);
    doc->SetCursorMark(info.cursorMark, 0);
    doc->SetProfileMarks(info.profileMaximumMark, info.profileMinimumMark, 0);
    doc->SetLevelCorrection(info.levelMode, info.levelMinimum, info.levelMaximum, info.levelRoi, 0);
    // The settings were stored without an update request, so the view refreshes itself, in the
    // same order as DoUpdate for a hint without new pixels.
    SetScrollSizes();
    UpdateProfiles();
    ArrangeWindows(viewport()->width(), viewport()->height());
    UpdateImage();
    ShowImageStatistics();
    UpdateLineStatistics();
    // The profile switch may have changed the picture's room. The fit waits for the final layout
    // and the new picture, and then the profiles need a second pass for the new zoom.
    if (m_autoZoom != 0) {
        m_imageWnd->SetZoom(GetAutoZoom(), -1, -1);
        UpdateProfiles();
    }
    m_imageWnd->update();
}

// ---- Keys

bool CMeas2DImageView::HandleKey(int key, Qt::KeyboardModifiers modifiers) {
    // An arrow key alone moves the cursor by one pixel, with Shift the ROI's left or top edge,
    // with Ctrl its right or bottom edge. True means that the key belongs to the view, even if
    // nothing moved; on false keyPressEvent passes it on to the base class.
    CVornAPLDoc* doc = GetDoc();
    if (doc == nullptr) return false;
    const bool shift = (modifiers & Qt::ShiftModifier) != 0;
    const bool ctrl = (modifiers & Qt::ControlModifier) != 0;
    if (shift && ctrl) return false;
    if (key == Qt::Key_Home && shift) {
        // The reset goes to the current document, which is looked up separately from the view's
        // own. The key counts as handled even when there is none.
        if (CVornAPLDoc* current = DocumentAccess().CurrentDocument())
            current->SetROI(current->GetMeasureArea(-1, -1), 1);
        return true;
    }
    const bool horizontal = key == Qt::Key_Left || key == Qt::Key_Right;
    const bool vertical = key == Qt::Key_Up || key == Qt::Key_Down;
    if (!horizontal && !vertical) return false;
    const bool back = key == Qt::Key_Left || key == Qt::Key_Up;
    int width = 0, height = 0;
    doc->GetImageSize(-1, &width, &height);
    const int limit = horizontal ? width : height;
    if (!shift && !ctrl) {
        // The cursor moves only while its line is shown.
        if (!doc->AreProfileLinesShown(horizontal ? 2 : 1)) return true;
        const int c = (horizontal ? doc->GetCursorX() : doc->GetCursorY()) + (back ? -1 : 1);
        if (back ? c >= 0 : c <= limit) {
            if (horizontal) doc->SetCursorX(c, 1);
            else doc->SetCursorY(c, 1);
        }
        return true;
    }
    DocRect roi = doc->GetROI();
    // References into the local copy, so one piece of code serves both directions. The document
    // sees nothing until SetROI below.
    std::int32_t& low = horizontal ? roi.left : roi.top;
    std::int32_t& high = horizontal ? roi.right : roi.bottom;
    bool change = false;
    if (shift) {
        const int v = low + (back ? -1 : 1);
        // The two edges may meet but not cross: with left and right both at 10, Shift+Right would
        // give 11 > 10 and is ignored. The Ctrl branch checks its edge against the low one in the
        // same way.
        change = back ? v >= 0 : (v <= limit && v <= high);
        if (change) low = v;
    } else {
        const int v = high + (back ? -1 : 1);
        change = back ? (v >= 0 && v >= low) : v <= limit;
        if (change) high = v;
    }
    if (change) doc->SetROI(roi, 1);
    return true;
}

void CMeas2DImageView::keyPressEvent(QKeyEvent* event) {
    if (HandleKey(event->key(), event->modifiers())) {
        event->accept();
        return;
    }
    CMeasFormView::keyPressEvent(event);
}

// ---- Drags

void CMeas2DImageView::ApplyCursorFromWindow() {
    // The window has already moved its cursor during the drag; this carries the result over to the
    // document, and from there to the other views.
    CVornAPLDoc* doc = GetDoc();
    if (doc == nullptr) return;
    doc->SetCursorX(m_imageWnd->GetCursorX(), 0);
    doc->SetCursorY(m_imageWnd->GetCursorY(), 0);
    doc->UpdateViews(0);
}

// A finished selection has two meanings: with Ctrl held it opens the binning setup for that area,
// otherwise it zooms in on it.
void CMeas2DImageView::OnSelection() {
    CVornAPLDoc* doc = GetDoc();
    if (doc == nullptr) return;
    const CRect s = m_imageWnd->GetSelectRect();
    if (ControlDown()) {
        if (CanRunCameraSetup()) {
            // The selection is in the shown orientation, so rotation and flipping have to be
            // undone before the area is used for the camera.
            const DocRect raw =
                doc->DisplayRectToRaw(DocRect{s.left, s.top, s.right, s.bottom}, -1, -1);
            const int rect[4] = {raw.left, raw.top, raw.right, raw.bottom};
            // The dialog opens once the window's drag has ended and its handler returned.
            QPointer<CMeas2DImageView> self(this);
            // The rectangle is copied into the call, since it runs after this function has
            // returned. Qt drops the queued call if the view is destroyed before then.
            QMetaObject::invokeMethod(
                this,
                [self, rect] {
                    if (self != nullptr) self->OnBinning(rect);
                },
                Qt::QueuedConnection);
        }
    } else if (s.right > s.left && s.bottom > s.top) {
        // A click without movement leaves an empty rectangle and does not zoom, so it can simply
        // place the cursor.
        const int zoom = ZoomForSelection(s, m_imageWnd->ClientWidth(), m_imageWnd->ClientHeight());
        // The selection's corner becomes the scroll position. It is raised to at least 0 because
        // other calls pass -1 here in place of a position. Automatic zoom goes off, or the next
        // resize would undo the chosen part.
        m_imageWnd->SetZoom(zoom, std::max(0, s.left), std::max(0, s.top));
        m_autoZoom = 0;
    }
    m_imageWnd->update();
}

// Turns a range dragged in a profile into a selection in the picture, which OnSelection then
// handles as if it had been drawn there.
void CMeas2DImageView::SelectProfileRange(int id) {
    const int zoom = std::max(1, m_imageWnd->GetZoom());
    double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
    CGraphWnd2DVH* graph = id == IDC_IMG_Y_PROFILE ? m_yProfile : m_xProfile;
    graph->GetDragValues(&x0, &y0, &x1, &y1);
    // The dragged range along the data axis, to hundredths and then to whole pixels.
    const int a = static_cast<int>(TruncateHundredths(x0));
    const int b = static_cast<int>(TruncateHundredths(x1));
    if (a == b) return;
    const CRect& drag = graph->GetDragRect();
    // Half the drag's width on screen, in image pixels: a drag 120 wide at zoom 200 covers 60
    // pixels, so half is 30, and around a cursor at 50 the selection runs from 20 to 80.
    const int half = (drag.right - drag.left) * 100 / zoom / 2;
    const int cx = m_imageWnd->GetCursorX();
    const int cy = m_imageWnd->GetCursorY();
    if (id == IDC_IMG_Y_PROFILE) m_imageWnd->SetSelectRect(cx - half, a, cx + half, b);
    else m_imageWnd->SetSelectRect(a, cy - half, b, cy + half);
}

// Brings the cursor's line to the middle in the direction the profile does not cover. With the
// cursor at Y 300, a client height of 400 and zoom 200, half the view is 100 pixels and the scroll
// position becomes 200. It uses the current zoom, so it runs after OnSelection has set it.
void CMeas2DImageView::CenterOnCursorLine(int id) {
    const int zoom = std::max(1, m_imageWnd->GetZoom());
    if (id == IDC_IMG_X_PROFILE) {
        const int v = m_imageWnd->GetCursorY() - m_imageWnd->ClientHeight() * 100 / zoom / 2;
        m_imageWnd->SetZoom(zoom, -1, std::max(0, v));
    } else {
        const int h = m_imageWnd->GetCursorX() - m_imageWnd->ClientWidth() * 100 / zoom / 2;
        m_imageWnd->SetZoom(zoom, std::max(0, h), -1);
    }
}

long CMeas2DImageView::OnNotify(std::uintptr_t /*wParam*/, const NMHDR& header) {
    CVornAPLDoc* doc = GetDoc();
    if (doc == nullptr) return 0;
    // The picture window and both graphs report through this one switch. Where it matters which
    // graph sent the message, idFrom tells.
    const int code = static_cast<int>(header.code);
    switch (code) {
        case IMAGE_HIT_NONE:
            OnSelection();
            ApplyCursorFromWindow();
            break;
        case IMAGE_HIT_CROSS:
        case IMAGE_HIT_VLINE:
        case IMAGE_HIT_HLINE:
            ApplyCursorFromWindow();
            break;
        case IMAGE_HIT_ROI_TOPLEFT:
        case IMAGE_HIT_ROI_TOPRIGHT:
        case IMAGE_HIT_ROI_BOTTOMLEFT:
        case IMAGE_HIT_ROI_BOTTOMRIGHT:
        case IMAGE_HIT_ROI_LEFT:
        case IMAGE_HIT_ROI_RIGHT:
        case IMAGE_HIT_ROI_TOP:
        case IMAGE_HIT_ROI_BOTTOM: {
            // The comparison relies on the numeric order of the hit codes, so a change to their
            // order has to be checked here.
            if (code >= IMAGE_HIT_ROI_LEFT) UpdateProfiles();
            const CRect r = m_imageWnd->GetRoi();
            doc->SetROI(DocRect{r.left, r.top, r.right, r.bottom}, 1);
            break;
        }
        case IMAGE_NOTIFY_HSCROLL:
        case IMAGE_NOTIFY_VSCROLL:
            // A scrolled picture shows other pixels, so the graphs' position axes have to move
            // with it.
            UpdateProfiles();
            break;
        case GRAPHVH_HIT_PLOT: {
            const int id = static_cast<int>(header.idFrom);
            // The order counts: the range becomes the selection, the selection sets the zoom, the
            // centring uses that zoom, and at the end the document takes over the cursor.
            SelectProfileRange(id);
            OnSelection();
            CenterOnCursorLine(id);
            ApplyCursorFromWindow();
            break;
        }
        case GRAPHVH_HIT_RANGE_START:
        case GRAPHVH_HIT_RANGE_END: {
            // The ROI needs all four ends, so both graphs are read: the dragged one gives the new
            // position and the other its present one. The casts drop fractions, so a marker at
            // 12.7 means pixel 12.
            CGraph2DVH* xg = m_xProfile->GetGraph();
            CGraph2DVH* yg = m_yProfile->GetGraph();
            const DocRect roi{static_cast<int>(xg->GetRangeStartLine()),
                              static_cast<int>(yg->GetRangeStartLine()),
                              static_cast<int>(xg->GetRangeEndLine()),
                              static_cast<int>(yg->GetRangeEndLine())};
            // SetROI requests an update, and the view may not survive it, hence the test before
            // its members are used again.
            QPointer<CMeas2DImageView> self(this);
            doc->SetROI(roi, 1);
            if (self != nullptr) UpdateProfiles();
            break;
        }
        case GRAPHVH_HIT_CURSOR:
            doc->SetCursorX(static_cast<int>(m_xProfile->GetGraph()->GetCursorLine()), 0);
            doc->SetCursorY(static_cast<int>(m_yProfile->GetGraph()->GetCursorLine()), 0);
            doc->UpdateViews(0);
            break;
        default:
            break;
    }
    return 0;
}

// ---- Pictures and size

int CMeas2DImageView::SavePictureFile(const std::string& path, int tiff) {
    return m_imageWnd->SavePicture(path.c_str(), tiff);
}

void CMeas2DImageView::CopyPicture() { m_imageWnd->CopyToClipboard(); }

void CMeas2DImageView::InvalidatePicture() { m_imageWnd->update(); }

void CMeas2DImageView::resizeEvent(QResizeEvent* event) {
    CMeasFormView::resizeEvent(event);
    // Resize events can arrive before DoInitialUpdate has set the positions.
    if (m_profilePosition.isNull()) return;
    ArrangeWindows(viewport()->width(), viewport()->height());
    // The fit is computed from the client area, so it has to follow the new layout.
    if (m_autoZoom != 0) OnAutoZoom();
}

// ---- Printing

void CMeas2DImageView::OnPrint(CViewPrintPage& page) {
    CVornAPLDoc* doc = GetDoc();
    if (doc == nullptr) return;
    tagIMAGE_PRINT_INFO info;
    // The statistics on the page are those of the last update and are not computed again; the
    // cursor's position and the frame number are read from the document now.
    info.valid = m_valid;
    info.framePosition = doc->GetFramePosition();
    info.unitId = m_unitId;
    info.unit = m_unitText;
    info.maxX = m_maxX;
    info.maxY = m_maxY;
    info.maxValue = m_maxValue;
    info.minX = m_minX;
    info.minY = m_minY;
    info.minValue = m_minValue;
    info.cursorX = doc->GetCursorX();
    info.cursorY = doc->GetCursorY();
    info.cursorValue = m_cursorValue;
    info.stdDev = m_stdDev;
    info.mean = m_mean;
    info.levelMinimum = m_levelMin;
    info.levelMaximum = m_levelMax;
    const auto line = [](const tagLINE_VIEW_STATISTICS& s) {
        tagLINE_PRINT_INFO out;
        out.maxPosition = s.maxPos;
        out.maxValue = s.maxValue;
        out.minPosition = s.minPos;
        out.minValue = s.minValue;
        out.stdDev = s.stdDev;
        out.mean = s.mean;
        return out;
    };
    info.column = line(m_column);
    info.row = line(m_row);
    info.profileShown = ProfileShown();
    int size[2] = {0, 0};
    m_imageWnd->GetImageSize(size);
    info.imageWidth = size[0];
    info.imageHeight = size[1];
    // The page code supplies the box and calls back for the drawing. The size returned is what the
    // picture really took up, which can differ from the box.
    info.drawImage = [this](CDC& dc, const QRect& box) {
        m_imageWnd->Draw(&dc, box.left(), box.top(), box.left() + box.width(),
                         box.top() + box.height());
        return QSize(m_imageWnd->GetDrawnWidth(), m_imageWnd->GetDrawnHeight());
    };
    const auto profile = [](CGraphWnd2DVH* wnd, int extent) {
        // The inner function is kept after this one returns, so it copies the window pointer and
        // the extent.
        return [wnd, extent](CDC& dc, const QRect& box) {
            CGraph2DVH* g = wnd->GetGraph();
            g->SetAutoScale(0, 0);
            // Paper shows the whole line and not just the visible part: 640 pixels give the range
            // 0 to 639. The lower bound of 1 keeps the range from being empty for a single pixel.
            g->SetRange(0, 0.0, std::max(1, extent - 1));
            const int r = box.left() + box.width(), b = box.top() + box.height();
            wnd->SetPlotRect(box.left(), box.top(), r, b);
            wnd->Draw(&dc, box.left(), box.top(), r, b);
        };
    };
    info.drawXProfile = profile(m_xProfile, size[0]);
    info.drawYProfile = profile(m_yProfile, size[1]);
    PrintImagePage(page, info);
    // The screen's plot rectangles and ranges come back.
    ArrangeWindows(viewport()->width(), viewport()->height());
}
