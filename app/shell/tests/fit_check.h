// What no window of the program may show: a label, push button, check box, radio button or
// group box title narrower than its text in its own font, a control that reaches out of its
// parent, a window smaller than its controls, controls that lie over one another. Qt's own parts of
// composite widgets (the edit of a combo box, the bars of a scroll area, a dock's title buttons)
// are not the program's and are left out; so is the content of a scroll area, which may be larger
// than its viewport.
#pragma once

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTextDocument>
#include <QToolBar>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace fit {

// The text as drawn: "&x" marks a mnemonic and "&&" stands for "&".
inline QString WithoutMnemonic(QString text) {
    QString out;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&') && i + 1 < text.size()) ++i;
        out += text[i];
    }
    return out;
}

// The width of the widest line of a plain text.
inline int TextWidth(const QFontMetrics& metrics, const QString& text) {
    int width = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        width = std::max(width, metrics.horizontalAdvance(line));
    return width;
}

// The widget's place among its ancestors below `top`, for messages.
inline std::string PathOf(const QWidget* w, const QWidget* top) {
    std::string path;
    for (const QWidget* p = w; p != nullptr && p != top; p = p->parentWidget()) {
        const QString name = p->objectName().isEmpty()
                                 ? QString::fromLatin1(p->metaObject()->className())
                                 : p->objectName();
        path = "/" + name.toStdString() + path;
    }
    return path.empty() ? "/" : path;
}

// A part that Qt builds inside one of its composite widgets.
inline bool IsQtPart(const QWidget* w, const QWidget* top) {
    if (w->objectName().startsWith(QLatin1String("qt_"))) return true;
    for (const QWidget* p = w->parentWidget(); p != nullptr && p != top; p = p->parentWidget()) {
        if (p->objectName().startsWith(QLatin1String("qt_")) &&
            !p->objectName().startsWith(QLatin1String("qt_scrollarea_viewport")))
            return true;
        if (qobject_cast<const QComboBox*>(p) || qobject_cast<const QAbstractSpinBox*>(p) ||
            qobject_cast<const QTabBar*>(p) || qobject_cast<const QAbstractItemView*>(p) ||
            qobject_cast<const QMenu*>(p) || qobject_cast<const QMenuBar*>(p) ||
            qobject_cast<const QToolBar*>(p) || qobject_cast<const QLineEdit*>(p))
            return true;
        // A scroll area's own frame parts; its content lies in the viewport.
        if (auto* area = qobject_cast<const QAbstractScrollArea*>(p)) {
            const QWidget* child = w;
            while (child->parentWidget() != p) child = child->parentWidget();
            if (child != area->viewport()) return true;
            // Text, item and graphics views draw their own content; a scroll area and the MDI
            // client hold the program's widgets.
            if (!qobject_cast<const QScrollArea*>(area) && !qobject_cast<const QMdiArea*>(area))
                return true;
        }
    }
    return false;
}

inline bool InScrollViewport(const QWidget* w) {
    const QWidget* parent = w->parentWidget();
    if (parent == nullptr) return false;
    auto* area = qobject_cast<const QAbstractScrollArea*>(parent->parentWidget());
    return area != nullptr && area->viewport() == parent;
}

// The room a label leaves for its text, and the text's width.
inline void LabelNeeds(const QLabel* label, int* room, int* need) {
    const QFontMetrics metrics(label->font());
    const QRect contents = label->contentsRect();
    int indent = label->indent();
    if (indent < 0)
        indent = label->frameWidth() > 0 ? metrics.horizontalAdvance(QLatin1Char('x')) / 2 : 0;
    const Qt::Alignment align = label->alignment();
    const bool indented = (align & (Qt::AlignLeft | Qt::AlignRight)) != 0;
    *room = contents.width() - 2 * label->margin() - (indented ? indent : 0);
    QString text = label->text();
    const bool rich = label->textFormat() == Qt::RichText ||
                      (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
    if (rich) {
        QTextDocument doc;
        doc.setDefaultFont(label->font());
        doc.setDocumentMargin(0);
        doc.setHtml(text);
        *need = static_cast<int>(std::ceil(doc.idealWidth()));
        return;
    }
    if (label->buddy() != nullptr) text = WithoutMnemonic(text);
    *need = TextWidth(metrics, text);
}

inline QStyleOptionButton ButtonOption(const QAbstractButton* button) {
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    if (auto* push = qobject_cast<const QPushButton*>(button)) {
        if (push->isDefault()) option.features |= QStyleOptionButton::DefaultButton;
        if (push->autoDefault()) option.features |= QStyleOptionButton::AutoDefaultButton;
        if (push->isFlat()) option.features |= QStyleOptionButton::Flat;
    }
    return option;
}

// Every fault of `top` and its descendants that are shown (or would be shown with `top`).
inline std::vector<std::string> Problems(const QWidget* top) {
    std::vector<std::string> problems;
    auto report = [&](const QWidget* w, const std::string& what) {
        problems.push_back(PathOf(w, top) + ": " + what);
    };
    const auto children = top->findChildren<QWidget*>();
    for (const QWidget* w : children) {
        if (w->isWindow() || !w->isVisibleTo(top) || IsQtPart(w, top)) continue;
        // Inside its parent: the window fits its children and each group its controls.
        const QWidget* parent = w->parentWidget();
        if (parent != nullptr && !InScrollViewport(w) &&
            !QRect(QPoint(0, 0), parent->size()).contains(w->geometry())) {
            const QRect g = w->geometry();
            report(w, "lies at (" + std::to_string(g.x()) + "," + std::to_string(g.y()) + " " +
                          std::to_string(g.width()) + "x" + std::to_string(g.height()) +
                          ") outside its parent of " + std::to_string(parent->width()) + "x" +
                          std::to_string(parent->height()));
        }
        int room = 0;
        int need = 0;
        QString text;
        if (auto* label = qobject_cast<const QLabel*>(w)) {
            if (label->text().isEmpty() || !label->pixmap().isNull()) continue;
            text = label->text();
            if (label->wordWrap()) {
                const int height = label->heightForWidth(label->width());
                if (height > label->height())
                    report(w, "wrapped text \"" + text.toStdString() + "\" needs " +
                                  std::to_string(height) + " px of height, has " +
                                  std::to_string(label->height()));
                continue;
            }
            LabelNeeds(label, &room, &need);
        } else if (qobject_cast<const QPushButton*>(w) || qobject_cast<const QCheckBox*>(w) ||
                   qobject_cast<const QRadioButton*>(w)) {
            auto* button = static_cast<const QAbstractButton*>(w);
            text = WithoutMnemonic(button->text());
            if (text.isEmpty()) continue;
            const QStyleOptionButton option = ButtonOption(button);
            const QStyle::SubElement element =
                qobject_cast<const QPushButton*>(w) ? QStyle::SE_PushButtonContents
                : qobject_cast<const QCheckBox*>(w) ? QStyle::SE_CheckBoxContents
                                                    : QStyle::SE_RadioButtonContents;
            room = w->style()->subElementRect(element, &option, w).width();
            need = TextWidth(QFontMetrics(w->font()), text);
            if (!button->icon().isNull()) need += button->iconSize().width() + 4;
        } else if (auto* box = qobject_cast<const QGroupBox*>(w)) {
            // Blanks at the ends of a title draw nothing.
            text = WithoutMnemonic(box->title()).trimmed();
            if (text.isEmpty()) continue;
            QStyleOptionGroupBox option;
            option.initFrom(box);
            option.text = box->title();
            option.textAlignment = box->alignment();
            option.lineWidth = 1;
            option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
            if (box->isCheckable()) option.subControls |= QStyle::SC_GroupBoxCheckBox;
            const QRect label = box->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                             QStyle::SC_GroupBoxLabel, box);
            room = label.intersected(box->rect()).width();
            need = TextWidth(QFontMetrics(box->font()), text);
        } else {
            continue;
        }
        if (room < need)
            report(w, "text \"" + text.toStdString() + "\" needs " + std::to_string(need) +
                          " px, has " + std::to_string(room));
    }
    return problems;
}

// Controls of `parent` that are shown and lie over one another, so that one hides part of the
// other or takes its clicks. Group boxes hold their controls as siblings and are left out.
inline std::vector<std::string> Overlaps(const QWidget* parent) {
    std::vector<const QWidget*> shown;
    for (const QWidget* w : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!w->isWindow() && w->isVisibleTo(parent) && !IsQtPart(w, parent) &&
            qobject_cast<const QGroupBox*>(w) == nullptr)
            shown.push_back(w);
    std::vector<std::string> problems;
    for (std::size_t i = 0; i < shown.size(); ++i)
        for (std::size_t j = i + 1; j < shown.size(); ++j)
            if (shown[i]->geometry().intersects(shown[j]->geometry()))
                problems.push_back(PathOf(shown[i], parent) + " overlaps " +
                                   PathOf(shown[j], parent));
    return problems;
}

}  // namespace fit
