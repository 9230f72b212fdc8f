// CColorStatic: a static text whose text and background colours can be set at run time; each
// change redraws it at once.
#pragma once

#include <QBrush>
#include <QLabel>
#include <optional>

#include "DisplayCommon.h"

class CDC;

class CColorStatic : public QLabel {
public:
    explicit CColorStatic(QWidget* parent = nullptr);
    ~CColorStatic() override;

    void SetTextColor(COLORREF color);
    // Replaces the background brush by a solid brush of the colour.
    void SetBkColor(COLORREF color);
    COLORREF GetTextColor() const { return textColor_; }
    COLORREF GetBkColor() const { return backColor_; }

    // The control-colour answer: the context's background and text colours become the
    // control's; the background brush, null until a background colour is set.
    const QBrush* CtlColor(CDC* dc, unsigned int controlType);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    COLORREF textColor_ = 0x000000;
    COLORREF backColor_ = 0xFFFFFF;
    std::optional<QBrush> brush_;
};
