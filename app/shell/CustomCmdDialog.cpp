/*
 * Runs a console bar: a typed line goes to the camera, and the line and its reply go into a
 * history list. OnSend is where button and Enter key meet; it hands the exchange to m_history and
 * copies the resulting text to m_historyText. ShowValues then fills the edit from that text or
 * from m_lastReply, depending on m_recvMode. The same mode number drives ApplyMode, which sets
 * dock areas, scroll bars and sizes and is run again on each show.
 */
#include "CustomCmdDialog.h"

#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>

#include "BarSupport.h"
#include "DialogSupport.h"
#include "Resource.h"
#include "StringTable.h"
#include "VornAPLApp.h"

namespace {

const char* const kSeparator = "^^^^^^^^^^^^^^^^^^^^^^^^^^^^^";  // 29 carets

}  // namespace

CCustomCmdDialog::CCustomCmdDialog(QWidget* parent)
    : CDialogBar(IDD_CUSTOM_CMD_BAR, QStringLiteral("Camera Command"), parent) {
    // The edit's width follows from this one in PlaceEdit: 260 - 20 = 240 template pixels with
    // Japanese strings, 255 - 20 = 235 with others.
    m_width = vornres::LoadString(IDS_LANGUAGE) == "JPN" ? 260 : 255;
    m_history.SetSendPrefix("<-- : ");
    m_history.SetReceivePrefix(" -->: ");
    m_history.SetSeparator(kSeparator);

    QWidget* body = Body();
    using namespace bar;
    m_command = Combo(body, IDC_CMD_COMMAND, 10, 8, 170, 22, true);
    // OnSend adds the entries itself, after the camera has accepted a line; Qt's own insertion on
    // Enter would also list lines that failed.
    m_command->setInsertPolicy(QComboBox::NoInsert);
    m_send = Button(body, IDC_CMD_SEND, "Send", 186, 8, 60, 22);
    m_modeButton = Button(body, IDC_CMD_MODE, QString(), 10, 34, 30, 22);
    m_modeButton->setProperty("iconId", 208);
    m_clear = Button(body, IDC_CMD_CLEAR, "Clear History", 146, 34, 100, 22);
    m_edit = new QPlainTextEdit(body);
    m_edit->setObjectName(QString::number(IDC_CMD_HISTORY));
    m_edit->setReadOnly(true);
    SetFixedBody();

    QObject::connect(m_send, &QPushButton::clicked, this, [this] { OnSend(); });
    QObject::connect(m_clear, &QPushButton::clicked, this, [this] { OnClearHistory(); });
    QObject::connect(m_modeButton, &QPushButton::clicked, this, [this] { OnModeChange(); });
    // Enter anywhere in the bar sends, except on the combo box window itself; its edit field
    // is a window of its own.
    for (QWidget* w : {body, static_cast<QWidget*>(m_send), static_cast<QWidget*>(m_modeButton),
                       static_cast<QWidget*>(m_clear), static_cast<QWidget*>(m_edit),
                       m_edit->viewport(), static_cast<QWidget*>(m_command->lineEdit())})
        w->installEventFilter(this);
    // Comes last because it places m_edit, sizes the body and sets the icon of m_modeButton, so
    // these must exist by now.
    ApplyMode();
}

bool CCustomCmdDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && watched != m_command) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            OnSend();
            // Ends the key's handling here. Passed on, an Enter that the widget ignores could
            // travel up to the body, whose filter would send the line a second time.
            return true;
        }
    }
    return CDialogBar::eventFilter(watched, event);
}

void CCustomCmdDialog::ShowValues() {
    m_edit->setPlainText(QString::fromStdString(m_recvMode == 1 ? m_lastReply : m_historyText));
}

void CCustomCmdDialog::Refresh() {
    CountRefresh();
    UpdateControlStates();
}

// Measure state 1 blocks sending and state 2 permits it whatever the connection; in other states
// the connection decides. Clear and mode change stay usable, as neither talks to the camera.
void CCustomCmdDialog::UpdateControlStates() {
    bool enabled = false;
    switch (bar::MeasureState()) {
        case 1:
            enabled = false;
            break;
        case 2:
            enabled = true;
            break;
        default:
            enabled = bar::Connected();
            break;
    }
    m_command->setEnabled(enabled);
    m_send->setEnabled(enabled);
}

// A mode outside 0 to 2 is ignored and the current one stays. Unlike OnModeChange, this does not
// float a docked bar.
void CCustomCmdDialog::SetRecvMode(int mode) {
    if (mode < 0 || mode > 2) return;
    m_recvMode = mode;
    ApplyMode();
}

// The edit starts at 62, below the button row that ends at 34 + 22 = 56, and leaves a margin of 10
// on both sides. In mode 0 it ends at 62 + 140 = 202 of 230, in mode 1 at 62 + 20 = 82 of 87.
void CCustomCmdDialog::PlaceEdit(int height) {
    m_edit->setGeometry(TemplateX(10), TemplateY(62), TemplateX(m_width - 20), TemplateY(height));
}

void CCustomCmdDialog::ApplyMode() {
    // showEvent calls this method too, so a show event raised from the steps below returns here
    // instead of starting a second layout inside the first.
    if (m_applying) return;
    m_applying = true;
    QWidget* body = Body();
    switch (m_recvMode) {
        case 0:
            setAllowedAreas(Qt::NoDockWidgetArea);
            m_edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
            m_edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            m_edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            PlaceEdit(140);
            m_height = 230;
            break;
        case 1:
            setAllowedAreas(Qt::NoDockWidgetArea);
            m_edit->setLineWrapMode(QPlainTextEdit::NoWrap);
            m_edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            m_edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            PlaceEdit(20);
            m_height = 87;
            break;
        default:
            setAllowedAreas(Qt::AllDockWidgetAreas);
            m_edit->setLineWrapMode(QPlainTextEdit::NoWrap);
            m_edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            PlaceEdit(20);  // below the visible area
            m_height = 47;
            break;
    }
    // Modes 0 and 1 take no dock (the Mode Change handler and the frame float the bar); mode 2
    // docks at any side.
    body->setFixedSize(TemplateX(m_width), TemplateY(m_height));
    // The dock takes its size from the body's hint, not from the fixed size set above, so both get
    // the same numbers.
    SetBodySize(m_width, m_height);
    // A floating console's window is as large as the mode's bar.
    if (isFloating()) {
        // The layout must take up the new hints before the resize; otherwise the old smallest size
        // could hold the window at 230 when mode 1 needs 87.
        widget()->updateGeometry();
        if (QLayout* frame = layout()) frame->activate();  // the smallest size of the new mode
        resize(sizeHint());
    }
    ShowValues();
    m_modeButton->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    // A mode change on a hidden bar must not make it appear.
    if (!isHidden()) {
        show();
        update();
    }
    m_applying = false;
}

void CCustomCmdDialog::showEvent(QShowEvent* event) {
    CDialogBar::showEvent(event);
    ShowValues();
    setWindowTitle(QString::fromStdString(vornres::LoadString(IDS_CAMERA_COMMAND_TITLE)));
    // The base class can only enlarge a floating window; this brings it to exactly the size of the
    // mode.
    ApplyMode();
    UpdateControlStates();
}

void CCustomCmdDialog::ActivateCommandLine() {
    show();
    raise();
    m_command->setFocus();
}

void CCustomCmdDialog::OnSend() {
    const std::string command = m_command->currentText().toStdString();
    if (command.empty()) return;
    // One line goes out with one reply paired to it: a typed CR or LF would split it.
    if (command.find_first_of("\r\n") != std::string::npos) return;
    CVornDevice* dev = bar::Device();
    std::string reply;
    // A missing device counts as a failed command: the line still enters the history, with an
    // empty reply.
    const bool ok = dev != nullptr && dev->ExecuteCommand(command + "\r\n", reply, 1, 1) != 0;
    if (ok) {
        const QString text = QString::fromStdString(command);
        // A line sent before is selected again instead of being listed twice. Case counts, so
        // "ver" and "VER" are two entries.
        int index = m_command->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (index < 0) {
            m_command->addItem(text);
            index = m_command->count() - 1;
        }
        m_command->setCurrentIndex(index);
    } else {
        reply.clear();
    }
    // History() hands out the list itself, so callers can change these flags; they are set anew
    // before each exchange.
    m_history.m_prefix = true;
    m_history.m_separator = true;
    m_history.m_skipEmpty = true;
    m_history.AddExchange(command, reply);
    m_historyText = m_history.GetText();
    m_lastReply = reply;
    ShowValues();
}

void CCustomCmdDialog::OnClearHistory() {
    m_history.Clear();
    m_historyText = m_history.GetText();
    m_lastReply.clear();
    ShowValues();
}

void CCustomCmdDialog::OnModeChange() {
    m_recvMode = (m_recvMode + 1) % 3;
    QWidget* frame = parentWidget();
    // Must precede ApplyMode, which fits the window only when the bar already floats. A bar docked
    // in mode 2 thus floats on its way to mode 0; without a parent it is left where it is.
    if (m_recvMode != 2 && !isFloating() && frame != nullptr) {
        setFloating(true);
        const QRect r = frame->geometry();
        // The left edge goes to the frame's centre; 115 is half of mode 0's height of 230, which
        // centres the bar vertically.
        move(r.left() + r.width() / 2, r.top() + r.height() / 2 - 115);
    }
    ApplyMode();
}
