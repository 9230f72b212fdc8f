// Message boxes through an injectable service, so that code without a window (or in a test)
// never blocks in a modal loop.
//
// The process-wide service is the Qt implementation unless a test or the application installs
// another. The Qt implementation shows a QMessageBox on the application's thread (a call from
// another thread waits for the answer); without a QApplication it writes the text to stderr,
// keeps the box for ShowDeferredMessages and answers the default button.
#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// Button sets, icons and answers, with the values of the Windows message box.
enum : unsigned int {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_ABORTRETRYIGNORE = 0x2,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_RETRYCANCEL = 0x5,
    MB_TYPEMASK = 0xF,
    MB_ICONHAND = 0x10,  // also MB_ICONERROR / MB_ICONSTOP
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONEXCLAMATION = 0x30,  // also MB_ICONWARNING
    MB_ICONWARNING = 0x30,
    MB_ICONASTERISK = 0x40,  // also MB_ICONINFORMATION
    MB_ICONINFORMATION = 0x40,
    MB_ICONMASK = 0xF0,
    MB_DEFBUTTON1 = 0x000,
    MB_DEFBUTTON2 = 0x100,
    MB_DEFBUTTON3 = 0x200,
    MB_DEFMASK = 0xF00,
};
enum : int {
    IDOK = 1,
    IDCANCEL = 2,
    IDABORT = 3,
    IDRETRY = 4,
    IDIGNORE = 5,
    IDYES = 6,
    IDNO = 7,
};

class IMessageService {
public:
    virtual ~IMessageService() = default;
    // Shows text with the caption (empty: the application's name) and the MB_* type; returns
    // the IDx of the button chosen.
    virtual int MessageBox(const std::string& text, const std::string& caption,
                           unsigned int type) = 0;
};

// The installed service (the Qt one unless replaced). Never null.
IMessageService& GetMessageService();
// Installs a service (null restores the Qt one); returns the previous one (null for the Qt one).
IMessageService* SetMessageService(IMessageService* service);
// AfxMessageBox-style shorthand: GetMessageService().MessageBox(text, "", type).
int AppMessageBox(const std::string& text, unsigned int type = MB_OK);

// The default button a box of this type answers with when nobody can be asked.
int DefaultButtonFor(unsigned int type);

// Boxes the Qt service could not show because no QApplication existed yet (objects built
// before main, such as the command library binding, report that way) are kept. The
// application calls ShowDeferredMessages once its QApplication exists to show them through
// the installed service; it returns how many were shown (0 while nobody can be asked).
int ShowDeferredMessages();
int DeferredMessageCount();

class CQtMessageService final : public IMessageService {
public:
    int MessageBox(const std::string& text, const std::string& caption, unsigned int type) override;
};

// The record of the boxes a test double has shown, in order, for any thread: each entry a
// `Shown` with the box's `text` and what else the double notes of it.
template <class Shown>
class CShownBoxes {
public:
    void Add(Shown shown) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_shown.push_back(std::move(shown));
    }
    std::vector<Shown> All() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_shown;
    }
    std::vector<std::string> Texts() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<std::string> texts;
        for (const Shown& s : m_shown) texts.push_back(s.text);
        return texts;
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_shown.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Shown> m_shown;
};

// Test double: records every box and answers with the chosen button (a queue of answers first,
// then the fixed answer; a fixed answer of 0 means the type's default button).
class CTestMessageService final : public IMessageService {
public:
    struct Shown {
        std::string text;
        std::string caption;
        unsigned int type;
    };
    int MessageBox(const std::string& text, const std::string& caption, unsigned int type) override;

    void SetAnswer(int button);
    void QueueAnswer(int button);
    std::vector<Shown> Boxes() const { return m_shown.All(); }
    std::vector<std::string> Texts() const { return m_shown.Texts(); }
    // Forgets the boxes shown and the answers queued.
    void Clear();

private:
    CShownBoxes<Shown> m_shown;
    std::mutex m_mutex;  // guards the answers
    std::deque<int> m_queued;
    int m_answer = 0;
};

// Installs a service for the life of the scope and restores the previous one.
class CScopedMessageService {
public:
    explicit CScopedMessageService(IMessageService* service)
        : m_previous(SetMessageService(service)) {}
    ~CScopedMessageService() { SetMessageService(m_previous); }
    CScopedMessageService(const CScopedMessageService&) = delete;
    CScopedMessageService& operator=(const CScopedMessageService&) = delete;

private:
    IMessageService* m_previous;
};
