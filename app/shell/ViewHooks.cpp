// The shell's side of the measurement views' seams: the context menu, shown by the main frame
// from the view's template menu, and the Camera Setup dialog of the binning commands.
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>

#include "DialogService.h"
#include "DocTemplate.h"
#include "Document.h"
#include "MainFrame.h"
#include "MenuData.h"
#include "Resource.h"
#include "StringTable.h"
#include "UserSetupDialog.h"
#include "VornAPLApp.h"

namespace {

// Copies a popup of the menu resource into `menu`; "&Histogram..." only in factory mode.
void FillPopup(QMenu& menu, const tagMENU_ITEM_INFO& popup, bool factoryMode) {
    for (const auto& item : popup.items) {
        if (item.isPopup) {
            QMenu* sub = menu.addMenu(QString::fromStdString(vornres::LoadString(item.textId)));
            FillPopup(*sub, item, factoryMode);
        } else if (item.id == 0) {
            menu.addSeparator();
        } else if (item.id != ID_HISTOGRAM || factoryMode) {
            const unsigned textId = item.textId != 0 ? item.textId : static_cast<unsigned>(item.id);
            QAction* action = menu.addAction(QString::fromStdString(vornres::LoadString(textId)));
            action->setData(item.id);
            action->setObjectName(QString::number(item.id));
        }
    }
}

}  // namespace

void CMainFrame::ShowViewContextMenu(QWidget& view, int menuId, const QPoint& at) {
    const MenuResource* resource = FindMenuResource(menuId);
    if (resource == nullptr || resource->size() < 4 || !(*resource)[3].isPopup) return;
    // The view's frame becomes the active child, so its commands route to it.
    auto* asView = dynamic_cast<CView*>(&view);
    if (QMdiSubWindow* frame = asView != nullptr ? CMultiDocTemplate::FrameOfView(asView) : nullptr)
        if (m_mdi->activeSubWindow() != frame) m_mdi->setActiveSubWindow(frame);
    QMenu menu(this);
    FillPopup(menu, (*resource)[3], m_app.FactoryMode() != 0);
    std::function<void(QMenu&)> applyStates = [&](QMenu& m) {
        for (QAction* action : m.actions()) {
            if (action->menu() != nullptr) {
                applyStates(*action->menu());
                continue;
            }
            if (action->isSeparator()) continue;
            const CCmdUI ui = CommandState(action->data().toInt());
            action->setEnabled(ui.m_enabled);
            if (ui.m_checkSet) {
                action->setCheckable(true);
                action->setChecked(ui.m_checked != 0);
            }
        }
    };
    applyStates(menu);
    QAction* chosen = GetPopupMenuService().Track(menu, at);
    if (chosen != nullptr) OnCommand(chosen->data().toInt());
}

void CVornAPLApp::OpenCameraSetup(int openMode, const int* rawRect) {
    // The sheet reads the camera's settings: values typed into the bars are taken first (the
    // command did so already; a binning dragged in a view comes here directly).
    if (rawRect != nullptr && m_pMainWnd && !m_pMainWnd->TakeOpenEdits()) return;
    tagSETUP_RECT rect;
    if (rawRect != nullptr) {
        rect.left = rawRect[0];
        rect.top = rawRect[1];
        rect.right = rawRect[2];
        rect.bottom = rawRect[3];
    }
    CUserSetupDialog dialog(m_device, openMode, rawRect != nullptr ? &rect : nullptr,
                            m_pMainWnd.get());
    dialog.DoModal();
}
