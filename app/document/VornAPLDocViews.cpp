// The document's view registry: finding, opening and activating the frames of its six view kinds,
// their window placements and which kinds were visible ([Measure.Frame.Position] and
// [Measure.Frame.Show.State] of the application profile).
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QWidget>

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "AppServices.h"
#include "DocTemplate.h"
#include "ProfileIO.h"
#include "VornAPLDoc.h"

namespace {

constexpr const char* kPositionSection = "Measure.Frame.Position";
constexpr const char* kShowStateSection = "Measure.Frame.Show.State";

struct ViewKey {
    int viewId;
    const char* key;
    int skippedInMode;  // RestoreViews opens the kind unless the scanning mode is this (0: never)
};
// In the order RestoreViews reads and opens them.
constexpr ViewKey kViewKeys[] = {
    {VIEWID_IMAGE, "Frame.Image", 1},
    {VIEWID_SINGLE_LINE, "Frame.Single.Profile", 2},
    {VIEWID_MULTI_LINE, "Frame.Multi.Profile", 2},
    {VIEWID_MULTI_Y, "Frame.Multi.Y.Profile", 1},
    {VIEWID_MULTI_X, "Frame.Multi.X.Profile", 1},
    {VIEWID_SPREADSHEET, "Frame.Spread.Sheet", 0},
};

const ViewKey* FindKey(int viewId) {
    for (const ViewKey& k : kViewKeys)
        if (k.viewId == viewId) return &k;
    return nullptr;
}

bool SelectProfile() {
    std::string path;
    AppSettings().GetProfilePath(path);
    return CProfileIO::SetFile(path) != 0;
}

// Show commands of a window placement.
enum : int { SW_SHOWNORMAL = 1, SW_SHOWMINIMIZED = 2, SW_SHOWMAXIMIZED = 3 };

// A frame's placement: normal rectangle, minimised and maximised positions, show command.
struct Placement {
    int v[9];
};

Placement ReadPlacement(const QMdiSubWindow* frame) {
    QRect r = frame->geometry();
    if ((frame->isMinimized() || frame->isMaximized()) && frame->normalGeometry().isValid())
        r = frame->normalGeometry();
    const int show = frame->isMinimized()   ? SW_SHOWMINIMIZED
                     : frame->isMaximized() ? SW_SHOWMAXIMIZED
                                            : SW_SHOWNORMAL;
    return {{r.left(), r.top(), r.left() + r.width(), r.top() + r.height(), -1, -1, -1, -1, show}};
}

// Parses up to nine comma-separated numbers into p; fields that do not parse keep their values.
void ParsePlacement(const std::string& text, Placement& p) {
    const char* it = text.data();
    const char* end = it + text.size();
    for (int i = 0; i < 9 && it < end; ++i) {
        while (it < end && *it == ' ') ++it;
        int value = 0;
        auto [next, ec] = std::from_chars(it, end, value);
        if (ec != std::errc()) return;
        p.v[i] = value;
        it = next;
        if (it < end && *it != ',') return;
        ++it;
    }
}

}  // namespace

QMdiSubWindow* CVornAPLDoc::FindViewFrame(int viewId) const {
    if (FindKey(viewId) == nullptr) return nullptr;
    for (CView* view : GetViews()) {
        QMdiSubWindow* frame = CMultiDocTemplate::FrameOfView(view);
        if (frame != nullptr && frame->property("viewId").toInt() == viewId) return frame;
    }
    return nullptr;
}

int CVornAPLDoc::IsViewVisible(int viewId) const {
    QMdiSubWindow* frame = FindViewFrame(viewId);
    return frame != nullptr && frame->isVisible() ? 1 : 0;
}

int CVornAPLDoc::IsAnyProfileViewVisible() const {
    for (int id : {VIEWID_SINGLE_LINE, VIEWID_MULTI_LINE, VIEWID_MULTI_Y, VIEWID_MULTI_X,
                   VIEWID_SPREADSHEET})
        if (IsViewVisible(id)) return 1;
    return 0;
}

QMdiSubWindow* CVornAPLDoc::OpenView(int viewId) {
    CWaitCursor wait;
    if (QMdiSubWindow* frame = FindViewFrame(viewId)) {
        if (QMdiArea* client = frame->mdiArea()) client->setActiveSubWindow(frame);
        return frame;
    }
    CMultiDocTemplate* tmpl =
        FindKey(viewId) != nullptr ? CMultiDocTemplate::FindByViewId(viewId) : nullptr;
    if (tmpl == nullptr) return nullptr;
    QMdiSubWindow* frame = tmpl->CreateNewFrame(this);
    if (frame == nullptr) return nullptr;
    // The caption is the kind's document name, not the document's title.
    frame->setWindowTitle(QString::fromStdString(tmpl->GetDocString(1)));
    tmpl->InitialUpdateFrame(frame);
    return frame;
}

int CVornAPLDoc::OpenDefaultView() {
    if (IsAnyProfileViewVisible() == 0)
        OpenView(AppSettings().GetScanningMode() == 1 ? VIEWID_SINGLE_LINE : VIEWID_IMAGE);
    return 1;
}

int CVornAPLDoc::RestoreViewPlacement(int viewId, QMdiSubWindow* frame) {
    if (FindKey(viewId) == nullptr || frame == nullptr) return 0;
    const std::string text = GetViewPlacement(viewId);
    if (text.size() < 2) return 0;
    const Placement current = ReadPlacement(frame);
    Placement p = current;
    ParsePlacement(text, p);
    int& left = p.v[0];
    int& top = p.v[1];
    int& right = p.v[2];
    int& bottom = p.v[3];
    // A rectangle without size keeps the frame's size.
    if (right <= left) right = left + (current.v[2] - current.v[0]);
    if (bottom <= top) bottom = top + (current.v[3] - current.v[1]);
    // Keep the frame reachable: it goes inside the main window's client area (moved, and cut
    // when larger), so that its title bar shows whole.
    const QRect inside = CMultiDocTemplate::InsideClient(
        QRect(left, top, right - left, bottom - top), CMultiDocTemplate::ClientSize(frame));
    const bool wasVisible = frame->isVisible();
    frame->setGeometry(inside);
    CMultiDocTemplate::MarkPlaced(frame);
    // A stored show command other than minimised or maximised shows the frame normally; none
    // hides it.
    if (p.v[8] == SW_SHOWMINIMIZED) frame->showMinimized();
    else if (p.v[8] == SW_SHOWMAXIMIZED) frame->showMaximized();
    else if (wasVisible) frame->showNormal();
    return 1;
}

int CVornAPLDoc::SaveViewPlacement(int viewId, QMdiSubWindow* frame) {
    if (FindKey(viewId) == nullptr || frame == nullptr) return 0;
    Placement p = ReadPlacement(frame);
    // A place where the title bar does not show whole is stored inside the client area.
    const QRect inside =
        CMultiDocTemplate::InsideClient(QRect(p.v[0], p.v[1], p.v[2] - p.v[0], p.v[3] - p.v[1]),
                                        CMultiDocTemplate::ClientSize(frame));
    p.v[0] = inside.left();
    p.v[1] = inside.top();
    p.v[2] = inside.left() + inside.width();
    p.v[3] = inside.top() + inside.height();
    char text[160];
    std::snprintf(text, sizeof text, "%d,%d,%d,%d,%d,%d,%d,%d,%d", p.v[0], p.v[1], p.v[2], p.v[3],
                  p.v[4], p.v[5], p.v[6], p.v[7], p.v[8]);
    SetViewPlacement(viewId, text);
    return 1;
}

int CVornAPLDoc::SaveViewShowStates() {
    SelectProfile();
    for (const ViewKey& k : kViewKeys)
        CProfileIO::WriteInt(kShowStateSection, k.key, IsViewVisible(k.viewId));
    return 1;
}

int CVornAPLDoc::ReadViewPlacements() {
    SelectProfile();
    for (const ViewKey& k : kViewKeys) {
        std::string text;
        if (CProfileIO::ReadString(kPositionSection, k.key, text)) SetViewPlacement(k.viewId, text);
    }
    return 1;
}

int CVornAPLDoc::WriteViewPlacements() {
    SelectProfile();
    for (const ViewKey& k : kViewKeys)
        CProfileIO::WriteString(kPositionSection, k.key, GetViewPlacement(k.viewId));
    return 1;
}

int CVornAPLDoc::RestoreViews() {
    SelectProfile();
    int shown[6] = {};
    for (int i = 0; i < 6; ++i) CProfileIO::ReadInt(kShowStateSection, kViewKeys[i].key, shown[i]);
    const int mode = AppSettings().GetScanningMode();
    for (int i = 0; i < 6; ++i) {
        if (shown[i] == 0 || kViewKeys[i].skippedInMode == mode) continue;
        OpenView(kViewKeys[i].viewId);
    }
    return 1;
}

void CVornAPLDoc::CloseViewFrames() {
    const std::vector<CView*> views = GetViews();
    for (CView* view : views) {
        // A view that an earlier frame took along is gone from the list.
        const auto& now = GetViews();
        if (std::find(now.begin(), now.end(), view) == now.end()) continue;
        if (QMdiSubWindow* frame = CMultiDocTemplate::FrameOfView(view)) delete frame;
        else RemoveView(view);
    }
}
