/*
 * Numbers a page's radios through their group's ids, so the choice is read and set by index.
 */
#include "SetupRadios.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QRadioButton>

#include "DialogSupport.h"

QRadioButton* AddSetupRadio(QWidget* page, QButtonGroup* group, int controlId, const QString& text,
                            int x, int y, int cx) {
    auto* radio = new QRadioButton(text, page);
    PlaceControl(radio, controlId, x, y, cx, 10);
    // The count before adding is the next id: with two radios already in the group, the third gets
    // 2.
    group->addButton(radio, static_cast<int>(group->buttons().size()));
    return radio;
}

int CheckedSetupRadio(const QButtonGroup* group) { return group->checkedId(); }

void CheckSetupRadio(QButtonGroup* group, int index) {
    // No button has the id -1, so that index falls through to the clearing below.
    if (QAbstractButton* radio = group->button(index)) {
        radio->setChecked(true);
        return;
    }
    // An exclusive group never unchecks its last radio by itself.
    group->setExclusive(false);
    for (QAbstractButton* radio : group->buttons()) radio->setChecked(false);
    group->setExclusive(true);
}
