// Wizard frame, buttons, the abort command and the page base class.
#include "WizardSheet.h"

#include "AboutDlg.h"
#include "DriverSetupResources.h"
#include "plat/atomic_file.h"

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

// Keeps one flags value for the whole sheet and makes the QWizard buttons follow it. Pages set the
// flags through SetWizardButtons, the base wizard learns of them through the page's isComplete,
// and ApplyButtons writes them to the buttons again after each page change and each show. A page
// change calls Activate, which runs OnInitDialog on the first visit and OnSetActive on each one.
// Sheets alive at the same time share one lock-wait hook, counted in s_sheets.
CWizardSheet::CWizardSheet(const QString& caption, const CSetupServices& services, QWidget* parent)
    : QWizard(parent), m_services(services.WithDefaults()) {
    setWindowTitle(caption);
    setWizardStyle(QWizard::ClassicStyle);
    setOption(QWizard::HaveHelpButton, false);
    setButtonText(QWizard::BackButton, QStringLiteral("< &Back"));
    setButtonText(QWizard::NextButton, QStringLiteral("&Next >"));
    setButtonText(QWizard::FinishButton, QStringLiteral("Finish"));
    setButtonText(QWizard::CancelButton, QStringLiteral("Cancel"));
    // The object names are the numeric control ids by which the tests and the benchmark find the
    // buttons.
    button(QWizard::BackButton)->setObjectName(QStringLiteral("12323"));
    button(QWizard::NextButton)->setObjectName(QStringLiteral("12324"));
    button(QWizard::FinishButton)->setObjectName(QStringLiteral("12325"));
    button(QWizard::CancelButton)->setObjectName(QStringLiteral("2"));
    connect(this, &QWizard::currentIdChanged, this, [this](int id) {
        // The cast gives null when there is no current page or it is not a CWizardPage.
        if (auto* p = dynamic_cast<CWizardPage*>(page(id))) p->Activate();
        ApplyButtons();
    });
    // While a sheet is open, a wait for another process's lock keeps the windows painted; no
    // input reaches them until the wait is over.
    if (s_sheets++ == 0)
        plat::SetLockWaitHook(
            [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); });
}

CWizardSheet::~CWizardSheet() {
    // With two sheets open the count goes from 2 to 1 and the hook stays; the last sheet clears
    // it.
    if (--s_sheets == 0) plat::SetLockWaitHook(nullptr);
}

int CWizardSheet::s_sheets = 0;

// The dialog id also sets the order: by default QWizard goes on to the next higher id.
void CWizardSheet::AddPage(CWizardPage* p) { setPage(p->DialogId(), p); }

void CWizardSheet::SetWizardButtons(int flags) {
    // Stored first, because completeChanged makes the wizard call isComplete, which reads these
    // flags.
    m_buttons = flags;
    if (QWizardPage* p = currentPage()) {
        p->setFinalPage((flags & PSWIZB_FINISH) != 0);
        emit p->completeChanged();
    }
    ApplyButtons();
}

// The wizard recomputes its buttons on its own occasions; the sheet's flags win each time.
void CWizardSheet::ApplyButtons() {
    QAbstractButton* back = button(QWizard::BackButton);
    QAbstractButton* next = button(QWizard::NextButton);
    QAbstractButton* finish = button(QWizard::FinishButton);
    const bool hasFinish = (m_buttons & PSWIZB_FINISH) != 0;
    back->setVisible(true);
    back->setEnabled((m_buttons & PSWIZB_BACK) != 0);
    // Flags 4 show Finish in place of Next; flags 0 leave Next visible but disabled.
    next->setVisible(!hasFinish);
    next->setEnabled((m_buttons & PSWIZB_NEXT) != 0);
    finish->setVisible(hasFinish);
    finish->setEnabled(hasFinish);
}

void CWizardSheet::EnableCancel(bool enable) { button(QWizard::CancelButton)->setEnabled(enable); }

void CWizardSheet::reject() {
    // The button's own state is the only record of the block, so disabling the whole sheet blocks
    // closing too.
    if (!button(QWizard::CancelButton)->isEnabled()) return;
    QWizard::reject();
}

void CWizardSheet::setVisible(bool visible) {
    QWizard::setVisible(visible);
    // The first show starts the wizard, which sets the buttons by its own rules, so the flags go
    // on afterwards.
    if (visible) ApplyButtons();
}

void CWizardSheet::InstallAbortCommand(const QString& text) {
    setWindowIcon(ProgramIcon128());
    // An empty text returns before the latch is set, so a later call can still add the command.
    if (text.isEmpty() || m_abortInstalled) return;
    m_abortInstalled = true;
    auto* separator = new QAction(this);
    separator->setSeparator(true);
    addAction(separator);
    auto* abort = new QAction(text, this);
    abort->setData(kAbortCommand);
    connect(abort, &QAction::triggered, this, [this] { OnSysCommand(kAbortCommand); });
    addAction(abort);
    setContextMenuPolicy(Qt::ActionsContextMenu);
}

void CWizardSheet::OnSysCommand(int id) {
    if (id < 16 || id > 31) return;
    CAboutDlg about(windowTitle(), this);
    m_services.runModal(about);
}

CWizardPage::CWizardPage(int dialogId, const QString& caption) : m_dialogId(dialogId) {
    setObjectName(QString::number(dialogId));
    setWindowTitle(caption);
    // A child of the page, named by its id, so that a test can let it run out at once.
    m_timer.setParent(this);
    // Though also a child, the timer member is destroyed before the page's base deletes its
    // children, so it is not deleted twice.
    m_timer.setObjectName(QStringLiteral("timer1"));
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { OnTimer(); });
}

QLabel* CWizardPage::AddText(QVBoxLayout* column, int id, const QString& text) {
    auto* label = new QLabel(text, this);
    if (id != 0) label->setObjectName(QString::number(id));
    label->setWordWrap(true);
    column->addWidget(label);
    return label;
}

// Starting a running timer restarts it, so two calls in a row give one timeout.
void CWizardPage::SetTimer(int milliseconds) { m_timer.start(milliseconds); }

void CWizardPage::KillTimer() { m_timer.stop(); }

CWizardSheet* CWizardPage::Sheet() const { return dynamic_cast<CWizardSheet*>(wizard()); }

void CWizardPage::Activate() {
    if (!m_initialized) {
        // Set before the call, so a nested Activate cannot initialize the page twice.
        m_initialized = true;
        OnInitDialog();
    }
    OnSetActive();
}

bool CWizardPage::isComplete() const {
    const CWizardSheet* s = Sheet();
    // Flags 3 contain Next and give true; Back alone, or a page on no sheet, gives false.
    return s && (s->WizardButtons() & (CWizardSheet::PSWIZB_NEXT | CWizardSheet::PSWIZB_FINISH));
}

QVBoxLayout* CWizardPage::BuildFrame(int bitmapId) {
    auto* bitmap = new QLabel(this);
    bitmap->setPixmap(WizardBitmap129());
    bitmap->setAlignment(Qt::AlignTop);
    if (bitmapId != 0) bitmap->setObjectName(QString::number(bitmapId));
    auto* column = new QVBoxLayout;
    // This installs the page's layout, and a widget takes only one, so call BuildFrame once per
    // page.
    auto* row = new QHBoxLayout(this);
    row->addWidget(bitmap);
    row->addLayout(column, 1);
    return column;
}
