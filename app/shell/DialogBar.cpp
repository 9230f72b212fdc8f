#include "DialogBar.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>

#include "DialogSupport.h"

namespace {

// A bar's client area: controls at fixed places, with the size they were laid out for.
class CBarBody : public QWidget {
public:
    explicit CBarBody(QWidget* parent) : QWidget(parent) {}
    QSize sizeHint() const override { return m_hint.isValid() ? m_hint : QWidget::sizeHint(); }
    QSize minimumSizeHint() const override {
        return m_hint.isValid() ? m_hint : QWidget::minimumSizeHint();
    }
    QSize m_hint;
};

// Shows the whole body when there is room (its preferred size is the body's), and a vertical
// scroll bar when there is not. It is never narrower than the body with that scroll bar, so a
// bar never scrolls sideways (a focused control would otherwise pull the view aside).
class CBarScroller : public QScrollArea {
public:
    explicit CBarScroller(QWidget* parent) : QScrollArea(parent) {
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    }
    QSize sizeHint() const override {
        const QWidget* body = widget();
        if (body == nullptr) return QScrollArea::sizeHint();
        const QMargins m = contentsMargins();
        return body->sizeHint().expandedTo(body->minimumSizeHint()).grownBy(m);
    }
    QSize minimumSizeHint() const override {
        const QWidget* body = widget();
        if (body == nullptr) return QSize(40, 40);
        if (!m_scrolls) return sizeHint();
        const QMargins m = contentsMargins();
        const int bodyWidth = body->sizeHint().expandedTo(body->minimumSizeHint()).width();
        return QSize(bodyWidth + verticalScrollBar()->sizeHint().width() + m.left() + m.right(),
                     40);
    }
    void SetScrolls(bool scrolls) {
        if (scrolls == m_scrolls) return;
        m_scrolls = scrolls;
        setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        updateGeometry();
    }

private:
    bool m_scrolls = true;
};

}  // namespace

CDialogBar::CDialogBar(int id, const QString& title, QWidget* parent)
    : QDockWidget(title, parent), m_id(id) {
    setObjectName(QString::number(id));
    setAllowedAreas(Qt::AllDockWidgetAreas);
    auto* scroller = new CBarScroller(this);
    scroller->setObjectName(QString::number(id) + "_scroll");
    auto* body = new CBarBody(scroller);
    body->setObjectName(QString::number(id) + "_body");
    scroller->setWidget(body);
    m_body = body;
    setWidget(scroller);
    // A bar that floats gets a window that shows it whole.
    QObject::connect(this, &QDockWidget::topLevelChanged, this, [this](bool floating) {
        if (floating) FitFloatingWindow();
    });
}

void CDialogBar::showEvent(QShowEvent* event) {
    QDockWidget::showEvent(event);
    if (m_floatingPlace && isFloating()) {
        FitFloatingWindow();
        move(*m_floatingPlace);
    }
    m_floatingPlace.reset();
}

void CDialogBar::FitFloatingWindow() {
    if (!isFloating()) return;
    if (QWidget* content = widget()) content->updateGeometry();
    resize(size().expandedTo(sizeHint()));
}

void CDialogBar::SetBodySize(int width, int height) {
    if (auto* body = dynamic_cast<CBarBody*>(m_body)) {
        body->m_hint = QSize(TemplateX(width), TemplateY(height));
        body->updateGeometry();
        if (auto* scroller = dynamic_cast<QScrollArea*>(widget())) scroller->updateGeometry();
    }
}

void CDialogBar::SetFixedBody() {
    m_fixed = true;
    if (auto* scroller = dynamic_cast<CBarScroller*>(widget())) scroller->SetScrolls(false);
}

void CDialogBar::SetScrolls(bool scrolls) {
    if (m_fixed) return;
    if (auto* scroller = dynamic_cast<CBarScroller*>(widget())) scroller->SetScrolls(scrolls);
}
