#include "DialogBar.h"

#include <QWidget>

CDialogBar::CDialogBar(int id, const QString& title, QWidget* parent)
    : QDockWidget(title, parent), m_id(id) {
    setObjectName(QString::number(id));
    setAllowedAreas(Qt::AllDockWidgetAreas);
    auto* body = new QWidget(this);
    body->setObjectName(QString::number(id) + "_body");
    body->setMinimumSize(120, 40);
    setWidget(body);
}
