#include "DialogBar.h"

#include <QScrollArea>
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

// Shows the whole body when there is room (its preferred size is the body's), and scroll bars
// when there is not.
class CBarScroller : public QScrollArea {
public:
    explicit CBarScroller(QWidget* parent) : QScrollArea(parent) {
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    }
    QSize sizeHint() const override {
        const QWidget* body = widget();
        if (body == nullptr) return QScrollArea::sizeHint();
        const QMargins m = contentsMargins();
        return body->sizeHint().expandedTo(body->minimumSizeHint()).grownBy(m);
    }
    QSize minimumSizeHint() const override { return QSize(40, 40); }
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
}

void CDialogBar::SetBodySize(int width, int height) {
    if (auto* body = dynamic_cast<CBarBody*>(m_body)) {
        body->m_hint = QSize(TemplateX(width), TemplateY(height));
        body->updateGeometry();
        if (auto* scroller = dynamic_cast<QScrollArea*>(widget())) scroller->updateGeometry();
    }
}
