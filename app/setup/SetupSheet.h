// CSetupSheet: the base of the setup dialogs' property sheets, a tab widget without a caption
// that holds the pages of one dialog. A sheet has a fixed number of page slots, in write order;
// each slot has a page class (a factory). Each sheet builds its page set for the connected
// camera (BuildPages), writes the opened pages in slot order (ApplyPages) and deletes them
// (DeletePages). The measurement state and the cooling flag are those of the moment the sheet
// was created; they give the pages' enabled flags through the permission table. Ctrl+Tab and its
// siblings turn the page from any control (CSheetPageKeys).
#pragma once

#include <functional>
#include <vector>

#include <QTabWidget>

class CSetupDialog;
class CSetupPage;
class CVornDevice;

class CSetupSheet : public QTabWidget {
public:
    // Makes a slot's page object (null: the slot offers no page).
    using PageFactory = std::function<CSetupPage*(CVornDevice& device)>;

    CSetupSheet(CSetupDialog& dialog, CVornDevice& device, int slotCount);
    ~CSetupSheet() override;
    CSetupSheet(const CSetupSheet&) = delete;
    CSetupSheet& operator=(const CSetupSheet&) = delete;

    virtual int BuildPages() = 0;
    // Writes the pages that exist and have a window, in slot order: first every page's values
    // taken (a value a page cannot take stops the pass before anything is sent), then each
    // page written when enabled; 0 at the first failure (later pages stay unwritten).
    virtual int ApplyPages();
    // Removes every page and deletes the page objects.
    virtual void DeletePages();

    // A page's message: passed on to the dialog unless the sheet decides otherwise.
    virtual int OnPageMessage(unsigned message);

    // Gives every page on the sheet a minimum size that holds all its controls (pages place their
    // controls themselves), so that the sheet's size hint is that of its largest page.
    void FitPages();

    // Makes the sheet a child of its dialog and creates the active page's window.
    void CreateSheetWindow();
    bool IsCreated() const { return m_created; }

    // The permission table's answer for a row with the sheet's state and cooling flag.
    int Permission(int row) const;

    void SetPageFactory(int slot, PageFactory factory);
    CSetupPage* Page(int slot) const;
    int SlotCount() const { return static_cast<int>(m_pages.size()); }

    CSetupDialog& Dialog() const { return m_dialog; }
    CVornDevice& Device() const { return m_device; }
    CSetupPage* PageAt(int index) const;
    CSetupPage* ActivePage() const;
    // 1 when a page exists, has a window and is modified.
    int AnyPageModified() const;

    int m_measureState = 0;  // taken once when the dialog creates the sheet
    int m_cooling = 0;       // 1 only in Factory Setup 3 while cooling is on

protected:
    // Removes every page from the sheet (their windows are destroyed; the objects stay).
    void RemoveAllPages();
    // Adds a page at the end (its window is created when it becomes current).
    void AddPage(CSetupPage* page);
    // Makes page 0 active when there is any page.
    void ActivateFirstPage();
    // Creates the slot's page when it does not exist, reads it, and adds it with the
    // permission of `row` (-1: no row, always enabled) or deletes it when the read failed.
    // Returns whether the page was added.
    bool Offer(int slot, int row);
    // Removes the slot's page from the sheet, deletes it and clears the slot.
    void DropPage(int slot);
    // The first step of a write pass: every page that exists and has a window takes its
    // controls' values and checks them; 0 when one cannot (a typed value was refused, a value
    // failed its page's check).
    int TakePages();
    // One step of a write pass after TakePages: a page that exists and has a window is written
    // when enabled (or `always`). 0 when the write failed.
    int WritePage(int slot, bool always = false);
    // A slot's page object was just made; one is about to be deleted (not when the sheet itself
    // is destroyed).
    virtual void OnPageCreated(int /*slot*/) {}
    virtual void OnPageDeleting(int /*slot*/) {}
    // After a page of the write pass was written: 0 stops the pass.
    virtual int AfterPageWritten(int /*slot*/) { return 1; }

    // The cursor shown over the controls of a disabled page: 0 none (the default), else the
    // application's cursor resource id.
    virtual int DisabledPageCursor(int /*slot*/) const { return 0; }

private:
    void OnCurrentChanged(int index);

    CSetupDialog& m_dialog;
    CVornDevice& m_device;
    std::vector<CSetupPage*> m_pages;
    std::vector<PageFactory> m_factories;
    bool m_created = false;
    bool m_removing = false;
};
