/*
 * Shows message boxes through whichever service is installed and maps between the Windows-style
 * type bits and ids and Qt's buttons and icons. AppMessageBox goes through GetMessageService to
 * the Qt service or its replacement. The Qt service shows the box on the user-interface thread,
 * or, while no QApplication exists, stores it in a mutex-guarded list and answers the default
 * button at once. ShowDeferredMessages later empties that list through the service installed by
 * then.
 */
#include "MessageService.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QString>

#include <atomic>
#include <cstdint>
#include <cstdio>

#include "UiThreadCall.h"

namespace {

// Null stands for the Qt service. The pointer is not owned, so an installed service must outlive
// its installation.
std::atomic<IMessageService*> g_service{nullptr};

struct Deferred {
    std::string text;
    std::string caption;
    unsigned int type;
};
std::mutex g_deferredMutex;
std::vector<Deferred> g_deferred;

// Built on first use, so a call made during static initialization still finds a constructed
// service.
CQtMessageService& QtService() {
    static CQtMessageService service;
    return service;
}

QMessageBox::StandardButtons ButtonsFor(unsigned int type) {
    switch (type & MB_TYPEMASK) {
        case MB_OKCANCEL:
            return QMessageBox::Ok | QMessageBox::Cancel;
        case MB_ABORTRETRYIGNORE:
            return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
        case MB_YESNOCANCEL:
            return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        case MB_YESNO:
            return QMessageBox::Yes | QMessageBox::No;
        case MB_RETRYCANCEL:
            return QMessageBox::Retry | QMessageBox::Cancel;
        default:
            return QMessageBox::Ok;
    }
}

QMessageBox::Icon IconFor(unsigned int type) {
    switch (type & MB_ICONMASK) {
        case MB_ICONERROR:
            return QMessageBox::Critical;
        case MB_ICONQUESTION:
            return QMessageBox::Question;
        case MB_ICONWARNING:
            return QMessageBox::Warning;
        case MB_ICONINFORMATION:
            return QMessageBox::Information;
        default:
            return QMessageBox::NoIcon;
    }
}

// Gives 0 for a button outside the known set; ShowOnThisThread turns that into a real answer.
int IdFor(int standardButton) {
    switch (standardButton) {
        case QMessageBox::Ok:
            return IDOK;
        case QMessageBox::Cancel:
            return IDCANCEL;
        case QMessageBox::Abort:
            return IDABORT;
        case QMessageBox::Retry:
            return IDRETRY;
        case QMessageBox::Ignore:
            return IDIGNORE;
        case QMessageBox::Yes:
            return IDYES;
        case QMessageBox::No:
            return IDNO;
        default:
            return 0;
    }
}

// The buttons of each box type in order, for the default-button choice.
int NthButton(unsigned int type, int n) {
    // Rows are indexed by the type value and padded with their last button, so asking for the
    // third button of an OK/Cancel box gives IDCANCEL.
    static const int kButtons[6][3] = {
        {IDOK, IDOK, IDOK},      {IDOK, IDCANCEL, IDCANCEL}, {IDABORT, IDRETRY, IDIGNORE},
        {IDYES, IDNO, IDCANCEL}, {IDYES, IDNO, IDNO},        {IDRETRY, IDCANCEL, IDCANCEL},
    };
    unsigned int t = type & MB_TYPEMASK;
    // Types beyond the table count as a plain OK box, matching the default case of ButtonsFor.
    if (t > 5) t = 0;
    return kButtons[t][n];
}

// Creates a widget, so it must run on the application's thread; CQtMessageService::MessageBox
// sends it there.
int ShowOnThisThread(const std::string& text, const std::string& caption, unsigned int type) {
    QMessageBox box;
    box.setIcon(IconFor(type));
    box.setWindowTitle(caption.empty() ? QApplication::applicationName()
                                       : QString::fromLocal8Bit(caption.c_str()));
    box.setText(QString::fromLocal8Bit(text.c_str()));
    box.setStandardButtons(ButtonsFor(type));
    const int def = DefaultButtonFor(type);
    for (QAbstractButton* b : box.buttons()) {
        if (IdFor(box.standardButton(b)) == def) {
            box.setDefaultButton(qobject_cast<QPushButton*>(b));
        }
    }
    const int result = IdFor(box.exec());
    // The answer must never be 0, because the caller reads 0 as a box that could not be shown.
    return result != 0 ? result : (type & MB_TYPEMASK) == MB_OK ? IDOK : IDCANCEL;
}

}  // namespace

int DefaultButtonFor(unsigned int type) {
    // MB_YESNO | MB_DEFBUTTON2 is 0x104: the shift gives 1 and the Yes/No row gives IDNO. An index
    // above 2 falls back to the first button.
    const unsigned int def = (type & MB_DEFMASK) >> 8;
    return NthButton(type, def > 2 ? 0 : static_cast<int>(def));
}

IMessageService& GetMessageService() {
    IMessageService* s = g_service.load();
    return s ? *s : QtService();
}

// The exchange is one atomic step, so the pointer returned is exactly the one replaced; a scope
// can hand it back later, null included.
IMessageService* SetMessageService(IMessageService* service) { return g_service.exchange(service); }

int AppMessageBox(const std::string& text, unsigned int type) {
    return GetMessageService().MessageBox(text, std::string(), type);
}

int ShowDeferredMessages() {
    const bool qtService = g_service.load() == nullptr;
    // Without an application the Qt service would only store the boxes again, so the list stays
    // untouched. An installed replacement gets them even then.
    if (qtService && qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return 0;
    std::vector<Deferred> boxes;
    {
        std::lock_guard<std::mutex> lock(g_deferredMutex);
        // Taking the list out under the lock and showing the boxes after releasing it matters:
        // MessageBox may lock the same mutex, and a modal box would hold up other threads. Boxes
        // deferred meanwhile wait for the next call.
        boxes.swap(g_deferred);
    }
    for (const auto& b : boxes) GetMessageService().MessageBox(b.text, b.caption, b.type);
    return static_cast<int>(boxes.size());
}

int DeferredMessageCount() {
    std::lock_guard<std::mutex> lock(g_deferredMutex);
    return static_cast<int>(g_deferred.size());
}

int CQtMessageService::MessageBox(const std::string& text, const std::string& caption,
                                  unsigned int type) {
    // Widgets need a QApplication; before it exists (or in a console program) nobody can be
    // asked, so the text goes to stderr and the default button answers.
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (app == nullptr) {
        std::fprintf(stderr, "%s%s%s\n", caption.c_str(), caption.empty() ? "" : ": ",
                     text.c_str());
        std::lock_guard<std::mutex> lock(g_deferredMutex);
        // The caller gets its answer now, so whatever the user picks when the box is shown later
        // is discarded.
        g_deferred.push_back({text, caption, type});
        return DefaultButtonFor(type);
    }
    // From a worker the box is shown on the user-interface thread; 0 when the application went
    // away before it could be shown.
    const std::intptr_t result =
        SendToUiThread([&] { return std::intptr_t{ShowOnThisThread(text, caption, type)}; });
    return result != 0 ? static_cast<int>(result) : DefaultButtonFor(type);
}

int CTestMessageService::MessageBox(const std::string& text, const std::string& caption,
                                    unsigned int type) {
    // The record has its own lock and is filled before m_mutex is taken, so the two are not held
    // together.
    m_shown.Add({text, caption, type});
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_queued.empty()) {
        const int answer = m_queued.front();
        m_queued.pop_front();
        return answer;
    }
    return m_answer != 0 ? m_answer : DefaultButtonFor(type);
}

void CTestMessageService::SetAnswer(int button) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answer = button;
}

void CTestMessageService::QueueAnswer(int button) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queued.push_back(button);
}

// The fixed answer from SetAnswer stays in force; only the record and the queue are emptied.
void CTestMessageService::Clear() {
    m_shown.Clear();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queued.clear();
}
