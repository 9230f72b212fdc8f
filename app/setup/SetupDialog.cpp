#include "SetupDialog.h"

#include <algorithm>

#include <QAction>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabBar>

#include "DialogService.h"
#include "DialogSupport.h"
#include "MessageService.h"
#include "SetupPage.h"
#include "SetupSheet.h"
#include "SpinEdit.h"
#include "StringTable.h"
#include "VornDevice.h"
#include "plat/win.h"

CSetupDialog::CSetupDialog(CVornDevice& device, int templateId, const QString& caption,
                           QWidget* parent)
    : QDialog(parent), m_device(device) {
    setObjectName(QString::number(templateId));
    setWindowTitle(caption);
    setModal(true);
    m_ok = new QPushButton("OK", this);
    m_ok->setObjectName(QString::number(IDC_OK));
    m_cancel = new QPushButton("Cancel", this);
    m_cancel->setObjectName(QString::number(IDC_CANCEL));
    m_apply = new QPushButton("Apply", this);
    m_apply->setObjectName(QString::number(IDC_APPLY));
    m_apply->setEnabled(false);
    for (QPushButton* b : {m_ok, m_cancel, m_apply}) {
        b->setAutoDefault(false);
        b->resize(DluX(50), DluY(14));
    }
    SetSpinEditPassedKeys(this, SE_PASS_ENTER | SE_PASS_ESC);
    SetSpinEditCancelButton(m_cancel);
    connect(m_ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
    connect(m_apply, &QPushButton::clicked, this, [this] { OnApply(); });
}

CSetupDialog::~CSetupDialog() {
    // The sheet frees its pages; page work on the camera belongs to the close path.
    m_sheet.reset();
}

QAction* CSetupDialog::MenuAction(int id) const {
    if (m_menu == nullptr) return nullptr;
    for (QAction* a : m_menu->actions())
        if (a->data().toInt() == id) return a;
    return nullptr;
}

void CSetupDialog::AddParameterMenu(bool withReset) {
    m_menuBar = new QMenuBar(this);
    m_menu = m_menuBar->addMenu("&Parameter");
    auto add = [this](int id, const char* text) {
        QAction* a = m_menu->addAction(text);
        a->setData(id);
        connect(a, &QAction::triggered, this, [this, id] { OnMenuCommand(id); });
    };
    add(ID_PARAM_LOAD, "&Load (EEPROM->Register)");
    add(ID_PARAM_SAVE, "&Save (Register->EEPROM)");
    if (withReset) add(ID_PARAM_RESET, "&Reset");
    connect(m_menu, &QMenu::aboutToShow, this, [this] { UpdateMenu(); });
}

void CSetupDialog::SetPageFactory(int slot, CSetupSheet::PageFactory factory) {
    m_factories[slot] = std::move(factory);
}

void CSetupDialog::ApplyPageFactories(CSetupSheet& sheet) const {
    for (const auto& [slot, factory] : m_factories) sheet.SetPageFactory(slot, factory);
}

void CSetupDialog::UpdateMenu() {
    if (m_menu != nullptr) UpdateMenuItems();
}

void CSetupDialog::EnableParameterMenu(int row) {
    const bool allowed = m_sheet != nullptr && m_sheet->Permission(row) == 1;
    for (int id : {int(ID_PARAM_LOAD), int(ID_PARAM_SAVE), int(ID_PARAM_RESET)})
        if (QAction* a = MenuAction(id)) a->setEnabled(allowed);
}

void CSetupDialog::LoadCameraRegisters(bool userParameters) {
    if (!m_sheet) return;
    CWaitCursor wait;
    if (m_device.LoadFromEeprom(1) == 0) return;
    if (userParameters) m_device.LoadUserParameters(1);
    m_apply->setEnabled(false);
    m_device.Clock().SleepMs(300);
    RebuildPages();
}

void CSetupDialog::SaveCameraRegisters(bool userParameters) {
    if (!m_sheet) return;
    int result = 0;
    {
        CWaitCursor wait;
        result = m_sheet->ApplyPages();
    }
    if (result != 1) return;
    m_apply->setEnabled(false);
    m_device.SaveToEeprom(1);
    if (userParameters) m_device.SaveUserParameters(1);
}

int CSetupDialog::Create() {
    m_sheet = MakeSheet();
    if (m_sheet) {
        m_sheet->BuildPages();
        if (CreateSheetWindow()) {
            m_sheet->CreateSheetWindow();
            Layout();
            OnInitDone();
            return 1;
        }
    }
    AppMessageBox(vornres::LoadString(IDS_SHEET_FAILED), MB_OK | MB_ICONWARNING);
    if (m_sheet) m_sheet->DeletePages();
    m_sheet.reset();
    return 0;
}

int CSetupDialog::DoModal() {
    if (!Create()) return -1;
    return RunModal(*this);
}

bool CSetupDialog::CreateSheetWindow() {
    m_sheet->setParent(this);
    m_sheet->show();
    return true;
}

void CSetupDialog::Layout() {
    // The sheet at the top left of the client area (below a menu bar), as large as its largest
    // page; the buttons below it at the right, one button height of space under them; the dialog
    // sized around them. A sheet narrower than the three buttons is widened to them.
    const int top = m_menuBar != nullptr ? m_menuBar->sizeHint().height() : 0;
    for (QPushButton* b : {m_ok, m_cancel, m_apply}) b->resize(b->size().expandedTo(b->sizeHint()));
    const int bw = std::max({m_ok->width(), m_cancel->width(), m_apply->width()});
    const int bh = m_ok->height();
    for (QPushButton* b : {m_ok, m_cancel, m_apply}) b->resize(bw, bh);
    m_sheet->FitPages();
    QSize s = m_sheet->sizeHint().expandedTo(m_sheet->minimumSizeHint());
    s.setWidth(std::max(s.width(), 3 * (bw + 3)));
    // Every page's tab in view: the tabs stay in one row, so the sheet is as wide as that row
    // (and the frame the style draws before it).
    s.setWidth(std::max(s.width(), m_sheet->tabBar()->sizeHint().width() + DluX(4)));
    if (m_menuBar != nullptr) s.setWidth(std::max(s.width(), m_menuBar->sizeHint().width()));
    m_sheet->setGeometry(0, top, s.width(), s.height());
    const int w = s.width();
    const int h = s.height();
    m_ok->move(w - 3 * (bw + 3), top + h);
    m_cancel->move(w - 2 * (bw + 3), top + h);
    m_apply->move(w - (bw + 3), top + h);
    setFixedSize(w, top + h + 2 * bh);
    if (m_menuBar != nullptr) m_menuBar->setGeometry(0, 0, w, top);
}

void CSetupDialog::RebuildPages() {
    if (!m_sheet) return;
    m_sheet->DeletePages();
    m_sheet->BuildPages();
    Layout();
}

int CSetupDialog::OnSheetMessage(unsigned message) {
    switch (message) {
        case WM_PAGE_MODIFIED:
            m_apply->setEnabled(true);
            break;
        case WM_PAGE_UNCHANGED:
            m_apply->setEnabled(false);
            break;
        case WM_SETUP_LOCK:
            Lock();
            break;
        case WM_SETUP_UNLOCK:
            Unlock();
            break;
        default:
            break;
    }
    return 0;
}

void CSetupDialog::Lock() {
    if (m_locked) return;
    m_locked = true;
    m_applyWasEnabled = m_apply->isEnabled();
    m_ok->setEnabled(false);
    m_cancel->setEnabled(false);
    m_apply->setEnabled(false);
    setEnabled(false);
}

void CSetupDialog::Unlock() {
    if (!m_locked) return;
    m_locked = false;
    m_ok->setEnabled(true);
    m_cancel->setEnabled(true);
    m_apply->setEnabled(m_applyWasEnabled);
    setEnabled(true);
}

void CSetupDialog::OnOK() {
    if (m_locked || !m_sheet) return;
    int result = 0;
    {
        CWaitCursor wait;
        result = m_sheet->ApplyPages();
    }
    if (result == 1) EndDialog();
}

void CSetupDialog::OnApply() {
    if (m_locked || !m_sheet) return;
    int result = 0;
    {
        CWaitCursor wait;
        result = m_sheet->ApplyPages();
    }
    OnApplyResult(result);
}

void CSetupDialog::OnApplyResult(int result) {
    if (result == 1) m_apply->setEnabled(false);
}

void CSetupDialog::OnCancel() {
    if (m_locked) return;
    EndDialog();
}

void CSetupDialog::EndDialog() { done(EndCode()); }

// Enter and Esc on a page move the focus to the next and the previous control and never end the
// dialog; an open in-place edit ends its typing first (Enter takes the typed value, Esc gives
// it up) and passes the key on, so one press does both. Outside the pages Enter is the focused
// button (OK applies and closes, Cancel closes, Apply applies) and Esc the cancel path, also on
// the sheet's tab bar, which is no page: one Esc there closes the dialog.
void CSetupDialog::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    const bool esc = key == Qt::Key_Escape;
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if ((enter || esc) && mods == Qt::NoModifier) {
        QWidget* focus = focusWidget();
        if (m_sheet && focus != nullptr && m_sheet->isAncestorOf(focus) &&
            !(esc && focus == m_sheet->tabBar())) {
            focusNextPrevChild(enter);
            event->accept();
            return;
        }
        if (enter) {
            auto* button = qobject_cast<QPushButton*>(focus);
            if (button != nullptr && isAncestorOf(button) && button->isVisible() &&
                button->isEnabled())
                button->click();
            event->accept();
            return;
        }
    }
    QDialog::keyPressEvent(event);
}

void CSetupDialog::reject() { OnCancel(); }

void CSetupDialog::accept() { OnOK(); }

void CSetupDialog::closeEvent(QCloseEvent* event) {
    if (m_locked) {
        event->ignore();
        return;
    }
    event->accept();
    done(EndCode());
}
