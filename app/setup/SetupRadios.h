// Small helpers for the radio groups of the setup pages: a group's radios are numbered 0, 1, ...
// in the order they were added, and "no selection" (-1) unchecks them all.
#pragma once

#include <QString>

class QButtonGroup;
class QRadioButton;
class QWidget;

// Adds a radio named by its control id to `group` with the next index, placed at (x, y) and
// `cx` wide in dialog units, one radio high (10 units).
QRadioButton* AddSetupRadio(QWidget* page, QButtonGroup* group, int controlId, const QString& text,
                            int x, int y, int cx);
// The index of the checked radio, -1 for none.
int CheckedSetupRadio(const QButtonGroup* group);
// Checks the radio of `index`; any other index unchecks every radio.
void CheckSetupRadio(QButtonGroup* group, int index);
