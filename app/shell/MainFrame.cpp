/*
 * Builds the main window and routes its commands: menus, toolbars, accelerators, a status bar of
 * sixteen panes and seven control bars around the MDI area. The commands' actions carry their id
 * and end in OnCommand, and ExecuteCommand offers the id to the active view, the document, the
 * frame and the application in turn. UpdateCommandUI asks the same route for the enabled and
 * checked states, after commands, before a popup opens and on a timer. Create has a fixed order:
 * the bars must exist before MapFrameCommands captures them, and the temperature thread starts
 * last.
 */
#include "MainFrame.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPageSetupDialog>
#include <QPointer>
#include <QPrinter>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include <algorithm>
#include <cstdio>

#include "AppIcons.h"
#include "CameraTypeGroups.h"
#include "ClockTiming.h"
#include "ConnectDialog.h"
#include "CoolingCtlDocWin.h"
#include "CustomCmdDialog.h"
#include "DialogSupport.h"
#include "DialogService.h"
#include "ExposurOptDocWin.h"
#include "GainOffsetCtlDocWin.h"
#include "MeasureCtlDocWin.h"
#include "MeasFormView.h"
#include "MenuData.h"
#include "MessageService.h"
#include "OutPulseCtlDocWin.h"
#include "PasswordDialog.h"
#include "ProgressBar.h"
#include "SaveFileInfoDlg.h"
#include "Resource.h"
#include "SensorCtlDocWin.h"
#include "SpinEdit.h"
#include "StringTable.h"
#include "SystemGainDlg.h"
#include "TimeAcqrDlg.h"
#include "VornAPLApp.h"
#include "VornUSBDrv.h"

namespace {

QString Text(unsigned id) { return QString::fromStdString(vornres::LoadString(id)); }

// A status pane: a text, or an icon drawn as it is whatever the pane's state (a pane whose
// text is disabled still shows its icon in colour, as the status bar control draws icons).
class CStatusPane final : public QLabel {
public:
    explicit CStatusPane(QWidget* parent) : QLabel(parent) {}
    // A null pixmap switches the pane back to its text, since paintEvent tests for exactly that.
    void SetIcon(const QPixmap& icon) {
        m_icon = icon;
        update();
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        if (m_icon.isNull()) {
            QLabel::paintEvent(event);
            return;
        }
        QPainter painter(this);
        // The label's own painting is skipped for an icon, so the frame has to be drawn here.
        drawFrame(&painter);
        const QRect room = contentsRect();
        // The size is taken in logical pixels: a 16 x 16 pixmap with a device pixel ratio of 2
        // takes 8 x 8 here and is centred by that size.
        QRect place(QPoint(0, 0), m_icon.deviceIndependentSize().toSize());
        place.moveCenter(room.center());
        // An icon larger than the pane is cut at the contents instead of covering the frame.
        painter.setClipRect(room);
        painter.drawPixmap(place, m_icon);
    }

private:
    QPixmap m_icon;
};

// The status bar with its panes two pixels apart (Qt's own gap is six), which leaves the message
// pane room for the progress bar at the first-start width. Qt lays the panes out anew when their
// height changes, so the gap is set again after each layout request. When the bar is narrower
// than its panes, they give way by rank (MenuData.h), so the panes shown read whole.
class CStatusBar final : public QStatusBar {
public:
    static constexpr int kPaneGap = 2;
    // The room Qt's layout of the bar keeps at its two ends.
    static constexpr int kEnds = 4;

    explicit CStatusBar(QWidget* parent) : QStatusBar(parent) {}
    // Rank 0 stays whatever the width; among the others the highest rank is hidden first, and
    // panes of equal rank go together.
    void AddPane(QLabel* pane, int giveWay) { m_panes.push_back({pane, giveWay}); }
    // Shows the panes that fit the bar's width, hides the others.
    void GiveWay() {
        // Adds up the width of all panes, then drops ranks from the highest down until the rest
        // fits. With panes of 100, 50 and 40 pixels and ranks 0, 1 and 2 the need is 4 + 100 + 52
        // + 42 = 198; in a bar of 160, dropping rank 2 leaves 156, so the first two stay.
        int need = kEnds;
        int shown = 0;
        int highest = 0;
        for (const PaneRank& p : m_panes) {
            need += p.pane->minimumWidth() + (shown++ > 0 ? kPaneGap : 0);
            highest = std::max(highest, p.giveWay);
        }
        int hiddenFrom = highest + 1;
        while (need > width() && hiddenFrom > 1) {
            --hiddenFrom;
            for (const PaneRank& p : m_panes)
                if (p.giveWay == hiddenFrom) need -= p.pane->minimumWidth() + kPaneGap;
        }
        for (const PaneRank& p : m_panes) {
            const bool show = p.giveWay == 0 || p.giveWay < hiddenFrom;
            // isHidden() is the pane's own state and holds also before the window is shown, when
            // isVisible() is false for all panes. Calling setVisible only on a change spares
            // needless layout work.
            if (p.pane->isHidden() == show) p.pane->setVisible(show);
        }
    }

protected:
    bool event(QEvent* event) override {
        // The base class goes first because it is what lays the panes out anew; a gap set before
        // it would be lost.
        const bool done = QStatusBar::event(event);
        if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::ChildAdded) SetGap();
        return done;
    }
    void resizeEvent(QResizeEvent* event) override {
        QStatusBar::resizeEvent(event);
        GiveWay();
    }

private:
    struct PaneRank {
        QLabel* pane;
        int giveWay;
    };
    void SetGap() {
        QLayout* outer = layout();
        if (outer == nullptr) return;
        // The panes sit in a horizontal row nested in the bar's outer layout, so the outer items
        // are searched for such rows. The spacing is written only when it differs, so a row
        // already right is not invalidated on each request.
        for (int i = 0; i < outer->count(); ++i)
            if (auto* row = qobject_cast<QHBoxLayout*>(outer->itemAt(i)->layout()))
                if (row->spacing() != kPaneGap) row->setSpacing(kPaneGap);
    }
    std::vector<PaneRank> m_panes;
};

// A pane's width: its widest text in the pane's font, with the frame, the label's indent beside
// a frame (half an x) and as much again of room; an icon pane at least its template width.
int PaneWidth(const QLabel& label, const tagPANE_INFO& pane) {
    const QString widest = QString::fromUtf8(pane.widest);
    // A pane without sample texts is an icon pane and needs no measuring.
    if (widest.isEmpty()) return TemplateX(pane.width);
    const QFontMetrics metrics(label.font());
    int text = 0;
    // The samples are separated by '|' and the widest one counts. With samples of 40 and 62
    // pixels, a frame of 1, no margin and an x of 6, the result is 62 + 2 + 6 = 70, unless the
    // template width is larger.
    for (const QString& sample : widest.split(QLatin1Char('|')))
        text = std::max(text, metrics.horizontalAdvance(sample));
    return std::max(TemplateX(pane.width), text + 2 * (label.frameWidth() + label.margin()) +
                                               metrics.horizontalAdvance(QLatin1Char('x')));
}

}  // namespace

CMainFrame::CMainFrame(CVornAPLApp& app) : m_app(app) {
    setObjectName(QString::number(IDR_MAINFRAME));
    setWindowTitle(Text(IDS_APP_NAME));
    setWindowIcon(vornres::ProgramIcon());
    m_mdi = new QMdiArea(this);
    m_mdi->setObjectName(QStringLiteral("MDIClient"));
    setCentralWidget(m_mdi);
    QObject::connect(m_mdi, &QMdiArea::subWindowActivated, this,
                     [this](QMdiSubWindow* w) { OnSubWindowActivated(w); });
    // Installed on the application, the filter sees key presses before the focused widget does,
    // which the factory mode key needs.
    qApp->installEventFilter(this);
}

CMainFrame::~CMainFrame() {
    // The monitor's worker reads the bars' state: it ends before they go.
    StopTemperatureThread();
    qApp->removeEventFilter(this);
    // The handler is shared by all views and captures this frame, so it must be emptied before the
    // frame is gone.
    CMeasFormView::SetContextMenuHandler({});
    // The MDI client reports its children's deactivation, and the bars their hiding, while the
    // base class destroys them.
    QObject::disconnect(m_mdi, nullptr, this, nullptr);
    // The pointers can still be null here when Create stopped before the control bars were made.
    for (CDialogBar* bar : Bars())
        if (bar != nullptr) QObject::disconnect(bar, nullptr, this, nullptr);
    if (m_idleTimer != nullptr) m_idleTimer->stop();
}

bool CMainFrame::Create() {
    BuildMenus();
    CMeasFormView::SetContextMenuHandler([this](CMeasFormView& view, int menuId, QPoint at) {
        ShowViewContextMenu(view, menuId, at);
    });
    ReadMonitorSettings();
    // A failure ends Create before the timer and the temperature thread start. Further steps rely
    // on these parts: the commands are mapped onto the bars, and the update handlers read them.
    if (!CreateStatusBar() || !CreateToolBars() || !CreateControlBars()) return false;
    MapFrameCommands();
    SetActiveMenu(IDR_MAINFRAME);
    ApplyFactoryMenus();
    m_idleTimer = new QTimer(this);
    // Polling catches changes that no command announces, such as a measurement that ends by itself
    // and so changes what GetMeasureState returns.
    m_idleTimer->setInterval(250);
    QObject::connect(m_idleTimer, &QTimer::timeout, this, [this] { UpdateCommandUI(); });
    m_idleTimer->start();
    UpdateCommandUI();
    StartTemperatureThread();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Menus, toolbars and accelerators

QAction* CMainFrame::NewAction(int id, unsigned textId, QObject* parent, bool factoryOnly) {
    // With textId 0 the command id also serves as the string id. The id stored as the action's
    // data is what Actions, MenuAction and UpdateCommandUI later read.
    auto* action = new QAction(Text(textId != 0 ? textId : static_cast<unsigned>(id)), parent);
    action->setData(id);
    action->setObjectName(QString::number(id));
    // Remembered for ApplyFactoryMenus, which shows or hides the factory-only actions when the
    // mode changes.
    m_actionInfo[action] = {id, factoryOnly};
    QObject::connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
    return action;
}

QMenu* CMainFrame::BuildPopup(const tagMENU_ITEM_INFO& popup, QWidget* parent, int menuId) {
    auto* menu = new QMenu(Text(popup.textId), parent);
    menu->setObjectName(QString::number(popup.textId));
    // The update handlers run before a popup shows.
    QObject::connect(menu, &QMenu::aboutToShow, this, [this] { UpdateCommandUI(); });
    if (popup.textId == IDS_MENU_WINDOW)
        QObject::connect(menu, &QMenu::aboutToShow, this, [this, menu] { UpdateWindowList(menu); });
    for (const auto& item : popup.items) {
        if (item.isPopup) {
            menu->addMenu(BuildPopup(item, menu, menuId));
        } else if (item.id == 0) {
            menu->addSeparator();
        } else if (item.id == ID_FILE_MRU_FILE1) {
            // One item of the menu table becomes a run of actions with consecutive ids.
            // UpdateRecentFileItems relies on that run to find the action of entry i.
            for (int i = 0; i < RECENT_FILE_COUNT; ++i) {
                QAction* a = NewAction(ID_FILE_MRU_FILE1 + i, IDS_MENU_RECENT_FILE, menu, false);
                menu->addAction(a);
                m_menuActions.emplace(ID_FILE_MRU_FILE1 + i, a);
            }
        } else {
            QAction* a = NewAction(item.id, item.textId, menu, item.factoryOnly);
            menu->addAction(a);
            // The same id may be stored several times, once for each menu that offers the command;
            // Actions returns the whole range.
            m_menuActions.emplace(item.id, a);
        }
    }
    return menu;
}

void CMainFrame::UpdateWindowList(QMenu* menu) {
    // The list is rebuilt at each opening. The property marks the entries and the separator added
    // last time, so the fixed items stay. actions() returns a copy, which allows deleting inside
    // the loop.
    for (QAction* a : menu->actions()) {
        if (a->property("windowList").toBool()) {
            menu->removeAction(a);
            delete a;
        }
    }
    // Creation order keeps a window's number steady while the user switches between windows.
    const QList<QMdiSubWindow*> children = m_mdi->subWindowList(QMdiArea::CreationOrder);
    if (children.isEmpty()) return;
    QAction* separator = menu->addSeparator();
    separator->setProperty("windowList", true);
    QMdiSubWindow* active = m_mdi->activeSubWindow();
    int number = 0;
    for (QMdiSubWindow* child : children) {
        ++number;
        QString title = child->windowTitle();
        // A single & in a title would be read as a mnemonic mark and vanish; doubled, it shows as
        // typed.
        title.replace(QLatin1Char('&'), QStringLiteral("&&"));
        // Only 1 to 9 get a mnemonic: "&10" would claim the key 1, which the first window already
        // has.
        const QString text = number <= 9 ? QStringLiteral("&%1 %2").arg(number).arg(title)
                                         : QStringLiteral("%1 %2").arg(number).arg(title);
        // These actions bypass NewAction, so they are not in the command maps, and UpdateCommandUI
        // neither disables nor unchecks them.
        QAction* a = menu->addAction(text);
        a->setProperty("windowList", true);
        a->setData(ID_FIRST_MDICHILD + number - 1);
        a->setCheckable(true);
        a->setChecked(child == active);
        // The window may be destroyed while its entry still exists; the guarded pointer then reads
        // null and the click does nothing.
        QPointer<QMdiSubWindow> target(child);
        QObject::connect(a, &QAction::triggered, this, [this, target] {
            if (target == nullptr) return;
            if (target->isMinimized()) target->showNormal();
            m_mdi->setActiveSubWindow(target);
        });
    }
}

void CMainFrame::BuildMenus() {
    for (int menuId : MenuResourceIds()) {
        const MenuResource* resource = FindMenuResource(menuId);
        // Each menu set is built once, with the frame as parent. SetActiveMenu later swaps sets
        // without creating anything.
        auto& popups = m_menus[menuId];
        for (const auto& popup : *resource) popups.push_back(BuildPopup(popup, this, menuId));
    }
    // The rate pane's menu (236), opened by a right click on the pane.
    m_rateMenu = new QMenu(this);
    m_rateMenu->setObjectName(QString::number(IDR_RATE_MENU));
    for (int id : {ID_RATE_PER_SECOND, ID_RATE_MICROSECONDS}) {
        QAction* a = NewAction(id, 0, m_rateMenu, false);
        m_rateMenu->addAction(a);
        m_menuActions.emplace(id, a);
    }
    for (const auto& acc : MainAccelerators()) {
        // The accelerators have actions of their own, added to the frame, so they work whichever
        // menu set is shown. Being in m_toolActions they are enabled and disabled with the rest,
        // and a disabled action's shortcut does not fire.
        QAction* a = NewAction(acc.id, 0, this, false);
        a->setShortcut(QKeySequence(acc.key | acc.modifiers));
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
        m_toolActions.push_back(a);
    }
}

void CMainFrame::SetActiveMenu(int menuId) {
    auto it = m_menus.find(menuId);
    // An id without a built menu set leaves the present menu bar as it is.
    if (it == m_menus.end()) return;
    m_activeMenu = menuId;
    QMenuBar* bar = menuBar();
    // Clearing only takes the popups off the bar; the frame owns them, so they can be added again
    // later.
    bar->clear();
    for (QMenu* popup : it->second) bar->addMenu(popup);
    UpdateRecentFileItems();
}

std::vector<QAction*> CMainFrame::Actions(int id) const {
    std::vector<QAction*> out;
    auto range = m_menuActions.equal_range(id);
    for (auto it = range.first; it != range.second; ++it) out.push_back(it->second);
    for (QAction* a : m_toolActions)
        if (a->data().toInt() == id) out.push_back(a);
    return out;
}

// Looks through the active menu set alone, submenus included, and returns the first hit, whereas
// Actions covers all sets, toolbars and accelerators.
QAction* CMainFrame::MenuAction(int id) const {
    auto popups = m_menus.find(m_activeMenu);
    if (popups == m_menus.end()) return nullptr;
    // A std::function is used because the lambda calls itself for submenus, which a plain auto
    // lambda could not do by its own name.
    std::function<QAction*(QMenu*)> find = [&](QMenu* menu) -> QAction* {
        for (QAction* a : menu->actions()) {
            if (a->menu() != nullptr) {
                if (QAction* hit = find(a->menu())) return hit;
            } else if (!a->isSeparator() && a->data().toInt() == id) {
                return a;
            }
        }
        return nullptr;
    };
    for (QMenu* popup : popups->second)
        if (QAction* hit = find(popup)) return hit;
    return nullptr;
}

void CMainFrame::UpdateRecentFileItems() {
    const auto& entries = m_app.RecentFiles().Entries();
    for (int i = 0; i < RECENT_FILE_COUNT; ++i) {
        for (QAction* a : Actions(ID_FILE_MRU_FILE1 + i)) {
            // With no entries the first item stays visible with its placeholder text and the
            // others are hidden. With two entries, items 0 and 1 read "&1 path" and "&2 path" and
            // the rest are hidden.
            if (entries.empty() && i == 0) {
                a->setText(Text(IDS_MENU_RECENT_FILE));
                a->setVisible(true);
            } else if (i < static_cast<int>(entries.size())) {
                QString path = QString::fromStdString(entries[i]);
                path.replace(QLatin1Char('&'), QStringLiteral("&&"));
                a->setText(QStringLiteral("&%1 %2").arg(i + 1).arg(path));
                a->setVisible(true);
            } else {
                a->setVisible(false);
            }
        }
    }
}

std::vector<CCmdTarget*> CMainFrame::CommandRoute() {
    // The order is the priority: the active view can take a command before the document, the frame
    // and the application. The route is made anew for each use, since the pointers hold only as
    // long as the windows and documents do.
    std::vector<CCmdTarget*> route;
    if (QMdiSubWindow* child = m_mdi->activeSubWindow()) {
        // A child whose widget is no command target is simply left out of the route.
        if (auto* view = dynamic_cast<CCmdTarget*>(child->widget())) route.push_back(view);
    }
    if (m_documentTarget) {
        if (CCmdTarget* doc = m_documentTarget()) route.push_back(doc);
    }
    route.push_back(this);
    route.push_back(&m_app);
    return route;
}

CCmdUI CMainFrame::CommandState(int id) {
    const auto route = CommandRoute();
    CCmdUI ui(id);
    for (CCmdTarget* target : route)
        if (target->OnUpdateCmdMsg(ui)) break;
    if (!ui.m_enableSet) {
        // Without an update handler that decides, a command is enabled when someone handles it.
        bool handled = false;
        // ID_SAVE_FILE_INFO, for instance, has a handler in the frame but no rule there; unless
        // another target decides, it is enabled because the frame has the command.
        for (CCmdTarget* target : route) handled = handled || target->HasCommand(id);
        ui.m_enabled = handled;
    }
    return ui;
}

void CMainFrame::UpdateCommandUI() {
    UpdateRecentFileItems();
    // Menus, toolbars and accelerators share ids, so each state is worked out once per pass and
    // reused for the other actions of that id.
    std::map<int, CCmdUI> states;
    auto apply = [&](QAction* a) {
        const int id = a->data().toInt();
        auto it = states.find(id);
        if (it == states.end()) it = states.emplace(id, CommandState(id)).first;
        const CCmdUI& ui = it->second;
        a->setEnabled(ui.m_enabled);
        // An action becomes checkable only when a handler sets a check, so ordinary commands get
        // no check mark.
        if (ui.m_checkSet) {
            a->setCheckable(true);
            a->setChecked(ui.m_checked != 0);
        }
    };
    for (auto& [id, action] : m_menuActions) apply(action);
    for (QAction* a : m_toolActions) apply(a);
    // The "Monitor Mode" popup is usable with its Data Skipping Mode item.
    const bool monitorModes = CommandState(ID_DATA_SKIPPING_MODE).m_enabled;
    // The popup is found by the object name BuildPopup gave it, in each menu set that has one.
    for (QMenu* popup : findChildren<QMenu*>(QString::number(IDS_MENU_MONITOR_MODE)))
        popup->menuAction()->setEnabled(monitorModes);
}

bool CMainFrame::TakeOpenEdits() {
    // The frame is not the only place for an open edit: visible top-level windows are searched as
    // well.
    std::vector<QWidget*> roots{this};
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != this && w->isVisible()) roots.push_back(w);
    return TakeOpenSpinEdits(roots);
}

bool CMainFrame::ExecuteCommand(int id) {
    // The state is asked again here because an action may still look enabled from the last update,
    // up to a timer interval ago.
    if (!CommandState(id).m_enabled) return false;
    // A command that reads settings runs with what the fields show: a value typed and not yet
    // confirmed is taken first, and a refused one ends the command. What was taken may change
    // the command's state (a new frame count, a setting sent). Every other command (Stop, the
    // windows' commands) runs at once and leaves the typing as it is.
    if (CommandReadsSettings(id)) {
        if (!TakeOpenEdits()) return false;
        if (!CommandState(id).m_enabled) return false;
    }
    // The route is built after the edits were taken. The loop ends with the first target that
    // handles the id, so a command that closes its own view leaves no later step using the old
    // route.
    for (CCmdTarget* target : CommandRoute()) {
        if (target->OnCmdMsg(id)) {
            UpdateCommandUI();
            return true;
        }
    }
    return false;
}

void CMainFrame::OnCommand(int id) {
    // A checkable item toggles its own check when triggered; the update handler decides it.
    ExecuteCommand(id);
    // Needed even though ExecuteCommand updates after success: a refused command returns before
    // that and would leave the toggled check standing.
    UpdateCommandUI();
}

// ---------------------------------------------------------------------------------------------
// Status bar, toolbars and control bars

bool CMainFrame::CreateStatusBar() {
    auto* bar = new CStatusBar(this);
    bar->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);  // as the frame's own
    setStatusBar(bar);
    bar->setObjectName(QString::number(ID_VIEW_STATUS_BAR));
    bar->setFont(QApplication::font());
    bar->setSizeGripEnabled(false);
    for (const auto& pane : StatusPanes()) {
        auto* label = new CStatusPane(bar);
        label->setObjectName(QString::number(pane.id));
        label->setFrameShape((pane.style & PANE_NOBORDERS) ? QFrame::NoFrame : QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        label->setEnabled((pane.style & PANE_DISABLED) == 0);
        // The stretching pane takes the width left over and therefore gets only a minimum; the
        // other panes are fixed at their measured width and sit on the permanent side.
        if (pane.style & PANE_STRETCH) {
            // The message pane keeps room for the progress bar's label and some of the bar.
            const QFontMetrics metrics(label->font());
            label->setMinimumWidth(metrics.horizontalAdvance(QStringLiteral(" 99 / 99    ")) +
                                   2 * metrics.horizontalAdvance(QLatin1Char('x')));
            bar->addWidget(label, 1);
        } else {
            label->setFixedWidth(PaneWidth(*label, pane));
            bar->addPermanentWidget(label);
        }
        bar->AddPane(label, pane.giveWay);
        m_panes.push_back(label);
        // The position in the table is the pane's index from here on, and the pane id is also the
        // string id of its first text; the separator pane starts with the ready text instead.
        SetPaneText(static_cast<int>(m_panes.size()) - 1,
                    vornres::LoadString(pane.id == ID_SEPARATOR ? IDS_READY
                                                                : static_cast<unsigned>(pane.id)));
    }
    bar->GiveWay();
    // Panes are addressed by index, so a table of any other length makes Create fail.
    return m_panes.size() == 16;
}

QLabel* CMainFrame::Pane(int index) const {
    return index >= 0 && index < static_cast<int>(m_panes.size()) ? m_panes[index] : nullptr;
}

void CMainFrame::SetPaneText(int index, const std::string& text) {
    QLabel* label = Pane(index);
    if (label == nullptr) return;
    Qt::Alignment align = Qt::AlignLeft;
    std::size_t skip = 0;
    // Leading tabs give the alignment: "\t\t12" shows 12 at the right, "\t12" centres it, and text
    // without a tab starts at the left. The two-tab test must come first, since such a text also
    // starts with one tab.
    if (text.rfind("\t\t", 0) == 0) {
        align = Qt::AlignRight;
        skip = 2;
    } else if (text.rfind('\t', 0) == 0) {
        align = Qt::AlignHCenter;
        skip = 1;
    }
    // The text is kept with its tabs, so GetPaneText returns what was set and SetPaneIcon can
    // restore text and alignment.
    label->setProperty("paneText", QString::fromStdString(text));
    label->setAlignment(align | Qt::AlignVCenter);
    label->setText(QString::fromStdString(text.substr(skip)).remove(QLatin1Char('\t')));
}

std::string CMainFrame::GetPaneText(int index) const {
    QLabel* label = Pane(index);
    return label ? label->property("paneText").toString().toStdString() : std::string();
}

void CMainFrame::SetPaneIcon(int index, int iconId) {
    auto* pane = dynamic_cast<CStatusPane*>(Pane(index));
    if (pane == nullptr) return;
    pane->setProperty("iconId", iconId);
    if (iconId == 0) {
        pane->SetIcon(QPixmap());
        // Setting an icon emptied the label but not the stored text, so removing the icon writes
        // that text back. A text set while an icon shows is stored the same way and appears once
        // the icon goes.
        SetPaneText(index, GetPaneText(index));
        return;
    }
    // A small coloured mark stands for the icon resource; the pane shows no text beside it.
    QPixmap mark(8, 8);
    // The hue is derived from the id, so different icons mostly differ in colour: id 10 gives 470
    // % 360 = 110.
    mark.fill(QColor::fromHsv((iconId * 47) % 360, 200, 220));
    pane->setText(QString());
    pane->SetIcon(mark);
}

int CMainFrame::GetPaneIcon(int index) const {
    QLabel* label = Pane(index);
    return label ? label->property("iconId").toInt() : 0;
}

bool CMainFrame::CreateToolBars() {
    auto make = [this](int id, const QString& title) {
        auto* bar = new QToolBar(title, this);
        bar->setObjectName(QString::number(id));
        bar->setMovable(true);
        bar->setFloatable(true);
        bar->setAllowedAreas(Qt::AllToolBarAreas);
        bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
        for (int button : ToolbarButtons(id)) {
            // A 0 in the button list is a separator.
            if (button == 0) {
                bar->addSeparator();
                continue;
            }
            QAction* a = NewAction(button, 0, bar, false);
            // A picture on the button; its words as tooltip and as fly-by help.
            const QString words =
                a->text().section(QLatin1Char('\t'), 0, 0).remove(QLatin1Char('&'));
            // The words are the menu text up to the tab, without mnemonic marks: "&Stop\tF6" would
            // become "Stop".
            a->setToolTip(words);
            a->setStatusTip(words);
            const tagBUTTON_ICON_INFO icon = ButtonIcon(button);
            if (icon.svgName != nullptr)
                a->setIcon(vornres::ThemeOrSvgIcon(QString::fromUtf8(icon.themeName),
                                                   QString::fromUtf8(icon.svgName)));
            bar->addAction(a);
            // Listed here, the button takes part in UpdateCommandUI and is found by Actions.
            m_toolActions.push_back(a);
        }
        addToolBar(Qt::TopToolBarArea, bar);
        return bar;
    };
    m_standardBar = make(IDR_MAINFRAME, QStringLiteral("Standard"));
    m_measureBar = make(IDR_MEASURE_TOOLBAR, QStringLiteral("Measure"));
    return m_standardBar != nullptr && m_measureBar != nullptr;
}

bool CMainFrame::CreateControlBars() {
    // Creation order: console, Gain & Offset, Exposure Timebase, Measurement Control, Cooling
    // Control, Pulse Out, Sensor Control; all on the right side, each below the one before.
    m_wndConsoleBar = new CCustomCmdDialog(this);
    m_wndGainOffsetBar = new CGainOffsetCtlDocWin(this);
    m_wndExposureBar = new CExposurOptDocWin(this);
    m_wndMeasureBar = new CMeasureCtlDocWin(this);
    m_wndCoolingBar = new CCoolingCtlDocWin(this);
    m_wndPulseOutBar = new COutPulseCtlDocWin(this);
    m_wndSensorBar = new CSensorCtlDocWin(this);
    for (CDialogBar* bar : std::initializer_list<CDialogBar*>{
             m_wndConsoleBar, m_wndGainOffsetBar, m_wndExposureBar, m_wndMeasureBar,
             m_wndCoolingBar, m_wndPulseOutBar, m_wndSensorBar})
        addDockWidget(Qt::RightDockWidgetArea, bar, Qt::Vertical);
    // The column at the right is not tall enough for every bar whole at the first-start size:
    // the two less used bars start floating and hidden (the View menu shows them).
    for (CDialogBar* bar :
         {static_cast<CDialogBar*>(m_wndPulseOutBar), static_cast<CDialogBar*>(m_wndSensorBar)}) {
        bar->setFloating(true);
        bar->hide();
    }
    m_wndConsoleBar->hide();
    // Connected after the initial placing, so the set-up above requests no fit through these
    // signals.
    for (CDialogBar* bar : Bars()) {
        QObject::connect(bar, &QDockWidget::visibilityChanged, this, [this] { ScheduleBarFit(); });
        QObject::connect(bar, &QDockWidget::topLevelChanged, this, [this] { ScheduleBarFit(); });
        QObject::connect(bar, &QDockWidget::dockLocationChanged, this,
                         [this] { ScheduleBarFit(); });
    }
    return true;
}

std::vector<CDialogBar*> CMainFrame::Bars() const {
    return {m_wndConsoleBar, m_wndGainOffsetBar, m_wndExposureBar, m_wndMeasureBar,
            m_wndCoolingBar, m_wndPulseOutBar,   m_wndSensorBar};
}

void CMainFrame::ScheduleBarFit() {
    // One move of a bar can raise several of these signals. The flag folds them into one fit, and
    // the zero timer runs it after the current event, when the docking has settled.
    if (m_barFitPending) return;
    m_barFitPending = true;
    QTimer::singleShot(0, this, [this] { FitBarsToScreen(); });
}

void CMainFrame::FitBarsToScreen() {
    // Cleared first, so that a change caused by the fit itself can schedule another one.
    m_barFitPending = false;
    const auto bars = Bars();
    // Docked, shown bars are first set not to scroll, so that the height measured below is what
    // they need whole. Floating and hidden bars are not part of that column.
    for (CDialogBar* bar : bars) bar->SetScrolls(bar->isFloating() || bar->isHidden());
    QLayout* frameLayout = layout();
    if (frameLayout == nullptr) return;
    // The layout caches its minimum size; without this the old bar settings would be measured.
    frameLayout->invalidate();
    const QScreen* shownOn = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
    if (shownOn == nullptr) return;
    // The title bar and borders count as well. A minimum of 1040 with 37 of decoration is 1077,
    // which does not fit an available height of 1050, so all bars are made to scroll.
    const int decoration = frameGeometry().height() - geometry().height();
    if (frameLayout->minimumSize().height() + decoration > shownOn->availableGeometry().height()) {
        for (CDialogBar* bar : bars) bar->SetScrolls(true);
        frameLayout->invalidate();
    }
}

void CMainFrame::ToggleBar(QWidget* bar) { bar->setVisible(bar->isHidden()); }

void CMainFrame::MapBarItem(int id, QWidget* bar) {
    // Both handlers capture the pointer by value, so the bar must exist when it is mapped and live
    // as long as the frame. The check mark reads the bar itself and so stays right when the bar is
    // closed by its own button.
    MapCommand(id, [this, bar] { ToggleBar(bar); });
    MapUpdate(id, [bar](CCmdUI& ui) {
        ui.Enable(true);
        ui.SetCheck(bar->isHidden() ? 0 : 1);
    });
}

// ---------------------------------------------------------------------------------------------
// Commands of the frame and their enabling rules

void CMainFrame::MapFrameCommands() {
    CVornAPLApp& app = m_app;
    CVornDevice& dev = app.GetDevice();
    // These conditions are small functions, so they are evaluated at each state request and not
    // once at mapping. The rules below capture copies of them.
    auto connected = [] { return CVornAPLApp::IsConnected() != 0; };
    auto idle = [&dev] { return dev.GetMeasureState() == 0; };
    auto document = [&app] { return app.HasDocument() != 0; };
    auto acquiring = [&app] { return app.IsDocumentAcquiring() != 0; };
    auto rule = [this](int id, std::function<bool()> enabled) {
        // Covers commands that are only enabled or disabled; those that also show a check call
        // MapUpdate themselves.
        MapUpdate(id, [enabled](CCmdUI& ui) { ui.Enable(enabled()); });
    };
    auto noop = [] {};

    // New needs a connection and an idle camera: its Close deletes the document whose frame
    // callbacks would still run during a measurement.
    MapCommand(ID_FILE_NEW, [&app] { app.OnFileNew(); });
    rule(ID_FILE_NEW, [=] { return connected() && idle(); });

    MapCommand(ID_CONNECTION, [this] { OnConnection(); });
    rule(ID_CONNECTION, idle);
    MapCommand(ID_CAMERA_SETUP, [this] { OnCameraSetup(); });
    rule(ID_CAMERA_SETUP, connected);
    MapCommand(ID_CAMERA_PARAM_LOAD, [this] { OnCameraParamLoad(); });
    MapCommand(ID_CAMERA_PARAM_SAVE, [this] { OnCameraParamSave(); });
    for (int id : {ID_CAMERA_PARAM_LOAD, ID_CAMERA_PARAM_SAVE}) {
        rule(id, [=, &app, &dev] {
            return connected() &&
                   app.GetPermission(PERM_CAMERA_PARAM_MENU, dev.GetMeasureState(), 0) == 1;
        });
    }
    MapCommand(ID_CAMERA_COMMAND, [this] { m_wndConsoleBar->ActivateCommandLine(); });
    MapCommand(ID_FACTORY_SETUP1, [this] { OnFactorySetup1(); });
    MapCommand(ID_FACTORY_SETUP2, [this] { OnFactorySetup2(); });
    for (int id : {ID_FACTORY_SETUP1, ID_FACTORY_SETUP2}) rule(id, connected);
    MapCommand(ID_FACTORY_SETUP3, [this] { OnFactorySetup3(); });
    rule(ID_FACTORY_SETUP3,
         [=, &dev] { return connected() && HasCoolingSwitch(dev.GetCameraType()); });
    MapCommand(ID_RESTRICTION_SETUP, [this] { OnRestrictionSetup(); });
    rule(ID_RESTRICTION_SETUP,
         [=, &dev] { return connected() && !IsRateType(dev.GetCameraType()); });
    MapCommand(ID_SYSTEM_GAIN, [this] { OnSystemGain(); });
    rule(ID_SYSTEM_GAIN, [=, &dev] {
        return connected() && idle() && document() && !acquiring() &&
               !IsRateType(dev.GetCameraType());
    });
    MapCommand(ID_TIMER_ACQUIRE, [this] { OnTimerAcquire(); });
    rule(ID_TIMER_ACQUIRE, document);
    MapCommand(ID_SAVE_FILE_INFO, [this] { OnSaveFileInfo(); });

    // Scanning and monitor modes.
    auto scanning = [=, &app, &dev] {
        // Both scanning commands share this condition. Their check marks do not depend on it, so
        // the current mode stays marked while the items are disabled during a measurement.
        return connected() && document() && app.PartNumberFlag() == 0 && idle() &&
               HasScanningModes(dev.GetCameraType());
    };
    MapCommand(ID_LINE_SCANNING_MODE, [this] { OnLineScanningMode(); });
    MapUpdate(ID_LINE_SCANNING_MODE, [=, &app](CCmdUI& ui) {
        ui.Enable(scanning());
        ui.SetCheck(app.MeasureMode() == 1);
    });
    MapCommand(ID_AREA_SCANNING_MODE, [this] { OnAreaScanningMode(); });
    MapUpdate(ID_AREA_SCANNING_MODE, [=, &app](CCmdUI& ui) {
        ui.Enable(scanning());
        ui.SetCheck(app.MeasureMode() == 2);
    });
    auto skipping = [=, &dev] { return connected() && HasMonitorDataModes(dev.GetCameraType()); };
    MapCommand(ID_DATA_SKIPPING_MODE, [this] { OnDataSkippingMode(); });
    MapUpdate(ID_DATA_SKIPPING_MODE, [=, &app](CCmdUI& ui) {
        ui.Enable(skipping());
        ui.SetCheck(app.MonitorType() == 0);
    });
    MapCommand(ID_CONTINUOUS_DATA_MODE, [this] { OnContinuousDataMode(); });
    MapUpdate(ID_CONTINUOUS_DATA_MODE, [=, &app, &dev](CCmdUI& ui) {
        // On device type 3 the camera must also offer more than one storage line: with 1 line the
        // item is disabled, with 2 it is enabled. Other connections need only the shared
        // condition.
        ui.Enable(skipping() && (VornGetDeviceTypeID() != 3 || dev.GetMaxStorageLines() > 1));
        ui.SetCheck(app.MonitorType() == 1);
    });

    // Measurement.
    MapCommand(ID_ACQUIRE, [this] { OnAcquire(); });
    MapCommand(ID_MONITOR, [this] { OnMonitor(); });
    for (int id : {ID_ACQUIRE, ID_MONITOR}) {
        // Starting needs both the camera idle and the document not acquiring, and Stop needs the
        // reverse of both. While the two disagree, as when the camera is idle but the document
        // still acquires, neither is enabled.
        rule(id, [=] { return connected() && idle() && document() && !acquiring(); });
    }
    MapCommand(ID_STOP, [this] { OnStop(); });
    rule(ID_STOP, [=] { return connected() && !idle() && document() && acquiring(); });

    // View kinds.
    struct ViewCommand {
        int id;
        int viewId;
        int mode;        // 0 any, 1 line, 2 area
        int profileBit;  // shown after opening
    };
    for (const ViewCommand& v :
         {ViewCommand{ID_VIEW_IMAGE, 145, 2, 0}, ViewCommand{ID_VIEW_SINGLE_LINE, 147, 1, 0},
          ViewCommand{ID_VIEW_MULTI_LINE, 146, 1, 0}, ViewCommand{ID_VIEW_MULTI_X, 210, 2, 1},
          ViewCommand{ID_VIEW_MULTI_Y, 211, 2, 2}, ViewCommand{ID_VIEW_SPREADSHEET, 148, 0, 0}}) {
        // The entry is captured by copy, because the list it comes from ends with this statement.
        MapCommand(v.id, [&app, v] { app.OpenViewOfCurrent(v.viewId, v.profileBit); });
        // Image, for example, needs measure mode 2 and Single Line mode 1, while Spreadsheet with
        // mode 0 is open to any document.
        rule(v.id,
             [=, &app] { return document() && (v.mode == 0 || app.MeasureMode() == v.mode); });
    }

    // Bars.
    MapBarItem(ID_VIEW_MEASURE_BAR, m_wndMeasureBar);
    MapBarItem(ID_VIEW_GAIN_OFFSET_BAR, m_wndGainOffsetBar);
    MapBarItem(ID_VIEW_EXPOSURE_BAR, m_wndExposureBar);
    MapBarItem(ID_VIEW_COOLING_BAR, m_wndCoolingBar);
    MapBarItem(ID_VIEW_PULSE_OUT_BAR, m_wndPulseOutBar);
    MapBarItem(ID_VIEW_SENSOR_BAR, m_wndSensorBar);
    MapBarItem(ID_VIEW_CONSOLE, m_wndConsoleBar);
    MapBarItem(ID_VIEW_STANDARD_TOOLBAR, m_standardBar);
    MapBarItem(ID_VIEW_MEASURE_TOOLBAR, m_measureBar);
    MapBarItem(ID_VIEW_STATUS_BAR, statusBar());

    MapCommand(ID_WINDOW_TILE_HORZ, [this] { OnTile(); });
    for (int id : {ID_RATE_PER_SECOND, ID_RATE_MICROSECONDS}) {
        const int unit = id == ID_RATE_PER_SECOND ? 0 : 1;
        MapCommand(id, [this, unit] {
            // The pane is cleared with the change, so a figure computed in the former unit does
            // not stay on show under the new one.
            m_paneValues.SetRateUnit(unit);
            ClearRatePane();
        });
        MapUpdate(id, [=, this](CCmdUI& ui) {
            ui.Enable(document());
            ui.SetCheck(m_paneValues.RateUnit() == unit);
        });
    }
    // Next and previous pane: nothing to move between without split windows.
    MapCommand(ID_NEXT_PANE, noop);
    MapCommand(ID_PREV_PANE, noop);
    MapCommand(ID_FILE_PRINT_SETUP, [this] { OnPrintSetup(); });
    MapCommand(ID_APP_EXIT, [this] { close(); });
}

void CMainFrame::OnPrintSetup() {
    // The printer is created at first use and then kept, so the page settings last from one
    // opening to the next.
    if (!m_printer) m_printer = std::make_unique<QPrinter>();
    QPageSetupDialog dialog(m_printer.get(), this);
    dialog.setObjectName(QString::number(ID_FILE_PRINT_SETUP));
    RunModal(dialog);
}

// ---------------------------------------------------------------------------------------------
// Factory mode

bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
    // Only key presses to widgets matter: the calls that workers post to the application object
    // pass unread.
    if (watched->isWidgetType() && event->type() == QEvent::KeyPress && !m_inFactoryToggle) {
        auto* key = static_cast<QKeyEvent*>(event);
        const auto mods = key->modifiers();
        auto* widget = qobject_cast<QWidget*>(watched);
        // isAncestorOf stops at window borders, so the keys count in the frame and the widgets
        // inside it, but not in a dialog or a floating bar.
        if (key->key() == Qt::Key_S && (mods & Qt::ControlModifier) && (mods & Qt::ShiftModifier) &&
            widget != nullptr && (widget == this || isAncestorOf(widget))) {
            ToggleFactoryMode();
            return true;  // the key is consumed
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void CMainFrame::ToggleFactoryMode() {
    // The message box and the password dialog run their own event loops, through which the filter
    // is still called; the flag keeps the same keys from starting a second toggle.
    m_inFactoryToggle = true;
    if (m_app.FactoryMode() != 0) {
        if (AppMessageBox(vornres::LoadString(IDS_REMOVE_FACTORY_MODE),
                          MB_OKCANCEL | MB_ICONQUESTION) == IDOK)
            m_app.SetFactoryMode(0);
    } else {
        CPasswordDialog dialog(CVornAPLApp::GetAccessCode(), this);
        // Cancelling leaves the mode as it was. The refresh below runs in either case and then
        // works with the unchanged mode.
        if (RunModal(dialog) == QDialog::Accepted) m_app.SetFactoryMode(1);
    }
    CVornDevice& dev = m_app.GetDevice();
    // The list, the bars and the menus depend on the mode, so all are brought in line here. The
    // sensor bar is refreshed only when the device has a sensor list.
    dev.BuildHistoryExcludeList(m_app.FactoryMode());
    if (dev.HasSensorList() == 1) m_wndSensorBar->Refresh();
    m_wndExposureBar->Refresh();
    ApplyFactoryMenus();
    UpdateCommandUI();
    m_inFactoryToggle = false;
}

void CMainFrame::ApplyFactoryMenus() {
    const bool on = m_app.FactoryMode() != 0;
    for (auto& [action, info] : m_actionInfo)
        if (info.factoryOnly) action->setVisible(on);
}

// ---------------------------------------------------------------------------------------------
// Windows

void CMainFrame::OnSubWindowActivated(QMdiSubWindow* window) {
    int menuId = IDR_MAINFRAME;
    if (window != nullptr) {
        // A window without the property gives 0. An id for which no menu resource exists falls
        // back to the main menu set.
        const int id = window->property("menuId").toInt();
        if (FindMenuResource(id) != nullptr) menuId = id;
    } else if (!m_mdi->subWindowList().isEmpty()) {
        return;  // focus moved out of the MDI client; the menu stays
    }
    // The menu bar is rebuilt only for a different set, so switching between windows of the same
    // kind leaves it alone.
    if (menuId != m_activeMenu) SetActiveMenu(menuId);
    UpdateCommandUI();
}

void CMainFrame::OnTile() {
    // The active child at the top, then the others from the longest inactive on.
    QList<QMdiSubWindow*> children = m_mdi->subWindowList(QMdiArea::ActivationHistoryOrder);
    if (children.isEmpty()) return;
    QMdiSubWindow* active = m_mdi->activeSubWindow();
    if (active != nullptr && children.removeOne(active)) children.prepend(active);
    else active = nullptr;
    const QSize client = m_mdi->viewport()->size();
    // Whole-number division leaves a few pixels free at the bottom: 600 for 7 windows gives 85
    // each and 5 left over. The early return above keeps the divisor from being zero.
    const int height = client.height() / static_cast<int>(children.size());
    int top = 0;
    for (QMdiSubWindow* child : children) {
        // Minimized and maximized windows return to normal first, so that the geometry set next is
        // the one they show.
        if (child->isMinimized() || child->isMaximized()) child->showNormal();
        child->setGeometry(0, top, client.width(), height);
        top += height;
    }
}

// ---------------------------------------------------------------------------------------------
// Operations for the document, the dialogs and the bars

int CMainFrame::UseFrameTimeout() {
    // The answer depends on the trigger selected in the Exposure bar together with the camera
    // type, so it can change without a new connection.
    const int index = m_wndExposureBar->GetTriggerIndex();
    return UsesFrameTimeout(m_app.GetDevice().GetCameraType(), index) ? 1 : 0;
}

int CMainFrame::UpdateAveraging() {
    // With the flag at 1 the Measure bar is first brought up to date from the camera. The bar's
    // state is then copied to the application, so the value returned matches what the bar holds.
    if (m_measureFlags.AcquireFlag() == 1) m_wndMeasureBar->RefreshFromCamera();
    m_app.SetAveraging(m_wndMeasureBar->IsAveraging());
    return m_app.Averaging();
}

void CMainFrame::OnSaveFileInfo() {
    // A document that no view shows; the dialog's analysis works on it.
    CVornAPLDoc* doc = m_app.CreateScratchDocument();
    if (doc == nullptr) return;
    {
        // The inner block destroys the dialog before the document it works on is deleted.
        CSaveFileInfoDlg dialog(doc, this);
        RunModal(dialog);
    }
    m_app.DeleteScratchDocument(doc);
}
