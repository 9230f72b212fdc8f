// The colour static: colours, brush and immediate redraws.
#include <gtest/gtest.h>

#include <QEvent>
#include <QPainter>
#include <QtTest/QTest>

#include "ColorStatic.h"
#include "Dc.h"
#include "GraphTestUtil.h"

namespace {

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        // Returning false lets the paint event go on to the label, so counting does not change
        // what is drawn.
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
    int paints = 0;
};

TEST(ColorStatic, ColourChangesRedrawAtOnce) {
    QWidget parent;
    auto* label = new CColorStatic(&parent);
    label->setText("XXXXXXXX");
    label->setGeometry(0, 0, 120, 30);
    QFont font = label->font();
    font.setPointSize(20);
    label->setFont(font);
    parent.show();
    // The window system's first paints have to be over before the counter is installed, or they
    // would be counted as redraws of the setters.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    PaintCounter counter;
    label->installEventFilter(&counter);

    // No event loop runs between the setter and the check, so a repaint that was merely queued
    // would leave the count at 0.
    label->SetBkColor(0x00FF00);
    EXPECT_EQ(counter.paints, 1);  // painted before the call returns
    label->SetTextColor(0x0000FF);
    EXPECT_EQ(counter.paints, 2);

    const QImage image = label->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(PixelAt(image, 1, 1), 0x00FF00u);
    // A COLORREF holds red in its low byte, so the text colour 0x0000FF is red. The thresholds
    // also accept glyph pixels that antialiasing has blended slightly with the green background.
    int red = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qRed(image.pixel(x, y)) > 200 && qGreen(image.pixel(x, y)) < 60) ++red;
    EXPECT_GT(red, 10);
}

TEST(ColorStatic, ControlColourAnswerAndBrushReplacement) {
    CColorStatic label;
    QImage image(4, 4, QImage::Format_RGB32);
    QPainter painter(&image);
    CDC dc(&painter, false);
    EXPECT_EQ(label.CtlColor(&dc, 0), nullptr);  // no brush before a background colour
    label.SetTextColor(0x123456);
    label.SetBkColor(0x00FF00);
    const QBrush* first = label.CtlColor(&dc, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(FromQColor(first->color()), 0x00FF00u);
    EXPECT_EQ(dc.GetTextColor(), 0x123456u);
    EXPECT_EQ(dc.GetBkColor(), 0x00FF00u);
    // The brush is fetched again after the second colour; `first` is not read past this point,
    // because the label may have replaced its brush.
    label.SetBkColor(0xFF0000);
    const QBrush* second = label.CtlColor(&dc, 0);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(FromQColor(second->color()), 0xFF0000u);
    EXPECT_EQ(second->style(), Qt::SolidPattern);
    EXPECT_EQ(dc.GetBkColor(), 0xFF0000u);
}

}  // namespace
