/*
 * Turns dialog-unit and template-pixel lengths into pixels for a font, and widens rows of labels
 * to fit their text. DialogUnitsOf measures a font, DialogUnits keeps the result for the
 * application's font, and the DluX, DluY, TemplateX and TemplateY functions scale by it.
 * FitTextRow works apart from these, on the labels' own fonts and geometry.
 */
#include "DialogSupport.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>

#include <algorithm>
#include <optional>

namespace {

constexpr int kTemplateBaseX = 6;
constexpr int kTemplateBaseY = 13;

// a * b / c rounded half away from zero, as MulDiv does.
int MulDiv(int a, int b, int c) {
    // The product is taken in 64 bits so it cannot overflow. With 7 units at a base of 6, 42 / 4
    // gives (42 + 2) / 4 = 11; -42 gives -11.
    const long long p = static_cast<long long>(a) * b;
    return static_cast<int>(p >= 0 ? (p + c / 2) / c : -((-p + c / 2) / c));
}

}  // namespace

tagDIALOG_UNITS DialogUnitsOf(const QFont& font) {
    static const QString kAlphabet =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const QFontMetrics metrics(font);
    tagDIALOG_UNITS units;
    // Dividing by 26 leaves twice the average width, which the second step halves with rounding: a
    // total of 390 gives 15, then 8.
    units.baseX = (metrics.horizontalAdvance(kAlphabet) / 26 + 1) / 2;
    units.baseY = metrics.height();
    // A font without usable metrics falls back to 6 x 13 for both, so lengths don't collapse to
    // zero.
    if (units.baseX <= 0 || units.baseY <= 0) units = tagDIALOG_UNITS{};
    return units;
}

tagDIALOG_UNITS DialogUnits() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
        return tagDIALOG_UNITS{};
    // Measured again only when the application's font changes (a font shared with the one
    // measured compares equal at once).
    static std::optional<QFont> measuredFont;
    static tagDIALOG_UNITS units;
    const QFont font = QGuiApplication::font();
    if (!measuredFont || *measuredFont != font) {
        units = DialogUnitsOf(font);
        measuredFont = font;
    }
    return units;
}

int DluX(int x) { return MulDiv(x, DialogUnits().baseX, 4); }
int DluY(int y) { return MulDiv(y, DialogUnits().baseY, 8); }
int DluX(const QFont& font, int x) { return MulDiv(x, DialogUnitsOf(font).baseX, 4); }
int DluY(const QFont& font, int y) { return MulDiv(y, DialogUnitsOf(font).baseY, 8); }
int TemplateX(int x) { return MulDiv(x, DialogUnits().baseX, kTemplateBaseX); }
int TemplateY(int y) { return MulDiv(y, DialogUnits().baseY, kTemplateBaseY); }

int FitTextRow(const std::vector<std::pair<QLabel*, QString>>& row) {
    std::vector<std::pair<QLabel*, QString>> sorted = row;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.first->x() < b.first->x(); });
    int shift = 0;
    int right = 0;
    for (const auto& [label, widest] : sorted) {
        QRect g = label->geometry();
        g.translate(shift, 0);
        const QMargins m = label->contentsMargins();
        const int need = QFontMetrics(label->font()).horizontalAdvance(widest) + m.left() +
                         m.right() + 2 * label->margin();
        if (need > g.width()) {
            // The shift adds up along the row: widening a label at 0 from 40 to 50 moves one at 45
            // to 55.
            shift += need - g.width();
            g.setWidth(need);
        }
        label->setGeometry(g);
        right = std::max(right, g.x() + g.width());
    }
    return right;
}
