// A message service that behaves for the mouse as a modal box does: each box is a real
// application-modal window, shown while the call lasts, so every other window is blocked as by a
// box's own loop, and the user answers it with a click on its button through the window system
// (a mouse grab held by a window behind takes that click, and the box then answers as Enter
// does). A press that raised a box is never released to the window behind it: that release goes
// to the box. Every box is recorded with the mouse grabber it met.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "MessageService.h"

class QWidget;

class CModalBoxService final : public IMessageService {
public:
    struct Shown {
        std::string text;
        unsigned int type = 0;
        const QWidget* grabber = nullptr;  // the window holding the mouse while the box was up
        bool clicked = false;              // the click reached the box's button
    };

    int MessageBox(const std::string& text, const std::string& caption, unsigned int type) override;

    // Runs while each box is up, before it is clicked.
    void SetWhileShown(std::function<void()> call) { m_whileShown = std::move(call); }
    std::vector<Shown> Boxes() const { return m_shown.All(); }
    std::vector<std::string> Texts() const { return m_shown.Texts(); }
    void Clear() { m_shown.Clear(); }

private:
    CShownBoxes<Shown> m_shown;
    std::function<void()> m_whileShown;
};
