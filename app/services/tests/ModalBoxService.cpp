/*
 * Stands in for a modal message box: it shows a real application-modal window, runs the test's
 * hook, sends one click at the button and records the outcome. The answer comes from the box type,
 * not from the click.
 */
#include "ModalBoxService.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <QWindow>

int CModalBoxService::MessageBox(const std::string& text, const std::string& /*caption*/,
                                 unsigned int type) {
    QWidget box;
    box.setWindowModality(Qt::ApplicationModal);
    box.resize(240, 100);
    auto* button = new QPushButton(QStringLiteral("OK"), &box);
    button->setGeometry(80, 60, 80, 26);
    bool clicked = false;
    QObject::connect(button, &QPushButton::clicked, [&clicked] { clicked = true; });
    box.show();
    // The grabber is read before the hook runs, so a grab taken inside the hook is not recorded.
    Shown shown{text, type, QWidget::mouseGrabber(), false};
    if (m_whileShown) m_whileShown();
    // The user's click on the button, as the window system delivers it.
    if (box.windowHandle() != nullptr)
        QTest::mouseClick(box.windowHandle(), Qt::LeftButton, {}, button->geometry().center());
    shown.clicked = clicked;
    box.hide();
    m_shown.Add(shown);
    return DefaultButtonFor(type);
}
