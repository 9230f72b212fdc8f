/*
 * Lays a progress bar over one pane of a status bar and keeps it there. Create comes first: it
 * finds the status bar, saves the pane's text and installs an event filter. From then on a resize
 * or layout request of the status bar runs Resize, which writes the label into the pane and places
 * the bar through BarRect. SetPos and Fill draw at once, and Clear hides the bar and puts a text
 * back into the pane.
 */
#include "ProgressBar.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>

#include <algorithm>

#include "MainFrame.h"
#include "Resource.h"
#include "StringTable.h"

CProgressBar::CProgressBar() : QProgressBar(nullptr) {}

CProgressBar::~CProgressBar() {
    if (m_statusBar != nullptr) m_statusBar->removeEventFilter(this);
}

bool CProgressBar::Create(QWidget* parent, const std::string& text, int size, int range, int pane,
                          bool smooth) {
    if (parent == nullptr) return false;
    if (auto* window = qobject_cast<QMainWindow*>(parent)) {
        m_statusBar = window->findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly);
    }
    if (m_statusBar == nullptr)
        m_statusBar = parent->findChild<QStatusBar*>(QString::number(ID_VIEW_STATUS_BAR));
    if (m_statusBar == nullptr) return false;
    m_frame = parent;
    m_pane = pane;
    // PaneLabel works from m_frame and m_pane, so both are set before this test.
    if (PaneLabel() == nullptr) return false;
    // As a child of the status bar the control uses its coordinates, which the geometry set in
    // Resize depends on.
    setParent(m_statusBar);
    setObjectName(QStringLiteral("ProgressBar"));
    setTextVisible(false);
    // The smooth style draws one continuous bar; without it Qt's own style stands in for the
    // segmented one.
    setProperty("smooth", smooth);
    setRange(0, std::max(range, 0));
    setValue(0);
    m_label = text;
    m_size = size;
    // The text is saved before show and Resize, because Resize overwrites it with the label.
    QLabel* label = PaneLabel();
    m_savedText = label->property("paneText").isValid()
                      ? label->property("paneText").toString().toStdString()
                      : label->text().toStdString();
    m_statusBar->installEventFilter(this);
    show();
    raise();
    Resize();
    return true;
}

// A CMainFrame resolves the pane number itself; for another parent it counts the status bar's
// direct QLabel children from 0, and a number outside them gives null.
QLabel* CProgressBar::PaneLabel() const {
    if (auto* frame = dynamic_cast<CMainFrame*>(m_frame)) return frame->Pane(m_pane);
    if (m_statusBar == nullptr) return nullptr;
    const auto labels = m_statusBar->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
    return m_pane >= 0 && m_pane < labels.size() ? labels[m_pane] : nullptr;
}

void CProgressBar::SetPaneText(const std::string& text) {
    if (auto* frame = dynamic_cast<CMainFrame*>(m_frame)) {
        frame->SetPaneText(m_pane, text);
    } else if (QLabel* label = PaneLabel()) {
        label->setText(QString::fromStdString(text));
    }
}

// Example: a pane at (100, 0) of 200 x 20, label width 40, blank 5 and size 50. Left becomes 100 +
// 40 + 20 = 160, the room is 300 - 160 = 140, and half of it comes off the right edge, giving 230.
// The inset is 2, so the result is (160, 2) with 70 x 16.
QRect CProgressBar::BarRect(const QRect& pane, int labelWidth, int blankWidth, int size) {
    // Edges as the pane's: left and top inside, right and bottom just past it.
    int left = pane.x();
    int top = pane.y();
    int right = pane.x() + pane.width();
    int bottom = pane.y() + pane.height();
    if (labelWidth > 0) left += labelWidth + 4 * blankWidth;
    const int room = right - left;
    right -= (100 - size) * room / 100;
    if (right < left) right = left;
    const int inset = (bottom - top) / 10;
    top += inset;
    bottom -= inset;
    return QRect(left, top, right - left, bottom - top);
}

void CProgressBar::Resize() {
    QLabel* label = PaneLabel();
    if (label == nullptr) return;
    // A hidden bar must not write its label, or a resize of the status bar after Clear would
    // replace the restored text.
    if (!isHidden()) SetPaneText(m_label);
    const QFontMetrics metrics(m_statusBar->font());
    const int labelWidth =
        m_label.empty() ? 0 : metrics.horizontalAdvance(QString::fromStdString(m_label));
    const QRect paneRect(label->mapTo(m_statusBar, QPoint(0, 0)), label->size());
    const QRect rect =
        BarRect(paneRect, labelWidth, metrics.horizontalAdvance(QLatin1Char(' ')), m_size);
    if (rect != m_lastRect) {
        m_lastRect = rect;
        setGeometry(rect);
    }
}

bool CProgressBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_statusBar &&
        (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
        Resize();
    // The base filter returns false, so the status bar still handles the event itself.
    return QProgressBar::eventFilter(watched, event);
}

void CProgressBar::SetPos(int position) {
    if (isHidden()) {
        show();
        raise();
    }
    position = std::clamp(position, minimum(), maximum());
    int current = value();
    // Going from 3 to 6 paints 4, 5 and 6. repaint draws without waiting for the event loop, so
    // the steps show even while the caller keeps the thread busy.
    while (current != position) {
        current += position > current ? 1 : -1;
        setValue(current);
        repaint();
    }
}

void CProgressBar::Fill() {
    setValue(maximum());
    repaint();
}

void CProgressBar::SetText(const std::string& text) {
    m_label = text;
    Resize();
}

void CProgressBar::Clear() {
    hide();
    if (m_pane == 0) SetPaneText(vornres::LoadString(IDS_READY));
    else SetPaneText(m_savedText);
}
