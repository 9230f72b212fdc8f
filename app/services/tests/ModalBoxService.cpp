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
    Shown shown{text, type, QWidget::mouseGrabber(), false};
    if (m_whileShown) m_whileShown();
    // The user's click on the button, as the window system delivers it.
    if (box.windowHandle() != nullptr)
        QTest::mouseClick(box.windowHandle(), Qt::LeftButton, {}, button->geometry().center());
    shown.clicked = clicked;
    box.hide();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_shown.push_back(shown);
    }
    return DefaultButtonFor(type);
}

std::vector<CModalBoxService::Shown> CModalBoxService::Boxes() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_shown;
}

std::vector<std::string> CModalBoxService::Texts() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> texts;
    for (const Shown& s : m_shown) texts.push_back(s.text);
    return texts;
}

void CModalBoxService::Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_shown.clear();
}
