/*
 * Keeps a setup dialog's pages in numbered slots and shows them as tabs, from reading the camera
 * to writing it. Offer makes a slot's page if there is none, reads it, sets its enabled flag and
 * adds its tab. A page's window is made only when the page is current after CreateSheetWindow.
 * ApplyPages takes the input of the opened pages first and then writes slot by slot.
 * RemoveAllPages only detaches pages, which stay in their slots, while DropPage deletes them;
 * m_removing holds back window creation while tabs change.
 */
#include "SetupSheet.h"

#include <QCursor>

#include "AppServices.h"
#include "DialogSupport.h"
#include "SetupDialog.h"
#include "SetupPage.h"
#include "SheetPageKeys.h"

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

CSetupSheet::CSetupSheet(CSetupDialog& dialog, CVornDevice& device, int slotCount)
    : m_dialog(dialog),
      m_device(device),
      m_pages(static_cast<std::size_t>(slotCount), nullptr),
      m_factories(static_cast<std::size_t>(slotCount)) {
    setObjectName("sheet");
    CSheetPageKeys::Install(this);
    connect(this, &QTabWidget::currentChanged, this,
            [this](int index) { OnCurrentChanged(index); });
}

CSetupSheet::~CSetupSheet() {
    // Pages leave the tabs first and are then deleted through their slots, which also reaches
    // pages that have no tab.
    m_removing = true;
    RemoveAllPages();
    for (CSetupPage*& page : m_pages) {
        delete page;
        page = nullptr;
    }
}

int CSetupSheet::OnPageMessage(unsigned message) { return m_dialog.OnSheetMessage(message); }

void CSetupSheet::CreateSheetWindow() {
    // Tabs added before this point made no page window, so the page that is current now gets its
    // window here.
    m_created = true;
    OnCurrentChanged(currentIndex());
}

void CSetupSheet::FitPages() {
    for (int i = 0; i < count(); ++i) {
        CSetupPage* page = PageAt(i);
        const QRect used = page->childrenRect();
        QSize needed = page->size().expandedTo(page->sizeHint());
        // The right and bottom of a QRect are inclusive, hence the 1: a control ending at pixel
        // 199 needs 200 pixels plus the margin.
        if (!used.isEmpty())
            needed =
                needed.expandedTo(QSize(used.right() + 1 + DluX(7), used.bottom() + 1 + DluY(7)));
        page->setMinimumSize(needed);
    }
}

int CSetupSheet::Permission(int row) const {
    return AppSettings().GetPermission(row, m_measureState, m_cooling);
}

void CSetupSheet::SetPageFactory(int slot, PageFactory factory) {
    if (slot >= 0 && slot < SlotCount())
        m_factories[static_cast<std::size_t>(slot)] = std::move(factory);
}

CSetupPage* CSetupSheet::Page(int slot) const {
    return slot >= 0 && slot < SlotCount() ? m_pages[static_cast<std::size_t>(slot)] : nullptr;
}

CSetupPage* CSetupSheet::PageAt(int index) const { return static_cast<CSetupPage*>(widget(index)); }

CSetupPage* CSetupSheet::ActivePage() const {
    return currentIndex() < 0 ? nullptr : PageAt(currentIndex());
}

int CSetupSheet::AnyPageModified() const {
    for (CSetupPage* page : m_pages)
        if (page != nullptr && page->HasWindow() && page->m_modified != 0) return 1;
    return 0;
}

void CSetupSheet::RemoveAllPages() {
    const bool removing = m_removing;
    m_removing = true;
    while (count() > 0) {
        CSetupPage* page = PageAt(0);
        removeTab(0);
        // removeTab leaves the page alive, and clearing the parent keeps it from being destroyed
        // with the tab widget. Its slot still holds it, so a later Offer can read it again.
        page->setParent(nullptr);
        page->SetSheet(nullptr);
        page->DestroyPageWindow();
    }
    m_removing = removing;
}

void CSetupSheet::AddPage(CSetupPage* page) {
    m_removing = true;  // the first page becomes current; its window waits for activation
    page->SetSheet(this);
    page->KeepEnterFromButtons();
    addTab(page, page->Caption());
    m_removing = false;
    int slot = -1;
    for (int i = 0; i < SlotCount(); ++i)
        if (m_pages[static_cast<std::size_t>(i)] == page) slot = i;
    const int cursor = DisabledPageCursor(slot);
    if (page->m_enabled == 0 && cursor != 0) page->setCursor(CursorOfResource(cursor));
    else page->unsetCursor();
}

void CSetupSheet::ActivateFirstPage() {
    if (count() == 0) return;
    // setCurrentIndex signals only a change, so a first page that is already current needs the
    // handler called directly.
    if (currentIndex() != 0) setCurrentIndex(0);
    else OnCurrentChanged(0);
}

bool CSetupSheet::Offer(int slot, int row) {
    if (slot < 0 || slot >= SlotCount()) return false;
    CSetupPage*& page = m_pages[static_cast<std::size_t>(slot)];
    const PageFactory& make = m_factories[static_cast<std::size_t>(slot)];
    if (page == nullptr && make) {
        page = make(m_device);
        if (page != nullptr) OnPageCreated(slot);
    }
    if (page == nullptr) return false;  // no page class for the slot
    // A page that cannot be read is deleted, which empties its slot; the next Offer calls the
    // factory again.
    if (page->ReadFromCamera() == 0) {
        DropPage(slot);
        return false;
    }
    page->m_enabled = row < 0 ? 1 : Permission(row);
    AddPage(page);
    return true;
}

void CSetupSheet::DropPage(int slot) {
    CSetupPage* page = Page(slot);
    if (page == nullptr) return;
    OnPageDeleting(slot);
    const int index = indexOf(page);
    if (index >= 0) {
        const bool removing = m_removing;
        m_removing = true;
        removeTab(index);
        m_removing = removing;
    }
    m_pages[static_cast<std::size_t>(slot)] = nullptr;
    delete page;
}

void CSetupSheet::DeletePages() {
    RemoveAllPages();
    for (int slot = 0; slot < SlotCount(); ++slot) DropPage(slot);
}

int CSetupSheet::TakePages() {
    // Disabled pages are taken too if they were opened. One refused input stops the pass before
    // any page is written.
    for (CSetupPage* page : m_pages)
        if (page != nullptr && page->HasWindow() && !page->TakeForWrite()) return 0;
    return 1;
}

int CSetupSheet::WritePage(int slot, bool always) {
    CSetupPage* page = Page(slot);
    if (page == nullptr || !page->HasWindow()) return 1;  // never opened: not written
    if (page->m_enabled != 1 && !always) return 1;
    return page->WriteToCamera() != 0 ? 1 : 0;
}

int CSetupSheet::ApplyPages() {
    if (TakePages() == 0) return 0;
    for (int slot = 0; slot < SlotCount(); ++slot) {
        // The first failure ends the pass without undoing anything: if slot 2 fails, slots 0 and 1
        // stay written and slot 3 onwards is not reached.
        if (WritePage(slot) == 0) return 0;
        const CSetupPage* page = Page(slot);
        if (page != nullptr && page->HasWindow() && page->m_enabled == 1 &&
            AfterPageWritten(slot) == 0)
            return 0;
    }
    return 1;
}

void CSetupSheet::OnCurrentChanged(int index) {
    // The index is -1 when the last tab is gone. Coming back to a page is harmless, as
    // CreatePageWindow returns at once when the window exists.
    if (!m_created || m_removing || index < 0) return;
    PageAt(index)->CreatePageWindow();
}
