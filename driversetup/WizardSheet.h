// The wizard frame both programs share: a QWizard whose buttons are set the way a wizard
// property sheet sets them (one flags value for the whole sheet), the "&Abort..." command that
// opens the about box, and the page base class with its first-activation and activation hooks.
#pragma once

#include "SetupServices.h"

#include <QTimer>
#include <QWizard>
#include <QWizardPage>

class QLabel;
class QVBoxLayout;
class CWizardPage;

class CWizardSheet : public QWizard {
public:
    // Wizard button flags: 0 none, 2 Next, 3 Back and Next, 4 Finish.
    enum : int { PSWIZB_BACK = 1, PSWIZB_NEXT = 2, PSWIZB_FINISH = 4 };
    // Command id of "&Abort..." in the window's menu; commands 16 to 31 open the about box.
    static constexpr int kAbortCommand = 16;

    CWizardSheet(const QString& caption, const CSetupServices& services, QWidget* parent = nullptr);
    ~CWizardSheet() override;
    CWizardSheet(const CWizardSheet&) = delete;
    CWizardSheet& operator=(const CWizardSheet&) = delete;

    // The one helper through which pages set the wizard buttons.
    void SetWizardButtons(int flags);
    int WizardButtons() const { return m_buttons; }
    // Enables or disables the sheet's Cancel button; while disabled, Esc and closing the
    // window do nothing either, so a running installation cannot be cut off.
    void EnableCancel(bool enable);
    // Adds a page under its dialog id.
    void AddPage(CWizardPage* page);
    // Puts "&Abort..." (command 16) in the window's context menu when the text is not empty
    // (once), and sets the window icon to icon 128.
    void InstallAbortCommand(const QString& text);
    // A window command: 16 to 31 open the about box (dialog 100) modally; others do nothing.
    void OnSysCommand(int id);

    const CSetupServices& Services() const { return m_services; }

    void reject() override;
    void setVisible(bool visible) override;

private:
    void ApplyButtons();

    // The sheets alive (on the user-interface thread), which keep the lock-wait hook set.
    static int s_sheets;

    CSetupServices m_services;
    int m_buttons = 0;
    bool m_abortInstalled = false;
};

class CWizardPage : public QWizardPage {
public:
    // A page of dialog `dialogId` (its object name) with its dialog caption.
    CWizardPage(int dialogId, const QString& caption);

    int DialogId() const { return m_dialogId; }
    // The sheet the page is on, or null.
    CWizardSheet* Sheet() const;
    // Called by the sheet each time the page becomes the current one: OnInitDialog the first
    // time, then OnSetActive.
    void Activate();

    bool isComplete() const override;

protected:
    virtual void OnInitDialog() {}
    virtual void OnSetActive() {}
    // Timer 1 of the page ran out (it runs once per SetTimer).
    virtual void OnTimer() {}

    // The column right of bitmap 129 where the page puts its controls; the bitmap label gets
    // the object name bitmapId when it is not 0.
    QVBoxLayout* BuildFrame(int bitmapId = 0);
    // A word-wrapped text in the column, named by its control id (0: no name).
    QLabel* AddText(QVBoxLayout* column, int id, const QString& text = {});
    // Starts the page's one-shot timer 1; KillTimer stops it.
    void SetTimer(int milliseconds);
    void KillTimer();

private:
    int m_dialogId;
    bool m_initialized = false;
    QTimer m_timer;
};
