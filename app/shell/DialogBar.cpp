#include "DialogBar.h"

#include <QWidget>

namespace {

// A bar's client area: controls at fixed places, with the size they were laid out for.
class CBarBody : public QWidget {
public:
    explicit CBarBody(QWidget* parent) : QWidget(parent) {}
    QSize sizeHint() const override { return m_hint.isValid() ? m_hint : QWidget::sizeHint(); }
    QSize m_hint;
};

}  // namespace

CDialogBar::CDialogBar(int id, const QString& title, QWidget* parent)
    : QDockWidget(title, parent), m_id(id) {
    setObjectName(QString::number(id));
    setAllowedAreas(Qt::AllDockWidgetAreas);
    auto* body = new CBarBody(this);
    body->setObjectName(QString::number(id) + "_body");
    body->setMinimumSize(120, 40);
    setWidget(body);
}

void CDialogBar::SetBodySize(int width, int height) {
    if (auto* body = dynamic_cast<CBarBody*>(widget())) {
        body->m_hint = QSize(width, height);
        body->updateGeometry();
    }
}
