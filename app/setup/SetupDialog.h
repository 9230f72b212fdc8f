// CSetupDialog: the frame shared by the setup dialogs. The dialog holds three push buttons
// (OK, Cancel, Apply, bottom right) and, above them at (0, 0), the property sheet it creates
// when it opens; the sheet builds the page set for the connected camera. OK and Apply write the
// opened pages; OK closes only when every write succeeded; Cancel closes and sends nothing.
// Enter and Esc on a page move the focus to the next and the previous control and never close
// it; Enter on a button is that button, Esc outside the pages its Cancel. While a page has
// locked the dialog (a long transfer that keeps processing events), nothing closes it.
//
// The factory dialogs add a "&Parameter" menu whose items each dialog enables before the menu
// shows.
#pragma once

#include <map>
#include <memory>

#include <QDialog>

#include "SetupSheet.h"

class CVornDevice;
class QAction;
class QMenu;
class QMenuBar;
class QPushButton;

class CSetupDialog : public QDialog {
public:
    enum : int { IDC_OK = 1001, IDC_APPLY = 1002, IDC_CANCEL = 1003 };
    // Commands of the "&Parameter" menu.
    enum : int { ID_PARAM_LOAD = 32835, ID_PARAM_SAVE = 32836, ID_PARAM_RESET = 32837 };
    // Message shown when the sheet cannot be created.
    enum : unsigned { IDS_SHEET_FAILED = 30002 };

    CSetupDialog(CVornDevice& device, int templateId, const QString& caption, QWidget* parent);
    ~CSetupDialog() override;

    // Creates the sheet and its pages and lays the dialog out: the sheet as large as its largest
    // page, the buttons below it. When the sheet cannot be created
    // message 30002 is shown and 0 is returned: the dialog must not be shown.
    int Create();
    // Create, then runs the dialog modally through the dialog service: its end code, or -1 when
    // it could not open.
    int DoModal();

    CSetupSheet* Sheet() const { return m_sheet.get(); }
    CVornDevice& Device() const { return m_device; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }
    QPushButton* ApplyButton() const { return m_apply; }
    QMenuBar* MenuBar() const { return m_menuBar; }
    QAction* MenuAction(int id) const;

    // A message from the sheet (originally from a page).
    virtual int OnSheetMessage(unsigned message);

    // The buttons.
    void OnOK();
    void OnApply();
    void OnCancel();

    // The code the dialog ends with.
    virtual int EndCode() const = 0;
    bool IsLocked() const { return m_locked; }

    // Runs the menu's update (as the menu is about to show).
    void UpdateMenu();

    // Page classes for the sheet's slots (before Create; tests use their own pages).
    void SetPageFactory(int slot, CSetupSheet::PageFactory factory);

protected:
    // Creates the sheet object (not yet its window) with its state set; null when it cannot.
    virtual std::unique_ptr<CSetupSheet> MakeSheet() = 0;
    // Gives the sheet the page classes set with SetPageFactory.
    void ApplyPageFactories(CSetupSheet& sheet) const;
    // Makes the sheet's window a child of the dialog; false when that fails (tests force it).
    virtual bool CreateSheetWindow();
    // After a pass of Apply with its result (the base disables Apply when it passed).
    virtual void OnApplyResult(int result);
    // At the end of the layout.
    virtual void OnInitDone() {}
    // Menu commands and their enabling (the factory dialogs).
    virtual void OnMenuCommand(int /*id*/) {}
    virtual void UpdateMenuItems() {}
    // Deletes and builds the pages again (after Load or Reset) and fits the dialog to them.
    void RebuildPages();
    // Adds the "&Parameter" menu with Load and Save, and Reset when asked.
    void AddParameterMenu(bool withReset);
    // The menu's items enabled by a permission row with the sheet's state and cooling flag.
    void EnableParameterMenu(int row);
    // Load of the register dialogs: the camera reloads its EEPROM ("RCP"; nothing more when
    // that fails), the user parameters too when asked (result ignored), Apply off, 300 ms on the
    // device clock, then the pages rebuilt with the new values.
    void LoadCameraRegisters(bool userParameters);
    // Save of the register dialogs: the pages written; only when that passed, Apply off, the
    // camera stores its registers ("WCP") and the user parameters when asked (results ignored).
    void SaveCameraRegisters(bool userParameters);

    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

public:
    void reject() override;
    void accept() override;

private:
    void Lock();
    void Unlock();
    void Layout();
    void EndDialog();

    CVornDevice& m_device;
    std::unique_ptr<CSetupSheet> m_sheet;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_apply = nullptr;
    QMenuBar* m_menuBar = nullptr;
    QMenu* m_menu = nullptr;
    bool m_locked = false;
    bool m_applyWasEnabled = false;  // Apply's state when the dialog was locked
    std::map<int, CSetupSheet::PageFactory> m_factories;
};
