// CSetupPage: the base of every page of the setup dialogs (Camera Setup and Factory Setup 1 to
// 3). A page is built on its template (its objectName is the template id; its controls are
// named by their control ids, which repeat across pages, so they are looked up within the page),
// reads the camera once before it is shown, and writes its settings when the dialog applies.
//
// A page "has a window" once it was first shown: OnInitDialog then runs once, transferring the
// members into the controls and enabling the page by its enabled flag. Pages that were never
// shown are not written.
#pragma once

#include <QString>
#include <QWidget>

#include "CameraTypeGroups.h"

class CSetupSheet;
class QLineEdit;

// A text the camera or its controller reads back: the camera splits replies at "," "/" ":" and
// ";", so the user may type only printable ASCII characters without these four, and at most
// `maxLength` of them. The limit holds what the user types only: a longer text the camera
// answered (shown with ShowReplyText) is shown whole, and the user may shorten it or change it
// in place but never make it longer.
void LimitToReplySafeText(QLineEdit* edit, int maxLength);
// Shows a text the camera answered in an edit set up by LimitToReplySafeText, whole.
void ShowReplyText(QLineEdit* edit, const QString& text);

// Messages from a page to its sheet and on to the dialog (direct calls on the user-interface
// thread; each handler answers 0).
enum : unsigned {
    WM_PAGE_MODIFIED = 0x410,   // a page was changed: the dialog enables Apply
    WM_PAGE_UNCHANGED = 0x411,  // a Camera Setup page is back to its read values
    WM_SETUP_UNLOCK = 0x7EA,    // buttons and dialog enabled again
    WM_SETUP_LOCK = 0x7EB,      // buttons and dialog disabled
};

class CSetupPage : public QWidget {
public:
    CSetupPage(int templateId, const QString& caption);
    ~CSetupPage() override = default;
    CSetupPage(const CSetupPage&) = delete;
    CSetupPage& operator=(const CSetupPage&) = delete;

    int TemplateId() const { return m_templateId; }
    QString Caption() const { return m_caption; }

    // Queries the camera (no report) into the members: 1, or 0 when a query the page needs
    // failed (the sheet then drops the page). Runs before the page has a window.
    virtual int ReadFromCamera() = 0;
    // Sends the settings (report on): 1 at once when the enabled flag is 0; 0 at the first
    // failed command.
    virtual int WriteToCamera() = 0;
    // take: the controls' values into the members, answering whether every value could be
    // taken; !take: the members into the controls. Change handlers may take a page's values at
    // any time; what the user must still correct stays until the write pass takes them.
    virtual bool UpdateData(bool take);
    // The first step of a write pass, before anything of the pass is sent: the controls' values
    // into the members and every check of the user's input. False stops the pass (the page has
    // told the user why, or the camera could not answer what the check needs).
    virtual bool TakeForWrite() { return UpdateData(true); }
    // Pages that show values depending on another page's setting read the camera again the
    // next time they are shown.
    virtual void MarkReadOnShow() {}
    // After the sheet's write pass wrote the page: pages that show values computed from what
    // they wrote recompute them; 0 when that fails.
    virtual int RefreshAfterWrite() { return 1; }

    // The window: created when the page first becomes current (OnInitDialog runs once),
    // destroyed when the sheet removes the page.
    bool HasWindow() const { return m_hasWindow; }
    void CreatePageWindow();
    void DestroyPageWindow() { m_hasWindow = false; }

    // Enter on a page moves the focus to the next control (the dialog's keys): no button of the
    // page takes it as a press, as a dialog's buttons otherwise do (the focused one, and the
    // first of the dialog, which a dialog shown makes its default). The sheet calls it when it
    // adds the page, and the page's window again once made.
    void KeepEnterFromButtons();

    // The sheet the page is on (null while it is on none).
    CSetupSheet* Sheet() const { return m_sheet; }
    void SetSheet(CSetupSheet* sheet) { m_sheet = sheet; }
    // Sends a message to the sheet (nothing while the page is on none); the handler's answer.
    int SendToSheet(unsigned message);

    // A control of this page by its id.
    template <typename T>
    T* Control(int id) const {
        return findChild<T*>(QString::number(id));
    }

    int m_enabled = 1;   // from the permission table when the sheet adds the page
    int m_modified = 0;  // Camera Setup pages: set by the change handlers

protected:
    // Base initialisation: the members into the controls, then the page enabled by its flag
    // (a disabled page disables all its controls).
    virtual void OnInitDialog();

private:
    int m_templateId;
    QString m_caption;
    CSetupSheet* m_sheet = nullptr;
    bool m_hasWindow = false;
};
