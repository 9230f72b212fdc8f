// CSetupSheet: the base of the setup dialogs' property sheets, a tab widget without a caption
// that holds the pages of one dialog. Each sheet builds its page set for the connected camera
// (BuildPages), writes the opened pages in its order (ApplyPages) and deletes them
// (DeletePages). The measurement state and the cooling flag are those of the moment the sheet
// was created; they give the pages' enabled flags through the permission table.
#pragma once

#include <functional>

#include <QTabWidget>

class CSetupDialog;
class CSetupPage;

class CSetupSheet : public QTabWidget {
public:
    explicit CSetupSheet(CSetupDialog& dialog);
    ~CSetupSheet() override;
    CSetupSheet(const CSetupSheet&) = delete;
    CSetupSheet& operator=(const CSetupSheet&) = delete;

    virtual int BuildPages() = 0;
    virtual int ApplyPages() = 0;
    virtual void DeletePages() = 0;

    // A page's message: passed on to the dialog unless the sheet decides otherwise.
    virtual int OnPageMessage(unsigned message);

    // Makes the sheet a child of its dialog and creates the active page's window.
    void CreateSheetWindow();
    bool IsCreated() const { return m_created; }

    // The permission table's answer for a row with the sheet's state and cooling flag.
    int Permission(int row) const;

    CSetupDialog& Dialog() const { return m_dialog; }
    CSetupPage* PageAt(int index) const;
    CSetupPage* ActivePage() const;

    int m_measureState = 0;  // taken once when the dialog creates the sheet
    int m_cooling = 0;       // 1 only in Factory Setup 3 while cooling is on

protected:
    // Removes every page from the sheet (their windows are destroyed; the objects stay).
    void RemoveAllPages();
    // Adds a page at the end (its window is created when it becomes current).
    void AddPage(CSetupPage* page);
    // Makes page 0 active when there is any page.
    void ActivateFirstPage();
    // Creates `page` with `make` when it does not exist, reads it, and adds it with the
    // permission of `row` (-1: no row, enabled) or deletes it when the read failed. Returns
    // whether the page was added.
    bool OfferPage(CSetupPage*& page, const std::function<CSetupPage*()>& make, int row);
    // Removes `page` from the sheet, deletes it and clears the pointer.
    void DeletePage(CSetupPage*& page);

    // The cursor shown over the controls of a disabled page: 0 none (the default), else the
    // application's cursor resource id.
    virtual int DisabledPageCursor() const { return 0; }

private:
    void OnCurrentChanged(int index);

    CSetupDialog& m_dialog;
    bool m_created = false;
    bool m_removing = false;
};
