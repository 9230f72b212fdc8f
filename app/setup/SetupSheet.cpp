#include "SetupSheet.h"

#include <QCursor>

#include "AppServices.h"
#include "SetupDialog.h"
#include "SetupPage.h"

namespace {

// The application's cursor resources.
QCursor CursorOfResource(int id) {
    switch (id) {
    case 185:  // "not available" over a disabled factory page
        return QCursor(Qt::ForbiddenCursor);
    default:
        return QCursor(Qt::ArrowCursor);
    }
}

}  // namespace

CSetupSheet::CSetupSheet(CSetupDialog& dialog) : m_dialog(dialog) {
    setObjectName("sheet");
    connect(this, &QTabWidget::currentChanged, this, [this](int index) { OnCurrentChanged(index); });
}

CSetupSheet::~CSetupSheet() {
    // Pages are the derived sheets' to delete; whatever is left goes with the tab widget.
    m_removing = true;
}

int CSetupSheet::OnPageMessage(unsigned message) { return m_dialog.OnSheetMessage(message); }

void CSetupSheet::CreateSheetWindow() {
    m_created = true;
    OnCurrentChanged(currentIndex());
}

int CSetupSheet::Permission(int row) const {
    return AppServices().GetPermission(row, m_measureState, m_cooling);
}

CSetupPage* CSetupSheet::PageAt(int index) const { return static_cast<CSetupPage*>(widget(index)); }

CSetupPage* CSetupSheet::ActivePage() const {
    return currentIndex() < 0 ? nullptr : PageAt(currentIndex());
}

void CSetupSheet::RemoveAllPages() {
    m_removing = true;
    while (count() > 0) {
        CSetupPage* page = PageAt(0);
        removeTab(0);
        page->setParent(nullptr);
        page->SetSheet(nullptr);
        page->DestroyPageWindow();
    }
    m_removing = false;
}

void CSetupSheet::AddPage(CSetupPage* page) {
    m_removing = true;  // the first page becomes current; its window waits for activation
    page->SetSheet(this);
    addTab(page, page->Caption());
    m_removing = false;
    const int cursor = DisabledPageCursor();
    if (page->m_enabled == 0 && cursor != 0) page->setCursor(CursorOfResource(cursor));
    else page->unsetCursor();
}

void CSetupSheet::ActivateFirstPage() {
    if (count() == 0) return;
    if (currentIndex() != 0) setCurrentIndex(0);
    else OnCurrentChanged(0);
}

bool CSetupSheet::OfferPage(CSetupPage*& page, const std::function<CSetupPage*()>& make,
                            int row) {
    if (page == nullptr) page = make();
    if (page == nullptr) return false;
    if (page->ReadFromCamera() == 0) {
        DeletePage(page);
        return false;
    }
    page->m_enabled = row < 0 ? 1 : Permission(row);
    AddPage(page);
    return true;
}

void CSetupSheet::DeletePage(CSetupPage*& page) {
    if (page == nullptr) return;
    const int index = indexOf(page);
    if (index >= 0) {
        m_removing = true;
        removeTab(index);
        m_removing = false;
    }
    delete page;
    page = nullptr;
}

void CSetupSheet::OnCurrentChanged(int index) {
    if (!m_created || m_removing || index < 0) return;
    PageAt(index)->CreatePageWindow();
}
